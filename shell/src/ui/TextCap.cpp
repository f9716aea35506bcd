#include "shell/ui/TextCap.h"

#include "AppFilterOnce.h"

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QValidator>

namespace norvak::ui {

namespace {

// A field's selection as it leaves the field, for the clipboard or a drag: its plain text and where it
// stood, so that a field which takes only part of a moved text can take just that part out of its source.
class FieldSelection : public QMimeData {
public:
    QPointer<QTextDocument> document;
    int start = 0;
};

// A document's text as its plain text reads it.
QString asPlainText(QString text) {
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

// Takes the first characters `taken` of the selection `from` out of its document, when they still stand there.
void takeOut(const FieldSelection& from, const QString& taken) {
    QTextDocument* doc = from.document;
    if (!doc || from.start < 0 || from.start + taken.size() > doc->characterCount() - 1) return;
    QTextCursor part(doc);
    part.setPosition(from.start);
    part.setPosition(from.start + int(taken.size()), QTextCursor::KeepAnchor);
    if (asPlainText(part.selectedText()) == taken) part.removeSelectedText();
}

// The text of the single-line field `field` after a drop of `text` at `at`, as the field itself would
// make it: the cap keeps the first characters that fit, and a check that turns the result down leaves the
// field as it was (one that mends it, as the code field's does, has its way).
QString textAfterDrop(const QLineEdit& field, int at, const QString& text) {
    const QString before = field.text();
    const qsizetype room = field.maxLength() - before.size();
    if (room <= 0) return before;
    const QString put = text.left(room);
    QString after = before;
    after.insert(at, put);
    int caret = at + int(put.size());
    if (const QValidator* check = field.validator(); check && check->validate(after, caret) == QValidator::Invalid)
        return before;
    return after;
}

// How a field answers a text that a drag brings over it or drops on it, from how much of the text it
// would keep. The source of a drag decides from the answer given while the drag hovers whether it deletes
// what it dragged; a program of ours learns it again at the drop, another program does not. So all of the
// text is taken as the drag asks; part of it as a copy, so that the source keeps the whole text, or not at
// all when the source offers no copy; none of it not at all.
enum class DropAnswer { AsAsked, AsCopy, Refused };

DropAnswer dropAnswer(qsizetype brought, qsizetype kept, Qt::DropActions offered) {
    if (kept >= brought) return DropAnswer::AsAsked;
    if (kept <= 0 || !(offered & Qt::CopyAction)) return DropAnswer::Refused;
    return DropAnswer::AsCopy;
}

// The text of a drag from another program comes over the display from that program at each reading, and
// a reading that program does not answer within the toolkit's few seconds (a busy machine) comes back
// empty. Read anew at each position and at the drop (by the field and again by the editor under it), a
// late reading turned the drag away while it hovered, or the drop after the field had taken it. So the
// text of such a drag is read until it has come once and then kept for the rest of the drag, and a field
// is handed that text instead of the drag's own data object. A drag of this program's own (one with a
// source) is read where it is, at no cost.
struct ForeignDragText {
    const QMimeData* data = nullptr;  // the drag's data object; none outside a drag
    QString text;                     // its text, once a reading has brought it
    bool overWindow = false;          // the window system has told a window of the drag
};

ForeignDragText& foreignDrag() {
    static ForeignDragText kept;
    return kept;
}

bool fromAnotherProgram(const QDropEvent* e) { return e->source() == nullptr; }

// What `data` brings, read through the kept text when it is the present drag's.
QString textOf(const QMimeData* data) {
    ForeignDragText& kept = foreignDrag();
    if (!data || data != kept.data) return insertableText(data);
    if (kept.text.isEmpty()) kept.text = insertableText(data);
    return kept.text;
}

// A window hears of a drag before its fields do: its entry starts a drag, its leave ends it. The window
// system reuses its data object from one drag to the next, so a drag's text is never taken for another's.
void windowHeard(const QEvent* event) {
    if (event->type() == QEvent::DragEnter) {
        const auto* drag = static_cast<const QDropEvent*>(event);
        foreignDrag() = fromAnotherProgram(drag) ? ForeignDragText{drag->mimeData(), {}, true} : ForeignDragText{};
    } else if (event->type() == QEvent::DragLeave) {
        foreignDrag() = {};
    }
}

// The text a drag or a drop of `e` brings.
QString dragText(const QDropEvent* e) {
    if (!fromAnotherProgram(e)) return insertableText(e->mimeData());
    ForeignDragText& kept = foreignDrag();
    // A drag whose events reach a field without its window having heard of it starts at the field's entry.
    if (kept.data != e->mimeData() || (e->type() == QEvent::DragEnter && !kept.overWindow))
        kept = {e->mimeData(), {}, kept.overWindow};
    return textOf(e->mimeData());
}

void dropEnded() { foreignDrag() = {}; }

// Hands `e` to `deliver`, bringing `text`: a drag from another program, once its text has come, as an
// event of the same kind whose data object holds that text and nothing else, with its answer (taken or
// not, and how) given back to `e`; any other as it is.
template <class Deliver>
void deliverBringing(QDropEvent* e, const QString& text, Deliver deliver) {
    if (!fromAnotherProgram(e) || text.isEmpty()) return deliver(e);
    QMimeData plain;
    plain.setText(text);
    const QPoint at = e->position().toPoint();
    std::unique_ptr<QDropEvent> instead;
    if (e->type() == QEvent::DragEnter)
        instead = std::make_unique<QDragEnterEvent>(at, e->possibleActions(), &plain, e->buttons(), e->modifiers());
    else if (e->type() == QEvent::DragMove)
        instead = std::make_unique<QDragMoveEvent>(at, e->possibleActions(), &plain, e->buttons(), e->modifiers());
    else
        instead = std::make_unique<QDropEvent>(e->position(), e->possibleActions(), &plain, e->buttons(), e->modifiers());
    instead->setDropAction(e->dropAction());
    instead->setAccepted(e->isAccepted());
    deliver(instead.get());
    e->setDropAction(instead->dropAction());
    e->setAccepted(instead->isAccepted());
}

// Turns a drag or a drop away. `receiver` hears that the drag left, so that no caret stays drawn where an
// earlier answer let the drag point.
void refuseDrop(QWidget* receiver, QDropEvent* e) {
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(receiver, &leave);
    e->setDropAction(Qt::IgnoreAction);
    e->ignore();
}

// A single-line field hears of a drag and of a drop first through here. While the drag hovers, the
// source learns what the field would do with it: a field that would take only part of the text asks for a
// copy and one that would take nothing turns the drag away, for a program that drags text out of one of
// its fields decides from that answer whether it deletes what it dragged. At the drop the field puts in
// what its cap and its check let in and reports the drop as taken whatever went in; told so, the field
// the text was moved out of would lose all of it.
class LineEditDrops final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* target, QEvent* event) override {
        if (target->isWindowType()) {
            windowHeard(event);
            return false;
        }
        if (delivering_) return false;
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)
            return hover(target, static_cast<QDragMoveEvent*>(event));
        if (event->type() != QEvent::Drop) return false;
        auto* field = qobject_cast<QLineEdit*>(target);
        if (!field || field->isReadOnly()) return false;
        auto* drop = static_cast<QDropEvent*>(event);
        const QString text = dragText(drop);
        if (text.isEmpty() || drop->source() == field) {
            dropEnded();
            return false;
        }
        const QString before = field->text();
        {
            const QScopedValueRollback<bool> once(delivering_, true);
            deliverBringing(drop, text, [&](QDropEvent* e) { QCoreApplication::sendEvent(field, e); });
            dropEnded();
        }
        if (!drop->isAccepted()) return true;
        const TextSplice put = spliceBetween(before, field->text(), field->cursorPosition());
        const bool moved = drop->dropAction() == Qt::MoveAction;
        if (put.removed == 0 && put.inserted == text) return true;
        if (put.inserted.isEmpty()) {
            drop->setDropAction(Qt::IgnoreAction);
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        const auto* dragged = dynamic_cast<const FieldSelection*>(drop->mimeData());
        if (moved && dragged && put.removed == 0 && text.startsWith(put.inserted)) takeOut(*dragged, put.inserted);
        return true;
    }

private:
    bool hover(QObject* target, QDragMoveEvent* drag) {
        auto* field = qobject_cast<QLineEdit*>(target);
        if (!field || field->isReadOnly() || !field->inputMask().isEmpty()) return false;
        const QString text = dragText(drag);
        if (text.isEmpty() || drag->source() == field) return false;
        const QString before = field->text();
        const int at = field->cursorPositionAt(drag->position().toPoint());
        // The field's check either lets the part that fits in or leaves the field as it was.
        const qsizetype kept = textAfterDrop(*field, at, text).size() - before.size();
        switch (dropAnswer(text.size(), kept, drag->possibleActions())) {
        case DropAnswer::AsAsked: return false;
        case DropAnswer::Refused: refuseDrop(field, drag); return true;
        case DropAnswer::AsCopy: break;
        }
        {
            const QScopedValueRollback<bool> once(delivering_, true);
            deliverBringing(drag, text, [&](QDropEvent* e) { QCoreApplication::sendEvent(field, e); });
        }
        if (drag->isAccepted()) drag->setDropAction(Qt::CopyAction);
        return true;
    }

