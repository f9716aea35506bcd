/*
 * Counts failures and events per key in bounded in-memory tables, with times passed in by the
 * caller. One class turns repeated failures into growing lock times, the other admits a limited
 * number of events per sliding window. Each method holds the object's mutex for its whole run, but
 * a lock query and a later failure report are separate steps.
 */
#include "throttle.h"

#include <algorithm>

namespace caseserver {
namespace {
// Stale entries dropped by each call that adds one: more than it adds, so they never pile up, and few
// enough that no call waits on a sweep.
constexpr int kStaleDropsPerCall = 2;
}  // namespace

std::int64_t FailureLock::lockedFor(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mu_);
    const Entry* e = entries_.find(key);
    return e ? std::max<std::int64_t>(0, e->lockedUntilMs - nowMs) : 0;
}

void FailureLock::failed(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mu_);
    // An entry whose lock still runs is kept, even when its last failure is old enough to forget.
    entries_.dropStale(
        [&](const Entry& e) { return e.lockedUntilMs <= nowMs && nowMs - e.lastFailureMs > rule_.forgetMs; },
        kStaleDropsPerCall);
    Entry* e = entries_.touch(key);
    if (!e) return;
    // The capped sweep may have left this key's own stale entry, so its count restarts here.
    if (nowMs - e->lastFailureMs > rule_.forgetMs) e->failures = 0;
    ++e->failures;
    e->lastFailureMs = nowMs;
    const int beyond = e->failures - rule_.failuresBeforeLock + 1;
    if (beyond <= 0) return;
    std::int64_t lockMs = rule_.firstLockMs;
    // With a limit of 5, a first lock of 30 s and a maximum of 300 s, failures 5 to 9 lock for 30,
    // 60, 120, 240 and 300 s.
    for (int i = 1; i < beyond && lockMs < rule_.maxLockMs; ++i) lockMs *= 2;
    e->lockedUntilMs = nowMs + std::min(lockMs, rule_.maxLockMs);
}

void FailureLock::clear(const std::string& key) {
    std::lock_guard lock(mu_);
    entries_.erase(key);
}

std::size_t FailureLock::size() {
    std::lock_guard lock(mu_);
    return entries_.size();
}

std::size_t FailureLock::bytes() {
    std::lock_guard lock(mu_);
    return entries_.bytes();
}

RateLimit::RateLimit(int limit, std::int64_t windowMs, TableBound bound)
    : limit_(limit), windowMs_(windowMs), events_(bound) {}

bool RateLimit::allow(const std::string& key, std::int64_t nowMs) {
    std::lock_guard lock(mu_);
    auto old = [&](std::int64_t t) { return nowMs - t >= windowMs_; };
    events_.dropStale([&](const auto& times) { return times.empty() || old(times.back()); }, kStaleDropsPerCall);
    std::size_t recent = 0;
    if (auto* times = events_.find(key)) {
        times->erase(times->begin(), std::find_if_not(times->begin(), times->end(), old));
        recent = times->size();
    }
    // Refused before anything is recorded, so repeated asking doesn't prolong the wait. A negative
    // limit counts as 0; cast directly it would become huge.
    if (recent >= static_cast<std::size_t>(std::max(limit_, 0))) return false;
    auto* times = events_.touch(key);
    if (!times) return false;
    times->push_back(nowMs);
    events_.settleNewest();
    return true;
}

std::size_t RateLimit::size() {
    std::lock_guard lock(mu_);
    return events_.size();
}

std::size_t RateLimit::bytes() {
    std::lock_guard lock(mu_);
    return events_.bytes();
}

}  // namespace caseserver
