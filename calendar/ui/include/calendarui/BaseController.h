#pragma once
// The app-wide holder of the chosen place, its two time corrections and the avatar cache-busting number.
// One instance per run, in the application context (`BaseController::of(ctx)`); it restores its fields
// from the preferences when created and persists every change.
#include <QObject>
#include <QString>

#include "calendarui/SolarTime.h"

namespace norvak {

class AppContext;
class AppPreferences;
}  // namespace norvak
class QWidget;
namespace norvak {

class BaseController : public QObject {
    Q_OBJECT
public:
    // `onInitBaseController` runs here: place, corrections and "groupRandomNumber" are read, each
    // checked; a stored value that fails its check leaves the default.
    explicit BaseController(AppPreferences& prefs);

    // The registered instance, created (and registered) by the first caller.
    static BaseController& of(AppContext& ctx);

    const cal::PlaceRecord& cityName() const { return cityName_; }
    const cal::TimeCorrections& cityNameTimes() const { return cityNameTimes_; }
    const QString& groupRandomNumber() const { return groupRandomNumber_; }

    // An empty or malformed place / list changes nothing; otherwise it is stored and `changed` fires.
    void savePlace(const cal::PlaceRecord& place);
    void saveTimeCorrections(const cal::TimeCorrections& corrections);
    void setGroupRandomNumber(qint64 milliseconds);  // after an avatar upload

    // The form's true-solar moment: always from its clock moment with the corrections of the current
    // place for the clock moment's own date, so a correction stored for another date never leaks in and
    // the result is never corrected twice.
    cal::DateTime trueSolarTime(const cal::DateTime& clock) const;
    // The region sheet's confirm action: corrections for `place` and the form's date are stored, then the
    // place; returns the form's true-solar moment. A place without a usable longitude changes nothing
    // and returns the moment as true-solar time of the current place.
    cal::DateTime applyPlace(const cal::PlaceRecord& place, const cal::DateTime& formMoment);
    // The form's date changed: the corrections follow the new date (stored), and the true-solar moment
    // of the new date is returned.
    cal::DateTime updateForDate(const cal::DateTime& formMoment);

    // "sunTimeRadioVal": 1 = the form's true-solar-time choice is on.
    static void saveSunTimeRadio(AppPreferences& prefs, int value);
    static int readSunTimeRadio(const AppPreferences& prefs);

    // The sign-in prompt that forms show instead of casting or saving without a token.
    static void showLoginRequiredDialog(QWidget* page, AppContext& ctx);

signals:
    void changed();

private:
    AppPreferences& prefs_;
    cal::PlaceRecord cityName_ = cal::defaultPlace();
    cal::TimeCorrections cityNameTimes_ = cal::defaultTimeCorrections();
    QString groupRandomNumber_ = QString::fromUtf8(cal::kDefaultGroupRandomNumber.data(),
                                                   int(cal::kDefaultGroupRandomNumber.size()));
};

}  // namespace norvak