    bool delivering_ = false;
};

}  // namespace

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

void guardLineEditDrops() { installAppFilterOnce<LineEditDrops>(QStringLiteral("lineEditDrops")); }

QString insertableText(const QMimeData* source) {
    // Asked for the text it does not have, a data object without formats answers with nothing; the editor's
    // own reading of such an object is what brought the program down.
    if (!source || source->formats().isEmpty()) return {};
    if (source->hasText()) return source->text();
    if (!source->hasHtml()) return {};
    // Rich text alone (some programs offer nothing else) brings the text it shows, never its markup; a
    // picture in it stands in its text as a placeholder character, which is no text.
    QString shown = asPlainText(QTextDocumentFragment::fromHtml(source->html()).toPlainText());
    shown.remove(QChar::ObjectReplacementCharacter);
    return shown;
}

CappedTextEdit::CappedTextEdit(int maxLength, QWidget* parent) : QPlainTextEdit(parent), maxLength_(maxLength) {
    // Lines wrap at the field's width, between words or anywhere, so there is never anything to scroll
    // across to; a horizontal bar would only cover the last line.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Text dragged out of here may be dropped on a single-line field as well.
    guardLineEditDrops();
}

int CappedTextEdit::roomAtCaret() const {
    const QTextCursor c = textCursor();
    const int selected = c.selectionEnd() - c.selectionStart();
    // A text longer than the cap (stored elsewhere, put in from code) stays whole; it may shrink but never
    // grow, so what replaces a selection in it may be as long as the selection and no longer.
    return std::max(maxLength_ - (document()->characterCount() - 1 - selected), selected);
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

bool CappedTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return !textOf(source).isEmpty();
}

