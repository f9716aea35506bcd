/*
 * Builds the Mei Hua module page from a generic tab host. A setup names the chart route and
 * supplies two factories, one for the casting form and one for the chart shown in place. A submit
 * in the panel passes its request JSON to the host's callback, and the result factory turns that
 * request into page arguments. The accessors recover the panel and the chart page by casting the
 * host's generic widgets.
 */
#include "meihua_ui/MeiHuaTabHost.h"

#include <QVBoxLayout>

#include "meihua_ui/MeiHuaDetailPage.h"
#include "meihua_ui/MeiHuaInputPanel.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/UiKit.h"

namespace norvak::meihuaui {

namespace {

// The form stands 6 in from the host's sides.
class InsetForm : public QWidget {
public:
    InsetForm(AppContext& ctx, MeiHuaInputPanel* panel) : panel_(panel) {
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(ui::px(ctx, 6), 0, ui::px(ctx, 6), 0);
        col->addWidget(panel);
    }
    MeiHuaInputPanel* panel() const { return panel_; }

private:
    MeiHuaInputPanel* panel_;
};

ui::ModuleTabHost::Setup meiHuaSetup(AppContext& ctx, cases::BijiController* cases,
                                     std::function<cal::DateTime()> now) {
    ui::ModuleTabHost::Setup setup;
    setup.chartRoute = QString::fromLatin1(routes::meihuaDetail);
    // Both factories hold ctx by reference, so it must outlive the host.
    setup.makeForm = [&ctx, now](ui::ModuleTabHost::SubmitCallback submit) {
        return new InsetForm(ctx, new MeiHuaInputPanel(ctx, [submit](const records::Json& r) { submit(r); }, now));
    };
    // Each chart shown in place is a new page cast from the request (not a chart of "now").
    setup.makeResult = [&ctx, cases, now](const ui::ModuleTabHost::Request& request) {
        MeiHuaPageArgs args;
        args.castRequest = request;
        return new MeiHuaDetailPage(ctx, args, cases, now);
    };
    return setup;
}

}  // namespace

MeiHuaTabHost::MeiHuaTabHost(AppContext& ctx, cases::BijiController* cases, std::function<cal::DateTime()> now,
                             QWidget* parent)
    : ui::ModuleTabHost(ctx, meiHuaSetup(ctx, cases, std::move(now)), parent) {}

MeiHuaInputPanel* MeiHuaTabHost::panel() const {
    // InsetForm has no Q_OBJECT macro, so RTTI is needed here instead of qobject_cast.
    auto* inset = dynamic_cast<InsetForm*>(form());
    return inset ? inset->panel() : nullptr;
}

// Null while the result view is no chart page.
MeiHuaDetailPage* MeiHuaTabHost::chartPage() const { return qobject_cast<MeiHuaDetailPage*>(resultView()); }

}  // namespace norvak::meihuaui
