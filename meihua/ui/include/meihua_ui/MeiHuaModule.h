#pragma once
// Registration of the Mei Hua screens: the pages of "/meihua/detail" and "/explain/explain".
namespace norvak {
class AppContext;
void registerMeiHuaUi(AppContext& ctx);
}  // namespace norvak
