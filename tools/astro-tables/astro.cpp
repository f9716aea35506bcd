#include "astro.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>
#include <stdexcept>

extern "C" {
#include <swephexp.h>
}

namespace norvak::astro {
namespace {

// The Debian ephemeris files (sepl_18, semo_18) cover 1800-2400; before that the library's analytic
// Moshier theory is used, which keeps the sun within a fraction of an arcsecond and the moon within a few
// arcseconds over the 17th and 18th centuries (a few seconds of time at a conjunction).
constexpr double kFileEphemerisStart = 2378496.5;  // 1800-01-01

int32_t flagsFor(double jdUt) {
    return SEFLG_SPEED | (jdUt < kFileEphemerisStart ? SEFLG_MOSEPH : SEFLG_SWIEPH);
}

void position(double jdUt, int body, double& lon, double& speed) {
    double xx[6];
    char err[AS_MAXCH];
    if (swe_calc_ut(jdUt, body, flagsFor(jdUt), xx, err) < 0) throw std::runtime_error(err);
    lon = xx[0];
    speed = xx[3];
}

double wrap180(double a) {
    a = std::fmod(a, 360.0);
    if (a <= -180) a += 360;
    if (a > 180) a -= 360;
    return a;
}

int64_t toUnixSeconds(double jdUt) { return std::llround((jdUt - 2440587.5) * 86400.0); }

// Newton iteration on f(t) = g(t) - 0 with g's analytic speed; converges in 3-5 steps from a guess
// within a day or two.
template <class F>
double solve(double guess, F f) {
    double t = guess;
    for (int i = 0; i < 50; ++i) {
        double value, speed;
        f(t, value, speed);
        double dt = -value / speed;
        t += dt;
        if (std::fabs(dt) < 1e-7) return t;  // 10 ms, far below the rounding to seconds
    }
    throw std::runtime_error("no convergence");
}

}  // namespace

double julianDayUt(int year, int month, int day) { return swe_julday(year, month, day, 0.0, SE_GREG_CAL); }

double sunLongitude(double jdUt) {
    double lon, speed;
    position(jdUt, SE_SUN, lon, speed);
    return lon;
}

double moonMinusSun(double jdUt) {
    double ls, ss, lm, sm;
    position(jdUt, SE_SUN, ls, ss);
    position(jdUt, SE_MOON, lm, sm);
    return wrap180(lm - ls);
}

std::vector<int64_t> solarTerms(double fromJd, double toJd, int& firstIndex) {
    std::vector<int64_t> out;
    double lon = sunLongitude(fromJd);
    int k = static_cast<int>(std::floor(lon / 15.0)) + 1;  // next multiple of 15 degrees
    firstIndex = ((k * 15 - 315) / 15 % 24 + 24) % 24;
    double t = fromJd + (k * 15 - lon) / 0.9856;
    for (;;) {
        const double target = std::fmod(k * 15.0, 360.0);
        t = solve(t, [&](double x, double& v, double& s) {
            position(x, SE_SUN, v, s);
            v = wrap180(v - target);
        });
        if (t > toJd) break;
        out.push_back(toUnixSeconds(t));
        ++k;
        t += 15.2;
    }
    return out;
}

namespace {

// The instants at which the moon's apparent longitude leads the sun's by `elongation` degrees (0: the
// conjunction, 180: the opposition), from `fromJd` to `toJd`.
std::vector<int64_t> phases(double fromJd, double toJd, double elongation) {
    std::vector<int64_t> out;
    // Start from the first such instant after fromJd: step on by the elongation still to go.
    double togo = std::fmod(elongation - moonMinusSun(fromJd) + 720.0, 360.0);
    double t = fromJd + togo / 12.19;
    for (;;) {
        t = solve(t, [&](double x, double& v, double& s) {
            double ls, ss, lm, sm;
            position(x, SE_SUN, ls, ss);
            position(x, SE_MOON, lm, sm);
            v = wrap180(lm - ls - elongation);
            s = sm - ss;
        });
        if (t > toJd) break;
        if (t >= fromJd) out.push_back(toUnixSeconds(t));
        t += 29.53;
    }
    return out;
}

}  // namespace

std::vector<int64_t> newMoons(double fromJd, double toJd) { return phases(fromJd, toJd, 0.0); }

std::vector<int64_t> fullMoons(double fromJd, double toJd) { return phases(fromJd, toJd, 180.0); }

std::vector<int64_t> quarterMoons(double fromJd, double toJd, int& firstPhase) {
    const auto first = phases(fromJd, toJd, 90.0), last = phases(fromJd, toJd, 270.0);
    std::vector<int64_t> out;
    out.reserve(first.size() + last.size());
    std::merge(first.begin(), first.end(), last.begin(), last.end(), std::back_inserter(out));
    firstPhase = !first.empty() && (last.empty() || first.front() < last.front()) ? 1 : 3;
    return out;
}

}  // namespace norvak::astro
