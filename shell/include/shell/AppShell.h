#pragma once
// Start-up of the App library inside the runner's host view: window preparation, silencing the debug
// log, loading the preferences, then the root view (theme, first route).
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/PlatformServices.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"

class QTranslator;

namespace norvak {

class AppShell : public QObject {
    Q_OBJECT
public:
    // `hostView` is the runner's view; the shell becomes its child and lives as long as it.
    AppShell(const PlatformServices& services, QWidget* hostView);
    ~AppShell() override;

    AppContext& context() { return *context_; }
    AppRouter* router() const { return router_; }
    bool loggedIn() const { return loggedIn_; }

    // Runs the start-up steps; `rootStarted` (may be empty) runs once the first page is shown.
    void start(std::function<void()> rootStarted = {});

private:
    void applyAppearance();
    void buildRoot();

    std::unique_ptr<AppContext> context_;
    QPointer<QWidget> hostView_;
    QPointer<AppRouter> router_;
    QTranslator* translator_ = nullptr;
    bool loggedIn_ = false;
    std::function<void()> rootStarted_;
};

// The route the application opens once consent is given: "/home" with a stored token, "/login/login"
// without.
QString initialRoute(bool loggedIn);
// The first route of a start: the consent gate "/init" until the user has agreed to the service agreement
// and the privacy policy (stored "isAgree" true), `initialRoute` from then on.
QString startRoute(bool loggedIn, bool agreed);

}  // namespace norvak
