#include "app/AppMain.h"

#include "shell/AppShell.h"

namespace norvak {

void registerAppModules(AppContext& context);  // generated from the module announcements

void appMain(const PlatformServices& services, QWidget* hostView) {
    auto* shell = new AppShell(services, hostView);  // a child of the host view, deleted with it
    registerAppModules(shell->context());
    shell->start();
}

}  // namespace norvak
