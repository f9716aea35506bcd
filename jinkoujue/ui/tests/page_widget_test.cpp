// The chart page as widgets, offscreen: a page built from a request, taps on the palace views, the
// action sheet with its steps, copy and share, renders to PNG, and save → list → reopen → update against
// the local case server.
#include <array>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "calendarviews/ChartHeader.h"
#include "cases/BijiController.h"
#include "chartkit/CaseTextField.h"
#include "client/ApiEndpoints.h"
#include "jinkoujue/copy_text.h"
#include "jinkoujue_ui/JinKouJueDetailPage.h"
#include "jinkoujue_ui/PalaceViews.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/ShareImage.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::jinkouui;
using norvak::testing::waitFor;
using records::Json;

namespace {

// The clock passed to the pages built here. A page given no request opens on this moment, and it
// differs from kAsked, so a check on castDate tells the opening chart from a requested one.
const cal::DateTime kOpened{2024, 7, 10, 8, 5, 0};
// The moment in the requests. At 9:40, two steps of two hours stay within the same day, ending at
// 13:40.
const cal::DateTime kAsked{2024, 3, 18, 9, 40, 0};

// The request of the input panel's 时间 tab: 月将 亥, 地分 午, 年命一 ticked (男, 庚午).
jkj::JinKouJueCastRequest timeRequest() {
    jkj::JinKouJueCastRequest r;
    r.dateTime = kAsked;
    r.type = jkj::kCastByTime;
    // Branches count from 子 as 0, so 亥 is 11; the 地分 below counts the same way, 午 being 6.
    r.canShu.monthWillIdx = 11;
    // The order is sex, stem, branch: 1 is 男, stem 6 is 庚 counted from 甲 as 0, and branch 6 is 午.
    r.canShu.guazhu1 = std::vector<int>{1, 6, 6};
    // An empty list stands for a second querent who was not given.
    r.canShu.guazhu2 = std::vector<int>{};
    r.isSelectedNm1 = true;
    r.selectedIndexes = {0, 4, 3, 3, 6, 10, 7, 5};
    r.dfIndex = 6;
    return r;
}

jkj::JinKouJueCastRequest ganZhiRequest() {
    // Starting from the time request keeps the month general 亥 and the querent 庚午, which the
    // header check reads later.
    jkj::JinKouJueCastRequest r = timeRequest();
    r.type = jkj::kCastByGanZhi;
    // Four pillars as stem and branch pairs for year, month, day and hour: 0,0 is 甲子, 2,2 is 丙寅,
    // 4,4 is 戊辰 and 8,0 is 壬子.
    r.canShu.dry = {0, 0, 2, 2, 4, 4, 8, 0};
    r.selectedIndexes = {0, 0, 2, 2, 4, 4, 8, 0};
    // Index 5 is 巳, whose palace is cell 0 of the grid, so a page built from this request starts
    // with that cell selected.
    r.dfIndex = 5;
    return r;
}

// Tests declare this fixture before the pages they build, so the pages are destroyed first and the
// context they were given outlives them. Pages from one fixture share its preferences, which is
// how a choice made on one page reaches the next.
struct PageFixture : norvak::testing::ChartPageContext {
    PageFixture() : ChartPageContext(/*signedIn=*/true) {}
    // Without a request the page opens on the clock's moment, and with a caseId as well it goes on
    // to fetch that case. The navigated flag decides between a page with a title bar and an
    // embedded one. The controller may be null for tests that do not save.
    std::unique_ptr<JinKouJueDetailPage> page(std::optional<jkj::JinKouJueCastRequest> request = timeRequest(),
                                              bool navigated = true, cases::BijiController* cases = nullptr,
                                              std::int64_t caseId = 0, QSize size = {1280, 768}) {
        JinKouJuePageArgs args;
        args.isNavigated = navigated;
        args.caseId = caseId;
        if (request) args.castRequest = jinKouJueCastRequestJson(*request);
        auto p = std::make_unique<JinKouJueDetailPage>(ctx, args, cases, [] { return kOpened; });
        // The page is shown before it is returned, because the tests depend on its layout and
        // visibility: taps are aimed at cell rectangles and isVisible needs a shown parent.
        norvak::testing::showPage(p.get(), size, false);
        return p;
    }
};

// The pictures are for looking at; no test here compares them with a stored image. A repeated name
// goes to the same path, so loops put the varying part into the name.
void shoot(QWidget* w, const QString& name) { norvak::testing::shootInto(QStringLiteral(JINKOU_UI_SHOT_DIR), w, name); }

// The point is in the widget's own coordinates. Pending events are processed before returning, so
// callers can check the result of the tap at once.
void click(QWidget* w, QPointF at) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.toPoint());
    QApplication::processEvents();
}

using norvak::testing::press;

}  // namespace

