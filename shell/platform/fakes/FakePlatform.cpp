#include "FakePlatform.h"

namespace norvak::fakes {

void FakePreferences::load(std::function<void(std::optional<PrefEntries>)> done) {
    if (loadFails) done(std::nullopt);
    else done(stored);
}

void FakePreferences::finish(std::function<void(bool)> done) {
    bool ok = !writesFail;
    auto complete = [done = std::move(done), ok] {
        if (done) done(ok);
    };
    if (deferWrites) pending_.push_back(std::move(complete));
    else complete();
}

void FakePreferences::write(const std::string& key, const PrefValue& value, std::function<void(bool)> done) {
    ++writeCount;
    if (!writesFail) stored.insert_or_assign(key, value);
    finish(std::move(done));
}

void FakePreferences::remove(const std::string& key, std::function<void(bool)> done) {
    ++writeCount;
    if (!writesFail) stored.erase(key);
    finish(std::move(done));
}

void FakePreferences::completeWrites() {
    while (!pending_.empty()) {
        auto f = std::move(pending_.front());
        pending_.pop_front();
        f();
    }
}

void FakeWindowControl::waitUntilReadyToShow(std::function<void()> ready) {
    calls.push_back("waitUntilReady");
    if (autoReady) ready();
    else readyCallback = std::move(ready);
}

void FakeWindowControl::becomeReady() {
    if (auto f = std::move(readyCallback)) f();
}

}  // namespace norvak::fakes
