#pragma once
// A field that grows with its text inside a scrolling column: the column follows the caret, so the line
// being written never slides under what stands below the column (a page's 保存/复制 strip, the window's
// edge).
//
//   ui::keepCaretInView(editor);   // once, when the field is made
#include <QObject>
#include <QPointer>

class QPlainTextEdit;
class QScrollArea;

namespace norvak::ui {

// From now on, while `editor` has the keyboard, the nearest scroll area around it scrolls to show its
// caret with half a line to spare whenever the caret moves, the text changes or the column's height
// changes (the field grows a moment after its text does, once the layouts have run).
void keepCaretInView(QPlainTextEdit* editor);

class CaretInView : public QObject {
    Q_OBJECT
public:
    explicit CaretInView(QPlainTextEdit* editor);

public slots:
    void follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followSoon();

    QPlainTextEdit* editor_;
    QPointer<QScrollArea> area_;
};

}  // namespace norvak::ui
