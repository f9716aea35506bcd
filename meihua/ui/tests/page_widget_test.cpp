// The chart page as widgets, offscreen: renders to PNG, the switch pills and their stored choices, the
// menu's steps and views, column taps with the texts in a sheet or inline, copy and share, and save →
// list → reopen → update against the local case server.
#include <array>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "calendarviews/ChartHeader.h"
#include "calendarviews/TwelveStageTablePage.h"
#include "cases/BijiController.h"
#include "chartkit/CaseTextField.h"
#include "liuyao_ui/HexagramViews.h"
#include "meihua_ui/HexagramBand.h"
#include "meihua_ui/HexagramTextViews.h"
#include "meihua_ui/MeiHuaDetailPage.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/ShareImage.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::meihuaui;
using norvak::testing::waitFor;
using records::Json;

namespace {

// Opens whole chart pages from prepared cast requests, works their pills, buttons and menus, and
// checks the page state, the stored preferences, the toasts and the requests sent. A request
// builder fills the cast, the fixture passes it on as JSON and shows the page under a fixed clock,
// and the test presses widgets by name. Pages of one fixture share its preferences, so a switch
// pressed on one page decides how the next one opens. Saving is tested against canned replies for
// the request bodies and against a running case server for the round trip. Line flags run from the
// top down: moving line n is at index 6 - n.
const cal::DateTime kOpened{2024, 7, 10, 8, 5, 0};
// Differs from kOpened in month, day and hour, so a check on the date tells whether a page shows
// its request or fell back to the moment it was opened.
const cal::DateTime kAsked{2024, 3, 18, 9, 40, 0};

// Upper and lower are trigram numbers and moving counts lines from the bottom: numbers(3, 8, 5) is
// 离 over 坤 with the fifth line moving.
meihua::MeiHuaCastRequest numbers(int upper, int lower, int moving, int type = meihua::kCastTwoNumbers) {
    meihua::MeiHuaCastRequest r;
    r.type = type;
    r.dateTime = kAsked;
    r.sgVal = upper;
    r.xgVal = lower;
    r.bVal = moving;
    if (type == meihua::kCastTwoNumbers) {
        r.n1 = upper;
        // The second spoken number is kept 8 above the trigram number, so 8 becomes 16. The
        // caption "(3,16)" can then come only from n1 and n2, not from the trigram values.
        r.n2 = lower + 8;
        r.sc = 5;
    }
    return r;
}

// Sets no type, so the request keeps the default one, which the page treats as a time cast: its
// menu has the two-hour steps.
meihua::MeiHuaCastRequest byTime() {
    meihua::MeiHuaCastRequest r;
    r.dateTime = kAsked;
    return r;
}

// Takes six flags, top line first, where 1 marks a moving line. bVal stays 0 because the single
// moving number cannot express two moving lines or none; the flags alone carry them.
meihua::MeiHuaCastRequest selfSelect(std::vector<int> flags) {
    meihua::MeiHuaCastRequest r;
    r.type = meihua::kCastSelfSelect;
    r.dateTime = kAsked;
    r.bVal = 0;
    r.dlVal = std::move(flags);
    return r;
}

// The pages hold on to ctx and to the case controller, so a test declares the controller and the
// fixture before its pages; locals are destroyed in reverse order and the pages go first.
struct PageFixture : norvak::testing::ChartPageContext {
    PageFixture() : ChartPageContext(/*signedIn=*/true) {}
    std::unique_ptr<MeiHuaDetailPage> page(std::optional<meihua::MeiHuaCastRequest> request = numbers(3, 8, 5),
                                           bool navigated = true, cases::BijiController* cases = nullptr,
                                           std::int64_t caseId = 0, QSize size = {1280, 768}) {
        MeiHuaPageArgs args;
        args.isNavigated = navigated;
        args.caseId = caseId;
        // With std::nullopt castRequest stays unset, which is how the tests reach the page's own
        // start: the chart of the opening moment, or a stored case when caseId is given.
        if (request) args.castRequest = meiHuaCastRequestJson(*request);
        auto p = std::make_unique<MeiHuaDetailPage>(ctx, args, cases, [] { return kOpened; });
        norvak::testing::showPage(p.get(), size, false);
        return p;
    }
};

void shoot(QWidget* w, const QString& name) { norvak::testing::shootInto(QStringLiteral(MEIHUA_UI_SHOT_DIR), w, name); }

using norvak::testing::press;

// Keeps the event loop running for a fixed 350 ms, for use after a sheet or dialog opens or
// closes, where the test has no condition to poll. Where there is one, waitFor is used instead.
void settle() { QTest::qWait(350); }

}  // namespace

