// Dialogs and sheets on the real display: while one is open the keys stay in it, and Escape closes it.
#include <QLineEdit>

#include "DisplayFixture.h"
#include "chartkit/TapRow.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "qimen_ui/QiMenDetailPage.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// Xlib names its connection `Display` in the global namespace too.
using norvak::display::Display;

// The dialog or sheet shown over the window, or none.
ui::Overlay* openLayer(QWidget* window) {
    ui::Overlay* top = nullptr;
    for (auto* layer : window->findChildren<ui::Overlay*>())
        if (layer->isVisible()) top = layer;
    return top;
}

// The texts of every field of `page`, in order.
QStringList fieldTexts(QWidget* page) {
    QStringList texts;
    for (auto* f : page->findChildren<QLineEdit*>()) texts << f->text();
    for (auto* f : page->findChildren<QPlainTextEdit*>()) texts << f->toPlainText();
    return texts;
}

// Each of `rows` opens its sheet; with the sheet open, Tab and shift+Tab stay in it and digits typed
// reach no field of the page under it; Escape closes it as a tap beside it would, and the focus goes back
// to where it was.
void keysStayInEachSheet(DisplayApp& app, QWidget* page, const QList<chartkit::TapRow*>& rows, const QString& where) {
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(app.window->windowHandle(), k, mods);
        settle(2);
    };
    for (chartkit::TapRow* row : rows) {
        const QString label = row->findChild<QLabel*>()->text();
        SCOPED_TRACE(label.toStdString());
        const QStringList before = fieldTexts(page);
        QWidget* focusBefore = app.window->focusWidget();
        app.click(row);
        ui::Overlay* sheet = openLayer(app.window.get());
        ASSERT_TRUE(sheet) << "no sheet opened";
        auto* rising = qobject_cast<ui::BottomSheet*>(sheet);
        waitFor([&] { return !rising || rising->progress() >= 1.0; });
        for (int i = 0; i < 3; ++i) key(Qt::Key_Tab);
        key(Qt::Key_7);
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        key(Qt::Key_3);
        const QWidget* focus = app.window->focusWidget();
        EXPECT_TRUE(focus && (focus == sheet || sheet->isAncestorOf(focus))) << "the focus left the sheet";
        EXPECT_EQ(fieldTexts(page), before);
        app.check(QStringLiteral("sheet-keys-%1-%2").arg(where, label));
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return !openLayer(app.window.get()) && !app.window->findChild<ui::Overlay*>(); }))
            << "Escape left the sheet open";
        EXPECT_EQ(fieldTexts(page), before);
        // Back where it was when the sheet opened: where it was before the tap, or on the page, which a tap
        // on one of its rows gives the focus to.
        const QWidget* after = app.window->focusWidget();
        EXPECT_TRUE(after == focusBefore || after == page) << (after ? after->metaObject()->className() : "no focus");
    }
}

// The 六壬 page with a number in 活时, and the 奇门 page: each of their sheets (the 时间 picker, 干支,
// 月将, 卦主, 地区; 奇门's 自选 and the rest) keeps the keys while it is open and closes on Escape. 活时
// keeps its number, and 立即起课 then casts 正时 as the 时间 row chose, not 活时.
TEST_P(Display, AnOpenSheetKeepsTheKeysAndEscapeClosesIt) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    app.openEntry(2);
    liurenui::LiuRenDetailPage* liuren = nullptr;
    for (auto* p : app.window->findChildren<liurenui::LiuRenDetailPage*>())
        if (p->isVisibleTo(app.window.get())) liuren = p;
    ASSERT_TRUE(liuren);
    QLineEdit* live = liuren->liveHourField();
    app.click(live);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_1);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_5);
    settle();
    ASSERT_EQ(live->text(), QStringLiteral("15"));
    // The 时间 row last: a tap on it chooses the cast by the clock, whatever the others chose.
    QList<chartkit::TapRow*> rows;
    for (auto* row : liuren->findChildren<chartkit::TapRow*>())
        if (row != liuren->dateRow() && row->isVisibleTo(app.window.get())) rows << row;
    rows << liuren->dateRow();
    ASSERT_GE(rows.size(), 5);
    keysStayInEachSheet(app, liuren, rows, QStringLiteral("六壬"));
    EXPECT_EQ(live->text(), QStringLiteral("15"));
    app.click(app.visibleButton(kCastNow));
    EXPECT_TRUE(QString::fromStdString(liuren->state().chart.castTypeLabel).startsWith(QStringLiteral("正时起课")))
        << liuren->state().chart.castTypeLabel;
    EXPECT_EQ(live->text(), QStringLiteral("15"));

    app.openEntry(3);
    qimenui::QiMenDetailPage* qimen = nullptr;
    for (auto* p : app.window->findChildren<qimenui::QiMenDetailPage*>())
        if (p->isVisibleTo(app.window.get())) qimen = p;
    ASSERT_TRUE(qimen);
    QList<chartkit::TapRow*> qimenRows{qimen->chosenJuRow()};
    for (auto* row : qimen->findChildren<chartkit::TapRow*>())
        if (row != qimen->chosenJuRow() && row->isVisibleTo(app.window.get())) qimenRows << row;
    keysStayInEachSheet(app, qimen, qimenRows, QStringLiteral("奇门"));
}

}  // namespace
