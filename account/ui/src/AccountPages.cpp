#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "calendarui/BaseController.h"
#include "cases/BijiController.h"
#include "records/account_text.h"
#include "client/ApiEndpoints.h"
#include "client/ServerConfig.h"
#include "client/ClientModule.h"
#include "client/UserStore.h"
#include "account_ui/AccountScreens.h"
#include "shell/AppContext.h"
#include "shell/AppQuit.h"
#include "shell/AppRouter.h"
#include "shell/AppShell.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"
#include "shell/ui/UserPlace.h"

namespace norvak::account {

using namespace client;

using norvak::ui::AppButton;
using norvak::ui::ModalDialog;
using norvak::ui::px;
using norvak::ui::uiFont;

namespace {

UserStore& users(AppContext& ctx) { return *ensureServerServices(ctx).users; }

// The application's emblem, drawn (the picture files of the screens are drawn in code, so no binary
// asset has to ship with the library).
QPixmap emblem(AppContext& ctx, int side) {
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ctx.theme().primaryColor;
    p.setPen(Qt::NoPen);
    p.setBrush(primary);
    p.drawRoundedRect(QRectF(0, 0, side, side), side * 0.22, side * 0.22);
    p.setPen(QPen(QColor(255, 255, 255, 90), side * 0.02));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), side * 0.36, side * 0.36);
    QFont f = uiFont(ctx, 10, QFont::Bold);
    f.setPixelSize(int(side * 0.42));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, QStringLiteral("排"));
    return pm;
}

QLabel* textLabel(AppContext& ctx, const QString& text, double points, const QString& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(uiFont(ctx, points));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

QString textColor(AppContext& ctx) { return norvak::ui::themeTextColor(ctx.theme()).name(); }

void replaceTopWithLogin(AppContext& ctx) {
    if (AppRouter* r = ctx.router()) r->replaceNamed(QString::fromUtf8(routes::login));
}

// The sign-out itself, after the wait for the saves on their way: it says which cases' edits could not be
// saved first and wait on this computer for the account, and which creations were still on their way.
void signOut(AppContext& ctx, const cases::BijiController::WindDownEnd& end) {
    users(ctx).clearToken();
    users(ctx).clearUser();
    replaceTopWithLogin(ctx);
    QStringList said;
    if (!end.kept.isEmpty())
        said << QStringLiteral("%1的修改未能保存，已保留在本机，再次登录此账号并打开案例时可以继续保存")
                    .arg(end.kept.join(QStringLiteral("、")));
    if (!end.unconfirmed.isEmpty())
        said << QStringLiteral("%1退出前仍在保存，是否已保存请再次登录后在案例列表中查看")
                    .arg(end.unconfirmed.join(QStringLiteral("、")));
    if (!said.isEmpty()) norvak::ui::userPlace(ctx).tell(said.join(QStringLiteral("；")));
}

}  // namespace

// --- AccountPage ----------------------------------------------------------------------------------

