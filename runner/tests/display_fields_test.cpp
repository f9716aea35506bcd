// The keyboard and the caret of the multi-line fields on the real display: a middle-button paste leaves
// the field both, and rich text alone from another program pastes the text it shows.
#include <QLineEdit>

#include "DisplayFixture.h"
#include "settings/TrigramColors.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// A middle click pastes the X selection where it lands and leaves the field its keyboard and its caret:
// "ab", a middle click at its end, "CD" brings "ab", the selection and "CD", in both fields of every chart
// page and of the note editor. The selection is the display's, not the look's, so this runs once, in one
// look.
TEST(DisplayFields, AMiddleClickPastesAndTheFieldKeepsItsKeyboardAndCaret) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    const QString selected = QStringLiteral("选中");
    QGuiApplication::clipboard()->setText(selected, QClipboard::Selection);
    auto type = [&](const char* keys) {
        for (const char* k = keys; *k; ++k) QTest::keyClick(app.window->windowHandle(), *k);
        settle();
    };
    // The caret blinks where the typing ends: the place it is drawn at changes within two blinks.
    auto caretBlinks = [&](QPlainTextEdit* field) {
        const QRect caret = field->cursorRect().adjusted(-1, 0, 1, 0);
        const QRect at(field->viewport()->mapTo(app.window.get(), caret.topLeft()), caret.size());
        const QImage first = onScreen(app.window.get()).copy(at);
        return waitFor([&] { return onScreen(app.window.get()).copy(at) != first; });
    };
    auto middleClickIn = [&](const QString& where) {
        SCOPED_TRACE(where.toStdString());
        const QList<QPlainTextEdit*> fields = shownTextFields(app.router().currentPage());
        ASSERT_EQ(fields.size(), 2);
        for (QPlainTextEdit* field : fields) {
            SCOPED_TRACE(field->parentWidget()->objectName().toStdString() + field->objectName().toStdString());
            app.click(app.scrolledTo(field));
            field->clear();
            type("ab");
            const QPoint end = field->viewport()->mapTo(app.window.get(), field->cursorRect().center());
            QTest::mouseClick(app.window->windowHandle(), Qt::MiddleButton, {}, end);
            settle();
            EXPECT_EQ(QApplication::focusWidget(), field) << "the middle click took the keyboard away";
            type("CD");
            EXPECT_EQ(field->toPlainText(), QStringLiteral("ab") + selected + QStringLiteral("CD"));
            EXPECT_TRUE(caretBlinks(field)) << "no caret at the end of the text";
        }
        app.check(QStringLiteral("middle-click-") + where);
    };
    // The home screen's method pages with their cast charts.
    for (int entry : {1, 2, 3}) {
        app.openEntry(entry);
        app.click(app.visibleButton(kCastNow));
        middleClickIn(ui::HomePage::entryLabels()[std::size_t(entry)]);
    }
    // The chart pages that the 模块 forms open.
    app.openEntry(6);
    const QStringList tabs = app.library()->tabLabels();
    for (const QString& method : {QStringLiteral("金口"), QStringLiteral("梅花"), QStringLiteral("八字")}) {
        ASSERT_TRUE(tabs.contains(method)) << method.toStdString();
        app.openTab(int(tabs.indexOf(method)));
        const int depth = int(app.router().routeStack().size());
        app.click(app.visibleButton(QStringLiteral("submitInput")));
        ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; })) << method.toStdString();
        app.settleRoute();
        middleClickIn(method);
        app.back();
    }
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"));
    app.settleRoute();
    middleClickIn(QStringLiteral("笔记"));
    QGuiApplication::clipboard()->clear(QClipboard::Selection);

    // Another program offering rich text alone: ctrl+V and the middle button bring the text it shows.
    ClipboardOwner rich(QStringLiteral("富文本"), true);
    ASSERT_TRUE(rich.owns());
    for (QPlainTextEdit* field : shownTextFields(app.router().currentPage()))
        for (bool middleButton : {false, true}) {
            SCOPED_TRACE(middleButton ? "middle button" : "ctrl+V");
            app.click(app.scrolledTo(field));
            field->setPlainText(QStringLiteral("问事"));
            field->moveCursor(QTextCursor::End);
            if (middleButton)
                QTest::mouseClick(app.window->windowHandle(), Qt::MiddleButton, {},
                                  field->viewport()->mapTo(app.window.get(), field->cursorRect().center()));
            else
                QTest::keyClick(app.window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
            settle();
            EXPECT_EQ(field->toPlainText(), QStringLiteral("问事富文本"));
        }
    app.check(QStringLiteral("rich-text-pasted"));
}

// What is typed right after the click that opens a colour of 卦体颜色设置 goes into the dialog's colour
// field, whose field sits deep in the picker: the digits it showed are replaced by the typed ones. The
// keys follow the click with nothing settled between them, in the smallest window and a large one.
TEST(DisplayFields, TheColourDialogTakesTheKeysTypedAsItOpens) {
    for (const Look& look : {Look{{1280, 768}, false}, Look{{1920, 1080}, true}}) {
        SCOPED_TRACE(look.name().toStdString());
        DisplayApp app(look, 0);
        ASSERT_TRUE(app.signIn());
        app.router().pushNamed(QString::fromUtf8(routes::settingsMeihuaColor));
        app.settleRoute();
        auto* colours = qobject_cast<settingsui::TrigramColorSettingsPage*>(app.router().currentPage());
        ASSERT_TRUE(colours);
        QWidget* row = app.scrolledTo(colours->row(0));
        QTest::mouseClick(app.window->windowHandle(), Qt::LeftButton, {}, row->mapTo(app.window.get(), row->rect().center()));
        for (const char* k = "00ff00"; *k; ++k) QTest::keyClick(app.window->windowHandle(), *k);
        settle();
        auto* hex = app.window->findChild<QLineEdit*>(QStringLiteral("hexField"));
        ASSERT_TRUE(hex);
        EXPECT_EQ(hex->text(), QStringLiteral("00ff00"));
        EXPECT_EQ(QApplication::focusWidget(), hex);
        app.check(QStringLiteral("colour-typed-as-it-opens"));
    }
}

}  // namespace
