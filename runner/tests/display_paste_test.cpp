// Paste and drag on the real display: another program's clipboard and selection, and drops the fields
// turn away.
#include "DisplayFixture.h"

using namespace norvak;
using namespace norvak::display;

namespace {

// Xlib names its connection `Display` in the global namespace too.
using norvak::display::Display;

// ctrl+V in every multi-line field of a chart page and of the note editor, with the X clipboard owned by
// no program and then by another program. The clipboard is the display's, not the look's, so this runs
// once, in one look.
TEST(DisplayClipboard, EveryMultiLineFieldPastesFromAnEmptyOrAnotherProgramsClipboard) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    // ctrl+V, or the middle button at the end of the text (a paste of the X selection).
    auto pasteInto = [&](QPlainTextEdit* field, bool middleButton) {
        app.click(app.scrolledTo(field));
        field->setPlainText(QStringLiteral("问事"));
        field->moveCursor(QTextCursor::End);
        const QPoint end = field->viewport()->mapTo(app.window.get(), field->cursorRect().center());
        if (middleButton)
            QTest::mouseClick(app.window->windowHandle(), Qt::MiddleButton, {}, end);
        else
            QTest::keyClick(app.window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
        settle();
        return field->toPlainText();
    };
    auto pasteEverywhere = [&](const QString& where) {
        SCOPED_TRACE(where.toStdString());
        const QList<QPlainTextEdit*> fields = shownTextFields(app.router().currentPage());
        ASSERT_EQ(fields.size(), 2);
        {
            ClipboardOwner gone(QStringLiteral("来去"));
            ASSERT_TRUE(gone.owns());
            ASSERT_TRUE(gone.leave()) << "the clipboard outlived its owner";
        }
        for (QPlainTextEdit* field : fields)
            for (bool middleButton : {false, true})
                EXPECT_EQ(pasteInto(field, middleButton), QStringLiteral("问事")) << "no owner, middle button " << middleButton;
        ClipboardOwner other(QStringLiteral("他处之文"));
        ASSERT_TRUE(other.owns());
        for (QPlainTextEdit* field : fields)
            for (bool middleButton : {false, true})
                EXPECT_EQ(pasteInto(field, middleButton), QStringLiteral("问事他处之文")) << "middle button " << middleButton;
        app.check(QStringLiteral("pasted-") + where);
    };
    // The 六壬 page with its cast chart, its 占问 and 断语 beside it.
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    pasteEverywhere(QStringLiteral("六壬"));
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"));
    app.settleRoute();
    pasteEverywhere(QStringLiteral("笔记"));
}

// Text dragged from 断语 onto a full 占问 is turned away: 断语 keeps all of it, no caret stays drawn
// where the drag pointed (the screen shows what the window renders), and 占问 still shows its last line.
TEST_P(Display, ARefusedDropLeavesTheJudgementWhole) {
    DisplayApp app(GetParam(), 0);
    ASSERT_TRUE(app.signIn());
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    QPlainTextEdit *question = nullptr, *judgement = nullptr;
    for (auto* field : shownTextFields(app.router().currentPage())) {
        const QString name = field->parentWidget()->objectName();
        if (name == QLatin1String("questionField")) question = field;
        if (name == QLatin1String("judgementField")) judgement = field;
    }
    ASSERT_TRUE(question && judgement);
    const int cap = qobject_cast<ui::CappedTextEdit*>(question)->maxLength();
    const QString full = QString(cap - 1, QChar(u'问')) + QChar(u'止');
    question->setPlainText(full);
    const QString written = QStringLiteral("近日求职，可成否？\n用神旺相，当有信来。");
    app.click(app.scrolledTo(judgement));
    judgement->setPlainText(written);
    norvak::testing::selectText(judgement, 10, 10);
    const auto out = norvak::testing::dragSelection(judgement, question, cap / 2, Qt::MoveAction);
    settle();
    EXPECT_FALSE(out.dropAccepted);
    EXPECT_EQ(judgement->toPlainText(), written);
    EXPECT_EQ(judgement->textCursor().selectedText(), written.mid(10, 10));
    EXPECT_EQ(question->toPlainText(), full);
    EXPECT_FALSE(question->horizontalScrollBar()->isVisible());
    app.check(QStringLiteral("refused-drop"));
}

}  // namespace