TEST(MeiHuaDetailPageWidget, RendersLightAndDarkAtBothWindowSizes) {
    for (QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
        for (bool dark : {false, true}) {
            // Built anew in each of the four passes, because the pass turns switches on further
            // down; with a shared fixture the next "plain" picture would be drawn with them.
            PageFixture f;
            f.ctx.setDarkTheme(dark);
            const QString tag = QStringLiteral("%1_%2x%3").arg(dark ? "dark" : "light").arg(size.width()).arg(size.height());
            auto plain = f.page(numbers(3, 8, 5), true, nullptr, 0, size);
            shoot(plain.get(), QStringLiteral("meihua_plain_%1.png").arg(tag));
            // Everything on: colours, palaces, 错综, the Liu Yao rows, 策轨数 and the texts inline.
            auto& prefs = f.ctx.preferences();
            // The list holds the addresses of the keys, so a key added here must have the same
            // type as the others.
            for (const auto* key : {&settings::isColor, &settings::isGwView, &settings::isZhbcz, &settings::isShowLiuYao,
                                    &settings::isShowCeGui, &settings::isYcDirectView})
                prefs.set(*key, true);
            auto full = f.page(numbers(3, 8, 5), true, nullptr, 0, size);
            full->questionField()->setText(QStringLiteral("问近日求财可得否"));
            shoot(full.get(), QStringLiteral("meihua_full_%1.png").arg(tag));
            // Pressed on the full page for its effect on the preferences: the switch is stored, so
            // the embedded page built next opens with 参卦 in place of 错综.
            full->toggleCanGua();
            auto embedded = f.page(byTime(), false, nullptr, 0, size);
            shoot(embedded.get(), QStringLiteral("meihua_embedded_cangua_%1.png").arg(tag));
        }
    }
}

TEST(MeiHuaDetailPageWidget, FollowsTheWindowSize) {
    PageFixture f;
    f.ctx.preferences().set(settings::isShowLiuYao, true);
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 768);
    // Hooked up before the page is built, so the page is created at the scale of the 1280x768
    // window and the later resize is a real change for it.
    ui::followWindowSize(f.ctx, &window);
    MeiHuaPageArgs args;
    args.isNavigated = true;
    args.castRequest = meiHuaCastRequestJson(numbers(3, 8, 5));
    auto* page = new MeiHuaDetailPage(f.ctx, args, nullptr, [] { return kOpened; }, &window);
    l->addWidget(page);
    window.show();
    auto settleSizes = [] {
        // Handling a resize can post further layout events, so one round may leave inner widgets
        // at their old size; the heights are read after three.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    settleSizes();
    const int bandSmall = page->band()->height();
    // Kept as a plain rectangle, not as a pointer to the column; the column is asked for again
    // after the resize, so the check holds even if the band builds new ones.
    const QRectF cellSmall = page->band()->column(MeiHuaColumn::Main)->lineCell(0);
    window.resize(1600, 1000);
    settleSizes();
    EXPECT_GT(page->band()->height(), bandSmall);
    EXPECT_GT(page->band()->column(MeiHuaColumn::Main)->lineCell(0).height(), cellSmall.height());
    // Nothing of the state is lost on the way.
    EXPECT_EQ(page->modeCaptionText(), QStringLiteral("报数排盘(3,16)"));
    ASSERT_NE(page->liuYaoBlock(), nullptr);
    // The six spirits stay level with the line rows.
    EXPECT_NEAR(page->liuYaoBlock()->sixSpirits()->height(), page->liuYaoBlock()->mainLines()->height(), 2);
    shoot(&window, QStringLiteral("meihua_resized_1600x1000.png"));
}

