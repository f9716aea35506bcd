#pragma once
// The root view's navigator: a stack of pages, one per opened route, of which the top one is shown.
// Pages are built by the route table; a page popped or replaced is deleted on the next turn of the event
// loop, together with the controllers it owns (so a page may close itself from its own slot).
#include <QAbstractAnimation>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>
#include <vector>

#include "shell/Routes.h"

namespace norvak {

class AppContext;

class AppRouter : public QStackedWidget {
    Q_OBJECT
public:
    explicit AppRouter(AppContext& context, QWidget* parent = nullptr);
    ~AppRouter() override;

    // Opens `route` on top of the stack. nullptr (and no change) for a name that is not a route. The same
    // route with the same arguments pushed again while its page still slides in is the same press twice:
    // no second page, the sliding one is returned.
    QWidget* pushNamed(const QString& route, RouteArgs args = RouteArgs::object());
    // Puts `route` in place of the top page.
    QWidget* replaceNamed(const QString& route, RouteArgs args = RouteArgs::object());
    // Closes every page and opens `route` alone.
    QWidget* offAllNamed(const QString& route, RouteArgs args = RouteArgs::object());
    // Closes the top page; the last page is never closed (false then).
    bool pop();

    int depth() const { return int(stack_.size()); }
    QString currentRoute() const;
    // The arguments of the top route: an object, empty when it was opened without any.
    RouteArgs currentArguments() const;
    QWidget* currentPage() const;
    QStringList routeStack() const;

    // New pages slide in from the right over the page below (300 ms); off, pages simply appear.
    void setTransitionsEnabled(bool on) { transitionsEnabled_ = on; }
    // True while a pushed page is still sliding in: until then it covers only part of the router. Meanwhile
    // the window takes no press, click or key: a second click of a double click would otherwise press the
    // control under it again (a second page) or land on the page that is still moving in.
    bool isSliding() const;

signals:
    void routeChanged(const QString& route);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QString route;
        RouteArgs args;
        QPointer<QWidget> page;
    };
    QWidget* build(const QString& route, RouteArgs& args);
    void discard(Entry& entry);
    void showTop();
    void slideIn(QWidget* page, QWidget* below);
    void holdInput();
    void releaseInputIfDone();

    AppContext& context_;
    std::vector<Entry> stack_;
    bool transitionsEnabled_ = true;
    QPointer<QAbstractAnimation> slide_;
    bool holdingInput_ = false;
    // The mouse buttons whose press was held back: their releases are held back too, even after the
    // slide, so that nothing sees a release without its press.
    Qt::MouseButtons heldButtons_;
};

}  // namespace norvak
