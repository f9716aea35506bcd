#pragma once
// The question and judgement fields of a chart page: a borderless multi-line field on a rounded box whose
// label rests inside it while it is empty and floats above the text while it has focus or text. It grows
// with its text from `minLines` to `maxLines` visible lines and then scrolls; a longer text than
// `maxLength` characters is cut as it is typed or pasted; Enter starts a new line.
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
    struct Options {
        QString label;
        int maxLength = 250;
        int minLines = 1;
        int maxLines = 20;
    };
    CaseTextField(AppContext& ctx, Options options, QWidget* parent = nullptr);

    QString text() const;
    // Replaces the text (cut to the limit) without moving the focus.
    void setText(const QString& text);
    QPlainTextEdit* editor() const { return edit_; }
    QLabel* floatingLabel() const { return label_; }
    bool labelFloats() const;
    int maxLength() const { return o_.maxLength; }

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
};

}  // namespace norvak::chartkit
