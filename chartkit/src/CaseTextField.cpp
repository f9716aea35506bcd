#include "chartkit/CaseTextField.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/CaretInView.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/TextCap.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

namespace {
const QColor kHintGrey{0xC4, 0xC4, 0xC4};
}

CaseTextField::CaseTextField(AppContext& ctx, Options options, QWidget* parent)
    : QWidget(parent), ctx_(ctx), o_(std::move(options)) {
    const AppTheme& t = ctx_.theme();
    o_.minLines = std::max(1, o_.minLines);
    o_.maxLines = std::max(o_.minLines, o_.maxLines);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(ui::px(ctx_, 12), ui::px(ctx_, 6), ui::px(ctx_, 12), ui::px(ctx_, 6));
    col->setSpacing(0);
    label_ = new QLabel(o_.label, this);
    label_->setFont(ui::uiFont(ctx_, 12));
    label_->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(kHintGrey.name()));
    col->addWidget(label_);
    // The grey look has no caption line: its label is the empty field's hint.
    if (o_.look == Look::Grey) {
        label_->hide();
        col->setContentsMargins(ui::px(ctx_, 6), ui::px(ctx_, 6), ui::px(ctx_, 6), ui::px(ctx_, 6));
    }
    edit_ = new ui::CappedTextEdit(o_.maxLength, this);
    edit_->setFont(ui::uiFont(ctx_, 15));
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setTabChangesFocus(true);
    edit_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:transparent;color:%1;}")
                             .arg(ui::themeTextColor(t).name()));
    // The resting label is the field's own hint in the hint's grey.
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::PlaceholderText, kHintGrey);
    edit_->setPalette(pal);
    col->addWidget(edit_);
    edit_->installEventFilter(this);
    ui::keepCaretInView(edit_);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        placeLabel();
        fitHeight();
        emit textChanged(edit_->toPlainText());
    });
    // The layout reports a changed line count of the text it laid out (a block wrapping as it is typed).
    connect(edit_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    placeLabel();
    applySizes();
    ui::onScreenFactorsChanged(this, ctx_, [this] { applySizes(); });
}

void CaseTextField::applySizes() {
    edit_->document()->setDocumentMargin(ui::px(ctx_, 2));
    fitHeight();
}

void CaseTextField::paintEvent(QPaintEvent*) {
    // The rounded box behind the label and the text, at the radius of the window's size.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const AppTheme& t = ctx_.theme();
    if (o_.look == Look::Grey)
        p.setBrush(t.dark ? QColor(255, 255, 255, 18) : QColor(0xF0, 0xF0, 0xF0, 0x7E));
    else
        p.setBrush(t.scheme.primaryContainer);
    const double r = ui::px(ctx_, o_.look == Look::Grey ? 6 : 8);
    p.drawRoundedRect(QRectF(rect()), r, r);
}

QString CaseTextField::text() const { return edit_->toPlainText(); }

void CaseTextField::setText(const QString& text) {
    if (text == edit_->toPlainText()) return;
    // A stored text is shown whole, even past the cap (it may have been written elsewhere): a cut here
    // would split a character of two units and lose the rest at the next save.
    edit_->setPlainText(text);
}

bool CaseTextField::labelFloats() const { return edit_->hasFocus() || !edit_->toPlainText().isEmpty(); }

void CaseTextField::placeLabel() {
    // The caption line keeps its height either way, so the field does not jump when the label floats.
    if (o_.look == Look::Grey) {
        edit_->setPlaceholderText(o_.label);
        return;
    }
    const bool floats = labelFloats();
    label_->setText(floats ? o_.label : QString());
    edit_->setPlaceholderText(floats ? QString() : o_.label);
}

void CaseTextField::fitHeight() {
    // Laying a block out below may report the new size at once; the loop here counts it anyway.
    if (fitting_) return;
    const QScopedValueRollback<bool> guard(fitting_, true);
    // The lines as laid out at the field's width, each as high as the layout made it (a fallback face for
    // some characters can make a line taller than the field font's own line spacing).
    QTextDocument* doc = edit_->document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    qreal lineHeight = edit_->fontMetrics().lineSpacing();
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        // Asking for the block's rectangle lays it out at the present width, so its line count is current.
        // The last block's rectangle carries the document's bottom margin as well.
        const qreal h = layout->blockBoundingRect(b).height() - (b.next().isValid() ? 0 : doc->documentMargin());
        const int n = b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        if (h > 0) lineHeight = std::max(lineHeight, h / n);
        lines += n;
    }
    shownLines_ = std::clamp(lines, o_.minLines, o_.maxLines);
    // No scroll bar while every line shows; past the most lines the field scrolls.
    edit_->setVerticalScrollBarPolicy(lines > o_.maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const int margins = int(std::ceil(2 * doc->documentMargin())) + 2 * edit_->frameWidth() + ui::px(ctx_, 4);
    edit_->setFixedHeight(int(std::ceil(shownLines_ * lineHeight)) + margins);
}

bool CaseTextField::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) placeLabel();
        // A new width wraps the text anew. The editor lays its text out again only once this event has
        // reached it, and tells no one; the lines are counted after that.
        if (e->type() == QEvent::Resize &&
            static_cast<QResizeEvent*>(e)->oldSize().width() != static_cast<QResizeEvent*>(e)->size().width())
            QMetaObject::invokeMethod(this, [this] { fitHeight(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace norvak::chartkit
