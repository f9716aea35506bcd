// The module library: the stored arrangement checked whole, the order by sortTag, the module settings
// page (switches, the last shown module, dragging, the restart), and the "模块" page that shows the tabs.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "SettingsFixture.h"
#include "settings/LibraryLogic.h"
#include "settings/ModuleLibraryPage.h"
#include "settings/ModuleSettingsPage.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::settingsui;
using norvak::test::SettingsFixture;

namespace {
const QStringList kAll{"日历", "梅花", "六壬", "奇门", "六爻", "八字", "金口", "紫微"};

PrefEntries storedList(const char* json) { return {{"tabArrStorageV2", std::string(json)}}; }

QStringList namesOf(const std::vector<ModuleEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << e.name;
    return out;
}

struct ToastLog {
    QStringList texts;
    ToastLog() {
        ui::setToastObserver([this](const QString& t) { texts << t; });
    }
    ~ToastLog() { ui::setToastObserver({}); }
};
}  // namespace

TEST(LibraryLogic, NothingStoredGivesTheEightModulesInTheirOrder) {
    for (const char* stored : {"", "[]"}) {
        SCOPED_TRACE(stored);
        SettingsFixture f(*stored ? storedList(stored) : PrefEntries{});
        LibraryLogic& logic = LibraryLogic::of(*f.ctx);
        EXPECT_EQ(namesOf(logic.moduleList()), kAll);
        EXPECT_EQ(logic.visibleTabs(), kAll);
        EXPECT_FALSE(logic.storedListRejected());
        EXPECT_EQ(logic.moduleList(), moduleListDefaults());
    }
}

TEST(LibraryLogic, AStoredListIsTakenAsItIsAndSortedBySortTag) {
    SettingsFixture f(storedList(R"([["紫微",7,0,1],["日历",0,1,0]])"));
    LibraryLogic& logic = LibraryLogic::of(*f.ctx);
    ASSERT_EQ(logic.moduleList().size(), 2u);
    EXPECT_EQ(logic.moduleList()[0], (ModuleEntry{"紫微", 7, 0, 1}));
    EXPECT_EQ(logic.moduleList()[1], (ModuleEntry{"日历", 0, 1, 0}));
    EXPECT_EQ(logic.visibleTabs(), QStringList{"紫微"});
    auto* page = f.open<ModuleSettingsPage>(routes::settingsNavigate);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rowNames(), (QStringList{"紫微", "日历"}));
    EXPECT_TRUE(page->rowNamed("紫微")->isShown());
    EXPECT_FALSE(page->rowNamed("日历")->isShown());

    // A sortTag stored as text sorts as its number; values past the fourth are left alone.
    SettingsFixture g(storedList(R"([["六壬",2,"10",1],["梅花",1,"3",1,"extra"],["日历",0,2,1]])"));
    EXPECT_EQ(LibraryLogic::of(*g.ctx).visibleTabs(), (QStringList{"日历", "梅花", "六壬"}));
    EXPECT_EQ(LibraryLogic::of(*g.ctx).moduleSortTagOf("梅花"), 3);
}

