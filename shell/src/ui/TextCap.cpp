#include "shell/ui/TextCap.h"

#include <algorithm>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace norvak::ui {

TextSplice spliceBetween(const QString& before, const QString& after, int caret) {
    const int oldSize = int(before.size());
    const int newSize = int(after.size());
    int prefix = 0;
    const int shorter = std::min(oldSize, newSize);
    while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
    // Behind the caret the text must be the old text's end, and in front of it the old text's start up to
    // where the edit began.
    const int tail = newSize - caret;
    if (caret >= 0 && caret <= newSize && tail <= oldSize &&
        QStringView(after).right(tail) == QStringView(before).right(tail)) {
        const int start = std::min({prefix, caret, oldSize - tail});
        return {start, oldSize - tail - start, after.mid(start, caret - start)};
    }
    int suffix = 0;
    while (suffix < shorter - prefix && before[oldSize - 1 - suffix] == after[newSize - 1 - suffix]) ++suffix;
    return {prefix, oldSize - prefix - suffix, after.mid(prefix, newSize - prefix - suffix)};
}

QString fitInto(const QString& text, int room) {
    if (room <= 0) return {};
    if (room >= text.size()) return text;
    QString kept = text.left(room);
    if (kept.back().isHighSurrogate()) kept.chop(1);
    return kept;
}

CappedTextEdit::CappedTextEdit(int maxLength, QWidget* parent) : QPlainTextEdit(parent), maxLength_(maxLength) {
    // Only text put in from code can get past the measuring of the user's input; it keeps its start. The
    // editor puts such a text in with its undo history off, so the cut leaves nothing to undo.
    connect(document(), &QTextDocument::contentsChanged, this, [this] {
        QTextDocument* doc = document();
        const int length = doc->characterCount() - 1;
        if (length <= maxLength_) return;
        QTextCursor cut(doc);
        cut.setPosition(int(fitInto(doc->toPlainText(), maxLength_).size()));
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    });
}

int CappedTextEdit::roomAtCaret() const {
    const QTextCursor c = textCursor();
    return maxLength_ - (document()->characterCount() - 1 - (c.selectionEnd() - c.selectionStart()));
}

void CappedTextEdit::keyPressEvent(QKeyEvent* e) {
    // The keys that put text in: Enter (a new line) and those whose text is printable; shortcuts and
    // movements carry no printable text.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString text = enter ? QStringLiteral("\n") : e->text();
    const bool types = enter || (!text.isEmpty() && text.front().isPrint() &&
                                 !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)));
    if (!types || int(text.size()) <= roomAtCaret()) return QPlainTextEdit::keyPressEvent(e);
    e->accept();
    const QString kept = fitInto(text, roomAtCaret());
    if (!kept.isEmpty() && !enter) insertPlainText(kept);
}

void CappedTextEdit::inputMethodEvent(QInputMethodEvent* e) {
    const QString commit = e->commitString();
    if (!commit.isEmpty()) {
        // A commit takes the place of the selection and of the stretch the event names.
        const int space = roomAtCaret() + e->replacementLength();
        if (int(commit.size()) > space)
            e->setCommitString(fitInto(commit, space), e->replacementStart(), e->replacementLength());
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void CappedTextEdit::insertFromMimeData(const QMimeData* source) {
    const QString text = source->text();
    const int space = roomAtCaret();
    if (int(text.size()) <= space) return QPlainTextEdit::insertFromMimeData(source);
    QMimeData kept;
    kept.setText(fitInto(text, space));
    QPlainTextEdit::insertFromMimeData(&kept);
}

}  // namespace norvak::ui
