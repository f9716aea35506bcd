// The chart page as widgets, offscreen: the parameter band and its veil, the header and legend of each
// layout, the palace sheet, renders to PNG, a page cast from a request of the input panel, and save →
// list → reopen against the local case server.
#include <array>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "ChartPageTesting.h"
#include "TestSupport.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "calendarui/GanZhiPickerSheet.h"
#include "calendarui/WheelView.h"
#include "calendarui/WheelSheet.h"
#include "cases/BijiController.h"
#include "chartkit/CaseTextField.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageParts.h"
#include "chartkit/TapRow.h"
#include "qimen_ui/QiMenDetailPage.h"
#include "qimen_ui/QiMenPalaceGrid.h"
#include "qimen_ui/QiMenPalaceSheet.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::qimenui;
using norvak::testing::waitFor;
using Json = records::Json;

namespace {

const cal::DateTime kOpened{2024, 7, 9, 15, 8, 0};

struct PageFixture : norvak::testing::ChartPageContext {
    std::unique_ptr<QiMenDetailPage> page(QiMenPageArgs args = {}, cases::BijiController* cases = nullptr,
                                          QSize size = {1280, 768}) {
        auto p = std::make_unique<QiMenDetailPage>(ctx, args, cases, [] { return kOpened; });
        norvak::testing::showPage(p.get(), size, true);
        return p;
    }
};

void shoot(QWidget* w, const QString& name) { norvak::testing::shootInto(QStringLiteral(QIMEN_UI_SHOT_DIR), w, name); }

using norvak::testing::press;

// A press at the middle of a widget, delivered to whatever is on top there (a veil above it takes it).
void clickAt(QWidget* page, QWidget* w) {
    QWidget* window = page->window();
    const QPoint at = w->mapTo(window, w->rect().center());
    QWidget* hit = window->childAt(at);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, at));
    QApplication::processEvents();
}

// Sheets slide in and out; wait for the last one to be gone (a slow machine may take a while).
void waitSheetsGone(QWidget* page) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui::overlayHost(page)->findChildren<ui::Overlay*>().isEmpty(); }, 60000));
}
void waitSheetUp(ui::BottomSheet* sheet) {
    if (sheet) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->progress() >= 1; }, 60000));
    }
}

QiMenPalaceSheet* tapPalace(QiMenDetailPage* page, int luoshu) {
    auto* cell = page->palaceGrid()->cellOf(luoshu);
    EXPECT_NE(cell, nullptr);
    clickAt(page, cell);
    waitSheetUp(page->openSheet());
    return page->openSheet() ? page->openSheet()->findChild<QiMenPalaceSheet*>() : nullptr;
}

void closeSheet(QiMenDetailPage* page) {
    if (!page->openSheet()) return;
    page->openSheet()->closeSheet();
    waitSheetsGone(page);
}

}  // namespace

