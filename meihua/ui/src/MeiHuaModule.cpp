/*
 * Registers functions that build the chart detail page, the hexagram text page and the module's
 * main page when each is requested. The detail page and the main page get the case controller that
 * sharedBijiController returns.
 */
#include "meihua_ui/MeiHuaModule.h"

#include "cases/BijiController.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "meihua_ui/HexagramTextViews.h"
#include "meihua_ui/MeiHuaDetailPage.h"
#include "meihua_ui/MeiHuaTabHost.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"

namespace norvak {

void registerMeiHuaUi(AppContext& ctx) {
    auto& routes = ctx.routes();
    routes.setPageFactory(QString::fromLatin1(routes::meihuaDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        // The clock is passed as a function, not as a moment, so the page can read the time
        // whenever it needs it.
        return new meihuaui::MeiHuaDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    routes.setPageFactory(QString::fromLatin1(routes::explain), [](const PageContext& pc) -> QWidget* {
        return meihuaui::hexagramTextPageForRoute(pc.app, pc.args);
    });
    ui::registerModulePage(ctx, QStringLiteral("梅花"), [](AppContext& c) -> QWidget* {
        return new meihuaui::MeiHuaTabHost(c, &cases::sharedBijiController(c));
    });
}

}  // namespace norvak
