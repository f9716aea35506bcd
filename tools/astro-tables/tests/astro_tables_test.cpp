// Regenerates samples of the committed tables with the Swiss Ephemeris and compares them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "astro.h"

using namespace norvak::astro;

namespace {

std::vector<int64_t> load(const std::string& name, int& firstIndex) {
    const char* dir = std::getenv("NORVAK_CALENDAR_DATA");
    std::ifstream in(std::string(dir ? dir : "calendar/data") + "/" + name);
    std::vector<int64_t> out;
    std::string line;
    int64_t acc = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (out.empty()) {
            const auto sp = line.find(' ');
            firstIndex = std::stoi(line.substr(0, sp));
            acc = std::stoll(line.substr(sp + 1));
        } else {
            acc += std::stoll(line);
        }
        out.push_back(acc);
    }
    return out;
}

// Every regenerated instant is in the table, to the second (one second of slack for rounding).
void expectContained(const std::vector<int64_t>& table, const std::vector<int64_t>& sample) {
    ASSERT_FALSE(sample.empty());
    for (int64_t s : sample) {
        auto it = std::lower_bound(table.begin(), table.end(), s - 1);
        ASSERT_NE(it, table.end());
        EXPECT_LE(std::llabs(*it - s), 1) << s;
    }
}

}  // namespace

TEST(AstroTables, SolarTermSamplesMatch) {
    int first = -1;
    auto table = load("solar_terms.txt", first);
    ASSERT_GT(table.size(), 14000u);
    for (int year : {1600, 1750, 1850, 1929, 2024, 2100, 2200}) {
        int idx = 0;
        auto sample = solarTerms(julianDayUt(year, 1, 1), julianDayUt(year, 3, 1), idx);
        expectContained(table, sample);
        // The index of the regenerated first term agrees with its position in the table.
        auto pos = std::lower_bound(table.begin(), table.end(), sample.front() - 1) - table.begin();
        EXPECT_EQ((first + pos) % 24, idx) << year;
    }
}

TEST(AstroTables, MoonSamplesMatch) {
    int first = -1;
    const auto moons = load("new_moons.txt", first), fulls = load("full_moons.txt", first);
    int firstQuarter = -1;
    const auto quarters = load("quarter_moons.txt", firstQuarter);
    for (const auto* table : {&moons, &fulls}) ASSERT_GT(table->size(), 7400u);
    ASSERT_GT(quarters.size(), 2 * 7400u);
    for (int year : {1600, 1750, 1850, 1929, 2024, 2100, 2200}) {
        const double from = julianDayUt(year, 1, 1), to = julianDayUt(year, 4, 1);
        expectContained(moons, newMoons(from, to));
        expectContained(fulls, fullMoons(from, to));
        int phase = 0;
        const auto sample = quarterMoons(from, to, phase);
        expectContained(quarters, sample);
        // The regenerated first quarter's kind agrees with its position in the table.
        const auto pos = std::lower_bound(quarters.begin(), quarters.end(), sample.front() - 1) - quarters.begin();
        EXPECT_EQ(pos % 2 == 0 ? firstQuarter : 4 - firstQuarter, phase) << year;
    }
    // The quarters alternate around the full moons: 上弦 before each, 下弦 after it, within the lunation.
    const size_t firstUpper = firstQuarter == 1 ? 0 : 1;
    for (size_t q = firstUpper; q + 1 < quarters.size(); q += 2) {
        auto full = std::lower_bound(fulls.begin(), fulls.end(), quarters[q]);
        if (full == fulls.end()) break;
        ASSERT_LT(*full, quarters[q + 1]) << q;
        EXPECT_GT(*full - quarters[q], int64_t(5.5 * 86400));
        EXPECT_LT(*full - quarters[q], int64_t(9 * 86400));
        EXPECT_GT(quarters[q + 1] - *full, int64_t(5.5 * 86400));
        EXPECT_LT(quarters[q + 1] - *full, int64_t(9 * 86400));
    }
    // Each full moon lies between two new moons, 13.5 to 16 days after the first.
    for (size_t i = 0; i + 1 < moons.size(); ++i) {
        auto full = std::lower_bound(fulls.begin(), fulls.end(), moons[i]);
        if (full == fulls.end()) break;
        ASSERT_LT(*full, moons[i + 1]);
        EXPECT_GT(*full - moons[i], int64_t(13.5 * 86400));
        EXPECT_LT(*full - moons[i], int64_t(16 * 86400));
    }
}

TEST(AstroTables, KnownInstant) {
    // 2024 立春: 2024-02-04 16:27:08 China Standard Time = 08:27:08 UTC.
    int idx = 0;
    auto sample = solarTerms(julianDayUt(2024, 2, 1), julianDayUt(2024, 2, 6), idx);
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(sample[0], 1707035228);
}

TEST(AstroTables, PublishedNewMoons) {
    // 2024-02-09 22:59 UTC and the eclipse new moon of 2024-04-08 18:21 UTC, to the published minute.
    auto moons = newMoons(julianDayUt(2024, 2, 1), julianDayUt(2024, 4, 20));
    ASSERT_EQ(moons.size(), 3u);
    EXPECT_LE(std::llabs(moons[0] - 1707519540), 60);
    EXPECT_LE(std::llabs(moons[2] - 1712600460), 60);
    // Full moons of 2024-02-24 12:30 UTC and 2024-10-17 11:26 UTC, to the published minute.
    auto fulls = fullMoons(julianDayUt(2024, 2, 20), julianDayUt(2024, 2, 28));
    ASSERT_EQ(fulls.size(), 1u);
    EXPECT_LE(std::llabs(fulls[0] - 1708777800), 60);
    fulls = fullMoons(julianDayUt(2024, 10, 15), julianDayUt(2024, 10, 20));
    ASSERT_EQ(fulls.size(), 1u);
    EXPECT_LE(std::llabs(fulls[0] - 1729164360), 60);
    // First quarter 2024-02-16 15:01 UTC and last quarter 2024-02-02 23:18 UTC, to the published minute.
    int phase = 0;
    auto quarters = quarterMoons(julianDayUt(2024, 2, 1), julianDayUt(2024, 2, 20), phase);
    ASSERT_EQ(quarters.size(), 2u);
    EXPECT_EQ(phase, 3);
    EXPECT_LE(std::llabs(quarters[0] - 1706915880), 60);
    EXPECT_LE(std::llabs(quarters[1] - 1708095660), 60);
}
