#include "client/ClientModule.h"

#include <cstdlib>

#include "records/stored_value_key.h"
#include "client/ApiEndpoints.h"
#include "client/ServerConfig.h"
#include "client/WidgetUiFeedback.h"
#include "shell/ui/HomePage.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/Log.h"

namespace norvak::client {

QUrl configuredApiRoot() {
    if (const char* override_ = std::getenv("NORVAK_API_ROOT_URL"); override_ && *override_)
        return QUrl(QString::fromUtf8(override_));
    return QUrl(QString::fromUtf8(config::kApiRootUrl));
}

void RouterSignOutFeedback::openLoginAfterSignOut() {
    AppRouter* router = ctx_.router();
    if (!router) return;
    if (openedLogin_ && router->currentPage() == openedLogin_) return;
    openedLogin_ = router->replaceNamed(QString::fromLatin1(routes::login));
}

namespace {
// What the start-up probe of the keyring found: a store with the secrets it holds, or none.
struct ProbedKeyring {
    std::unique_ptr<KeychainSecretStore> store;
};
}  // namespace

ServerServices& ensureServerServices(AppContext& ctx, bool useKeyring) {
    if (auto* existing = ctx.find<ServerServices>()) return *existing;
    auto services = std::make_shared<ServerServices>();
    const auto key = *records::cipherKeyFromText(records::kStoredValueKeyText);
    if (auto* probed = ctx.find<ProbedKeyring>(); probed && useKeyring) services->secrets = std::move(probed->store);
    if (!services->secrets) {
        debugLog("no keyring service: sign-in secrets stay encrypted in the preferences");
        services->secrets = std::make_unique<PreferencesSecretStore>(ctx.preferences(), key);
    }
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

void installClientModule(AppContext& ctx) {
    // The keyring is asked before the root view is built, since the stored token decides the first
    // screen; the window is shown while it answers (at most 2 s when it never does).
    ctx.addRootPreparation([](AppContext& c, std::function<void()> ready) {
        if (c.find<ServerServices>()) return ready();
        auto probed = std::make_shared<ProbedKeyring>();
        std::weak_ptr<ProbedKeyring> target = probed;
        c.put(probed);
        KeychainSecretStore::probe(config::kKeychainService,
                                   [target, ready](std::unique_ptr<KeychainSecretStore> store) {
                                       auto found = target.lock();
                                       if (!found) return;  // the application is gone
                                       found->store = std::move(store);
                                       ready();
                                   });
    });
    ctx.addRootBuildStep([](AppContext& c) {
        auto& services = ensureServerServices(c);
        UserStore* users = services.users.get();
        c.setStoredTokenReader([users] { return users->token(); });
        // Toasts, the loading indicator and the forced sign-out go through the UI kit from now on.
        auto& feedback = c.put(std::make_shared<WidgetUiFeedback>(c));
        services.environment->setUiFeedback(&feedback);
        // The home screen asks whether the sign-in is still valid on every entry tap. The check has no
        // effect of its own: an expired sign-in is handled by the client's reply step, and any other
        // reply or failure (offline, above all) is ignored without a word.
        ClientEnvironment* env = services.environment.get();
        ui::HomePage::setLoginCheck(c, [env](QObject* receiver) {
            auto* client = receiver->findChild<ApiClient*>(QStringLiteral("homeLoginCheck"));
            if (!client) {
                client = new ApiClient(*env, receiver);
                client->setObjectName(QStringLiteral("homeLoginCheck"));
                client->setQuiet(true);
            }
            ApiEndpoints(*client).isLogin(Json::object(), receiver, [](const HttpReply&) {});
        });
    });
}

}  // namespace norvak::client

namespace norvak {
// Called by the App library's module registration.
void registerClientModule(AppContext& ctx) { client::installClientModule(ctx); }
}  // namespace norvak
