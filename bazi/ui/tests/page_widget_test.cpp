// The result page as widgets, offscreen: built from a request or by route, taps on the painted rows, the
// three setting labels, the menu with its steps, the share picture, renders to PNG, and save → list →
// reopen → update against the local case server.
#include <array>

#include <gtest/gtest.h>
#include <QClipboard>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "bazi_ui/BaZiDetailPage.h"
#include "bazi_ui/BaZiRowView.h"
#include "calendarviews/ChartHeader.h"
#include "cases/BijiController.h"
#include "chartkit/CaseTextField.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Routes.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/ShareImage.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::baziui;
using norvak::testing::waitFor;
using records::Json;

namespace {

const cal::DateTime kNow{2026, 6, 1, 9, 0, 0};
// Luck starts in the birth year: the pre-luck period has no years of its own.
const cal::DateTime kBirth{2024, 3, 4, 12, 0, 0};

struct PageFixture : norvak::testing::ChartPageContext {
    PageFixture() : ChartPageContext(/*signedIn=*/true) {}
    std::unique_ptr<BaZiDetailPage> page(std::optional<BaZiCastRequest> request = BaZiCastRequest{kBirth, 1},
                                         bool navigated = true, cases::BijiController* cases = nullptr,
                                         std::int64_t caseId = 0, QSize size = {1280, 768}) {
        BaZiPageArgs args;
        args.isNavigated = navigated;
        args.caseId = caseId;
        if (request) args.castRequest = baZiCastRequestJson(*request);
        auto p = std::make_unique<BaZiDetailPage>(ctx, args, cases, [] { return kNow; });
        norvak::testing::showPage(p.get(), size, false);
        return p;
    }
};

void shoot(QWidget* w, const QString& name) { norvak::testing::shootInto(QStringLiteral(BAZI_UI_SHOT_DIR), w, name); }

using norvak::testing::press;

// A click in the middle of a cell of a painted row.
void clickCell(BaZiRowView* row, int i) {
    QTest::mouseClick(row, Qt::LeftButton, {}, row->cellRect(i).center());
    QApplication::processEvents();
}

// The whole page, the scrolling part laid out at full length, for looking at every row at once.
void shootWhole(BaZiDetailPage* page, const QString& name) {
    QScrollArea* scroll = page->scrollArea();
    const int extra = scroll->widget()->sizeHint().height() - scroll->viewport()->height();
    const QSize before = page->size();
    if (extra > 0) page->resize(before.width(), before.height() + extra);
    shoot(page, name);
    page->resize(before);
    QApplication::processEvents();
}

}  // namespace

TEST(BaZiDetailPageWidget, RendersLightAndDark) {
    for (QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
        for (bool dark : {false, true}) {
            PageFixture f;
            f.ctx.setDarkTheme(dark);
            auto page = f.page(BaZiCastRequest{kBirth, 1}, true, nullptr, 0, size);
            page->questionField()->setText(QStringLiteral("问今年事业如何"));
            const QString tag = QStringLiteral("%1_%2x%3").arg(dark ? "dark" : "light").arg(size.width()).arg(size.height());
            shoot(page.get(), QStringLiteral("bazi_page_%1.png").arg(tag));
            // Every flowing column and row shown.
            page->selectLiuYue(5);
            page->selectLiuRi(3);
            page->selectLiuShi(6);
            shootWhole(page.get(), QStringLiteral("bazi_page_flows_%1.png").arg(tag));
            page->toggleDaYunGridSetting();
            page->toggleShowYearSetting();
            page->selectDaYun(0);
            shootWhole(page.get(), QStringLiteral("bazi_page_grid_%1.png").arg(tag));
            page->toggleShowYearSetting();
            page->toggleDaYunGridSetting();
        }
    }
}

