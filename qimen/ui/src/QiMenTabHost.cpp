#include "qimen_ui/QiMenTabHost.h"

#include "qimen_ui/QiMenDetailPage.h"
#include "qimen_ui/QiMenInputPanel.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"

namespace norvak::qimenui {

namespace {
ui::ModuleTabHost::Setup qiMenSetup(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now) {
    ui::ModuleTabHost::Setup setup;
    setup.chartRoute = QString::fromLatin1(routes::qimenDetail);
    setup.makeForm = [&ctx, now](ui::ModuleTabHost::SubmitCallback submit) {
        return new QiMenInputPanel(ctx, [submit](const records::Json& r) { submit(r); }, now);
    };
    // The chart page shows the request it is built with (the user's cast, not a chart of "now").
    setup.makeResult = [&ctx, cases, now](const ui::ModuleTabHost::Request& request) {
        QiMenPageArgs args;
        args.castRequest = request;
        return new QiMenDetailPage(ctx, args, cases, now);
    };
    return setup;
}
}  // namespace

QiMenTabHost::QiMenTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now,
                           QWidget* parent)
    : ui::ModuleTabHost(ctx, qiMenSetup(ctx, cases, std::move(now)), parent) {}

QiMenInputPanel* QiMenTabHost::panel() const { return qobject_cast<QiMenInputPanel*>(form()); }
QiMenDetailPage* QiMenTabHost::chartPage() const { return qobject_cast<QiMenDetailPage*>(resultView()); }

}  // namespace norvak::qimenui
