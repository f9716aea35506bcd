#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QValidator>

#include "client/ApiEndpoints.h"
#include "client/ClientModule.h"
#include "account_ui/AccountScreens.h"
#include "account_ui/CodeCountdownButton.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::account {

using namespace client;

using norvak::ui::px;
using norvak::ui::uiFont;

namespace {
struct LoginControllerSlot {
    QPointer<LoginController> controller;
};
}  // namespace

LoginController& sharedLoginController(AppContext& ctx, QObject* owner) {
    auto& slot = ctx.findOrPut<LoginControllerSlot>();
    // Owned by the navigator, not by the page that asked first: pages hold on to the controller, and the
    // page that registered it (the sign-in page) is often replaced while others still use it.
    QObject* parent = ctx.router() ? static_cast<QObject*>(ctx.router()) : owner;
    if (!slot.controller) slot.controller = new LoginController(*ensureServerServices(ctx).environment, parent);
    return *slot.controller;
}

// --- FormField ------------------------------------------------------------------------------------

namespace {
// Of whatever is typed, pasted or dropped into a code only the digits stay, and only as many as fit beside
// the digits already there: a full code takes nothing more, wherever the caret stands. What was put in
// ends at the caret, so the digits given up are the last ones put in, those just before the caret.
class CodeDigits final : public QValidator {
public:
    CodeDigits(int digits, QObject* parent) : QValidator(parent), digits_(digits) {}
    State validate(QString& input, int& pos) const override {
        QString kept;
        int caret = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (input[i] < u'0' || input[i] > u'9') continue;
            kept += input[i];
            if (i < pos) ++caret;
        }
        if (const int over = int(kept.size()) - digits_; over > 0) {
            const int from = std::max(0, caret - over);
            kept.remove(from, caret - from);
            caret = from;
            kept.truncate(digits_);
        }
        input = kept;
        pos = caret;
        return Acceptable;
    }

private:
    int digits_;
};

class EyeIcon : public QWidget {
public:
    EyeIcon(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
        setFixedSize(px(ctx, 22), px(ctx, 22));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bool open = false;
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        p.setPen(QPen(norvak::ui::kGrey, std::max(1.5, w / 14)));
        QPainterPath eye;
        eye.moveTo(w * 0.08, h * 0.5);
        eye.quadTo(w * 0.5, h * 0.05, w * 0.92, h * 0.5);
        eye.quadTo(w * 0.5, h * 0.95, w * 0.08, h * 0.5);
        p.drawPath(eye);
        p.drawEllipse(QPointF(w / 2, h / 2), w * 0.13, w * 0.13);
        if (!open) p.drawLine(QPointF(w * 0.15, h * 0.85), QPointF(w * 0.85, h * 0.15));
    }

private:
    AppContext& ctx_;
};
}  // namespace

FormField::FormField(AppContext& ctx, Kind kind, const QString& hint, QWidget* parent)
    : QWidget(parent), ctx_(ctx), kind_(kind) {
    setObjectName(QStringLiteral("FormField"));
    setAttribute(Qt::WA_StyledBackground);
    const AppTheme& t = ctx.theme();
    setStyleSheet(QStringLiteral("QWidget#FormField { border-bottom: 1px solid %1; background: transparent; }")
                      .arg(norvak::ui::themeLineColor(t).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(ctx, 6));
    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(hint);
    edit_->setFont(uiFont(ctx, 15));
    edit_->setFrame(false);
    edit_->setMinimumHeight(px(ctx, 44));
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; "
                                        "lineedit-password-character: 8226; }")
                             .arg(norvak::ui::themeTextColor(t).name()));
    row->addWidget(edit_, 1);
    trailingSlot_ = new QWidget(this);
    auto* tl = new QHBoxLayout(trailingSlot_);
    tl->setContentsMargins(0, 0, 0, 0);
    row->addWidget(trailingSlot_);
    if (kind == Kind::Password) {
        edit_->setEchoMode(QLineEdit::Password);
        auto* icon = new EyeIcon(ctx, nullptr);
        auto* eye = new norvak::ui::AppButton(icon, [this] { if (onEyeTapped) onEyeTapped(); }, this);
        eye->setObjectName(QStringLiteral("eyeButton"));
        eye->setFixedSize(px(ctx, 36), px(ctx, 36));
        eye_ = eye;
        row->addWidget(eye);
    }
    if (kind == Kind::Code) {
        edit_->setInputMethodHints(Qt::ImhDigitsOnly);
        // A check of the field's own, so that a drag from another program learns while it hovers what a
        // drop would keep.
        edit_->setValidator(new CodeDigits(kCodeDigits, edit_));
    }
}

