#pragma once
// The pages of the module tabs, by module name ("日历", "梅花", "六壬" …): each UI module registers the
// page of its tab (its tab host, or the calendar page) from its registration function, the way it
// registers its routes; the module library builds its tabs from whatever is registered, and a module
// whose page is not registered shows a page that says so.
#include <functional>

#include <QString>

class QWidget;

namespace norvak {
class AppContext;
}

namespace norvak::ui {

using ModulePageFactory = std::function<QWidget*(AppContext&)>;

// Installs (or replaces) the page of module `name`.
void registerModulePage(AppContext& ctx, const QString& name, ModulePageFactory make);
bool hasModulePage(AppContext& ctx, const QString& name);
// A new page for module `name`: the registered one, else a page (object name "ModulePlaceholder")
// saying the module is not available yet.
QWidget* buildModulePage(AppContext& ctx, const QString& name);

}  // namespace norvak::ui
