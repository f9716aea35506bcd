#include "shell/AppRouter.h"

#include <QApplication>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPropertyAnimation>

#include "shell/AppContext.h"
#include "shell/Log.h"

namespace norvak {

AppRouter::AppRouter(AppContext& context, QWidget* parent) : QStackedWidget(parent), context_(context) {
    setObjectName(QStringLiteral("AppRouter"));
}

AppRouter::~AppRouter() {
    // The pages go with the stacked widget, after this object's own parts: their slide must not call back.
    if (slide_) disconnect(slide_, nullptr, this, nullptr);
    if (holdingInput_) qApp->removeEventFilter(this);
    if (context_.router() == this) context_.setRouter(nullptr);
}

QWidget* AppRouter::build(const QString& route, RouteArgs& args) {
    if (!args.is_object()) args = RouteArgs::object();
    if (!context_.routes().find(route)) {
        debugLog("route not found: " + route.toStdString());
        return nullptr;
    }
    QWidget* page = context_.routes().build({context_, route, args});
    if (!page) return nullptr;
    page->setProperty("route", route);
    addWidget(page);
    return page;
}

void AppRouter::discard(Entry& entry) {
    if (!entry.page) return;
    removeWidget(entry.page);
    entry.page->hide();
    entry.page->deleteLater();
}

void AppRouter::showTop() {
    if (stack_.empty()) return;
    if (stack_.back().page) setCurrentWidget(stack_.back().page);
    emit routeChanged(stack_.back().route);
}

void AppRouter::slideIn(QWidget* page, QWidget* below) {
    if (!transitionsEnabled_ || !isVisible() || !page || !below) return;
    // The stack hides every page but the current one; keep the one below visible while the new page
    // slides over it.
    below->show();
    page->raise();
    auto* slide = new QPropertyAnimation(page, "pos", page);
    slide->setDuration(300);
    slide->setStartValue(QPoint(width(), 0));
    slide->setEndValue(QPoint(0, 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> under = below;
    connect(slide, &QPropertyAnimation::finished, this, [this, under] {
        if (under && under != currentWidget()) under->hide();
    });
    // Also when the page goes (and its slide with it) before the slide has ended.
    connect(slide, &QObject::destroyed, this, [this] { releaseInputIfDone(); });
    connect(slide, &QAbstractAnimation::stateChanged, this, [this] { releaseInputIfDone(); });
    slide_ = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    holdInput();
}

bool AppRouter::isSliding() const { return slide_ && slide_->state() == QAbstractAnimation::Running; }

void AppRouter::holdInput() {
    if (holdingInput_) return;
    holdingInput_ = true;
    qApp->installEventFilter(this);
}

void AppRouter::releaseInputIfDone() {
    if (!holdingInput_ || isSliding() || heldButtons_) return;
    holdingInput_ = false;
    qApp->removeEventFilter(this);
}

bool AppRouter::eventFilter(QObject* watched, QEvent* event) {
    if (!holdingInput_ || !watched->isWidgetType()) return false;
    if (static_cast<QWidget*>(watched)->window() != window()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!isSliding()) return false;
        heldButtons_ |= static_cast<QMouseEvent*>(event)->button();
        return true;
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (!(heldButtons_ & button)) return false;
        heldButtons_ &= ~button;
        releaseInputIfDone();
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
        return isSliding();
    default:
        return false;
    }
}

QWidget* AppRouter::pushNamed(const QString& route, RouteArgs args) {
    if (isSliding() && !stack_.empty() && stack_.back().page && stack_.back().route == route) {
        RouteArgs wanted = args.is_object() ? args : RouteArgs::object();
        if (wanted == stack_.back().args) return stack_.back().page;
    }
    QWidget* page = build(route, args);
    if (!page) return nullptr;
    QWidget* below = currentPage();
    stack_.push_back({route, std::move(args), page});
    showTop();
    slideIn(page, below);
    return page;
}

QWidget* AppRouter::replaceNamed(const QString& route, RouteArgs args) {
    QWidget* page = build(route, args);
    if (!page) return nullptr;
    if (!stack_.empty()) {
        discard(stack_.back());
        stack_.pop_back();
    }
    stack_.push_back({route, std::move(args), page});
    showTop();
    return page;
}

QWidget* AppRouter::offAllNamed(const QString& route, RouteArgs args) {
    QWidget* page = build(route, args);
    if (!page) return nullptr;
    for (auto& e : stack_) discard(e);
    stack_.clear();
    stack_.push_back({route, std::move(args), page});
    showTop();
    return page;
}

bool AppRouter::pop() {
    if (stack_.size() <= 1) return false;
    discard(stack_.back());
    stack_.pop_back();
    showTop();
    return true;
}

QString AppRouter::currentRoute() const { return stack_.empty() ? QString() : stack_.back().route; }

RouteArgs AppRouter::currentArguments() const {
    return stack_.empty() ? RouteArgs::object() : stack_.back().args;
}

QWidget* AppRouter::currentPage() const { return stack_.empty() ? nullptr : stack_.back().page.data(); }

QStringList AppRouter::routeStack() const {
    QStringList out;
    for (const auto& e : stack_) out << e.route;
    return out;
}

}  // namespace norvak
