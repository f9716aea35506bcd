#pragma once
// A drag of one text field's selection onto another, delivered event by event as the window system
// delivers it (enter, move, drop), followed by what the dragging editor then does itself: a drop that the
// target reports as a move takes the dragged selection out of the source. The offscreen platform runs no
// real drag, so this is the whole of one.
#include <memory>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace norvak::testing {

// The data object `field` hands to a drag of its selection, made as the editor makes it.
inline std::unique_ptr<QMimeData> dragDataOf(QPlainTextEdit* field) {
    struct DragStart : QPlainTextEdit {
        using QPlainTextEdit::createMimeDataFromSelection;
    };
    auto make = &DragStart::createMimeDataFromSelection;
    return std::unique_ptr<QMimeData>((field->*make)());
}

inline void selectText(QPlainTextEdit* field, int start, int length) {
    QTextCursor c = field->textCursor();
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    field->setTextCursor(c);
}

struct DragOutcome {
    bool enterAccepted = false, moveAccepted = false, dropAccepted = false;
    Qt::DropAction action = Qt::IgnoreAction;  // as the source learns it
};

// Drags `from`'s selection onto `to` at its text position `at`, asking for `proposed` (a move or a copy)
// as Shift or Ctrl ask for it.
inline DragOutcome dragSelection(QPlainTextEdit* from, QPlainTextEdit* to, int at, Qt::DropAction proposed) {
    const std::unique_ptr<QMimeData> data = dragDataOf(from);
    QTextCursor point(to->document());
    point.setPosition(at);
    const QPoint pos = to->cursorRect(point).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers keys = proposed == Qt::MoveAction ? Qt::ShiftModifier : Qt::ControlModifier;
    DragOutcome out;
    QDragEnterEvent enter(pos, actions, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(to->viewport(), &enter);
    out.enterAccepted = enter.isAccepted();
    // The pointer rests a moment at each step, long enough for the field to draw what it shows meanwhile.
    QApplication::processEvents();
    QDragMoveEvent move(pos, actions, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(to->viewport(), &move);
    out.moveAccepted = move.isAccepted();
    QApplication::processEvents();
    QDropEvent drop(pos, actions, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(to->viewport(), &drop);
    out.dropAccepted = drop.isAccepted();
    out.action = out.dropAccepted ? drop.dropAction() : Qt::IgnoreAction;
    if (out.action == Qt::MoveAction) from->textCursor().removeSelectedText();
    QApplication::processEvents();
    return out;
}

}  // namespace norvak::testing
