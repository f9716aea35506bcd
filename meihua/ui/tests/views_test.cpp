// The Mei Hua views without the page: colour texts and trigram colours, the band's columns as the switches
// choose them, the Liu Yao rows, and the classic texts inline and on the text page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>

#include "FakePlatform.h"
#include "liuyao_ui/HexagramViews.h"
#include "meihua_ui/HexagramBand.h"
#include "meihua_ui/HexagramTextViews.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::meihuaui;

namespace {

// Tests the views below the page on their own: the colour reader, the column band, the Liu Yao
// block and the text cards, with no page and no server. A page state is cast from trigram numbers,
// turned into the list of shown columns or a Liu Yao chart, and handed to the view, whose texts,
// colours and marks are then read back. Rows and flags are numbered from the top, so 0 to 2 are
// the upper trigram and 3 to 5 the lower.
const cal::DateTime kAsked{2024, 3, 18, 9, 40, 0};

// The platform is declared before the context because members are built in that order and ctx
// takes its services from it. Stored preferences are loaded explicitly in the constructor.
struct ViewFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    ViewFixture() { ctx.preferences().load(platform.preferences); }
};

MeiHuaPageState pageOf(int upper, int lower, int moving) {
    MeiHuaPageState s;
    meihua::MeiHuaCastRequest r;
    r.type = meihua::kCastTwoNumbers;
    r.dateTime = kAsked;
    r.sgVal = upper;
    r.xgVal = lower;
    r.bVal = moving;
    s.chart.castDate = kAsked;
    // A result that tests false means the cast went through. EXPECT is used because ASSERT cannot
    // stand in a function that returns a value.
    EXPECT_FALSE(castMeiHuaFromRequest(s, r, {}));
    return s;
}

HexagramHeadings::Options optionsOf(AppContext& ctx, bool colour, bool palace) {
    const AppTheme& t = ctx.theme();
    // The aggregate takes palace first and colour second, the reverse of the parameters; both are
    // bool, so a mix-up would compile without a word.
    return {palace, colour, false, liuyaoui::themeTextColour(t), ui::themeTextColor(t), t.scheme.primaryContainer};
}

}  // namespace

TEST(TrigramColours, ColourTextsReadAsARGBAndNothingElseIs) {
    EXPECT_EQ(parseHexColour("1aad19")->rgba(), 0xFF1AAD19u);
    EXPECT_EQ(parseHexColour("#1aad19")->rgba(), 0xFF1AAD19u);
    // A # is dropped wherever it stands, not just in front. Six digits get full alpha; with eight,
    // the first two are the alpha, so 80 in the next line stays 80.
    EXPECT_EQ(parseHexColour("1A#AD19")->rgba(), 0xFF1AAD19u);
    EXPECT_EQ(parseHexColour("801aad19")->rgba(), 0x801AAD19u);
    // A lone # leaves no digits, one wrong digit spoils the whole text, and a leading space is not
    // trimmed.
    for (const char* bad : {"", "#", "zz0000", "1aad1g", " 1aad19"}) EXPECT_FALSE(parseHexColour(bad)) << bad;
}

