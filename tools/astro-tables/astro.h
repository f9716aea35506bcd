#pragma once
// Solar-term, new-moon, full-moon and quarter-moon instants from the Swiss Ephemeris, as UTC Unix seconds.
#include <cstdint>
#include <vector>

namespace norvak::astro {

// Apparent geocentric ecliptic longitudes of date (true equinox, nutation and aberration included).
double sunLongitude(double jdUt);
double moonMinusSun(double jdUt);  // in (-180, 180]

// Instants (UTC Unix seconds, rounded to the second) of every solar term from `fromJd` to `toJd`: the
// moments the sun's apparent longitude reaches a multiple of 15 degrees. `firstIndex` receives the index
// of the first term with 立春 (315 degrees) as 0.
std::vector<int64_t> solarTerms(double fromJd, double toJd, int& firstIndex);

// Instants of every Sun-Moon conjunction in apparent longitude from `fromJd` to `toJd`.
std::vector<int64_t> newMoons(double fromJd, double toJd);
// Instants of every Sun-Moon opposition in apparent longitude (the true full moon, 望) in that span.
std::vector<int64_t> fullMoons(double fromJd, double toJd);
// Instants of every first quarter (the moon 90 degrees ahead of the sun, 上弦) and last quarter (270
// degrees, 下弦) in that span, in time order; `firstPhase` receives 1 when the first of them is a first
// quarter, 3 when it is a last quarter (the quarters then alternate).
std::vector<int64_t> quarterMoons(double fromJd, double toJd, int& firstPhase);

double julianDayUt(int year, int month, int day);

}  // namespace norvak::astro
