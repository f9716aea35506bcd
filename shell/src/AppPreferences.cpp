#include "shell/AppPreferences.h"

#include "records/json_read.h"

namespace norvak {

void AppPreferences::load(PreferencesService& service, std::function<void()> done) {
    service.load([this, &service, done = std::move(done)](std::optional<PrefEntries> entries) {
        // An unreadable store must not keep the application from starting: go on with the defaults.
        entries_ = entries ? std::move(*entries) : PrefEntries{};
        service_ = &service;
        if (done) done();
    });
}

const PrefValue* AppPreferences::find(std::string_view key) const {
    if (!service_) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

bool AppPreferences::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::int64_t> AppPreferences::prefsGetInt(std::string_view key) const {
    if (auto* v = find(key); v && std::holds_alternative<std::int64_t>(*v)) return std::get<std::int64_t>(*v);
    return std::nullopt;
}

std::int64_t AppPreferences::prefsGetIntOr(std::string_view key, std::int64_t fallback) const {
    return prefsGetInt(key).value_or(fallback);
}

bool AppPreferences::prefsGetBool(std::string_view key, bool fallback) const {
    if (auto* v = find(key); v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
    return fallback;
}

std::optional<std::string> AppPreferences::prefString(std::string_view key) const {
    if (auto* v = find(key); v && std::holds_alternative<std::string>(*v)) return std::get<std::string>(*v);
    return std::nullopt;
}

std::string AppPreferences::prefStringOr(std::string_view key, std::string_view fallback) const {
    if (auto s = prefString(key)) return *s;
    return std::string(fallback);
}

std::optional<std::vector<std::string>> AppPreferences::prefStringList(std::string_view key) const {
    if (auto* v = find(key); v && std::holds_alternative<std::vector<std::string>>(*v))
        return std::get<std::vector<std::string>>(*v);
    return std::nullopt;
}

std::optional<nlohmann::ordered_json> AppPreferences::decodeJson(std::string_view text) {
    // The same depth check as every other parse of outside text: a deep value in the file must not
    // crash the first screen that reads it.
    auto value = records::parseJsonText(text);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<nlohmann::ordered_json> AppPreferences::getJson(std::string_view key) const {
    auto text = prefString(key);
    if (!text) return std::nullopt;
    return decodeJson(*text);
}

nlohmann::ordered_json AppPreferences::getJsonObject(std::string_view key) const {
    auto value = getJson(key);
    if (value && value->is_object()) return std::move(*value);
    return nlohmann::ordered_json::object();
}

bool AppPreferences::write(std::string_view key, PrefValue value, Completion done) {
    if (!service_) return false;
    std::string k(key);
    entries_.insert_or_assign(k, value);
    service_->write(k, value, std::move(done));
    return true;
}

bool AppPreferences::prefsSetInt(std::string_view key, std::int64_t value, Completion done) {
    return write(key, value, std::move(done));
}

bool AppPreferences::prefsSetBool(std::string_view key, bool value, Completion done) {
    return write(key, value, std::move(done));
}

bool AppPreferences::prefsSetString(std::string_view key, std::string_view value, Completion done) {
    return write(key, std::string(value), std::move(done));
}

bool AppPreferences::prefsSetStringList(std::string_view key, std::vector<std::string> value, Completion done) {
    return write(key, std::move(value), std::move(done));
}

bool AppPreferences::prefsSetJson(std::string_view key, const nlohmann::ordered_json& value) {
    // Invalid UTF-8 inside a text would make dump() throw; replace it rather than lose the whole entry.
    return write(key, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), {});
}

bool AppPreferences::flush() { return service_ && service_->flush(); }

bool AppPreferences::prefsRemove(std::string_view key, Completion done) {
    if (!service_) return false;
    std::string k(key);
    entries_.erase(k);
    service_->remove(k, std::move(done));
    return true;
}

}  // namespace norvak
