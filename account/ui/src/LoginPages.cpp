#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cases/BijiController.h"
#include "records/account_text.h"
#include "client/ApiEndpoints.h"
#include "client/ServerConfig.h"
#include "client/ClientModule.h"
#include "account_ui/AccountScreens.h"
#include "account_ui/CodeCountdownButton.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::account {

using namespace client;

using norvak::ui::AppButton;
using norvak::ui::px;
using norvak::ui::uiFont;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

class LinkLabel : public QLabel {
public:
    LinkLabel(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

QLabel* heading(AppContext& ctx, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("heading"));
    l->setFont(uiFont(ctx, 24, QFont::Bold));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(norvak::ui::themeTextColor(ctx.theme()).name()));
    return l;
}

AppButton* primaryButton(AppContext& ctx, const QString& text, std::function<void()> run, QWidget* parent) {
    auto* b = AppButton::withText(text, uiFont(ctx, 16), Qt::white, std::move(run), parent);
    b->setObjectName(text);
    b->setFixedHeight(px(ctx, 44));
    b->setFill(ctx.theme().primaryColor, px(ctx, 25));
    return b;
}

QLabel* versionFooter(AppContext& ctx, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("Norvak排盘 vUnknown"), parent);
    l->setObjectName(QStringLiteral("versionFooter"));
    l->setAlignment(Qt::AlignCenter);
    l->setFont(uiFont(ctx, 12));
    l->setStyleSheet(QStringLiteral("color: #a1a1a1;"));
    l->setContentsMargins(0, px(ctx, 8), 0, px(ctx, 12));
    return l;
}

// The application version, read once per run; set on the page on the next turn of the event loop, so
// the page first shows "Unknown" like any asynchronous read.
void loadVersion(AppContext& ctx, QWidget* page, std::function<void(const QString&)> apply) {
    QTimer::singleShot(0, page, [&ctx, apply = std::move(apply)] {
        const QString v = ensureServerServices(ctx).environment->versionInfo().version;
        if (!v.isEmpty()) apply(v);
    });
}

// A scrollable page body whose content is a narrow centred column.
QVBoxLayout* centredColumn(AppContext& ctx, QWidget* page, QVBoxLayout* pageLayout) {
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* body = new QWidget;
    auto* outer = new QHBoxLayout(body);
    outer->addStretch(1);
    auto* column = new QWidget(body);
    column->setFixedWidth(px(ctx, 380));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, px(ctx, 60), 0, px(ctx, 20));
    col->setSpacing(px(ctx, 12));
    outer->addWidget(column);
    outer->addStretch(1);
    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);
    return col;
}

}  // namespace

// --- LoginPage ------------------------------------------------------------------------------------

LoginPage::LoginPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), controller_(sharedLoginController(ctx, this)) {
    setObjectName(QStringLiteral("LoginPage"));
    cases::sharedBijiController(ctx);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    QVBoxLayout* col = centredColumn(ctx, this, page);
    forms_ = new QStackedWidget(this);
    forms_->addWidget(buildLoginForm());
    forms_->addWidget(buildRegisterForm());
    col->addWidget(forms_);
    col->addStretch(1);
    footer_ = versionFooter(ctx, this);
    page->addWidget(footer_);
    norvak::ui::dismissKeyboardOnTap(this);
    for (QWidget* w : findChildren<QWidget*>(QStringLiteral("formBody"))) norvak::ui::dismissKeyboardOnTap(w);
    loadVersion(ctx, this, [this](const QString& v) {
        versionText_ = v;
        footer_->setText(QStringLiteral("Norvak排盘 v") + v);
    });
}

QWidget* LoginPage::consentLine(ConsentBox*& box) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(ctx_, 4));
    box = new ConsentBox(ctx_, line);
    row->addWidget(box);
    auto* text = new QLabel(QStringLiteral("我已阅读并同意"), line);
    text->setFont(uiFont(ctx_, 14));
    text->setStyleSheet(QStringLiteral("color: %1;").arg(norvak::ui::themeTextColor(ctx_.theme()).name()));
    row->addWidget(text);
    auto* link = new LinkLabel(QStringLiteral("《免责声明》"), [this] { openDisclaimer(); }, line);
    link->setObjectName(QStringLiteral("disclaimerLink"));
    link->setFont(uiFont(ctx_, 14));
    link->setStyleSheet(QStringLiteral("color: %1;").arg(ctx_.theme().primaryColor.name()));
    row->addWidget(link);
    row->addStretch(1);
    return line;
}

