// Where menus, sheets and dialogs open: wholly inside the window, also when the window is smaller than the
// screen and the toolkit alone would let a menu hang below its bottom edge; and wholly on the screen when
// the window reaches past the screen's edge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "FakePlatform.h"
#include "shell/AppContext.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/PopupPlacement.h"

using namespace norvak;
using namespace norvak::ui;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A 1280×768 window whose bottom edge is well above the screen's: there is room on the screen below it.
std::unique_ptr<QWidget> windowAboveTheScreensBottom() {
    auto w = std::make_unique<QWidget>();
    w->resize(1280, 768);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w->move(0, screen.bottom() - 300 - 768);
    w->show();
    settle();
    return w;
}

}  // namespace

TEST(PopupPlacement, BelowTheAnchorAboveItOrShiftedAlwaysWhollyInside) {
    const QRect window(0, 0, 1280, 768), moved(300, 200, 1280, 768);
    const QSize menu(160, 120);
    const struct {
        const char* what;
        QRect bounds, anchor;
        QSize size;
        QRect expected;
    } cases[] = {
        {"room below", window, {100, 100, 200, 40}, menu, {100, 140, 160, 120}},
        {"the last row: above", window, {100, 720, 200, 40}, menu, {100, 600, 160, 120}},
        {"at the right edge: shifted left", window, {1200, 300, 80, 40}, menu, {1120, 340, 160, 120}},
        {"a point in the bottom corner", window, {1270, 760, 0, 0}, menu, {1120, 640, 160, 120}},
        {"room on neither side: the larger, shifted", window, {100, 300, 200, 40}, {160, 700}, {100, 68, 160, 700}},
        {"taller than the window: cut", window, {100, 300, 200, 40}, {160, 900}, {100, 0, 160, 768}},
        {"a window away from the origin", moved, {400, 920, 200, 40}, menu, {400, 800, 160, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect got = placeBeside(c.anchor, c.size, c.bounds);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(c.bounds.contains(got));
    }
    EXPECT_EQ(fitInside({-20, 700, 300, 200}, window), QRect(0, 568, 300, 200));
}

TEST(PopupPlacement, MenusOfTheWindowOpenInsideIt) {
    auto window = windowAboveTheScreensBottom();
    auto* button = new QPushButton(QStringLiteral("默认换将规则"), window.get());
    button->setGeometry(100, 720, 200, 40);
    button->show();
    const QRect bounds = windowBounds(button);
    ASSERT_EQ(bounds.size(), QSize(1280, 768));

    // A choice menu under its button: above it here, every entry in the window.
    auto* menu = new QMenu(window.get());
    for (const char* item : {"节气换将", "中气换将", "日躔换将"}) menu->addAction(QString::fromUtf8(item));
    popupMenuBelow(menu, button);
    settle();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(bounds.contains(menu->geometry())) << menu->geometry().y() << "+" << menu->height();
    EXPECT_EQ(menu->geometry().bottom() + 1, button->mapToGlobal(QPoint(0, 0)).y());
    menu->close();

    // Any other menu of the window, such as a text field's own, aimed at a point near the bottom.
    keepMenusInsideWindow(window.get());
    auto* field = new QLabel(window.get());
    auto* context = new QMenu(field);
    for (const char* item : {"撤销", "重做", "剪切", "复制", "粘贴", "删除", "全选"}) context->addAction(QString::fromUtf8(item));
    const QPoint at = window->mapToGlobal(QPoint(400, 760));
    context->popup(at);
    settle();
    ASSERT_TRUE(context->isVisible());
    EXPECT_TRUE(bounds.contains(context->geometry()));
    EXPECT_EQ(context->geometry().bottom() + 1, at.y());
    context->close();
}

TEST(PopupPlacement, SheetsAndDialogsRestInsideTheWindow) {
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());
    QWidget window;
    window.resize(1280, 768);
    window.show();

    // A dialog whose message is longer than the window is high.
    auto* dialog = new ModalDialog(&window, ctx, QStringLiteral("提示"), true);
    dialog->addMessage(QStringLiteral("所问之事\n").repeated(80));
    settle();
    QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("dialogCard"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(window.rect().contains(card->geometry()))
        << card->geometry().y() << "+" << card->height();
    dialog->finish(std::nullopt);

    // A sheet that wants more than the window's height comes to rest filling it.
    BottomSheet::Options o;
    o.height = 2000;
    o.durationMs = 1;
    auto* sheet = new BottomSheet(&window, new QWidget, o);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->progress() >= 1.0; }, 60000));
    EXPECT_EQ(sheet->content()->geometry(), window.rect());
}

