#include "shell/AppContext.h"

#include "shell/Theme.h"

namespace norvak {

AppContext::AppContext(PlatformServices services) : services_(services) {}

AppContext::~AppContext() = default;

const AppTheme& AppContext::theme() const { return dark_ ? darkTheme() : lightTheme(); }

std::string AppContext::storedToken() const {
    if (tokenReader_) return tokenReader_();
    return preferences_.prefStringOr(settings::token.key, "");
}

void AppContext::runRootBuildSteps() {
    for (auto& step : rootSteps_) step(*this);
}

void AppContext::runRootPreparations(std::function<void()> allReady) {
    if (rootPreparations_.empty()) return allReady();
    auto pending = std::make_shared<std::size_t>(rootPreparations_.size());
    auto then = std::make_shared<std::function<void()>>(std::move(allReady));
    for (auto& step : rootPreparations_) {
        auto called = std::make_shared<bool>(false);
        step(*this, [pending, then, called] {
            if (*called) return;  // a step that answers twice counts once
            *called = true;
            if (--*pending == 0) (*then)();
        });
    }
}

}  // namespace norvak
