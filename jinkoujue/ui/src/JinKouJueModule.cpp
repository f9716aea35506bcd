#include "jinkoujue_ui/JinKouJueModule.h"

#include "cases/BijiController.h"
#include "chartkit/ChartTime.h"
#include "jinkoujue_ui/JinKouJueDetailPage.h"
#include "jinkoujue_ui/JinKouJueTabHost.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/ModuleLibrary.h"

namespace norvak {

void registerJinKouJueUi(AppContext& ctx) {
    ctx.routes().setPageFactory(QString::fromLatin1(routes::jinkouDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new jinkouui::JinKouJueDetailPage(pc.app, chartkit::chartPageArgsOf(pc.args), cases, chartkit::chinaNow);
    });
    ui::registerModulePage(ctx, QStringLiteral("金口"), [](AppContext& c) -> QWidget* {
        return new jinkouui::JinKouJueTabHost(c, &cases::sharedBijiController(c));
    });
}

}  // namespace norvak
