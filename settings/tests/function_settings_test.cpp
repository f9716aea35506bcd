// The function settings page: what it shows for stored and absent values, what each control stores, the
// exclusive pair, the older switches it still reads and the two pages it opens.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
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

namespace {
// The window moved so that its bottom edge is well above the screen's: the screen has room below it,
// where a menu placed by the screen alone would hang out of the window.
void liftAboveTheScreensBottom(QWidget* window, QSize size) {
    window->resize(size);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->move(0, screen.bottom() - 300 - size.height());
    SettingsFixture::settle();
}
}  // namespace

TEST(FunctionSettings, TheLastRowsMenuOpensWhollyInsideTheWindowAndItsEntriesCanBeClicked) {
    for (const QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        SettingsFixture f;
        liftAboveTheScreensBottom(f.window.get(), size);
        auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
        ASSERT_TRUE(page);
        ui::AppButton* button = page->choiceButtonOf("isJkjhjValue");
        ASSERT_TRUE(button);
        // Scrolled to the end, as the user does to reach the last row.
        for (QWidget* p = button->parentWidget(); p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) area->ensureWidgetVisible(button);
        SettingsFixture::settle();
        QTest::mouseClick(button, Qt::LeftButton);
        SettingsFixture::settle();
        QMenu* menu = page->openMenu();
        ASSERT_TRUE(menu && menu->isVisible());
        const QRect window(f.window->mapToGlobal(QPoint(0, 0)), f.window->size());
        EXPECT_TRUE(window.contains(menu->geometry())) << menu->geometry().y() << "+" << menu->height() << " in "
                                                       << window.y() << "+" << window.height();
        // Every entry is there to be clicked: the last one is picked by the pointer.
        QAction* last = menu->actions().back();
        EXPECT_TRUE(window.contains(menu->actionGeometry(last).translated(menu->pos())));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(last).center());
        SettingsFixture::settle();
        EXPECT_EQ(f.stored("isJkjhjValue"), PrefValue(std::int64_t{2}));
        EXPECT_EQ(page->choiceButtonText("isJkjhjValue"), "日躔换将");
    }
}

namespace {
// Where a choice row draws its text and its ▾, in the row's coordinates.
struct ChoiceLook {
    QRect button, text, arrow;
    bool operator==(const ChoiceLook&) const = default;
};
ChoiceLook choiceLook(FunctionSettingsPage* page, std::string_view key) {
    ui::AppButton* b = page->choiceButtonOf(key);
    QWidget* row = page->rowOf(key);
    auto* text = b->findChild<QLabel*>(QStringLiteral("choiceText"));
    auto* arrow = b->findChild<QWidget*>(QStringLiteral("choiceArrow"));
    if (!text || !arrow) return {};
    auto in = [row](QWidget* w) { return QRect(w->mapTo(row, QPoint(0, 0)), w->size()); };
    return {in(b), in(text), in(arrow)};
}
std::string describe(const ChoiceLook& l) {
    auto r = [](const QRect& q) {
        return std::to_string(q.x()) + "," + std::to_string(q.y()) + " " + std::to_string(q.width()) + "x" +
               std::to_string(q.height());
    };
    return "button " + r(l.button) + " text " + r(l.text) + " arrow " + r(l.arrow);
}
}  // namespace

// A picked choice is drawn as the page draws that choice when it opens with it: the ▾ keeps its size and
// its distance from the text, whether the new text is shorter, longer or was empty.
TEST(FunctionSettings, APickedChoiceLooksAsItDoesWhenThePageOpensWithIt) {
    const struct {
        const char* key;
        std::int64_t from;
        int to;
    } cases[] = {
        {"liuRenSimpleShenShaValue", 1, 0},  // 显示两行 → 不显示
        {"liuYaoSimpleShenShaValue", 0, 2},  // 不显示 → 显示四行
        {"liuRenSimpleShenShaValue", 5, 0},  // "" → 不显示
        {"isJkjhjValue", 0, 2},              // 节气换将 → 日躔换将
        {"isJkjthValue", 0, 1},              // 亥 → 子
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.from) + "→" + std::to_string(c.to));
        SettingsFixture f({{c.key, c.from}});
        auto* page = f.open<FunctionSettingsPage>(routes::settingsFunction);
        ASSERT_TRUE(page);
        ASSERT_NE(choiceLook(page, c.key), ChoiceLook{});
        QTest::mouseClick(page->choiceButtonOf(c.key), Qt::LeftButton);
        QMenu* menu = page->openMenu();
        ASSERT_TRUE(menu);
        menu->actions()[c.to]->trigger();
        SettingsFixture::settle();
        const ChoiceLook changed = choiceLook(page, c.key);
        // The same value, on a page opened afresh.
        auto* fresh = f.open<FunctionSettingsPage>(routes::settingsFunction);
        ASSERT_TRUE(fresh && fresh != page);
        EXPECT_EQ(fresh->choiceButtonText(c.key), page->choiceButtonText(c.key));
        const ChoiceLook built = choiceLook(fresh, c.key);
        EXPECT_EQ(changed, built) << "changed: " << describe(changed) << "\nbuilt:   " << describe(built);
    }
}