TEST(TrigramColours, EachLineTakesItsTrigramsSettingOrItsDefault) {
    ViewFixture f;
    auto& prefs = f.ctx.preferences();
    const Lines qian{1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(trigramColour(prefs, qian, i)->rgba(), 0xFFF4DE22u) << i;
    const Lines jiJi{0, 1, 0, 1, 0, 1};  // 坎 over 离
    // The upper three lines share 坎's colour and the lower three 离's, whether a line is broken or
    // not: the colour belongs to the trigram, not to the line.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(trigramColour(prefs, jiJi, i)->rgba(), 0xFF705F59u);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(trigramColour(prefs, jiJi, i)->rgba(), 0xFFD34242u);
    // A stored colour is read afresh; one that is not a colour reads as the default.
    prefs.set(settings::dynamicColorKan, "#123456");
    EXPECT_EQ(trigramColour(prefs, jiJi, 0)->rgba(), 0xFF123456u);
    prefs.set(settings::dynamicColorKan, "not a colour");
    EXPECT_EQ(trigramColour(prefs, jiJi, 0)->rgba(), 0xFF705F59u);
    // A value other than 0 or 1 forms no trigram and index 6 is past the last line; both give no
    // colour instead of a default.
    EXPECT_FALSE(trigramColour(prefs, Lines{2, 1, 1, 1, 1, 1}, 0));
    EXPECT_FALSE(trigramColour(prefs, qian, 6));
}

TEST(HexagramBand, ColumnsShareTheWidthAndOnlyTheMainOneCarriesMarks) {
    ViewFixture f;
    MeiHuaPageState s = pageOf(3, 8, 5);  // 火地晋, fifth line moving
    // Adds the two 参 columns to the state. A result that tests true would be a refusal, which
    // cannot happen with a single moving line.
    ASSERT_FALSE(toggleCanGua(s, false));
    HexagramHeadings band(f.ctx);
    band.setColumns(shownMeiHuaColumns(s), optionsOf(f.ctx, false, true), {});
    // Only the width is imposed; the height is the one the band gave itself when its columns were
    // set.
    band.resize(900, band.height());
    band.show();
    QApplication::processEvents();
    ASSERT_EQ(band.columns().size(), 5u);
    QStringList labels;
    for (auto* c : band.columns()) {
        labels << c->labelText();
        // One pixel of leeway, as widths are whole pixels and the space need not divide evenly by
        // five.
        EXPECT_NEAR(c->width(), band.columns()[0]->width(), 1);
    }
    EXPECT_EQ(labels.join(QLatin1Char(' ')), QStringLiteral("[主] [互] [变] [参Ⅰ] [参Ⅱ]"));
    EXPECT_EQ(band.column(MeiHuaColumn::Main)->palaceText(), QStringLiteral("「乾宫」"));
    EXPECT_EQ(band.column(MeiHuaColumn::Main)->nameText(), QStringLiteral("火地晋"));
    EXPECT_EQ(band.column(MeiHuaColumn::Inverse), nullptr);
    EXPECT_EQ(band.column(MeiHuaColumn::Changed)->view().movingFlags, Lines{});
    EXPECT_EQ(band.column(MeiHuaColumn::Main)->view().movingFlags, (Lines{0, 1, 0, 0, 0, 0}));
    // Without the palace switch no column has a palace line.
    band.setColumns(shownMeiHuaColumns(s), optionsOf(f.ctx, false, false), {});
    for (auto* c : band.columns()) EXPECT_TRUE(c->palaceText().isEmpty());
}

TEST(HexagramBand, TheColourSwitchColoursEachColumnByItsOwnTrigrams) {
    ViewFixture f;
    MeiHuaPageState s = pageOf(6, 3, 1);  // 水火既济
    toggleCuoZong(s, false);
    HexagramHeadings band(f.ctx);
    const auto plain = optionsOf(f.ctx, false, false);
    // Colours are on from the start, and the same band is set again with the plain options further
    // down, which shows that switching off leaves no trigram colour behind.
    band.setColumns(shownMeiHuaColumns(s), optionsOf(f.ctx, true, false), {});
    auto* main = band.column(MeiHuaColumn::Main);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(main->lineColour(i).rgba(), 0xFF705F59u);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(main->lineColour(i).rgba(), 0xFFD34242u);
    // 错 of 既济 is 火水未济: 离 over 坎.
    auto* inverse = band.column(MeiHuaColumn::Inverse);
    // Flipping each line turns 010101 into 101010, so the two colours swap places. A band that
    // coloured every column by the main hexagram would fail here.
    EXPECT_EQ(inverse->nameText(), QStringLiteral("火水未济"));
    EXPECT_EQ(inverse->lineColour(0).rgba(), 0xFFD34242u);
    EXPECT_EQ(inverse->lineColour(5).rgba(), 0xFF705F59u);
    band.setColumns(shownMeiHuaColumns(s), plain, {});
    for (auto* c : band.columns())
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c->lineColour(i), plain.lineColour);
}

