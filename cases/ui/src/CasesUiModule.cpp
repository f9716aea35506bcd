/*
 * Registers factories for the case list, note editor and export page with the app context; nothing
 * is built until the shell calls one.
 */
#include "cases/BijiController.h"
#include "cases_ui/CaseExportPage.h"
#include "cases_ui/CaseListPage.h"
#include "cases_ui/NoteEditPage.h"
#include "chartkit/ChartTime.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/UiKit.h"

namespace norvak {

// The case library's screens: the home screen's 案例 entry, the note editor and the export page.
void registerCasesUi(AppContext& ctx) {
    // Each call returns a new page without a parent, so the caller has to take ownership.
    ui::embeddedPages(ctx).caseListPage = [](AppContext& c) -> QWidget* {
        return new cases::CaseListPage(c, cases::sharedBijiController(c));
    };
    ctx.routes().setPageFactory(QString::fromLatin1(routes::bijiDetail), [](const PageContext& pc) -> QWidget* {
        return new cases::NoteEditPage(pc.app, pc.args, &cases::sharedBijiController(pc.app));
    });
    ctx.routes().setPageFactory(QString::fromLatin1(routes::exportCases), [](const PageContext& pc) -> QWidget* {
        // chinaNow is passed uncalled, so the page can read the time when it needs it.
        return new cases::CaseExportPage(pc.app, cases::sharedBijiController(pc.app), chartkit::chinaNow);
    });
}

}  // namespace norvak