QWidget* LoginPage::buildLoginForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("formBody"));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(px(ctx_, 12));
    col->addWidget(heading(ctx_, QStringLiteral("账号密码登录"), form));
    col->addSpacing(px(ctx_, 16));
    loginEmail_ = new FormField(ctx_, FormField::Kind::Text, QStringLiteral("请输入邮箱"), form);
    loginEmail_->setText(QString::fromStdString(controller_.pwdMailAccount()));
    col->addWidget(loginEmail_);
    loginPassword_ = new FormField(ctx_, FormField::Kind::Password, QStringLiteral("请输入密码(6-16位,数字+字母)"), form);
    loginPassword_->setText(QString::fromStdString(controller_.pwdMailPassword()));
    loginPassword_->onEyeTapped = [this] { togglePasswordVisible(); };
    col->addWidget(loginPassword_);
    col->addWidget(consentLine(loginConsent_));
    col->addSpacing(px(ctx_, 8));
    loginButton_ = primaryButton(ctx_, QStringLiteral("登录"), [this] { submitEmailLogin(); }, form);
    col->addWidget(loginButton_);
    auto* links = new QHBoxLayout;
    auto* toRegister = new LinkLabel(QStringLiteral("没有账号?去注册"), [this] { setMode(Mode::emailRegister); }, form);
    toRegister->setObjectName(QStringLiteral("toRegister"));
    auto* forgot = new LinkLabel(QStringLiteral("忘记密码"), [this] {
        if (AppRouter* r = ctx_.router()) r->pushNamed(QString::fromUtf8(routes::resetPassword));
    }, form);
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    for (QLabel* l : {static_cast<QLabel*>(toRegister), static_cast<QLabel*>(forgot)}) {
        l->setFont(uiFont(ctx_, 14));
        l->setStyleSheet(QStringLiteral("color: %1;").arg(norvak::ui::themeSubtleTextColor(ctx_.theme()).name()));
    }
    links->addWidget(toRegister);
    links->addStretch(1);
    links->addWidget(forgot);
    col->addLayout(links);
    return form;
}

QWidget* LoginPage::buildRegisterForm() {
    auto* form = new QWidget;
    form->setObjectName(QStringLiteral("formBody"));
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(px(ctx_, 12));
    col->addWidget(heading(ctx_, QStringLiteral("账号注册"), form));
    col->addSpacing(px(ctx_, 16));
    registerEmail_ = new FormField(ctx_, FormField::Kind::Text, QStringLiteral("请输入邮箱"), form);
    col->addWidget(registerEmail_);
    registerCode_ = new FormField(ctx_, FormField::Kind::Code, QStringLiteral("请输入验证码"), form);
    codeButton_ = new CodeCountdownButton(ctx_, [this](std::function<void(bool)> done) {
        requestEmailRegisterCode(std::move(done));
    });
    registerCode_->setTrailing(codeButton_);
    col->addWidget(registerCode_);
    registerPassword_ =
        new FormField(ctx_, FormField::Kind::Password, QStringLiteral("请输入密码(6-16位,数字+字母)"), form);
    registerPassword_->onEyeTapped = [this] { togglePasswordVisible(); };
    col->addWidget(registerPassword_);
    col->addWidget(consentLine(registerConsent_));
    col->addSpacing(px(ctx_, 8));
    registerButton_ = primaryButton(ctx_, QStringLiteral("注册"), [this] { submitEmailRegister(); }, form);
    col->addWidget(registerButton_);
    auto* links = new QHBoxLayout;
    auto* toLogin = new LinkLabel(QStringLiteral("已有账号?去登录"), [this] { setMode(Mode::emailLogin); }, form);
    toLogin->setObjectName(QStringLiteral("toLogin"));
    toLogin->setFont(uiFont(ctx_, 14));
    toLogin->setStyleSheet(QStringLiteral("color: %1;").arg(norvak::ui::themeSubtleTextColor(ctx_.theme()).name()));
    links->addWidget(toLogin);
    links->addStretch(1);
    col->addLayout(links);
    return form;
}

