// The application walked by clicks through every home entry, every 模块 tab (first and second visit),
// every settings page, each method's chart after a cast, in both service modes, and the avatar page after
// an upload; at every stop the screen shows what the window renders and no text is cut, at 1280×768 and
// 1600×1000, light and dark. Also the choice menus, which must open inside the window, and a stored case
// that cannot be recast, whose reason stands at the page's margin.
#include <QDateTime>
#include <QLabel>
#include <QLayout>

#include "DisplayFixture.h"
#include "cases/BijiController.h"
#include "shell/Routes.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// Xlib names its connection `Display` in the global namespace too.
using norvak::display::Display;

// Every home entry, every 模块 tab on its first and second visit, every settings page, each method's
// chart after a cast (opened as its own page), the avatar page after an upload.
TEST_P(Display, NormalModeWalk) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    app.check("home");
    for (int i = 0; i < ui::HomePage::kEntryCount; ++i) {
        app.openEntry(i);
        app.check(QStringLiteral("entry%1").arg(i));
    }
    ASSERT_TRUE(app.library());
    const QStringList tabs = app.library()->tabLabels();
    ASSERT_GE(tabs.size(), 6);
    for (int visit : {1, 2})
        for (int i = 0; i < tabs.size(); ++i) {
            app.openTab(i);
            ASSERT_EQ(app.library()->currentTab(), i);
            app.check(QStringLiteral("tab-%1-visit%2").arg(tabs[i]).arg(visit));
        }

    // A cast from each method's form, on the home screen and in the 模块 tabs.
    auto castAndCheck = [&](const QString& where) {
        ui::ModuleTabHost* host = shownTabHost(app.window.get());
        if (!host) return;
        const int depth = int(app.router().routeStack().size());
        app.click(app.visibleButton(QStringLiteral("submitInput")));
        ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; })) << where.toStdString();
        app.check(QStringLiteral("chart-%1").arg(where));
        app.back();
    };
    // The home screen's method pages cast in place; the 六壬 chart is saved for 案例 below.
    bool saved = false;
    ui::setToastObserver([&saved](const QString& t) { saved = saved || t == QStringLiteral("保存成功"); });
    struct ObserverEnds {
        ~ObserverEnds() { ui::setToastObserver({}); }
    } observerEnds;
    for (int i : {1, 2, 3}) {
        app.openEntry(i);
        app.click(app.visibleButton(kCastNow));
        app.check(QStringLiteral("chart-") + ui::HomePage::entryLabels()[std::size_t(i)]);
        if (i == 2) app.click(app.visibleButton(QStringLiteral("saveButton")));
    }
    // The saved case is listed once its save is answered, however long the machine takes for it.
    ASSERT_TRUE(waitFor([&] { return saved; })) << "the 六壬 chart was not saved";

    // The saved 六壬 case opened from 案例: its page on its own route, with the empty strip under the title
    // bar that every workbench page has there.
    app.openEntry(4);
    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    ASSERT_TRUE(caseList);
    // The chip lists the method's cases afresh.
    for (int tap = 0; tap < 2 && caseList->rowCount() == 0; ++tap) {
        app.click(app.home()->findChild<QWidget*>(QStringLiteral("chip_六壬")));
        waitFor([&] { return caseList->rowCount() > 0; });
    }
    ASSERT_GT(caseList->rowCount(), 0);
    {
        const int depth = int(app.router().routeStack().size());
        app.click(caseList->viewport(), caseList->cardRect(0).center());
        ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }));
        QWidget* page = app.router().currentPage();
        auto* bar = page->findChild<ui::TitleBar*>();
        auto* result = page->findChild<QWidget*>(QStringLiteral("resultArea"));
        ASSERT_TRUE(bar && result);
        EXPECT_EQ(result->mapTo(page, QPoint()).y() - bar->mapTo(page, QPoint(0, bar->height())).y(),
                  ui::px(app.ctx(), 60));
        app.check(QStringLiteral("case-六壬"));
        app.back();
    }
    app.openEntry(6);
    for (int i = 0; i < tabs.size(); ++i) {
        app.openTab(i);
        castAndCheck(QStringLiteral("tab-") + tabs[i]);
    }

    // The settings pages and the account's own pages; the function settings lead to two more.
    app.openEntry(0);
    for (const char* tile : {"functionSettingsTile", "moduleSettingsTile", "aboutTile", "resetPasswordTile",
                             "destroyTile"}) {
        app.click(app.router().currentPage()->findChild<QWidget*>(QString::fromUtf8(tile)));
        app.check(QString::fromUtf8(tile));
        if (QString::fromUtf8(tile) == QLatin1String("functionSettingsTile"))
            for (const char* row : {"row_isServiceModeVal", "row_卦体颜色设置"}) {
                app.click(app.scrolledTo(app.router().currentPage()->findChild<QWidget*>(QString::fromUtf8(row))));
                app.check(QString::fromUtf8(row));
                app.back();
            }
        app.back();
    }

    // The avatar page after an upload shows the new picture.
    QImage face(300, 200, QImage::Format_RGB32);
    face.fill(QColor(0x2e7d32));
    app.files.path = app.dir.filePath("face.png");
    ASSERT_TRUE(face.save(app.files.path));
    app.click(app.router().currentPage()->findChild<QWidget*>(QStringLiteral("avatarTile")));
    app.check(QStringLiteral("avatar"));
    app.click(app.visibleButton(QStringLiteral("pickImage")));
    app.click(app.visibleButton(QStringLiteral("完成")));
    auto* picture = app.router().currentPage()->findChild<QLabel*>(QStringLiteral("avatarPicture"));
    ASSERT_TRUE(picture);
    // The page shows the account's old picture until the upload has been answered, however long that takes
    // on a busy machine: the wait is for the new one.
    auto isGreen = [](const QColor& c) { return c.green() > 90 && c.red() < 80; };
    EXPECT_TRUE(waitFor([&] {
        const QImage own = picture->pixmap().toImage();
        return picture->isVisible() && !own.isNull() && isGreen(own.pixelColor(own.rect().center()));
    })) << "the avatar page never showed the uploaded picture";
    app.check(QStringLiteral("avatar-uploaded"));
    const QImage shown = onScreen(app.window.get());
    const QColor middle = shown.pixelColor(picture->mapTo(app.window.get(), picture->rect().center()));
    EXPECT_TRUE(isGreen(middle)) << "the picture on screen: " << middle.name().toStdString();
}