TEST(BaZiDetailPageWidget, ByRouteATopBarEmbeddedAMoreButtonOnTheDateBar) {
    PageFixture f;
    auto routed = f.page(BaZiCastRequest{kBirth, 2}, true);
    ASSERT_NE(routed->titleBar(), nullptr);
    EXPECT_EQ(routed->titleBar()->titleLabel()->text(), QStringLiteral("Norvak排盘 八字排盘"));
    EXPECT_EQ(routed->dateBar()->sideButton(), nullptr);
    EXPECT_EQ(routed->dateBar()->dateLabel()->text(), QStringLiteral("2024年3月4日(正月廿四)12:00"));
    EXPECT_EQ(routed->row(QStringLiteral("row_pillars"))->model().label, QStringList{QStringLiteral("坤造")});
    press(routed->titleBar(), "menuButton");
    EXPECT_NE(routed->menu(), nullptr);

    auto embedded = f.page(BaZiCastRequest{kBirth, 1}, false);
    EXPECT_EQ(embedded->titleBar(), nullptr);
    ASSERT_NE(embedded->dateBar()->sideButton(), nullptr);
    embedded->dateBar()->sideButton()->click();
    QApplication::processEvents();
    EXPECT_NE(embedded->menu(), nullptr);
}

TEST(BaZiDetailPageWidget, TapsOnThePaintedRowsSelectAndTheLabelsFlipTheirSettings) {
    PageFixture f;
    auto page = f.page(BaZiCastRequest{{2024, 6, 1, 12, 0, 0}, 1});  // a pre-luck period padded with blanks
    BaZiRowView* daYun = page->row(QStringLiteral("row_大运"));
    ASSERT_NE(daYun, nullptr);
    clickCell(daYun, 3);
    EXPECT_EQ(selectedDaYun(page->state()), 3);
    EXPECT_TRUE(daYun->model().cells[3].selected);
    EXPECT_EQ(page->row(QStringLiteral("row_titles"))->model().cells[4].lines[0][0].text, QStringLiteral("大运"));
    clickCell(daYun, 0);
    EXPECT_EQ(page->row(QStringLiteral("row_titles"))->model().cells[4].lines[0][0].text, QStringLiteral("小运"));

    // The row's blanks take no taps.
    BaZiRowView* years = page->row(QStringLiteral("row_流年"));
    const auto& list = *page->state().chart.liuNianList;
    const int blank = int(std::find_if(list.begin(), list.end(), [](auto& e) { return e.isFiller; }) - list.begin());
    ASSERT_LT(blank, 10);
    clickCell(years, blank);
    EXPECT_EQ(selectedLiuNian(page->state()), 0);

    // 流月 shows its column and the day strip; a day shows the hours.
    EXPECT_FALSE(page->liuRiStrip()->isVisible());
    clickCell(page->row(QStringLiteral("row_流月")), 2);
    EXPECT_TRUE(page->liuRiStrip()->isVisible());
    EXPECT_EQ(page->row(QStringLiteral("row_titles"))->model().cells.size(), 7u);
    BaZiRowView* days = page->row(QStringLiteral("row_流日"));
    EXPECT_EQ(days->model().cellWidth, f.ctx.screen().wi(30));
    clickCell(days, 1);
    EXPECT_TRUE(page->row(QStringLiteral("row_流时"))->isVisible());
    clickCell(page->row(QStringLiteral("row_流时")), 4);
    EXPECT_EQ(page->row(QStringLiteral("row_titles"))->model().cells.size(), 9u);
    EXPECT_EQ(page->row(QStringLiteral("row_神煞"))->model().cells[0].lines[0][0].points, 9);

    // The 神煞 label: one name a cell, stored for the next page; a second tap undoes it.
    BaZiRowView* sha = page->row(QStringLiteral("row_神煞"));
    QTest::mouseClick(sha, Qt::LeftButton, {}, sha->labelRect().center());
    EXPECT_TRUE(f.ctx.preferences().get(settings::isSingleRowShenSha));
    for (const auto& c : sha->model().cells) EXPECT_LE(c.lines.size(), 1u);
    sha->tapLabel();
    EXPECT_FALSE(f.ctx.preferences().get(settings::isSingleRowShenSha));

    // The 大运 label turns the 流年 row into the grid; the grid's label shows the years.
    daYun->tapLabel();
    EXPECT_TRUE(f.ctx.preferences().get(settings::isZhuanHuanDaYunLiuNian));
    EXPECT_FALSE(years->isVisible());
    ASSERT_TRUE(page->yearGrid()->isVisible());
    EXPECT_EQ(page->yearGrid()->model().columns[1][0].lines.size(), 1u);
    page->yearGrid()->tapLabel();
    EXPECT_TRUE(f.ctx.preferences().get(settings::isShowYear));
    EXPECT_EQ(page->yearGrid()->model().columns[1][0].lines.size(), 2u);
    // A blank of period 0 in the grid chooses the period alone.
    selectDaYun(page->mutableState(), 5);
    page->refresh();
    QTest::mouseClick(page->yearGrid(), Qt::LeftButton, {}, page->yearGrid()->cellRect(blank, 0).center());
    EXPECT_EQ(selectedDaYun(page->state()), 0);
    EXPECT_EQ(selectedLiuNian(page->state()), 0);
    // Year 7 of column 3.
    QTest::mouseClick(page->yearGrid(), Qt::LeftButton, {}, page->yearGrid()->cellRect(7, 3).center());
    EXPECT_EQ(selectedDaYun(page->state()), 3);
    EXPECT_EQ(selectedLiuNian(page->state()), 7);
    EXPECT_TRUE(page->yearGrid()->model().columns[3][7].selected);
    // The next page opens with the grid, as stored.
    auto next = f.page();
    EXPECT_TRUE(next->yearGrid()->isVisible());
    daYun->tapLabel();
    EXPECT_FALSE(f.ctx.preferences().get(settings::isZhuanHuanDaYunLiuNian));
}

