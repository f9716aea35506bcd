#include "calendarui/BaseController.h"

#include "shell/AppContext.h"
#include "shell/AppPreferences.h"
#include "shell/SettingsKeys.h"
#include "shell/ui/FormHelpers.h"
#include "shell/ui/UiKit.h"

namespace norvak {

BaseController::BaseController(AppPreferences& prefs) : prefs_(prefs) {
    // readPlace
    if (auto stored = prefs_.prefStringList(settings::cityName.key); stored && !stored->empty()) {
        if (cal::isValidPlaceRecord(*stored)) cityName_ = *stored;
    }
    // readTimeCorrections
    if (auto stored = prefs_.getJson(settings::cityNameTimes.key)) {
        if (auto list = cal::parseTimeCorrections(*stored)) cityNameTimes_ = *list;
    }
    // readGroupId: text, or an integer written after an avatar upload
    const auto key = settings::groupRandomNumber.key;
    if (auto text = prefs_.prefString(key); text && !text->empty() && text->size() < 32) {
        groupRandomNumber_ = QString::fromStdString(*text);
    } else if (auto number = prefs_.prefsGetInt(key)) {
        groupRandomNumber_ = QString::number(*number);
    } else if (!prefs_.contains(key)) {
        prefs_.prefsSetString(key, cal::kDefaultGroupRandomNumber);
    }
}

BaseController& BaseController::of(AppContext& ctx) { return ctx.findOrPut<BaseController>(ctx.preferences()); }

void BaseController::savePlace(const cal::PlaceRecord& place) {
    if (place.empty() || !cal::isValidPlaceRecord(place)) return;
    cityName_ = place;
    prefs_.prefsSetStringList(settings::cityName.key, place);
    emit changed();
}

void BaseController::saveTimeCorrections(const cal::TimeCorrections& corrections) {
    if (corrections.empty() || !cal::parseTimeCorrections(cal::timeCorrectionsToJson(corrections))) return;
    cityNameTimes_ = corrections;
    prefs_.prefsSetString(settings::cityNameTimes.key, cal::timeCorrectionsToJson(corrections).dump());
    emit changed();
}

void BaseController::setGroupRandomNumber(qint64 milliseconds) {
    groupRandomNumber_ = QString::number(milliseconds);
    prefs_.prefsSetInt(settings::groupRandomNumber.key, milliseconds);
    emit changed();
}

cal::DateTime BaseController::trueSolarTime(const cal::DateTime& clock) const {
    auto corrections = cal::correctionsFor(cityName_[3], clock);
    return cal::applyCorrections(clock, corrections ? *corrections : cityNameTimes_);
}

cal::DateTime BaseController::applyPlace(const cal::PlaceRecord& place, const cal::DateTime& formMoment) {
    if (!cal::isValidPlaceRecord(place)) return trueSolarTime(formMoment);
    auto corrections = cal::correctionsFor(place[3], formMoment);
    saveTimeCorrections(*corrections);
    savePlace(place);
    return cal::applyCorrections(formMoment, *corrections);
}

cal::DateTime BaseController::updateForDate(const cal::DateTime& formMoment) {
    if (auto corrections = cal::correctionsFor(cityName_[3], formMoment)) saveTimeCorrections(*corrections);
    return trueSolarTime(formMoment);
}

void BaseController::saveSunTimeRadio(AppPreferences& prefs, int value) {
    prefs.prefsSetInt(settings::sunTimeRadioVal.key, value);
}

int BaseController::readSunTimeRadio(const AppPreferences& prefs) { return ui::readSunTimeRadioVal(prefs); }

void BaseController::showLoginRequiredDialog(QWidget* page, AppContext& ctx) { ui::showLoginRequiredDialog(page, ctx); }

}  // namespace norvak