TEST(MeiHuaDetailPageWidget, ShowsTheModeOfItsRequestAndTheNumbers) {
    PageFixture f;
    auto hourMinute = f.page(numbers(1, 8, 2, meihua::kCastHourMinute));
    // This request leaves n1 and n2 unset and its caption has no brackets; the two-number cast
    // below does show its numbers.
    EXPECT_EQ(hourMinute->modeCaptionText(), QStringLiteral("时分排盘"));
    auto twoNumbers = f.page(numbers(3, 8, 5));
    EXPECT_EQ(twoNumbers->modeCaptionText(), QStringLiteral("报数排盘(3,16)"));
    EXPECT_TRUE(twoNumbers->dateRow()->dateLabel()->text().startsWith(QStringLiteral("2024年3月18日")));
    EXPECT_EQ(twoNumbers->band()->column(MeiHuaColumn::Main)->nameText(), QStringLiteral("火地晋"));
    EXPECT_EQ(twoNumbers->titleBar()->titleLabel()->text(), QStringLiteral("Norvak排盘 梅花排盘"));
    EXPECT_EQ(twoNumbers->dateRow()->sideButton(), nullptr);
    // Embedded in the tab host there is no app bar; the date row's pill opens the menu.
    auto embedded = f.page(numbers(3, 8, 5), false);
    EXPECT_EQ(embedded->titleBar(), nullptr);
    ASSERT_NE(embedded->dateRow()->sideButton(), nullptr);
    embedded->dateRow()->sideButton()->click();
    EXPECT_NE(embedded->menu(), nullptr);
    // Without a request the page shows the chart of the moment it opened.
    auto none = f.page(std::nullopt);
    // Both the caption and the cast date are checked, as a page that kept kAsked or reported a
    // problem would still look like a filled chart.
    EXPECT_EQ(none->modeCaptionText(), QStringLiteral("时间排盘"));
    EXPECT_EQ(none->state().chart.castDate, kOpened);
    EXPECT_TRUE(none->problemText().isEmpty());
}

TEST(MeiHuaDetailPageWidget, CanGuaIsRefusedWhileBothTrigramsMoveAndExcludesCuoZong) {
    PageFixture f;
    auto& prefs = f.ctx.preferences();
    prefs.set(settings::isZhbcz, true);
    // Indices 0 to 2 are the upper trigram and 3 to 5 the lower, so flags 1 and 4 are the fifth
    // and second lines, one in each trigram. That is the case 参卦 refuses.
    auto both = f.page(selfSelect({0, 1, 0, 0, 1, 0}));
    press(both.get(), QStringLiteral("pill_参卦"));
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("上下卦均有动爻不支持参卦显示")));
    // A refusal must leave everything as it was: 错综 was on before the press and stays on, both in
    // the page and in the preferences.
    EXPECT_TRUE(both->state().showCuoZong);
    EXPECT_FALSE(both->state().chart.showCanGua);
    EXPECT_TRUE(prefs.get(settings::isZhbcz));

    auto one = f.page(numbers(3, 8, 5));
    press(one.get(), QStringLiteral("pill_参卦"));
    EXPECT_TRUE(one->state().chart.showCanGua);
    // With one moving line the press succeeds and changes two stored switches at once, 参卦 on and
    // 错综 off, since the two share the place beside the main, mutual and changed columns.
    EXPECT_FALSE(one->state().showCuoZong);
    EXPECT_TRUE(prefs.get(settings::isCanGua));
    EXPECT_FALSE(prefs.get(settings::isZhbcz));
    // Main, mutual and changed plus the two 参卦 columns make five.
    EXPECT_EQ(one->band()->columns().size(), 5u);
    EXPECT_NE(one->band()->column(MeiHuaColumn::CanGua2), nullptr);
    // The pill shows its state; "长生" never changes colour.
    const QColor primary = f.ctx.theme().scheme.primary;
    EXPECT_EQ(one->switchPill(QStringLiteral("参卦"))->label()->palette().color(QPalette::WindowText), primary);
    EXPECT_EQ(one->switchPill(QStringLiteral("错综"))->label()->palette().color(QPalette::WindowText), ui::kGrey);
    // 错综 after 参卦 stores 参卦 off, so the next page opens with 错 综.
    press(one.get(), QStringLiteral("pill_错综"));
    EXPECT_FALSE(prefs.get(settings::isCanGua));
    // A second page on the same preferences shows that the choice was stored and not merely held
    // by the first page.
    auto next = f.page(numbers(3, 8, 5));
    EXPECT_NE(next->band()->column(MeiHuaColumn::Inverse), nullptr);
    EXPECT_EQ(next->band()->column(MeiHuaColumn::CanGua1), nullptr);
    auto* stages = next->openTwelveStages();
    ASSERT_NE(stages, nullptr);
    auto* table = qobject_cast<calview::TwelveStageTablePage*>(stages->content());
    ASSERT_NE(table, nullptr);
    // Checked while its sheet is open, the moment at which a pill with a state would have turned
    // to the primary colour.
    EXPECT_EQ(next->switchPill(QStringLiteral("长生"))->label()->palette().color(QPalette::WindowText), ui::kGrey);
}

