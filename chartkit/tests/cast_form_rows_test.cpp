// The casting forms' shared rows, offscreen, on a bare form that takes the 时间/真时 rows, the 干支 row and
// the 月将 row as a method's form would: the 真时 row and the cast moment at the start from a stored place
// and after a pick, without piling corrections up, while the pillars and the 月将 stay the clock's; and the
// 报数 and 年命 rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "calendarui/BaseController.h"
#include "chartkit/CastFormRows.h"
#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"

using namespace norvak;
using namespace norvak::chartkit;

namespace {

const cal::PlaceRecord kUrumqi{"新疆维吾尔自治区", "乌鲁木齐市", "天山区", "87.6168", "43.8256"};
// 17:05 on the clock is 14:49 in Urumqi: 酉时 on the clock, 未时 as cast on true solar time.
const cal::DateTime kClock{2024, 7, 10, 17, 5, 0};

cal::DateTime trueAt(const cal::PlaceRecord& place, const cal::DateTime& clock) {
    return cal::applyCorrections(clock, *cal::correctionsFor(place[3], clock));
}

QString pillarsOf(const cal::DateTime& moment) {
    auto info = cal::buildChartDateInfo(moment, false);
    QStringList out;
    for (int i = 0; i < 4; ++i)
        out << QString::fromStdString((*info)[std::size_t(2 * i)] + (*info)[std::size_t(2 * i + 1)]);
    return out.join(QLatin1Char(' '));
}

struct Fields : CastTimeFields, GanZhiFields, MonthGeneralFields, NumberFields, NianMingFields {};

struct FormFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::unique_ptr<QWidget> form;
    Fields f;
    CastTimeRows* time = nullptr;
    GanZhiRow* ganZhi = nullptr;
    MonthGeneralRow* monthGeneral = nullptr;
    NumberEntry* number = nullptr;
    NianMingRows* nianMing = nullptr;
    QWidget* page = nullptr;
    int momentMoves = 0;
    QStringList toasts;

    // `stored`: the place and the time source as a previous run left them.
    explicit FormFixture(std::optional<cal::PlaceRecord> place = std::nullopt, int sunTimeRadioVal = 0) {
        ctx.preferences().load(platform.preferences);
        if (place) {
            ctx.preferences().prefsSetStringList(settings::cityName.key, *place);
            // Corrections stored for another date: the form computes its own date's.
            const auto stale = *cal::correctionsFor((*place)[3], cal::DateTime{2024, 2, 1, 12, 0, 0});
            ctx.preferences().prefsSetString(settings::cityNameTimes.key, cal::timeCorrectionsToJson(stale).dump());
        }
        ctx.preferences().set(settings::sunTimeRadioVal, sunTimeRadioVal);
        ui::setToastObserver([this](const QString& t) { toasts << t; });
        form = std::make_unique<QWidget>();
        time = new CastTimeRows(ctx, form.get(), f, kClock);
        ganZhi = new GanZhiRow(ctx, form.get(), f);
        monthGeneral = new MonthGeneralRow(ctx, form.get(), f, time, [] { return 1; });  // by 中气
        number = new NumberEntry(ctx, form.get(), f);
        nianMing = new NianMingRows(ctx, form.get(), f);
        ganZhi->startAt(kClock);
        monthGeneral->startAt(kClock);
        QObject::connect(time, &CastTimeRows::castMomentChanged, [this] { ++momentMoves; });
        for (QObject* g : std::initializer_list<QObject*>{time, ganZhi, monthGeneral, number, nianMing})
            QObject::connect(g, SIGNAL(changed()), form.get(), SLOT(update()));
        QObject::connect(time, &CastTimeRows::changed, [this] { redraw(); });
        QObject::connect(ganZhi, &GanZhiRow::changed, [this] { redraw(); });
        QObject::connect(monthGeneral, &MonthGeneralRow::changed, [this] { redraw(); });
        QObject::connect(number, &NumberEntry::changed, [this] { redraw(); });
        QObject::connect(nianMing, &NianMingRows::changed, [this] { redraw(); });
        page = new QWidget(form.get());
        auto* col = new QVBoxLayout(page);
        time->addRows(col, page);
        ganZhi->addRow(col, page);
        monthGeneral->addRow(col, page);
        number->addRow(col, page);
        nianMing->addRows(col, page);
        auto* outer = new QVBoxLayout(form.get());
        outer->addWidget(page);
        form->resize(800, 600);
        form->show();
        QApplication::processEvents();
    }
    ~FormFixture() { ui::setToastObserver({}); }
    void redraw() {
        time->refresh();
        ganZhi->refresh();
        monthGeneral->refresh();
        number->refresh();
        nianMing->refresh();
    }
    QString row(const char* key) const { return formRowText(page, QString::fromUtf8(key)); }
    QString trueRow(const cal::DateTime& t, const cal::PlaceRecord& place) const {
        return QString::fromStdString(cal::formatDate(t, "MM月dd日 HH:mm") + " [" + place[1] + "-" + place[2] + "]");
    }
};

}  // namespace

