#pragma once
// A drag of one text field's selection onto another, delivered event by event as the window system
// delivers it (enter, move, drop), followed by what the dragging editor then does itself: a drop that the
// target reports as a move takes the dragged selection out of the source. The offscreen platform runs no
// real drag, so this is the whole of one.
#include <memory>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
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
    // What the target answered while the drag hovered: another program's drag decides from this alone
    // whether the source loses what it dragged.
    Qt::DropAction hoverAction = Qt::IgnoreAction;
    Qt::DropAction action = Qt::IgnoreAction;  // as a drag of this program learns it at the drop
};

// A drag of `data` from another program onto `target` at `pos`, as the window system delivers it, with the
// drop unless `drop` is false. The other program offers `actions` and asks for a move when it may, as a
// text field's drag does (Shift asks for it here).
inline DragOutcome dragFromElsewhere(QWidget* target, QPoint pos, const QMimeData* data,
                                     Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction, bool drop = true) {
    DragOutcome out;
    const Qt::KeyboardModifiers keys = actions & Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    out.enterAccepted = enter.isAccepted();
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    out.moveAccepted = move.isAccepted();
    out.hoverAction = out.moveAccepted ? move.dropAction() : Qt::IgnoreAction;
    if (!drop) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return out;
    }
    QDropEvent dropped(pos, actions, data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &dropped);
    out.dropAccepted = dropped.isAccepted();
    out.action = out.dropAccepted ? dropped.dropAction() : Qt::IgnoreAction;
    QApplication::processEvents();
    return out;
}

// Drags `from`'s selection onto `target` at `pos`, asking for `proposed` (a move or a copy) as Shift or
// Ctrl ask for it.
inline DragOutcome dragSelectionTo(QPlainTextEdit* from, QWidget* target, QPoint pos, Qt::DropAction proposed) {
    const std::unique_ptr<QMimeData> data = dragDataOf(from);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const Qt::KeyboardModifiers keys = proposed == Qt::MoveAction ? Qt::ShiftModifier : Qt::ControlModifier;
    DragOutcome out;
    QDragEnterEvent enter(pos, actions, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    out.enterAccepted = enter.isAccepted();
    // The pointer rests a moment at each step, long enough for the field to draw what it shows meanwhile.
    QApplication::processEvents();
    QDragMoveEvent move(pos, actions, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    out.moveAccepted = move.isAccepted();
    out.hoverAction = out.moveAccepted ? move.dropAction() : Qt::IgnoreAction;
    QApplication::processEvents();
    QDropEvent drop(pos, actions, data.get(), Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    out.dropAccepted = drop.isAccepted();
    out.action = out.dropAccepted ? drop.dropAction() : Qt::IgnoreAction;
    if (out.action == Qt::MoveAction) from->textCursor().removeSelectedText();
    QApplication::processEvents();
    return out;
}

// The same onto the multi-line field `to`, at its text position `at`.
inline DragOutcome dragSelection(QPlainTextEdit* from, QPlainTextEdit* to, int at, Qt::DropAction proposed) {
    QTextCursor point(to->document());
    point.setPosition(at);
    return dragSelectionTo(from, to->viewport(), to->cursorRect(point).center(), proposed);
}

}  // namespace norvak::testing