TEST(BaZiDetailPageWidget, TheMenuStepsTwoHoursAndStaysOpen) {
    PageFixture f;
    const cal::DateTime opening{2024, 3, 10, 0, 30, 0};
    auto page = f.page(BaZiCastRequest{opening, 1});
    page->selectLiuYue(3);
    press(page->titleBar(), "menuButton");
    ui::BottomSheet* menu = page->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([&] { return menu->progress() >= 1.0; }));
    press(menu, "shiftBack");
    EXPECT_EQ(page->state().chartMoment, (cal::DateTime{2024, 3, 9, 22, 30, 0}));
    EXPECT_TRUE(page->dateBar()->dateLabel()->text().startsWith(QStringLiteral("2024年3月9日")));
    EXPECT_TRUE(page->dateBar()->dateLabel()->text().endsWith(QStringLiteral("22:30")));
    // The 流月 column and the day strip stay, with the new chart's blanks and days.
    EXPECT_TRUE(page->liuRiStrip()->isVisible());
    EXPECT_EQ(page->row(QStringLiteral("row_pillars"))->model().cells.size(), 7u);
    EXPECT_EQ(page->row(QStringLiteral("row_pillars"))->model().cells[6].lines[0][0].text, QStringLiteral("\u3000"));
    press(menu, "shiftBack");
    press(menu, "shiftBack");
    press(menu, "restoreTime");
    EXPECT_EQ(page->state().chartMoment, opening);
    press(menu, "shiftForward");
    EXPECT_EQ(page->state().chartMoment, cal::addSeconds(opening, 7200));
    EXPECT_EQ(page->menu(), menu);  // still open
    // 日历 and 分享 open above it.
    press(menu, "calendarEntry");
    QTest::qWait(300);
    EXPECT_EQ(ui::overlayHost(page.get())->findChildren<ui::BottomSheet*>().size(), 2);
    EXPECT_EQ(page->menu(), menu);
}

