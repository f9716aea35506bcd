/*
 * Turns a moment, reported numbers, hand-picked lines or random draws into the upper trigram,
 * lower trigram and moving line of a cast. buildMeiHuaCastRequest branches on the panel mode and
 * fills one request, leaning on the smaller helpers for digits, lines and remainders. A time cast
 * gets only its date there, while meiHuaTimeNumbers works out the numbers of a moment. Trigram
 * numbers run from 1 to 8 and moving lines from 1 to 6. The random source is passed in, so a
 * caller can put its own in place of systemUniformDraw.
 */
#include "meihua/numbers.h"

#include <memory>
#include <random>

#include <liuyao/hexagram_codes.h>

namespace norvak::meihua {

bool isMeiHuaCastType(int type) {
    switch (type) {
        case kCastByTime: case kCastRandom: case kCastTwoNumbers: case kCastSelfSelect:
        case kCastTwoNumbersHour: case kCastThreeNumbers: case kCastHourMinute: case kCastThreeNumbersHour:
            return true;
        default:
            return false;
    }
}

std::string_view meiHuaModeName(int type) {
    switch (type) {
        case kCastByTime: return "时间排盘";
        case kCastRandom: return "随机排盘";
        case kCastTwoNumbers: case kCastTwoNumbersHour: case kCastThreeNumbers: case kCastThreeNumbersHour:
            return "报数排盘";
        case kCastSelfSelect: return "自选排盘";
        case kCastHourMinute: return "时分排盘";
        default: return "";
    }
}

Result<MeiHuaNumbers> meiHuaTimeNumbers(const cal::DateTime& moment) {
    // The check comes before the calendar conversions, so an impossible date is reported with its
    // own reason.
    if (auto reason = cal::checkDateTime(moment)) return Result<MeiHuaNumbers>::failure(*reason);
    // The year pillar turns at the 立春 second under either 子 rule, so rule 1 serves both.
    auto pillars = cal::fourPillars(moment, 1);
    if (!pillars) return Result<MeiHuaNumbers>::failure(pillars.error());
    auto lunar = cal::solarToLunar(moment);
    if (!lunar) return Result<MeiHuaNumbers>::failure(lunar.error());
    // The branch index starts at 0, so 卯 (3) counts as 4. Noon on 2023-04-01 gives 4 + month 2 +
    // day 11 = 17, and 午 adds 7 to make 24. The upper trigram is 17 mod 8 = 1; for the lower
    // trigram and the line, 24 leaves remainder 0, which stands for the full divisor: 8 and 6.
    const int y = pillars->year.branch + 1;
    const int base = y + lunar->monthNumber() + lunar->day;
    const int withHour = base + hourNumber(moment.hour);
    return MeiHuaNumbers{reduceToTrigram(base), reduceToTrigram(withHour), reduceToMovingLine(withHour),
                         cal::toEpochMs(moment)};
}

MeiHuaNumbers hourMinuteNumbers(const cal::DateTime& moment, int method) {
    // 方法二 sums the two digits; a units digit 0 stands for 8 (坤), never for 0 or 10.
    auto digitSum = [](int v) {
        const int units = v % 10;
        return v / 10 + (units == 0 ? 8 : units);
    };
    const int a = method == 1 ? digitSum(moment.hour) : moment.hour;
    const int b = method == 1 ? digitSum(moment.minute) : moment.minute;
    return MeiHuaNumbers{reduceToTrigram(a), reduceToTrigram(b), reduceToMovingLine(a + b), cal::toEpochMs(moment)};
}

std::optional<std::array<int, 2>> trigramNumbersOfLines(std::span<const int> lines) {
    if (lines.size() != 6) return std::nullopt;
    std::string digits;
    for (int v : lines) {
        // With other values refused here, each half below is one of the eight three-digit trigram
        // codes, which is what lets both lookups be dereferenced unchecked.
        if (v != 0 && v != 1) return std::nullopt;
        digits += static_cast<char>('0' + v);
    }
    // Lines run from the top down, so the first three digits are the upper trigram: 101000 gives 3
    // over 8.
    const auto upper = liuyao::trigramNumberOfCode(std::string_view(digits).substr(0, 3));
    const auto lower = liuyao::trigramNumberOfCode(std::string_view(digits).substr(3, 3));
    return std::array<int, 2>{*upper, *lower};
}

UniformDraw systemUniformDraw() {
    // Held by shared pointer so that copies of the returned callable advance one common sequence
    // instead of each replaying the same draws.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*engine); };
}

std::optional<std::int64_t> parseReportedNumber(std::string_view text) {
    // Eighteen digits stay below 10^18, so neither this value nor the sum of three of them plus an
    // hour overflows 64 bits. Leading zeros count towards the length, and an empty text yields 0.
    if (text.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

Result<MeiHuaCastRequest> buildMeiHuaCastRequest(const MeiHuaPanelInput& panel, int handlerMode,
                                                 const cal::DateTime& now, const UniformDraw& draw) {
    using R = Result<MeiHuaCastRequest>;
    MeiHuaCastRequest req;
    req.dateTime = panel.clockDate;
    // The hour number comes from the clock date, even when the panel also holds a true solar date.
    const int sc = hourNumber(panel.clockDate.hour);

    // A reported number counts only when it is a whole number above 0.
    auto reported = [](const std::string& text) -> std::optional<std::int64_t> {
        auto n = parseReportedNumber(text);
        if (!n || *n == 0) return std::nullopt;
        return n;
    };

    switch (handlerMode) {
        case kModeTime:
            req.type = kCastByTime;
            req.dateTime = panel.timeChoice == 1 ? panel.trueSolarDate : panel.clockDate;
            return req;
        case kModeHourMinute: {
            const MeiHuaNumbers n = hourMinuteNumbers(panel.clockDate, panel.hourMinuteMethod);
            req.type = kCastHourMinute;
            req.sgVal = n.sg;
            req.xgVal = n.xg;
            req.bVal = n.dy;
            return req;
        }
        case kModeTwoNumbers: {
            const auto n1 = reported(panel.number1), n2 = reported(panel.number2);
            if (!n1 || !n2) return R::failure(std::string(kNumberRequiredMessage));
            // The type records whether the hour was counted. With 3 and 8 the line is 11 mod 6 =
            // 5; at hour number 6 it is 17 mod 6, again 5.
            req.type = panel.addHour ? kCastTwoNumbersHour : kCastTwoNumbers;
            req.sgVal = reduceToTrigram(*n1);
            req.xgVal = reduceToTrigram(*n2);
            req.bVal = reduceToMovingLine(*n1 + *n2 + (panel.addHour ? sc : 0));
            req.n1 = *n1;
            req.n2 = *n2;
            req.sc = sc;
            return req;
        }
        case kModeThreeNumbers: {
            const auto n1 = reported(panel.number1), n2 = reported(panel.number2), n3 = reported(panel.number3);
            if (!n1 || !n2 || !n3) return R::failure(std::string(kNumberRequiredMessage));
            const int hour = panel.addHour ? sc : 0;
            req.type = panel.addHour ? kCastThreeNumbersHour : kCastThreeNumbers;
            req.sgVal = reduceToTrigram(*n1);
            if (panel.threeNumberMethod == 1) {
                req.xgVal = reduceToTrigram(*n2 + *n3);
                req.bVal = reduceToMovingLine(*n1 + *n2 + *n3 + hour);
            } else {
                req.xgVal = reduceToTrigram(*n2);
                req.bVal = reduceToMovingLine(*n3 + hour);
            }
            req.n1 = *n1;
            req.n2 = *n2;
            req.n3 = *n3;
            req.sc = sc;
            return req;
        }
        case kModeSelfSelect: {
            const auto tri = trigramNumbersOfLines(panel.lines);
            if (!tri) return R::failure("自选卦爻须为六个0或1");
            for (int f : panel.movingFlags)
                if (f != 0 && f != 1) return R::failure("动爻标记须为0或1");
            req.type = kCastSelfSelect;
            req.sgVal = (*tri)[0];
            req.xgVal = (*tri)[1];
            // Moving lines of a self-selected cast travel as flags, since several or none may
            // move; the single line number stays 0.
            req.bVal = 0;
            req.dlVal.assign(panel.movingFlags.begin(), panel.movingFlags.end());
            return req;
        }
        case kModeRandom: {
            if (!draw) return R::failure("缺少随机数来源");
            // The declarators run left to right, so a scripted source is asked for upper, lower
            // and moving in that order.
            const int upper = draw(1, 8), lower = draw(1, 8), moving = draw(1, 6);
            if (upper < 1 || upper > 8 || lower < 1 || lower > 8 || moving < 1 || moving > 6)
                return R::failure("随机数超出范围");
            req.type = kCastRandom;
            req.dateTime = now;
            req.sgVal = upper;
            req.xgVal = lower;
            req.bVal = moving;
            return req;
        }
        default:
            return R::failure("未知的起卦方式：" + std::to_string(handlerMode));
    }
}

}  // namespace norvak::meihua