TEST(HexagramBand, ATapReportsItsColumn) {
    ViewFixture f;
    MeiHuaPageState s = pageOf(1, 1, 1);
    HexagramHeadings band(f.ctx);
    std::vector<MeiHuaColumn> taps;
    band.setColumns(shownMeiHuaColumns(s), optionsOf(f.ctx, false, false), [&](MeiHuaColumn c) { taps.push_back(c); });
    // Calls tap() directly, so neither a shown band nor mouse events are needed. The changed
    // column comes first to show that each report names its own column and keeps the order of the
    // taps.
    band.column(MeiHuaColumn::Changed)->tap();
    band.column(MeiHuaColumn::Main)->tap();
    EXPECT_EQ(taps, (std::vector<MeiHuaColumn>{MeiHuaColumn::Changed, MeiHuaColumn::Main}));
}

TEST(MeiHuaLiuYaoBlock, ShowsTheBuildersRowsWithTheChangedSideAlways) {
    ViewFixture f;
    const AppTheme& t = f.ctx.theme();
    {
        MeiHuaPageState s = pageOf(1, 1, 1);  // 乾为天 → 天风姤
        // The builder returns a plain pointer and no parent is given, so the test owns the block.
        std::unique_ptr<liuyaoui::HexagramChartBlock> block(
            buildMeiHuaLiuYaoBlock(f.ctx, *s.chart.liuYaoChart, liuyaoui::themeTextColour(t), t.scheme.primary));
        EXPECT_EQ(block->mainPalaceLine(), QStringLiteral("乾宫(本宫)六冲"));
        EXPECT_EQ(block->changedName(), QStringLiteral("天风姤"));
        // No hidden spirit in 乾为天: the element column is blank while relation, stem and branch show.
        for (int i = 0; i < 6; ++i) {
            const QString cell = block->hiddenSpirits()->cellText(i);
            // U+3000, the full-width space, fills the place of the element, so the cell keeps its
            // width and only its end tells whether a hidden spirit is shown.
            EXPECT_TRUE(cell.endsWith(QStringLiteral("\u3000"))) << i;
            EXPECT_FALSE(block->hiddenKin()->cellText(i).trimmed().isEmpty()) << i;
        }
        // Every bar in the line colour; the mark beside the main side only.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(block->mainLines()->glyphColour(i), liuyaoui::themeTextColour(t));
        // The moving bottom line is row 6 - 1 = 5. A resting line on the main side has a single
        // space as its mark, while the changed side has an empty text.
        EXPECT_EQ(block->mainLines()->markText(5), QStringLiteral("○"));
        EXPECT_EQ(block->mainLines()->markText(0), QStringLiteral(" "));
        EXPECT_EQ(block->changedLines()->markText(5), QString());
    }
    {
        MeiHuaPageState s = pageOf(1, 5, 6);  // 天风姤: its hidden spirit under the second line from the bottom
        std::unique_ptr<liuyaoui::HexagramChartBlock> block(
            buildMeiHuaLiuYaoBlock(f.ctx, *s.chart.liuYaoChart, liuyaoui::themeTextColour(t), t.scheme.primary));
        EXPECT_EQ(block->mainPalaceLine(), QStringLiteral("乾宫(一世)"));
        // The second line from the bottom is row 6 - 2 = 4, so that is the one cell that must not
        // end in the blank.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(block->hiddenSpirits()->cellText(i).endsWith(QStringLiteral("\u3000")), i != 4) << i;
    }
    {
        // No moving line (self-select): the changed side is the main hexagram again, without hidden spirits.
        MeiHuaPageState s;
        meihua::MeiHuaCastRequest r;
        r.type = meihua::kCastSelfSelect;
        r.dateTime = kAsked;
        r.bVal = 0;
        r.dlVal = {0, 0, 0, 0, 0, 0};
        // The upper and lower trigram numbers are left unset; the six flags are what this cast
        // type supplies. With none set nothing changes, yet the block still has a changed side.
        ASSERT_FALSE(castMeiHuaFromRequest(s, r, {}));
        std::unique_ptr<liuyaoui::HexagramChartBlock> block(
            buildMeiHuaLiuYaoBlock(f.ctx, *s.chart.liuYaoChart, liuyaoui::themeTextColour(t), t.scheme.primary));
        EXPECT_TRUE(block->changedShown());
        EXPECT_EQ(block->changedName(), QStringLiteral("乾为天"));
    }
}