AccountPage::AccountPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("AccountPage"));
    setProperty("route", QString::fromUtf8(routes::accountAbout));
    const AppTheme& t = ctx.theme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addSpacing(px(ctx, 8 + 80));
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    norvak::ui::setScaledPixmap(logo, ctx, 200, [&ctx](int side, qreal) { return emblem(ctx, side); });
    logo->setAlignment(Qt::AlignCenter);
    col->addWidget(logo);
    col->addSpacing(px(ctx, 30));
    greeting_ = textLabel(ctx, QStringLiteral("您好，") + QString::fromStdString(records::maskAccount(users(ctx).user().userName)),
                          20, QStringLiteral("#9e9e9e"), this);
    greeting_->setObjectName(QStringLiteral("greeting"));
    greeting_->setAlignment(Qt::AlignCenter);
    col->addWidget(greeting_);
    col->addSpacing(px(ctx, 30));

    // Two groups side by side: the account's own pages, and the settings with the about page.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(px(ctx, 24));
    // The rows sit on the colour scheme's primary container, as every card and settings group does.
    const norvak::ui::BoxDecoration deco = norvak::ui::BoxDecoration::card(t.scheme.primaryContainer, 8);
    auto link = [&ctx, deco, this](const char* title, const char* name, const char* route) {
        auto* row = new norvak::ui::SettingsLinkRow(ctx, QString::fromUtf8(title), [&ctx, route] {
            if (AppRouter* r = ctx.router()) r->pushNamed(QString::fromUtf8(route));
        }, deco, this);
        row->setObjectName(QString::fromUtf8(name));
        row->setFixedWidth(px(ctx, 440));
        return row;
    };
    struct Tile {
        const char* title;
        const char* name;
        const char* route;
    };
    auto group = [&](const char* title, std::initializer_list<Tile> rows) {
        auto* groupCol = new QVBoxLayout;
        groupCol->setSpacing(px(ctx, 8));
        auto* heading = textLabel(ctx, QString::fromUtf8(title), 14, QStringLiteral("#9e9e9e"), this);
        heading->setObjectName(QStringLiteral("tileGroupTitle"));
        auto* headingBox = new QHBoxLayout;
        headingBox->setContentsMargins(px(ctx, 16), 0, 0, 0);
        headingBox->addWidget(heading);
        groupCol->addLayout(headingBox);
        for (const Tile& r : rows) groupCol->addWidget(link(r.title, r.name, r.route));
        groupCol->addStretch(1);
        tiles->addLayout(groupCol);
    };
    tiles->addStretch(1);
    group("账号", {{"重置密码", "resetPasswordTile", routes::resetPassword},
                  {"修改头像", "avatarTile", routes::avatar},
                  {"账号注销", "destroyTile", routes::destroy}});
    group("设置", {{"功能设置", "functionSettingsTile", routes::settingsFunction},
                  {"模块设置", "moduleSettingsTile", routes::settingsNavigate},
                  {"关于", "aboutTile", routes::about}});
    tiles->addStretch(1);
    col->addLayout(tiles);
    col->addStretch(1);

    auto* logout = AppButton::withText(QStringLiteral("退出登录"), uiFont(ctx, 16), QColor::fromRgba(0xFFF44336),
                                       [this] { confirmLogout(); }, this);
    logout->setObjectName(QStringLiteral("退出登录"));
    logout->setFixedSize(px(ctx, 160), px(ctx, 80));
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(logout);
    bar->addStretch(1);
    col->addLayout(bar);
    col->addSpacing(px(ctx, 20));
}

QString AccountPage::greeting() const { return greeting_->text(); }

ModalDialog* AccountPage::confirmLogout() {
    auto* d = new ModalDialog(this, ctx_, QStringLiteral("提示"), true);
    d->setObjectName(QStringLiteral("LogoutDialog"));
    // What the sign-out would cut short is named before the user decides: saves on their way finish first,
    // and edits only the user can finish stay on this computer for the account.
    QString message = QStringLiteral("确定退出当前账号吗？");
    if (const auto* list = ctx_.find<cases::BijiController>()) {
        const auto u = list->unfinished();
        if (!u.saving.isEmpty())
            message += QStringLiteral("\n%1正在保存，保存完成后再退出。").arg(u.saving.join(QStringLiteral("、")));
        if (!u.kept.isEmpty())
            message += QStringLiteral("\n%1有未保存的修改，将保留在本机，再次登录此账号并打开案例时可以继续保存。")
                           .arg(u.kept.join(QStringLiteral("、")));
    }
    d->addMessage(message)->setObjectName(QStringLiteral("LogoutDialogMessage"));
    const ColorScheme& s = ctx_.theme().scheme;
    d->addAction(QStringLiteral("取消"), s.primary, [](ModalDialog& dlg) { dlg.finish(false); });
    QPointer<AccountPage> self(this);
    d->addAction(QStringLiteral("确定"), s.primary, [self](ModalDialog& dlg) {
        QTimer::singleShot(300, self, [self] {
            if (self) self->logoutNow();
        });
        dlg.finish(true);
    });
    return d;
}

void AccountPage::logoutNow() {
    // Saves on their way finish for this account first (what cannot is kept and named afterwards); the
    // sign-out no longer needs this page then.
    AppContext* ctx = &ctx_;
    if (auto* list = ctx_.find<cases::BijiController>(); list && list->saving()) {
        list->finishSavesThen(QStringLiteral("正在保存尚未完成的案例，完成后退出登录…"),
                              [ctx](const cases::BijiController::WindDownEnd& end) { signOut(*ctx, end); });
        return;
    }
    signOut(ctx_, cases::BijiController::WindDownEnd{});
}

