#pragma once
// Registration of the Qi Men screens: the page of "/qimen/detail" (also the home screen's 奇门 entry) and
// the module library's 奇门 tab.
namespace norvak {
class AppContext;
void registerQiMenUi(AppContext& ctx);
}  // namespace norvak