TEST(CastFormRows, AStoredPlaceIsAppliedAtTheStartForTheFormsOwnDate) {
    const cal::DateTime expected = trueAt(kUrumqi, kClock);
    ASSERT_EQ(expected.hour, 14);
    struct Row {
        int sunTimeRadioVal;
        cal::DateTime cast;
    };
    for (const Row& r : {Row{1, expected}, Row{0, kClock}}) {
        SCOPED_TRACE(r.sunTimeRadioVal);
        FormFixture f(kUrumqi, r.sunTimeRadioVal);
        EXPECT_EQ(f.f.trueSolarDateTime, expected);  // not the February corrections left in the store
        EXPECT_EQ(f.time->castMoment(), r.cast);
        EXPECT_EQ(f.row("真时"), f.trueRow(expected, kUrumqi));
        EXPECT_EQ(f.row("时间"), QStringLiteral("2024年7月10日(六月初五)17:05"));
        // The pillars are the clock's (酉时) whatever the time source: the 干支 tab is a cast of its own.
        EXPECT_EQ(f.row("干支"), pillarsOf(kClock));
        f.time->takeCastMoment();
        EXPECT_EQ(f.f.castDateTime, r.cast);
    }
    EXPECT_NE(pillarsOf(expected), pillarsOf(kClock));
}

TEST(CastFormRows, APlaceMovesTheMomentCastAndCorrectionsNeverPileUp) {
    FormFixture f(std::nullopt, 1);  // the built-in place (Beijing), true solar time on
    const cal::DateTime urumqi = trueAt(kUrumqi, kClock);
    f.time->confirmPlace(kUrumqi);
    EXPECT_EQ(f.f.trueSolarDateTime, urumqi);
    EXPECT_EQ(f.row("真时"), f.trueRow(urumqi, kUrumqi));
    EXPECT_EQ(f.row("干支"), pillarsOf(kClock));
    EXPECT_EQ(f.momentMoves, 1);
    // Confirmed again without moving a wheel: the same moment, nothing moves.
    f.time->confirmPlace(BaseController::of(f.ctx).cityName());
    EXPECT_EQ(f.f.trueSolarDateTime, urumqi);
    EXPECT_EQ(f.momentMoves, 1);
    EXPECT_EQ(f.f.selectDateTimeValue, kClock);

    // A new date: its own equation of time, from the clock moment, and the 月将 of the date picked; the
    // 干支 tab keeps its pillars. A lone 时间 row (a tab without the time source) shows the same clock
    // moment.
    auto* other = new QWidget(f.form.get());
    auto* otherColumn = new QVBoxLayout(other);
    f.time->addDateRow(otherColumn, other);
    const cal::DateTime feb{2024, 2, 1, 12, 0, 0};
    f.time->confirmDate(feb, 1);
    EXPECT_EQ(formRowText(other, QStringLiteral("时间")), f.row("时间"));
    EXPECT_TRUE(f.row("时间").startsWith(QStringLiteral("2024年2月1日")));
    EXPECT_EQ(f.f.trueSolarDateTime, trueAt(kUrumqi, feb));
    EXPECT_EQ(f.time->castMoment(), trueAt(kUrumqi, feb));
    EXPECT_EQ(f.row("干支"), pillarsOf(kClock));
    EXPECT_EQ(f.row("月将"), QStringLiteral("子"));  // after 大寒
    f.time->confirmPlace(kUrumqi);
    f.time->confirmPlace(kUrumqi);
    EXPECT_EQ(f.f.trueSolarDateTime, trueAt(kUrumqi, feb));

    // Picks stay through the time source and a place; 重置 takes the start moment's again.
    ASSERT_TRUE(f.ganZhi->confirm(3, 0, 0));  // 甲子 hour
    ASSERT_TRUE(f.monthGeneral->confirm(3));
    EXPECT_FALSE(f.monthGeneral->confirm(12));
    const QString picked = f.row("干支");
    f.time->confirmPlace(cal::defaultPlace());
    f.time->setSunTimeRadio(0);
    EXPECT_EQ(f.row("干支"), picked);
    EXPECT_EQ(f.row("月将"), QStringLiteral("卯"));
    f.ganZhi->startAt(kClock);
    f.monthGeneral->startAt(kClock);
    f.redraw();  // as a form does after 重置
    EXPECT_EQ(f.row("干支"), pillarsOf(kClock));
    EXPECT_EQ(f.row("月将"), QStringLiteral("未"));  // 10 July, after 夏至
}