void CappedTextEdit::insertFromMimeData(const QMimeData* source) {
    // Every paste (keys, menu, middle button) and every drop comes through here. The editor is only ever
    // handed a data object of our own making, plain text and nothing else.
    const QString kept = fitInto(textOf(source), roomAtCaret());
    if (kept.isEmpty()) return;
    QMimeData plain;
    plain.setText(kept);
    QPlainTextEdit::insertFromMimeData(&plain);
}

QMimeData* CappedTextEdit::createMimeDataFromSelection() const {
    // Asked for during a move of the pointer, the selection is leaving in a drag.
    if (pointerMoving_) dragRan_ = true;
    const QTextCursor c = textCursor();
    auto* data = new FieldSelection;
    data->setText(asPlainText(c.selectedText()));
    data->document = document();
    data->start = c.selectionStart();
    return data;
}

QString CappedTextEdit::keptOfDrop(const QDropEvent* e, const QString& text) const {
    // A text moved within the field gives up its place first, so it always fits.
    const auto* dragged = dynamic_cast<const FieldSelection*>(e->mimeData());
    if (e->source() == viewport() || (dragged && dragged->document == document())) return text;
    // Dropped, a text goes in at the drop point and replaces nothing.
    return fitInto(text, maxLength_ - (document()->characterCount() - 1));
}

