#include "chartkit/FormWidgets.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

FormRow::FormRow(AppContext& ctx, const QString& label, QWidget* content, QWidget* trailing,
                 std::function<void()> onTap, QWidget* parent, const QString& key)
    : QWidget(parent), content_(content), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("row_") + (key.isEmpty() ? label : key));
    setFixedHeight(ui::px(ctx, 46));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(ui::px(ctx, 12), 0, ui::px(ctx, 12), 0);
    row->setSpacing(0);
    auto* l = new QLabel(label, this);
    l->setFont(ui::uiFont(ctx, 16, QFont::Medium));
    l->setStyleSheet(QStringLiteral("color:%1").arg(ui::themeTextColor(ctx.theme()).name()));
    row->addWidget(l, 3);
    row->addWidget(content, trailing ? 17 : 19);
    if (trailing) {
        auto* box = new QWidget(this);
        auto* bl = new QHBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addStretch(1);
        bl->addWidget(trailing);
        row->addWidget(box, 2);
    }
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

QString FormRow::text() const {
    if (textSource_) return textSource_();
    return plainTextOf(qobject_cast<const QLabel*>(content_));
}

void FormRow::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (onTap_) onTap_();
}

QString plainTextOf(const QLabel* l) {
    if (!l) return {};
    return l->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(l->text()).toPlainText() : l->text();
}

QString formRowText(const QWidget* page, const QString& key) {
    if (!page) return {};
    const auto* row = page->findChild<FormRow*>(QStringLiteral("row_") + key);
    return row ? row->text() : QString();
}

TapLabel::TapLabel(std::function<void()> onTap, QWidget* parent) : QLabel(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void TapLabel::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (onTap_) onTap_();
}

TickBox::TickBox(AppContext& ctx, std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onToggle_(std::move(onToggle)) {
    setFixedSize(ui::px(ctx, 22), ui::px(ctx, 22));
    setCursor(Qt::PointingHandCursor);
}

void TickBox::setChecked(bool on) {
    if (on == on_) return;
    on_ = on;
    update();
}

void TickBox::toggle() {
    if (onToggle_) onToggle_(!on_);
}

void TickBox::mousePressEvent(QMouseEvent* e) {
    e->accept();
    toggle();
}

void TickBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintTickBox(p, QRectF(rect()), on_, ctx_.theme());
}

void paintTickBox(QPainter& p, const QRectF& area, bool ticked, const AppTheme& theme) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(area.width(), area.height()) * 0.93 * 0.82;
    QRectF box(area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2, side, side);
    p.setPen(ticked ? QPen(theme.scheme.primary, 1) : QPen(ui::kGrey, 1));
    p.setBrush(ticked ? QBrush(theme.scheme.primary) : QBrush(Qt::transparent));
    p.drawRoundedRect(box, 2, 2);
    if (ticked) {
        QPen tick(theme.scheme.primaryContainer, std::max(1.5, side / 9));
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        QPainterPath path;
        path.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
        path.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
        path.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

DieButton::DieButton(AppContext& ctx, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("dieButton"));
    setFixedSize(ui::px(ctx, 22), ui::px(ctx, 22));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("随机"));
}

void DieButton::press() {
    if (onTap_) onTap_();
}

void DieButton::mousePressEvent(QMouseEvent* e) {
    e->accept();
    press();
}

void DieButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xE0, 0x3C, 0x31);
    QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(red, 1.2));
    p.setBrush(ctx_.theme().dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(Qt::white));
    p.drawRoundedRect(face, face.width() * 0.22, face.width() * 0.22);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    const double r = face.width() * 0.09;
    const QPointF c = face.center();
    const double d = face.width() * 0.26;
    for (QPointF o : {QPointF(-d, -d), QPointF(d, -d), QPointF(0, 0), QPointF(-d, d), QPointF(d, d)})
        p.drawEllipse(c + o, r, r);
}

SegmentBar::SegmentBar(AppContext& ctx, QStringList labels, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), ctx_(ctx), labels_(std::move(labels)), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("tabSegments"));
    setFixedSize(ui::px(ctx, 96) * int(labels_.size()), ui::px(ctx, 36));
    setCursor(Qt::PointingHandCursor);
}

