#include <cstdio>

#include "calendar/calendar.h"

namespace norvak::cal {

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : len[m - 1];
}

std::optional<std::string> checkDateTime(const DateTime& t) {
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour < 0 ||
        t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "日期不存在：%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        return std::string(buf);
    }
    if (t.year < kMinYear || t.year > kMaxYear) return std::string("日期超出范围（1600-01-01 至 2200-12-31）");
    return std::nullopt;
}

bool isValidDateTime(const DateTime& t) { return !checkDateTime(t).has_value(); }

// Howard Hinnant's days_from_civil: exact for the proleptic Gregorian calendar.
int64_t daysFromCivil(int year, int month, int day) {
    int64_t y = year;
    int64_t m = month;
    // Normalise any month so that callers may step months freely.
    y += (m - 1 >= 0 ? (m - 1) / 12 : -((12 - m) / 12));
    m = ((m - 1) % 12 + 12) % 12 + 1;
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DateTime civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return DateTime{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d), 0, 0, 0};
}

namespace {
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

int64_t toEpochSeconds(const DateTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 +
           t.second - kChinaStandardOffsetSeconds;
}

DateTime fromEpochSeconds(int64_t s) {
    const int64_t local = s + kChinaStandardOffsetSeconds;
    const int64_t days = floorDiv(local, 86400);
    int64_t rest = local - days * 86400;
    DateTime t = civilFromDays(days);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

int64_t toEpochMs(const DateTime& t) { return toEpochSeconds(t) * 1000; }
DateTime fromEpochMs(int64_t ms) { return fromEpochSeconds(floorDiv(ms, 1000)); }

int dayOfWeek(const DateTime& t) {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((daysFromCivil(t.year, t.month, t.day) + 4) % 7 + 7) % 7);
}

DateTime addDays(const DateTime& t, int64_t days) {
    DateTime r = civilFromDays(daysFromCivil(t.year, t.month, t.day) + days);
    r.hour = t.hour;
    r.minute = t.minute;
    r.second = t.second;
    return r;
}

DateTime addSeconds(const DateTime& t, int64_t seconds) { return fromEpochSeconds(toEpochSeconds(t) + seconds); }

int64_t daysBetween(const DateTime& from, const DateTime& to) {
    return daysFromCivil(to.year, to.month, to.day) - daysFromCivil(from.year, from.month, from.day);
}

std::optional<DateTime> parseDateTime(std::string_view s) {
    auto digits = [&](size_t pos, size_t n, int& out) {
        if (pos + n > s.size()) return false;
        int v = 0;
        for (size_t i = pos; i < pos + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            v = v * 10 + (s[i] - '0');
        }
        out = v;
        return true;
    };
    DateTime t;
    if (!digits(0, 4, t.year) || s.size() < 10 || s[4] != '-' || !digits(5, 2, t.month) || s[7] != '-' ||
        !digits(8, 2, t.day))
        return std::nullopt;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(11, 2, t.hour) || s.size() < 16 || s[13] != ':' ||
            !digits(14, 2, t.minute))
            return std::nullopt;
        if (s.size() > 16) {
            if (s.size() != 19 || s[16] != ':' || !digits(17, 2, t.second)) return std::nullopt;
        }
    }
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysInMonth(t.year, t.month) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    return t;
}

std::string formatDate(const DateTime& t, std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 8);
    char buf[24];
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        long long v;
        switch (c) {
            case 'y': v = run == 2 ? ((t.year % 100) + 100) % 100 : t.year; break;
            case 'M': v = t.month; break;
            case 'd': v = t.day; break;
            case 'H': v = t.hour; break;
            case 'h': v = t.hour % 12 == 0 ? 12 : t.hour % 12; break;
            case 'm': v = t.minute; break;
            case 's': v = t.second; break;
            default:
                out.append(pattern.substr(i, run));
                i += run;
                continue;
        }
        std::snprintf(buf, sizeof buf, "%0*lld", static_cast<int>(run), v);
        out += buf;
        i += run;
    }
    return out;
}

std::string termTimeText(const DateTime& t) {
    // Hand-rolled: this text is built six times per chart record, and snprintf dominated its cost.
    if (t.year < 0 || t.year > 9999) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
        return buf;
    }
    std::string out(19, '0');
    auto two = [&](size_t at, int v) {
        out[at] = static_cast<char>('0' + v / 10 % 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, t.year / 100);
    two(2, t.year % 100);
    out[4] = '-';
    two(5, t.month);
    out[7] = '-';
    two(8, t.day);
    out[10] = ' ';
    two(11, t.hour);
    out[13] = ':';
    two(14, t.minute);
    out[16] = ':';
    two(17, t.second);
    return out;
}

}  // namespace norvak::cal
