#pragma once
// Checked readers over decoded JSON. Everything that comes from the server or from stored settings
// passes through here, so a value of the wrong kind or out of range is refused instead of crashing
// a caller that indexes a table with it.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace norvak::records {

using Json = nlohmann::ordered_json;

// Carries the first reason a read failed, in Chinese, for logs, and the field it failed on, so that a
// message for the user can name that field in its own words (`records::caseReadRefusal`).
struct ReadError {
    std::string reason;
    std::string key;       // "" when the failure concerns no single field
    bool missing = false;  // the field is absent (else present but of the wrong kind or out of range)
};

class JsonReader {
public:
    explicit JsonReader(const Json& object, ReadError* error) : obj_(object), err_(error) {}

    bool isObject() const { return obj_.is_object(); }
    bool ok() const { return ok_; }

    // Integer that must be present and not null.
    bool requiredInt(const char* key, std::int64_t& out, std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                     std::int64_t hi = std::numeric_limits<std::int64_t>::max());
    bool requiredInt(const char* key, int& out, int lo = std::numeric_limits<int>::min(),
                     int hi = std::numeric_limits<int>::max());
    // Integer with a default for an absent or null key.
    bool optionalInt(const char* key, std::int64_t& out, std::int64_t fallback,
                     std::int64_t lo = std::numeric_limits<std::int64_t>::min(),
                     std::int64_t hi = std::numeric_limits<std::int64_t>::max());
    bool optionalInt(const char* key, int& out, int fallback, int lo = std::numeric_limits<int>::min(),
                     int hi = std::numeric_limits<int>::max());
    bool requiredString(const char* key, std::string& out);
    bool optionalString(const char* key, std::string& out, const std::string& fallback);
    // Text that may also arrive as an integer, which is then taken as its decimal text.
    bool optionalDecimalText(const char* key, std::string& out, const std::string& fallback);
    bool optionalBool(const char* key, bool& out, bool fallback);
    // List of integers; allowedSizes empty means any length.
    bool requiredIntList(const char* key, std::vector<int>& out, std::vector<std::size_t> allowedSizes, int lo, int hi);
    bool optionalIntList(const char* key, std::vector<int>& out, std::vector<std::size_t> allowedSizes, int lo, int hi);
    // Any JSON value, null when absent.
    void anyValue(const char* key, Json& out);
    bool has(const char* key) const;
    const Json* find(const char* key) const;

    bool fail(std::string reason);
    // A failure on the field `key`.
    bool failOn(const char* key, std::string reason, bool missing = false);

private:
    bool readIntList(const char* key, const Json& v, std::vector<int>& out, const std::vector<std::size_t>& sizes,
                     int lo, int hi);
    const Json& obj_;
    ReadError* err_;
    bool ok_ = true;
};

// Integer value check shared by readers that see a value outside an object.
std::optional<std::int64_t> jsonInteger(const Json& v);

// Deepest nesting of arrays and objects that outside text may have. The JSON type copies, compares and
// writes nested values recursively, so a few hundred thousand brackets would overflow the stack long
// after the parse itself succeeded; no record of ours comes near this depth.
inline constexpr std::size_t kMaxJsonDepth = 64;

// True when no array or object in `text` nests deeper than `maxDepth`. Scans the raw text (brackets
// inside strings do not count), so it runs before any parse and never builds a value.
bool jsonDepthWithin(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// Every parse of outside text (server bodies and replies, stored settings) goes through here: a text
// nested deeper than `maxDepth` or not JSON at all gives a discarded value (is_discarded()).
Json parseJsonText(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

}  // namespace norvak::records