// --- DeleteAccountPage ----------------------------------------------------------------------------

DeleteAccountPage::DeleteAccountPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), controller_(sharedLoginController(ctx, this)) {
    setObjectName(QStringLiteral("DeleteAccountPage"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new norvak::ui::TitleBar(ctx, QStringLiteral("账号注销需知"), [&ctx] {
        if (AppRouter* r = ctx.router()) r->pop();
    }, this));
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(px(ctx, 20), px(ctx, 10), px(ctx, 20), 0);
    texts->setSpacing(px(ctx, 20));
    texts->addWidget(textLabel(ctx, QStringLiteral("注销账号前请认真阅读以下提醒"), 16, textColor(ctx), this));
    for (const char* line : {"注销说明", "1、注销后，该账号无法恢复。", "2、注销后，所有数据将无法找回。"})
        texts->addWidget(textLabel(ctx, QString::fromUtf8(line), 14, textColor(ctx), this));
    col->addLayout(texts);
    col->addStretch(1);
    auto* confirm = AppButton::withText(QStringLiteral("确认注销"), uiFont(ctx, 16), QColor::fromRgba(0xFFF44336),
                                        [this] { openConfirmation(); }, this);
    confirm->setObjectName(QStringLiteral("确认注销"));
    confirm->setOutline(QColor::fromRgba(0xFFF44336), 0.5 * std::max(1.0, norvak::ui::sizeFactor(ctx)), px(ctx, 25));
    confirm->setFixedHeight(px(ctx, 38));
    auto* bar = new QWidget(this);
    bar->setFixedHeight(px(ctx, 90));
    auto* barRow = new QVBoxLayout(bar);
    barRow->setContentsMargins(px(ctx, 40), 0, px(ctx, 40), px(ctx, 10));
    barRow->addStretch(1);
    barRow->addWidget(confirm);
    col->addWidget(bar);
}

ModalDialog* DeleteAccountPage::openConfirmation() {
    ModalDialog::Style style;
    style.radius = 15;
    style.titlePoints = 20;
    style.width = 360;
    auto* d = new ModalDialog(this, ctx_, QStringLiteral("账号注销"), false, style);
    d->setObjectName(QStringLiteral("DeleteAccountDialog"));
    d->addMessage(QStringLiteral("注销后你将无法继续使用Norvak排盘，你的案例数据也将全部删除无法恢复！！"));
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("confirmField"));
    field->setMaxLength(16);
    field->setPlaceholderText(QStringLiteral("请输入“确认注销”4个汉字"));
    field->setFont(uiFont(ctx_, 15));
    field->setMinimumHeight(px(ctx_, 40));
    field->setText(typed_);
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFFEF9A9A));
    field->setPalette(pal);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { typed_ = t; });
    d->addBody(field);
    // A tap beside the dialog leaves it open; Escape backs out as "考虑一下" does.
    d->setEscapeAction(
        d->addAction(QStringLiteral("考虑一下"), ctx_.theme().scheme.secondary, [](ModalDialog& dlg) { dlg.finish(false); }));
    d->addAction(QStringLiteral("确认注销"), QColor::fromRgba(0xFFF44336),
                 [this](ModalDialog&) { checkDeleteConfirmation(); });
    dialog_ = d;
    return d;
}

void DeleteAccountPage::checkDeleteConfirmation() {
    if (typed_ != QStringLiteral("确认注销")) {
        norvak::ui::showToast(this, QStringLiteral("输入错误，请检查后重试"));
        return;
    }
    Json body = Json::object();
    body["emailCode"] = (typed_ + QStringLiteral("账号")).toStdString();
    QPointer<DeleteAccountPage> self(this);
    controller_.destroyAccount(body, [self](const records::ResponseEnvelope<std::int64_t>& e) {
        if (self) self->onAccountDeleted(e);
    });
}

