// The chart page as widgets, offscreen: the parameter strip and its lock, the pickers, the coins, the
// drawing in both themes, and save → list → reopen → update against the local case server.
#include <array>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/SolarTime.h"
#include "calendarui/WheelSheet.h"
#include "calendarui/WheelView.h"
#include "calendarviews/ChartHeader.h"
#include "cases/BijiController.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/TapRow.h"
#include "client/ApiEndpoints.h"
#include "liuyao/hexagram_codes.h"
#include "liuyao_ui/CoinShaker.h"
#include "liuyao_ui/HexagramViews.h"
#include "liuyao_ui/LiuYaoDetailPage.h"
#include "liuyao_ui/LiuYaoModule.h"
#include "shell/Routes.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::liuyaoui;
using norvak::testing::waitFor;

namespace {

const cal::DateTime kOpened{2024, 7, 10, 8, 5, 0};

struct PageFixture : norvak::testing::ChartPageContext {
    std::unique_ptr<LiuYaoDetailPage> page(LiuYaoPageArgs args = {}, cases::BijiController* cases = nullptr,
                                           QSize size = {1280, 768}) {
        auto p = std::make_unique<LiuYaoDetailPage>(ctx, args, cases, [] { return kOpened; });
        norvak::testing::showPage(p.get(), size, true);
        return p;
    }
};

void shoot(QWidget* w, const QString& name) { norvak::testing::shootInto(QStringLiteral(LIUYAO_UI_SHOT_DIR), w, name); }

using norvak::testing::press;

GanZhiPickerSheet* openPicker(QWidget* page) {
    QApplication::processEvents();
    return ui::overlayHost(page)->findChild<GanZhiPickerSheet*>();
}
void confirmPicker(WheelSheetFrame* sheet) {
    sheet->confirm();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
}

// Six throws on the page's coins, each ending on the given faces.
void throwSix(LiuYaoDetailPage& page, const std::array<CoinFaces, 6>& ends) {
    auto* shaker = page.coinShaker();
    shaker->setManualTicks(true);
    for (const auto& faces : ends) {
        shaker->setRoll([faces] { return faces; });
        page.tapCoins();
        for (int t = 0; t < 20; ++t) shaker->tick();
    }
}

}  // namespace

TEST(LiuYaoDetailPageWidget, OpensOnTheDefaultCastAndLocksAfterACast) {
    PageFixture f;
    auto page = f.page();
    ASSERT_NE(page->parameterStrip(), nullptr);
    EXPECT_FALSE(page->resultArea()->isVisible());
    EXPECT_FALSE(page->panelLocked());
    EXPECT_EQ(page->dateRow()->value(), QStringLiteral("2024年7月10日 08:05"));
    EXPECT_EQ(page->ganZhiRow()->value(), QStringLiteral("辰年 未月 乙亥日 辰时"));
    EXPECT_EQ(page->placeRow()->value(), QStringLiteral("北京市-北京城区-东城区"));
    EXPECT_EQ(page->querentRow(1)->value(), QStringLiteral("性别 本命"));
    EXPECT_EQ(page->chartBlock()->mainName(), QStringLiteral("乾为天"));
    EXPECT_EQ(page->chartBlock()->mainPalaceLine(), QStringLiteral("乾宫(本宫)六冲"));
    EXPECT_EQ(page->state().chart.modeLabel, "指定起卦");
    shoot(page.get(), QStringLiteral("liuyao_prompt.png"));

    // The line picker's taps change the flags; nothing is cast until 立即起卦.
    page->lineRow(5)->tapMoving();
    page->lineRow(0)->tapLine();
    EXPECT_EQ(page->state().chart.mainRow.guaMing, "乾为天");
    press(page.get(), "castButton");
    EXPECT_TRUE(page->state().chartShown);
    EXPECT_TRUE(page->resultArea()->isVisible());
    EXPECT_TRUE(page->panelLocked());
    EXPECT_EQ(page->chartBlock()->mainName(), QStringLiteral("泽天夬"));
    EXPECT_EQ(page->chartBlock()->changedName(), QStringLiteral("泽风大过"));
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("2024年7月10日 08:05")));
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("指定起卦")));
    // Locked: the veil takes the taps, 立即起卦 does nothing, 重置 still works.
    page->lineRow(3)->tapLine();
    QTest::mouseClick(page->lineRow(2), Qt::LeftButton, {}, page->lineRow(2)->lineCell().center().toPoint());
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().yaoArr[2], true);
    EXPECT_EQ(page->state().yaoArr[3], true);
    // The veil is what a pointer meets over the locked panels.
    const QPoint overRow = page->lineRow(2)->mapTo(page.get(), page->lineRow(2)->lineCell().center().toPoint());
    EXPECT_EQ(page->childAt(overRow)->metaObject()->className(), QByteArray("norvak::chartkit::PanelVeil"));
    press(page.get(), "resetButton");
    EXPECT_FALSE(page->panelLocked());
    EXPECT_FALSE(page->resultArea()->isVisible());
    EXPECT_EQ(page->state().yaoArr, (SixFlags{true, true, true, true, true, true}));
}

