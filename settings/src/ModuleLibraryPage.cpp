#include "settings/ModuleLibraryPage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/LibraryLogic.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/ModuleLibrary.h"
#include "shell/ui/UiKit.h"

namespace norvak::settingsui {

using ui::px;
using ui::uiFont;

// --- tab bar --------------------------------------------------------------------------------------

ModuleTabBar::ModuleTabBar(AppContext& ctx, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), ctx_(ctx), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("moduleTabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ModuleTabBar::setTabs(const QStringList& labels, int selected) {
    labels_ = labels;
    selected_ = selected;
    updateGeometry();
    update();
}

int ModuleTabBar::tabWidth() const { return px(ctx_, 96); }

QSize ModuleTabBar::sizeHint() const { return {tabWidth() * int(std::max<qsizetype>(1, labels_.size())), px(ctx_, 52)}; }

QRect ModuleTabBar::tabRect(int i) const {
    const int w = tabWidth() * int(labels_.size());
    const int left = std::max(0, (width() - w) / 2);
    return QRect(left + i * tabWidth(), 0, tabWidth(), height());
}

void ModuleTabBar::mousePressEvent(QMouseEvent* e) {
    e->accept();
    for (int i = 0; i < int(labels_.size()); ++i)
        if (tabRect(i).contains(e->position().toPoint()) && onSelect_) return onSelect_(i);
}

void ModuleTabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTheme& t = ctx_.theme();
    p.fillRect(rect(), t.appBarBackground);
    p.fillRect(QRect(0, height() - 1, width(), 1), ui::themeLineColor(t));
    for (int i = 0; i < int(labels_.size()); ++i) {
        const QRect r = tabRect(i);
        const bool on = i == selected_;
        p.setFont(uiFont(ctx_, 17, on ? QFont::Bold : QFont::Normal));
        p.setPen(on ? t.scheme.primary : ui::themeTextColor(t));
        p.drawText(r, Qt::AlignCenter, labels_[i]);
        if (on) {
            const double w = px(ctx_, 28), h = std::max(2, px(ctx_, 3));
            p.setPen(Qt::NoPen);
            p.setBrush(t.scheme.primary);
            p.drawRoundedRect(QRectF(r.center().x() - w / 2, height() - h - 1, w, h), h / 2, h / 2);
        }
    }
}

// --- page -----------------------------------------------------------------------------------------

ModuleLibraryPage::ModuleLibraryPage(AppContext& ctx, LibraryLogic& logic, QWidget* parent)
    : QWidget(parent), ctx_(ctx), logic_(logic) {
    setObjectName(QStringLiteral("ModuleLibraryPage"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    bar_ = new ModuleTabBar(ctx, [this](int i) { selectTab(i); }, this);
    col->addWidget(bar_);
    stack_ = new QStackedWidget(this);
    stack_->setObjectName(QStringLiteral("modulePages"));
    col->addWidget(stack_, 1);
    // The settings page changes the arrangement while this page stays alive: follow it.
    connect(&logic_, &LibraryLogic::changed, this, [this] { syncTabs(); });
    syncTabs();
}

QStringList ModuleLibraryPage::tabLabels() const { return logic_.visibleTabs(); }

int ModuleLibraryPage::currentTab() const { return int(tabLabels().indexOf(current_)); }

QWidget* ModuleLibraryPage::currentPage() const { return stack_->currentWidget(); }

QWidget* ModuleLibraryPage::pageOf(const QString& name) const {
    auto it = pages_.find(name);
    return it == pages_.end() ? nullptr : it->second.data();
}

void ModuleLibraryPage::selectTab(int index) {
    const QStringList labels = tabLabels();
    if (index < 0 || index >= labels.size()) return;
    current_ = labels[index];
    QPointer<QWidget>& page = pages_[current_];
    if (!page) {
        page = ui::buildModulePage(ctx_, current_);
        stack_->addWidget(page);
    }
    stack_->setCurrentWidget(page);
    bar_->setTabs(labels, index);
}

void ModuleLibraryPage::syncTabs() {
    const QStringList labels = tabLabels();
    const int keep = int(labels.indexOf(current_));
    if (labels.isEmpty()) {
        bar_->setTabs(labels, -1);
        return;
    }
    // The module shown stays shown where it can; otherwise the first tab.
    if (keep >= 0) bar_->setTabs(labels, keep);
    else selectTab(0);
}

}  // namespace norvak::settingsui
