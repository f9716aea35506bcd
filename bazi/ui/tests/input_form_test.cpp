// The Ba Zi casting form: the moment it sends by clock or true solar time, the date picker's start after a
// pick, 重置, the gender, and the sign-in prompt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include "FakePlatform.h"
#include "bazi_ui/BaZiInputForm.h"
#include "calendarui/BaseController.h"
#include "calendarui/DateTimePicker.h"
#include "shell/AppContext.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::baziui;
using records::Json;

namespace {

// A day whose equation-of-time row is the stored default ("-" 0:7:46).
const cal::DateTime kOpened{2024, 3, 17, 10, 0, 37};

struct FormFixture {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::vector<Json> sent;
    cal::DateTime clock = kOpened;
    explicit FormFixture(bool signedIn = true) {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([signedIn] { return std::string(signedIn ? "token-1" : ""); });
    }
    std::unique_ptr<BaZiInputForm> form() {
        auto f = std::make_unique<BaZiInputForm>(ctx, [this](const Json& r) { sent.push_back(r); },
                                                 [this] { return clock; });
        f->resize(1280, 700);
        f->show();
        QApplication::processEvents();
        return f;
    }
};

}  // namespace

TEST(BaZiInputForm, SendsTheClockMomentOrItsTrueSolarMoment) {
    FormFixture fx;
    auto form = fx.form();
    EXPECT_EQ(form->rowText(QStringLiteral("性别")), QStringLiteral("男"));
    // The clock moment, seconds included.
    form->submitBaZiInputForm();
    ASSERT_EQ(fx.sent.size(), 1u);
    EXPECT_EQ(fx.sent[0].dump(), R"({"dateTime":"2024-03-17 10:00:37","xb":1})");

    // The default place (北京 东城区): 14 min 12 s for the longitude and 7 min 46 s for the day, in
    // whole seconds.
    form->timeRows().setSunTimeRadio(1);
    form->setBaZiGender(2);
    form->submitBaZiInputForm();
    ASSERT_EQ(fx.sent.size(), 2u);
    EXPECT_EQ(fx.sent[1].dump(), R"({"dateTime":"2024-03-17 09:38:39","xb":2})");
    EXPECT_EQ(fx.ctx.preferences().get(settings::sunTimeRadioVal), 1);
    EXPECT_EQ(form->rowText(QStringLiteral("真时")), QStringLiteral("03月17日 09:38 [北京城区-东城区]"));

    // A place moves only the true-solar row; choosing the clock again sends the clock time.
    const QString clockRow = form->rowText(QStringLiteral("时间"));
    form->timeRows().confirmPlace({"新疆维吾尔自治区", "乌鲁木齐市", "天山区", "87.6", "43.8"});
    EXPECT_EQ(form->rowText(QStringLiteral("时间")), clockRow);
    EXPECT_TRUE(form->rowText(QStringLiteral("真时")).endsWith(QStringLiteral("[乌鲁木齐市-天山区]")));
    EXPECT_TRUE(form->rowText(QStringLiteral("真时")).startsWith(QStringLiteral("03月17日 07:")));
    form->timeRows().setSunTimeRadio(0);
    form->submitBaZiInputForm();
    EXPECT_EQ(fx.sent.back()["dateTime"], "2024-03-17 10:00:37");
    // Every request reads back whole.
    for (const auto& r : fx.sent) EXPECT_TRUE(readBaZiCastRequest(r).ok());
}

TEST(BaZiInputForm, APickedDateReopensThePickerThere) {
    FormFixture fx;
    auto form = fx.form();
    form->timeRows().confirmDate({2024, 7, 5, 9, 3, 0}, 1);
    EXPECT_EQ(form->fields().selectDateTime, "2024-7-5 9:3");
    EXPECT_EQ(form->fields().datePickerMode, 1);
    // The equation of time follows the new date, for every form.
    EXPECT_EQ(BaseController::of(fx.ctx).cityNameTimes()[1], cal::equationOfTimeFor({2024, 7, 5, 0, 0, 0}));
    form->timeRows().pickDate();
    QApplication::processEvents();
    auto* picker = ui::overlayHost(form.get())->findChild<DateTimePickerSheet*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), 1);
    EXPECT_EQ(picker->model().pickerFinalTime(), (cal::DateTime{2024, 7, 5, 9, 3, 0}));
    form->submitBaZiInputForm();
    EXPECT_EQ(fx.sent.back()["dateTime"], "2024-07-05 09:03:00");
}

TEST(BaZiInputForm, ResetKeepsTheGenderAndTheTimeSource) {
    FormFixture fx;
    auto form = fx.form();
    form->setBaZiGender(2);
    form->timeRows().setSunTimeRadio(1);
    form->timeRows().confirmDate({2001, 1, 1, 1, 1, 0}, 0);
    fx.clock = {2024, 3, 17, 11, 0, 0};
    form->resetBaZiInputForm();
    EXPECT_EQ(form->fields().gender, 2);
    EXPECT_EQ(form->fields().sunTimeRadioVal, 1);
    EXPECT_EQ(form->fields().selectDateTimeValue, fx.clock);
    EXPECT_EQ(form->fields().trueSolarDateTime, (cal::DateTime{2024, 3, 17, 10, 38, 2}));
    EXPECT_EQ(form->rowText(QStringLiteral("性别")), QStringLiteral("女"));
    form->submitBaZiInputForm();
    EXPECT_EQ(fx.sent.back().dump(), R"({"dateTime":"2024-03-17 10:38:02","xb":2})");
    QDir().mkpath(QStringLiteral(BAZI_UI_SHOT_DIR));
    form->grab().save(QStringLiteral(BAZI_UI_SHOT_DIR "/bazi_form.png"));
}

TEST(BaZiInputForm, SignedOutShowsTheSignInPromptAndSendsNothing) {
    FormFixture fx(false);
    auto form = fx.form();
    form->submitBaZiInputForm();
    QApplication::processEvents();
    EXPECT_TRUE(fx.sent.empty());
    auto* dialog = ui::overlayHost(form.get())->findChild<ui::ModalDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("提示"));
    EXPECT_NE(dialog->action(QStringLiteral("去登录")), nullptr);
}

TEST(BaZiInputForm, TheTrueSolarMomentUsesTheEquationOfTimeOfItsOwnDate) {
    // The stored pair holds the default row ("-" 0:7:46); a form opened on 3 November corrects with that
    // day's row, at start and after 重置 alike.
    FormFixture fx;
    fx.clock = {2024, 11, 3, 12, 0, 0};
    auto form = fx.form();
    const auto expected = [&](const cal::DateTime& clock) {
        return cal::applyCorrections(clock, {*cal::longitudeCorrection("116.4484808"), cal::equationOfTimeFor(clock)});
    };
    EXPECT_EQ(form->fields().trueSolarDateTime, expected(fx.clock));
    EXPECT_NE(form->fields().trueSolarDateTime, cal::applyCorrections(fx.clock, cal::defaultTimeCorrections()));
    fx.clock = {2025, 2, 11, 8, 30, 0};
    form->resetBaZiInputForm();
    EXPECT_EQ(form->fields().trueSolarDateTime, expected(fx.clock));
    // Confirming the same place twice never corrects a corrected moment.
    form->timeRows().confirmPlace(BaseController::of(fx.ctx).cityName());
    form->timeRows().confirmPlace(BaseController::of(fx.ctx).cityName());
    EXPECT_EQ(form->fields().trueSolarDateTime, expected(fx.clock));
}