TEST(BaZiDetailPageWidget, ShareStacksThePillarTableOverTheDetailsDownToTheQuestion) {
    for (bool navigated : {true, false}) {
        SCOPED_TRACE(navigated);
        PageFixture f;
        auto page = f.page(BaZiCastRequest{kBirth, 1}, navigated);
        page->questionField()->setText(QStringLiteral("问事业"));
        page->judgementField()->setText(QStringLiteral("断语不入图"));
        const QByteArray top = ui::captureBoundaryPng(page->pillarBlock());
        const QByteArray bottom = ui::captureBoundaryPng(page->detailBlock());
        ASSERT_FALSE(top.isEmpty());
        ASSERT_FALSE(bottom.isEmpty());
        // The question is inside the second part; the judgement is not.
        EXPECT_TRUE(page->detailBlock()->isAncestorOf(page->questionField()));
        EXPECT_FALSE(page->detailBlock()->isAncestorOf(page->judgementField()));
        const QImage composed = ui::composeShareImage(top, bottom, f.ctx.theme().scheme.primaryContainer,
                                                      QStringLiteral("八字排盘"), true, !navigated);
        ASSERT_FALSE(composed.isNull());
        EXPECT_EQ(composed.height(), page->pillarBlock()->height() + page->detailBlock()->height() + ui::kShareExtraHeight);
        ui::BottomSheet* sheet = page->shareBaZiChart();
        ASSERT_NE(sheet, nullptr);
        QTest::qWait(300);
        if (navigated) {
            shoot(page.get(), QStringLiteral("bazi_share_sheet.png"));
            composed.save(QStringLiteral(BAZI_UI_SHOT_DIR "/bazi_share_picture.png"));
        }
    }
}

TEST(BaZiDetailPageWidget, FieldsCutTheirTextsAndGrow) {
    PageFixture f;
    auto page = f.page();
    chartkit::CaseTextField* q = page->questionField();
    EXPECT_FALSE(q->labelFloats());
    EXPECT_EQ(q->editor()->placeholderText(), QStringLiteral("所问之事"));
    const int oneLine = q->editor()->height();
    // A paste goes in only as far as the cap.
    QApplication::clipboard()->setText(QString(300, QChar(0x95EE)));
    QTest::keyClick(q->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(q->text().size(), 250);
    EXPECT_EQ(page->state().question.size(), 250u * 3);
    EXPECT_TRUE(q->labelFloats());
    EXPECT_EQ(q->floatingLabel()->text(), QStringLiteral("所问之事"));
    EXPECT_GT(q->editor()->height(), oneLine);
    QApplication::clipboard()->setText(QString(600, QLatin1Char('a')));
    QTest::keyClick(page->judgementField()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page->judgementField()->text().size(), 510);
}

TEST(BaZiDetailPageWidget, SavingSignedOutOpensTheSignInPromptAndSendsNothing) {
    norvak::testing::CannedHttpServer peer;
    norvak::testing::ClientHarness h(peer.root(), 2000);
    cases::BijiController biji(*h.env);
    PageFixture f;
    f.ctx.setStoredTokenReader([] { return std::string(); });
    auto page = f.page(BaZiCastRequest{kBirth, 1}, true, &biji);
    press(page.get(), "saveButton");
    QTest::qWait(200);
    auto* prompt = ui::overlayHost(page.get())->findChild<ui::ModalDialog*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->title(), QStringLiteral("提示"));
    EXPECT_NE(prompt->action(QStringLiteral("去登录")), nullptr);
    EXPECT_FALSE(page->saveInFlight());
    EXPECT_TRUE(peer.requests.empty());
}