TEST(PopupPlacement, TheAreaIsThePartOfTheWindowInSightWhereThePopupFitsElseTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const struct {
        const char* what;
        QRect window;
        QSize size;
        QRect expected;
    } cases[] = {
        {"a window wholly on the screen", {300, 200, 1280, 768}, {160, 120}, {300, 200, 1280, 768}},
        {"its bottom below the screen's", {300, 700, 1280, 768}, {160, 120}, {300, 700, 1280, 380}},
        {"its left past the screen's", {-400, 100, 1280, 768}, {160, 120}, {0, 100, 880, 768}},
        {"too tall for the part in sight: the screen's height", {300, 900, 1280, 768}, {160, 300}, {300, 0, 1280, 1080}},
        {"too wide for it: the screen's width", {1800, 100, 1280, 768}, {160, 120}, {0, 100, 1920, 768}},
        {"wholly off the screen: the screen", {2000, 100, 1280, 768}, {160, 120}, screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(popupArea(c.window, screen, c.size), c.expected);
    }
}

// A window reaching past the screen's bottom edge: a menu under a button opens above it where the window is
// in sight, a text field's long menu stays wholly on the screen, and a dialog and a sheet rest in sight.
TEST(PopupPlacement, AWindowPartlyOffTheScreenKeepsItsPopupsOnIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    auto window = std::make_unique<QWidget>();
    window->resize(1280, 768);
    window->move(screen.left() + 50, screen.bottom() - 150);
    window->show();
    settle();
    keepMenusInsideWindow(window.get());
    const QRect inSight = windowBounds(window.get()).intersected(screen);
    ASSERT_LT(inSight.height(), 768);
    auto onScreen = [&](const QRect& r) { return screen.contains(r); };
    auto describe = [](const QRect& r) { return std::to_string(r.y()) + "+" + std::to_string(r.height()); };

    // Room for the menu in sight of the window: there, though the window has room below the button.
    auto* button = new QPushButton(QStringLiteral("默认换将规则"), window.get());
    button->setGeometry(100, 100, 200, 40);
    button->show();
    auto* menu = new QMenu(window.get());
    for (const char* item : {"节气换将", "中气换将", "日躔换将"}) menu->addAction(QString::fromUtf8(item));
    ASSERT_LE(menu->sizeHint().height(), inSight.height());
    popupMenuBelow(menu, button);
    settle();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_TRUE(inSight.contains(menu->geometry())) << describe(menu->geometry());
    menu->close();

    // A field's own menu taller than the part in sight, aimed near the screen's bottom: wholly on the screen.
    auto* field = new QLabel(window.get());
    auto* context = new QMenu(field);
    for (int i = 0; i < 12; ++i) context->addAction(QStringLiteral("条目%1").arg(i));
    ASSERT_GT(context->sizeHint().height(), inSight.height());
    context->popup(QPoint(screen.left() + 200, screen.bottom() - 20));
    settle();
    ASSERT_TRUE(context->isVisible());
    EXPECT_TRUE(onScreen(context->geometry())) << describe(context->geometry());
    context->close();

    // The dialog's card and a sheet, drawn in the window, rest in the part of it that the screen shows.
    window->move(screen.left() + 50, screen.bottom() - 400);
    settle();
    fakes::FakePlatform platform;
    AppContext ctx(platform.services());
    auto* dialog = new ModalDialog(window.get(), ctx, QStringLiteral("提示"), true);
    dialog->addMessage(QStringLiteral("确定删除所选案例吗？"));
    settle();
    QWidget* card = dialog->findChild<QWidget*>(QStringLiteral("dialogCard"));
    ASSERT_TRUE(card);
    const QRect cardOnScreen(card->mapToGlobal(QPoint(0, 0)), card->size());
    EXPECT_TRUE(onScreen(cardOnScreen)) << describe(cardOnScreen);
    dialog->finish(std::nullopt);
    BottomSheet::Options o;
    o.height = 270;
    o.durationMs = 1;
    auto* sheet = new BottomSheet(window.get(), new QWidget, o);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->progress() >= 1.0; }, 60000));
    const QRect sheetOnScreen(sheet->content()->mapToGlobal(QPoint(0, 0)), sheet->content()->size());
    // As wide as the window, which is wider than the screen here: its rows are what must be in sight.
    EXPECT_TRUE(sheetOnScreen.top() >= screen.top() && sheetOnScreen.bottom() <= screen.bottom())
        << describe(sheetOnScreen);
    EXPECT_EQ(sheetOnScreen.height(), 270);
    sheet->closeSheet();
    settle();
}
