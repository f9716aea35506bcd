#include "bazi_ui/BaZiModule.h"

#include "bazi_ui/BaZiDetailPage.h"
#include "bazi_ui/BaZiTabHost.h"
#include "cases/BijiController.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"

namespace norvak {

void registerBaZiUi(AppContext& ctx) {
    ctx.routes().setPageFactory(QString::fromLatin1(routes::baziDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new baziui::BaZiDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    ui::registerModulePage(ctx, QStringLiteral("八字"), [](AppContext& c) -> QWidget* {
        return new baziui::BaZiTabHost(c, &cases::sharedBijiController(c));
    });
    ui::registerModulePage(ctx, QStringLiteral("紫微"), [](AppContext& c) -> QWidget* {
        return new baziui::ZiWeiTabHost(c, &cases::sharedBijiController(c));
    });
}

}  // namespace norvak