// Makes eight pictures: two sizes by two themes by two views. It states no expectations of its
// own, so it guards against failures while building and drawing.
TEST(JinKouJueDetailPageWidget, RendersTheGridAndTheSinglePalaceLightAndDark) {
    for (QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
        for (bool dark : {false, true}) {
            // A fresh fixture for each combination keeps preferences from one round out of the
            // next.
            PageFixture f;
            f.ctx.setDarkTheme(dark);
            auto page = f.page(timeRequest(), true, nullptr, 0, size);
            page->questionField()->setPlainText(QStringLiteral("问近日求财可得否"));
            // Gives for example dark_1280x768, so no picture overwrites another.
            const QString tag = QStringLiteral("%1_%2x%3").arg(dark ? "dark" : "light").arg(size.width()).arg(size.height());
            shoot(page.get(), QStringLiteral("jinkou_grid_%1.png").arg(tag));
            page->setSinglePalaceView(true);
            shoot(page.get(), QStringLiteral("jinkou_single_%1.png").arg(tag));
            page->setSinglePalaceView(false);
        }
    }
}

namespace {

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// text difference when the expected text is not empty.
std::string readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

// Compares with a golden file; NORVAK_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const char* name, const std::string& text) {
    const QString path = QStringLiteral(JINKOU_UI_GOLDEN_DIR) + QLatin1Char('/') + QString::fromLatin1(name);
    // Rewriting falls through to the comparison below, which then reads back what was just
    // written.
    if (qEnvironmentVariableIsSet("NORVAK_UPDATE_GOLDEN")) {
        // The file object ends with this block, which flushes and closes it before readFile opens
        // the same path.
        QFile f(path);
        // ASSERT needs a function returning void, and its failure leaves this helper but not the
        // calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(text));
    }
    EXPECT_EQ(text, readFile(path)) << name;
}

// A pixel of a cell away from its characters and border.
QColor cellFill(JinKouJuePalaceGrid* grid, int cell) {
    // Grabbing draws the widget anew, so the colour reflects the current selection without waiting
    // for a paint event. Widget coordinates are used as image pixels, which matches at a device
    // pixel ratio of 1.
    const QImage image = grid->grab().toImage();
    const QRectF r = grid->cellRect(cell);
    return image.pixelColor(QPointF(r.right() - 12, r.bottom() - 12).toPoint());
}

}  // namespace

// Checks the same chart before and after one tap, in both themes. The selection moves from cell 0
// to cell 14, and the two cells must swap their fill colours while the text below follows the new
// palace.
TEST(JinKouJueDetailPageWidget, ABuiltPageShowsItsRequestAndATapSelectsAPalace) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        PageFixture f;
        f.ctx.setDarkTheme(dark);
        auto page = f.page(ganZhiRequest());
        const AppTheme& t = f.ctx.theme();
        auto* grid = page->palaceGrid();
        ASSERT_TRUE(grid->isVisible());
        EXPECT_FALSE(page->singlePalace()->isVisible());
        // The 地分 巳 stands in the top-left cell, drawn selected.
        EXPECT_EQ(grid->selectedCell(), 0);
        EXPECT_EQ(grid->selectedPalace().diFenZhi, "巳");
        // The selected cell is filled with the theme's line colour and the others with
        // primaryContainer; sampling one of each catches a highlight that was not drawn or not
        // cleared.
        EXPECT_EQ(cellFill(grid, 0), ui::themeLineColor(t));
        EXPECT_EQ(cellFill(grid, 14), t.scheme.primaryContainer);
        // A cast by given pillars has no date row; the header shows its pillars and cast type.
        EXPECT_EQ(page->dateRow(), nullptr);
        const QStringList header = page->headerText().split(QLatin1Char('\n'));
        // Three lines are needed because the checks below index them directly. The fourth is read
        // with value(3), which yields an empty string when it is missing and so fails the
        // comparison without going out of range.
        ASSERT_GE(header.size(), 3);
        EXPECT_TRUE(header[0].startsWith(QStringLiteral("甲子"))) << header[0].toStdString();
        EXPECT_EQ(header[1], QStringLiteral("四大空亡  水"));  // the day 戊辰 lies in the 甲子 decade
        EXPECT_EQ(header[2], QStringLiteral("干支起课  月将  亥"));
        EXPECT_EQ(header.value(3), QStringLiteral("年命一 男 庚午  行年 ") +
                                       QString::fromStdString(page->state().chart.chart.nianMingRow1[3]));

        // A tap on the 子 cell selects it and shows that palace's 神煞.
        click(grid, grid->cellRect(14).center());
        EXPECT_EQ(page->state().chart.chart.selectedCell, 14);
        EXPECT_EQ(grid->selectedCell(), 14);
        EXPECT_EQ(grid->selectedPalace().diFenZhi, "子");
        EXPECT_EQ(cellFill(grid, 14), ui::themeLineColor(t));
        EXPECT_EQ(cellFill(grid, 0), t.scheme.primaryContainer);
        // Taken after the tap, so these lists belong to the 子 palace and not to the one the page
        // opened on.
        const auto& c = page->state().chart.chart;
        QStringList expected;
        const std::pair<const char*, const std::vector<std::string>*> rows[] = {
            {"人煞", &c.renSha}, {"贵煞", &c.guiSha}, {"将煞", &c.jiangSha},
            {"地煞", &c.diSha},  {"三动", &c.sanDong}, {"五动", &c.wuDong}};
        for (const auto& [label, list] : rows) {
            // A list without names gets no line at all, not a bare label.
            if (list->empty()) continue;
            QStringList names;
            for (const auto& n : *list) names << QString::fromStdString(n);
            // One space follows the label and two separate the names, in the exact form the panel
            // must show.
            expected << QString::fromUtf8(label) + QLatin1Char(' ') + names.join(QStringLiteral("  "));
        }
        EXPECT_EQ(page->shenShaText(), expected.join(QLatin1Char('\n')));
        // If all six lists were empty, the comparison above would hold between two empty texts;
        // this makes sure that there is content.
        EXPECT_TRUE(page->shenShaText().contains(QStringLiteral("地煞")));
        if (!dark) shoot(page.get(), QStringLiteral("jinkou_ganzhi_zi_selected.png"));
    }
}

