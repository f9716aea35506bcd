#include "liuren_ui/LiuRenModule.h"

#include <QDateTime>

#include "cases/BijiController.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"

namespace norvak {

namespace liurenui {
// The present moment on the China Standard Time wall clock, whatever the machine's zone.
cal::DateTime chinaNow() { return cal::fromEpochSeconds(QDateTime::currentSecsSinceEpoch()); }

LiuRenPageArgs pageArgsOf(const RouteArgs& json) {
    const auto a = DetailPageArgs::fromJson(json);
    LiuRenPageArgs out;
    out.isNavigated = a.isNavigated.value_or(false);
    out.caseId = a.id;
    out.caseListIndex = a.index;
    if (a.result && a.result->is_object()) out.castRequest = *a.result;
    return out;
}
}  // namespace liurenui

void registerLiuRenUi(AppContext& ctx) {
    ctx.routes().setPageFactory(QString::fromLatin1(routes::liurenDetail), [](const PageContext& pc) -> QWidget* {
        auto* cases = &cases::sharedBijiController(pc.app);
        return new liurenui::LiuRenDetailPage(pc.app, liurenui::pageArgsOf(pc.args), cases, liurenui::chinaNow);
    });
}

}  // namespace norvak