TEST(QiMenDetailPageWidget, HintCastVeilAndReset) {
    PageFixture f;
    auto page = f.page();
    EXPECT_TRUE(page->hint()->isVisible());
    EXPECT_FALSE(page->chartInView());
    shoot(page.get(), QStringLiteral("qimen_hint.png"));
    press(page.get(), "castButton");
    EXPECT_TRUE(page->state().chartShown);
    EXPECT_TRUE(page->chartInView());
    EXPECT_TRUE(page->bandLocked());
    // The veiled columns ignore taps, and 立即排盘 does nothing until 重置.
    clickAt(page.get(), page->juTypeRadio(kJuChaiBu));
    EXPECT_EQ(page->state().chart.juType, kJuMaoShan);
    clickAt(page.get(), page->dateRow());
    EXPECT_EQ(ui::overlayHost(page.get())->findChild<WheelSheetFrame*>(), nullptr);
    page->mutableState().chart.juType = kJuChaiBu;
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.caseRecord.juType, kJuMaoShan);
    page->mutableState().chart.juType = kJuMaoShan;

    // 重置 keeps the chosen ju and resets the place for every page that shares it.
    press(page.get(), "resetButton");
    EXPECT_FALSE(page->bandLocked());
    EXPECT_TRUE(page->hint()->isVisible());
    page->chosenJuRow()->tap();
    QApplication::processEvents();
    auto* ju = ui::overlayHost(page.get())->findChild<GanZhiPickerSheet*>();
    ASSERT_NE(ju, nullptr);
    ju->wheel(0)->turnTo(12);
    ju->confirm();
    waitSheetsGone(page.get());
    EXPECT_EQ(page->chosenJuRow()->value(), QStringLiteral("阴遁3局"));
    cal::PlaceRecord elsewhere{"上海市", "上海城区", "黄浦区", "121.4692688", "31.238131"};
    BaseController::of(f.ctx).savePlace(elsewhere);
    page->refresh();
    EXPECT_EQ(page->placeRow()->value(), QStringLiteral("上海市-上海城区-黄浦区"));
    page->questionField()->setPlainText(QStringLiteral("问"));
    clickAt(page.get(), page->juTypeRadio(kJuChaiBu));
    EXPECT_EQ(page->state().chart.juType, kJuChaiBu);
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.chart.ju.juNum, -3);
    press(page.get(), "resetButton");
    EXPECT_EQ(page->placeRow()->value(), QStringLiteral("北京市-北京城区-东城区"));
    EXPECT_EQ(BaseController::of(f.ctx).cityName(), cal::defaultPlace());
    EXPECT_EQ(page->chosenJuRow()->value(), QStringLiteral("阴遁3局"));
    EXPECT_EQ(page->state().selectJu, -3);
    EXPECT_EQ(page->state().chart.juType, kJuChaiBu);
    EXPECT_EQ(page->questionField()->toPlainText(), QString());
    EXPECT_EQ(page->querentRow(1)->value(), QStringLiteral("性别 干支"));
}

TEST(QiMenDetailPageWidget, PlaceConfirmationsDeriveTheMomentFromTheClock) {
    PageFixture f;
    auto page = f.page();
    auto confirmPlace = [&] {
        page->placeRow()->tap();
        QApplication::processEvents();
        auto* frame = ui::overlayHost(page.get())->findChild<WheelSheetFrame*>();
        ASSERT_NE(frame, nullptr);
        frame->confirm();
        waitSheetsGone(page.get());
    };
    confirmPlace();
    const auto once = page->state().chartMoment;
    // The default place: longitude "-" 0:14:12 and the equation of time of 9 July.
    EXPECT_EQ(once, BaseController::of(f.ctx).trueSolarTime(kOpened));
    EXPECT_LT(once, kOpened);
    confirmPlace();
    EXPECT_EQ(page->state().chartMoment, once);
    EXPECT_EQ(page->state().clockMoment, kOpened);
    EXPECT_EQ(page->dateRow()->value(), QString::fromStdString(chartkit::formatChartDateTime(once)));
    press(page.get(), "castButton");
    EXPECT_EQ(page->state().chart.caseRecord.time, cal::toEpochMs(once));
}

// 重置 brings the chart back to the present, and the date picker still opens at the date last picked in
// it, in the mode it was left in.
TEST(QiMenDetailPageWidget, AfterResetTheDatePickerOpensAtTheLastPickedDate) {
    PageFixture f;
    auto page = f.page();
    auto openPicker = [&] {
        clickAt(page.get(), page->dateRow());
        return ui::overlayHost(page.get())->findChild<DateTimePickerSheet*>();
    };
    auto* sheet = openPicker();
    ASSERT_NE(sheet, nullptr);
    sheet->wheel(1)->turnTo(sheet->wheel(1)->currentRow() - 6);  // January
    sheet->confirmDateTimePicker();
    waitSheetsGone(page.get());
    const cal::DateTime picked{2024, 1, 9, 15, 8, 0};
    ASSERT_EQ(page->state().clockMoment, picked);
    press(page.get(), "resetButton");
    EXPECT_EQ(page->state().clockMoment, kOpened);
    EXPECT_EQ(page->state().chartMoment, kOpened);
    sheet = openPicker();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->wheel(0)->currentText().left(4), QStringLiteral("2024"));
    EXPECT_EQ(sheet->wheel(1)->currentText().left(1), QStringLiteral("1"));
    EXPECT_EQ(sheet->wheel(2)->currentText(), QStringLiteral("9日"));
    sheet->confirmDateTimePicker();
    waitSheetsGone(page.get());
    EXPECT_EQ(page->state().clockMoment, picked);
}

