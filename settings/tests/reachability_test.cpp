// The whole application in its window, driven by clicks alone: from the home screen a user reaches the
// page of every route (the empty web page aside); the consent gate is reached by a start before the user
// has agreed.
// Screenshots of the "模块" entry and of the consent dialog go to NORVAK_SCREENSHOT_DIR when set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "MainWindow.h"
#include "QtPlatform.h"
#include "TestFiles.h"
#include "app/AppMain.h"
#include "SignedInPreferences.h"
#include "settings/LibraryLogic.h"
#include "settings/ModuleLibraryPage.h"
#include "shell/AppQuit.h"
#include "shell/AppRouter.h"
#include "shell/AppShell.h"
#include "shell/Routes.h"
#include "shell/ui/HomePage.h"
#include "shell/ui/ModuleLibrary.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"
#include "EventWait.h"

namespace {

using norvak::AppRouter;

void settle(int ms = 60) {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(ms / 4);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

bool isKind(const QWidget* w, const QString& kind) {
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return cls == kind || cls.endsWith(QStringLiteral("::") + kind);
}

struct App {
    QTemporaryDir dir;
    std::unique_ptr<norvak::MainWindow> window;
    std::unique_ptr<norvak::QtPlatform> platform;

    // A signed-in user; `extra`: further stored preferences, `agreed` as in `signedInPreferences`.
    explicit App(bool dark = false, const QByteArray& extra = {}, bool agreed = true) {
        QByteArray stored = dark ? QByteArray(R"("theme": 0)") : QByteArray();
        if (!extra.isEmpty()) stored += (stored.isEmpty() ? "" : ", ") + extra;
        norvak::test::writeFile(dir.filePath("preferences.json"), norvak::test::signedInPreferences(stored, agreed));
        start(dir.filePath("preferences.json"));
    }
    // Starts on the preferences file as it stands (so that a second start finds what the first stored).
    explicit App(const QString& prefsFile) { start(prefsFile); }
    ~App() { window.reset(); }  // the App's pages go before the services they borrow

    void start(const QString& prefsFile) {
        window = std::make_unique<norvak::MainWindow>();
        platform = std::make_unique<norvak::QtPlatform>(window.get(), prefsFile);
        norvak::appMain(platform->services(), window->hostView());
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
        while (!router() && !deadline.hasExpired()) QTest::qWait(10);
        settle();
        if (AppRouter* r = router()) r->setTransitionsEnabled(false);
    }
    AppRouter* router() const { return window->findChild<AppRouter*>(); }
    norvak::AppContext& ctx() const { return window->findChild<norvak::AppShell*>()->context(); }
    norvak::ui::HomePage* home() const { return window->findChild<norvak::ui::HomePage*>(); }

    // Back to the home screen, as the back buttons would take the user.
    void backHome() {
        for (auto* d : window->findChildren<norvak::ui::Overlay*>()) d->deleteLater();
        while (router()->depth() > 1) router()->pop();
        settle();
    }

    void click(QWidget* w) {
        ASSERT_TRUE(w);
        if (auto* scroll = qobject_cast<QScrollArea*>(w->parentWidget() ? w->window()->findChild<QScrollArea*>() : nullptr))
            if (scroll->isAncestorOf(w)) scroll->ensureWidgetVisible(w);
        settle(20);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void clickEntry(int index) { click(home()->navEntry(index)); }
    // The visible widget named `name` (object name) in the window.
    QWidget* named(const QString& name) const {
        for (QWidget* w : window->findChildren<QWidget*>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    // A visible widget of the page class `kind` in the window: the page of a route, pushed, embedded
    // in the home screen or shown in a sheet.
    bool showsPage(const QString& kind) const {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible() && isKind(w, kind)) return true;
        return false;
    }
    QWidget* firstOfKind(const QString& kind) const {
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible() && isKind(w, kind)) return w;
        return nullptr;
    }
    // The consent dialog the start shows, null when none is shown.
    norvak::ui::ModalDialog* agreementDialog() const {
        return qobject_cast<norvak::ui::ModalDialog*>(named(QStringLiteral("AgreementDialog")));
    }
    norvak::settingsui::ModuleLibraryPage* modules() const {
        return window->findChild<norvak::settingsui::ModuleLibraryPage*>();
    }
    // 模块 → the tab of `module` → 排盘.
    void castFromModule(const QString& module) {
        clickEntry(norvak::ui::HomePage::kModuleLibraryEntry);
        auto* lib = modules();
        ASSERT_TRUE(lib);
        const int tab = int(lib->tabLabels().indexOf(module));
        ASSERT_GE(tab, 0);
        QTest::mouseClick(lib->tabBar(), Qt::LeftButton, {}, lib->tabBar()->tabRect(tab).center());
        settle(400);  // the tab host fades in
        QWidget* submit = nullptr;
        for (QWidget* w : lib->currentPage()->findChildren<QWidget*>("submitInput"))
            if (w->isVisible()) submit = w;
        if (submit) click(submit);
        settle(200);
    }
};

}  // namespace

TEST(Reachability, EveryRouteIsReachedFromTheHomeScreenByClicks) {
    App app;
    ASSERT_TRUE(app.router());
    ASSERT_EQ(app.router()->currentRoute(), "/home");
    norvak::AppContext& ctx = app.ctx();

    // How a user reaches each route's page, starting on the home screen. The last one signs out.
    using Path = std::function<void(App&)>;
    auto viaAccount = [](const char* tile) {
        return [tile](App& a) {
            a.clickEntry(0);
            a.click(a.named(tile));
        };
    };
    auto viaFunctionSettings = [](const char* row) {
        return [row](App& a) {
            a.clickEntry(0);
            a.click(a.named("functionSettingsTile"));
            a.click(a.named(row));
        };
    };
    const std::vector<std::pair<QString, Path>> paths = {
        {"/home", [](App&) {}},
        {"/account/about", [](App& a) { a.clickEntry(0); }},
        {"/liuyao/detail", [](App& a) { a.clickEntry(1); }},
        {"/liuren/detail", [](App& a) { a.clickEntry(2); }},
        {"/qimen/detail", [](App& a) { a.clickEntry(3); }},
        {"/jinkou/detail", [](App& a) { a.castFromModule("金口"); }},
        {"/meihua/detail", [](App& a) { a.castFromModule("梅花"); }},
        {"/bazi/detail", [](App& a) { a.castFromModule("八字"); }},
        {"/explain/explain",
         [](App& a) {
             a.castFromModule("梅花");
             a.click(a.firstOfKind("HexagramHeadingColumn"));
             settle(400);  // the sheet rises
         }},
        {"/biji_detail/biji_detail",
         [](App& a) {
             a.clickEntry(4);
             a.click(a.named("写笔记"));
         }},
        {"/export/export",
         [](App& a) {
             a.clickEntry(4);
             a.click(a.named("导出案例"));
         }},
        {"/resetpwd/resetpwd", viaAccount("resetPasswordTile")},
        {"/destroy/destroy", viaAccount("destroyTile")},
        {"/avatar/avatar", viaAccount("avatarTile")},
        {"/about/about", viaAccount("aboutTile")},
        {"/settings/function", viaAccount("functionSettingsTile")},
        {"/settings/navigate", viaAccount("moduleSettingsTile")},
        {"/settings/servicemode", viaFunctionSettings("row_isServiceModeVal")},
        {"/settings/meihuacolor", viaFunctionSettings("row_卦体颜色设置")},
        {"/login/login",
         [](App& a) {
             a.clickEntry(0);
             a.click(a.named("退出登录"));
             a.click(a.named("确定"));
             settle(500);
         }},
    };

    QStringList reached;
    {
        // The consent gate is the first screen of a start before the user has agreed; 同意 goes on.
        App fresh(false, {}, false);
        ASSERT_TRUE(fresh.router());
        if (fresh.showsPage("AgreementGatePage")) reached << "/init";
        fresh.click(fresh.agreementDialog() ? fresh.agreementDialog()->action("同意") : nullptr);
        EXPECT_EQ(fresh.router()->currentRoute(), "/home");
    }
    for (const auto& [route, path] : paths) {
        SCOPED_TRACE(route.toStdString());
        const norvak::RouteEntry* entry = ctx.routes().find(route);
        ASSERT_TRUE(entry);
        app.backHome();
        path(app);
        if (!entry->placeholder && app.showsPage(entry->pageKind)) reached << route;
    }
    // Every route but the empty web page has a way in.
    for (const norvak::RouteEntry& e : ctx.routes().entries()) {
        if (e.name == "/webview/webview") continue;
        EXPECT_TRUE(reached.contains(e.name)) << e.name.toStdString() << " (" << e.pageKind.toStdString()
                                              << ") is not reached by clicks from the home screen";
    }
    std::cout << "reached by clicks: " << reached.join(' ').toStdString() << "\n";
}

TEST(Reachability, TheModuleEntryShowsTheModulesInBothThemes) {
    for (bool dark : {false, true}) {
        App app(dark);
        app.clickEntry(norvak::ui::HomePage::kModuleLibraryEntry);
        auto* lib = app.modules();
        ASSERT_TRUE(lib);
        EXPECT_EQ(lib->tabLabels(), (QStringList{"日历", "梅花", "六壬", "奇门", "六爻", "八字", "金口", "紫微"}));
        const char* theme = dark ? "dark" : "light";
        for (int i = 0; i < lib->tabLabels().size(); ++i) {
            QTest::mouseClick(lib->tabBar(), Qt::LeftButton, {}, lib->tabBar()->tabRect(i).center());
            settle(400);
            const QString name = lib->tabLabels()[i];
            if (norvak::ui::hasModulePage(app.ctx(), name)) {
                EXPECT_NE(lib->currentPage()->objectName(), "ModulePlaceholder") << name.toStdString();
            }
            if (i == 0 || name == "六壬" || name == "金口" || name == "梅花")
                shoot(app.window.get(), QStringLiteral("module-%1-%2").arg(name, theme));
        }
        for (const QString& name : lib->tabLabels()) EXPECT_TRUE(norvak::ui::hasModulePage(app.ctx(), name)) << name.toStdString();
        app.clickEntry(0);
        shoot(app.window.get(), QStringLiteral("account-%1").arg(theme));
    }
}

TEST(Reachability, UnreadableStoredModulesAndColoursNeverStopStartUp) {
    // An arrangement and colours that cannot be used, with the Mei Hua chart drawing its trigrams in colour.
    const QByteArray cases[] = {
        R"("tabArrStorageV2": "[[\"天罡\",7,0,1]]", "dynamicColorQian": "zzzzzz", "dynamicColorKan": "#12", "isColor": true)",
        R"("tabArrStorageV2": "[[\"紫微\",7,0", "dynamicColorLi": "", "isColor": true)",
        R"("tabArrStorageV2": 5, "dynamicColorQian": 16711680, "dynamicColorKun": ["ff0000"], "isColor": true)",
    };
    for (const QByteArray& extra : cases) {
        SCOPED_TRACE(extra.toStdString());
        App app(false, extra);
        ASSERT_TRUE(app.router());
        EXPECT_EQ(app.router()->currentRoute(), "/home");
        EXPECT_TRUE(norvak::settingsui::LibraryLogic::of(app.ctx()).storedListRejected());
        app.castFromModule("梅花");
        ASSERT_TRUE(app.modules());
        EXPECT_EQ(app.modules()->tabLabels(), (QStringList{"日历", "梅花", "六壬", "奇门", "六爻", "八字", "金口", "紫微"}));
        EXPECT_TRUE(app.showsPage("MeiHuaDetailPage"));
    }
}

namespace {
QJsonValue storedEntry(const QString& file, const char* key) {
    return QJsonDocument::fromJson(norvak::test::readFile(file)).object().value(QLatin1String(key));
}
}  // namespace

TEST(ConsentGate, AskedOnceAtTheFirstStartAndARefusalEndsTheRun) {
    QTemporaryDir dir;
    const QString file = dir.filePath("preferences.json");
    norvak::test::writeFile(file, "{}");  // a first start: signed out, nothing answered yet
    {
        App first(file);
        ASSERT_TRUE(first.router());
        EXPECT_EQ(first.router()->routeStack(), QStringList{"/init"});
        auto* dialog = first.agreementDialog();
        ASSERT_TRUE(dialog);
        shoot(first.window.get(), "agreement-light");
        dialog->tapBarrier();  // only an answer closes it
        ASSERT_EQ(first.agreementDialog(), dialog);
        first.click(dialog->action("同意"));
        EXPECT_EQ(first.router()->routeStack(), QStringList{"/login/login"});
        EXPECT_FALSE(first.agreementDialog());
    }
    EXPECT_EQ(storedEntry(file, "isAgree"), QJsonValue(true));
    {
        App second(file);
        ASSERT_TRUE(second.router());
        EXPECT_EQ(second.router()->routeStack(), QStringList{"/login/login"});
        EXPECT_FALSE(second.agreementDialog());
    }

    // A refusal: the answer is on disk before the run ends, with status 0.
    norvak::test::writeFile(file, R"({"theme": 0, "isAgree": "yes"})");  // not a bool: never answered
    App third(file);
    ASSERT_TRUE(third.agreementDialog());
    shoot(third.window.get(), "agreement-dark");
    std::vector<int> statuses;
    QJsonValue storedAtQuit;
    norvak::setQuitHandler(third.ctx(), [&](int status) {
        statuses.push_back(status);
        storedAtQuit = storedEntry(file, "isAgree");
    });
    third.click(third.agreementDialog()->action("不同意"));
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_EQ(storedAtQuit, QJsonValue(false));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