TEST(LiuYaoDetailPageWidget, CoinModeCastsSixThrows) {
    PageFixture f;
    auto page = f.page();
    page->modeButton(true)->button()->click();
    QApplication::processEvents();
    EXPECT_TRUE(page->coinArea()->isVisible());
    EXPECT_FALSE(page->linePicker()->isVisible());
    EXPECT_EQ(page->modeButton(true)->captionColour(), f.ctx.theme().scheme.primary);
    EXPECT_EQ(page->modeButton(false)->captionColour(), kHiddenColour);
    EXPECT_EQ(page->throwSlotText(0), QStringLiteral("\u3000\u3000"));
    press(page.get(), "castButton");
    EXPECT_EQ(f.toasts.value(f.toasts.size() - 1), QStringLiteral("还需要摇6次"));
    throwSix(*page, {CoinFaces{true, false, false}, {true, false, false}, {true, true, false},
                     {true, true, true}, {true, true, false}, {false, false, false}});
    EXPECT_EQ(page->throwSlotText(3), QStringLiteral("老阳"));
    EXPECT_EQ(page->throwSlotText(5), QStringLiteral("老阴"));
    EXPECT_FALSE(page->coin(0)->front());
    page->tapCoins();
    EXPECT_EQ(f.toasts.last(), QStringLiteral("可以排盘了"));
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.modeLabel, "模拟摇卦");
    // The header follows the cast's mode though the moment, and so the pillar block, stayed the same.
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("模拟摇卦"))) << page->headerText().toStdString();
    EXPECT_FALSE(page->headerText().contains(QStringLiteral("指定起卦")));
    EXPECT_EQ(page->state().chart.caseRecord.yaoarr, (std::vector<int>{0, 0, 1, 0, 1, 1}));
    EXPECT_EQ(page->state().chart.caseRecord.dyaoarr, (std::vector<int>{1, 0, 1, 0, 0, 0}));
    EXPECT_EQ(page->chartBlock()->mainLines()->glyphColour(0), kAccentColour);
    // Three lines of question: the field shows them all, without a scroll bar.
    page->questionField()->setPlainText(QStringLiteral("近日求职\n可成否\n何时有信"));
    const QWidget* box = page->questionField()->parentWidget();
    // The column lays itself out again, in as many turns of the event loop as that takes.
    norvak::testing::waitFor([&] {
        return box->height() >= page->questionField()->geometry().bottom() &&
               page->questionField()->verticalScrollBar()->maximum() == 0;
    });
    EXPECT_GE(box->height(), page->questionField()->geometry().bottom());
    EXPECT_EQ(page->questionField()->verticalScrollBar()->maximum(), 0);
    shoot(page.get(), QStringLiteral("liuyao_coins_cast.png"));
}

TEST(LiuYaoDetailPageWidget, APageClosedMidThrowRecordsNothing) {
    PageFixture f;
    auto page = f.page();
    page->chooseMode(true);
    page->tapCoins();
    EXPECT_TRUE(page->coinShaker()->timerActive());
    QTest::qWait(200);
    page.reset();
    QTest::qWait(1300);  // no tick may reach the closed page
}