TEST(MeiHuaDetailPageWidget, TheColourSwitchDrawsTheTrigramColoursOfTheSettings) {
    PageFixture f;
    // Only 离 gets a stored colour. In 火地晋 the top line must then be blue while the bottom line,
    // which belongs to 坤, still has its default, so both sources are seen in one chart.
    f.ctx.preferences().set(settings::dynamicColorLi, "#0000ff");
    auto page = f.page(numbers(3, 8, 5));  // 火地晋: 离 over 坤
    auto* main = page->band()->column(MeiHuaColumn::Main);
    EXPECT_EQ(main->lineColour(0), liuyaoui::themeTextColour(f.ctx.theme()));
    press(page.get(), QStringLiteral("pill_颜色"));
    EXPECT_TRUE(f.ctx.preferences().get(settings::isColor));
    // Fetched again because the press may have replaced the columns; the pointer from before the
    // switch is not relied on.
    main = page->band()->column(MeiHuaColumn::Main);
    EXPECT_EQ(main->lineColour(0).rgba(), 0xFF0000FFu);
    EXPECT_EQ(main->lineColour(5).rgba(), 0xFFC68B51u);
    // Drawn: the middle of the top bar is blue.
    QApplication::processEvents();
    const QImage img = main->grab().toImage();
    const QRectF top = main->lineCell(0);
    // Samples half a cell height left of the centre. The top line of 离 is unbroken, so the point
    // lies on the bar. The cell's coordinates are used directly as pixels, which needs a device
    // pixel ratio of 1.
    EXPECT_EQ(img.pixelColor(QPointF(top.center().x() - top.height() * 0.5, top.center().y()).toPoint()).rgba(),
              0xFF0000FFu);
}

