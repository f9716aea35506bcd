#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/AppShell.h"
#include "shell/Log.h"
#include "shell/ScreenAdapter.h"
#include "shell/Theme.h"
#include "shell/WindowPreparation.h"
#include "EventWait.h"

using namespace norvak;
using json = nlohmann::ordered_json;

namespace {

struct Started {
    fakes::FakePlatform platform;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    AppShell* shell = nullptr;

    // A user who has agreed to the service agreement unless `stored` says otherwise.
    Started() { platform.preferences.stored = {{"isAgree", true}}; }
    void start(PrefEntries stored = {}) {
        stored.try_emplace("isAgree", true);
        platform.preferences.stored = std::move(stored);
        shell = new AppShell(platform.services(), host.get());
        shell->start();
    }
    AppRouter& router() { return *shell->router(); }
};

}  // namespace

TEST(StartUpOrder, WindowPreparedShownAndFocusedAndDebugLogSilenced) {
    std::vector<std::string> lines;
    setDebugLogHook([&](std::string_view l) { lines.emplace_back(l); });
    Started s;
    s.platform.windowControl.fullScreen = true;
    s.platform.windowControl.maximized = true;
    s.platform.windowControl.minimized = true;
    s.platform.windowControl.autoReady = false;  // the root view must not wait for the window
    s.start();
    ASSERT_TRUE(s.shell->router());
    EXPECT_EQ(s.router().currentRoute(), "/login/login");
    debugLog("after start");
    EXPECT_TRUE(lines.empty());

    auto& w = s.platform.windowControl;
    EXPECT_FALSE(w.shown);
    w.becomeReady();
    EXPECT_EQ(w.calls, (std::vector<std::string>{"init", "waitUntilReady", "leaveFullScreen", "unmaximize",
                                                 "restore", "setSize", "setPosition", "setMinimumSize", "show",
                                                 "focus"}));
    EXPECT_EQ(w.currentSize, QSize(1280, 768));
    EXPECT_EQ(w.minimumSize, QSize(1280, 768));
    EXPECT_EQ(w.position, QPoint(320, 136));  // centred on the 1920 × 1040 visible area
    EXPECT_TRUE(w.shown && w.focused);
    setDebugLogHook({});
}

TEST(StartUpOrder, SingleLineFieldsAnswerDragsFromTheFirstPageOn) {
    // A first start opens on pages with single-line fields alone (the sign-in page's code field): the
    // program's start already makes them answer a drag by their caps and checks.
    delete qApp->findChild<QObject*>(QStringLiteral("lineEditDrops"), Qt::FindDirectChildrenOnly);
    Started s;
    s.start();
    auto* digits = new QLineEdit(s.host.get());
    digits->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), digits));
    QMimeData words;
    words.setText(QStringLiteral("用神"));
    // The other program asks for a move, and would delete what it dragged if the field took it.
    QDragEnterEvent enter(digits->rect().center(), Qt::CopyAction | Qt::MoveAction, &words, Qt::LeftButton,
                          Qt::ShiftModifier);
    QApplication::sendEvent(digits, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST(StartUpOrder, WhereWindowsCannotBePlacedTheWindowManagerPlacesThem) {
    Started s;
    s.platform.windowControl.placementAllowed = false;
    s.start();
    EXPECT_FALSE(s.platform.windowControl.position);
    EXPECT_TRUE(s.platform.windowControl.shown);
}

TEST(StartUpOrder, FirstRouteFollowsTheConsentAndTheStoredToken) {
    struct Case {
        PrefEntries stored;
        const char* route;
        bool loggedIn;
    };
    const Case cases[] = {
        {{}, "/login/login", false},
        {{{"token", std::string("")}}, "/login/login", false},
        {{{"token", std::int64_t{5}}}, "/login/login", false},  // not a text: no token
        {{{"token", std::string("t0k")}}, "/home", true},
        // Until the user has agreed, the consent gate comes first, signed in or not.
        {{{"isAgree", false}}, "/init", false},
        {{{"isAgree", false}, {"token", std::string("t0k")}}, "/init", true},
        {{{"isAgree", std::string("true")}, {"token", std::string("t0k")}}, "/init", true},  // not a bool: no answer
    };
    for (const Case& c : cases) {
        Started s;
        s.start(c.stored);
        EXPECT_EQ(s.router().routeStack(), QStringList{c.route});
        EXPECT_EQ(s.shell->loggedIn(), c.loggedIn);
    }
}

TEST(StartUpOrder, AUserStoreInstalledAtRootBuildDecidesTheToken) {
    Started s;
    s.shell = new AppShell(s.platform.services(), s.host.get());
    s.shell->context().addRootBuildStep([](AppContext& ctx) {
        ctx.setStoredTokenReader([] { return std::string("from the keyring"); });
    });
    s.shell->start();
    EXPECT_EQ(s.router().currentRoute(), "/home");
}

TEST(StartUpOrder, PreparationsStartAfterTheFirstFrameAndTheRootWaitsForThem) {
    Started s;
    s.platform.preferences.stored = {{"theme", std::int64_t{0}}, {"isAgree", true}};
    s.shell = new AppShell(s.platform.services(), s.host.get());
    std::function<void()> keyringAnswered;
    s.shell->context().addRootPreparation([&](AppContext&, std::function<void()> ready) { keyringAnswered = ready; });
    s.shell->context().addRootPreparation([](AppContext&, std::function<void()> ready) { ready(); });
    s.shell->context().addRootBuildStep([](AppContext& ctx) {
        ctx.setStoredTokenReader([] { return std::string("from the keyring"); });
    });
    s.shell->start();
    // The window is prepared, in the theme's colours, before anything is asked of the keyring.
    EXPECT_TRUE(s.platform.windowControl.shown);
    EXPECT_TRUE(s.shell->context().isDarkTheme());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x11, 0x11, 0x11));
    EXPECT_FALSE(keyringAnswered);
    s.host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.host.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(keyringAnswered); }, 60000)) << "asked once the frame is out";
    EXPECT_FALSE(s.shell->router());
    keyringAnswered();
    ASSERT_TRUE(s.shell->router());
    EXPECT_EQ(s.router().routeStack(), QStringList{"/home"});
    keyringAnswered();  // a second answer builds nothing more
    EXPECT_EQ(s.router().depth(), 1);
    applyTheme(*qApp, lightTheme());
}