TEST(LibraryLogic, AnUnusableStoredListFallsBackToTheDefaults) {
    ToastLog toasts;
    const char* bad[] = {
        R"([["紫微",7,0]])",                      // fewer than four values
        R"([["天罡",7,0,1]])",                    // not one of the eight
        R"([["紫微",7,"x",1]])",                  // a sortTag that is no number
        R"([["紫微",7,1.5,1]])",                  // nor is 1.5
        R"([["紫微",9,0,1]])",                    // no such place in the default list
        R"([["紫微",7,0,2]])",                    // visible is 0 or 1
        R"([["紫微",7,0,1],["紫微",7,1,1]])",     // a module twice
        R"([["紫微",7,0,0],["日历",0,1,0]])",     // nothing shown
        R"([[null,7,0,1]])",                      // no name
        R"({"紫微":1})",                          // not a list
        R"([["紫微",7,0,1])",                     // not JSON
        R"(["紫微"])",                            // an element that is no list
    };
    for (const char* stored : bad) {
        SCOPED_TRACE(stored);
        SettingsFixture f(storedList(stored));
        LibraryLogic& logic = LibraryLogic::of(*f.ctx);
        EXPECT_TRUE(logic.storedListRejected());
        EXPECT_EQ(logic.visibleTabs(), kAll);
        EXPECT_EQ(f.storedText("tabArrStorageV2"), stored);  // left as it was until the user changes it
    }
    SettingsFixture wrongKind({{"tabArrStorageV2", std::int64_t{3}}});
    EXPECT_TRUE(LibraryLogic::of(*wrongKind.ctx).storedListRejected());
    EXPECT_EQ(LibraryLogic::of(*wrongKind.ctx).visibleTabs(), kAll);
    // The settings page says why it shows the defaults, until the list is stored again.
    auto* page = wrongKind.open<ModuleSettingsPage>(routes::settingsNavigate);
    ASSERT_TRUE(page);
    EXPECT_EQ(toasts.texts, QStringList{"保存的模块设置无法读取，已恢复默认"});
    EXPECT_EQ(page->rowNames(), kAll);
    QTest::mouseClick(page->rowNamed("紫微")->visibilitySwitch(), Qt::LeftButton);
    EXPECT_FALSE(LibraryLogic::of(*wrongKind.ctx).storedListRejected());
}

TEST(ModuleSettings, TheLastShownModuleCannotBeHidden) {
    ToastLog toasts;
    const char* stored = R"([["紫微",7,0,1],["日历",0,1,0]])";
    SettingsFixture f(storedList(stored));
    auto* page = f.open<ModuleSettingsPage>(routes::settingsNavigate);
    ASSERT_TRUE(page);
    ModuleSettingsRow* ziwei = page->rowNamed("紫微");
    QTest::mouseClick(ziwei->visibilitySwitch(), Qt::LeftButton);
    EXPECT_EQ(toasts.texts, QStringList{"至少保留1个模块"});
    EXPECT_TRUE(ziwei->visibilitySwitch()->isOn());
    EXPECT_EQ(f.storedText("tabArrStorageV2"), stored);

    // Showing another is allowed, and then the first may go.
    QTest::mouseClick(page->rowNamed("日历")->visibilitySwitch(), Qt::LeftButton);
    QTest::mouseClick(ziwei->visibilitySwitch(), Qt::LeftButton);
    EXPECT_FALSE(ziwei->visibilitySwitch()->isOn());
    EXPECT_EQ(f.storedText("tabArrStorageV2"), R"([["紫微",7,0,0],["日历",0,1,1]])");
    EXPECT_EQ(LibraryLogic::of(*f.ctx).visibleTabs(), QStringList{"日历"});
}

TEST(ModuleSettings, DraggingTheFirstRowToTheEndRenumbersEveryModule) {
    SettingsFixture f;
    auto* page = f.open<ModuleSettingsPage>(routes::settingsNavigate);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rowNames(), kAll);
    ModuleReorderList* list = page->list();
    QWidget* handle = page->rowNamed("日历")->dragHandle();
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // Moving a row's height at a time, as a hand would, down past the last row.
    for (int dy = 20; dy <= list->height() + 40; dy += 20) {
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)), handle->mapToGlobal(QPointF(start + QPoint(0, dy))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
    }
    EXPECT_TRUE(list->dragging());
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, list->height() + 40));
    EXPECT_FALSE(list->dragging());

    EXPECT_EQ(page->rowNames(), (QStringList{"梅花", "六壬", "奇门", "六爻", "八字", "金口", "紫微", "日历"}));
    LibraryLogic& logic = LibraryLogic::of(*f.ctx);
    EXPECT_EQ(logic.moduleSortTagOf("日历"), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(logic.moduleSortTagOf(page->rowNames()[i]), i);
    // Stored as the list stood before its last re-sort: the order on disk need not be the sortTag order.
    EXPECT_EQ(f.storedText("tabArrStorageV2"),
              R"([["日历",0,7,1],["梅花",1,0,1],["六壬",2,1,1],["奇门",3,2,1],["六爻",4,3,1],["八字",5,4,1],)"
              R"(["金口",6,5,1],["紫微",7,6,1]])");
    EXPECT_EQ(f.platform.preferences.writeCount, 8);  // once per module
    EXPECT_EQ(logic.visibleTabs().last(), "日历");

    // A drop where the row started changes nothing.
    const int writes = f.platform.preferences.writeCount;
    QWidget* h = page->rowNamed("六壬")->dragHandle();
    QTest::mousePress(h, Qt::LeftButton, {}, h->rect().center());
    QTest::mouseRelease(h, Qt::LeftButton, {}, h->rect().center());
    EXPECT_EQ(f.platform.preferences.writeCount, writes);
}