TEST(LiuYaoDetailPageWidget, GanZhiPickerGivesItsPillars) {
    PageFixture f;
    auto page = f.page();
    page->ganZhiRow()->tap();
    auto* sheet = openPicker(page.get());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->wheelCount(), 5);
    EXPECT_EQ(page->state().chart.timeType, 2);  // at the tap already
    // 午年 寅月 丙寅日 申时: the day wheel lists only the branches of the stem's parity.
    sheet->wheel(0)->turnTo(6);
    sheet->wheel(1)->turnTo(2);
    sheet->wheel(2)->turnTo(2);
    QApplication::processEvents();
    sheet->wheel(3)->turnTo(1);
    sheet->wheel(4)->turnTo(8);
    QApplication::processEvents();
    confirmPicker(sheet);
    EXPECT_EQ(page->ganZhiRow()->value(), QStringLiteral("午年 寅月 丙寅日 申时"));
    EXPECT_EQ(page->state().pillarIndexes, (std::array<int, 5>{6, 2, 2, 2, 8}));
    EXPECT_EQ(page->state().chart.dry, (std::vector<int>{6, 2, 2, 2, 8}));
    press(page.get(), "castButton");
    // No date in the header of a chart of chosen stems and branches; the pillars show branches only.
    const QStringList lines = page->headerText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("午年 寅月 丙寅日 申时"));
    EXPECT_EQ(lines.value(1), QString());
}

TEST(LiuYaoDetailPageWidget, QuerentAndDatePickers) {
    PageFixture f;
    auto page = f.page();
    page->querentRow(2)->tap();
    auto* querent = openPicker(page.get());
    ASSERT_NE(querent, nullptr);
    querent->wheel(0)->turnTo(2);
    querent->wheel(1)->turnTo(1);
    confirmPicker(querent);
    EXPECT_EQ(page->querentRow(2)->value(), QStringLiteral("女命 子岁"));
    EXPECT_EQ(page->state().chart.nianMingTwo[0], "女");

    page->dateRow()->tap();
    QApplication::processEvents();
    auto* dates = ui::overlayHost(page.get())->findChild<DateTimePickerSheet*>();
    ASSERT_NE(dates, nullptr);
    dates->confirmDateTimePicker();
    ASSERT_TRUE(norvak::testing::waitDestroyed(dates));
    EXPECT_EQ(page->state().timeText, "2024-7-10 8:5");
    EXPECT_EQ(page->state().chart.timeType, 1);
    press(page.get(), "castButton");
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("卦主二 女")));
}

TEST(LiuYaoDetailPageWidget, PlaceConfirmationsNeverPileUp) {
    PageFixture f;
    auto page = f.page();
    auto confirmPlace = [&] {
        page->placeRow()->tap();
        QApplication::processEvents();
        auto* frame = ui::overlayHost(page.get())->findChild<WheelSheetFrame*>();
        ASSERT_NE(frame, nullptr);
        confirmPicker(frame);
    };
    confirmPlace();
    const auto once = page->state().chart.chartDateTime;
    EXPECT_LT(once, kOpened);  // 14 min 12 s for 116.45°E, then the equation of time of 10 July
    confirmPlace();
    EXPECT_EQ(page->state().chart.chartDateTime, once);
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.caseRecord.time, cal::toEpochMs(once));
}

TEST(LiuYaoDetailPageWidget, CopiesTheChartText) {
    PageFixture f;
    auto page = f.page();
    press(page.get(), "castButton");
    page->questionField()->setPlainText(QStringLiteral("问"));
    press(page.get(), "copyButton");
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("复制成功")));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), liuYaoCopyText(page->state()));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Norvak 六爻排盘\n")));
    // A paste goes in only as far as each field's maximum.
    QGuiApplication::clipboard()->setText(QString(300, QChar(u'问')));
    QTest::keyClick(page->questionField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page->questionField()->toPlainText().size(), kQuestionMaxLength);
    QGuiApplication::clipboard()->setText(QString(600, QChar(u'断')));
    QTest::keyClick(page->notesField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(int(page->state().notes.size()), kNotesMaxLength * 3);
}

TEST(LiuYaoDetailPageWidget, ARoutedPageShowsTheRequestItWasGiven) {
    PageFixture f;
    LiuYaoPageArgs args;
    args.isNavigated = true;
    args.castRequest = Json{{"type", 3}, {"dateTime", "2024-05-03 09:07:00"}, {"zgVal", {0, 1, 0, 0, 0, 1}},
                            {"dlVal", {0, 0, 0, 0, 0, 1}}};
    auto page = f.page(args);
    EXPECT_EQ(page->parameterStrip(), nullptr);
    EXPECT_TRUE(page->resultArea()->isVisible());
    EXPECT_EQ(page->chartBlock()->mainName(), QStringLiteral("水雷屯"));
    EXPECT_EQ(page->chartBlock()->changedName(), QStringLiteral("水地比"));
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("2024年5月3日 09:07")));
    shoot(page.get(), QStringLiteral("liuyao_routed.png"));
}

