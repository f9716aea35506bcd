// The chart page as widgets, offscreen: the panel's controls, the drawing, the 直指 sheet, renders to PNG,
// and save → list → reopen against the local case server.
#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include <tuple>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/WheelView.h"
#include "calendarui/SolarTime.h"
#include "calendarui/WheelSheet.h"
#include "calendarviews/ChartHeader.h"
#include "cases/BijiController.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/ChartTime.h"
#include "liuren/lesson.h"
#include "liuren/lesson_texts.h"
#include "liuren_ui/LessonExplanationSheet.h"
#include "liuren_ui/LiuRenChartBody.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "client/ApiEndpoints.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::liurenui;
using norvak::testing::waitFor;

namespace {

const cal::DateTime kOpened{2024, 7, 10, 8, 5, 0};

struct PageFixture : norvak::testing::ChartPageContext {
    std::unique_ptr<LiuRenDetailPage> page(LiuRenPageArgs args = {}, cases::BijiController* cases = nullptr) {
        auto p = std::make_unique<LiuRenDetailPage>(ctx, args, cases, [] { return kOpened; });
        norvak::testing::showPage(p.get(), QSize(1280, 768), true);
        return p;
    }
};

void shoot(QWidget* w, const QString& name) { norvak::testing::shootInto(QStringLiteral(LIUREN_UI_SHOT_DIR), w, name); }

using norvak::testing::press;

GanZhiPickerSheet* openPicker(QWidget* page) {
    QApplication::processEvents();
    return ui::overlayHost(page)->findChild<GanZhiPickerSheet*>();
}
void confirmPicker(GanZhiPickerSheet* sheet) {
    sheet->confirm();
    ASSERT_TRUE(norvak::testing::waitDestroyed(sheet));
}

}  // namespace

TEST(LiuRenDetailPageWidget, CastsFromTheParameterColumnAndLocksIt) {
    PageFixture f;
    auto page = f.page();
    EXPECT_FALSE(page->resultArea()->isVisible());
    shoot(page.get(), QStringLiteral("liuren_prompt.png"));
    // 正时
    press(page.get(), "castButton");
    EXPECT_TRUE(page->state().resultShown) << f.toasts.join(",").toStdString();
    EXPECT_TRUE(page->resultArea()->isVisible());
    EXPECT_TRUE(page->panelLocked());
    EXPECT_EQ(page->state().chart.castTypeLabel, "正时起课");
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("2024年7月10日 08:05")));
    // 重置 unlocks and keeps the type
    press(page.get(), "resetButton");
    EXPECT_FALSE(page->panelLocked());
    EXPECT_FALSE(page->resultArea()->isVisible());

    // 指定干支 through the five-pillar sheet: the picked pillar is the one shown and cast
    page->pillarRow()->tap();
    auto* pillars = openPicker(page.get());
    ASSERT_NE(pillars, nullptr);
    ASSERT_EQ(pillars->wheelCount(), 5);
    pillars->wheel(0)->turnTo(2);  // 寅年
    pillars->wheel(2)->turnTo(3);  // 丁
    QApplication::processEvents();
    confirmPicker(pillars);
    EXPECT_EQ(page->pillarRow()->value(), QString::fromStdString(page->state().givenPillarText));
    EXPECT_TRUE(page->pillarRow()->value().startsWith(QStringLiteral("寅年")));
    EXPECT_TRUE(page->pillarRow()->value().contains(QStringLiteral("丁")));
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.castTypeLabel, "指定干支");
    EXPECT_EQ(page->state().chart.pillarList[1], "寅");
    EXPECT_EQ(page->state().chart.pillarList[4], "丁");
    EXPECT_EQ(page->state().chart.pillarList[5], std::string(cal::earthlyBranches()[std::size_t(page->state().shownPillars[3])]));
    EXPECT_FALSE(page->headerText().contains(QStringLiteral("2024年")));
    press(page.get(), "resetButton");

    // 活时: focusing the field selects it; empty shows the toast
    page->liveHourField()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(page->state().chart.castType, 3);
    press(page.get(), "castButton");
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("请输入活时")));
    EXPECT_FALSE(page->state().resultShown);
    QTest::keyClicks(page->liveHourField(), QStringLiteral("12"));
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.castTypeLabel, "活时起课 亥时");
    press(page.get(), "resetButton");

    // 指定阳历 through the date sheet (confirmed at the moment it opens with)
    page->dateRow()->tap();
    QApplication::processEvents();
    EXPECT_EQ(page->state().chart.castType, 1);
    auto* dates = ui::overlayHost(page.get())->findChild<DateTimePickerSheet*>();
    ASSERT_NE(dates, nullptr);
    dates->confirmDateTimePicker();
    ASSERT_TRUE(norvak::testing::waitDestroyed(dates));
    EXPECT_EQ(page->state().chart.castType, 4);
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.castTypeLabel, "指定阳历");
    EXPECT_TRUE(page->headerText().contains(QStringLiteral("2024年7月10日 08:05")));

    // Querent through its sheet
    press(page.get(), "resetButton");
    page->querentRow(1)->tap();
    auto* querent = openPicker(page.get());
    ASSERT_NE(querent, nullptr);
    querent->wheel(0)->turnTo(1);
    querent->wheel(1)->turnTo(1);
    confirmPicker(querent);
    EXPECT_EQ(page->querentRow(1)->value(), QStringLiteral("男命 子岁"));

    // 复制 puts the text on the clipboard
    press(page.get(), "castButton");
    press(page.get(), "copyButton");
    EXPECT_TRUE(f.toasts.contains(QStringLiteral("复制成功")));
    EXPECT_EQ(ui::visibleToastDuration(page.get()), 1000);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), liuRenCopyText(page->state()));
}