TEST(QiMenDetailPageWidget, HeaderAndLegendOfEachLayout) {
    struct Row { int juType; int panType; const char* method; const char* deity; const char* shot; };
    const Row rows[] = {
        {kJuMaoShan, 1, "茅山转盘", "■八神", "qimen_rotating"},
        {kJuChaiBu, 2, "拆补飞盘", "■九神", "qimen_flying"},
        {kJuJianZong, 1, "建宗奇门", "■九神", "qimen_jianzong"},
    };
    for (bool dark : {false, true}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.method) + (dark ? " dark" : " light"));
            PageFixture f;
            f.ctx.setDarkTheme(dark);
            auto page = f.page();
            clickAt(page.get(), page->panTypeRadio(r.panType));
            clickAt(page.get(), page->juTypeRadio(r.juType));
            if (r.juType == kJuJianZong) {
                // 排布 and 寄宫 are grey and inert under 建宗.
                EXPECT_FALSE(page->panTypeRadio(2)->isEnabled());
                EXPECT_FALSE(page->attachTypeRadio(1)->isEnabled());
                clickAt(page.get(), page->panTypeRadio(2));
                EXPECT_EQ(page->state().panType, 1);
            } else {
                EXPECT_TRUE(page->panTypeRadio(2)->isEnabled());
            }
            page->querentRow(1)->tap();
            QApplication::processEvents();
            auto* nm = ui::overlayHost(page.get())->findChild<GanZhiPickerSheet*>();
            ASSERT_NE(nm, nullptr);
            nm->wheel(0)->turnTo(3);
            nm->wheel(1)->turnTo(3);
            nm->wheel(2)->turnTo(2);
            nm->confirm();
            waitSheetsGone(page.get());
            EXPECT_EQ(page->querentRow(1)->value(), QStringLiteral("女命 丙寅"));
            EXPECT_EQ(page->state().chart.guazhu1, (std::vector<int>{2, 3, 3}));
            press(page.get(), "castButton");
            page->questionField()->setPlainText(QStringLiteral("近日出行可否"));
            const QStringList lines = page->headerLines();
            ASSERT_GE(lines.size(), 5);
            EXPECT_EQ(lines[0], QStringLiteral("甲辰年 辛未月 甲戌日 壬申时"));
            EXPECT_EQ(lines[1], QStringLiteral("2024年7月9日 15:08"));
            EXPECT_EQ(lines[2], QStringLiteral("旬仪甲子戊  旬空申酉  时空戌亥"));
            EXPECT_TRUE(lines[3].endsWith(QString::fromUtf8(r.method))) << lines[3].toStdString();
            // However narrow the header column, the line wraps before the method text, never inside it.
            const auto* ju = page->findChild<QLabel*>(QStringLiteral("juLine"));
            QTextDocument doc;
            doc.setDefaultFont(ju->font());
            doc.setDocumentMargin(0);
            doc.setHtml(ju->text());
            const QString plain = doc.toPlainText();
            const QString method = chartkit::unbroken(QString::fromUtf8(r.method));
            const int at = int(plain.indexOf(method));
            ASSERT_GE(at, 0);
            for (int width = ju->fontMetrics().horizontalAdvance(QString::fromUtf8(r.method)) + 2; width <= ju->width();
                 width += 5) {
                doc.setTextWidth(width);
                (void)doc.size();  // lays the text out
                QTextLayout* layout = doc.begin().layout();
                for (int l = 1; l < layout->lineCount(); ++l) {
                    const int start = layout->lineAt(l).textStart();
                    EXPECT_FALSE(start > at && start < at + method.size()) << "width " << width;
                }
            }
            EXPECT_EQ(lines[4], QStringLiteral("本命一：女 丙寅"));
            EXPECT_EQ(page->legendText(), QStringLiteral("⊙时空   ◎日空   ") + QString::fromUtf8(r.deity) +
                                              QStringLiteral("   ■符使   □六仪击刑"));
            // The legend's deity key is a fixed green in both themes; the red of the header values, the
            // 值符 and 值使 keeps its hue and reads on the palace cells and on the header.
            const QString legendHtml = page->findChild<QLabel*>(QStringLiteral("legend"))->text();
            EXPECT_TRUE(legendHtml.contains(kQiMenDeityLegendGreen.name())) << legendHtml.toStdString();
            const AppTheme& t = f.ctx.theme();
            for (const QColor& bg : {qiMenCellBackground(t), t.scheme.primaryContainer})
                EXPECT_GE(contrastRatio(qiMenRed(t), bg), kMinTextContrast) << bg.name().toStdString();
            EXPECT_NEAR(qiMenRed(t).hslHueF(), QColor(0xA1, 0x2B, 0x10).hslHueF(), 0.01);
            shoot(page.get(), QString::fromUtf8(r.shot) + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png")));
            press(page.get(), "copyButton");
            EXPECT_TRUE(f.toasts.contains(QStringLiteral("复制成功")));
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), qiMenCopyText(page->state()));
        }
    }
}