void DeleteAccountPage::onAccountDeleted(const records::ResponseEnvelope<std::int64_t>& e) {
    if (!e.data || *e.data <= 0) return;
    norvak::ui::showToast(this, QStringLiteral("注销成功"));
    AppContext* ctx = &ctx_;
    QPointer<ModalDialog> dialog = dialog_;
    QTimer::singleShot(300, this, [ctx, dialog] {
        // The account's cases are gone with it: so is what was kept of them on this computer.
        if (auto* list = ctx->find<cases::BijiController>()) list->dropKeptTexts();
        users(*ctx).clearToken();
        users(*ctx).clearUser();
        // The sign-in page takes the dialog's place; the deletion and home pages stay below it.
        if (dialog) dialog->finish(true);
        if (AppRouter* r = ctx->router()) r->pushNamed(QString::fromUtf8(routes::login));
    });
}

// --- avatar ---------------------------------------------------------------------------------------

std::optional<QByteArray> readFileBytes(const QString& path, QString* error) {
    QFile f(path);
    if (!f.exists()) {
        if (error) *error = QStringLiteral("File does not exist");
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return std::nullopt;
    }
    return f.readAll();
}

QByteArray encodeAvatarPicture(const QImage& square) {
    if (square.isNull()) return {};
    auto encode = [&square](const QImage& image, const char* format, int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, format, quality)) return QByteArray();
        return bytes;
    };
    QByteArray png = encode(square, "PNG", -1);
    if (!png.isEmpty() && png.size() <= kAvatarBytesBudget) return png;
    // A photograph's grain hardly compresses without loss. JPEG has no transparency: what is see-through
    // lies on white, as on most pictures the user would have picked.
    QImage opaque(square.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QPainter p(&opaque);
        p.drawImage(0, 0, square);
    }
    QByteArray jpeg;
    for (int quality : {90, 80, 70, 60, 50}) {
        jpeg = encode(opaque, "JPEG", quality);
        if (!jpeg.isEmpty() && jpeg.size() <= kAvatarBytesBudget) break;
    }
    return jpeg;
}

// The number lives in the shared BaseController, which also keeps it in the preferences.
QString avatarCacheBuster(AppContext& ctx) { return BaseController::of(ctx).groupRandomNumber(); }

void bumpAvatarCacheBuster(AppContext& ctx, std::int64_t ms) { BaseController::of(ctx).setGroupRandomNumber(ms); }

class PictureLoader : public QObject {
public:
    explicit PictureLoader(QObject* parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}
    void load(const QUrl& url, std::function<void(QPixmap)> done) {
        if (current_) current_->abort();
        if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return;
        QNetworkRequest req(url);
        req.setTransferTimeout(15000);
        QNetworkReply* reply = net_->get(req);
        current_ = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply, done] {
            reply->deleteLater();
            if (current_ == reply) current_ = nullptr;
            if (reply->error() != QNetworkReply::NoError) return;
            QPixmap pm;
            if (pm.loadFromData(reply->readAll())) done(pm);
        });
    }

private:
    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> current_;
};

namespace {
class PictureIcon : public QWidget {
public:
    PictureIcon(AppContext& ctx) { setFixedSize(px(ctx, 22), px(ctx, 22)); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        p.setPen(QPen(norvak::ui::kGrey, std::max(1.5, w / 12)));
        p.drawRoundedRect(QRectF(w * 0.1, h * 0.15, w * 0.8, h * 0.7), 2, 2);
        p.drawEllipse(QPointF(w * 0.35, h * 0.38), w * 0.07, w * 0.07);
        p.drawPolyline(QPolygonF({QPointF(w * 0.15, h * 0.78), QPointF(w * 0.42, h * 0.52), QPointF(w * 0.6, h * 0.68),
                                  QPointF(w * 0.72, h * 0.58), QPointF(w * 0.88, h * 0.74)}));
    }
};
}  // namespace

