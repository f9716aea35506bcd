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

}  // namespace norvak