TEST(QiMenDetailPageWidget, PalaceSheets) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        PageFixture f;
        f.ctx.setDarkTheme(dark);
        auto page = f.page();
        press(page.get(), "castButton");
        // The rotating plate's centre opens nothing.
        EXPECT_EQ(tapPalace(page.get(), 5), nullptr);
        EXPECT_EQ(page->openSheet(), nullptr);
        for (int luoshu : {1, 9}) {
            auto* sheet = tapPalace(page.get(), luoshu);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->title(), luoshu == 1 ? QStringLiteral("坎一宫") : QStringLiteral("离九宫"));
            const QStringList rows = sheet->rowTexts();
            ASSERT_EQ(rows.size(), 8);
            const auto& p = *std::find_if(page->state().chart.palaces.begin(), page->state().chart.palaces.end(),
                                          [&](const auto& x) { return x.luoshu == luoshu; });
            EXPECT_TRUE(rows[0].startsWith(QString::fromStdString(p.roofGan) + QStringLiteral("：")));
            EXPECT_TRUE(rows[2].startsWith(QString::fromStdString(p.roofGan) + QStringLiteral("加") +
                                           QString::fromStdString(p.earthGan) + QStringLiteral("：「")));
            EXPECT_TRUE(rows[3].startsWith(QString::fromStdString(p.roofDoor.substr(0, 3)) + QStringLiteral("加") +
                                           (luoshu == 1 ? QStringLiteral("休") : QStringLiteral("景"))));
            EXPECT_TRUE(rows[6].startsWith(QString::fromStdString(p.roofStar) + QStringLiteral("星：")));
            for (const auto& r : rows) EXPECT_TRUE(r.contains(QStringLiteral("：")));
            if (luoshu == 9) shoot(page.get(), dark ? QStringLiteral("qimen_sheet_li_dark.png") : QStringLiteral("qimen_sheet_li_light.png"));
            // Both title-bar buttons close the sheet.
            auto* button = luoshu == 1 ? sheet->titleBar()->backButton()
                                       : sheet->findChild<ui::AppButton*>(QStringLiteral("closeButton"));
            ASSERT_NE(button, nullptr);
            button->click();
            waitSheetsGone(page.get());
            EXPECT_EQ(page->openSheet(), nullptr);
        }
        // On the flying plate the centre opens with five rows.
        press(page.get(), "resetButton");
        clickAt(page.get(), page->panTypeRadio(2));
        press(page.get(), "castButton");
        auto* centre = tapPalace(page.get(), 5);
        ASSERT_NE(centre, nullptr);
        EXPECT_EQ(centre->title(), QStringLiteral("中五宫"));
        EXPECT_EQ(centre->rowTexts().size(), 5);
        shoot(page.get(), dark ? QStringLiteral("qimen_sheet_centre_dark.png") : QStringLiteral("qimen_sheet_centre_light.png"));
        closeSheet(page.get());
    }
}

TEST(QiMenDetailPageWidget, ViewerShowsTheCastOfItsRequest) {
    PageFixture f;
    records::Json canShu{{"isFp", true},      {"dateStr", "2023-03-05 08:52:00"}, {"juType", 2},     {"selectJu", -4},
                         {"emptyType", 0},    {"horseType", 0},    {"attachType", 1},  {"guazhu1", {2, 2, 2}},
                         {"guazhu2", records::Json::array()}, {"isSelectedNm1", true}, {"isSelectedNm2", false}};
    records::Json request{{"dateTime", "2023-03-05 08:52:00"}, {"canShu", canShu}, {"flag", 1}};
    auto page = f.page({true, 0, 0, request});
    auto* bar = page->findChild<ui::TitleBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->titleLabel()->text(), QStringLiteral("奇门排盘"));
    EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("paramBand")), nullptr);
    EXPECT_TRUE(page->chartInView());
    const QStringList lines = page->headerLines();
    EXPECT_EQ(lines.value(1), QStringLiteral("2023年3月5日 08:52"));
    EXPECT_TRUE(lines.value(3).endsWith(QStringLiteral("拆补飞盘")));
    EXPECT_EQ(lines.value(4), QStringLiteral("本命一：女 丙寅"));
    EXPECT_TRUE(page->state().chart.isFp);
    EXPECT_EQ(page->state().attachType, 1);
    shoot(page.get(), QStringLiteral("qimen_viewer.png"));
}