AvatarPage::AvatarPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), login_(sharedLoginController(ctx, this)) {
    setObjectName(QStringLiteral("AvatarPage"));
    api_ = new ApiController(*ensureServerServices(ctx).environment, this);
    uploader_ = new OssUploader(this, ensureServerServices(ctx).environment->options().uploadStallTimeoutMs);
    loader_ = new PictureLoader(this);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    stack_ = new QStackedWidget(this);
    col->addWidget(stack_);

    // The picture.
    auto* main = new QWidget;
    auto* mainCol = new QVBoxLayout(main);
    mainCol->setContentsMargins(0, 0, 0, 0);
    mainCol->setSpacing(0);
    auto* bar = new norvak::ui::TitleBar(ctx, QStringLiteral("头像设置"), [&ctx] {
        if (AppRouter* r = ctx.router()) r->pop();
    }, main);
    auto* pick = new AppButton(new PictureIcon(ctx), [this] { pickAvatarImage(); }, bar);
    pick->setObjectName(QStringLiteral("pickImage"));
    pick->setFixedSize(px(ctx, 40), px(ctx, 40));
    bar->addTrailing(pick);
    mainCol->addWidget(bar);
    auto* black = new QWidget(main);
    black->setAttribute(Qt::WA_StyledBackground);
    black->setStyleSheet(QStringLiteral("background: black;"));
    auto* blackCol = new QVBoxLayout(black);
    picture_ = new QLabel(black);
    picture_->setObjectName(QStringLiteral("avatarPicture"));
    picture_->setFixedSize(px(ctx, 330), px(ctx, 330));
    picture_->setScaledContents(true);
    blackCol->addWidget(picture_, 0, Qt::AlignCenter);
    mainCol->addWidget(black, 1);
    stack_->addWidget(main);

    // The crop step.
    cropView_ = new QWidget;
    auto* cropCol = new QVBoxLayout(cropView_);
    cropCol->setContentsMargins(0, 0, 0, 0);
    cropCol->setSpacing(0);
    auto* cropBar = new norvak::ui::TitleBar(ctx, QStringLiteral("头像裁剪"), [this] { closeCrop(false); }, cropView_);
    auto* done = AppButton::withText(QStringLiteral("完成"), uiFont(ctx, 16), ctx.theme().appBarForeground,
                                     [this] { finishAvatarCrop(); }, cropBar);
    done->setObjectName(QStringLiteral("完成"));
    done->setFixedSize(px(ctx, 60), px(ctx, 40));
    cropBar->addTrailing(done);
    cropCol->addWidget(cropBar);
    auto* cropArea = new QStackedWidget(cropView_);
    cropArea->setAttribute(Qt::WA_StyledBackground);
    cropArea->setStyleSheet(QStringLiteral("background: black;"));
    spinner_ = new QLabel(QStringLiteral("…"), cropArea);
    static_cast<QLabel*>(spinner_)->setAlignment(Qt::AlignCenter);
    spinner_->setStyleSheet(QStringLiteral("color: white;"));
    cropper_ = new norvak::ui::SquareImageCropper(cropArea);
    cropArea->addWidget(spinner_);
    cropArea->addWidget(cropper_);
    cropCol->addWidget(cropArea, 1);
    stack_->addWidget(cropView_);
    reloadPicture();
}

AvatarPage::~AvatarPage() = default;

QString AvatarPage::pictureAddress() const {
    return QString::fromStdString(users(ctx_).user().avatar) + QStringLiteral("&t=") + avatarCacheBuster(ctx_);
}

void AvatarPage::reloadPicture() {
    ++redraws_;
    QPointer<QLabel> pic = picture_;
    loader_->load(QUrl(pictureAddress()), [pic](QPixmap pm) {
        if (pic) pic->setPixmap(pm);
    });
}

void AvatarPage::pickAvatarImage() {
    FileChooserService* chooser = ctx_.services().fileChooser;
    if (!chooser) return;
    QPointer<AvatarPage> self(this);
    StandardDirsService* dirs = ctx_.services().standardDirs;
    const QString start = dirs ? dirs->picturesDirectory().value_or(QString()) : QString();
    chooser->chooseFile(QStringLiteral("选择头像"), {{QStringLiteral("图片"), {"png", "jpg", "jpeg", "bmp", "gif", "webp"}}},
                        start, [self](std::optional<QString> path) {
                            if (self && path) self->openCrop(*path);
                        });
}

bool AvatarPage::cropShown() const { return stack_->currentWidget() == cropView_; }

