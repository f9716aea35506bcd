#pragma once
// Registration of the Da Liu Ren screens: the page of "/liuren/detail" (also the home screen's 六壬 entry).
namespace norvak {
class AppContext;
void registerLiuRenUi(AppContext& ctx);
}  // namespace norvak
