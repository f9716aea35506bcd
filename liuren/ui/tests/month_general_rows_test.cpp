// The 月将, the 干支 row and the 时间 row of the three Da Liu Ren family forms (the 六壬 page's parameter
// column, the module's 六壬 form and its 金口诀 form) at the start and through the time-source radio, a
// place, a new date and 重置, on clock or true solar time, with a 月将 picked by hand or not: the start and
// 重置 take all three from the clock moment, whatever the stored time source; the radio and a place move
// only the moment cast, never these rows; a date sets the 月将 from the date picked (whatever the radio),
// and the page's 干支 row too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>

#include "FakePlatform.h"
#include "calendarui/BaseController.h"
#include "calendarui/SolarTime.h"
#include "chartkit/TapRow.h"
#include "jinkoujue_ui/JinKouJueInputPanel.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "liuren_ui/LiuRenInputPanel.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"

using namespace norvak;

namespace {

// 17:00 on 22 July 2024 is 14:44 in Urumqi: before 大暑 (15:44), so a month general of the moment cast on
// true solar time there would be 未 where the clock gives 午, and its hour 未 where the clock gives 酉.
const cal::DateTime kOpened{2024, 7, 22, 17, 0, 0};
// 16:00 on the same day is 13:44 in Urumqi: the date picked gives 午, its true-solar moment would give 未.
const cal::DateTime kPickedDate{2024, 7, 22, 16, 0, 0};
// After 雨水: 亥. 巳时 on the clock, but 08:43 (辰时) in Beijing, the place the page's 重置 restores.
const cal::DateTime kResetAt{2025, 3, 1, 9, 10, 0};
const cal::PlaceRecord kUrumqi{"新疆维吾尔自治区", "乌鲁木齐市", "天山区", "87.6168", "43.8256"};
const int kHandPicked = 3;  // 卯: no rule's month general on any of these dates

cal::ChartDateInfo infoOf(const cal::DateTime& t) { return *cal::buildChartDateInfo(t, false); }

QString branchName(int i) { return QString::fromStdString(std::string(cal::earthlyBranches()[std::size_t(i)])); }

QString generalOf(const cal::DateTime& t) { return branchName(cal::monthGeneralByQi(infoOf(t)[cal::kPrevQiName])); }

// One form as the user drives it: the two rows it shows and what each control does.
struct Form {
    std::function<QString()> monthGeneral, pillars;
    std::function<QString(const cal::DateTime&)> pillarsOf;  // the 干支 row as this form shows a moment
    std::function<cal::DateTime()> clockMoment;              // the moment of the 时间 row
    std::function<void(int)> pickMonthGeneral;
    std::function<void()> trueSolarRadio, placeUrumqi, pickDate, reset;
};

struct Surroundings {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    cal::DateTime now = kOpened;
    std::unique_ptr<QWidget> widget;
    Form form;

    Surroundings(const cal::PlaceRecord& storedPlace, int sunTimeRadioVal) {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([] { return std::string("token-1"); });
        ctx.preferences().prefsSetStringList(settings::cityName.key, storedPlace);
        ctx.preferences().set(settings::sunTimeRadioVal, sunTimeRadioVal);
        // Every form on the 中气 rule, the one the page always uses.
        ctx.preferences().set(settings::isLiuRenhjValue, 1);
        ctx.preferences().set(settings::isJkjhjValue, 1);
    }
    std::function<cal::DateTime()> clock() {
        return [this] { return now; };
    }
};

QString modulePillarsOf(const cal::DateTime& t) {
    const auto i = infoOf(t);
    return QString::fromStdString(i[0] + i[1] + " " + i[2] + i[3] + " " + i[4] + i[5] + " " + i[6] + i[7]);
}

void makePage(Surroundings& s) {
    auto* page = new liurenui::LiuRenDetailPage(s.ctx, {}, nullptr, s.clock());
    s.widget.reset(page);
    s.form = {[page] { return page->monthGeneralRow()->value(); },
              [page] { return page->pillarRow()->value(); },
              [](const cal::DateTime& t) {
                  const auto i = infoOf(t);
                  return QString::fromStdString(i[1] + "年 " + i[3] + "月 " + i[4] + i[5] + "日 " + i[7] + "时");
              },
              [page] { return page->state().castDate; },
              [page](int b) { page->onMonthGeneralConfirmed(b); },
              // The page has no radio of its own: another form changes the stored time source.
              [&s] { BaseController::saveSunTimeRadio(s.ctx.preferences(), 1); },
              [page] { page->onPlaceConfirmed(kUrumqi); },
              [page] { page->onDateConfirmed(kPickedDate, 0); },
              [page] { page->reset(); }};
}

void makeLiuRenForm(Surroundings& s) {
    auto* panel = new liurenui::LiuRenInputPanel(s.ctx, {}, s.clock());
    s.widget.reset(panel);
    panel->selectLiuRenTab(1);  // the tab that shows both rows
    s.form = {[panel] { return panel->rowText(QStringLiteral("月将")); },
              [panel] { return panel->rowText(QStringLiteral("干支")); },
              modulePillarsOf,
              [panel] { return panel->fields().selectDateTimeValue; },
              [panel](int b) { panel->onLiuRenMonthWillConfirmed(b); },
              [panel] { panel->setLiuRenSunTimeRadio(1); },
              [panel] { panel->onLiuRenTrueSolarPlaceConfirmed(kUrumqi); },
              [panel] { panel->onLiuRenCastDateConfirmed(kPickedDate, 0); },
              [panel] { panel->resetLiuRenInputPanel(); }};
}

void makeJinKouJueForm(Surroundings& s) {
    auto* panel = new jinkouui::JinKouJueInputPanel(s.ctx, {}, s.clock());
    s.widget.reset(panel);
    panel->selectJinKouJueTab(1);
    s.form = {[panel] { return panel->rowText(QStringLiteral("月将")); },
              [panel] { return panel->rowText(QStringLiteral("干支")); },
              modulePillarsOf,
              [panel] { return panel->fields().selectDateTimeValue; },
              [panel](int b) { panel->onMonthWillConfirmed(b); },
              [panel] { panel->timeRows()->setSunTimeRadio(1); },
              [panel] { panel->timeRows()->confirmPlace(kUrumqi); },
              [panel] { panel->timeRows()->confirmDate(kPickedDate, 0); },
              [panel] { panel->resetJinKouJueInput(); }};
}

enum class Shows { OfStart, Kept, OfDatePicked, OfReset };

}  // namespace

