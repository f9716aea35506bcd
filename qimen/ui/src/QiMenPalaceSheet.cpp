#include "qimen_ui/QiMenPalaceSheet.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::qimenui {

QiMenPalaceSheet::QiMenPalaceSheet(AppContext& ctx, bool isFp, const qimen::QiMenPalace& item, QWidget* parent)
    : QWidget(parent), ctx_(ctx), explanation_(qimen::buildQiMenPalaceExplanation(isFp, item)) {
    const AppTheme& t = ctx.theme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    bar_ = new ui::TitleBar(ctx, QString::fromStdString(explanation_.palaceName), [this] { emit closeRequested(); }, this);
    bar_->setBackground(Qt::transparent);
    bar_->titleLabel()->setFont(ui::uiFont(ctx, 16));
    auto* close = ui::AppButton::withText(QStringLiteral("✕"), ui::uiFont(ctx, 18), ui::kGrey,
                                          [this] { emit closeRequested(); });
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(ui::px(ctx, 28), ui::px(ctx, 28));
    bar_->addTrailing(close);
    col->addWidget(bar_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background:transparent;"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(ui::px(ctx, 8), 0, ui::px(ctx, 8), ui::px(ctx, 50));
    list->setSpacing(0);
    const QString box = t.scheme.primaryContainer.name();
    auto row = [&](const qimen::QiMenReadingEntry& e) {
        if (e.name.empty()) return;
        const QString name = QString::fromStdString(e.name) + QStringLiteral("：");
        const QString content = QString::fromStdString(e.content);
        auto* l = new QLabel(body);
        l->setWordWrap(true);
        l->setTextFormat(Qt::RichText);
        l->setFont(ui::uiFont(ctx, 16));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ui::setScaledStyleSheet(l, ctx, [&ctx, box] {
            return QStringLiteral("QLabel{background:%1;border-radius:%2px;padding:%3px %4px;}")
                .arg(box)
                .arg(ui::px(ctx, 10))
                .arg(ui::px(ctx, 14))
                .arg(ui::px(ctx, 10));
        });
        l->setText(QStringLiteral("<span style='color:%1'>%2</span><span style='color:%3'>%4</span>")
                       .arg(t.scheme.primary.name(), name.toHtmlEscaped(), ui::themeTextColor(t).name(),
                            content.toHtmlEscaped()));
        list->addSpacing(ui::px(ctx, 8));
        list->addWidget(l);
        rows_ << name + content;
    };
    const auto& x = explanation_;
    for (const auto* e : {&x.heavenStemEntry, &x.earthStemEntry, &x.patternEntry, &x.doorOverDoorEntry,
                          &x.doorOverStemEntry, &x.doorEntry, &x.starEntry, &x.deityEntry})
        row(*e);
    list->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
}

QString QiMenPalaceSheet::title() const { return bar_->titleLabel()->text(); }
QStringList QiMenPalaceSheet::rowTexts() const { return rows_; }

void QiMenPalaceSheet::paintEvent(QPaintEvent*) {
    // Rounded top corners, square bottom ones: the sheet stands on the window's lower edge.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = ui::px(ctx_, 10);
    QPainterPath path;
    const QRectF box = rect();
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    path.lineTo(box.right() + 1 - r, box.top());
    path.quadTo(QPointF(box.right() + 1, box.top()), QPointF(box.right() + 1, box.top() + r));
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, ui::themePageColor(ctx_.theme()));
}

}  // namespace norvak::qimenui