TEST(StartUpOrder, AWindowThatIsNeverShownHoldsThePreparationsOnlyBriefly) {
    Started s;
    s.platform.windowControl.autoReady = false;
    s.shell = new AppShell(s.platform.services(), s.host.get());
    bool asked = false;
    s.shell->context().addRootPreparation([&](AppContext&, std::function<void()> ready) {
        asked = true;
        ready();
    });
    s.shell->start();
    EXPECT_FALSE(asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.shell->router() != nullptr; }, 60000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(s.router().currentRoute(), "/login/login");
}

TEST(StartUpOrder, AnUnreadableStoreStillStartsWithDefaults) {
    Started s;
    s.platform.preferences.loadFails = true;
    s.start();
    EXPECT_EQ(s.router().currentRoute(), "/init");  // no answer could be read, so consent is asked again
    EXPECT_TRUE(s.shell->context().preferences().get(settings::isDunGan));
}

TEST(Theme, OnlyZeroSelectsDark) {
    struct Case {
        std::optional<PrefValue> theme;
        bool dark;
    };
    const Case cases[] = {
        {std::nullopt, false},
        {PrefValue(std::int64_t{1}), false},
        {PrefValue(std::int64_t{2}), false},
        {PrefValue(std::int64_t{-1}), false},
        {PrefValue(std::int64_t{0}), true},
        {PrefValue(std::int64_t{1} << 32), false},  // would wrap to 0 as a 32-bit int
        {PrefValue(std::string("0")), false},
        {PrefValue(false), false},
    };
    for (const Case& c : cases) {
        Started s;
        PrefEntries stored;
        if (c.theme) stored.emplace("theme", *c.theme);
        s.start(stored);
        EXPECT_EQ(s.shell->context().isDarkTheme(), c.dark);
        const AppTheme& t = s.shell->context().theme();
        EXPECT_EQ(t.dark, c.dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), t.scaffoldBackground);
    }
}