TEST(QiMenDetailPageWidget, FollowsTheWindowSize) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        PageFixture f;
        f.ctx.setDarkTheme(dark);
        QWidget window;
        auto* l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 768);
        ui::followWindowSize(f.ctx, &window);
        auto* page = new QiMenDetailPage(f.ctx, {}, nullptr, [] { return kOpened; }, &window);
        l->addWidget(page);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        clickAt(page, page->panTypeRadio(2));
        press(page, "castButton");
        page->questionField()->setPlainText(QStringLiteral("近日出行可否"));
        auto fits = [&] {
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            auto* grid = page->palaceGrid();
            EXPECT_LE(grid->mapTo(page, QPoint(grid->width(), grid->height())).y(), page->height());
            auto* save = page->findChild<ui::AppButton*>(QStringLiteral("saveButton"));
            EXPECT_LE(save->mapTo(page, QPoint(0, save->height())).y(), page->height());
            return grid->cell(0)->sizeHint();
        };
        const QSize small = fits();
        window.resize(1600, 1000);
        const QSize large = fits();
        EXPECT_GT(large.width(), small.width());
        EXPECT_GT(large.height(), small.height());
        const QString tag = dark ? QStringLiteral("dark") : QStringLiteral("light");
        shoot(&window, QStringLiteral("qimen_flying_%1_1600x1000.png").arg(tag));
        ASSERT_NE(tapPalace(page, 9), nullptr);
        shoot(&window, QStringLiteral("qimen_sheet_%1_1600x1000.png").arg(tag));
        closeSheet(page);
        window.resize(1280, 768);
        EXPECT_EQ(fits(), small);
    }
}

TEST(QiMenDetailPageWidget, NotesFieldsGrowBetweenTheirLineCounts) {
    PageFixture f;
    EXPECT_EQ(norvak::testing::notesFieldLimits<chartkit::CaseTextField>(f.page().get()),
              (std::array<int, 6>{2, 20, 500, 2, 50, 1000}));
}

class QiMenCaseServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new norvak::testing::CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()); }
    static std::int64_t insert(cases::BijiController& biji, const std::string& question, const Json& info) {
        std::int64_t id = 0;
        biji.insertCase(cases::BijiController::caseSaveBody(4, question, "", info),
                        [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
        waitFor([&] { return id != 0; });
        return id;
    }
    static void loadList(cases::BijiController& biji) {
        records::CaseListQuery query;
        query.dataType = 4;
        bool loaded = false;
        biji.fetchCasePage(query, [&](const auto&) { loaded = true; });
        ASSERT_TRUE(waitFor([&] { return loaded; }));
    }
    static inline norvak::testing::CaseServerProcess* server_ = nullptr;
};

TEST_F(QiMenCaseServer, SaveListReopenUpdate) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "qimen1@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;

    // 置润 on the flying plate with 阳艮阴坤 and a querent, saved twice: one create, then an update.
    auto page = f.page({}, &biji);
    clickAt(page.get(), page->juTypeRadio(kJuZhiRun));
    clickAt(page.get(), page->panTypeRadio(2));
    clickAt(page.get(), page->attachTypeRadio(1));
    confirmNianMing(page->mutableState(), 1, 3, 3, 2);
    press(page.get(), "castButton");
    page->questionField()->setPlainText(QStringLiteral("问事一"));
    press(page.get(), "saveButton");
    EXPECT_TRUE(page->saveInFlight());
    press(page.get(), "saveButton");  // ignored while the first is on its way
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    const auto id = page->state().caseId;
    page->judgementField()->setPlainText(QStringLiteral("断语一"));
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->state().caseId, id);

    loadList(biji);
    ASSERT_EQ(biji.shownCases().size(), 1u);
    const auto listed = biji.shownCases()[0];
    EXPECT_EQ(listed.caseId, id);
    EXPECT_EQ(listed.dataType, 4);
    EXPECT_EQ(listed.wenShi, "问事一");
    EXPECT_EQ(listed.duanYu, "断语一");
    EXPECT_EQ(listed.caseInfo["attachType"], 1);
    EXPECT_EQ(listed.caseInfo["ext"]["attachType"], 1);
    EXPECT_EQ(listed.caseInfo["panType"], 2);
    EXPECT_EQ(listed.caseInfo["juType"], 1);
    EXPECT_EQ(listed.caseInfo["guazhu1"], Json::array({2, 3, 3}));

    // Reopened from the list: 阳艮阴坤 and 飞盘 come back with the same palaces.
    auto reopened = f.page({true, id, 0, std::nullopt}, &biji);
    ASSERT_TRUE(waitFor([&] { return reopened->state().openedCase.has_value(); }));
    EXPECT_TRUE(reopened->state().chart.isFp);
    EXPECT_EQ(reopened->state().attachType, 1);
    EXPECT_EQ(reopened->state().chart.juType, kJuZhiRun);
    EXPECT_EQ(reopened->state().chart.palaces, page->state().chart.palaces);
    EXPECT_EQ(reopened->state().chart.caseRecord, page->state().chart.caseRecord);
    EXPECT_EQ(reopened->questionField()->toPlainText(), QStringLiteral("问事一"));
    EXPECT_TRUE(reopened->headerLines().contains(QStringLiteral("本命一：女 丙寅")));
    shoot(reopened.get(), QStringLiteral("qimen_reopened.png"));

    // An update from the reopened page replaces the list's entry and keeps its judgement.
    reopened->questionField()->setPlainText(QStringLiteral("问事二"));
    press(reopened.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return !reopened->saveInFlight(); }));
    EXPECT_EQ(biji.shownCases()[0].wenShi, "问事二");
    EXPECT_EQ(biji.shownCases()[0].duanYu, "断语一");

    // After 重置 the next 保存 creates another case.
    press(page.get(), "resetButton");
    press(page.get(), "castButton");
    press(page.get(), "saveButton");
    ASSERT_TRUE(waitFor([&] { return page->state().caseId != 0; }));
    EXPECT_NE(page->state().caseId, id);

    // A reply that arrives after the page closed is dropped.
    auto closing = f.page({true, id, 0, std::nullopt}, &biji);
    closing.reset();
    QTest::qWait(300);
}

TEST_F(QiMenCaseServer, AStoredCaseThatFailsTheCheckShowsWhyAndNoChart) {
    norvak::testing::ClientHarness h(server_->root());
    ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server_, "qimen2@example.com"));
    cases::BijiController biji(*h.env);
    PageFixture f;
    auto start = f.page();
    const auto startPalaces = start->state().chart.palaces;
    const struct {
        const char* what;
        const char* key;
        Json value;
    } bad[] = {{"method 9", "juType", 9}, {"ju 12", "selectJu", 12}, {"年命 stem 11", "guazhu1", Json::array({1, 11, 1})}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        Json info = start->state().chart.caseRecord.toJson();
        info[b.key] = b.value;
        const auto id = insert(biji, "坏案", info);
        ASSERT_GT(id, 0);
        f.toasts.clear();
        auto page = f.page({true, id, 0, std::nullopt}, &biji);
        ASSERT_TRUE(waitFor([&] { return page->state().openedCase.has_value(); }));
        EXPECT_EQ(page->state().chart.palaces, startPalaces);
        ASSERT_FALSE(page->state().problem.empty());
        EXPECT_TRUE(f.toasts.contains(QString::fromStdString(page->state().problem)));
        // The page holds the chart of the moment it opened at, and shows none of it.
        EXPECT_FALSE(page->chartArea()->findChild<QiMenPalaceGrid*>()->isVisibleTo(page.get()));
        auto* line = page->findChild<QLabel*>(QStringLiteral("caseRefusalLine"));
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisibleTo(page.get()));
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("案例无法重新排盘：")));
        EXPECT_EQ(page->questionField()->toPlainText(), QStringLiteral("坏案"));
    }
}
