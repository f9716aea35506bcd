#include "shell/Log.h"

namespace norvak {
namespace {
DebugLogHook& hook() {
    static DebugLogHook h;
    return h;
}
}  // namespace

void debugLog(std::string_view line) {
    if (auto& h = hook()) h(line);
    else std::cerr << line << '\n';
}

void setDebugLogHook(DebugLogHook h) { hook() = std::move(h); }

void noOpLogger(std::string_view) {}

}  // namespace norvak