// 对比模式: the cast chart takes the form's place in each method's page (home entries and 模块 tabs) and
// the round button brings the form back.
TEST_P(Display, CompareModeWalk) {
    DisplayApp app(GetParam(), 1);
    ASSERT_TRUE(app.signIn());
    auto castInPlace = [&](const QString& where) {
        ui::ModuleTabHost* host = shownTabHost(app.window.get());
        if (!host) return;
        ASSERT_TRUE(host->compareMode());
        app.click(app.visibleButton(QStringLiteral("submitInput")));
        ASSERT_TRUE(waitFor([&] { return host->showResult() && !host->isFading(); })) << where.toStdString();
        app.check(QStringLiteral("chart-%1").arg(where));
        app.click(host->recastButton());
        ASSERT_TRUE(waitFor([&] { return !host->showResult() && !host->isFading(); })) << where.toStdString();
        app.check(QStringLiteral("form-again-%1").arg(where));
    };
    app.openEntry(6);
    const QStringList tabs = app.library()->tabLabels();
    for (int i = 0; i < tabs.size(); ++i) {
        app.openTab(i);
        app.check(QStringLiteral("tab-%1").arg(tabs[i]));
        castInPlace(QStringLiteral("tab-") + tabs[i]);
    }
}

// 功能设置's last choice row (金口诀 默认换将规则): its menu opens wholly inside the window and shows there
// as it renders itself, and its last entry is picked by a click where it is shown.
TEST_P(Display, TheLastChoiceMenuOpensInsideTheWindow) {
    DisplayApp app(GetParam(), 0);
    app.router().pushNamed(QString::fromUtf8(routes::settingsFunction));
    app.settleRoute();
    auto* page = qobject_cast<settingsui::FunctionSettingsPage*>(app.router().currentPage());
    ASSERT_TRUE(page);
    // A window that the window system activates meanwhile closes an open popup; the menu is opened again
    // then, never read after it is gone.
    const QRect window(app.window->mapToGlobal(QPoint(0, 0)), app.window->size());
    QPointer<QMenu> menu;
    Difference d;
    for (int attempt = 0; attempt < 3; ++attempt) {
        app.click(app.scrolledTo(page->choiceButtonOf("isJkjhjValue")));
        menu = page->openMenu();
        waitFor([&] { return !menu || (menu->windowHandle() && menu->windowHandle()->isExposed()); });
        if (!menu || !menu->isVisible()) continue;
        EXPECT_TRUE(window.contains(menu->geometry()))
            << "menu " << menu->geometry().y() << "+" << menu->height() << ", window " << window.y() << "+" << window.height();
        d = menuAgainstScreen(menu);
        if (menu && menu->isVisible()) break;
    }
    ASSERT_TRUE(menu && menu->isVisible()) << "the menu did not stay open";
    EXPECT_EQ(d.pixels, 0) << "the screen shows the menu otherwise than it renders itself";
    if (const QString shots = outDir("NORVAK_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        app.window->screen()
            ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
            .save(shots + QLatin1Char('/') + app.look.name() + "-function-menu-open.png");
    }

    QAction* last = menu->actions().back();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(last).center());
    settle();
    EXPECT_FALSE(menu && menu->isVisible());
    EXPECT_EQ(page->choiceButtonText("isJkjhjValue"), QStringLiteral("日躔换将"));
    app.check(QStringLiteral("function-menu-picked"));
}

}  // namespace

