#include "liuren_ui/LiuRenTabHost.h"

#include "liuren_ui/LiuRenDetailPage.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"

namespace norvak::liurenui {

namespace {
ui::ModuleTabHost::Setup liuRenSetup(AppContext& ctx, cases::BijiController* cases,
                                     std::function<cal::DateTime()> now) {
    ui::ModuleTabHost::Setup setup;
    setup.chartRoute = QString::fromLatin1(routes::liurenDetail);
    setup.makeForm = [&ctx, now](ui::ModuleTabHost::SubmitCallback submit) {
        return new LiuRenInputPanel(ctx, [submit](const records::Json& r) { submit(r); }, now);
    };
    // The chart page shows the request it is built with (the user's cast, not a chart of "now").
    setup.makeResult = [&ctx, cases, now](const ui::ModuleTabHost::Request& request) {
        LiuRenPageArgs args;
        args.castRequest = request;
        return new LiuRenDetailPage(ctx, args, cases, now);
    };
    return setup;
}
}  // namespace

LiuRenTabHost::LiuRenTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now,
                             QWidget* parent)
    : ui::ModuleTabHost(ctx, liuRenSetup(ctx, cases, std::move(now)), parent) {}

LiuRenInputPanel* LiuRenTabHost::panel() const { return qobject_cast<LiuRenInputPanel*>(form()); }
LiuRenDetailPage* LiuRenTabHost::chartPage() const { return qobject_cast<LiuRenDetailPage*>(resultView()); }

}  // namespace norvak::liurenui
