/*
 * Maps module names to factories that build their pages, and falls back to a placeholder page when
 * a name yields none. The map is kept through AppContext, so registration and lookup must use the
 * same context. A module has to be registered before its page is built, since a placeholder
 * already handed out is not replaced.
 */
#include "shell/ui/ModuleLibrary.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::ui {

namespace {
struct ModulePages {
    std::map<QString, ModulePageFactory> byName;
};

QWidget* placeholderPage(AppContext& ctx, const QString& name) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ModulePlaceholder"));
    page->setProperty("module", name);
    auto* col = new QVBoxLayout(page);
    // Spare height is split 1 to 2 around the text: 300 px spare leaves 100 above and 200 below.
    col->addStretch(1);
    auto* title = new QLabel(name, page);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setFont(uiFont(ctx, 24, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(themeTextColor(ctx.theme()).name()));
    auto* note = new QLabel(QStringLiteral("该模块正在开发中，敬请期待"), page);
    note->setFont(uiFont(ctx, 15));
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(themeSubtleTextColor(ctx.theme()).name()));
    col->addWidget(title);
    col->addSpacing(px(ctx, 12));
    col->addWidget(note);
    col->addStretch(2);
    return page;
}
}  // namespace

void registerModulePage(AppContext& ctx, const QString& name, ModulePageFactory make) {
    // An empty factory is ignored, so each stored one can be called; registering a name again
    // replaces the earlier factory.
    if (make) ctx.findOrPut<ModulePages>().byName[name] = std::move(make);
}

bool hasModulePage(AppContext& ctx, const QString& name) {
    auto* pages = ctx.find<ModulePages>();
    return pages && pages->byName.count(name) > 0;
}

QWidget* buildModulePage(AppContext& ctx, const QString& name) {
    if (auto* pages = ctx.find<ModulePages>()) {
        auto it = pages->byName.find(name);
        // A factory may return null, and the placeholder is then used even though hasModulePage
        // says true for that name.
        if (it != pages->byName.end())
            if (QWidget* page = it->second(ctx)) return page;
    }
    return placeholderPage(ctx, name);
}

}  // namespace norvak::ui