// Typing round the page from the question while the panel is covered: Tab never stops in the 活时 field
// and the digit typed there does not make the next cast a 活时 cast; after 重置 Tab reaches it again.
TEST(LiuRenDetailPageWidget, TheCoveredLiveHourTakesNoKeys) {
    PageFixture f;
    auto page = f.page();
    press(page.get(), "castButton");
    ASSERT_TRUE(page->panelLocked());
    QWindow* window = page->windowHandle();
    QTest::mouseClick(page->questionField()->viewport(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(page->questionField()->hasFocus());
    for (char typed : {'q', 'j', '3', '3', '3'}) {
        QTest::keyClick(window, typed);
        QTest::keyClick(window, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), page->liveHourField());
    }
    EXPECT_EQ(page->liveHourField()->text(), QString());
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.castTypeLabel, "正时起课");

    press(page.get(), "resetButton");
    page->questionField()->setFocus();
    bool reached = false;
    for (int i = 0; i < 12 && !reached; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        reached = QApplication::focusWidget() == page->liveHourField();
    }
    EXPECT_TRUE(reached) << "the uncovered 活时 field is out of the tab chain";
}

TEST(LiuRenDetailPageWidget, PlaceConfirmationsNeverPileUp) {
    PageFixture f;
    auto page = f.page();
    auto confirmPlace = [&] {
        page->placeRow()->tap();
        QApplication::processEvents();
        auto* frame = ui::overlayHost(page.get())->findChild<WheelSheetFrame*>();
        ASSERT_NE(frame, nullptr);
        frame->confirm();
        ASSERT_TRUE(norvak::testing::waitDestroyed(frame));
    };
    confirmPlace();
    const auto once = page->state().castDate;
    // Default place: longitude "-" 0:14:12 and the equation of time of 10 July ("-" about 5 minutes).
    EXPECT_LT(once, kOpened);
    confirmPlace();
    EXPECT_EQ(page->state().castDate, once);
    EXPECT_EQ(page->state().clockDate, kOpened);
    ASSERT_EQ(BaseController::of(f.ctx).cityName(), cal::defaultPlace());
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.caseRecord.time, cal::toEpochMs(once));
}

