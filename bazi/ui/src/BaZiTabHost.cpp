#include "bazi_ui/BaZiTabHost.h"

#include "bazi_ui/BaZiDetailPage.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"

namespace norvak::baziui {

namespace {
ui::ModuleTabHost::Setup baZiSetup(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now) {
    ui::ModuleTabHost::Setup setup;
    setup.chartRoute = QString::fromLatin1(routes::baziDetail);
    setup.makeForm = [&ctx, now](ui::ModuleTabHost::SubmitCallback submit) {
        return new BaZiInputForm(ctx, [submit](const records::Json& r) { submit(r); }, now);
    };
    // The result page shows the request it is built with (the user's cast, not a chart of "now").
    setup.makeResult = [&ctx, cases, now](const ui::ModuleTabHost::Request& request) {
        BaZiPageArgs args;
        args.castRequest = request;
        return new BaZiDetailPage(ctx, args, cases, now);
    };
    return setup;
}
}  // namespace

BaZiTabHost::BaZiTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now,
                         QWidget* parent)
    : ui::ModuleTabHost(ctx, baZiSetup(ctx, cases, std::move(now)), parent) {}

BaZiInputForm* BaZiTabHost::inputForm() const { return qobject_cast<BaZiInputForm*>(form()); }
BaZiDetailPage* BaZiTabHost::chartPage() const { return qobject_cast<BaZiDetailPage*>(resultView()); }

}  // namespace norvak::baziui
