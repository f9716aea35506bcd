#include "chartkit/TapRow.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {
namespace {

// The value of a row asks its column for the room of its whole text but can do with an ellipsis: where the
// column is narrower (a place such as 克孜勒苏柯尔克孜自治州), the text is cut with "…" and the whole of it
// goes to the tooltip, so a long value never widens its column at its neighbours' expense.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text) {
        full_ = text;
        updateGeometry();
        fit();
    }
    const QString& fullText() const { return full_; }

    QSize sizeHint() const override { return withWidth(fontMetrics().horizontalAdvance(full_)); }
    QSize minimumSizeHint() const override { return withWidth(fontMetrics().horizontalAdvance(QStringLiteral("…"))); }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    QSize withWidth(int textWidth) const {
        const QMargins m = contentsMargins();
        return {textWidth + m.left() + m.right() + 2 * margin(),
                std::max(QLabel::sizeHint().height(), fontMetrics().height() + m.top() + m.bottom() + 2 * margin())};
    }
    void fit() {
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width() - 2 * margin());
        if (text() != shown) QLabel::setText(shown);
        setToolTip(shown == full_ ? QString() : full_);
    }

    QString full_;
};

}  // namespace

TapRow::TapRow(AppContext& ctx, const QString& label, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, ui::px(ctx, 9), 0, ui::px(ctx, 9));
    row->setSpacing(ui::px(ctx, 10));
    auto* l = new QLabel(label, this);
    l->setFont(ui::uiFont(ctx, 16, QFont::Bold));
    value_ = new ElidingLabel(this);
    value_->setFont(ui::uiFont(ctx, 16));
    const QColor primary = ctx.theme().scheme.primary;
    QPalette pal = value_->palette();
    pal.setColor(QPalette::WindowText, primary);
    value_->setPalette(pal);
    value_->setStyleSheet(QStringLiteral("color:%1").arg(primary.name()));
    row->addWidget(l);
    row->addWidget(value_, 1);
    setCursor(Qt::PointingHandCursor);
}

void TapRow::setValue(const QString& v) { static_cast<ElidingLabel*>(value_)->setFullText(v); }
QString TapRow::value() const { return static_cast<const ElidingLabel*>(value_)->fullText(); }
QString TapRow::shownValue() const { return value_->text(); }
QColor TapRow::valueColour() const { return value_->palette().color(QPalette::WindowText); }

void TapRow::tap() {
    if (onTap_) onTap_();
}

void TapRow::mousePressEvent(QMouseEvent* e) {
    e->accept();
    tap();
}

}  // namespace norvak::chartkit