TEST(Theme, ColoursOfBothThemes) {
    // The theme's own primary is green in both themes; its colour scheme's is lilac in the dark one.
    EXPECT_EQ(lightTheme().primaryColor, QColor(0x34, 0xA4, 0x71));
    EXPECT_EQ(darkTheme().primaryColor, QColor(0x34, 0xA4, 0x71));
    EXPECT_EQ(lightTheme().scheme.primary, QColor(0x34, 0xA4, 0x71));
    EXPECT_EQ(darkTheme().scheme.primary, QColor(0xA0, 0xA0, 0xFF));
    EXPECT_EQ(lightTheme().scaffoldBackground, QColor(0xF5, 0xF5, 0xF5));
    EXPECT_EQ(darkTheme().scaffoldBackground, QColor(0x11, 0x11, 0x11));
    EXPECT_EQ(darkTheme().scheme.primaryContainer, QColor(0x2C, 0x2C, 0x2C));
    EXPECT_EQ(lightTheme().scheme.inverseSurface, QColor(0x31, 0x30, 0x33));
    EXPECT_EQ(darkTheme().scheme.onBackground, QColor(0xE6, 0xE1, 0xE5));
    EXPECT_NEAR(darkTheme().raisedButtonBackground.alphaF(), 0.72, 0.01);
    EXPECT_FALSE(darkTheme().popupMenuBackground.isValid());
}

// Fixed colours that carry meaning are mended for legibility by moving their lightness alone, and only as
// far as 4.5:1: the hue that tells the reader what the text is stays.
TEST(Theme, ReadableOnKeepsTheHueAndMovesOnlyAsFarAsNeeded) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    struct Row {
        const char* what;
        QColor fg, bg;
        bool changed;
    };
    const Row rows[] = {
        {"dark red on the dark header", QColor(0xA1, 0x2B, 0x10), QColor(0x3B, 0x3B, 0x3B), true},
        {"dark red on white", QColor(0xA1, 0x2B, 0x10), QColor(Qt::white), false},
        {"grey on the dark selection grey", QColor(0x77, 0x77, 0x77), QColor(0x4F, 0x4F, 0x4F), true},
        {"grey on the light selection grey", QColor(0x77, 0x77, 0x77), QColor(0xE8, 0xE8, 0xE8), true},
        {"wood green on the light selection grey", QColor(0x1A, 0xAD, 0x19), QColor(0xE8, 0xE8, 0xE8), true},
        {"lilac on the dark panel", QColor(0xA0, 0xA0, 0xFF), QColor(0x2C, 0x2C, 0x2C), false},
        {"white on black", QColor(Qt::white), QColor(Qt::black), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const QColor out = readableOn(r.fg, r.bg);
        EXPECT_GE(contrastRatio(out, r.bg), kMinTextContrast);
        EXPECT_EQ(out != r.fg, r.changed) << out.name().toStdString();
        if (!r.changed) continue;
        // Away from the background, and no further than needed: a step back is no longer readable.
        const bool darkBg = r.bg.lightnessF() < 0.5;
        EXPECT_EQ(out.lightnessF() > r.fg.lightnessF(), darkBg);
        const double back = out.lightnessF() + (darkBg ? -0.02 : 0.02);
        EXPECT_LT(contrastRatio(QColor::fromHslF(out.hslHueF(), out.hslSaturationF(), back), r.bg), kMinTextContrast);
        if (r.fg.hslSaturation() == 0) {
            EXPECT_EQ(out.hslSaturation(), 0);  // a grey stays grey
        } else {
            EXPECT_NEAR(out.hslHueF(), r.fg.hslHueF(), 0.01);
        }
    }
    // A background that no colour reaches 21:1 on gives the best there is instead of looping or failing.
    EXPECT_EQ(readableOn(QColor(0x80, 0x20, 0x20), QColor(0x60, 0x60, 0x60), 21.0).lightnessF(), 1.0);
}