TEST(BaZiDetailPageWidget, TheFirstSaveCreatesWithTheOpenedMomentTheNextUpdatesTheTexts) {
    norvak::testing::CannedHttpServer peer;
    peer.body = R"({"msg":"保存成功","code":200,"succeed":true,"data":31})";
    norvak::testing::ClientHarness h(peer.root(), 2000);
    cases::BijiController biji(*h.env);
    PageFixture f;
    const cal::DateTime saved{2024, 7, 10, 20, 53, 0};
    auto page = f.page(BaZiCastRequest{saved, 2}, true, &biji);
    page->stepBaZiBack();  // a step before saving changes nothing saved
    page->questionField()->setText(QStringLiteral("问"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return page->state().caseId == 31; }));
    ASSERT_EQ(peer.requests.size(), 1u);
    EXPECT_TRUE(peer.requests[0].path.endsWith("/qeloCase/insertQeloCase")) << peer.requests[0].path.toStdString();
    Json created = Json::parse(peer.requests[0].body);
    EXPECT_TRUE(created["saveKey"].is_string());  // the name the creation gives its case
    created.erase("saveKey");
    EXPECT_EQ(created.dump(),
              R"({"dataType":5,"wenShi":"问","duanYu":"","caseInfo":{"id":0,"xb":"2","shi":"","name":"","time":1720615980000}})");
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("保存成功")));

    page->judgementField()->setText(QStringLiteral("断"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    ASSERT_EQ(peer.requests.size(), 2u);
    EXPECT_TRUE(peer.requests[1].path.endsWith("/qeloCase/updateQeloCase")) << peer.requests[1].path.toStdString();
    EXPECT_EQ(Json::parse(peer.requests[1].body).dump(), R"({"caseId":31,"wenShi":"问","duanYu":"断"})");
}

TEST(BaZiDetailPageWidget, NotesFieldsGrowBetweenTheirLineCounts) {
    PageFixture f;
    EXPECT_EQ(norvak::testing::notesFieldLimits<chartkit::CaseTextField>(f.page().get()),
              (std::array<int, 6>{1, 20, 250, 1, 50, 510}));
}

class BaZiCaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new norvak::testing::CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()); }
    static void loadList(cases::BijiController& biji) {
        records::CaseListQuery query;
        query.dataType = kBaZiMethodCode;
        bool loaded = false;
        biji.fetchCasePage(query, [&](const auto&) { loaded = true; });
        ASSERT_TRUE(waitFor([&] { return loaded; }));
    }
    static std::int64_t insert(cases::BijiController& biji, const Json& info) {
        std::int64_t id = 0;
        biji.insertCase(cases::BijiController::caseSaveBody(kBaZiMethodCode, "坏案", "", info),
                        [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
        waitFor([&] { return id != 0; });
        return id;
    }
    static inline norvak::testing::CaseServerProcess* server_ = nullptr;
};

TEST_F(BaZiCaseServer, SaveListReopenUpdate) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "bazi1@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;

    const cal::DateTime birth{1990, 1, 20, 10, 0, 0};
    auto page = f.page(BaZiCastRequest{birth, 2}, true, &biji);
    page->stepBaZiBack();
    page->stepBaZiBack();
    page->questionField()->setText(QStringLiteral("问婚姻"));
    press(page.get(), "saveButton");
    EXPECT_TRUE(page->saveInFlight());
    press(page.get(), "saveButton");  // ignored while the first is on its way
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    const auto id = page->state().caseId;
    page->judgementField()->setText(QStringLiteral("断一"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->state().caseId, id);

    loadList(biji);
    ASSERT_EQ(biji.shownCases().size(), 1u);
    const auto& listed = biji.shownCases()[0];
    EXPECT_EQ(listed.caseId, id);
    EXPECT_EQ(listed.dataType, kBaZiMethodCode);
    EXPECT_EQ(listed.wenShi, "问婚姻");
    EXPECT_EQ(listed.duanYu, "断一");
    // The opened moment and gender, not the stepped moment.
    EXPECT_EQ(listed.caseInfo, Json(bazi::baZiSubjectToJson(bazi::baZiSubjectFor(birth, 2))));

    // Reopened from the list: first the chart of now for a man, then the stored chart.
    auto reopened = f.page(std::nullopt, true, &biji, id);
    EXPECT_EQ(reopened->state().chartMoment, kNow);
    EXPECT_EQ(reopened->row(QStringLiteral("row_pillars"))->model().label, QStringList{QStringLiteral("乾造")});
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    QApplication::processEvents();
    const auto fresh = f.page(BaZiCastRequest{birth, 2});
    EXPECT_EQ(reopened->state().chartMoment, birth);
    EXPECT_EQ(reopened->state().chart.baZiInfo, fresh->state().chart.baZiInfo);
    EXPECT_EQ(reopened->state().chart.qiYunText, fresh->state().chart.qiYunText);
    EXPECT_EQ(reopened->row(QStringLiteral("row_pillars"))->model().label, QStringList{QStringLiteral("坤造")});
    EXPECT_EQ(reopened->row(QStringLiteral("row_主星"))->model().cells[2].lines[0][0].text, QStringLiteral("元女"));
    EXPECT_EQ(reopened->questionField()->text(), QStringLiteral("问婚姻"));
    EXPECT_EQ(reopened->judgementField()->text(), QStringLiteral("断一"));
    shoot(reopened.get(), QStringLiteral("bazi_reopened.png"));

    // An update from the reopened page replaces the list's entry found by its caseId.
    reopened->mutableState().caseListIndex = 3;  // a stale position: the id decides
    reopened->questionField()->setText(QStringLiteral("问婚姻二"));
    press(reopened.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问婚姻二");
    EXPECT_EQ(biji.shownCases()[0].caseInfo, listed.caseInfo);

    // A reply that arrives after the page closed is dropped.
    auto closing = f.page(std::nullopt, true, &biji, id);
    closing.reset();
    QTest::qWait(300);
}

TEST_F(BaZiCaseServer, AStoredCaseThatFailsTheCheckShowsWhyAndNoChart) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "bazi2@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;
    const auto id = insert(biji, Json{{"id", 0}, {"xb", "男"}, {"shi", ""}, {"name", ""}, {"time", 1720615980000}});
    ASSERT_GT(id, 0);
    auto page = f.page(std::nullopt, true, &biji, id);
    ASSERT_TRUE(waitFor([&] { return page->state().openedCase.has_value(); }));
    QApplication::processEvents();
    EXPECT_EQ(page->state().problem, "案例无法重新排盘：性别无效");
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("案例无法重新排盘：性别无效")));
    auto* line = page->findChild<QLabel*>(QStringLiteral("caseRefusalLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("案例无法重新排盘：性别无效"));
    // The page holds the chart of the moment it opened at, and shows none of it.
    EXPECT_EQ(page->state().chartMoment, kNow);
    EXPECT_FALSE(page->row(QStringLiteral("row_pillars"))->isVisibleTo(page.get()));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("pillarBlock"))->isVisibleTo(page.get()));
    EXPECT_EQ(page->questionField()->text(), QStringLiteral("坏案"));
    EXPECT_TRUE(page->questionField()->isVisibleTo(page.get()));
}

