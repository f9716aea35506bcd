/*
 * Switches one area between an input form and a result view by fading out, swapping the pages and
 * fading in again. A submitted request either opens the chart route through the router or, in
 * compare mode, is kept in result_ and shown in this host. The form lives as long as the host,
 * while the result view is built anew from result_ each time it is shown. A round button, visible
 * only with the result, leads back to the form.
 */
#include "shell/ui/ModuleTabHost.h"

#include <limits>

#include <QEasingCurve>
#include <algorithm>
#include <cmath>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/UiKit.h"

namespace norvak::ui {

// A stored 4294967297 would wrap to 1 on a 32-bit int; clamped, it becomes 2147483647 and does not
// match mode 1.
int readServiceMode(const AppPreferences& prefs) {
    // A stored number beyond int must not wrap round to 0 or 1: it stays "another value".
    return int(std::clamp<std::int64_t>(prefs.get(settings::isServiceModeVal), std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

namespace {

// The cubic (0.42, 0, 0.58, 1) "ease in out" of the fade.
QEasingCurve fadeCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

}  // namespace

AppButton* buildRecastButton(AppContext& ctx, std::function<void()> onPressed, QWidget* parent) {
    const AppTheme& theme = ctx.theme();
    auto* label = new QLabel(QStringLiteral("重新\n排盘"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(uiFont(ctx, 12));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme.scheme.primary.name()));
    auto* b = new AppButton(label, std::move(onPressed), parent);
    b->setObjectName(QStringLiteral("recastButton"));
    const int d = px(ctx, 46);
    b->setFixedSize(d, d);
    // Half the side as corner radius makes the square a circle: 46 px gives a radius of 23.
    b->setFill(theme.scheme.primaryContainer, d / 2.0);
    b->setOutline(theme.scheme.primary, 0.8, d / 2.0);
    return b;
}

ModuleTabHost::ModuleTabHost(AppContext& ctx, Setup setup, QWidget* parent)
    : QWidget(parent), ctx_(ctx), setup_(std::move(setup)) {
    initTabHostFields(*this);
    // Only the value 1 turns compare mode on. It is read during construction, before the form
    // exists to submit anything.
    compareMode_ = readServiceMode(ctx.preferences()) == 1;

    content_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    stack_ = new QStackedWidget(content_);
    auto* contentLayout = new QVBoxLayout(content_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(stack_);

    resultSlot_ = new QWidget(stack_);
    auto* slotLayout = new QVBoxLayout(resultSlot_);
    // The result slot must be added first: flip() relies on index 0 being the result and index 1
    // the form.
    stack_->addWidget(resultSlot_);

    auto* formSlot = new QWidget(stack_);
    auto* formLayout = new QVBoxLayout(formSlot);
    formLayout->setContentsMargins(6, 0, 6, 0);
    if (setup_.makeForm) {
        // The form's callback holds a guarded pointer, so a submission arriving after the host is
        // gone does nothing.
        QPointer<ModuleTabHost> self(this);
        form_ = setup_.makeForm([self](const Request& request) {
            if (self) self->onCastSubmitted(request);
        });
    }
    // A missing factory, or one that returns null, leaves an empty widget so that the layout has
    // something to hold.
    if (!form_) form_ = new QWidget;
    formLayout->addWidget(form_);
    stack_->addWidget(formSlot);
    stack_->setCurrentIndex(1);

    fade_ = new QVariantAnimation(this);
    fade_->setEasingCurve(fadeCurve());
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOpacity(v.toDouble()); });
    // Drawn through an opacity effect only while it is partly transparent: a page drawn through one
    // does not always reach the screen, which then goes on showing the page that was there before.
    connect(fade_, &QAbstractAnimation::finished, this, [this] {
        if (opacity_ >= 1.0) content_->setGraphicsEffect(nullptr);
    });

    recast_ = buildRecastButton(ctx, [this] {
        logValue("onPressedSingle");
        toggleTabHostView();
    }, this);
    recast_->hide();
    // The chart reaches the host's bottom edge at every size; it keeps the button's corner free itself.
    slotLayout->setContentsMargins(0, 0, 0, 0);

    // Starts fully transparent so that the first fade covers the whole range; content_ must
    // already exist here.
    setOpacity(0.0);
    runFade(true);
}

double ModuleTabHost::opacity() const { return opacity_; }

void ModuleTabHost::setOpacity(double opacity) {
    opacity_ = opacity;
    // The last step of a fade brings 1.0 while the animation still counts as running, so the
    // effect stays on until the finished handler removes it.
    if (opacity_ >= 1.0 && !isFading()) {
        content_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(content_->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(content_);
        content_->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity_);
}

bool ModuleTabHost::isFading() const { return fade_->state() == QAbstractAnimation::Running; }

void ModuleTabHost::runFade(bool forward, std::function<void()> then) {
    // The step waiting for the previous fade is dropped first, so a second toggle during a
    // fade-out still flips once, not twice.
    QObject::disconnect(pendingThen_);
    fade_->stop();
    // Continue from where the content stands, so a toggle in the middle of a fade does not jump.
    const double from = opacity_;
    const double to = forward ? 1.0 : 0.0;
    fade_->setStartValue(from);
    fade_->setEndValue(to);
    // The duration shrinks with the distance left: from 0.4 up to 1.0 takes 60% of kFadeMs. With
    // no distance to cover it is still 1 ms.
    fade_->setDuration(std::max(1, int(kFadeMs * std::abs(to - from) + 0.5)));
    if (then) pendingThen_ = connect(fade_, &QAbstractAnimation::finished, this, std::move(then), Qt::SingleShotConnection);
    fade_->start();
}

void ModuleTabHost::onCastSubmitted(const Request& request) {
    // Outside compare mode this host keeps showing its form; without a router the request is
    // dropped.
    if (!compareMode_) {
        if (AppRouter* router = ctx_.router())
            router->pushNamed(setup_.chartRoute, DetailPageArgs::forCastRequest(request).toJson());
        return;
    }
    // Stored before the toggle because flip() reads it only when the fade-out ends; a later
    // submission during that fade replaces it.
    result_ = request;
    toggleTabHostView();
}

void ModuleTabHost::toggleTabHostView() {
    // The swap waits for the end of the fade-out, when the content is fully transparent, so the
    // change of page is not seen.
    runFade(false, [this] {
        flip();
        runFade(true);
    });
}

void ModuleTabHost::flip() {
    showResult_ = !showResult_;
    if (resultView_) {
        // Deletion waits for the event loop, so the old view is hidden at once.
        resultView_->hide();
        resultView_->deleteLater();
        resultView_ = nullptr;
    }
    if (showResult_) {
        QWidget* view = setup_.makeResult ? setup_.makeResult(result_) : nullptr;
        if (!view) view = new QWidget;
        // Told before it is laid out in the slot, so that it is laid out once, with the corner kept free.
        const QSize room(recast_->width() + 2 * recastMargin(), recast_->height() + 2 * recastMargin());
        // A 46 px button with 16 px margins asks for 78 by 78 px. The view and its direct children
        // are told, but not deeper descendants.
        if (auto* keeper = dynamic_cast<FloatingButtonRoom*>(view)) keeper->keepClearOf(room);
        for (QObject* o : view->children())
            if (auto* keeper = dynamic_cast<FloatingButtonRoom*>(o)) keeper->keepClearOf(room);
        resultView_ = view;
        resultSlot_->layout()->addWidget(view);
        stack_->setCurrentIndex(0);
    } else {
        stack_->setCurrentIndex(1);
    }
    recast_->setVisible(showResult_);
    placeRecastButton();
    // Listeners hear of the change while the content is still transparent, before the fade-in
    // starts.
    emit viewToggled(showResult_);
}

int ModuleTabHost::recastMargin() const { return px(ctx_, 16); }

void ModuleTabHost::placeRecastButton() {
    const int margin = recastMargin();
    recast_->move(width() - recast_->width() - margin, height() - recast_->height() - margin);
    // The button is a sibling of content_, so it is raised to stay above it.
    recast_->raise();
}

void ModuleTabHost::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    placeRecastButton();
}

}  // namespace norvak::ui
