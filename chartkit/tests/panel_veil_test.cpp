// The veil over a chart page's locked panel keeps the keyboard out as it keeps the pointer out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include "chartkit/PanelVeil.h"

using namespace norvak;

namespace {

// A window with a field before the panel, a panel holding a field and a button, and a field after it, in
// that tab order; the panel is veiled.
struct Window {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    QWidget* panel = new QWidget(&window);
    QLineEdit* covered = new QLineEdit(panel);
    QLineEdit* after = new QLineEdit(&window);
    chartkit::PanelVeil* veil = new chartkit::PanelVeil(panel);
    Window() {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(before);
        row->addWidget(panel);
        row->addWidget(after);
        (new QHBoxLayout(panel))->addWidget(covered);
        window.resize(600, 100);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void key(Qt::Key k) {
        QTest::keyClick(window.windowHandle(), k);
        QApplication::processEvents();
    }
    QWidget* focus() const { return window.focusWidget(); }
};

}  // namespace

TEST(PanelVeil, TabPassesTheCoveredFieldsByAndNoKeyReachesThem) {
    Window w;
    // A field of the panel focused before the lock loses the keyboard with it.
    w.covered->setFocus();
    w.veil->setLocked(true);
    QApplication::processEvents();
    EXPECT_NE(w.focus(), w.covered);
    w.key(Qt::Key_3);
    EXPECT_EQ(w.covered->text(), QString());

    // Tab and shift+Tab go round the chain without stopping in the panel.
    w.before->setFocus();
    for (int i = 0; i < 4; ++i) {
        w.key(Qt::Key_Tab);
        EXPECT_NE(w.focus(), w.covered) << "after Tab " << i + 1;
        w.key(Qt::Key_3);
    }
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(w.window.windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_NE(w.focus(), w.covered) << "after shift+Tab " << i + 1;
    }
    EXPECT_EQ(w.covered->text(), QString());

    // Focus given by code lets no key in either.
    w.covered->setFocus();
    w.key(Qt::Key_3);
    EXPECT_EQ(w.covered->text(), QString());

    // Unlocked, the field is in the chain and typed into again.
    w.veil->setLocked(false);
    w.before->setFocus();
    w.key(Qt::Key_Tab);
    EXPECT_EQ(w.focus(), w.covered);
    w.key(Qt::Key_3);
    EXPECT_EQ(w.covered->text(), QStringLiteral("3"));
    EXPECT_EQ(w.covered->focusPolicy(), Qt::StrongFocus);
}
