#pragma once
// The settings screens' registration: the four settings routes, the module library (read once the
// preferences are loaded) and the home screen's "模块" page.
namespace norvak {
class AppContext;
void registerSettingsScreens(AppContext& ctx);
}  // namespace norvak