void SegmentBar::setSelected(int i) {
    selected_ = i;
    update();
}

QRect SegmentBar::segmentRect(int i) const {
    const int w = width() / int(std::max<qsizetype>(1, labels_.size()));
    return QRect(i * w, 0, w, height());
}

void SegmentBar::mousePressEvent(QMouseEvent* e) {
    e->accept();
    if (labels_.isEmpty()) return;
    const int i = std::clamp(int(e->position().x()) / std::max(1, width() / int(labels_.size())), 0,
                             int(labels_.size()) - 1);
    if (onSelect_) onSelect_(i);
}

void SegmentBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = ctx_.theme().scheme.primary;
    const QColor container = ctx_.theme().scheme.primaryContainer;
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = outer.height() / 2;
    QPainterPath clip;
    clip.addRoundedRect(outer, radius, radius);
    p.setClipPath(clip);
    p.fillRect(rect(), container);
    p.fillRect(segmentRect(selected_), primary);
    p.setClipping(false);
    p.setPen(QPen(primary, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outer, radius, radius);
    for (int i = 1; i < int(labels_.size()); ++i) {
        const int x = segmentRect(i).left();
        p.drawLine(QPointF(x, outer.top()), QPointF(x, outer.bottom()));
    }
    p.setFont(ui::uiFont(ctx_, 15, QFont::Medium));
    for (int i = 0; i < int(labels_.size()); ++i) {
        p.setPen(i == selected_ ? container : primary);
        p.drawText(segmentRect(i), Qt::AlignCenter, labels_[i]);
    }
}

QVBoxLayout* castFormBody(AppContext& ctx, QWidget* form, const QMargins& margins) {
    ui::fillBackground(form, ui::themePageColor(ctx.theme()));
    auto* outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(margins);
    column->setSpacing(0);
    return column;
}

QWidget* castFormCard(AppContext& ctx, QVBoxLayout* body, const QString& objectName) {
    auto* card = new QWidget(body->parentWidget());
    card->setObjectName(objectName);
    card->setAttribute(Qt::WA_StyledBackground);
    ui::setScaledStyleSheet(card, ctx, [&ctx, objectName, fill = ctx.theme().scheme.primaryContainer] {
        return QStringLiteral("QWidget#%1 { background:%2; border-radius:%3px; }")
            .arg(objectName, fill.name())
            .arg(ui::px(ctx, 12));
    });
    card->setMaximumWidth(ui::px(ctx, 760));
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(card, 100);
    row->addStretch(1);
    body->addLayout(row);
    return card;
}

QHBoxLayout* castButtonRow(AppContext& ctx, QWidget* page, std::function<void()> onReset,
                           std::function<void()> onSubmit) {
    const AppTheme& t = ctx.theme();
    const QColor primary = t.scheme.primary;
    auto button = [&](const QString& label, bool filled, std::function<void()> run, const QString& name) {
        auto* b = ui::AppButton::withText(label, ui::uiFont(ctx, 16, QFont::Medium),
                                          filled ? t.scheme.primaryContainer : primary, std::move(run), page);
        b->setFill(filled ? primary : t.scheme.primaryContainer, ui::px(ctx, 22));
        b->setOutline(primary, 0.5, ui::px(ctx, 22));
        b->setFixedSize(ui::px(ctx, 150), ui::px(ctx, 44));
        b->setObjectName(name);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(ui::px(ctx, 12));
    buttons->addStretch(1);
    buttons->addWidget(button(QStringLiteral("重置"), false, std::move(onReset), QStringLiteral("resetInput")));
    buttons->addWidget(button(QStringLiteral("排盘"), true, std::move(onSubmit), QStringLiteral("submitInput")));
    buttons->addStretch(1);
    return buttons;
}

bool signedInOrPrompt(QWidget* form, AppContext& ctx) {
    if (!ctx.storedToken().empty()) return true;
    ui::showLoginRequiredDialog(form, ctx);
    return false;
}

}  // namespace norvak::chartkit
