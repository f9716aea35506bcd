#pragma once
// The application's only configuration store: typed reads with defaults over the platform preferences.
// Reads are answered from an in-memory copy taken at load; writes update the copy at once and persist in
// the background, so a read right after a write sees the new value. Stored data is outside input: a
// value of another kind than the reader expects reads as absent.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/PlatformServices.h"
#include "shell/SettingsKeys.h"

namespace norvak {

class AppPreferences {
public:
    using Completion = std::function<void(bool stored)>;

    AppPreferences() = default;
    AppPreferences(const AppPreferences&) = delete;
    AppPreferences& operator=(const AppPreferences&) = delete;

    // `loadPreferences`: reads the whole store through `service` (which must outlive this object) and
    // calls `done` when the copy is ready. When no store can be opened, the copy starts empty so that
    // start-up goes on with every default; writes then still go to the service.
    void load(PreferencesService& service, std::function<void()> done = {});
    bool isLoaded() const { return service_ != nullptr; }

    // --- getters (synchronous; absent, not loaded or of another kind -> nullopt / the default) ---
    std::optional<std::int64_t> prefsGetInt(std::string_view key) const;
    std::int64_t prefsGetIntOr(std::string_view key, std::int64_t fallback) const;
    bool prefsGetBool(std::string_view key, bool fallback) const;
    std::optional<std::string> prefString(std::string_view key) const;
    std::string prefStringOr(std::string_view key, std::string_view fallback) const;
    std::optional<std::string> cachedPrefString(std::string_view key) const { return prefString(key); }
    std::optional<std::vector<std::string>> prefStringList(std::string_view key) const;
    // The text under `key` decoded as a JSON object; an empty object when absent, not JSON or not an object.
    nlohmann::ordered_json getJsonObject(std::string_view key) const;
    // The text under `key` decoded as any JSON value; nullopt when absent or not valid JSON.
    std::optional<nlohmann::ordered_json> getJson(std::string_view key) const;
    bool contains(std::string_view key) const;

    // Typed keys of SettingsKeys.h carry their own default.
    bool get(const settings::BoolKey& k) const { return prefsGetBool(k.key, k.fallback); }
    std::int64_t get(const settings::IntKey& k) const { return prefsGetIntOr(k.key, k.fallback); }
    std::string get(const settings::TextKey& k) const { return prefStringOr(k.key, k.fallback); }

    // `readZiShiSetting`: true makes the day pillar change at 00:00 instead of 23:00.
    bool readZiShiSetting() const { return get(settings::isZiShi); }

    // --- setters (never block; before the load they write nothing and return false) ---
    // `done`, when given, runs later with true when the platform stored the entry.
    bool prefsSetInt(std::string_view key, std::int64_t value, Completion done = {});
    bool prefsSetBool(std::string_view key, bool value, Completion done = {});
    bool prefsSetString(std::string_view key, std::string_view value, Completion done = {});
    bool prefsSetStringList(std::string_view key, std::vector<std::string> value, Completion done = {});
    // Stores the JSON encoding of `value` as a text entry; true as soon as the write has started.
    bool prefsSetJson(std::string_view key, const nlohmann::ordered_json& value);
    bool prefsRemove(std::string_view key, Completion done = {});
    // Persists what is still pending now (before the application ends); false when not loaded or the
    // platform could not store everything.
    bool flush();

    bool set(const settings::BoolKey& k, bool v) { return prefsSetBool(k.key, v); }
    bool set(const settings::IntKey& k, std::int64_t v) { return prefsSetInt(k.key, v); }
    bool set(const settings::TextKey& k, std::string_view v) { return prefsSetString(k.key, v); }

    // `decodeJson`: the value that `text` encodes, or nullopt when it is not valid JSON. Never throws.
    static std::optional<nlohmann::ordered_json> decodeJson(std::string_view text);

private:
    bool write(std::string_view key, PrefValue value, Completion done);
    const PrefValue* find(std::string_view key) const;

    PreferencesService* service_ = nullptr;
    PrefEntries entries_;
};

}  // namespace norvak
