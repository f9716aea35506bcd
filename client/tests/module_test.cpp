#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "records/stored_value_key.h"
#include "client/ClientModule.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/ui/HomePage.h"
#include "shell/ui/Overlays.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QTcpServer>

using namespace norvak;
using norvak::testing::waitFor;

TEST(ServerModule, SharedObjectsAndSignOutToTheLoginPage) {
    fakes::FakePlatform platform;
    const auto key = *records::cipherKeyFromText(records::kStoredValueKeyText);
    platform.preferences.stored["token"] = records::encryptStoredValue("stored-token", key);
    AppContext ctx(platform.services());
    ctx.preferences().load(*platform.services().preferences);
    ASSERT_TRUE(waitFor([&] { return ctx.preferences().isLoaded(); }));

    auto& services = client::ensureServerServices(ctx, false);
    EXPECT_EQ(&services, &client::ensureServerServices(ctx, false));
    EXPECT_EQ(ctx.find<client::UserStore>(), services.users.get());
    EXPECT_EQ(ctx.find<client::ClientEnvironment>(), services.environment.get());
    EXPECT_EQ(services.users->token(), "stored-token");

    AppRouter router(ctx);
    ctx.setRouter(&router);
    router.pushNamed("/home");
    router.pushNamed("/liuren/detail");
    const int depth = router.depth();
    auto& ui = services.environment->ui();
    ui.openLoginAfterSignOut();
    EXPECT_EQ(router.currentRoute(), "/login/login");
    EXPECT_EQ(router.depth(), depth);
    ui.openLoginAfterSignOut();  // a second 401 finds the login page it opened on top
    EXPECT_EQ(router.depth(), depth);
    EXPECT_EQ(router.routeStack().count("/login/login"), 1);
}

namespace {

// The application's server wiring with a stored sign-in, pointed at `root`, and the home screen shown.
struct SignedInHome {
    fakes::FakePlatform platform;
    std::unique_ptr<AppContext> ctx;
    QWidget window;
    AppRouter* router = nullptr;
    ui::HomePage* home = nullptr;
    QStringList toasts;

    explicit SignedInHome(const QUrl& root) {
        const auto key = *records::cipherKeyFromText(records::kStoredValueKeyText);
        platform.preferences.stored["token"] = records::encryptStoredValue("stored-token", key);
        platform.preferences.stored["userData"] = std::string(R"({"userId":1})");
        ctx = std::make_unique<AppContext>(platform.services());
        ctx->preferences().load(*platform.services().preferences);
        qputenv("NORVAK_API_ROOT_URL", root.toString().toUtf8());
        client::ensureServerServices(*ctx, false);
        qunsetenv("NORVAK_API_ROOT_URL");
        client::installClientModule(*ctx);
        ctx->runRootBuildSteps();
        router = new AppRouter(*ctx, &window);
        ctx->setRouter(router);
        window.resize(1280, 768);
        window.show();
        home = qobject_cast<ui::HomePage*>(router->pushNamed("/home"));
        ui::setToastObserver([this](const QString& t) { toasts << t; });
    }
    ~SignedInHome() { ui::setToastObserver({}); }
    client::UserStore& users() { return *ctx->find<client::UserStore>(); }
};

}  // namespace

TEST(ServerModule, OfflineTheHomeScreensSignInCheckShowsNothing) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QUrl nobody(QString("http://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();  // nothing listens there now
    SignedInHome app(nobody);
    ASSERT_TRUE(app.home);
    app.home->onHomeNavTap(5);
    app.home->onHomeNavTap(2);
    auto* check = app.home->findChild<client::ApiClient*>(QStringLiteral("homeLoginCheck"));
    ASSERT_TRUE(check);
    // Both checks have ended (refused) once the client has no reply left in flight.
    ASSERT_TRUE(waitFor([&] { return check->findChildren<QNetworkReply*>().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(app.toasts, QStringList());
    EXPECT_EQ(app.home->selectedIndex(), 2);
    EXPECT_TRUE(app.users().isSignedIn());
}

TEST(ServerModule, AnExpiredSignInOnANavigationTapStillSignsOut) {
    norvak::testing::CannedHttpServer peer;
    peer.body = R"({"code":401,"msg":"登录已过期"})";
    SignedInHome app(peer.root());
    ASSERT_TRUE(app.home);
    app.home->onHomeNavTap(5);
    ASSERT_TRUE(waitFor([&] { return app.router->currentRoute() == "/login/login"; }));
    EXPECT_FALSE(app.users().isSignedIn());
    EXPECT_EQ(app.toasts, QStringList());
}