TEST(LiuRenChartBodyWidget, DrawsTheFuYinLesson) {
    PageFixture f;
    liuren::LiuRenCastParams p;
    p.monthWillIdx = 0;
    p.helpmanMode = 1;
    p.helpmanType = 1;
    p.shehai = 1;
    liuren::PillarList pillars{"甲", "子", "丙", "子", "甲", "子", "甲", "子"};
    auto lesson = liuren::computeLiuRenLesson(p, pillars);
    ASSERT_TRUE(lesson.ok()) << lesson.error();
    LiuRenChartBody body(f.ctx, lightTheme(), *lesson);
    // Inner ring in earth order: 巳午未申 along the top, 寅丑子亥 along the bottom.
    QString top, bottom;
    for (int c = 2; c < 6; ++c) {
        top += body.cell(0, 2, c).text;
        bottom += body.cell(0, 5, c).text;
    }
    EXPECT_EQ(top, QStringLiteral("巳午未申"));
    EXPECT_EQ(bottom, QStringLiteral("寅丑子亥"));
    EXPECT_EQ(body.cell(0, 3, 2).text, QStringLiteral("辰"));
    EXPECT_EQ(body.cell(0, 4, 5).text, QStringLiteral("戌"));
    // Generals: 后 over 子, 贵 over 丑.
    EXPECT_EQ(body.cell(0, 7, 4).text, QStringLiteral("后"));
    EXPECT_EQ(body.cell(0, 7, 3).text, QStringLiteral("贵"));
    EXPECT_EQ(body.cell(0, 7, 3).color, QColor(0xA1, 0x2B, 0x10));
    // Transmissions 寅 巳 申 with 兄 孙 官, stems 丙 己 壬, generals 蛇 勾 虎.
    QString trans;
    for (int r = 2; r < 5; ++r)
        for (int c = 0; c < 4; ++c) trans += body.cell(2, r, c).text;
    EXPECT_EQ(trans, QStringLiteral("兄丙寅蛇孙己巳勾官壬申虎"));
    EXPECT_EQ(body.cell(2, 2, 3).color, QColor(0xBD, 0x13, 0x2D));
    // Lesson 1's lower is the day stem, grey and regular; the others bold.
    EXPECT_EQ(body.cell(1, 4, 3).text, QStringLiteral("甲"));
    EXPECT_FALSE(body.cell(1, 4, 3).bold);
    EXPECT_EQ(body.cell(1, 4, 3).color, QColor(0x9E, 0x9E, 0x9E));
    EXPECT_TRUE(body.cell(1, 4, 2).bold);
    EXPECT_EQ(body.cell(1, 3, 3).text, QStringLiteral("寅"));
    // The void mark ⊙ sits lower than ◎.
    for (int r = 2; r < 5; ++r) {
        auto mark = body.cell(2, r, 4);
        if (mark.text == QStringLiteral("⊙")) EXPECT_GT(mark.topInset, 0);
        else EXPECT_EQ(mark.topInset, 0);
    }
    body.resize(body.sizeHint());
    shoot(&body, QStringLiteral("liuren_fuyin_body.png"));

    // On the dark theme both reds keep their hue and are lightened until they read on the body.
    body.setLesson(darkTheme(), *lesson);
    for (auto [block, row, column, red] : {std::tuple{0, 7, 3, QColor(0xA1, 0x2B, 0x10)},
                                           std::tuple{1, 2, 3, QColor(0xA1, 0x2B, 0x10)},
                                           std::tuple{2, 2, 3, QColor(0xBD, 0x13, 0x2D)}}) {
        const QColor shown = body.cell(block, row, column).color;
        EXPECT_GE(contrastRatio(shown, darkTheme().scheme.primaryContainer), kMinTextContrast) << block;
        EXPECT_NEAR(shown.hslHueF(), red.hslHueF(), 0.01) << block;
    }
}

TEST(LiuRenDetailPageWidget, RendersLightAndDarkAndTheLessonSheet) {
    for (bool dark : {false, true}) {
        PageFixture f;
        f.ctx.setDarkTheme(dark);
        auto page = f.page();
        page->querentRow(1)->tap();
        auto* querent = openPicker(page.get());
        ASSERT_NE(querent, nullptr);
        querent->wheel(0)->turnTo(2);
        querent->wheel(1)->turnTo(4);
        confirmPicker(querent);
        press(page.get(), "castButton");
        page->questionField()->setPlainText(QStringLiteral("近日出行可否"));
        shoot(page.get(), dark ? QStringLiteral("liuren_page_dark.png") : QStringLiteral("liuren_page_light.png"));
        auto* sheet = page->openLessonSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->lessonKey().toStdString(), *shownLessonKey(page->state()));
        if (!sheet->hasRecord()) {
            EXPECT_TRUE(sheet->shownTexts().contains(QStringLiteral("暂无该课直指内容")));
        }
        // The picture is taken once the sheet has risen.
        ASSERT_TRUE(waitFor([&] { return page->openSheet() && page->openSheet()->progress() >= 1.0; }));
        shoot(page.get(), dark ? QStringLiteral("liuren_zhizhi_sheet_dark.png") : QStringLiteral("liuren_zhizhi_sheet.png"));
    }
}

