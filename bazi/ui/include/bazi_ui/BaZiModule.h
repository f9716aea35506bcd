#pragma once

namespace norvak {
class AppContext;
// Registers the Ba Zi result page on "/bazi/detail".
void registerBaZiUi(AppContext& ctx);
}  // namespace norvak