void AvatarPage::openCrop(const QString& path) {
    auto* area = static_cast<QStackedWidget*>(cropper_->parentWidget());
    area->setCurrentWidget(spinner_);
    stack_->setCurrentWidget(cropView_);
    QString error;
    auto bytes = readFileBytes(path, &error);
    if (!bytes || !cropper_->setImageData(*bytes)) {
        logValue(QStringLiteral("Error loading image: ") + (bytes ? QStringLiteral("not a picture") : error));
        return;
    }
    area->setCurrentWidget(cropper_);
}

void AvatarPage::closeCrop(bool result) {
    stack_->setCurrentIndex(0);
    if (result) reloadPicture();
}

void AvatarPage::finishAvatarCrop() {
    // One upload at a time: a second "完成" while one runs is ignored.
    if (uploading_ || !cropper_->hasImage()) return;
    uploading_ = true;
    norvak::ui::showLoading(this);
    const int giveUpMs = ensureServerServices(ctx_).environment->options().uploadGiveUpMs;  // 10 s
    norvak::ui::scheduleLoadingDismiss(this, giveUpMs);
    // The upload gives up with the indicator: the page is usable again and "完成" can be retried.
    QPointer<AvatarPage> self(this);
    const int generation = ++uploadGeneration_;
    QTimer::singleShot(giveUpMs, this, [self, generation] {
        if (!self || !self->uploading_ || self->uploadGeneration_ != generation) return;
        self->uploading_ = false;
        ++self->uploadGeneration_;
        norvak::ui::showToast(self, QStringLiteral("头像上传超时，请重试"));
    });
    onAvatarCropped(encodeAvatarPicture(cropper_->croppedSquare(kAvatarSide)));
}

void AvatarPage::onAvatarCropped(const QByteArray& picture) {
    QPointer<AvatarPage> self(this);
    const int generation = uploadGeneration_;
    auto failed = [self, generation] {
        if (!self || self->uploadGeneration_ != generation) return;
        self->uploading_ = false;
        norvak::ui::dismissLoading(self);
        norvak::ui::showToast(self, QStringLiteral("头像上传失败，请重试"));
    };
    api_->getOssTicket([self, picture, generation, failed](const records::ResponseEnvelope<records::OssTicket>& e) {
        if (!self || self->uploadGeneration_ != generation) return;
        if (!e.data) return failed();
        self->uploader_->uploadAvatarToOss(*e.data, picture, [self, generation, failed](std::optional<QString> address) {
            if (!self || self->uploadGeneration_ != generation) return;
            if (!address) return failed();
            self->onAvatarUploaded(*address);
        });
    });
}

void AvatarPage::onAvatarUploaded(const QString& address) {
    AppContext* ctx = &ctx_;
    const std::string addr = address.toStdString();
    Json body = Json::object();
    body["avatar"] = addr;
    QPointer<AvatarPage> self(this);
    login_.updateUserInfo(body, [self, ctx, addr](bool ok) {
        // The server holds the new address now; the local record follows, so the page shows the new
        // picture (each upload gets a new object name, so the old address would keep the old picture).
        if (!ok) return;
        records::UserInfo u = users(*ctx).user();
        u.avatar = addr;
        users(*ctx).saveUser(u);
        // The crop step closed before the record named the new picture: load it now that it does.
        if (self) self->reloadPicture();
    });
    bumpAvatarCacheBuster(ctx_, QDateTime::currentMSecsSinceEpoch());
    uploading_ = false;
    ++uploadGeneration_;
    closeCrop(true);
    norvak::ui::dismissLoading(this);
    emit avatarUpdated();
}

// --- agreement gate and about page ----------------------------------------------------------------

AgreementGatePage::AgreementGatePage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("AgreementGatePage"));
    auto* col = new QVBoxLayout(this);
    auto* logo = new QLabel(this);
    norvak::ui::setScaledPixmap(logo, ctx, 120, [&ctx](int side, qreal) { return emblem(ctx, side); });
    logo->setAlignment(Qt::AlignCenter);
    col->addStretch(1);
    col->addWidget(logo);
    col->addStretch(1);
    QTimer::singleShot(0, this, [this] { checkAgreementOnStart(); });
}