AppButton* LoginPage::submitButton() const { return mode_ == Mode::emailLogin ? loginButton_ : registerButton_; }

void LoginPage::setMode(Mode m) {
    mode_ = m;
    forms_->setCurrentIndex(m == Mode::emailLogin ? 0 : 1);
}

void LoginPage::togglePasswordVisible() {
    passwordVisible_ = !passwordVisible_;
    for (FormField* f : {loginPassword_, registerPassword_}) f->setPasswordVisible(passwordVisible_);
}

void LoginPage::openDisclaimer() {
    norvak::ui::openExternalUrl(ctx_, QString::fromUtf8(config::kDisclaimerHost) + QStringLiteral("/qelo_disclaimer.html"));
}

void LoginPage::submitEmailLogin() {
    const QString email = loginEmail_->text(), password = loginPassword_->text();
    auto fail = [this](const char* msg) { norvak::ui::showToast(this, QString::fromUtf8(msg)); };
    if (email.isEmpty()) return fail("邮箱不能为空");
    if (!records::isValidEmail(utf8(email))) return fail("邮箱格式不正确");
    if (password.isEmpty()) return fail("密码不能为空");
    if (!records::isValidPassword(utf8(password))) return fail("密码格式不正确");
    if (!loginConsent_->isChecked()) return fail("请先阅读并同意协议");
    Json body = Json::object();
    body["password"] = utf8(password);
    body["email"] = utf8(email);
    QPointer<LoginPage> self(this);
    controller_.emailPasswordLogin(body, [self](const records::ResponseEnvelope<records::UserInfo>& e) {
        if (self && e.code == 200) self->onEmailLoginDone();
    });
}

void LoginPage::onEmailLoginDone() {
    controller_.saveMailAccount(utf8(loginEmail_->text()));
    controller_.saveMailPassword("");
    norvak::ui::showToast(this, QStringLiteral("登录成功"));
    auto& biji = cases::sharedBijiController(ctx_);
    biji.resetCaseTabsAfterLogin();
    records::CaseListQuery q;
    q.createdTm = 1;
    q.pageNo = 1;
    q.pageSize = 10;
    q.dataType = 0;
    q.wenShi = "";
    biji.fetchCasePage(q);
    AppContext* ctx = &ctx_;
    QTimer::singleShot(500, this, [ctx] {
        if (AppRouter* r = ctx->router()) r->replaceNamed(QString::fromUtf8(routes::home));
    });
}

void LoginPage::submitEmailRegister() {
    const QString email = registerEmail_->text(), code = registerCode_->text(), password = registerPassword_->text();
    auto fail = [this](const char* msg) { norvak::ui::showToast(this, QString::fromUtf8(msg)); };
    if (email.isEmpty()) return fail("邮箱不能为空");
    if (!records::isValidEmail(utf8(email))) return fail("邮箱格式不正确");
    if (code.isEmpty()) return fail("验证码不能为空");
    if (password.isEmpty()) return fail("密码不能为空");
    if (!records::isValidPassword(utf8(password))) return fail("密码格式不正确");
    if (!registerConsent_->isChecked()) return fail("请先阅读并同意协议");
    Json body = Json::object();
    body["flag"] = 1;
    body["password"] = utf8(password);
    body["email"] = utf8(email);
    body["emailCode"] = utf8(code);
    QPointer<LoginPage> self(this);
    controller_.registerByEmail(body, [self, email, password](const records::ResponseEnvelope<records::UserInfo>& e) {
        if (self && e.code == 200) self->onEmailRegisterDone(email, password);
    });
}

void LoginPage::onEmailRegisterDone(const QString& email, const QString& password) {
    controller_.saveMailAccount(utf8(email));
    controller_.saveMailPassword(utf8(password));
    norvak::ui::showToast(this, QStringLiteral("注册成功"));
    setMode(Mode::emailLogin);
    loginEmail_->setText(QString::fromStdString(controller_.pwdMailAccount()));
    loginPassword_->setText(QString::fromStdString(controller_.pwdMailPassword()));
}