TEST(JinKouJueDetailPageWidget, TheCentreBoxAndTheSinglePalaceSwitchTheViewAndTheChoiceIsKept) {
    PageFixture f;
    auto page = f.page();
    auto* grid = page->palaceGrid();
    // Cell 3 is 申, while a new page for this request selects cell 1, 午. The check on the single
    // view below therefore cannot pass by the default selection.
    click(grid, grid->cellRect(3).center());
    ASSERT_EQ(page->state().chart.chart.selectedCell, 3);
    click(grid, grid->centreBox().center());
    EXPECT_TRUE(page->state().isSingle);
    EXPECT_TRUE(page->singlePalace()->isVisible());
    EXPECT_FALSE(grid->isVisible());
    // The choice must already be in the preferences here, since the next page reads it while the
    // first is still open.
    EXPECT_TRUE(f.ctx.preferences().get(settings::isSingle));
    // The single view shows the palace selected in the grid.
    EXPECT_EQ(page->singlePalace()->palace().diFenZhi, "申");

    // The next page opens in the single view; a tap on it returns to the grid.
    auto next = f.page();
    EXPECT_TRUE(next->singlePalace()->isVisible());
    click(next->singlePalace(), next->singlePalace()->rect().center());
    EXPECT_FALSE(next->state().isSingle);
    EXPECT_TRUE(next->palaceGrid()->isVisible());
    EXPECT_FALSE(f.ctx.preferences().get(settings::isSingle));
}

TEST(JinKouJueDetailPageWidget, TheActionSheetStepsTwoHoursAndRestoresTheRequestedMoment) {
    PageFixture f;
    auto page = f.page();
    // Moves the selection away from the 地分's cell, so that finding it back on cell 1 after the
    // steps proves that they select it again.
    click(page->palaceGrid(), page->palaceGrid()->cellRect(15).center());
    press(page->titleBar(), "menuButton");
    auto* sheet = page->actionSheet();
    ASSERT_NE(sheet, nullptr);
    // Gives the sheet time to finish opening before it is pictured.
    QTest::qWait(300);
    shoot(page.get(), QStringLiteral("jinkou_action_sheet.png"));
    press(sheet, "shiftForward");
    press(sheet, "shiftForward");
    // Two steps of two hours add 4 × 3600 seconds: 9:40 becomes 13:40.
    EXPECT_EQ(page->state().chart.chart.castDate, cal::addSeconds(kAsked, 4 * 3600));
    EXPECT_TRUE(page->headerText().startsWith(QStringLiteral("2024年3月18日")));
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("13:40")));
    // Each step selects the 地分's palace again; the sheet stays open for the next.
    EXPECT_EQ(page->palaceGrid()->selectedCell(), 1);
    // Comparing the pointer shows that it is the same sheet, not one closed and opened again.
    EXPECT_EQ(page->actionSheet(), sheet);
    press(sheet, "shiftBack");
    EXPECT_EQ(page->state().chart.chart.castDate, cal::addSeconds(kAsked, 2 * 3600));
    press(sheet, "restoreTime");
    // The chart stood two hours past the request, so one press must go straight back to the
    // requested moment, not one step.
    EXPECT_EQ(page->state().chart.chart.castDate, kAsked);
    // The record that a save would send has to move with the chart; it holds the time in
    // milliseconds since the epoch.
    EXPECT_EQ(page->state().chart.chart.caseRecord.time, cal::toEpochMs(kAsked));

    // The entry names the other view; choosing it closes the sheet and switches.
    auto* view = sheet->findChild<ui::AppButton*>(QStringLiteral("viewEntry"));
    ASSERT_NE(view, nullptr);
    // The grid is on screen now, so the entry offers the single palace, 单宫; after the switch it
    // offers 多宫.
    EXPECT_EQ(view->label()->text(), QStringLiteral("单宫"));
    view->click();
    // The sheet goes away later than the click, so the test waits for the page to drop it. The
    // earlier sheet pointer must not be used after this.
    EXPECT_TRUE(waitFor([&] { return page->actionSheet() == nullptr; }));
    EXPECT_TRUE(page->state().isSingle);
    auto* again = page->openActionSheet();
    EXPECT_EQ(again->findChild<ui::AppButton*>(QStringLiteral("viewEntry"))->label()->text(), QStringLiteral("多宫"));
    again->closeSheet();
    EXPECT_TRUE(waitFor([&] { return page->actionSheet() == nullptr; }));

    // A chart of given pillars has no steps; embedded, the date row's button opens the sheet.
    auto pillars = f.page(ganZhiRequest(), false);
    // An embedded page has no title bar and so no menu button, which is why the sheet is opened by
    // a direct call.
    EXPECT_EQ(pillars->titleBar(), nullptr);
    auto* ganZhiSheet = pillars->openActionSheet();
    EXPECT_EQ(ganZhiSheet->findChild<ui::AppButton*>(QStringLiteral("shiftForward")), nullptr);
    // Finding the copy entry shows that the sheet was filled, so the missing step button is a real
    // omission and not an empty sheet.
    EXPECT_NE(ganZhiSheet->findChild<ui::AppButton*>(QStringLiteral("copyEntry")), nullptr);
    auto embedded = f.page(timeRequest(), false);
    auto* row = qobject_cast<calview::DateRow*>(embedded->dateRow());
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->sideButton(), nullptr);
    row->sideButton()->click();
    // Lets the click's pending events run before the page is asked for its sheet.
    QApplication::processEvents();
    EXPECT_NE(embedded->actionSheet(), nullptr);
    // Opened by route, the title bar has the menu and the date row has no button.
    EXPECT_EQ(qobject_cast<calview::DateRow*>(page->dateRow())->sideButton(), nullptr);
}