TEST(MeiHuaDetailPageWidget, TheMenuStepsTwoHoursAndRestoresATimeCast) {
    PageFixture f;
    auto page = f.page(byTime());
    press(page->titleBar(), QStringLiteral("menuButton"));
    auto* menu = page->menu();
    ASSERT_NE(menu, nullptr);
    settle();
    press(menu, QStringLiteral("shiftForward"));
    press(menu, QStringLiteral("shiftForward"));
    // Two steps of two hours take 09:40 to 13:40. One step back gives 11:40, and restoring returns
    // to the requested time however many steps were taken.
    EXPECT_EQ(page->state().chart.castDate, cal::addSeconds(kAsked, 4 * 3600));
    EXPECT_TRUE(page->dateRow()->dateLabel()->text().contains(QStringLiteral("13:40")));
    EXPECT_EQ(page->menu(), menu);  // the steps keep the menu open
    press(menu, QStringLiteral("shiftBack"));
    EXPECT_EQ(page->state().chart.castDate, cal::addSeconds(kAsked, 2 * 3600));
    press(menu, QStringLiteral("restoreTime"));
    EXPECT_EQ(page->state().chart.castDate, kAsked);
    // 六爻 and 策轨数 show their parts and are stored.
    EXPECT_EQ(page->liuYaoBlock(), nullptr);
    press(menu, QStringLiteral("liuYaoEntry"));
    ASSERT_NE(page->liuYaoBlock(), nullptr);
    EXPECT_TRUE(page->liuYaoBlock()->isVisible());
    EXPECT_TRUE(f.ctx.preferences().get(settings::isShowLiuYao));
    press(menu, QStringLiteral("ceGuiEntry"));
    EXPECT_TRUE(page->ceGuiText().startsWith(QStringLiteral("策数 ")));
    // Dashes stand where there are no numbers, so the prefix alone would also match an empty
    // result.
    EXPECT_FALSE(page->ceGuiText().contains(QStringLiteral("--")));
    menu->closeSheet();
    settle();

    // Only a time cast has the steps.
    auto numbersPage = f.page(numbers(3, 8, 5));
    auto* other = numbersPage->openMenu();
    EXPECT_EQ(other->findChild<ui::AppButton*>(QStringLiteral("shiftForward")), nullptr);
    // Shows that the menu was filled, so the missing step button above is not just the sign of an
    // empty menu.
    EXPECT_NE(other->findChild<ui::AppButton*>(QStringLiteral("shareEntry")), nullptr);
    // A first cast without a moving line has no 策轨数 yet.
    auto still = f.page(selfSelect({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(still->ceGuiText(), QStringLiteral("策数 -- 轨数 --"));
}

TEST(MeiHuaDetailPageWidget, AColumnTapOpensTheTextsInASheetOrInline) {
    PageFixture f;
    auto page = f.page(numbers(1, 1, 1));  // 乾为天, bottom line moving
    auto* sheet = page->tapColumn(MeiHuaColumn::Main);
    ASSERT_NE(sheet, nullptr);
    auto* text = qobject_cast<HexagramTextPage*>(sheet->content());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->code(), QStringLiteral("111111"));
    const QStringList cards = text->cards()->cardTexts();
    ASSERT_EQ(cards.size(), 8);
    // Cards run from the judgement at 0 through the lines from the top down, so line n is card 7 -
    // n and the moving bottom line is card 6. 用九 follows at 7.
    EXPECT_TRUE(text->cards()->cardHighlighted(6));  // 初九
    EXPECT_TRUE(cards[7].startsWith(QStringLiteral("用九")));
    settle();
    shoot(page.get(), QStringLiteral("meihua_text_sheet.png"));
    text->close();
    // The sheet goes away through the event loop, so the test polls the overlay host until no
    // sheet is left under it, and text is not touched again.
    EXPECT_TRUE(norvak::testing::waitFor([&] { return ui::overlayHost(page.get())->findChildren<ui::BottomSheet*>().isEmpty(); }));

    // Inline: a tap changes the panel and opens no sheet; a switch brings the main hexagram back.
    f.ctx.preferences().set(settings::isYcDirectView, true);
    // The switch is set before this page is built, so it opens with the panel already in place of
    // the sheet.
    auto direct = f.page(numbers(1, 6, 5));  // 天水讼, fifth line moving
    ASSERT_NE(direct->infoPanel(), nullptr);
    EXPECT_EQ(direct->infoPanel()->cards()->titleText(), QStringLiteral("天水讼"));
    EXPECT_EQ(direct->tapColumn(MeiHuaColumn::Mutual), nullptr);
    // The expected name comes from the chart itself, so the check is that the panel follows the
    // tapped column, not that the mutual hexagram is calculated rightly.
    EXPECT_EQ(direct->infoPanel()->cards()->titleText(), QString::fromStdString(direct->state().chart.mutualName));
    EXPECT_TRUE(direct->infoPanel()->cards()->cardHighlighted(2));  // its fifth line, the second card from the top
    press(direct.get(), QStringLiteral("pill_错综"));
    EXPECT_EQ(direct->infoPanel()->cards()->titleText(), QStringLiteral("天水讼"));
}

TEST(MeiHuaDetailPageWidget, CopyAndShare) {
    PageFixture f;
    auto page = f.page(numbers(3, 8, 5));
    page->questionField()->setText(QStringLiteral("问近日求财可得否"));
    page->judgementField()->setText(QStringLiteral("断语不入图"));
    auto* menu = page->openMenu();
    settle();
    press(menu, QStringLiteral("copyEntry"));
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("复制成功")));
    // Compared with the text built from the same state, so the check is that the button copies
    // that text unchanged; its wording is not tested here.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), meiHuaCopyText(page->state(), false));
    settle();

    const QRegion part = page->chartPart();
    const QByteArray png = ui::captureBoundaryPng(page->chartArea(), part);
    ASSERT_FALSE(ui::decodeImageBytes(png).isNull());
    // The region is in the coordinates of chartArea, so each widget's rectangle is mapped there
    // first; geometry() would be relative to the widget's own parent.
    const auto rectOf = [&](QWidget* w) { return QRect(w->mapTo(page->chartArea(), QPoint(0, 0)), w->size()); };
    EXPECT_TRUE(part.intersects(rectOf(page->questionField())));
    // The judgement is left out of the shared picture while the question is in it. Both fields
    // were filled above, so an empty field cannot be the reason.
    EXPECT_FALSE(part.intersects(rectOf(page->judgementField())));
    EXPECT_TRUE(part.contains(rectOf(page->band()).center()));
    EXPECT_NE(page->shareChart(), nullptr);
    settle();
    shoot(page.get(), QStringLiteral("meihua_share_sheet.png"));

    // A capture that yields nothing shows a toast and opens no sheet.
    MeiHuaPageArgs args;
    args.castRequest = meiHuaCastRequestJson(numbers(3, 8, 5));
    MeiHuaDetailPage hidden(f.ctx, args, nullptr, [] { return kOpened; });
    // A chart area of no size gives the capture nothing to draw, which forces the failure path
    // without a fake.
    hidden.chartArea()->resize(0, 0);
    // The copy has already left a toast in the list, so the failure is recognised by growth and
    // not by the list being non-empty.
    const int before = int(f.toasts.size());
    EXPECT_EQ(hidden.shareChart(), nullptr);
    EXPECT_GT(f.toasts.size(), before);
}

