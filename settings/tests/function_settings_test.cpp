// The function settings page: what it shows for stored and absent values, what each control stores, the
// exclusive pair, the older switches it still reads and the two pages it opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "SettingsFixture.h"
#include "settings/FunctionSettings.h"
#include "shell/Routes.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::settingsui;
using norvak::test::SettingsFixture;

namespace {
// What a row shows: "on"/"off" for a switch, the text for a choice or the service mode.
QString shown(FunctionSettingsPage* page, std::string_view key) {
    const int row = functionRowOf(key);
    const FunctionRow& r = functionRows()[std::size_t(row)];
    if (r.kind == RowKind::Switch) return page->switchOf(key)->isOn() ? "on" : "off";
    if (r.kind == RowKind::ServiceMode) return page->serviceModeShown();
    return page->choiceButtonText(key);
}
}  // namespace

TEST(FunctionSettings, EveryRowShowsItsDefaultWhenNothingIsStored) {
    SettingsFixture f;
    auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
    ASSERT_TRUE(page);
    EXPECT_EQ(functionRows().size(), 24u);
    EXPECT_EQ(functionSections(), (QStringList{"通用设置", "梅花设置", "六爻设置", "六壬设置", "奇门设置", "金口诀设置"}));
    const std::pair<const char*, const char*> expected[] = {
        {"isZiShi", "off"},          {"isSunday", "off"},
        {"ordinaryZiTi", "off"},     {"isServiceModeVal", "常规模式"},
        {"isYcDirectView", "off"},   {"isQkhqb", "off"},
        {"isColor", "off"},          {"isZhbcz", "off"},
        {"isCanGua", "off"},         {"isGwView", "off"},
        {"liuYaoSimpleShenShaValue", "显示两行"}, {"liuYaoXingXiuNaYin", "off"},
        {"liuRenSimpleShenShaValue", "显示两行"}, {"isDunGan", "on"},
        {"isTongDao", "off"},        {"isLiuRenhjValue", "中气换将"},
        {"isZhongMen", "off"},       {"isStarGateShun", "off"},
        {"isSetTipInfo", "on"},      {"isXinMenWangFei", "on"},
        {"isShiErZhangSheng", "on"}, {"isJkjthValue", "亥"},
        {"isJkjhjValue", "节气换将"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(shown(page, key), QString::fromUtf8(value)) << key;
    EXPECT_TRUE(page->rowOf("isZiShi"));
    EXPECT_TRUE(f.platform.preferences.stored.empty());  // opening the page writes nothing
}

TEST(FunctionSettings, ASwitchIsStoredAtOnceAndThePairIsNeverBothOn) {
    SettingsFixture f({{"isZhbcz", true}});
    auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->switchOf("isDunGan"), Qt::LeftButton);
    EXPECT_EQ(f.stored("isDunGan"), PrefValue(false));
    EXPECT_FALSE(page->switchOf("isDunGan")->isOn());

    // 参卦 on turns 错综 off, on the page and in the store.
    QTest::mouseClick(page->switchOf("isCanGua"), Qt::LeftButton);
    EXPECT_EQ(f.stored("isZhbcz"), PrefValue(false));
    EXPECT_EQ(f.stored("isCanGua"), PrefValue(true));
    EXPECT_FALSE(page->switchOf("isZhbcz")->isOn());
    EXPECT_TRUE(page->switchOf("isCanGua")->isOn());

    // Off touches only its own row.
    const int writes = f.platform.preferences.writeCount;
    QTest::mouseClick(page->switchOf("isCanGua"), Qt::LeftButton);
    EXPECT_EQ(f.platform.preferences.writeCount, writes + 1);
    EXPECT_EQ(f.stored("isCanGua"), PrefValue(false));
    EXPECT_FALSE(page->switchOf("isZhbcz")->isOn());

    // And the mirror: 错综 on turns 参卦 off.
    QTest::mouseClick(page->switchOf("isCanGua"), Qt::LeftButton);
    QTest::mouseClick(page->switchOf("isZhbcz"), Qt::LeftButton);
    EXPECT_EQ(f.stored("isCanGua"), PrefValue(false));
    EXPECT_EQ(f.stored("isZhbcz"), PrefValue(true));
    EXPECT_FALSE(page->switchOf("isCanGua")->isOn());
}

TEST(FunctionSettings, ChoicesShowTheTextOfTheStoredNumberAndStoreThePick) {
    SettingsFixture f({{"liuRenSimpleShenShaValue", std::int64_t{5}},
                       {"isJkjthValue", std::int64_t{2}},
                       {"isServiceModeVal", std::int64_t{2}},
                       {"isLiuRenhjValue", std::int64_t{2}}});
    auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->choiceButtonText("liuRenSimpleShenShaValue"), "");
    EXPECT_EQ(page->choiceButtonText("isJkjthValue"), "");
    EXPECT_EQ(page->choiceButtonText("isLiuRenhjValue"), "日躔换将");
    EXPECT_EQ(page->serviceModeShown(), "常规模式");  // the tab hosts cast with 2 as with 0

    // The menu lists the row's choices in order; picking one stores its number.
    QTest::mouseClick(page->choiceButtonOf("liuRenSimpleShenShaValue"), Qt::LeftButton);
    QMenu* menu = page->openMenu();
    ASSERT_TRUE(menu);
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"不显示", "显示两行", "显示四行"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(f.stored("liuRenSimpleShenShaValue"), PrefValue(std::int64_t{0}));
    EXPECT_EQ(page->choiceButtonText("liuRenSimpleShenShaValue"), "不显示");
}

