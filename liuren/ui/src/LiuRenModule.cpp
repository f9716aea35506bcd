/*
 * Registers two page factories, one for the 六壬 detail route and one for the module's entry in the
 * library. Both hand their page the shared case controller; the detail page also gets its parsed
 * arguments and a clock function.
 */
#include "liuren_ui/LiuRenModule.h"

#include "cases/BijiController.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "liuren_ui/LiuRenTabHost.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"

namespace norvak {

void registerLiuRenUi(AppContext& ctx) {
    ctx.routes().setPageFactory(QString::fromLatin1(routes::liurenDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new liurenui::LiuRenDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    ui::registerModulePage(ctx, QStringLiteral("六壬"), [](AppContext& c) -> QWidget* {
        return new liurenui::LiuRenTabHost(c, &cases::sharedBijiController(c));
    });
}

}  // namespace norvak
