#pragma once
// The question and judgement fields of a chart page: a borderless multi-line field on a rounded box. In the
// card look its label rests inside it while it is empty and floats above the text while it has focus or
// text; in the grey look (the notes column beside a chart) the label is the grey hint of the empty field.
// It grows with its text from `minLines` to `maxLines` visible lines, with no scroll bar, and only past
// `maxLines` scrolls; what is typed, pasted or dropped goes in only as far as `maxLength` characters (and
// nothing already written is cut); Enter starts a new line.
#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace norvak {
class AppContext;
}

namespace norvak::chartkit {

class CaseTextField : public QWidget {
    Q_OBJECT
public:
    enum class Look { Card, Grey };
    struct Options {
        QString label;
        int maxLength = 250;
        int minLines = 1;
        int maxLines = 20;
        Look look = Look::Card;
    };
    CaseTextField(AppContext& ctx, Options options, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text, whole even past `maxLength`, without moving the focus.
    void setText(const QString& text);
    QPlainTextEdit* editor() const { return edit_; }
    QLabel* floatingLabel() const { return label_; }
    bool labelFloats() const;
    int maxLength() const { return o_.maxLength; }
    int minLines() const { return o_.minLines; }
    int maxLines() const { return o_.maxLines; }
    // The lines the field shows without scrolling: its text's lines (wrapped ones included) within
    // `minLines` … `maxLines`.
    int visibleLines() const { return shownLines_; }

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void applySizes();
    void fitHeight();
    void placeLabel();

    AppContext& ctx_;
    Options o_;
    QLabel* label_;
    QPlainTextEdit* edit_;
    int shownLines_ = 0;
    bool fitting_ = false;
};

}  // namespace norvak::chartkit