TEST(ModuleSettings, DoneOffersToEndTheApplication) {
    SettingsFixture f;
    auto* page = f.open<ModuleSettingsPage>(routes::settingsNavigate);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->findChild<ui::AppButton*>(QStringLiteral("完成")), Qt::LeftButton);
    auto* d = norvak::test::findOverlay<ui::ModalDialog>(f.window.get(), "ModuleRestartDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->title(), "提示");
    QTest::mouseClick(d->action(QStringLiteral("取消")), Qt::LeftButton);
    QTest::qWait(400);
    EXPECT_TRUE(f.quits.empty());
    EXPECT_EQ(f.router->currentRoute(), "/settings/navigate");

    d = page->confirmModuleRestart();
    QTest::mouseClick(d->action(QStringLiteral("确定")), Qt::LeftButton);
    EXPECT_TRUE(f.quits.empty());  // not at once
    QTest::qWait(ModuleSettingsPage::kQuitDelayMs - 100);
    EXPECT_TRUE(f.quits.empty());
    for (int i = 0; i < 50 && f.quits.empty(); ++i) QTest::qWait(20);
    EXPECT_EQ(f.quits, std::vector<int>{0});
}

TEST(ModuleLibraryPage, ShowsTheShownModulesInTheUsersOrderAndKeepsTheirPages) {
    SettingsFixture f(storedList(R"([["六壬",2,0,1],["日历",0,1,1],["梅花",1,2,0],["金口",6,3,1]])"));
    int built = 0;
    ui::registerModulePage(*f.ctx, "六壬", [&](AppContext&) {
        ++built;
        auto* w = new QLabel("六壬 page");
        w->setObjectName("liurenStandIn");
        return static_cast<QWidget*>(w);
    });
    ModuleLibraryPage page(*f.ctx, LibraryLogic::of(*f.ctx));
    page.resize(1000, 700);
    page.show();
    EXPECT_EQ(page.tabBar()->labels(), (QStringList{"六壬", "日历", "金口"}));
    EXPECT_EQ(page.currentTab(), 0);
    EXPECT_EQ(page.currentPage()->objectName(), "liurenStandIn");

    // A module without a registered page says so.
    QTest::mouseClick(page.tabBar(), Qt::LeftButton, {}, page.tabBar()->tabRect(2).center());
    EXPECT_EQ(page.currentTab(), 2);
    EXPECT_EQ(page.currentPage()->objectName(), "ModulePlaceholder");
    EXPECT_TRUE(page.currentPage()->findChild<QLabel*>("placeholderTitle"));

    QTest::mouseClick(page.tabBar(), Qt::LeftButton, {}, page.tabBar()->tabRect(0).center());
    EXPECT_EQ(built, 1);  // kept alive, not built again

    // A change of the arrangement shows at once; a hidden module's tab goes, the shown page stays.
    LibraryLogic::of(*f.ctx).setModuleVisible("梅花", true);
    EXPECT_EQ(page.tabBar()->labels(), (QStringList{"六壬", "日历", "梅花", "金口"}));
    EXPECT_EQ(page.currentPage()->objectName(), "liurenStandIn");
    LibraryLogic::of(*f.ctx).setModuleVisible("六壬", false);
    EXPECT_EQ(page.tabBar()->labels(), (QStringList{"日历", "梅花", "金口"}));
    EXPECT_EQ(page.currentTab(), 0);
}