TEST(BaZiDetailPageWidget, FollowsTheWindowsSize) {
    PageFixture f;
    QWidget window;
    window.resize(1280, 768);
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    ui::followWindowSize(f.ctx, &window);
    BaZiPageArgs args;
    args.isNavigated = true;
    args.castRequest = baZiCastRequestJson({kBirth, 1});
    auto* page = new BaZiDetailPage(f.ctx, args, nullptr, [] { return kNow; });
    l->addWidget(page);
    window.show();
    page->selectLiuYue(2);
    QTest::qWait(100);
    BaZiRowView* pillars = page->row(QStringLiteral("row_pillars"));
    const int small = pillars->height();
    const int dayCell = page->row(QStringLiteral("row_流日"))->model().cellWidth;
    const int question = page->questionField()->editor()->height();
    window.resize(1600, 1000);
    // The page follows the window in as many turns of the event loop as that takes.
    waitFor([&] {
        return page->row(QStringLiteral("row_流日"))->model().cellWidth == f.ctx.screen().wi(30) &&
               pillars->height() > small && page->questionField()->editor()->height() > question;
    });
    EXPECT_GT(pillars->height(), small);
    EXPECT_EQ(page->row(QStringLiteral("row_流日"))->model().cellWidth, f.ctx.screen().wi(30));
    EXPECT_GT(page->row(QStringLiteral("row_流日"))->model().cellWidth, dayCell);
    EXPECT_GT(page->questionField()->editor()->height(), question);
    // The state and the choices are kept.
    EXPECT_TRUE(page->state().flow.showLiuYueColumn);
    EXPECT_EQ(page->row(QStringLiteral("row_titles"))->model().cells.size(), 7u);
    shoot(&window, QStringLiteral("bazi_page_resized_1600x1000.png"));
}
