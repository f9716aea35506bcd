#include "chartkit/PageParts.h"

#include <QHBoxLayout>
#include <QLabel>

#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/Theme.h"
#include "shell/ui/ScreenScaling.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

ui::AppButton* pageButton(AppContext& ctx, const QString& text, bool filled, std::function<void()> run,
                          QWidget* parent) {
    const AppTheme& t = ctx.theme();
    const QColor primary = t.scheme.primary;
    const QColor container = t.scheme.primaryContainer;
    auto* b = ui::AppButton::withText(text, ui::uiFont(ctx, 16, QFont::Medium), filled ? container : primary,
                                      std::move(run), parent);
    b->setFill(filled ? primary : container, ui::px(ctx, 22));
    b->setOutline(primary, 0.5, ui::px(ctx, 22));
    b->setFixedHeight(ui::px(ctx, 44));
    return b;
}

ParameterBand parameterBand(AppContext& ctx, QWidget* host) {
    ui::fillBackground(host, ctx.theme().scheme.primaryContainer);
    ParameterBand band;
    band.row = new QHBoxLayout(host);
    band.row->setContentsMargins(0, 0, 0, 0);
    band.row->setSpacing(0);
    band.locked = new QWidget(host);
    band.lockedRow = new QHBoxLayout(band.locked);
    band.lockedRow->setContentsMargins(0, 0, 0, 0);
    band.lockedRow->setSpacing(0);
    return band;
}

QWidget* bandColumn(AppContext& ctx, QWidget* locked, double left, double right, double spacing) {
    auto* column = new QWidget(locked);
    // The band's columns split it by their stretch factors alone: what a row shows (a long place name)
    // never takes width from its neighbours; it is elided inside its own column instead.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(ui::px(ctx, left), ui::px(ctx, 24), ui::px(ctx, right), ui::px(ctx, 5));
    col->setSpacing(ui::px(ctx, spacing));
    return column;
}

QString unbroken(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Never between the halves of a surrogate pair.
        if (i > 0 && !text[i].isLowSurrogate()) out += QChar(kWordJoiner);
        out += text[i];
    }
    return out;
}

QString withoutJoiners(QString text) { return text.remove(QChar(kWordJoiner)); }

ui::TitleBar* chartTitleBar(AppContext& ctx, const QString& title, QWidget* parent) {
    const AppTheme& t = ctx.theme();
    auto* bar = new ui::TitleBar(ctx, title, [&ctx] {
        if (auto* router = ctx.router()) router->pop();
    }, parent);
    bar->titleLabel()->setFont(ui::uiFont(ctx, 16));
    bar->setBackground(t.dark ? t.appBarBackground : QColor(0xF1, 0xF2, 0xF3));
    return bar;
}

}  // namespace norvak::chartkit