void CappedTextEdit::refuseDrag(QDropEvent* e) { refuseDrop(viewport(), e); }

void CappedTextEdit::answerDrag(QDragMoveEvent* e) {
    // A drag that brings no text is the editor's own to answer (it takes none).
    const QString text = dragText(e);
    const DropAnswer answer =
        text.isEmpty() ? DropAnswer::AsAsked : dropAnswer(text.size(), keptOfDrop(e, text).size(), e->possibleActions());
    if (answer == DropAnswer::Refused) return refuseDrag(e);
    deliverBringing(e, text, [this](QDropEvent* drag) {
        if (drag->type() == QEvent::DragEnter)
            QPlainTextEdit::dragEnterEvent(static_cast<QDragEnterEvent*>(drag));
        else
            QPlainTextEdit::dragMoveEvent(static_cast<QDragMoveEvent*>(drag));
    });
    if (answer == DropAnswer::AsCopy && e->isAccepted()) e->setDropAction(Qt::CopyAction);
}

void CappedTextEdit::dragEnterEvent(QDragEnterEvent* e) { answerDrag(e); }

void CappedTextEdit::dragMoveEvent(QDragMoveEvent* e) { answerDrag(e); }

void CappedTextEdit::mousePressEvent(QMouseEvent* e) {
    pressSpent_ = false;
    QPlainTextEdit::mousePressEvent(e);
}

void CappedTextEdit::mouseMoveEvent(QMouseEvent* e) {
    // A drag ends with the button's release, which the drag takes for itself: the editor never hears of it
    // and goes on as though the button were still down. The moves it then sends itself (a timer that
    // scrolls while the pointer is outside the field) would start the same drag again, and that drag
    // would hold the pointer until the next click, dropping the text wherever that click lands.
    if (pressSpent_ && (e->buttons() & Qt::LeftButton)) return e->accept();
    dragRan_ = false;
    {
        const QScopedValueRollback<bool> moving(pointerMoving_, true);
        QPlainTextEdit::mouseMoveEvent(e);
    }
    if (!dragRan_) return;
    // The press is spent until the button goes down again. The release the drag took is given back, with
    // no button named so that the selection and the caret stay as the drag left them; it stops that timer.
    pressSpent_ = true;
    QMouseEvent release(QEvent::MouseButtonRelease, e->position(), e->scenePosition(), e->globalPosition(),
                        Qt::NoButton, Qt::NoButton, e->modifiers());
    QPlainTextEdit::mouseReleaseEvent(&release);
}

void CappedTextEdit::dropEvent(QDropEvent* e) {
    const QString text = dragText(e);
    dropEnded();
    const QString kept = keptOfDrop(e, text);
    // A drop that brings nothing that fits is refused, so that its source keeps the whole text.
    if (kept.isEmpty() || dropAnswer(text.size(), kept.size(), e->possibleActions()) == DropAnswer::Refused)
        return refuseDrag(e);
    deliverBringing(e, text, [this](QDropEvent* drop) { QPlainTextEdit::dropEvent(drop); });
    // The caret drawn at the drop point while the drag hovered is painted over whatever went in.
    viewport()->update();
    if (kept.size() == text.size() || !e->isAccepted()) return;
    const bool moved = e->dropAction() == Qt::MoveAction;
    // Taken in part, the drop is reported as a copy, so the source does not lose the whole text, and what
    // went in leaves a field of ours that it was moved from. A source in another program keeps it all.
    e->setDropAction(Qt::CopyAction);
    const auto* dragged = dynamic_cast<const FieldSelection*>(e->mimeData());
    if (moved && dragged) takeOut(*dragged, kept);
}


}  // namespace norvak::ui