TEST(MeiHuaDetailPageWidget, SavingSignedOutOpensTheSignInPromptAndSendsNothing) {
    norvak::testing::CannedHttpServer peer;
    norvak::testing::ClientHarness h(peer.root(), 2000);
    cases::BijiController biji(*h.env);
    PageFixture f;
    // Overrides the signed-in state the fixture starts with: an empty stored token counts as
    // signed out. It is set before the page is built.
    f.ctx.setStoredTokenReader([] { return std::string(); });
    auto page = f.page(numbers(3, 8, 5), true, &biji);
    press(page.get(), QStringLiteral("saveButton"));
    settle();
    auto* prompt = ui::overlayHost(page.get())->findChild<ui::ModalDialog*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), QStringLiteral("提示"));
    EXPECT_FALSE(page->saveInFlight());
    // Read after the event loop has run, so a request started by the press would have had time to
    // arrive.
    EXPECT_TRUE(peer.requests.empty());
}

TEST(MeiHuaDetailPageWidget, TheInsertCarriesMethodThreeWithItsKeysInOrderAndTheSecondSaveUpdates) {
    norvak::testing::CannedHttpServer peer;
    // The number in "data" is the new case's id; the page must take it over as its caseId, and the
    // second save depends on it.
    peer.body = R"({"msg":"保存成功","code":200,"succeed":true,"data":77})";
    norvak::testing::ClientHarness h(peer.root(), 2000);
    cases::BijiController biji(*h.env);
    PageFixture f;
    auto page = f.page(numbers(3, 8, 5), true, &biji);
    page->questionField()->setText(QStringLiteral("问事"));
    press(page.get(), QStringLiteral("saveButton"));
    ASSERT_TRUE(waitFor([&] { return page->state().caseId == 77; }));
    ASSERT_EQ(peer.requests.size(), 1u);
    const Json insert = Json::parse(peer.requests[0].body.toStdString());
    std::vector<std::string> keys, infoKeys;
    for (auto it = insert.begin(); it != insert.end(); ++it) keys.push_back(it.key());
    // The request's own keys in their order, then the name the creation gives its case.
    EXPECT_EQ(keys, (std::vector<std::string>{"dataType", "wenShi", "duanYu", "caseInfo", "saveKey"}));
    EXPECT_EQ(insert["dataType"], 3);
    EXPECT_EQ(insert["wenShi"], "问事");
    const Json& info = insert["caseInfo"];
    for (auto it = info.begin(); it != info.end(); ++it) infoKeys.push_back(it.key());
    EXPECT_EQ(infoKeys, (std::vector<std::string>{"dy", "id", "n1", "n2", "n3", "sc", "sg", "xg", "dyl", "shi", "time",
                                                  "type"}));
    EXPECT_EQ(info["sg"], "3");
    EXPECT_EQ(info["dyl"], Json::array({0, 1, 0, 0, 0, 0}));

    page->judgementField()->setText(QStringLiteral("断语"));
    press(page.get(), QStringLiteral("saveButton"));
    // The peer records the request before the page has handled the reply, so the test waits for
    // both; otherwise it could end with the save still running.
    ASSERT_TRUE(waitFor([&] { return peer.requests.size() == 2 && !page->saveInFlight(); }));
    // The raw bytes are compared, which fixes key order and spacing too. An update carries the id
    // and the two texts but no caseInfo, so the stored cast cannot change.
    EXPECT_EQ(peer.requests[1].body, QByteArray(R"({"caseId":77,"wenShi":"问事","duanYu":"断语"})"));
}