// A stored 六壬 case the page cannot recast, opened on its route at the window's smallest size: the reason
// stands at the margin of the texts under it, not at the window's edge.
TEST(DisplayRefusedCase, ShowsItsReasonAtThePagesMargin) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    const auto info = records::Json::parse(
        R"({"id":0,"sc":0,"yj":14,"dry":[],"shi":"","time":1720618380000,"type":1,"guiren":1,)"
        R"("paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})");
    std::int64_t id = 0;
    cases::sharedBijiController(app.ctx()).insertCase(
        cases::BijiController::caseSaveBody(2, "refused" + std::to_string(QDateTime::currentMSecsSinceEpoch() % 1000000), "", info),
        [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
    ASSERT_TRUE(waitFor([&] { return id != 0; }));
    ASSERT_GT(id, 0);
    RouteArgs args = RouteArgs::object();
    args["isNavigated"] = true;
    args["id"] = id;
    args["index"] = 0;
    app.router().pushNamed(QStringLiteral("/liuren/detail"), args);
    app.settleRoute();
    QLabel* line = nullptr;
    ASSERT_TRUE(waitFor([&] {
        line = app.router().currentPage()->findChild<QLabel*>(QStringLiteral("caseRefusalLine"));
        return line && line->isVisibleTo(app.window.get());
    }));
    EXPECT_EQ(line->text(), QStringLiteral("案例无法重新排盘：月将无效"));
    QPlainTextEdit* question = shownField(app, QStringLiteral("questionField"));
    ASSERT_TRUE(question);
    QWidget* notes = question->parentWidget()->parentWidget();
    ASSERT_TRUE(notes->layout());
    // Read once the page is laid out: on a busy machine the line may be shown before it is placed.
    const auto margin = [&] { return notes->mapTo(app.window.get(), QPoint(notes->layout()->contentsMargins().left(), 0)).x(); };
    const auto lineAt = [&] { return line->mapTo(app.window.get(), line->contentsRect().topLeft()).x(); };
    waitFor([&] { return lineAt() >= margin(); });
    EXPECT_GE(lineAt(), margin());
    app.check(QStringLiteral("refused-liuren-case"));
}
