#pragma once
// The character cap of the app's text fields. A field at its cap takes nothing more: an insertion (typed,
// pasted, dropped or committed by an input method) keeps what fits of what it brings and refuses the rest,
// and nothing already in the field is ever cut to make room. Texts are counted in UTF-16 units, as QString
// counts them, and a cap never splits a surrogate pair. What a drop does not take stays in the field it was
// dragged from.
//
//   auto* editor = new ui::CappedTextEdit(250, this);   // a multi-line field
//   const auto s = ui::spliceBetween(before, after, lineEdit->cursorPosition());
#include <QPlainTextEdit>
#include <QString>

class QMimeData;

namespace norvak::ui {

// One edit of a text: at `position`, `removed` characters of the old text gave way to `inserted`.
struct TextSplice {
    int position = 0;
    int removed = 0;
    QString inserted;
};

// The edit that turned `before` into `after`. An edit inserts at the caret and leaves the caret behind what
// it inserted, so the splice is taken as ending at `caret` (in `after`) whenever the texts agree with that;
// otherwise (a text replaced from code) it is the stretch between their common start and common end.
// Taking the caret matters where a run of equal characters makes the stretch ambiguous: typing 3 into the
// middle of 333 inserts there, not at the end.
TextSplice spliceBetween(const QString& before, const QString& after, int caret);

// The first characters of `text` that fit into `room`, without its last character's high surrogate when
// the cut would part it from its low one.
QString fitInto(const QString& text, int room);

// The plain text that a paste or a drop of `source` puts in: its text, or for rich text alone the text
// that the rich text shows; empty for a data object without a single format (the clipboard of an X
// session that no program owns, or whose owner has gone away) and for one without either (a picture).
QString insertableText(const QMimeData* source);

// From now on, a drag or a drop on a single-line field (QLineEdit) that its length cap or its validator
// refuses in whole or in part is answered as refused or as a copy, while the drag hovers and at the drop,
// and what went in leaves a capped field it was moved out of, so the source keeps what did not go in.
// Once per application: the program's start installs it, and every capped field makes sure of it.
void guardLineEditDrops();

// From now on, a paste into a single-line field (QLineEdit) by key, by the middle button or by its menu
// puts in what `insertableText` reads, as the multi-line fields do: rich text alone brings the text it
// shows, and the menu's 粘贴 is there for it; the field's cap and check take it as they take plain text.
// A paste by key or menu with nothing to paste leaves the field, selection and all, as it was. Once per
// application: the program's start installs it.
void guardLineEditPastes();

// A multi-line field of at most `maxLength` characters, and the one kind of multi-line field the program
// edits text in. What the user brings is measured before it goes in, so an over-long text never stands in
// the field, not even for undo and redo to find; the composition of an input method shows whole and only
// its commit is measured. A text put in from code (a stored text) is shown whole, however long: a field
// holding more than `maxLength` characters takes edits that shorten it and refuses any that would make it
// longer. Pastes and drops put in plain text only, and nothing at all when the data object has no text
// (rich text alone brings the text it shows). A drag over a full field is refused there, and one that
// would only partly fit is answered as a copy; a drop that only partly fits takes the first characters,
// and when the text was moved out of another of these fields, only those leave it. Once a drag of its
// selection has ended, the field starts no other until the button is pressed again.
class CappedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    CappedTextEdit(int maxLength, QWidget* parent = nullptr);
    int maxLength() const { return maxLength_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    // The characters an insertion may bring in place of the selection.
    int roomAtCaret() const;
    // What a drop of `e` would put in here, `text` being all that it brings.
    QString keptOfDrop(const QDropEvent* e, const QString& text) const;
    // Turns the drag away as though it had left the field: no caret stays drawn where it pointed and the
    // field stops scrolling after it.
    void refuseDrag(QDropEvent* e);
    // Tells a drag hovering here what a drop would do: move, copy or nothing.
    void answerDrag(QDragMoveEvent* e);

    int maxLength_;
    bool pointerMoving_ = false;    // within the editor's own handling of a move of the pointer
    mutable bool dragRan_ = false;  // the selection was dragged out during that move
    bool pressSpent_ = false;       // a drag has ended since the button last went down
};

}  // namespace norvak::ui