TEST(LiuYaoDetailPageWidget, RendersLightAndDark) {
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
            PageFixture f;
            f.ctx.setDarkTheme(dark);
            // As the application sets it at start, so that unstyled texts take the theme's colours.
            const QPalette appPalette = QApplication::palette();
            QApplication::setPalette(paletteFor(dark ? darkTheme() : lightTheme()));
            f.ctx.screen().setWindowSize(size);
            auto page = f.page({}, nullptr, size);
            const QString suffix = QStringLiteral("%1_%2").arg(dark ? "dark" : "light").arg(size.width());
            page->lineRow(1)->tapLine();
            page->lineRow(1)->tapMoving();
            page->lineRow(4)->tapMoving();
            shoot(page.get(), QStringLiteral("liuyao_strip_%1.png").arg(suffix));
            page->chooseMode(true);
            throwSix(*page, {CoinFaces{true, false, false}, {true, true, false}, {true, true, true}, {true, false, false},
                             {false, false, false}, {true, true, false}});
            shoot(page.get(), QStringLiteral("liuyao_coins_%1.png").arg(suffix));
            page->chooseMode(false);
            confirmQuerent(page->mutableState(), 1, 1, 3);
            confirmQuerent(page->mutableState(), 2, 2, 12);
            press(page.get(), "castButton");
            page->questionField()->setPlainText(QStringLiteral("近日求职可成否"));
            shoot(page.get(), QStringLiteral("liuyao_page_%1.png").arg(suffix));
            QApplication::setPalette(appPalette);
        }
    }
}

TEST(LiuYaoDetailPageWidget, ModeCaptionsShowWholeOnTheBandColour) {
    const QFont appFont = QApplication::font();
    const QPalette appPalette = QApplication::palette();
    const QString appSheet = qApp->styleSheet();
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1000, 700), QSize(1280, 768), QSize(1920, 1080)}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(dark ? "dark" : "light").arg(size.width()).toStdString());
            PageFixture f;
            f.ctx.setDarkTheme(dark);
            // In the application's own CJK face: its line spacing, near 1.45 times its size where the tests'
            // default face has near 1.2, is what left the two captions too little of the band.
            applyTheme(*qApp, f.ctx.theme());
            f.ctx.screen().setWindowSize(size);
            auto page = f.page({}, nullptr, size);
            page->chooseMode(true);
            shoot(page.get(), QStringLiteral("liuyao_captions_%1_%2.png").arg(dark ? "dark" : "light").arg(size.width()));
            for (bool coins : {false, true}) {
                calview::VerticalCaptionButton* b = page->modeButton(coins);
                const QFontMetrics fm(b->captionFont());
                int inkHeight = 0, inkWidth = 0;
                for (const QString& c : b->characters()) {
                    inkHeight += fm.tightBoundingRect(c).height();
                    inkWidth = std::max(inkWidth, fm.tightBoundingRect(c).width());
                }
                // Every character has room, and the button is not cut by what holds it.
                EXPECT_GE(b->captionView()->height(), inkHeight);
                EXPECT_GE(b->captionView()->width(), inkWidth);
                EXPECT_TRUE(b->rect().contains(b->button()->geometry()));
                const QRect inPanel(b->mapTo(page->parameterStrip(), QPoint(0, 0)), b->size());
                EXPECT_TRUE(page->parameterStrip()->rect().contains(inPanel));
                // No box of its own: the button shows the band's colour behind its characters.
                const QImage shot = b->grab().toImage();
                EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 2)).rgb(), f.ctx.theme().scheme.primaryContainer.rgb());
            }
        }
    }
    qApp->setStyleSheet(appSheet);
    QApplication::setPalette(appPalette);
    QApplication::setFont(appFont);
}

TEST(LiuYaoDetailPageWidget, NotesFieldsGrowBetweenTheirLineCounts) {
    PageFixture f;
    EXPECT_EQ(norvak::testing::notesFieldLimits<chartkit::CaseTextField>(f.page().get()),
              (std::array<int, 6>{1, 10, 250, 1, 25, 500}));
}

class LiuYaoCaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new norvak::testing::CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()); }
    void signUp(norvak::testing::ClientHarness& h, const std::string& email) {
        ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, email));
    }
    static inline norvak::testing::CaseServerProcess* server_ = nullptr;
};

TEST_F(LiuYaoCaseServer, SaveListReopenUpdate) {
    norvak::testing::ClientHarness h(server_->root());
    signUp(h, "liuyao1@example.com");
    cases::BijiController biji(*h.env);
    PageFixture f;

    // A 干支 chart with a querent, saved twice: one creation, then an update of the same case.
    auto page = f.page({}, &biji);
    tapGanZhiRow(page->mutableState());
    confirmGanZhi(page->mutableState(), {6, 2, 2, 2, 8});
    confirmQuerent(page->mutableState(), 1, 1, 3);
    page->lineRow(5)->tapMoving();
    press(page.get(), "castButton");
    ASSERT_EQ(page->state().chart.caseRecord.timet, 2);
    page->questionField()->setPlainText(QStringLiteral("问事一"));
    press(page.get(), "saveButton");
    EXPECT_TRUE(page->saveInFlight());
    press(page.get(), "saveButton");  // ignored while the first is on its way
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    const auto id = page->state().caseId;
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    page->notesField()->setPlainText(QStringLiteral("断语一"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->state().caseId, id);

    records::CaseListQuery query;
    query.dataType = 1;
    bool loaded = false;
    biji.fetchCasePage(query, [&](const auto&) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_EQ(biji.shownCases().size(), 1u);
    EXPECT_EQ(biji.shownCases()[0].caseId, id);
    EXPECT_EQ(biji.shownCases()[0].dataType, 1);
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问事一");
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语一");
    EXPECT_EQ(liuyao::liuYaoCaseListTitle(biji.shownCases()[0].caseInfo), "乾为天之天风姤");

    // Reopen from the list: the 干支 case is recast from its stored indexes.
    auto reopened = f.page({true, id, 0, std::nullopt}, &biji);
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    EXPECT_EQ(reopened->state().chart.caseRecord, page->state().chart.caseRecord);
    EXPECT_EQ(reopened->state().chart.dateInfo, page->state().chart.dateInfo);
    EXPECT_EQ(reopened->state().chart.dateInfo[1], "午");
    EXPECT_EQ(reopened->chartBlock()->changedName(), QStringLiteral("天风姤"));
    EXPECT_EQ(reopened->questionField()->toPlainText(), QStringLiteral("问事一"));
    EXPECT_EQ(reopened->notesField()->toPlainText(), QStringLiteral("断语一"));
    EXPECT_EQ(reopened->state().chart.nianMingOne[0], "男");
    shoot(reopened.get(), QStringLiteral("liuyao_reopened.png"));

    // An update from the reopened page replaces the list's entry found by its caseId, notes included.
    reopened->questionField()->setPlainText(QStringLiteral("问事二"));
    reopened->notesField()->setPlainText(QStringLiteral("断语二"));
    press(reopened.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问事二");
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语二");
    EXPECT_EQ(reopened->state().caseId, id);

    // A reply that arrives after its page closed is dropped.
    auto closing = f.page({true, id, 0, std::nullopt}, &biji);
    closing.reset();
    QTest::qWait(300);
}

TEST_F(LiuYaoCaseServer, ADamagedStoredCaseShowsWhyAndNoChart) {
    norvak::testing::ClientHarness h(server_->root());
    signUp(h, "liuyao2@example.com");
    cases::BijiController biji(*h.env);
    records::LiuYaoCaseRecord r;
    r.time = cal::toEpochMs({2023, 1, 2, 3, 4, 0});
    r.type = 7;  // no such casting
    r.yaoarr = {1, 1, 1, 1, 1, 1};
    r.dyaoarr = {0, 0, 0, 0, 0, 0};
    std::int64_t id = 0;
    biji.insertCase(cases::BijiController::caseSaveBody(1, "坏记录", "", r.toJson()),
                    [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
    ASSERT_TRUE(waitFor([&] { return id != 0; }));
    ASSERT_GT(id, 0);
    PageFixture f;
    auto page = f.page({true, id, 0, std::nullopt}, &biji);
    ASSERT_TRUE(waitFor([&] { return page->state().openedCase.has_value(); }));
    EXPECT_EQ(page->questionField()->toPlainText(), QStringLiteral("坏记录"));
    // The page holds the chart of the moment it opened at, and shows none of it.
    EXPECT_EQ(page->state().chart.chartDateTime, kOpened);
    EXPECT_FALSE(page->chartBlock()->isVisibleTo(page.get()));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("copyButton"))->isVisibleTo(page.get()));
    auto* line = page->findChild<QLabel*>(QStringLiteral("caseRefusalLine"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisibleTo(page.get()));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("案例无法重新排盘")));
}

TEST(LiuYaoDetailPageWidget, FollowsTheWindowSize) {
    PageFixture f;
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    l->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 768);
    ui::followWindowSize(f.ctx, &window);
    auto* page = new LiuYaoDetailPage(f.ctx, {}, nullptr, [] { return kOpened; }, &window);
    l->addWidget(page);
    window.show();
    press(page, "castButton");
    auto rowsAt = [&] {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return page->chartBlock()->mainLines()->rowHeight();
    };
    const double small = rowsAt();
    EXPECT_NEAR(small, f.ctx.screen().h(18), 0.5);
    window.resize(1600, 1000);
    const double large = rowsAt();
    EXPECT_NEAR(large, f.ctx.screen().h(18), 0.5);
    EXPECT_GT(large, small);
    // The six spirits stand level with their lines.
    EXPECT_NEAR(page->chartBlock()->sixSpirits()->height(), page->chartBlock()->mainLines()->height(), 1.0);
    shoot(&window, QStringLiteral("liuyao_page_resized_1600.png"));
}

TEST(LiuYaoDetailPageWidget, IsTheHomeScreensLiuYaoEntry) {
    PageFixture f;
    registerLiuYaoUi(f.ctx);
    const RouteEntry* entry = f.ctx.routes().find(QString::fromLatin1(routes::liuyaoDetail));
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->placeholder);
    // The home screen builds its entry from the route without arguments: the embedded page.
    std::unique_ptr<QWidget> built(
        f.ctx.routes().build(PageContext{f.ctx, QString::fromLatin1(routes::liuyaoDetail), RouteArgs::object()}));
    auto* page = qobject_cast<LiuYaoDetailPage*>(built.get());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->state().isNavigated);
    EXPECT_NE(page->parameterStrip(), nullptr);
    EXPECT_EQ(page->state().chart.mainRow.guaMing, "乾为天");
}

