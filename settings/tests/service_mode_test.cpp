// The service mode page: the stored mode is selected, a change is stored before the question is
// answered, "取消" puts the old mode back and "继续切换" ends the application with status 0 about 1.6 s
// later, with the new mode persisted first.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "SettingsFixture.h"
#include "settings/ServiceModePage.h"
#include "shell/Routes.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::settingsui;
using norvak::test::SettingsFixture;

namespace {
ui::ModalDialog* question(SettingsFixture& f) {
    return norvak::test::findOverlay<ui::ModalDialog>(f.window.get(), "ServiceModeDialog");
}
}  // namespace

TEST(ServiceMode, TheStoredModeIsSelected) {
    // Any value but 1 is the regular mode, as the tab hosts read it.
    const std::pair<std::optional<std::int64_t>, int> cases[] = {
        {std::nullopt, 0}, {0, 0}, {1, 1}, {2, 0}, {-1, 0}, {4294967297, 0}};
    for (const auto& [stored, selected] : cases) {
        SettingsFixture f(stored ? PrefEntries{{"isServiceModeVal", *stored}} : PrefEntries{});
        auto* page = f.open<ServiceModePage>(routes::settingsServiceMode);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->selectedMode(), selected);
        EXPECT_TRUE(page->radio(selected)->isSelected());
        EXPECT_FALSE(page->radio(1 - selected)->isSelected());
    }
}

TEST(ServiceMode, CancelPutsTheOldModeBack) {
    SettingsFixture f;
    auto* page = f.open<ServiceModePage>(routes::settingsServiceMode);
    ASSERT_TRUE(page);
    // A tap on the row beside the radio does nothing, nor does the radio already chosen.
    QTest::mouseClick(page->findChild<QWidget*>("modeRow1"), Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseClick(page->radio(0), Qt::LeftButton);
    EXPECT_FALSE(question(f));

    QTest::mouseClick(page->radio(1), Qt::LeftButton);
    ui::ModalDialog* d = question(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(page->selectedMode(), 1);
    EXPECT_EQ(f.stored("isServiceModeVal"), PrefValue(std::int64_t{1}));  // stored before the answer
    EXPECT_FALSE(d->barrierDismissible());
    d->tapBarrier();
    EXPECT_TRUE(question(f));
    QTest::keyClick(d, Qt::Key_Escape);  // nor the back key
    EXPECT_TRUE(question(f));
    EXPECT_EQ(page->selectedMode(), 1);
    QTest::mouseClick(d->action(QStringLiteral("取消")), Qt::LeftButton);
    EXPECT_FALSE(question(f));
    EXPECT_EQ(page->selectedMode(), 0);
    EXPECT_TRUE(page->radio(0)->isSelected());
    EXPECT_EQ(f.stored("isServiceModeVal"), PrefValue(std::int64_t{0}));
    EXPECT_TRUE(f.quits.empty());
}

TEST(ServiceMode, ContinueEndsTheApplicationAfterTheNewModeIsPersisted) {
    for (int from : {0, 1}) {
        SCOPED_TRACE(from);
        SettingsFixture f({{"isServiceModeVal", std::int64_t{from}}});
        auto* page = f.open<ServiceModePage>(routes::settingsServiceMode);
        ASSERT_TRUE(page);
        if (from == 0) page->switchToCompareMode();
        else QTest::mouseClick(page->radio(0), Qt::LeftButton);
        ui::ModalDialog* d = question(f);
        ASSERT_TRUE(d);
        EXPECT_TRUE(d->findChild<QLabel*>("dialogMessage")->text().contains(from == 0 ? "对比模式" : "常规模式"));
        QTest::mouseClick(d->action(QStringLiteral("继续切换")), Qt::LeftButton);
        EXPECT_TRUE(ui::isLoadingShown(page));
        const int flushes = f.platform.preferences.flushCount;
        // A timer never fires early: nothing has ended before 1.5 s.
        QTest::qWait(ServiceModePage::kQuitDelayMs - 100);
        EXPECT_TRUE(f.quits.empty());
        EXPECT_TRUE(question(f));  // the question stays until the end
        for (int i = 0; i < 100 && f.quits.empty(); ++i) QTest::qWait(20);
        EXPECT_EQ(f.quits, std::vector<int>{0});
        EXPECT_EQ(f.flushesAtQuit, std::vector<int>{flushes + 1});  // persisted before the end
        EXPECT_EQ(f.stored("isServiceModeVal"), PrefValue(std::int64_t{1 - from}));
        EXPECT_FALSE(ui::isLoadingShown(page));
    }
}