TEST(JinKouJueDetailPageWidget, CopyPutsTheChartTextOnTheClipboard) {
    PageFixture f;
    auto page = f.page();
    page->questionField()->setPlainText(QStringLiteral("问近日求财可得否"));
    click(page->palaceGrid(), page->palaceGrid()->cellRect(12).center());  // the 寅 palace
    press(page->titleBar(), "menuButton");
    press(page->actionSheet(), "copyEntry");
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("复制成功")));
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    // The golden file pins the wording of the text, while the comparison below ties the page to
    // the library function. Together they tell a changed text from a page that passes the wrong
    // chart or question.
    expectGolden("copy_time_cast_yin_palace.txt", copied);
    EXPECT_EQ(copied, *jkj::jinKouJueCopyText(page->state().chart, "问近日求财可得否"));
}

// Runs once for each view, since the region that makes up the picture depends on what is on
// screen.
TEST(JinKouJueDetailPageWidget, ShareShowsTheChartPartAsAPicture) {
    for (bool single : {false, true}) {
        SCOPED_TRACE(single);
        PageFixture f;
        // Set before the page is built, because a page takes its view from the preference when it
        // opens.
        f.ctx.preferences().set(settings::isSingle, single);
        auto page = f.page();
        page->judgementField()->setPlainText(QStringLiteral("断语不入图"));
        // The region is in chartArea's coordinates, so the judgement field is mapped into the same
        // ones before the two are compared.
        const QRegion part = page->chartPart();
        const QByteArray png = ui::captureBoundaryPng(page->chartArea(), part);
        // Decoding the bytes again proves that they form a whole image, beyond the signature
        // checked below.
        const QImage picture = ui::decodeImageBytes(png);
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        // The picture has the size of the region's bounding rectangle, one pixel for each widget
        // unit.
        EXPECT_EQ(picture.size(), part.boundingRect().size());
        // The judgement field lies outside the part: left out of the picture.
        const QRect judgement(page->judgementField()->mapTo(page->chartArea(), QPoint(0, 0)),
                              page->judgementField()->size());
        EXPECT_FALSE(part.intersects(judgement));
        press(page->titleBar(), "menuButton");
        press(page->actionSheet(), "shareEntry");
        // The share sheet opens over the action sheet, which stays beneath it.
        EXPECT_EQ(ui::overlayHost(page.get())->findChildren<ui::BottomSheet*>().size(), 2);
        // Lets the second sheet settle before its picture is taken.
        QTest::qWait(400);
        if (!single) shoot(page.get(), QStringLiteral("jinkou_share_sheet.png"));
        // Composed from the bytes captured before any sheet opened, so neither sheet can appear in
        // the saved picture.
        const QImage composed = ui::composeShareImage(png, {}, f.ctx.theme().scheme.primaryContainer,
                                                      QStringLiteral("金口诀排盘"), false, false);
        ASSERT_FALSE(composed.isNull());
        QDir().mkpath(QStringLiteral(JINKOU_UI_SHOT_DIR));
        composed.save(QStringLiteral(JINKOU_UI_SHOT_DIR) + (single ? QStringLiteral("/jinkou_share_single.png")
                                                                   : QStringLiteral("/jinkou_share_grid.png")));
    }
}