TEST(MeiHuaDetailPageWidget, NotesFieldsGrowBetweenTheirLineCounts) {
    PageFixture f;
    // The page is a temporary that lives until the end of the whole statement, so the fields are
    // still there while they are measured.
    EXPECT_EQ(norvak::testing::notesFieldLimits<chartkit::CaseTextField>(f.page().get()),
              (std::array<int, 6>{1, 10, 250, 1, 25, 510}));
}

// One server process serves the whole suite, so another test added here may meet what earlier ones
// stored; its own account keeps its case counts independent. A failed start ends each test in
// SetUp, before its body runs.
class MeiHuaCaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new norvak::testing::CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()); }
    // Returns void because ASSERT_TRUE needs that. A timeout fails the test but returns only from
    // this helper; the caller carries on, and its own size check is what stops it.
    static void loadList(cases::BijiController& biji) {
        records::CaseListQuery query;
        query.dataType = kMeiHuaMethodCode;
        bool loaded = false;
        // The reply's content is ignored here; the callback just marks its arrival, and the tests
        // then read the controller's shownCases().
        biji.fetchCasePage(query, [&](const auto&) { loaded = true; });
        ASSERT_TRUE(waitFor([&] { return loaded; }));
    }
    static inline norvak::testing::CaseServerProcess* server_ = nullptr;
};

TEST_F(MeiHuaCaseServer, SaveListReopenUpdate) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "meihua1@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;

    // A time cast, stepped two hours on before it is saved twice: one create, then an update.
    auto page = f.page(byTime(), true, &biji);
    page->shiftTimeForward();
    // A copy, taken at 11:40 after one step. The page is stepped on again later, and the stored
    // case must still match this chart.
    const auto saved = page->state().chart;
    page->questionField()->setText(QStringLiteral("问事一"));
    press(page.get(), QStringLiteral("saveButton"));
    EXPECT_TRUE(page->saveInFlight());
    // If this press started a second create, the list below would hold two cases instead of one.
    press(page.get(), QStringLiteral("saveButton"));  // ignored while the first is on its way
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    const auto id = page->state().caseId;
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    page->judgementField()->setText(QStringLiteral("断语一"));
    // Moves the page to 13:40 before the update, so the caseInfo comparison below would fail if an
    // update sent the current chart.
    page->shiftTimeForward();  // a later recast changes nothing stored
    press(page.get(), QStringLiteral("saveButton"));
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->state().caseId, id);

    loadList(biji);
    ASSERT_EQ(biji.shownCases().size(), 1u);
    // Refers into the controller's own list, so it is read before the list is loaded again.
    const auto& listed = biji.shownCases()[0];
    EXPECT_EQ(listed.caseId, id);
    EXPECT_EQ(listed.dataType, kMeiHuaMethodCode);
    EXPECT_EQ(listed.wenShi, "问事一");
    EXPECT_EQ(listed.duanYu, "断语一");
    EXPECT_EQ(listed.caseInfo, Json(saved.caseRecord.toJson()));

    // Reopened from the list: first the start state, then the stored inputs recast.
    auto reopened = f.page(std::nullopt, true, &biji, id);
    EXPECT_EQ(reopened->state().chart.castDate, kOpened);
    EXPECT_EQ(reopened->band()->column(MeiHuaColumn::Main)->nameText(), QStringLiteral("乾为天"));
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    const auto& again = reopened->state().chart;
    EXPECT_EQ(again.castDate, saved.castDate);
    EXPECT_EQ(again.mainName, saved.mainName);
    EXPECT_EQ(again.changedName, saved.changedName);
    EXPECT_EQ(again.movingLines, saved.movingLines);
    EXPECT_EQ(again.caseRecord.time, saved.caseRecord.time);
    EXPECT_EQ(reopened->modeCaptionText(), QStringLiteral("时间排盘"));
    EXPECT_EQ(reopened->questionField()->text(), QStringLiteral("问事一"));
    EXPECT_EQ(reopened->judgementField()->text(), QStringLiteral("断语一"));

    // Saving the reopened case updates it; the list entry takes the texts as saved.
    reopened->judgementField()->setText(QStringLiteral("断语二"));
    press(reopened.get(), QStringLiteral("saveButton"));
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    EXPECT_EQ(reopened->state().caseId, id);
    // Checked before the reload, so the new text comes from the controller's list being changed in
    // place; the check after loadList then shows that the server has it too.
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语二");
    loadList(biji);
    ASSERT_EQ(biji.shownCases().size(), 1u);
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语二");
}
