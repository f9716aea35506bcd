#include "settings/SettingsPageFrame.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/FormHelpers.h"

namespace norvak::settingsui {

using ui::px;
using ui::uiFont;

QColor groupRowColor(AppContext& ctx) { return ctx.theme().scheme.primaryContainer; }

ui::BoxDecoration groupRowDecoration(AppContext& ctx, bool first, bool last, double radius) {
    ui::BoxDecoration d;
    d.color = groupRowColor(ctx);
    d.topLeft = d.topRight = first ? radius : 0;
    d.bottomLeft = d.bottomRight = last ? radius : 0;
    return d;
}

ui::AppButton* titleBarTextButton(AppContext& ctx, const QString& text, std::function<void()> onPressed) {
    auto* b = ui::AppButton::withText(text, uiFont(ctx, 15), ctx.theme().appBarForeground, std::move(onPressed));
    b->setObjectName(text);
    b->setMinimumSize(px(ctx, 64), px(ctx, 40));
    return b;
}

ui::ModalDialog* askHint(QWidget* page, AppContext& ctx, const QString& objectName, const QString& message,
                         const QString& confirmText, std::function<void(ui::ModalDialog&)> onConfirm,
                         bool barrierDismissible, std::function<void()> onCancel) {
    auto* d = new ui::ModalDialog(page, ctx, QStringLiteral("提示"), barrierDismissible);
    d->setObjectName(objectName);
    d->addMessage(message);
    const QColor primary = ctx.theme().scheme.primary;
    d->addAction(QStringLiteral("取消"), primary, [onCancel = std::move(onCancel)](ui::ModalDialog& dlg) {
        dlg.finish(false);
        if (onCancel) onCancel();
    });
    d->addAction(confirmText, primary, std::move(onConfirm));
    return d;
}

SettingsPageFrame::SettingsPageFrame(AppContext& ctx, QWidget* page, const QString& title, double columnWidth)
    : ctx_(ctx), page_(page) {
    page->setAttribute(Qt::WA_StyledBackground);
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, ctx.theme().scaffoldBackground);
    page->setPalette(pal);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    titleBar_ = new ui::TitleBar(ctx, title, [&ctx] { ui::popCurrentRoute(ctx); }, page);
    col->addWidget(titleBar_);

    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("settingsBody"));
    body->setAutoFillBackground(true);
    body->setPalette(pal);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(px(ctx, 16), px(ctx, 8), px(ctx, 16), px(ctx, 24));
    row->addStretch(1);
    auto* column = new QWidget(body);
    column->setObjectName(QStringLiteral("settingsColumn"));
    column->setMaximumWidth(px(ctx, columnWidth));
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column_ = new QVBoxLayout(column);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    row->addWidget(column, 100);
    row->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
}

QWidget* SettingsPageFrame::addGroup(const QString& title) {
    if (!title.isEmpty()) {
        auto* t = new QLabel(title);
        t->setObjectName(QStringLiteral("groupTitle"));
        t->setFont(uiFont(ctx_, 14, QFont::Medium));
        t->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(ui::themeSubtleTextColor(ctx_.theme()).name()));
        auto* box = new QHBoxLayout;
        box->setContentsMargins(px(ctx_, 16), px(ctx_, 16), 0, px(ctx_, 8));
        box->addWidget(t);
        column_->addLayout(box);
    }
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("group_") + title);
    auto* l = new QVBoxLayout(group);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    column_->addWidget(group);
    return group;
}

void SettingsPageFrame::finish() { column_->addStretch(1); }

}  // namespace norvak::settingsui