QString FormField::text() const { return edit_->text(); }
void FormField::setText(const QString& t) { edit_->setText(t); }

void FormField::setTrailing(QWidget* w) {
    trailingSlot_->layout()->addWidget(w);
}

void FormField::setPasswordVisible(bool visible) {
    if (kind_ != Kind::Password) return;
    edit_->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    if (auto* b = qobject_cast<norvak::ui::AppButton*>(eye_)) {
        static_cast<EyeIcon*>(b->child())->open = visible;
        b->child()->update();
    }
}

// --- ConsentBox -----------------------------------------------------------------------------------

ConsentBox::ConsentBox(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("ConsentBox"));
    const int side = int(px(ctx, 24) * 0.8);
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void ConsentBox::setChecked(bool c) {
    checked_ = c;
    update();
}

void ConsentBox::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    setChecked(!checked_);
    norvak::ui::dismissKeyboard(window());
    if (onToggled) onToggled(checked_);
}

void ConsentBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QColor primary = ctx_.theme().primaryColor;
    if (checked_) {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawRoundedRect(r, 2, 2);
        p.setPen(QPen(Qt::white, std::max(1.5, r.width() / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.52),
                                  QPointF(r.left() + r.width() * 0.42, r.top() + r.height() * 0.74),
                                  QPointF(r.left() + r.width() * 0.8, r.top() + r.height() * 0.3)}));
    } else {
        p.setPen(QPen(ctx_.theme().scheme.onSurfaceVariant, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 2, 2);
    }
}

// --- CodeCountdownButton --------------------------------------------------------------------------

void QtCountdownClock::start(int intervalMs, std::function<void()> tick) {
    timer_.stop();
    QObject::disconnect(conn_);
    conn_ = QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start(intervalMs);
}

CodeCountdownButton::CodeCountdownButton(AppContext& ctx, SendCode sendCode, QWidget* parent)
    : QWidget(parent), ctx_(ctx), sendCode_(std::move(sendCode)), clock_(std::make_unique<QtCountdownClock>()) {
    setObjectName(QStringLiteral("CodeCountdownButton"));
    setFixedSize(px(ctx, 96), px(ctx, 40));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, px(ctx, 5), 0, px(ctx, 5));
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(uiFont(ctx, 12));
    label_->setStyleSheet(QStringLiteral("color: %1;").arg(norvak::ui::themeTextColor(ctx.theme()).name()));
    l->addWidget(label_);
    refresh();
}

CodeCountdownButton::~CodeCountdownButton() {
    *alive_ = false;
    if (clock_) clock_->stop();
}

void CodeCountdownButton::setClock(std::unique_ptr<CountdownClock> clock) {
    if (clock_) clock_->stop();
    clock_ = std::move(clock);
}

QString CodeCountdownButton::text() const {
    return remaining_ == kIdle ? QStringLiteral("获取验证码") : QStringLiteral("倒计时%1秒").arg(remaining_);
}

void CodeCountdownButton::press() {
    if (remaining_ != kIdle || !sendCode_) return;
    std::weak_ptr<bool> alive = alive_;
    sendCode_([this, alive](bool ok) {
        if (alive.expired() || !ok) return;
        startCodeCountdown();
    });
}

void CodeCountdownButton::startCodeCountdown() {
    if (remaining_ != kIdle) return;
    remaining_ = kIdle - 1;
    refresh();
    clock_->stop();
    clock_->start(1000, [this] { codeCountdownTick(); });
}

void CodeCountdownButton::codeCountdownTick() {
    remaining_ -= 1;
    if (remaining_ <= 0) {
        clock_->stop();
        remaining_ = kIdle;
    }
    refresh();
}

void CodeCountdownButton::refresh() {
    label_->setText(text());
    setCursor(remaining_ == kIdle ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CodeCountdownButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) press();
}

void CodeCountdownButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(0, (height() - px(ctx_, 30)) / 2.0, width(), px(ctx_, 30)).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(norvak::ui::kGrey, 0.5 * std::max(1.0, norvak::ui::sizeFactor(ctx_))));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, px(ctx_, 8), px(ctx_, 8));
    label_->setGeometry(box.toRect());
}

}  // namespace norvak::account
