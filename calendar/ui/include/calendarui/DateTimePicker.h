#pragma once
// The date-time picker: a bottom sheet with five wheels (year, month, day, hour, minute) read on the
// Gregorian ("公历") or the lunisolar ("农历") calendar, a "现在" button, a confirmed-moment history and a
// four-pillar date search.
//
// A page opens it with
//     showDateTimePicker(this, ctx, {formMoment}, formMode,
//                        [this](const cal::DateTime& m, int mode) { /* keep m and mode */ });
// `onConfirm` runs once per confirmation, before the sheet closes; `done` (optional) gets the sheet's
// result (the moment, or nothing when dismissed or closed by a chosen search match).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "calendarui/PickerModels.h"

class QPushButton;
class QButtonGroup;

namespace norvak {

class AppContext;
class AppPreferences;
class WheelView;

struct DatePickerBounds {
    cal::DateTime current;
    cal::DateTime maximum{2099, 12, 31, 0, 0, 0};
    cal::DateTime minimum{1900, 1, 1, 0, 0, 0};
};

struct DatePickerTheme {
    QColor nowColor{0x66, 0x66, 0x66};      // "现在", 16 pt
    QColor confirmColor{0x2E, 0x7D, 0x32};  // "确定", 16 pt
    QColor wheelTextColor{0x22, 0x22, 0x22};
    QColor background{Qt::white};
    QColor header{Qt::white};
    double buttonPoints = 16, wheelPoints = 14;
    int bodyHeight = 260, headerHeight = 44, rowHeight = 36;
};
// The theme of the app's colours (light or dark) that every caller passes.
DatePickerTheme datePickerTheme(const AppContext& ctx);

using DatePickerConfirm = std::function<void(const cal::DateTime& moment, int mode)>;

// Modes: 0 Gregorian wheels, 1 lunar wheels, 2 held moment, 3 pillar search.
enum DatePickerMode { kSolarMode = 0, kLunarMode = 1, kHeldMode = 2, kPillarSearchMode = 3 };

class DateTimePickerSheet : public QWidget {
    Q_OBJECT
public:
    DateTimePickerSheet(AppContext& ctx, const DatePickerBounds& bounds, int mode, DatePickerConfirm onConfirm,
                        const DatePickerTheme& theme, double scale = 1.0, QWidget* parent = nullptr);
    ~DateTimePickerSheet() override;

    int mode() const { return mode_; }
    const cal::DatePickerModelBase& model() const { return *model_; }
    WheelView* wheel(int index) const { return wheels_[size_t(index)]; }  // 0 year … 4 minute
    const std::array<std::string, 8>& openingPillars() const { return openingPillars_; }
    int sheetHeight() const;

    // The handlers of "确定", "现在" and the "公历"/"农历" control.
    void confirmDateTimePicker();
    void resetPickerToNow();
    void switchPickerMode(int v);
    // The search match list while it is open (tests pick from it).
    QWidget* matchList() const { return matchList_; }
    void chooseMatch(const QString& text);

signals:
    // Asks the hosting sheet to close; `result` is the route result.
    void finished(std::optional<cal::DateTime> result);

private:
    void buildModel(int mode, const cal::DateTime& at);
    void syncWheels(bool dates, bool times);
    void onWheelChanged(int wheel, int row);
    void onWheelSettled(int wheel);
    void updateModeControl();
    void recordHistory(int64_t ms);

    AppContext& ctx_;
    DatePickerBounds bounds_;
    int mode_;
    DatePickerConfirm onConfirm_;
    DatePickerTheme theme_;
    double scale_;
    std::unique_ptr<cal::DatePickerModelBase> model_;
    cal::DateTime heldMoment_;
    std::array<std::string, 8> openingPillars_;
    std::array<WheelView*, 5> wheels_{};
    QWidget* wheelArea_ = nullptr;
    QPushButton* solarButton_ = nullptr;
    QPushButton* lunarButton_ = nullptr;
    QPointer<QWidget> matchList_;
    int lastMonthPosition_ = 0, lastDayPosition_ = 0;
};

// Opens the sheet over `page`'s window and returns it (it deletes itself when closed).
DateTimePickerSheet* showDateTimePicker(QWidget* page, AppContext& ctx, const DatePickerBounds& bounds, int mode,
                                        DatePickerConfirm onConfirm,
                                        std::optional<DatePickerTheme> theme = std::nullopt,
                                        std::function<void(std::optional<cal::DateTime>)> done = {});

// The present moment in China Standard Time; tests may replace the clock (epoch milliseconds).
cal::DateTime pickerNow();
void setPickerClock(std::function<int64_t()> epochMs);

// "historyTimeList": date line → epoch milliseconds, newest first, at most 30.
void saveHistoryTime(AppPreferences& prefs, const std::string& dateLine, int64_t epochMs);
nlohmann::ordered_json readHistoryTimes(const AppPreferences& prefs);

// Dates from 1600 to `lastYear` whose four pillars (two-character texts) are these, as
// "yyyy-MM-dd HH:mm:ss" in ascending order. The 子-hour rule is the one the picker's pillars are shown
// with ("isZiShi": true = the day changes at midnight), so the opening moment is always found.
std::vector<std::string> findDatesByPillars(const std::string& year, const std::string& month,
                                            const std::string& day, const std::string& hour, int lastYear,
                                            bool isZiShi = false);

}  // namespace norvak
