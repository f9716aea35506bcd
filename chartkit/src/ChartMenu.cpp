#include "chartkit/ChartMenu.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

namespace {

// The "more" mark of a menu button.
class MenuDots : public QWidget {
public:
    MenuDots(AppContext& ctx, QColor c) : colour_(c) {
        setObjectName(QStringLiteral("menuMark"));
        setFixedSize(ui::px(ctx, 24), ui::px(ctx, 24));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        ui::paintMoreMark(p, QRectF(rect()), colour_);
    }

private:
    QColor colour_;
};

// An arrow pointing back, or on when `forward` (the same glyph mirrored).
class StepArrow : public QWidget {
public:
    StepArrow(AppContext& ctx, QColor c, bool forward) : colour_(c), forward_(forward) {
        setFixedSize(ui::px(ctx, 20), ui::px(ctx, 20));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (forward_ != (layoutDirection() == Qt::RightToLeft)) {
            p.translate(width(), 0);
            p.scale(-1, 1);
        }
        p.setPen(QPen(colour_, std::max(1.5, width() / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double w = width(), h = height();
        p.drawLine(QPointF(w * 0.2, h * 0.5), QPointF(w * 0.82, h * 0.5));
        p.drawPolyline(QPolygonF({QPointF(w * 0.48, h * 0.2), QPointF(w * 0.18, h * 0.5), QPointF(w * 0.48, h * 0.8)}));
    }

private:
    QColor colour_;
    bool forward_;
};

}  // namespace

ui::BottomSheet* openChartMenu(QWidget* page, AppContext& ctx, std::optional<ChartMenuSteps> steps,
                               const std::vector<ChartMenuEntry>& entries) {
    const AppTheme& t = ctx.theme();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("actionSheet"));
    content->setAttribute(Qt::WA_StyledBackground);
    ui::setScaledStyleSheet(content, ctx, [&ctx, fill = t.scheme.primaryContainer] {
        return QStringLiteral("QWidget#actionSheet{background:%1;border-top-left-radius:%2px;"
                              "border-top-right-radius:%2px;}")
            .arg(fill.name())
            .arg(ui::px(ctx, 12));
    });
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, ui::px(ctx, 14), 0, ui::px(ctx, 14));
    col->setSpacing(0);
    ui::BottomSheet::Options o;
    o.topRadius = ui::px(ctx, 12);
    auto* sheet = new ui::BottomSheet(page, content, o);
    QPointer<ui::BottomSheet> guard(sheet);

    if (steps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(ui::px(ctx, 16));
        auto small = [&](QWidget* child, const char* name, std::function<void()> run) {
            auto* b = new ui::AppButton(child, std::move(run), content);
            b->setObjectName(QString::fromLatin1(name));
            b->setOutline(t.scheme.primary, 1, ui::px(ctx, 16));
            b->setFixedSize(ui::px(ctx, 84), ui::px(ctx, 34));
            return b;
        };
        auto* restore = new QLabel(QStringLiteral("恢复"));
        restore->setFont(ui::uiFont(ctx, 15));
        // The button gives a text child its whole width: centred, the text keeps clear of the rounded border.
        restore->setAlignment(Qt::AlignCenter);
        restore->setStyleSheet(QStringLiteral("color:%1").arg(t.scheme.primary.name()));
        row->addStretch(1);
        row->addWidget(small(new StepArrow(ctx, t.scheme.primary, false), "shiftBack", steps->back));
        row->addWidget(small(restore, "restoreTime", steps->restore));
        row->addWidget(small(new StepArrow(ctx, t.scheme.primary, true), "shiftForward", steps->forward));
        row->addStretch(1);
        col->addLayout(row);
        col->addSpacing(ui::px(ctx, 8));
    }
    QWidget* lastDivider = nullptr;
    for (const auto& e : entries) {
        auto run = [guard, run = e.run, closes = e.closesMenu] {
            if (closes && guard) guard->closeSheet();
            if (run) run();
        };
        auto* b = ui::AppButton::withText(e.label, ui::uiFont(ctx, 17), ui::themeTextColor(t), run, content);
        b->setObjectName(e.objectName);
        b->setFixedHeight(ui::px(ctx, 52));
        col->addWidget(b);
        lastDivider = new ui::ListDivider(ctx, 0, content);
        col->addWidget(lastDivider);
    }
    if (lastDivider) lastDivider->hide();
    return sheet;
}

ui::AppButton* chartMenuButton(AppContext& ctx, const QColor& colour, std::function<void()> onPressed, QWidget* parent) {
    auto* b = new ui::AppButton(new MenuDots(ctx, colour), std::move(onPressed), parent);
    b->setObjectName(QStringLiteral("menuButton"));
    b->setFixedSize(ui::px(ctx, 40), ui::px(ctx, 40));
    return b;
}

}  // namespace norvak::chartkit
