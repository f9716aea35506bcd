/*
 * Resolves the page currently open each time it is called and puts dialogs and toasts over it.
 * ask, showBusy, tell and shows all go through page(), so once the window is going they give null
 * or false, or do nothing. userPlace makes the one instance a context holds on first use.
 */
#include "shell/ui/UserPlace.h"

#include <QLabel>
#include <QWidget>

#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/ui/Overlays.h"

namespace norvak::ui {

UserPlace::UserPlace(AppContext* ctx, std::function<QWidget*()> page, QObject* parent)
    : QObject(parent), ctx_(ctx), page_(std::move(page)) {}

QWidget* UserPlace::page() const {
    if (going_ || !page_) return nullptr;
    QWidget* p = page_();
    return p && !ui::windowGoing(p) ? p : nullptr;
}

bool UserPlace::shows(const QWidget* w) const {
    const QWidget* p = page();
    return w && p && w->isVisible() && (w == p || p->isAncestorOf(w));
}

// Runs once: a second call returns before the signal. going_ is set before going() is emitted, so
// a slot that asks for page() already gets null.
void UserPlace::setWindowGoing() {
    if (going_) return;
    // Marked on the window before anyone hears it: a toast asked for while the pages go finds it marked.
    if (QWidget* p = page_ ? page_() : nullptr)
        if (QWidget* w = p->window()) w->setProperty(kWindowGoingProperty, true);
    going_ = true;
    emit going();
}

// Unlike showBusy, this does not call show() on the dialog it returns.
ModalDialog* openQuestion(QWidget* host, AppContext& ctx, const QString& title, const QString& name,
                          const QString& message) {
    auto* d = new ModalDialog(host, ctx, title, true);
    d->setObjectName(name);
    d->addMessage(message)->setObjectName(name + QStringLiteral("Message"));
    return d;
}

ModalDialog* UserPlace::ask(const QString& title, const QString& name, const QString& message) {
    QWidget* host = page();
    if (!host || !ctx_) return nullptr;
    return openQuestion(host, *ctx_, title, name, message);
}

ModalDialog* UserPlace::showBusy(const QString& title, const QString& name, const QString& message) {
    QWidget* host = page();
    if (!host || !ctx_) return nullptr;
    auto* d = new ModalDialog(host, *ctx_, title, false);
    d->setObjectName(name);
    d->addMessage(message)->setObjectName(name + QStringLiteral("Message"));
    d->show();
    return d;
}

void UserPlace::tell(const QString& text) {
    if (QWidget* host = page()) showToast(host, text);
}

// Stops at the first hold that returns true, so later ones are not asked. Empty functions are
// skipped, and with no holds the answer is false.
bool UserPlace::holdClose(std::function<void()> closeAgain) {
    for (const auto& hold : holds_)
        if (hold && hold(closeAgain)) return true;
    return false;
}

bool windowGoing(const QWidget* anchor) {
    const QWidget* w = anchor ? anchor->window() : nullptr;
    return w && w->property(kWindowGoingProperty).toBool();
}

// The lambda reads the router at each call, so the place may be made before a router is set; until
// then page() is null.
UserPlace& userPlace(AppContext& ctx) {
    if (auto* place = ctx.find<UserPlace>()) return *place;
    AppContext* context = &ctx;
    return ctx.put(std::make_shared<UserPlace>(context, [context]() -> QWidget* {
        return context->router() ? context->router()->currentPage() : nullptr;
    }));
}

}  // namespace norvak::ui
