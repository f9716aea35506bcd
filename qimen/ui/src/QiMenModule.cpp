/*
 * Registers the two ways into the Qi Men screens, a page factory for the detail route and the
 * module page for 奇门, and gives both pages the shared case controller of their app context.
 */
#include "qimen_ui/QiMenModule.h"

#include "cases/BijiController.h"
#include "chartkit/ChartTime.h"
#include "chartkit/PageArgs.h"
#include "qimen_ui/QiMenDetailPage.h"
#include "qimen_ui/QiMenTabHost.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"

namespace norvak {

void registerQiMenUi(AppContext& ctx) {
    ctx.routes().setPageFactory(QString::fromLatin1(routes::qimenDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new qimenui::QiMenDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    ui::registerModulePage(ctx, QStringLiteral("奇门"), [](AppContext& c) -> QWidget* {
        return new qimenui::QiMenTabHost(c, &cases::sharedBijiController(c));
    });
}

}  // namespace norvak