void LoginPage::requestEmailRegisterCode(std::function<void(bool)> done) {
    const QString email = registerEmail_->text();
    if (email.isEmpty()) {
        norvak::ui::showToast(this, QStringLiteral("邮箱不能为空"));
        return done(false);
    }
    if (!records::isValidEmail(utf8(email))) {
        norvak::ui::showToast(this, QStringLiteral("邮箱格式不正确"));
        return done(false);
    }
    Json body = controller_.emailCodeRequest(utf8(email), 1);
    logValue("--sendEmialCodeData--" + body.dump() + "----");
    controller_.sendEmailCode(body, std::move(done));
}

// --- ResetPasswordPage ----------------------------------------------------------------------------

ResetPasswordPage::ResetPasswordPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), controller_(sharedLoginController(ctx, this)) {
    setObjectName(QStringLiteral("ResetPasswordPage"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* bar = new norvak::ui::TitleBar(ctx, QStringLiteral("重置密码"), [&ctx] {
        if (AppRouter* r = ctx.router()) r->pop();
    }, this);
    bar->setBackground(ctx.theme().dark ? ctx.theme().appBarBackground : QColor::fromRgba(0xFFF1F2F3));
    page->addWidget(bar);
    QVBoxLayout* col = centredColumn(ctx, this, page);
    col->addWidget(heading(ctx, QStringLiteral("通过邮箱重置"), this));
    col->addSpacing(px(ctx, 16));
    email_ = new FormField(ctx, FormField::Kind::Text, QStringLiteral("请输入邮箱"), this);
    col->addWidget(email_);
    code_ = new FormField(ctx, FormField::Kind::Code, QStringLiteral("请输入验证码"), this);
    codeButton_ = new CodeCountdownButton(ctx, [this](std::function<void(bool)> done) {
        requestEmailResetCode(std::move(done));
    });
    code_->setTrailing(codeButton_);
    col->addWidget(code_);
    password_ = new FormField(ctx, FormField::Kind::Password, QStringLiteral("请输入密码(6-16位,数字+字母)"), this);
    password_->onEyeTapped = [this] {
        passwordVisible_ = !passwordVisible_;
        password_->setPasswordVisible(passwordVisible_);
    };
    col->addWidget(password_);
    col->addSpacing(px(ctx, 20));
    submit_ = primaryButton(ctx, QStringLiteral("提交"), [this] { submitPasswordReset(); }, this);
    col->addWidget(submit_);
    col->addStretch(1);
    auto* footer = versionFooter(ctx, this);
    page->addWidget(footer);
    norvak::ui::dismissKeyboardOnTap(this);
    loadVersion(ctx, this, [this, footer](const QString& v) {
        versionText_ = v;
        footer->setText(QStringLiteral("Norvak排盘 v") + v);
    });
}

void ResetPasswordPage::requestEmailResetCode(std::function<void(bool)> done) {
    const QString email = email_->text();
    if (email.isEmpty()) {
        norvak::ui::showToast(this, QStringLiteral("邮箱不能为空"));
        return done(false);
    }
    if (!records::isValidEmail(utf8(email))) {
        norvak::ui::showToast(this, QStringLiteral("邮箱格式不正确"));
        return done(false);
    }
    controller_.sendEmailCode(controller_.emailCodeRequest(utf8(email), 3), std::move(done));
}

void ResetPasswordPage::submitPasswordReset() {
    const QString email = email_->text(), code = code_->text(), password = password_->text();
    auto fail = [this](const char* msg) { norvak::ui::showToast(this, QString::fromUtf8(msg)); };
    if (email.isEmpty()) return fail("邮箱不能为空");
    if (!records::isValidEmail(utf8(email))) return fail("邮箱格式不正确");
    if (code.isEmpty()) return fail("验证码不能为空");
    if (password.isEmpty()) return fail("密码不能为空");
    if (!records::isValidPassword(utf8(password))) return fail("密码格式不正确");
    Json body = Json::object();
    body["flag"] = 1;
    body["password"] = utf8(password);
    body["email"] = utf8(email);
    body["emailCode"] = utf8(code);
    QPointer<ResetPasswordPage> self(this);
    controller_.resetPasswordByEmail(body, [self, email, password](const records::ResponseEnvelope<std::int64_t>& e) {
        if (!self || e.code != 200) return;
        self->controller_.saveMailAccount(utf8(email));
        self->controller_.saveMailPassword(utf8(password));
        norvak::ui::showToast(self, QStringLiteral("操作成功"));
        if (AppRouter* r = self->ctx_.router()) r->pop();
    });
}

}  // namespace norvak::account
