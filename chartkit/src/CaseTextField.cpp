#include "chartkit/CaseTextField.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QVBoxLayout>

#include "chartkit/PageParts.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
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
    edit_ = new QPlainTextEdit(this);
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
    capTextLength(edit_, o_.maxLength);
    connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
        placeLabel();
        fitHeight();
        emit textChanged(edit_->toPlainText());
    });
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
    p.setBrush(ctx_.theme().scheme.primaryContainer);
    const double r = ui::px(ctx_, 8);
    p.drawRoundedRect(QRectF(rect()), r, r);
}

QString CaseTextField::text() const { return edit_->toPlainText(); }

void CaseTextField::setText(const QString& text) {
    if (text == edit_->toPlainText()) return;
    edit_->setPlainText(text.left(o_.maxLength));
}

bool CaseTextField::labelFloats() const { return edit_->hasFocus() || !edit_->toPlainText().isEmpty(); }

void CaseTextField::placeLabel() {
    // The caption line keeps its height either way, so the field does not jump when the label floats.
    const bool floats = labelFloats();
    label_->setText(floats ? o_.label : QString());
    edit_->setPlaceholderText(floats ? QString() : o_.label);
}

void CaseTextField::fitHeight() {
    const int lineHeight = edit_->fontMetrics().lineSpacing();
    // The plain-text layout counts its height in lines (wrapped lines included).
    const int lines = std::clamp(int(std::ceil(edit_->document()->size().height())), o_.minLines, o_.maxLines);
    const int margins = int(2 * edit_->document()->documentMargin()) + 2 * edit_->frameWidth() + ui::px(ctx_, 4);
    edit_->setFixedHeight(lines * lineHeight + margins);
}

bool CaseTextField::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_) {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) placeLabel();
        // Wrapping changes with the width, and with it the number of lines.
        if (e->type() == QEvent::Resize) fitHeight();
    }
    return QWidget::eventFilter(o, e);
}

}  // namespace norvak::chartkit