TEST(LessonSheet, SplitsReadingsBySubject) {
    auto r = splitSubjectReadings("天时：主晴。|出行|婚姻：成：后悔");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].key, "天时");
    EXPECT_EQ(r[0].value, "主晴。");
    EXPECT_EQ(r[1].key, "出行");
    EXPECT_EQ(r[1].value, "");
    EXPECT_EQ(r[2].value, "成");
}

TEST(LiuRenDetailPageWidget, NotesFieldsGrowBetweenTheirLineCounts) {
    PageFixture f;
    EXPECT_EQ(norvak::testing::notesFieldLimits<chartkit::CaseTextField>(f.page().get()),
              (std::array<int, 6>{1, 20, 250, 1, 50, 500}));
}

TEST(LiuRenDetailPageWidget, TheNotesColumnWhileTyping) {
    // Key presses that type `text` where the caret stands (key clicks take only Latin letters).
    const auto type = [](QWidget* w, const QString& text) {
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    };
    // `w`'s rectangle `r` in the page's coordinates.
    const auto onPage = [](QWidget* page, QWidget* w, QRect r) { return QRect(w->mapTo(page, r.topLeft()), r.size()); };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PageFixture f;
        f.ctx.setDarkTheme(dark);
        auto page = f.page();
        // As the page stands in the window of 1280×768, beside the home screen's column of entries.
        page->resize(1280 - ui::px(f.ctx, 220), 768);
        press(page.get(), "castButton");

        // A full 占问 takes a character typed at its start without losing its last one.
        QPlainTextEdit* question = page->questionField();
        QString full;
        while (full.size() < 250) full += QStringLiteral("近日出行可否，所求之事能成否。");
        full.truncate(250);
        question->setPlainText(full);
        question->setFocus();
        question->moveCursor(QTextCursor::Start);
        type(question, QStringLiteral("问"));
        EXPECT_EQ(question->toPlainText(), full);
        QTest::qWait(100);
        shoot(page.get(), dark ? QStringLiteral("liuren_full_question_dark.png") : QStringLiteral("liuren_full_question.png"));

        // Typing the 20th line of a long 断语 under a question of two lines, the caret stays inside the
        // column, clear of 保存 and 复制.
        question->setPlainText(QStringLiteral("近日出行可否？\n所求之事能成否？"));
        QPlainTextEdit* judgement = page->judgementField();
        judgement->setFocus();
        for (int line = 1; line <= 20; ++line) {
            if (line > 1) QTest::keyClick(judgement, Qt::Key_Return);
            type(judgement, QStringLiteral("第%1行：初传发用，中传移易，末传归结，其吉凶。").arg(line, 2, 10, QChar(u'0')));
            QApplication::processEvents();
        }
        QApplication::processEvents();
        QScrollArea* column = nullptr;
        for (QWidget* w = judgement->parentWidget(); w && !column; w = w->parentWidget())
            column = qobject_cast<QScrollArea*>(w);
        ASSERT_NE(column, nullptr);
        ASSERT_GT(column->verticalScrollBar()->maximum(), 0) << "the judgement is taller than its column";
        const QRect caret = onPage(page.get(), judgement->viewport(), judgement->cursorRect());
        const QRect shown = onPage(page.get(), column->viewport(), column->viewport()->rect());
        EXPECT_TRUE(shown.contains(caret)) << "caret " << caret.y() << "-" << caret.bottom() << " column "
                                           << shown.y() << "-" << shown.bottom();
        for (const char* name : {"saveButton", "copyButton"}) {
            auto* b = page->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(onPage(page.get(), b, b->rect()).intersects(caret)) << name;
        }
        shoot(page.get(), dark ? QStringLiteral("liuren_judgement_20th_line_dark.png")
                               : QStringLiteral("liuren_judgement_20th_line.png"));
    }
}

class LiuRenCaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new norvak::testing::CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()); }
    void signUp(norvak::testing::ClientHarness& h, const std::string& email) {
        client::LoginController login(*h.env);
        bool sent = false;
        login.sendEmailCode(login.emailCodeRequest(email, 1), [&](bool ok) { sent = ok; });
        ASSERT_TRUE(waitFor([&] { return sent; }));
        QString code = server_->codeFor(QString::fromStdString(email));
        bool registered = false;
        login.registerByEmail(client::Json{{"flag", 1}, {"password", "abc12345"}, {"email", email},
                                           {"emailCode", code.toStdString()}},
                              [&](const auto&) { registered = true; });
        ASSERT_TRUE(waitFor([&] { return registered; }));
        bool in = false;
        login.emailPasswordLogin(client::Json{{"password", "abc12345"}, {"email", email}}, [&](const auto&) { in = true; });
        ASSERT_TRUE(waitFor([&] { return in; }));
    }
    static inline norvak::testing::CaseServerProcess* server_ = nullptr;
};

TEST_F(LiuRenCaseServer, SaveListReopenUpdate) {
    norvak::testing::ClientHarness h(server_->root());
    signUp(h, "liuren1@example.com");
    cases::BijiController biji(*h.env);
    PageFixture f;

    // Cast a 活时 chart with a querent and save it twice: one create, then an update of the same case.
    auto page = f.page({}, &biji);
    page->liveHourField()->setFocus();
    QTest::keyClicks(page->liveHourField(), QStringLiteral("7"));
    confirmQuerent(page->mutableState(), 1, 2, 6);
    press(page.get(), "castButton");
    ASSERT_EQ(page->state().chart.castTypeLabel, "活时起课 午时");
    page->questionField()->setPlainText(QStringLiteral("问事一"));
    press(page.get(), "saveButton");
    EXPECT_TRUE(page->saveInFlight());
    press(page.get(), "saveButton");  // ignored while the first is on its way
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    const auto id = page->state().caseId;
    EXPECT_FALSE(page->saveInFlight());
    page->judgementField()->setPlainText(QStringLiteral("断语一"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->state().caseId, id);

    records::CaseListQuery query;
    query.dataType = 2;
    bool loaded = false;
    biji.fetchCasePage(query, [&](const auto&) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_EQ(biji.shownCases().size(), 1u);
    EXPECT_EQ(biji.shownCases()[0].caseId, id);
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问事一");
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语一");

    // Reopen from the list: recast from the stored inputs.
    auto reopened = f.page({true, id, 0, std::nullopt}, &biji);
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    EXPECT_EQ(reopened->state().chart.castTypeLabel, "活时起课 午时");
    EXPECT_EQ(reopened->state().chart.pillarList, page->state().chart.pillarList);
    EXPECT_EQ(reopened->state().chart.caseRecord, page->state().chart.caseRecord);
    EXPECT_EQ(reopened->questionField()->toPlainText(), QStringLiteral("问事一"));
    EXPECT_EQ(reopened->state().chart.nianMingRow1[0], "女");
    shoot(reopened.get(), QStringLiteral("liuren_reopened.png"));

    // An update from the reopened page replaces the list's entry found by its caseId, with the judgement
    // as saved.
    reopened->questionField()->setPlainText(QStringLiteral("问事二"));
    press(reopened.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问事二");
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语一");

    // A reply that arrives after the page closed is dropped.
    auto closing = f.page({true, id, 0, std::nullopt}, &biji);
    closing.reset();
    QTest::qWait(300);
}

TEST(LiuRenDetailPageWidget, HeaderIsTheSharedFourPillarBlock) {
    PageFixture f;
    auto page = f.page();
    press(page.get(), "castButton");
    auto* header = page->chartHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->labelled());
    const auto& p = page->state().chart.pillarList;
    const char* units[4] = {"年", "月", "日", "时"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(header->pillarTexts(i),
                  (QStringList{QString::fromStdString(p[std::size_t(2 * i)] + p[std::size_t(2 * i + 1)]),
                               QString::fromUtf8(units[i]), QString::fromStdString(p[std::size_t(8 + i)]),
                               QStringLiteral("空")}));
    }
    // The day's void pair stands out in the theme's primary colour.
    EXPECT_EQ(header->pillarLabels(2)[2]->palette().color(QPalette::WindowText), f.ctx.theme().scheme.primary);
    const QStringList lines = page->headerText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], QStringLiteral("2024年7月10日 08:05"));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("旬空 ") + QString::fromStdString(p[10])));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("旬首 ") + QString::fromStdString(p[18])));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("月将 未")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("正时起课")));

    // Given pillars: branches only (the day pillar whole), no moment, and the block is replaced, not stacked.
    press(page.get(), "resetButton");
    tapGivenPillars(page->mutableState());
    confirmGivenPillars(page->mutableState(), {0, 1, 0, 0, 0});
    press(page.get(), "castButton");
    ASSERT_EQ(page->state().chart.castType, liuren::kCastByPillars);
    EXPECT_EQ(page->findChildren<calview::ChartHeader*>().size(), 1);
    header = page->chartHeader();
    EXPECT_EQ(header->pillarTexts(0), (QStringList{"子", "年", "", ""}));  // no void mark without a pair
    EXPECT_EQ(header->pillarTexts(1).value(0), QStringLiteral("丑"));
    EXPECT_EQ(header->pillarTexts(2).value(0), QStringLiteral("甲子"));
    EXPECT_EQ(header->pillarTexts(2).value(2), QStringLiteral("戌亥"));
    EXPECT_EQ(page->headerText().split(QLatin1Char('\n')).value(1), QString());
}

