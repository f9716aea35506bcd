// How the program's menus draw their entries: the one under the pointer or the keyboard stands out, a
// disabled one reads as disabled, in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "MenuLook.h"
#include "shell/Theme.h"

using namespace norvak;

namespace {

// The theme as the program's start sets it, for the length of a test.
class ThemeApplied {
public:
    explicit ThemeApplied(const AppTheme& theme) : palette_(QApplication::palette()), sheet_(qApp->styleSheet()) {
        applyTheme(*qApp, theme);
    }
    ~ThemeApplied() {
        qApp->setStyleSheet(sheet_);
        QApplication::setPalette(palette_);
    }

private:
    QPalette palette_;
    QString sheet_;
};

using norvak::testing::EntryLook;

EntryLook lookOf(QMenu* menu, QAction* action) {
    return norvak::testing::entryLook(menu->grab().toImage(), menu->actionGeometry(action));
}

// The pointer moving onto `action` from outside the menu.
void pointAt(QMenu* menu, QAction* action) {
    for (const QPoint at : {QPoint(-20, -20), menu->actionGeometry(action).center()}) {
        QMouseEvent move(QEvent::MouseMove, at, menu->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(menu, &move);
    }
}

}  // namespace

// A text field's own menu, with a selection in the field and nothing to paste: 剪切 and 复制 enabled,
// 粘贴 disabled. The pointer on an entry, then the keyboard moving to another, marks that entry.
TEST(MenuLook, TheEntryUnderThePointerOrTheKeyboardStandsOutAndADisabledOneIsGreyedInBothThemes) {
    for (const AppTheme* theme : {&lightTheme(), &darkTheme()}) {
        SCOPED_TRACE(theme->dark ? "dark" : "light");
        ThemeApplied applied(*theme);
        QGuiApplication::clipboard()->clear();
        QWidget window;
        window.resize(1280, 768);
        auto* field = new QLineEdit(&window);
        field->setText(QStringLiteral("所问之事"));
        field->selectAll();
        window.show();
        QMenu* menu = field->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(window.mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        // The entries in the order the field lists them, whatever their translation.
        const QList<QAction*> entries = menu->actions();
        QAction* cut = entries.value(3);
        QAction* copy = entries.value(4);
        QAction* paste = entries.value(5);
        ASSERT_TRUE(cut && copy && paste && cut->isEnabled() && copy->isEnabled() && !paste->isEnabled());

        const EntryLook idle = lookOf(menu, copy);
        const EntryLook disabled = lookOf(menu, paste);
        EXPECT_GE(idle.textContrast, kMinTextContrast);
        EXPECT_EQ(disabled.background, idle.background);
        EXPECT_LT(disabled.textContrast, idle.textContrast / 3) << "a disabled entry reads as enabled";
        EXPECT_GE(disabled.textContrast, 1.5) << "a disabled entry is still to be read";

        pointAt(menu, cut);
        ASSERT_EQ(menu->activeAction(), cut);
        const EntryLook pointed = lookOf(menu, cut);
        EXPECT_GE(contrastRatio(pointed.background, idle.background), 1.5) << "the entry under the pointer looks as the others";
        EXPECT_GE(pointed.textContrast, kMinTextContrast);
        EXPECT_EQ(lookOf(menu, copy).background, idle.background);

        QTest::keyClick(menu, Qt::Key_Down);
        ASSERT_EQ(menu->activeAction(), copy);
        EXPECT_EQ(lookOf(menu, copy).background, pointed.background) << "the entry the keyboard is on looks as the others";
        EXPECT_EQ(lookOf(menu, cut).background, idle.background);

        // The pointer on the disabled entry marks nothing.
        pointAt(menu, paste);
        EXPECT_EQ(lookOf(menu, paste).background, idle.background);
        if (const QString dir = qEnvironmentVariable("NORVAK_SCREENSHOT_DIR"); !dir.isEmpty()) {
            pointAt(menu, cut);
            menu->grab().save(dir + (theme->dark ? "/menu-dark.png" : "/menu-light.png"));
        }
        menu->close();
    }
}