TEST(CastFormRows, PillarPicksAndTheirDerivations) {
    FormFixture f;
    const auto before = f.f.pillars;
    for (auto [pillar, stem, branch] : {std::tuple{0, 1, 2}, {4, 0, 0}, {0, 10, 0}, {0, 0, 12}, {-1, 0, 0}})
        EXPECT_FALSE(f.ganZhi->confirm(pillar, stem, branch));
    EXPECT_EQ(f.f.pillars, before);
    ASSERT_TRUE(f.ganZhi->confirm(0, 1, 1));  // 乙丑 → month 戊寅
    ASSERT_TRUE(f.ganZhi->confirm(2, 4, 6));  // 戊午 → hour 壬子
    EXPECT_EQ(f.f.pillars, (std::array<int, 8>{1, 1, 4, 2, 4, 6, 8, 0}));
    EXPECT_EQ(f.row("干支"), QStringLiteral("乙丑 戊寅 戊午 壬子"));
}

TEST(CastFormRows, NumberAndNianMingRows) {
    FormFixture f;
    f.number->showDialog();
    ASSERT_NE(f.number->dialog(), nullptr);
    EXPECT_FALSE(f.number->confirmDialog());
    EXPECT_EQ(f.toasts, QStringList{QStringLiteral("请输入数字")});
    qint64 taken = -1;
    QObject::connect(f.number, &NumberEntry::numberTaken, [&](qint64 n) { taken = n; });
    // A tap beside it leaves it open; Escape closes it as "取消" does: nothing is taken, and the digits
    // typed are there at the next opening.
    f.number->dialog()->tapBarrier();
    ASSERT_NE(f.number->dialog(), nullptr);
    qobject_cast<QLineEdit*>(f.number->dialogField())->setText(QStringLiteral("7"));
    QTest::keyClick(f.number->dialogField(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(f.number->dialog(), nullptr);
    EXPECT_EQ(taken, -1);
    f.number->showDialog();
    ASSERT_NE(f.number->dialog(), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(f.number->dialogField())->text(), QStringLiteral("7"));
    qobject_cast<QLineEdit*>(f.number->dialogField())->setText(QStringLiteral("13"));
    ASSERT_TRUE(f.number->confirmDialog());
    EXPECT_EQ(taken, 13);
    EXPECT_EQ(f.f.sc, 0);
    EXPECT_EQ(f.row("报数"), QStringLiteral("13 (子时)"));
    f.number->dialog()->finish(true);
    QTest::qWait(20);
    f.number->setDieSource([] { return 12; });
    f.number->draw();
    EXPECT_EQ(f.f.numberText, "12");
    EXPECT_EQ(f.f.sc, 11);

    EXPECT_EQ(f.row("年命"), QStringLiteral("男命   庚午"));
    EXPECT_EQ(f.row("年命2"), QStringLiteral("女命   辛未"));
    EXPECT_EQ(f.nianMing->sentList(2), records::Json::array());
    f.page->findChild<TickBox*>(QStringLiteral("nianMing2Box"))->toggle();
    EXPECT_EQ(f.nianMing->sentList(2), (records::Json{2, 7, 7}));
    EXPECT_TRUE(f.nianMing->confirm(2, 0, 83));  // 男命 1984 甲子
    EXPECT_FALSE(f.nianMing->confirm(2, 2, 0));
    EXPECT_FALSE(f.nianMing->confirm(1, 0, 200));
    EXPECT_EQ(f.nianMing->sentList(2), (records::Json{1, 0, 0}));
    EXPECT_EQ(f.row("年命2"), QStringLiteral("男命   甲子"));
    EXPECT_TRUE(f.page->findChild<TickBox*>(QStringLiteral("nianMing2Box"))->isChecked());
}