TEST(LiuRenDetailPageWidget, LessonSheetOfJiaZiYin) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    PageFixture f;
    f.ctx.setDarkTheme(dark);
    auto page = f.page();
    // 甲子 day, 子 hour under the month general 子: 寅 stands over 甲's lodging, lesson 甲子寅.
    tapGivenPillars(page->mutableState());
    confirmGivenPillars(page->mutableState(), {0, 0, 0, 0, 0});
    confirmMonthGeneral(page->mutableState(), 0);
    press(page.get(), "castButton");
    ASSERT_EQ(shownLessonKey(page->state()), std::optional<std::string>("甲子寅"));
    press(page.get(), "zhiZhiLink");
    ASSERT_TRUE(waitFor([&] { return page->openSheet() && page->openSheet()->progress() >= 1.0; }));
    auto* sheet = page->openSheet()->findChild<LessonExplanationSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->hasRecord());
    const auto* reading = liuren::LessonTextTable::find(std::string_view("甲子寅"));
    ASSERT_NE(reading, nullptr);

    const QStringList shown = sheet->shownTexts();
    ASSERT_EQ(shown.size(), 6 + 12);
    const QStringList rows{
        QStringLiteral("课名：甲子日第一局 干上寅"),
        QStringLiteral("课体：伏吟，元胎。"),
        QStringLiteral("课义：两贵差跌，六虎陈列，病讼皆畏，仕宦怡悦。"),
        QStringLiteral("解曰：") + QString::fromStdString(reading->jiepan),
        QStringLiteral("断曰：") + QString::fromStdString(reading->duanyu),
        QStringLiteral("毕法云：") + QString::fromStdString(reading->bifayun),
    };
    EXPECT_EQ(shown.mid(0, 6), rows);
    const QStringList subjects{"天时", "谋望", "家宅", "婚姻", "疾病", "胎产", "求财", "捕获", "遗失", "行人", "出行", "兵战"};
    ASSERT_EQ(sheet->segments().size(), 12u);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const auto& seg = sheet->segments()[std::size_t(i)];
        EXPECT_EQ(QString::fromStdString(seg.key), subjects[i]);
        EXPECT_FALSE(seg.value.empty());
        EXPECT_EQ(shown[6 + i], subjects[i] + QStringLiteral(": ") + QString::fromStdString(seg.value));
    }
    EXPECT_EQ(shown[6], QStringLiteral("天时: 水火伏匿，龙神入庙，无雨有风。"));
    EXPECT_EQ(shown.last(), QStringLiteral("兵战: 玉帐经云，青龙发用，得宝货与图书，防有伏兵，亦防吉中有凶。"));
    shoot(page.get(), dark ? QStringLiteral("liuren_zhizhi_jiaziyin_dark.png") : QStringLiteral("liuren_zhizhi_jiaziyin.png"));

    // The close button closes the sheet.
    auto* close = sheet->findChild<ui::AppButton*>(QStringLiteral("closeButton"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_TRUE(norvak::testing::waitFor([&] { return page->openSheet() == nullptr; }));
  }
}

