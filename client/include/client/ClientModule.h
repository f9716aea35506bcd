#pragma once
// Wiring of the server client into the application context: the secret store (keyring or preferences),
// the shared UserStore and the ClientEnvironment that every ApiClient of the run uses.
#include <memory>

#include <QPointer>
#include <QWidget>

#include "client/ApiClient.h"
#include "client/SecretStore.h"
#include "client/UserStore.h"

namespace norvak {
class AppContext;
}

namespace norvak::client {

// Owns the run's shared server objects; registered in the AppContext.
struct ServerServices {
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<UserStore> users;
    std::unique_ptr<UiFeedback> feedback;
    std::unique_ptr<ClientEnvironment> environment;
};

// The API root: the build setting, or NORVAK_API_ROOT_URL from the environment (for a local case server);
// either must pass isAllowedServerAddress or every request is refused.
QUrl configuredApiRoot();

// Creates and loads the shared objects once and registers ServerServices, UserStore and
// ClientEnvironment in `ctx`. Returns the existing ones on later calls. The secrets go to the keyring
// that the start-up probe (installClientModule) found, else to the preferences; `useKeyring` false keeps
// them in the preferences whatever the probe found (tests).
ServerServices& ensureServerServices(AppContext& ctx, bool useKeyring = true);

// The feedback in place until the UI kit installs its own: toasts and the loading indicator are not
// shown yet, but a forced sign-out already puts the sign-in page in place of the top page (once).
class RouterSignOutFeedback : public UiFeedback {
public:
    explicit RouterSignOutFeedback(AppContext& ctx) : ctx_(ctx) {}
    void showToast(const QString&) override {}
    void showLoading() override {}
    void dismissLoading() override {}
    void openLoginAfterSignOut() override;

private:
    AppContext& ctx_;
    QPointer<QWidget> openedLogin_;
};

// Module registration: adds the keyring probe that the root view waits for (without blocking), and the
// root build step that runs ensureServerServices and installs the stored-token reader that chooses the
// first screen.
void installClientModule(AppContext& ctx);

}  // namespace norvak::client
