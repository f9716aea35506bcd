#include "shell/AppQuit.h"

#include <QCoreApplication>

#include "shell/AppContext.h"
#include "shell/ui/UserPlace.h"

namespace norvak {

namespace {
struct QuitHandlerHolder {
    QuitHandler handler;
};
}  // namespace

void setQuitHandler(AppContext& ctx, QuitHandler handler) { ctx.findOrPut<QuitHandlerHolder>().handler = std::move(handler); }

void quitApplication(AppContext& ctx, int status) {
    // Written before anything else: whatever ends the process next must not lose the choice just made.
    ctx.preferences().flush();
    // Work that must not be cut short (a save on its way) ends first, as when the window is closed.
    AppContext* c = &ctx;
    if (auto* place = ctx.find<ui::UserPlace>(); place && !place->windowGoing() &&
                                                  place->holdClose([c, status] { quitApplication(*c, status); }))
        return;
    if (auto* holder = ctx.find<QuitHandlerHolder>(); holder && holder->handler) return holder->handler(status);
    QCoreApplication::exit(status);
}

}  // namespace norvak