TEST(LiuRenDetailPageWidget, FailedSaveEndsItsWaitWithTheClientsMessage) {
    struct Row {
        int status;
        QByteArray body;
        bool silent;
        QString toast;
    };
    const Row rows[] = {
        {200, R"({"code":500,"msg":"保存失败，请稍后再试"})", false, QStringLiteral("保存失败，请稍后再试")},
        {200, R"({"code":401,"msg":"请登录"})", false, QString()},  // signed out; the sign-in page opens
        {502, "{}", false, QStringLiteral("网络异常，请重试")},
        {200, "", true, cases::BijiController::saveTimeoutText()},  // the case may have been stored
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.toStdString());
        norvak::testing::CannedHttpServer peer;
        peer.status = row.status;
        peer.body = row.body;
        peer.silent = row.silent;
        norvak::testing::ClientHarness h(peer.root(), row.silent ? 300 : norvak::testing::kAnsweredTimeoutMs);
        h.users->saveToken("tok");
        cases::BijiController biji(*h.env);
        PageFixture f;
        auto page = f.page({}, &biji);
        press(page.get(), "castButton");
        for (std::int64_t caseId : {std::int64_t(0), std::int64_t(42)}) {  // a create, then an update
            SCOPED_TRACE(caseId);
            h.users->saveToken("tok");
            h.ui.toasts.clear();
            page->mutableState().caseId = caseId;
            press(page.get(), "saveButton");
            // The silent peer's short time-out may already have ended it within the press's turn of the
            // event loop on a busy machine.
            if (!row.silent) {
                EXPECT_TRUE(page->saveInFlight());
            }
            ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
            EXPECT_EQ(page->state().caseId, caseId);
            if (row.toast.isEmpty()) {
                EXPECT_GE(h.ui.loginsOpened, 1);
            } else if (row.silent && caseId != 0) {
                // A page that never had its case from the server fetches it before it writes: that fetch
                // is what times out.
                EXPECT_EQ(h.ui.toasts, QStringList{QStringLiteral("连接超时，请检查网络连接")});
            } else {
                EXPECT_EQ(h.ui.toasts, QStringList{row.toast});
            }
        }
    }
}

TEST(LiuRenDetailPageWidget, OnTrueSolarTimeThePageStartsOnTheClockAndAPlaceCorrectsIt) {
    const cal::PlaceRecord urumqi{"新疆维吾尔自治区", "乌鲁木齐市", "天山区", "87.6168", "43.8256"};
    auto trueAt = [](const cal::PlaceRecord& place) {
        return cal::applyCorrections(kOpened, *cal::correctionsFor(place[3], kOpened));
    };
    PageFixture f;
    f.ctx.preferences().load(f.platform.preferences);
    f.ctx.preferences().prefsSetStringList(settings::cityName.key, urumqi);
    f.ctx.preferences().set(settings::sunTimeRadioVal, 1);
    auto page = f.page();
    // 08:05 on the clock (辰时) is 05:50 in Urumqi (卯时). The page opens and resets on the clock whatever
    // the stored time source; a place confirmed on its row moves only the moment cast, from the clock
    // moment, so confirming it twice corrects once, and the 干支 row keeps the clock's hour.
    auto expectRows = [&](const cal::DateTime& moment) {
        EXPECT_EQ(page->state().castDate, moment);
        EXPECT_EQ(page->state().clockDate, kOpened);
        EXPECT_EQ(page->dateRow()->value(), QString::fromStdString(chartkit::formatChartDateTime(moment)));
        EXPECT_TRUE(page->pillarRow()->value().endsWith(QStringLiteral("辰时"))) << page->pillarRow()->value().toStdString();
    };
    expectRows(kOpened);
    EXPECT_EQ(page->placeRow()->value(), QStringLiteral("新疆维吾尔自治区-乌鲁木齐市-天山区"));
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.caseRecord.time, cal::toEpochMs(kOpened));
    press(page.get(), "resetButton");  // back to the built-in place, still on true solar time
    expectRows(kOpened);
    page->onPlaceConfirmed(urumqi);
    page->onPlaceConfirmed(urumqi);
    expectRows(trueAt(urumqi));
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.caseRecord.time, cal::toEpochMs(trueAt(urumqi)));
}

