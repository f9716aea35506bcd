#include "settings/SettingsModule.h"

#include "settings/FunctionSettings.h"
#include "settings/LibraryLogic.h"
#include "settings/ModuleLibraryPage.h"
#include "settings/ModuleSettingsPage.h"
#include "settings/ServiceModePage.h"
#include "settings/TrigramColors.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/UiKit.h"

namespace norvak {

void registerSettingsScreens(AppContext& ctx) {
    using namespace settingsui;
    RouteTable& t = ctx.routes();
    auto page = [](auto make) { return [make](const PageContext& pc) -> QWidget* { return make(pc.app); }; };
    t.setPageFactory(QString::fromUtf8(routes::settingsFunction),
                     page([](AppContext& c) { return new FunctionSettingsPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::settingsMeihuaColor),
                     page([](AppContext& c) { return new TrigramColorSettingsPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::settingsNavigate),
                     page([](AppContext& c) { return new ModuleSettingsPage(c); }));
    t.setPageFactory(QString::fromUtf8(routes::settingsServiceMode),
                     page([](AppContext& c) { return new ServiceModePage(c); }));
    // The arrangement is read once the preferences are loaded, before any page can show it.
    ctx.addRootBuildStep([](AppContext& c) { LibraryLogic::of(c); });
    ui::embeddedPages(ctx).moduleLibraryPage = [](AppContext& c) -> QWidget* {
        return new ModuleLibraryPage(c, LibraryLogic::of(c));
    };
}

}  // namespace norvak
