#include "shell/ui/CaretInView.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace norvak::ui {

namespace {

QScrollArea* scrollAreaAround(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(p);
        if (area && area->widget() && area->widget()->isAncestorOf(w)) return area;
    }
    return nullptr;
}

}  // namespace

void keepCaretInView(QPlainTextEdit* editor) { new CaretInView(editor); }

CaretInView::CaretInView(QPlainTextEdit* editor) : QObject(editor), editor_(editor) {
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this] { followSoon(); });
    connect(editor, &QPlainTextEdit::textChanged, this, [this] { followSoon(); });
    editor->installEventFilter(this);
}

bool CaretInView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::FocusIn) followSoon();
    return QObject::eventFilter(watched, event);
}

void CaretInView::followSoon() {
    // After the layouts that the change set off: a growing field is laid out anew before its column is.
    QMetaObject::invokeMethod(this, &CaretInView::follow, Qt::QueuedConnection);
}

void CaretInView::follow() {
    if (!editor_->hasFocus()) return;
    // The field may have moved to another column since it was made; the column is looked up each time.
    QScrollArea* area = scrollAreaAround(editor_);
    if (area != area_) {
        if (area_) disconnect(area_->verticalScrollBar(), nullptr, this, nullptr);
        area_ = area;
        // The column's range grows only once its content has been laid out at the field's new height.
        if (area_) connect(area_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CaretInView::follow);
    }
    if (!area_) return;
    const QRect caret = editor_->cursorRect();
    const QPoint centre = editor_->viewport()->mapTo(area_->widget(), caret.center());
    area_->ensureVisible(centre.x(), centre.y(), 0, caret.height());
}

}  // namespace norvak::ui