void AgreementGatePage::showAgreementDialog(AppContext& ctx, QWidget* anchor, std::function<void(bool)> done) {
    if (ctx.preferences().prefsGetBool("isAgree", false)) return done(true);
    auto* d = new ModalDialog(anchor, ctx, QStringLiteral("服务协议 和 隐私政策"), false);
    d->setObjectName(QStringLiteral("AgreementDialog"));
    const QString primary = ctx.theme().primaryColor.name();
    QLabel* text = d->addMessage(
        QStringLiteral("使用本产品之前，请您务必审慎阅读、充分理解“服务协议”和“隐私政策”各条款。您可阅读"
                       "<a href=\"agreement\" style=\"color:%1; text-decoration:none\">《服务协议》</a>与"
                       "<a href=\"privacy\" style=\"color:%1; text-decoration:none\">《隐私政策》</a>"
                       "了解详细信息。如果你同意，请点击下面按钮开始接受我们的服务。")
            .arg(primary));
    text->setTextFormat(Qt::RichText);
    text->setAlignment(Qt::AlignCenter);
    text->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    QObject::connect(text, &QLabel::linkActivated, d, [&ctx](const QString& which) {
        norvak::ui::openExternalUrl(ctx, QString::fromUtf8(which == QLatin1String("agreement")
                                                              ? config::kServiceAgreementAddress
                                                              : config::kPrivacyPolicyAddress));
    });
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    d->addAction(QStringLiteral("不同意"), ctx.theme().scheme.secondary, [&ctx, answer](ModalDialog& dlg) {
        ctx.preferences().prefsSetBool("isAgree", false);
        dlg.finish(false);
        (*answer)(false);
    });
    d->addAction(QStringLiteral("同意"), ctx.theme().scheme.primary, [&ctx, answer](ModalDialog& dlg) {
        ctx.preferences().prefsSetBool("isAgree", true);
        dlg.finish(true);
        (*answer)(true);
    });
}

void AgreementGatePage::checkAgreementOnStart() {
    AppContext* ctx = &ctx_;
    showAgreementDialog(ctx_, this, [ctx](bool agreed) {
        // A refusal ends the run; there is no second chance within it.
        if (!agreed) return quitApplication(*ctx, 0);
        // On to the screen the start would have opened without the gate.
        if (AppRouter* r = ctx->router()) r->replaceNamed(initialRoute(!ctx->storedToken().empty()));
    });
}

namespace {
QString policyUrl(AppContext& ctx, const char* base, std::int64_t nowMs) {
    QString url = QString::fromUtf8(base) + QStringLiteral("?t=") + QString::number(nowMs);
    if (ctx.preferences().prefsGetInt("theme") == std::optional<std::int64_t>(0)) url += QStringLiteral("&theme=dark");
    return url;
}
}  // namespace

QString serviceAgreementUrl(AppContext& ctx, std::int64_t nowMs) {
    return policyUrl(ctx, config::kServiceAgreementAddress, nowMs);
}
QString privacyPolicyUrl(AppContext& ctx, std::int64_t nowMs) { return policyUrl(ctx, config::kPrivacyPolicyAddress, nowMs); }

