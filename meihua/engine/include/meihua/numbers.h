#pragma once
// The casting numbers of Mei Hua: how each of the six casting modes turns its inputs into an upper trigram,
// a lower trigram and a moving line, and the cast request the input panel hands to the chart page.
//
// Trigram numbers 1..8: 乾 兑 离 震 巽 坎 艮 坤. A moving-line number 1..6 counts from the bottom line
// (1 = 初爻 … 6 = 上爻). Six-item line lists run top line first.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <calendar/calendar.h>
#include <liuyao/result.h>

namespace norvak::meihua {

using liuyao::Result;
using liuyao::Status;

// ---------------------------------------------------------------------------------------------------------
// Cast types. The same codes are stored as "type" in a saved case; 0 and 6 are never produced.

inline constexpr int kCastByTime = 1;               // 时间
inline constexpr int kCastRandom = 2;               // 随机
inline constexpr int kCastTwoNumbers = 3;           // 两数
inline constexpr int kCastSelfSelect = 4;           // 自选
inline constexpr int kCastTwoNumbersHour = 5;       // 两数 with 加时辰
inline constexpr int kCastThreeNumbers = 7;         // 三数
inline constexpr int kCastHourMinute = 8;           // 时分
inline constexpr int kCastThreeNumbersHour = 9;     // 三数 with 加时辰

// True for the eight codes above.
bool isMeiHuaCastType(int type);
// "时间排盘", "随机排盘", "报数排盘" (3, 5, 7, 9), "自选排盘", "时分排盘"; "" for any other code.
std::string_view meiHuaModeName(int type);

// Handler modes of the input panel's 排盘 buttons (the argument of the request builder).
inline constexpr int kModeTime = 0;
inline constexpr int kModeTwoNumbers = 1;
inline constexpr int kModeThreeNumbers = 2;
inline constexpr int kModeSelfSelect = 3;
inline constexpr int kModeRandom = 4;
inline constexpr int kModeHourMinute = 5;

// ---------------------------------------------------------------------------------------------------------
// Reductions

// R8: n itself for 1..8, otherwise the floor remainder by 8 with 0 counting as 8; ((n − 1) mod 8) + 1.
constexpr int reduceToTrigram(std::int64_t n) {
    const std::int64_t r = (n - 1) % 8;
    return static_cast<int>(r < 0 ? r + 8 : r) + 1;
}
// R6: n itself for 1..6, otherwise the floor remainder by 6 with 0 counting as 6; ((n − 1) mod 6) + 1.
constexpr int reduceToMovingLine(std::int64_t n) {
    const std::int64_t r = (n - 1) % 6;
    return static_cast<int>(r < 0 ? r + 6 : r) + 1;
}
// 时辰数 of a clock hour: 1 子 (23:00-00:59) … 12 亥 (21:00-22:59); ((h + 1) mod 24) div 2 + 1.
constexpr int hourNumber(int clockHour) {
    int r = (clockHour + 1) % 24;
    if (r < 0) r += 24;
    return r / 2 + 1;
}

// ---------------------------------------------------------------------------------------------------------
// Numbers of the time and hour-minute modes

struct MeiHuaNumbers {
    int sg = 1;             // upper trigram 1..8
    int xg = 1;             // lower trigram 1..8
    int dy = 1;             // moving line 1..6
    std::int64_t time = 0;  // the moment in milliseconds since the epoch
    friend bool operator==(const MeiHuaNumbers&, const MeiHuaNumbers&) = default;
};

// The time numbers: Y the year branch's ordinal (子 1 … 亥 12, the year changing at the 立春 instant),
// M the lunar month number (a leap month counts as its number), D the lunar day of the calendar date,
// H the hour number. Upper R8(Y+M+D), lower R8(Y+M+D+H), moving R6(Y+M+D+H). Independent of the
// early/late 子 rule. Refused for a moment outside the calendar's range.
Result<MeiHuaNumbers> meiHuaTimeNumbers(const cal::DateTime& moment);

// The hour-minute numbers. method 1 (方法二): each of hour and minute becomes its tens digit plus its units
// digit, a units digit 0 counting as 8; any other method (方法一): hour and minute as they are. Upper R8 of
// the hour's number, lower R8 of the minute's, moving R6 of their sum.
MeiHuaNumbers hourMinuteNumbers(const cal::DateTime& moment, int method);

// [upper, lower] of six line values (top line first, 1 yang 0 yin); nothing unless six values 0/1.
std::optional<std::array<int, 2>> trigramNumbersOfLines(std::span<const int> lines);

// ---------------------------------------------------------------------------------------------------------
// The cast request

// What the input panel hands to the chart page (the route argument "result"), field by field.
struct MeiHuaCastRequest {
    int type = kCastByTime;
    cal::DateTime dateTime;
    int sgVal = 1;              // upper trigram; placeholder 1 for a time cast
    int xgVal = 1;              // lower trigram; placeholder 1 for a time cast
    int bVal = 1;               // moving line; 0 for self-select (flags in dlVal); placeholder 1 for a time cast
    std::vector<int> dlVal;     // self-select: six moving flags, top line first; otherwise empty
    // Reported numbers as entered. Ten-digit entries overflow 32 bits, hence 64.
    std::int64_t n1 = 0, n2 = 0, n3 = 0;
    int sc = 0;                 // the panel's hour number (number casts), else 0
    friend bool operator==(const MeiHuaCastRequest&, const MeiHuaCastRequest&) = default;
};

// The panel state the request builder reads.
struct MeiHuaPanelInput {
    cal::DateTime clockDate;               // the 时间 row's date
    cal::DateTime trueSolarDate;           // the clock date with the place's two corrections
    int timeChoice = 0;                    // 0 时间, 1 真时 (time mode only)
    int hourMinuteMethod = 0;              // 0 方法一, 1 方法二
    int threeNumberMethod = 0;             // 0 方法一, 1 方法二
    bool addHour = false;                  // 加时辰, shared by 两数 and 三数
    std::string number1, number2, number3; // the texts of 数字一 二 三
    std::array<int, 6> lines{1, 1, 1, 1, 1, 1};   // 自选, top line first, 1 yang
    std::array<int, 6> movingFlags{};             // 自选, top line first, 1 moving
};

// Draws a whole number uniformly from lo..hi inclusive.
using UniformDraw = std::function<int(int lo, int hi)>;
// A draw from a generator seeded by the system, for the random mode.
UniformDraw systemUniformDraw();

// The number of a report field: empty → 0, otherwise its decimal digits (at most 18; anything else, a sign
// included, is not a number and reads as nothing).
std::optional<std::int64_t> parseReportedNumber(std::string_view text);

// The message of a missing or zero reported number.
inline constexpr std::string_view kNumberRequiredMessage = "请输入大于0的整数";

// Builds the request of a handler mode (kModeTime … kModeHourMinute) from the panel state. `now` is the
// moment of the press (the random mode's date) and `draw` the random mode's source, called three times in
// the order upper 1..8, lower 1..8, moving 1..6. Refused with "请输入大于0的整数" when a reported number of
// the two- or three-number mode is empty, zero or not a number, and with a reason for an unknown mode or a
// random mode without a source.
Result<MeiHuaCastRequest> buildMeiHuaCastRequest(const MeiHuaPanelInput& panel, int handlerMode,
                                                 const cal::DateTime& now, const UniformDraw& draw);

}  // namespace norvak::meihua
