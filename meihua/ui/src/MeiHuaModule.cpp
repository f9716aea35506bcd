#include "meihua_ui/MeiHuaModule.h"

#include "cases/BijiController.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "meihua_ui/HexagramTextViews.h"
#include "meihua_ui/MeiHuaDetailPage.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"

namespace norvak {

void registerMeiHuaUi(AppContext& ctx) {
    auto& routes = ctx.routes();
    routes.setPageFactory(QString::fromLatin1(routes::meihuaDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new meihuaui::MeiHuaDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    routes.setPageFactory(QString::fromLatin1(routes::explain), [](const PageContext& pc) -> QWidget* {
        return meihuaui::hexagramTextPageForRoute(pc.app, pc.args);
    });
}

}  // namespace norvak