TEST(LiuRenDetailPageWidget, ParameterColumnsKeepTheirSharesWhateverThePlaceName) {
    const cal::PlaceRecord longName{"新疆维吾尔自治区", "克孜勒苏柯尔克孜自治州", "阿图什市", "76.1678", "39.7147"};
    // The page as it stands beside the home column in a 1280×768 and a 1920×1080 window.
    for (const QSize size : {QSize(1060, 768), QSize(1700, 1080)}) {
        std::vector<int> monthGeneralX;
        for (const cal::PlaceRecord& place : {cal::defaultPlace(), longName}) {
            SCOPED_TRACE(std::to_string(size.width()) + " wide, " + place[1]);
            PageFixture f;
            f.ctx.preferences().load(f.platform.preferences);
            f.ctx.preferences().prefsSetStringList(settings::cityName.key, place);
            LiuRenDetailPage page(f.ctx, {}, nullptr, [] { return kOpened; });
            norvak::testing::showPage(&page, size, false);
            // The three groups: 地区/时间/干支, 涉害/活时/月将/卦主, and the buttons, 3 : 4 : 2 of the band.
            const QWidget* groups[] = {page.placeRow()->parentWidget(), page.monthGeneralRow()->parentWidget(),
                                       page.findChild<QWidget*>(QStringLiteral("resetButton"))->parentWidget()};
            const double band = groups[0]->width() + groups[1]->width() + groups[2]->width();
            const double shares[] = {3.0 / 9, 4.0 / 9, 2.0 / 9};
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(groups[i]->width(), shares[i] * band, 1.0) << "group " << i + 1;
            monthGeneralX.push_back(page.monthGeneralRow()->mapTo(&page, QPoint(0, 0)).x());
            const QString whole = QString::fromStdString(cal::placeText(place));
            EXPECT_EQ(page.placeRow()->value(), whole);
            // The long name fills the wider window's first group; in the narrower one it is cut inside
            // its column, the whole of it in the tooltip.
            if (place == longName && size.width() == 1060) {
                EXPECT_TRUE(page.placeRow()->shownValue().endsWith(QStringLiteral("…")));
                EXPECT_TRUE(whole.startsWith(page.placeRow()->shownValue().chopped(1)));
                const auto labels = page.placeRow()->findChildren<QLabel*>();
                EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->toolTip() == whole; }));
                shoot(&page, QStringLiteral("liuren_long_place_1280x768.png"));
            } else {
                EXPECT_EQ(page.placeRow()->shownValue(), whole);
            }
        }
        EXPECT_EQ(monthGeneralX[0], monthGeneralX[1]);
    }
}

TEST(LiuRenDetailPageWidget, OnItsRouteAnEmptyStripStandsUnderTheTitleBar) {
    PageFixture f;
    LiuRenPageArgs args;
    args.isNavigated = true;
    auto page = f.page(args);
    auto* bar = page->findChild<ui::TitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("paramPanel")), nullptr);
    ASSERT_TRUE(page->resultArea()->isVisible());
    // The panel's place is an empty strip 60 high, as on the 六爻 and 奇门 pages opened on their routes.
    const int barBottom = bar->mapTo(page.get(), QPoint(0, bar->height())).y();
    const int resultTop = page->resultArea()->mapTo(page.get(), QPoint(0, 0)).y();
    EXPECT_EQ(resultTop - barBottom, ui::px(f.ctx, 60));
    shoot(page.get(), QStringLiteral("liuren_routed.png"));
}
