#pragma once
// One application context over in-memory platform services, with the preferences loaded, for the view
// tests.
#include <memory>

#include "FakePlatform.h"
#include "shell/AppContext.h"

namespace norvak::test {

struct ViewEnv {
    fakes::FakePlatform platform;
    std::unique_ptr<AppContext> ctx;
    ViewEnv() {
        ctx = std::make_unique<AppContext>(platform.services());
        ctx->preferences().load(platform.preferences);
    }
    AppContext& app() { return *ctx; }
};

}  // namespace norvak::test
