#pragma once
// Where the user is: the page on top of the window, for what belongs to no page of its own (the end of a
// save whose page has closed, a question about it). It is the one place that knows when the window is
// going: from then on nothing is asked or drawn there, since the pages and the window are being torn
// down, and whatever would have been asked is the caller's to keep.
//
// It also lets work that must not be cut short hold the window's close (and the application's end): a
// hold runs when the window is asked to close, and either lets it close at once or holds it and calls
// `closeAgain` once its work is done.
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace norvak {
class AppContext;
}

namespace norvak::ui {

class ModalDialog;

class UserPlace : public QObject {
    Q_OBJECT
public:
    // `page` gives the page the user is on (null when none); `ctx` themes what is shown there.
    UserPlace(AppContext* ctx, std::function<QWidget*()> page, QObject* parent = nullptr);

    AppContext* context() const { return ctx_; }
    // The page the user is on; null when there is none or the window is going.
    QWidget* page() const;
    // Whether `w` is on the user's screen: shown, on the page the user is on.
    bool shows(const QWidget* w) const;
    bool windowGoing() const { return going_; }
    // The window is going (closed, or torn down with the application): from now on nothing is asked or
    // drawn, and toasts meant for its window are dropped. Says so once (`going`).
    void setWindowGoing();

    // A question over the page the user is on, its message labelled `name` + "Message"; the caller adds
    // the actions. Null when there is nowhere to ask.
    ModalDialog* ask(const QString& title, const QString& name, const QString& message);
    // A word over the page the user is on; nothing when there is none.
    void tell(const QString& text);
    // A notice over the page the user is on that takes no answer and keeps the keyboard while work that
    // must not be cut short ends (its owner closes it); null when there is nowhere to show it.
    ModalDialog* showBusy(const QString& title, const QString& name, const QString& message);

    // Work that holds the close: `hold(closeAgain)` returns true to keep the window open for now, and then
    // calls `closeAgain` once, when its work is done. Each hold is asked in turn.
    using CloseHold = std::function<bool(std::function<void()> closeAgain)>;
    void addCloseHold(CloseHold hold) { holds_.push_back(std::move(hold)); }
    // Asks the holds: true when one keeps the window open (it will call `closeAgain`), false when the
    // window may close now.
    bool holdClose(std::function<void()> closeAgain);

signals:
    void going();

private:
    AppContext* ctx_;
    std::function<QWidget*()> page_;
    bool going_ = false;
    std::vector<CloseHold> holds_;
};

// A question over `host`, its message labelled `name` + "Message"; the caller adds the actions.
ModalDialog* openQuestion(QWidget* host, AppContext& ctx, const QString& title, const QString& name,
                          const QString& message);

// The window's property that says it is going (set by `setWindowGoing` on the window of the user's page).
inline constexpr char kWindowGoingProperty[] = "norvakWindowGoing";
// Whether `anchor`'s window is going: nothing more is drawn on it.
bool windowGoing(const QWidget* anchor);

// The application's place: over the router's page on top, shared by everything that has no page of its
// own to speak through. Made at the first call.
UserPlace& userPlace(AppContext& ctx);

}  // namespace norvak::ui