TEST(LiuYaoDetailPageWidget, ParameterPanelsKeepTheirSharesWhateverThePlaceName) {
    const cal::PlaceRecord longName{"新疆维吾尔自治区", "克孜勒苏柯尔克孜自治州", "阿图什市", "76.1678", "39.7147"};
    // The page as it stands beside the home column in a 1280×768 and a 1920×1080 window.
    for (const QSize size : {QSize(1060, 768), QSize(1700, 1080)}) {
        for (const cal::PlaceRecord& place : {cal::defaultPlace(), longName}) {
            SCOPED_TRACE(std::to_string(size.width()) + " wide, " + place[1]);
            PageFixture f;
            f.ctx.preferences().load(f.platform.preferences);
            f.ctx.preferences().prefsSetStringList(settings::cityName.key, place);
            LiuYaoDetailPage page(f.ctx, {}, nullptr, [] { return kOpened; });
            norvak::testing::showPage(&page, size, false);
            // The parameters and the casting modes, 4 : 4 of the locked panels, and the buttons 2 of 10.
            const QWidget* params = page.placeRow()->parentWidget();
            const QWidget* locked = params->parentWidget();
            const QWidget* actions = page.findChild<QWidget*>(QStringLiteral("resetButton"))->parentWidget();
            const double strip = locked->width() + actions->width();
            EXPECT_NEAR(locked->width(), 0.8 * strip, 1.0);
            EXPECT_NEAR(params->width(), 0.4 * strip, 1.0);
            const QString whole = QString::fromStdString(cal::placeText(place));
            EXPECT_EQ(page.placeRow()->value(), whole);
            if (place == longName && size.width() == 1060) {
                EXPECT_TRUE(page.placeRow()->shownValue().endsWith(QStringLiteral("…")));
                shoot(&page, QStringLiteral("liuyao_long_place_1280x768.png"));
            }
        }
    }
}
