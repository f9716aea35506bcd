// astro-tables: writes the solar-term, new-moon, full-moon and quarter-moon tables that the calendar
// engine compiles in.
//
// Usage: astro_tables <output-folder>    (normally calendar/data)
//
// The tables hold UTC instants in Unix seconds, rounded to the nearest second, computed with the Swiss
// Ephemeris: JPL-based ephemeris files (sepl_18/semo_18, 1800-2400) where they reach, the library's
// analytic Moshier mode before 1800. Longitudes are apparent geocentric longitudes of date (light time,
// aberration and nutation included), so a term is the moment the sun's apparent longitude reaches k x 15
// degrees, a new moon the moment the apparent longitudes of sun and moon are equal and a full moon the
// moment they are 180 degrees apart, a quarter the moment the moon leads the sun by 90 (上弦) or 270
// degrees (下弦).
//
// Delta T (TT - UT) is the library's default model (Swiss Ephemeris 2.10, swe_deltat_ex with the tidal
// acceleration of its ephemeris): Stephenson, Morrison & Hohenkerk (2016) for the centuries before 1955,
// the yearly observed values of the library's table from 1955 to the table's end, and its extrapolation
// after that. Instants after the table's end carry the extrapolation's uncertainty (up to a minute or so by
// 2200), which every published calendar for those years shares. UT is taken as UTC (they differ by less
// than a second since 1972; before that, civil time was mean solar time anyway).
//
// File format (text, one integer per line, '#' lines are comments):
//   first line of data: "<index> <unix seconds>" of the first entry (index: term index with 立春 = 0;
//   0 for the new and full moons; 1 or 3 for the quarters, as the first entry is a first or a last
//   quarter, which then alternate), then one line per further entry with its distance in seconds from the
//   previous one. The span covers 1598 to 2202, beyond 1600-01-01 .. 2200-12-31 on both sides, so that
//   the lunar months and the terms around either end are complete.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "astro.h"

extern "C" {
#include <swephexp.h>
}

namespace {

void write(const std::string& path, const char* what, int firstIndex, const std::vector<int64_t>& v) {
    std::ofstream out(path, std::ios::binary);
    out << "# " << what << ": UTC Unix seconds. Written by tools/astro-tables; do not edit.\n";
    out << "# First line: index and instant of the first entry; then the seconds from the previous entry.\n";
    out << firstIndex << ' ' << v.front() << '\n';
    for (size_t i = 1; i < v.size(); ++i) out << (v[i] - v[i - 1]) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: astro_tables <output-folder>\n";
        return 2;
    }
    const std::string dir = argv[1];
    using namespace norvak::astro;
    const double from = julianDayUt(1598, 1, 1);
    const double to = julianDayUt(2202, 6, 1);
    int firstTerm = 0;
    auto terms = solarTerms(from, to, firstTerm);
    auto moons = newMoons(from, to);
    auto fulls = fullMoons(from, to);
    int firstQuarter = 0;
    auto quarters = quarterMoons(from, to, firstQuarter);
    write(dir + "/solar_terms.txt", "Solar-term instants", firstTerm, terms);
    write(dir + "/new_moons.txt", "New-moon instants", 0, moons);
    write(dir + "/full_moons.txt", "Full-moon instants", 0, fulls);
    write(dir + "/quarter_moons.txt", "Quarter-moon instants", firstQuarter, quarters);
    std::cout << terms.size() << " terms, " << moons.size() << " new moons, " << fulls.size() << " full moons, "
              << quarters.size() << " quarters\n";
    swe_close();
    return 0;
}