AboutPage::AboutPage(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("AboutPage"));
    const AppTheme& t = ctx.theme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new norvak::ui::TitleBar(ctx, QStringLiteral("关于"), [&ctx] {
        if (AppRouter* r = ctx.router()) r->pop();
    }, this));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(px(ctx, 16), px(ctx, 12), px(ctx, 16), 0);
    body->setSpacing(0);
    const QColor card = norvak::ui::themeCardColor(t);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("aboutCard"));
    top->setAttribute(Qt::WA_StyledBackground);
    norvak::ui::setScaledStyleSheet(top, ctx, [&ctx, card] {
        return QStringLiteral("QWidget#aboutCard { background: %1; border-top-left-radius: %2px; "
                              "border-top-right-radius: %2px; }")
            .arg(card.name())
            .arg(px(ctx, 8));
    });
    auto* topCol = new QVBoxLayout(top);
    topCol->setContentsMargins(px(ctx, 16), px(ctx, 16), px(ctx, 16), px(ctx, 16));
    auto* titleRow = new QHBoxLayout;
    auto* logo = new QLabel(top);
    norvak::ui::setScaledPixmap(logo, ctx, 33, [&ctx](int side, qreal) { return emblem(ctx, side); });
    titleRow->addWidget(logo);
    auto* title = textLabel(ctx, QStringLiteral("Norvak排盘"), 20, QStringLiteral("#2196f3"), top);
    QFont tf = title->font();
    tf.setFamilies(QStringList{QStringLiteral("fgmrt")} + tf.families());
    title->setFont(tf);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    topCol->addLayout(titleRow);
    auto* desc = textLabel(ctx, QStringLiteral("Norvak排盘，Telvar推出的一款简洁易学排盘工具，希望能给您生活和工作提供协助。"), 14,
                           textColor(ctx), top);
    desc->setWordWrap(true);
    topCol->addWidget(desc);
    body->addWidget(top);
    body->addWidget(new norvak::ui::ListDivider(ctx, std::nullopt, this));
    auto* versionRow = new QWidget(this);
    versionRow->setObjectName(QStringLiteral("versionRow"));
    versionRow->setAttribute(Qt::WA_StyledBackground);
    norvak::ui::setScaledStyleSheet(versionRow, ctx, [&ctx, card] {
        return QStringLiteral("QWidget#versionRow { background: %1; border-bottom-left-radius: %2px; "
                              "border-bottom-right-radius: %2px; }")
            .arg(card.name())
            .arg(px(ctx, 8));
    });
    versionRow->setMinimumHeight(px(ctx, 48));
    auto* vr = new QHBoxLayout(versionRow);
    vr->setContentsMargins(px(ctx, 16), 0, px(ctx, 16), 0);
    vr->addWidget(textLabel(ctx, QStringLiteral("当前版本"), 14, textColor(ctx), versionRow));
    vr->addStretch(1);
    version_ = textLabel(ctx, QStringLiteral("vUnknown"), 14, QStringLiteral("#9e9e9e"), versionRow);
    version_->setObjectName(QStringLiteral("version"));
    vr->addWidget(version_);
    body->addWidget(versionRow);
    body->addSpacing(px(ctx, 8));
    const auto deco = norvak::ui::BoxDecoration::card(card, 0);
    body->addWidget(new norvak::ui::SettingsLinkRow(ctx, QStringLiteral("服务协议"), [&ctx] {
        norvak::ui::openExternalUrl(ctx, serviceAgreementUrl(ctx, QDateTime::currentMSecsSinceEpoch()));
    }, deco, this));
    body->addWidget(new norvak::ui::ListDivider(ctx, std::nullopt, this));
    body->addWidget(new norvak::ui::SettingsLinkRow(ctx, QStringLiteral("隐私条款"), [&ctx] {
        norvak::ui::openExternalUrl(ctx, privacyPolicyUrl(ctx, QDateTime::currentMSecsSinceEpoch()));
    }, deco, this));
    col->addLayout(body);
    col->addStretch(1);
    QTimer::singleShot(0, this, [this] {
        const QString v = ensureServerServices(ctx_).environment->versionInfo().version;
        if (v.isEmpty()) return;
        versionText_ = v;
        version_->setText(QStringLiteral("v") + v);
    });
}

// --- registration ---------------------------------------------------------------------------------

void registerAccountScreens(AppContext& ctx) {
    RouteTable& t = ctx.routes();
    auto page = [](auto make) { return [make](const PageContext& pc) -> QWidget* { return make(pc.app); }; };
    t.setPageFactory(QString::fromUtf8(routes::init), page([](AppContext& c) { return new AgreementGatePage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::about), page([](AppContext& c) { return new AboutPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::accountAbout), page([](AppContext& c) { return new AccountPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::login), page([](AppContext& c) { return new LoginPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::resetPassword),
                     page([](AppContext& c) { return new ResetPasswordPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::avatar), page([](AppContext& c) { return new AvatarPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::destroy), page([](AppContext& c) { return new DeleteAccountPage(c); }));
}

}  // namespace norvak::account

namespace norvak {
void registerAccountScreens(AppContext& ctx) { account::registerAccountScreens(ctx); }
}  // namespace norvak