TEST(DaLiuRenForms, MonthGeneralAndPillarRowThroughRadioPlaceDateAndReset) {
    struct FormKind {
        const char* name;
        void (*make)(Surroundings&);
        bool pillarsFollowDate;  // the page's date sets its 干支 row; the forms' 干支 tab is a cast of its own
    };
    const FormKind forms[] = {{"六壬 page", makePage, true},
                              {"模块 六壬", makeLiuRenForm, false},
                              {"模块 金口诀", makeJinKouJueForm, false}};
    struct Step {
        const char* name;
        cal::PlaceRecord storedPlace;
        int sunTimeRadioVal;
        std::function<void(Form&)> act;
        Shows shows;
    };
    const Step steps[] = {
        {"start on 真时", kUrumqi, 1, [](Form&) {}, Shows::OfStart},
        {"真时 radio", kUrumqi, 0, [](Form& f) { f.trueSolarRadio(); }, Shows::Kept},
        {"place", cal::defaultPlace(), 1, [](Form& f) { f.placeUrumqi(); }, Shows::Kept},
        {"date", kUrumqi, 1, [](Form& f) { f.pickDate(); }, Shows::OfDatePicked},
        {"重置", kUrumqi, 0, [](Form& f) { f.reset(); }, Shows::OfReset},
        {"重置 on 真时", kUrumqi, 1, [](Form& f) { f.reset(); }, Shows::OfReset},
    };
    ASSERT_EQ(generalOf(kPickedDate), QStringLiteral("午"));
    ASSERT_EQ(generalOf(cal::applyCorrections(kPickedDate, *cal::correctionsFor(kUrumqi[3], kPickedDate))),
              QStringLiteral("未"));
    ASSERT_EQ(generalOf(kResetAt), QStringLiteral("亥"));
    // On true solar time the opening and 重置 moments fall in other hours (and the opening in another 月将).
    const auto trueAt = [](const cal::DateTime& t, const cal::PlaceRecord& p) {
        return cal::applyCorrections(t, *cal::correctionsFor(p[3], t));
    };
    ASSERT_EQ(generalOf(trueAt(kOpened, kUrumqi)), QStringLiteral("未"));
    ASSERT_NE(infoOf(trueAt(kOpened, kUrumqi))[7], infoOf(kOpened)[7]);
    ASSERT_NE(infoOf(trueAt(kResetAt, cal::defaultPlace()))[7], infoOf(kResetAt)[7]);

    for (const FormKind& kind : forms) {
        for (const Step& step : steps) {
            for (bool picked : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + step.name + (picked ? ", 月将 picked" : ", 月将 unpicked"));
                Surroundings s(step.storedPlace, step.sunTimeRadioVal);
                kind.make(s);
                Form& f = s.form;
                const std::string generalAtStart = f.monthGeneral().toStdString();
                const std::string pillarsAtStart = f.pillars().toStdString();
                const cal::DateTime momentAtStart = f.clockMoment();
                if (picked) f.pickMonthGeneral(kHandPicked);
                const std::string generalBefore = f.monthGeneral().toStdString();
                const std::string pillarsBefore = f.pillars().toStdString();
                if (picked) {
                    ASSERT_EQ(generalBefore, branchName(kHandPicked).toStdString());
                }
                s.now = kResetAt;
                step.act(f);

                switch (step.shows) {
                case Shows::OfStart:
                    EXPECT_EQ(generalAtStart, generalOf(kOpened).toStdString());
                    EXPECT_EQ(pillarsAtStart, f.pillarsOf(kOpened).toStdString());
                    EXPECT_EQ(momentAtStart, kOpened);
                    break;
                case Shows::Kept:
                    EXPECT_EQ(f.monthGeneral().toStdString(), generalBefore);
                    EXPECT_EQ(f.pillars().toStdString(), pillarsBefore);
                    break;
                case Shows::OfDatePicked:
                    EXPECT_EQ(f.monthGeneral().toStdString(), generalOf(kPickedDate).toStdString());
                    EXPECT_EQ(f.pillars().toStdString(),
                              kind.pillarsFollowDate ? f.pillarsOf(kPickedDate).toStdString() : pillarsBefore);
                    break;
                case Shows::OfReset:
                    EXPECT_EQ(f.monthGeneral().toStdString(), generalOf(kResetAt).toStdString());
                    EXPECT_EQ(f.pillars().toStdString(), f.pillarsOf(kResetAt).toStdString());
                    EXPECT_EQ(f.clockMoment(), kResetAt);
                    break;
                }
            }
        }
    }
}