TEST(JinKouJueDetailPageWidget, ThePillarBlockSwitchesItsLayoutUnlessItHoldsPlaceholders) {
    PageFixture f;
    auto page = f.page();
    // The block must start unlabelled, otherwise the tap below would switch the labels off and the
    // test would check the wrong direction.
    ASSERT_FALSE(page->chartHeader()->labelled());
    page->chartHeader()->tap();
    EXPECT_TRUE(page->chartHeader()->labelled());
    EXPECT_TRUE(f.ctx.preferences().get(settings::isSiZhiRC));
    shoot(page.get(), QStringLiteral("jinkou_grid_labelled_pillars.png"));

    // A stored case cast from five given indexes holds "某" where nothing was given.
    auto five = f.page(std::nullopt);
    // The record of a freshly opened page serves as a valid base, with just the cast type and the
    // pillar indexes replaced.
    jkj::JinKouJueCaseRecord record = five->state().chart.chart.caseRecord;
    record.type = jkj::kCastByGanZhi;
    // Five indexes instead of eight leave some stems unknown. The first, 0, shows as 子, and its
    // missing stem as 某, giving the 某子 that the header begins with.
    record.dry = {0, 2, 4, 4, 0};
    records::CaseRecord c;
    c.caseInfo = record.toJson();
    // A result that tests false means the case was accepted. This changes the page's state, and
    // the refresh after it brings the widgets into line.
    ASSERT_FALSE(applyReopenedCase(five->mutableState(), c, {}));
    five->refresh();
    ASSERT_TRUE(five->chartHeader()->labelled());
    // A block that could switch would go back to unlabelled on this tap, as the first page's did
    // in the other direction. Staying labelled is the proof that placeholders hold it.
    five->chartHeader()->tap();
    EXPECT_TRUE(five->chartHeader()->labelled());
    EXPECT_TRUE(five->headerText().startsWith(QStringLiteral("某子")));
}

// Saving without a token must stop before the network. The local server records what reaches it,
// so an empty list shows that nothing was sent.
TEST(JinKouJueDetailPageWidget, SavingSignedOutOpensTheSignInPromptAndSendsNothing) {
    norvak::testing::CannedHttpServer peer;
    norvak::testing::ClientHarness h(peer.root(), 2000);
    cases::BijiController biji(*h.env);
    PageFixture f;
    // The fixture starts signed in; an empty token turns the context into a signed-out one.
    f.ctx.setStoredTokenReader([] { return std::string(); });
    auto page = f.page(timeRequest(), true, &biji);
    press(page.get(), "saveButton");
    // Leaves time for the prompt to appear and for a request sent by mistake to arrive, so the
    // empty list below means something.
    QTest::qWait(300);
    auto* prompt = ui::overlayHost(page.get())->findChild<ui::ModalDialog*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), QStringLiteral("提示"));
    EXPECT_FALSE(page->saveInFlight());
    EXPECT_TRUE(peer.requests.empty());
}

TEST(JinKouJueDetailPageWidget, NotesFieldsGrowBetweenTheirLineCounts) {
    PageFixture f;
    // The page is a temporary that lives until this expression ends, long enough for its limits to
    // be read into the array. The 250 is the question field's length cap, which the long question
    // test goes past.
    EXPECT_EQ(norvak::testing::notesFieldLimits<chartkit::CaseTextField>(f.page().get()),
              (std::array<int, 6>{1, 20, 250, 1, 50, 510}));
}

