/*
 * Builds the sign-in and network services once per AppContext and publishes them there for lookup
 * by type. Installing the module only queues a root build step; when that step runs, it creates
 * the services, or finds them, and hands the context a reader for the stored token. The feedback
 * object leads back to the login page through the context's router.
 */
#include "server/ServerModule.h"

#include <cstdlib>

#include "records/stored_value_key.h"
#include "server/ServerConfig.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/Log.h"

namespace norvak::server {

QUrl configuredApiRoot() {
    // A variable that is set but empty counts as unset, so the built-in root applies.
    if (const char* override_ = std::getenv("NORVAK_API_ROOT_URL"); override_ && *override_)
        return QUrl(QString::fromUtf8(override_));
    return QUrl(QString::fromUtf8(config::kApiRootUrl));
}

void RouterSignOutFeedback::openLoginAfterSignOut() {
    AppRouter* router = ctx_.router();
    if (!router) return;
    // Repeated sign-outs open one login page: while the page from an earlier call is still
    // current, nothing is replaced.
    if (openedLogin_ && router->currentPage() == openedLogin_) return;
    openedLogin_ = router->replaceNamed(QString::fromLatin1(routes::login));
}

ServerServices& ensureServerServices(AppContext& ctx, bool useKeyring) {
    // A later call gets the first set back, whatever its useKeyring says.
    if (auto* existing = ctx.find<ServerServices>()) return *existing;
    auto services = std::make_shared<ServerServices>();
    const auto key = *records::cipherKeyFromText(records::kStoredValueKeyText);
    if (useKeyring) services->secrets = KeychainSecretStore::open(config::kKeychainService);
    // Reached with no store either when useKeyring is false or when open() gave none.
    if (!services->secrets) {
        debugLog("no keyring service: sign-in secrets stay encrypted in the preferences");
        services->secrets = std::make_unique<PreferencesSecretStore>(ctx.preferences(), key);
    }
    // The order matters from here: users needs the secret store, and the environment below needs
    // the loaded users.
    services->users = std::make_unique<UserStore>(ctx.preferences(), *services->secrets, key);
    services->users->load();
    ClientOptions options;
    options.apiRoot = configuredApiRoot();
    options.appIdentifier = config::kAppIdentifier;
    services->feedback = std::make_unique<RouterSignOutFeedback>(ctx);
    services->environment = std::make_unique<ClientEnvironment>(options, *services->users, services->feedback.get(),
                                                                ctx.services().deviceInfo,
                                                                ctx.services().versionInfo);
    auto& ref = ctx.put(services);
    // Aliasing pointers: the context can look these up by type while ServerServices owns them.
    ctx.put(std::shared_ptr<UserStore>(services, ref.users.get()));
    ctx.put(std::shared_ptr<ClientEnvironment>(services, ref.environment.get()));
    return ref;
}

void installServerModule(AppContext& ctx) {
    ctx.addRootBuildStep([](AppContext& c) {
        auto& services = ensureServerServices(c);
        UserStore* users = services.users.get();
        // The token is read at each call, not captured now; the raw pointer relies on the context
        // keeping ServerServices.
        c.setStoredTokenReader([users] { return users->token(); });
    });
}

}  // namespace norvak::server

namespace norvak {
// Called by the App library's module registration.
void registerServerModule(AppContext& ctx) { server::installServerModule(ctx); }
}  // namespace norvak
