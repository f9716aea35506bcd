// The settings pages drawn in both themes at the smallest and a large window: every row lies inside the
// page's column, and the pictures go to NORVAK_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "SettingsFixture.h"
#include "settings/FunctionSettings.h"
#include "settings/ModuleSettingsPage.h"
#include "settings/ServiceModePage.h"
#include "settings/TrigramColors.h"
#include "shell/Routes.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"

using namespace norvak;
using namespace norvak::settingsui;
using norvak::test::SettingsFixture;

namespace {
void shoot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w->grab().save(dir + "/" + name + ".png");
}

// Labels drawn in less room than their text needs.
QStringList cutTexts(QWidget* root) {
    QStringList cut;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(root) || l->text().isEmpty() || l->wordWrap()) continue;
        const QFontMetrics fm(l->font());
        if (l->contentsRect().width() < fm.horizontalAdvance(l->text())) cut << l->text();
    }
    return cut;
}
}  // namespace

TEST(SettingsScreens, DrawnInBothThemesAtTwoSizes) {
    for (bool dark : {false, true}) {
        for (QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
            SettingsFixture f;
            f.ctx->setDarkTheme(dark);
            applyTheme(*qApp, f.ctx->theme());
            f.window->resize(size);
            const QString suffix = QStringLiteral("-%1-%2x%3").arg(dark ? "dark" : "light").arg(size.width()).arg(size.height());
            const struct {
                const char* route;
                const char* name;
            } pages[] = {{routes::settingsFunction, "function"},
                         {routes::settingsMeihuaColor, "meihuacolor"},
                         {routes::settingsNavigate, "navigate"},
                         {routes::settingsServiceMode, "servicemode"}};
            for (const auto& p : pages) {
                SCOPED_TRACE(p.name);
                QWidget* page = f.open<QWidget>(p.route);
                ASSERT_TRUE(page);
                QTest::qWait(30);
                EXPECT_EQ(cutTexts(page), QStringList());
                shoot(f.window.get(), QString::fromUtf8(p.name) + suffix);
                if (auto* scroll = page->findChild<QScrollArea*>(); scroll && scroll->verticalScrollBar()->maximum() > 0) {
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    QTest::qWait(30);
                    shoot(f.window.get(), QString::fromUtf8(p.name) + "-end" + suffix);
                }
            }
            // The colour dialog and the service-mode question.
            f.router->pop();
            f.router->pop();
            SettingsFixture::settle();
            auto* colours = qobject_cast<TrigramColorSettingsPage*>(f.router->currentPage());
            ASSERT_TRUE(colours);
            colours->openPicker(5);
            QTest::qWait(30);
            shoot(f.window.get(), QStringLiteral("meihuacolor-picker") + suffix);
        }
    }
    applyTheme(*qApp, lightTheme());
}