TEST(Router, PushPopReplaceAndArguments) {
    Started s;
    s.start({{"token", std::string("t")}});
    AppRouter& r = s.router();
    QPointer<QWidget> home = r.currentPage();

    auto args = DetailPageArgs::forCastRequest({{"dateTime", "2024-02-10 12:00"}}).toJson();
    QWidget* detail = r.pushNamed("/liuren/detail", args);
    ASSERT_TRUE(detail);
    EXPECT_EQ(r.currentPage(), detail);
    EXPECT_EQ(r.currentArguments(), args);
    EXPECT_EQ(DetailPageArgs::fromJson(r.currentArguments()).result->at("dateTime"), "2024-02-10 12:00");
    EXPECT_EQ(r.pushNamed("/no/such"), nullptr);
    EXPECT_EQ(r.depth(), 2);

    QPointer<QWidget> closed = detail;
    EXPECT_TRUE(r.pop());
    EXPECT_EQ(r.currentPage(), home.data());
    EXPECT_EQ(r.currentArguments(), json::object());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "a closed page is deleted with its controllers";
    EXPECT_FALSE(r.pop()) << "the last page stays";

    r.pushNamed("/settings/function");
    r.replaceNamed("/settings/servicemode");
    EXPECT_EQ(r.routeStack(), (QStringList{"/home", "/settings/servicemode"}));
    r.offAllNamed("/login/login");
    EXPECT_EQ(r.routeStack(), QStringList{"/login/login"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(home.isNull());
    r.pushNamed("/webview/webview", json());  // null arguments become an empty map
    EXPECT_EQ(r.currentArguments(), json::object());
}

TEST(Router, EveryRouteOpensItsPage) {
    Started s;
    s.start({{"token", std::string("t")}});
    for (const RouteEntry& e : s.shell->context().routes().entries()) {
        QWidget* page = s.router().pushNamed(e.name);
        ASSERT_TRUE(page) << e.name.toStdString();
        EXPECT_EQ(page->property("route").toString(), e.name);
        EXPECT_EQ(s.router().currentRoute(), e.name);
    }
    EXPECT_EQ(s.router().depth(), 23);
}

TEST(WindowPlacement, CentredOnTheDisplayUnderThePointer) {
    const DisplayInfo left{QRect(0, 0, 1920, 1080), QRect(0, 27, 1920, 1053)};
    const DisplayInfo right{QRect(1920, 0, 2560, 1440), QRect()};  // reports no visible area
    const QSize win(1280, 768);
    struct Case {
        QPoint cursor;
        std::optional<DisplayInfo> primary;
        std::optional<QPoint> expected;
    };
    const Case cases[] = {
        {{100, 100}, right, QPoint(320, 27 + (1053 - 768) / 2)},
        {{2000, 500}, left, QPoint(1920 + 640, 336)},             // not the primary display
        {{-500, -500}, right, QPoint(1920 + 640, 336)},           // off every display: the primary
        {{-500, -500}, std::nullopt, QPoint(320, 27 + 142)},      // nor a primary: the first display
    };
    for (const Case& c : cases) EXPECT_EQ(centredPosition(win, {left, right}, c.primary, c.cursor), c.expected);
    EXPECT_EQ(centredPosition(win, {}, std::nullopt, {0, 0}), std::nullopt);
}

TEST(ScreenAdapter, FactorsFollowTheWindow) {
    ScreenAdapter a;
    EXPECT_DOUBLE_EQ(a.widthFactor(), 1280 / 620.0);
    EXPECT_DOUBLE_EQ(a.heightFactor(), 768 / 375.0);
    EXPECT_DOUBLE_EQ(a.textFactor(), 768 / 375.0);  // the smaller of the two
    EXPECT_EQ(a.wi(30), 62);
    a.setWindowSize(QSize(2480, 750));
    EXPECT_DOUBLE_EQ(a.widthFactor(), 4.0);
    EXPECT_DOUBLE_EQ(a.textFactor(), 2.0);
    EXPECT_DOUBLE_EQ(a.sp(16), 32.0);
    a.setWindowSize(QSize(0, 0));  // ignored
    EXPECT_DOUBLE_EQ(a.heightFactor(), 2.0);
}

TEST(Log, LogValuePrintsOneLineAndIgnoresTheHook) {
    setDebugLogHook(noOpLogger);
    ::testing::internal::CaptureStdout();
    logValue(42);
    logValue(QStringLiteral("六壬"));
    logValue(std::string("x"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "42\n六壬\nx\n");
    setDebugLogHook({});
}

TEST(Router, APushedPageSlidesInFromTheRightAndEndsInPlace) {
    Started s;
    s.start({{"token", std::string("t")}});
    s.host->resize(1280, 768);
    s.host->show();
    QWidget* home = s.router().currentPage();
    QWidget* page = s.router().pushNamed("/about/about");
    EXPECT_GT(page->x(), 0);
    EXPECT_TRUE(s.router().isSliding());
    EXPECT_TRUE(home->isVisible()) << "the page below stays visible while the new one slides over it";
    // The slide ends on its own clock, but a busy machine may draw its last step much later.
    QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
    while ((page->pos() != QPoint(0, 0) || home->isVisible()) && !deadline.hasExpired()) QTest::qWait(10);
    EXPECT_EQ(page->pos(), QPoint(0, 0));
    EXPECT_FALSE(s.router().isSliding());
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(page->size(), s.router().size());
}

namespace {

// A router in a window whose "form" page ("/settings/function") has a button that pushes the "chart" page
// ("/meihua/detail"), and whose chart page is a button as large as the page that counts its presses.
struct FormAndChart {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    QWidget window;
    AppRouter* router = new AppRouter(ctx, &window);
    int chartPresses = 0;
    FormAndChart() {
        (new QVBoxLayout(&window))->addWidget(router);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        ctx.routes().setPageFactory("/settings/function", [this](const PageContext&) {
            auto* form = new QWidget;
            auto* submit = new QPushButton(QStringLiteral("排盘"), form);
            submit->setObjectName("submit");
            submit->setGeometry(0, 0, 1280, 768);  // wherever the second click of a double click lands
            QObject::connect(submit, &QPushButton::clicked, router,
                             [this] { router->pushNamed("/meihua/detail", RouteArgs{{"n", 1}}); });
            return form;
        });
        ctx.routes().setPageFactory("/meihua/detail", [this](const PageContext&) {
            auto* chart = new QPushButton(QStringLiteral("卦"));
            QObject::connect(chart, &QPushButton::pressed, router, [this] { ++chartPresses; });
            return chart;
        });
        router->pushNamed("/settings/function");
        window.resize(1280, 768);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void click(QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
    bool settled() {
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
        while (router->isSliding() && !deadline.hasExpired()) QTest::qWait(10);
        QTest::qWait(20);
        return !router->isSliding();
    }
};

}  // namespace

// One press, one page: the second click of a double click neither pushes the page again nor lands on the
// page that is still sliding in, so one ← is back on the form.
TEST(Router, ADoubleClickPushesOnePageAndThePageTakesNoClickBeforeItStands) {
    for (int gapMs : {0, 100}) {
        SCOPED_TRACE(gapMs);
        FormAndChart f;
        const QPoint left(100, 384), right(1200, 384);
        if (gapMs == 0) {
            QTest::mouseDClick(f.window.windowHandle(), Qt::LeftButton, {}, left);
        } else {
            f.click(left);
            QTest::qWait(gapMs);
            // The chart page slides in from the right: by now it is under the right edge.
            ASSERT_TRUE(f.router->isSliding());
            f.click(right);
        }
        ASSERT_TRUE(f.settled());
        EXPECT_EQ(f.router->routeStack(), (QStringList{"/settings/function", "/meihua/detail"}));
        EXPECT_EQ(f.chartPresses, 0);
        // Standing, the page takes clicks.
        f.click(right);
        EXPECT_EQ(f.chartPresses, 1);
        EXPECT_TRUE(f.router->pop());
        EXPECT_EQ(f.router->currentRoute(), "/settings/function");
    }
}

// A press held back while the page slid in has its release held back too, however late it comes; the same
// route pushed again by code while its page slides in is the same press twice.
TEST(Router, WhatTheSlideHeldBackStaysHeldBack) {
    FormAndChart f;
    QWidget* form = f.router->currentPage();
    auto* submit = form->findChild<QPushButton*>("submit");
    f.click({100, 384});
    QWidget* chart = f.router->currentPage();
    EXPECT_EQ(f.router->pushNamed("/meihua/detail", RouteArgs{{"n", 1}}), chart);
    EXPECT_EQ(f.router->depth(), 2);
    // Other arguments make another page.
    QWidget* other = f.router->pushNamed("/meihua/detail", RouteArgs{{"n", 2}});
    EXPECT_NE(other, chart);
    EXPECT_EQ(f.router->depth(), 3);
    QTest::mousePress(f.window.windowHandle(), Qt::LeftButton, {}, {1200, 384});
    ASSERT_TRUE(f.settled());
    QTest::mouseRelease(f.window.windowHandle(), Qt::LeftButton, {}, {1200, 384});
    EXPECT_EQ(f.chartPresses, 0);
    EXPECT_FALSE(static_cast<QPushButton*>(other)->isDown());
    EXPECT_FALSE(submit->isDown());
}

// A window closed while a page slides in leaves nothing holding the input of the program.
TEST(Router, ClosedWhileAPageSlidesInItHoldsNoInputBack) {
    {
        FormAndChart f;
        f.click({100, 384});
        ASSERT_TRUE(f.router->isSliding());
    }
    QPushButton other(QStringLiteral("别的"));
    int presses = 0;
    QObject::connect(&other, &QPushButton::pressed, [&] { ++presses; });
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, {100, 50});
    EXPECT_EQ(presses, 1);
}