TEST(FunctionSettings, OlderSwitchesAreReadWhileTheirChoiceWasNeverStored) {
    SettingsFixture f({{"liuRenSimpleShenSha", false},
                       {"liuYaoSimpleShenSha", true},
                       {"isLiuRenhj", false},
                       {"isJkjhj", true},
                       {"isJkjhjValue", std::int64_t{2}}});
    auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->choiceButtonText("liuRenSimpleShenShaValue"), "不显示");
    EXPECT_EQ(page->choiceButtonText("liuYaoSimpleShenShaValue"), "显示两行");
    EXPECT_EQ(page->choiceButtonText("isLiuRenhjValue"), "节气换将");
    EXPECT_EQ(page->choiceButtonText("isJkjhjValue"), "日躔换将");  // the choice itself wins
    EXPECT_FALSE(f.stored("isLiuRenhjValue"));                       // and nothing is written back
}

TEST(FunctionSettings, TheServiceModeRowAndTheColourRowOpenTheirPages) {
    SettingsFixture f;
    auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
    ASSERT_TRUE(page);
    QTest::mouseClick(page->rowOf("isServiceModeVal"), Qt::LeftButton);
    EXPECT_EQ(f.router->currentRoute(), "/settings/servicemode");
    // Changed there, the mode is read again when this page is drawn.
    f.ctx->preferences().prefsSetInt("isServiceModeVal", 1);
    f.router->pop();
    SettingsFixture::settle();
    EXPECT_EQ(page->serviceModeShown(), "对比模式");
    QTest::mouseClick(page->rowOf("卦体颜色设置"), Qt::LeftButton);
    EXPECT_EQ(f.router->currentRoute(), "/settings/meihuacolor");
}

TEST(FunctionSettings, WithoutALoadedStoreThePageShowsDefaultsAndWritesNothing) {
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());  // never loaded
    FunctionSettingsPage page(ctx);
    EXPECT_TRUE(page.switchOf("isDunGan")->isOn());
    QTest::mouseClick(page.switchOf("isDunGan"), Qt::LeftButton);
    EXPECT_FALSE(page.switchOf("isDunGan")->isOn());  // the page keeps the pick
    EXPECT_EQ(platform.preferences.writeCount, 0);
}