TEST(HexagramTextViews, TheInlinePanelAndTheTextPageShowTheSameCards) {
    ViewFixture f;
    const AppTheme& t = f.ctx.theme();
    HexagramInfoPanel panel(f.ctx, "111111", {0, 0, 0, 0, 0, 1});
    HexagramTextPage page(f.ctx, "111111", Lines{0, 0, 0, 0, 0, 1}, {});
    // Both are built from the same code and flags, so one set of checks covers the panel and the
    // page. The single flag is the last one, the bottom line, which is card 6.
    for (HexagramTextCards* cards : {panel.cards(), page.cards()}) {
        const QStringList texts = cards->cardTexts();
        ASSERT_EQ(texts.size(), 8);  // judgement, six lines, 用九
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("上九：亢龙有悔。")));
        EXPECT_TRUE(texts[6].startsWith(QStringLiteral("初九：潜龙勿用。")));
        EXPECT_TRUE(texts[7].startsWith(QStringLiteral("用九")));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(cards->cardHighlighted(i), i == 6) << i;
            EXPECT_EQ(cards->cardTextColour(i), i == 6 ? t.scheme.primary : ui::themeTextColor(t)) << i;
        }
    }
    EXPECT_EQ(panel.cards()->titleText(), QStringLiteral("乾为天"));
    // The page names the hexagram in its title bar, so its cards leave their own title empty; the
    // panel has no bar and puts the name above the cards.
    EXPECT_EQ(page.cards()->titleText(), QString());
    EXPECT_EQ(page.titleBar()->titleLabel()->text(), QStringLiteral("乾为天"));
}

TEST(HexagramTextViews, TheRouteShowsItsCodeAndAnUnknownCodeAMessage) {
    ViewFixture f;
    std::unique_ptr<HexagramTextPage> page(hexagramTextPageForRoute(f.ctx, RouteArgs{{"idx", "010101"}}));
    EXPECT_EQ(page->titleBar()->titleLabel()->text(), QStringLiteral("水火既济"));
    // A judgement and six lines. The route carries a code but no moving lines, so no card is
    // highlighted.
    EXPECT_EQ(page->cards()->cardTexts().size(), 7);  // no 用 card
    for (int i = 0; i < 7; ++i) EXPECT_FALSE(page->cards()->cardHighlighted(i));
    // Three ways to miss: a code of five digits, a number where a string is expected, and no idx
    // at all. Each must give a page with one message card, not a null page.
    for (const RouteArgs& args : {RouteArgs{{"idx", "01010"}}, RouteArgs{{"idx", 10101}}, RouteArgs::object()}) {
        std::unique_ptr<HexagramTextPage> unknown(hexagramTextPageForRoute(f.ctx, args));
        EXPECT_FALSE(unknown->cards()->known());
        ASSERT_EQ(unknown->cards()->cardTexts().size(), 1);
        EXPECT_TRUE(unknown->cards()->cardTexts()[0].startsWith(QStringLiteral("没有这一卦的卦辞")));
    }
}
