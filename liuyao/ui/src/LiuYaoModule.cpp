#include "liuyao_ui/LiuYaoModule.h"

#include "cases/BijiController.h"
#include "chartkit/PageArgs.h"
#include "liuyao_ui/LiuYaoDetailPage.h"
#include "liuyao_ui/LiuYaoTabHost.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"

namespace norvak {

void registerLiuYaoUi(AppContext& ctx) {
    ctx.routes().setPageFactory(QString::fromLatin1(routes::liuyaoDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new liuyaoui::LiuYaoDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    ui::registerModulePage(ctx, QStringLiteral("六爻"), [](AppContext& c) -> QWidget* {
        return new liuyaoui::LiuYaoTabHost(c, &cases::sharedBijiController(c));
    });
}

}  // namespace norvak