// One server process serves all the tests of this class, and what they store stays there while it
// runs. Each test therefore signs up under its own address, which lets it expect a list holding
// just its own cases.
class JinKouJueCaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new norvak::testing::CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // A fatal failure here keeps the test body from running against a server that did not start.
    void SetUp() override { ASSERT_TRUE(server_->started()); }
    // Stores a case directly through the controller, without a page, so that tests can use
    // contents no page would produce. It returns the new id, -1 if the reply carries none, or 0 if
    // no reply came in time; callers require a value above 0.
    static std::int64_t insert(cases::BijiController& biji, const std::string& question, const Json& info) {
        std::int64_t id = 0;
        biji.insertCase(cases::BijiController::caseSaveBody(jkj::kJinKouJueMethodCode, question, "", info),
                        [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
        waitFor([&] { return id != 0; });
        return id;
    }
    // Waits until the controller has its reply, whatever it holds; the callers then check
    // shownCases. A failed ASSERT leaves this helper but not the test.
    static void loadList(cases::BijiController& biji) {
        records::CaseListQuery query;
        query.dataType = jkj::kJinKouJueMethodCode;
        bool loaded = false;
        biji.fetchCasePage(query, [&](const auto&) { loaded = true; });
        ASSERT_TRUE(waitFor([&] { return loaded; }));
    }
    static inline norvak::testing::CaseServerProcess* server_ = nullptr;
};

// Follows one case through its whole life: created, updated, listed, reopened, updated again from
// the reopened page, and finally closed while a reply is still due.
TEST_F(JinKouJueCaseServer, SaveListReopenUpdate) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "jinkou1@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;

    // A 干支 chart saved twice: one create, then an update of the same case.
    auto page = f.page(ganZhiRequest(), true, &biji);
    // Selects 子 although the request's 地分 is 巳, to show later that the tapped palace is not part
    // of what is stored.
    click(page->palaceGrid(), page->palaceGrid()->cellRect(14).center());
    page->questionField()->setPlainText(QStringLiteral("问事一"));
    press(page.get(), "saveButton");
    // The flag must be set within the press itself, before any reply, since it is what makes the
    // second press harmless.
    EXPECT_TRUE(page->saveInFlight());
    press(page.get(), "saveButton");  // ignored while the first is on its way
    // The id comes with the server's reply. From then on the page belongs to that case and the
    // next save updates it.
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    const auto id = page->state().caseId;
    EXPECT_FALSE(page->saveInFlight());
    page->judgementField()->setPlainText(QStringLiteral("断语一"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->state().caseId, id);
    EXPECT_EQ(ui::visibleToastDuration(page.get()), 1000);

    loadList(biji);
    // A single entry after three presses shows that the ignored press made no second case and that
    // the later save replaced the first one's contents.
    ASSERT_EQ(biji.shownCases().size(), 1u);
    // A reference into the controller's list, used up before anything below can change that list.
    const auto& listed = biji.shownCases()[0];
    EXPECT_EQ(listed.caseId, id);
    EXPECT_EQ(listed.dataType, jkj::kJinKouJueMethodCode);
    EXPECT_EQ(listed.wenShi, "问事一");
    EXPECT_EQ(listed.duanYu, "断语一");
    EXPECT_EQ(listed.caseInfo, Json(page->state().chart.chart.caseRecord.toJson()));

    // Reopened from the list: first the chart of the moment, then the stored inputs recast.
    auto reopened = f.page(std::nullopt, true, &biji, id);
    // Checked before waiting for the reply, while the page still shows the chart of its own clock.
    EXPECT_EQ(reopened->state().chart.chart.castDate, kOpened);
    // The opened case is set once the reply has been handled, so the comparisons below see the
    // recast chart.
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    const auto& again = reopened->state().chart.chart;
    EXPECT_EQ(again.castTypeLabel, "干支起课");
    EXPECT_EQ(again.baziList, page->state().chart.chart.baziList);
    EXPECT_EQ(again.caseRecord, page->state().chart.chart.caseRecord);
    EXPECT_EQ(again.selectedCell, 0);  // the stored 地分 巳, not the palace tapped before saving
    EXPECT_EQ(reopened->questionField()->toPlainText(), QStringLiteral("问事一"));
    EXPECT_EQ(reopened->judgementField()->toPlainText(), QStringLiteral("断语一"));
    EXPECT_EQ(reopened->state().problem, "");
    shoot(reopened.get(), QStringLiteral("jinkou_reopened.png"));

    // An update from the reopened page replaces the list's entry found by its caseId.
    reopened->mutableState().caseListIndex = 5;  // a stale position: the id decides
    reopened->questionField()->setPlainText(QStringLiteral("问事二"));
    press(reopened.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    ASSERT_EQ(biji.shownCases().size(), 1u);
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问事二");
    // The judgement was not touched on the reopened page, so it must come back with the save
    // unchanged.
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语一");

    // A reply that arrives after the page closed is dropped.
    auto closing = f.page(std::nullopt, true, &biji, id);
    // Destroys the page while its request is still out. The wait after it lets the reply arrive;
    // the check is that nothing breaks when it does.
    closing.reset();
    QTest::qWait(300);
}

// A question written elsewhere may be as long as the server takes, past what the field lets one type: the
// reopened page shows all of it and a save from there sends all of it back.
TEST_F(JinKouJueCaseServer, AQuestionPastTheFieldsCapSurvivesReopenAndSave) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "jinkou-long@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;
    // 500 units, with a character of two units across the field's cap of 250.
    const QString question = QString(249, QChar(u'问')) + QStringLiteral("😀") + QString(249, QChar(u'事'));
    // The text is 249 + 2 + 249 = 500 units, and the emoji takes units 250 and 251, so a cut at
    // 250 would split it. Storing it through the controller avoids the field, which would not let
    // it be typed.
    const auto id = insert(biji, question.toStdString(), jkj::defaultJinKouJueCaseRecord().toJson());
    ASSERT_GT(id, 0);
    loadList(biji);
    auto reopened = f.page(std::nullopt, true, &biji, id);
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    EXPECT_EQ(reopened->questionField()->toPlainText(), question);
    // The edit goes into the other field, so the question is sent as the page loaded it.
    reopened->judgementField()->setPlainText(QStringLiteral("断语"));
    press(reopened.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    // Fetches the list again, so the check reads what the server stored and not the copy held
    // locally.
    loadList(biji);
    ASSERT_EQ(biji.shownCases().size(), 1u);
    EXPECT_EQ(QString::fromStdString(biji.shownCases()[0].wenShi), question);
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语");
}

// The list holds an old case at position 0, the same position the new page starts with. Going by
// position would overwrite that old entry on the second save.
TEST_F(JinKouJueCaseServer, ATabHostChartSavedTwiceLeavesTheCaseListAlone) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "jinkou2@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;
    const auto first = insert(biji, "旧案", jkj::defaultJinKouJueCaseRecord().toJson());
    ASSERT_GT(first, 0);
    loadList(biji);
    // A copy, not a reference: it has to keep the list as it was for the comparison at the end.
    const auto before = biji.shownCases();
    ASSERT_EQ(before.size(), 1u);

    // The chart page a tab host opens: navigated, with a request, at list position 0.
    auto page = f.page(timeRequest(), true, &biji);
    page->questionField()->setPlainText(QStringLiteral("新问"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    EXPECT_NE(page->state().caseId, first);
    page->questionField()->setPlainText(QStringLiteral("新问改"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    // The list is not fetched again in between, so equality means that neither the create nor the
    // update touched the entries already loaded.
    EXPECT_EQ(biji.shownCases(), before);
}

// 默认天后 changed after a case was saved: the case reopens as it was cast (玄武 and 天后 where they were),
// while a case saved before the rule was kept follows the setting, as a new cast does.
TEST_F(JinKouJueCaseServer, ACaseReopensOnTheTianHouRuleItWasSavedWith) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "jinkou4@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;
    // Uses EXPECT because the lambda returns a page, and ASSERT works just in functions returning
    // void.
    auto reopen = [&](std::int64_t id) {
        auto page = f.page(std::nullopt, true, &biji, id);
        EXPECT_TRUE(waitFor([&] { return page->state().openedCase.has_value(); }));
        EXPECT_EQ(page->state().problem, "");
        return page;
    };
    // Both directions are tried: saved under 0 and reopened under 1, then the reverse. A page that
    // followed one fixed rule would fail in one of them.
    for (int rule : {0, 1}) {
        SCOPED_TRACE(rule);
        f.ctx.preferences().set(settings::isJkjthValue, rule);
        auto page = f.page(timeRequest(), true, &biji);
        page->questionField()->setPlainText(QStringLiteral("天后之问"));
        press(page.get(), "saveButton");
        ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
        // A copy of the chart as it was cast, kept for comparing with the pages opened after the
        // setting changes.
        const jkj::JinKouJueChart saved = page->state().chart.chart;

        // Flips the setting, 0 to 1 or 1 to 0, so that the stored rule and the current one
        // disagree while the case is reopened.
        f.ctx.preferences().set(settings::isJkjthValue, 1 - rule);
        auto reopened = reopen(page->state().caseId);
        EXPECT_EQ(reopened->state().openedCase->caseInfo.value("tianhou", -1), rule);
        EXPECT_EQ(reopened->state().openedCase->caseInfo.value("th", -1), 2);
        EXPECT_EQ(reopened->state().chart.chart.palaces, saved.palaces);
        EXPECT_EQ(reopened->state().chart.chart.selectedPalace, saved.selectedPalace);
        EXPECT_EQ(reopened->state().chart.chart.caseRecord, saved.caseRecord);
        shoot(reopened.get(), QStringLiteral("jinkou_reopened_tianhou_%1.png").arg(rule));

        // The same record without its rule stands in for a case saved before the rule was kept.
        Json old = saved.caseRecord.toJson();
        old.erase("tianhou");
        const auto oldId = insert(biji, "旧案", old);
        ASSERT_GT(oldId, 0);
        auto oldCase = reopen(oldId);
        // A new cast of the same request under the flipped setting is the yardstick for the old
        // case.
        auto castNow = f.page(timeRequest(), true, &biji);
        EXPECT_EQ(oldCase->state().chart.chart.palaces, castNow->state().chart.chart.palaces);
        // The two rules must give different palaces for this request; otherwise the equality
        // checked above for the reopened case would prove nothing.
        EXPECT_NE(oldCase->state().chart.chart.palaces, saved.palaces);
    }
}

TEST_F(JinKouJueCaseServer, AStoredCaseThatFailsTheCheckShowsWhyAndNoChart) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "jinkou3@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;
    // Each entry spoils a valid default record in one respect, covering length, pairing, range and
    // type. The two about pillars also set the cast type, so that dry is what the chart would be
    // cast from.
    const struct {
        const char* what;
        std::function<void(Json&)> spoil;
    } cases[] = {
        {"dry of three", [](Json& j) { j["type"] = 2; j["dry"] = Json::array({0, 0, 2}); }},
        {"dry whose pillars do not pair", [](Json& j) { j["type"] = 2; j["dry"] = Json::array({0, 1, 2, 2, 4, 4, 8, 0}); }},
        {"月将 12", [](Json& j) { j["yj"] = 12; }},
        {"a querent stem 10", [](Json& j) { j["guazhu2"] = Json::array({2, 10, 1}); }},
        {"天后 rule 2", [](Json& j) { j["tianhou"] = 2; }},
        {"天后 rule as text", [](Json& j) { j["tianhou"] = "子"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json info = jkj::defaultJinKouJueCaseRecord().toJson();
        c.spoil(info);
        const auto id = insert(biji, "坏案", info);
        ASSERT_GT(id, 0);
        // Clears the messages of the previous round, so the toast found below belongs to this
        // case.
        f.toasts.clear();
        auto page = f.page(std::nullopt, true, &biji, id);
        // A refused case still counts as opened: its texts and id are kept, and just the chart is
        // withheld.
        ASSERT_TRUE(waitFor([&] { return page->state().openedCase.has_value(); }));
        QApplication::processEvents();
        const std::string& why = page->state().problem;
        // rfind with position 0 looks for a match at the very start, so a result of 0 means that
        // the message begins with this text.
        EXPECT_EQ(why.rfind("案例无法重新排盘：", 0), 0u) << why;
        EXPECT_TRUE(f.toasts.contains(QString::fromStdString(why)));
        auto* line = page->findChild<QLabel*>(QStringLiteral("caseRefusalLine"));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text().toStdString(), why);
        // The chart the page opened on is not the case's: none is shown, only the reason. The question
        // is shown and can be edited and saved.
        EXPECT_EQ(page->state().chart.chart.castDate, kOpened);
        // The reason is also held as the refusal, in the same words as the toast and the line on
        // the page.
        EXPECT_EQ(page->state().caseRefusal, why);
        EXPECT_TRUE(line->isVisibleTo(page.get()));
        EXPECT_FALSE(page->palaceGrid()->isVisibleTo(page.get()));
        EXPECT_FALSE(page->singlePalace()->isVisibleTo(page.get()));
        // The cast gives both entries one type for the list. The date row can be null, since some
        // charts have none, so each pointer is tested first.
        for (QWidget* header : {static_cast<QWidget*>(page->chartHeader()), page->dateRow()}) {
            if (header) {
                EXPECT_FALSE(header->isVisibleTo(page.get()));
            }
        }
        for (auto* panel : page->findChildren<QWidget*>(QStringLiteral("shenShaPanel")))
            EXPECT_FALSE(panel->isVisibleTo(page.get()));
        EXPECT_EQ(page->questionField()->toPlainText(), QStringLiteral("坏案"));
        EXPECT_TRUE(page->questionField()->isVisibleTo(page.get()));
        // The menu has no chart to step, copy, share or switch; 日历 stays.
        press(page->titleBar(), "menuButton");
        ASSERT_NE(page->actionSheet(), nullptr);
        for (const char* gone : {"shiftForward", "copyEntry", "shareEntry", "viewEntry"})
            EXPECT_EQ(page->actionSheet()->findChild<ui::AppButton*>(QString::fromLatin1(gone)), nullptr) << gone;
        // The calendar entry needs no chart. Finding it shows that the menu was filled, so the
        // entries missing above were left out on purpose.
        EXPECT_NE(page->actionSheet()->findChild<ui::AppButton*>(QStringLiteral("calendarEntry")), nullptr);
        page->actionSheet()->closeSheet();
        page->questionField()->setPlainText(QStringLiteral("坏案改"));
        press(page.get(), "saveButton");
        ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
        // The same id means that the save updated the refused case and did not create another
        // beside it.
        EXPECT_EQ(page->state().caseId, id);
    }
}

// Resizes one living page from 1280 × 768 to 1600 × 1000 and back. The grid and its characters
// must grow, then return to their first sizes exactly, so that repeated resizing cannot drift.
TEST(JinKouJueDetailPageWidget, ThePalaceViewsFollowTheWindowSize) {
    PageFixture f;
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 768);
    // Ties the context's scaling to this window and not to the page, and is set up before the page
    // is built.
    ui::followWindowSize(f.ctx, &window);
    JinKouJuePageArgs args;
    args.isNavigated = true;
    args.castRequest = jinKouJueCastRequestJson(timeRequest());
    // The window is the page's parent and deletes it, so no smart pointer holds it here.
    auto* page = new JinKouJueDetailPage(f.ctx, args, nullptr, [] { return kOpened; }, &window);
    l->addWidget(page);
    window.show();
    struct Sizes {
        int side, cellPx, fieldBottom;
    };
    auto sizesNow = [&] {
        // One pass may not be enough: handling a resize can post further layout events, so the
        // queue is run three times before measuring.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        auto* grid = page->palaceGrid();
        // The grid stands whole in the page beside the header and the fields, and the save button too.
        const QPoint gridBottom = grid->mapTo(page, QPoint(0, grid->height()));
        EXPECT_LE(gridBottom.y(), page->height());
        auto* save = page->findChild<ui::AppButton*>(QStringLiteral("saveButton"));
        EXPECT_LE(save->mapTo(page, QPoint(0, save->height())).y(), page->height());
        // The grid keeps a fixed shape, 12 pixels less high than wide, at each size measured.
        EXPECT_EQ(grid->height(), grid->width() - 12);
        return Sizes{grid->width(), grid->fonts().cell.pixelSize(),
                     page->judgementField()->mapTo(page, QPoint(0, page->judgementField()->height())).y()};
    };
    const Sizes small = sizesNow();
    window.resize(1600, 1000);
    const Sizes large = sizesNow();
    EXPECT_GT(large.side, small.side);
    EXPECT_GT(large.cellPx, small.cellPx);
    shoot(&window, QStringLiteral("jinkou_grid_resized_1600x1000.png"));
    // The same size as at the start, so the first measurements are the expected values.
    window.resize(1280, 768);
    const Sizes back = sizesNow();
    EXPECT_EQ(back.side, small.side);
    EXPECT_EQ(back.cellPx, small.cellPx);
}
