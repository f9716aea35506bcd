#include "settings/ModuleSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "settings/LibraryLogic.h"
#include "settings/SettingsPageFrame.h"
#include "shell/AppContext.h"
#include "shell/AppQuit.h"
#include "shell/AppRouter.h"
#include "shell/Log.h"
#include "shell/Routes.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::settingsui {

using ui::px;
using ui::uiFont;

// --- reorderable list -----------------------------------------------------------------------------

ModuleReorderList::ModuleReorderList(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("moduleList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int ModuleReorderList::rowHeight() const { return px(ctx_, 56); }
int ModuleReorderList::gap() const { return px(ctx_, 10); }

QSize ModuleReorderList::sizeHint() const {
    const int n = int(rows_.size());
    return {px(ctx_, 320), n > 0 ? n * rowHeight() + (n - 1) * gap() : 0};
}

void ModuleReorderList::setRows(std::vector<QWidget*> rows) {
    rows_ = std::move(rows);
    for (QWidget* r : rows_) {
        if (r->parentWidget() != this) r->setParent(this);
        r->show();
    }
    updateGeometry();
    place();
}

void ModuleReorderList::resizeEvent(QResizeEvent*) { place(); }

int ModuleReorderList::slotOf(int top) const {
    const int step = rowHeight() + gap();
    return std::clamp(int(std::lround(double(top) / step)), 0, std::max(0, int(rows_.size()) - 1));
}

// Rows at their slots; while a row is dragged it follows the pointer and the others leave its landing
// slot free.
void ModuleReorderList::place() {
    const int step = rowHeight() + gap();
    if (dragged_ < 0) {
        for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i]->setGeometry(0, int(i) * step, width(), rowHeight());
        return;
    }
    const int target = slotOf(dragTop_);
    int slot = 0;
    for (int i = 0; i < int(rows_.size()); ++i) {
        if (i == dragged_) continue;
        if (slot == target) ++slot;
        rows_[std::size_t(i)]->setGeometry(0, slot * step, width(), rowHeight());
        ++slot;
    }
    QWidget* moving = rows_[std::size_t(dragged_)];
    moving->setGeometry(0, dragTop_, width(), rowHeight());
    moving->raise();
}

void ModuleReorderList::beginDrag(QWidget* row, int y) {
    auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it == rows_.end()) return;
    dragged_ = int(it - rows_.begin());
    dragTop_ = row->y();
    pressOffset_ = y - dragTop_;
    place();
}

void ModuleReorderList::dragTo(int y) {
    if (dragged_ < 0) return;
    const int last = std::max(0, int(rows_.size()) - 1) * (rowHeight() + gap());
    dragTop_ = std::clamp(y - pressOffset_, 0, last);
    place();
}

void ModuleReorderList::endDrag() {
    if (dragged_ < 0) return;
    const int from = dragged_;
    const int to = slotOf(dragTop_);
    dragged_ = -1;
    place();
    if (to != from && onReorder) onReorder(from, to > from ? to + 1 : to);
}

// --- rows -----------------------------------------------------------------------------------------

namespace {
// Three bars: press and move to drag the row.
class DragHandle : public QWidget {
public:
    DragHandle(AppContext& ctx, QWidget* row, ModuleReorderList* list) : QWidget(row), ctx_(ctx), row_(row), list_(list) {
        setObjectName(QStringLiteral("dragHandle"));
        setCursor(Qt::OpenHandCursor);
        setFixedSize(px(ctx, 32), px(ctx, 40));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ui::themeSubtleTextColor(ctx_.theme()), std::max(1.5, double(px(ctx_, 2.0))), Qt::SolidLine, Qt::RoundCap));
        const double w = px(ctx_, 18), x = (width() - w) / 2, cy = height() / 2.0, step = px(ctx_, 5);
        for (int i = -1; i <= 1; ++i) p.drawLine(QPointF(x, cy + i * step), QPointF(x + w, cy + i * step));
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !list_) return;
        setCursor(Qt::ClosedHandCursor);
        list_->beginDrag(row_, listY(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (list_ && (e->buttons() & Qt::LeftButton)) list_->dragTo(listY(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        setCursor(Qt::OpenHandCursor);
        if (!list_) return;
        list_->dragTo(listY(e));
        list_->endDrag();
    }

private:
    int listY(QMouseEvent* e) const { return list_->mapFromGlobal(e->globalPosition().toPoint()).y(); }
    AppContext& ctx_;
    QWidget* row_;
    QPointer<ModuleReorderList> list_;
};
}  // namespace

ModuleSettingsRow::ModuleSettingsRow(AppContext& ctx, LibraryLogic& logic, const QString& name, int defaultIndex,
                                     ModuleReorderList* list, QWidget* parent)
    : QWidget(parent), ctx_(ctx), logic_(logic), name_(name), defaultIndex_(defaultIndex) {
    setObjectName(QStringLiteral("moduleRow_") + name);
    visible_ = logic.isModuleVisible(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(px(ctx, 16), 0, px(ctx, 8), 0);
    auto* label = new QLabel(name, this);
    label->setObjectName(QStringLiteral("moduleName"));
    label->setFont(uiFont(ctx, 16));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::themeTextColor(ctx.theme()).name()));
    row->addWidget(label, 1);
    auto* trailing = new QWidget(this);
    trailing->setFixedWidth(px(ctx, 90));
    auto* t = new QHBoxLayout(trailing);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(px(ctx, 4));
    switch_ = new ui::ToggleSwitch(ctx, visible_, [this](bool v) { onModuleToggle(v); }, 0.8, trailing);
    switch_->setObjectName(QStringLiteral("moduleSwitch"));
    handle_ = new DragHandle(ctx, this, list);
    handle_->setParent(trailing);
    t->addStretch(1);
    t->addWidget(switch_);
    t->addWidget(handle_);
    row->addWidget(trailing);
}

void ModuleSettingsRow::onModuleToggle(bool value) {
    if (logic_.visibleCount() <= 1 && !value) {
        ui::showToast(this, QStringLiteral("至少保留1个模块"));
        switch_->setOn(true);
        return;
    }
    logic_.setModuleVisible(name_, value);
    visible_ = value;
    switch_->setOn(value);
}

void ModuleSettingsRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(groupRowColor(ctx_));
    p.drawRoundedRect(QRectF(rect()), px(ctx_, 10), px(ctx_, 10));
}

// --- page -----------------------------------------------------------------------------------------

ModuleSettingsPage::ModuleSettingsPage(AppContext& ctx, QWidget* parent)
    : QWidget(parent), ctx_(ctx), logic_(LibraryLogic::of(ctx)) {
    setObjectName(QStringLiteral("ModuleSettingsPage"));
    setProperty("route", QString::fromUtf8(routes::settingsNavigate));
    debugLog("ModuleSettingsController onInit");

    SettingsPageFrame frame(ctx, this, QStringLiteral("模块设置"), 560);
    frame.titleBar()->addTrailing(titleBarTextButton(ctx, QStringLiteral("完成"), [this] { confirmModuleRestart(); }));
    auto* hint = new QLabel(QStringLiteral("长按右侧可调整顺序，点击->完成->确定 重启应用后生效!"));
    hint->setObjectName(QStringLiteral("moduleHint"));
    hint->setFont(uiFont(ctx, 13));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::themeSubtleTextColor(ctx.theme()).name()));
    auto* hintBox = new QHBoxLayout;
    hintBox->setContentsMargins(px(ctx, 4), px(ctx, 12), px(ctx, 4), px(ctx, 12));
    hintBox->addWidget(hint);
    frame.column()->addLayout(hintBox);

    list_ = new ModuleReorderList(ctx);
    const auto& defaults = moduleListDefaults();
    for (const ModuleEntry& d : defaults)
        rowByName_.push_back(new ModuleSettingsRow(ctx, logic_, d.name, d.index, list_, list_));
    // The page works on the library's own list: sorting it here sorts the library's.
    logic_.buildHomeModuleTabs();
    for (const ModuleEntry& e : logic_.moduleList())
        for (ModuleSettingsRow* r : rowByName_)
            if (r->name() == e.name) rows_.push_back(r);
    for (ModuleSettingsRow* r : rowByName_)
        if (std::find(rows_.begin(), rows_.end(), r) == rows_.end()) r->hide();
    list_->setRows(std::vector<QWidget*>(rows_.begin(), rows_.end()));
    list_->onReorder = [this](int from, int to) { onModuleReorder(from, to); };
    frame.column()->addWidget(list_);
    frame.finish();
    if (logic_.storedListRejected())
        QTimer::singleShot(0, this, [this] { ui::showToast(this, QStringLiteral("保存的模块设置无法读取，已恢复默认")); });
}

QStringList ModuleSettingsPage::rowNames() const {
    QStringList names;
    for (ModuleSettingsRow* r : rows_) names << r->name();
    return names;
}

ModuleSettingsRow* ModuleSettingsPage::rowNamed(const QString& name) const {
    for (ModuleSettingsRow* r : rows_)
        if (r->name() == name) return r;
    return nullptr;
}

void ModuleSettingsPage::onModuleReorder(int oldIndex, int newIndex) {
    const int n = int(rows_.size());
    if (oldIndex < 0 || oldIndex >= n) return;
    if (oldIndex < newIndex) --newIndex;
    newIndex = std::clamp(newIndex, 0, n - 1);
    ModuleSettingsRow* moved = rows_[std::size_t(oldIndex)];
    rows_.erase(rows_.begin() + oldIndex);
    rows_.insert(rows_.begin() + newIndex, moved);
    list_->setRows(std::vector<QWidget*>(rows_.begin(), rows_.end()));
    // Every module's sortTag becomes its new position; the list is stored after each.
    for (int i = 0; i < n; ++i) logic_.setModuleSortTag(rows_[std::size_t(i)]->name(), i);
}

ui::ModalDialog* ModuleSettingsPage::confirmModuleRestart() {
    AppContext* ctx = &ctx_;
    // The navigator lives as long as the application: leaving this page does not cancel the end.
    QObject* owner = ctx_.router() ? static_cast<QObject*>(ctx_.router()) : this;
    return askHint(this, ctx_, QStringLiteral("ModuleRestartDialog"), QStringLiteral("新的设置需要关闭重新打开才能生效"),
                   QStringLiteral("确定"), [ctx, owner](ui::ModalDialog& dlg) {
                       // Every change is stored already; the application ends shortly after the dialog.
                       QTimer::singleShot(kQuitDelayMs, owner, [ctx] { quitApplication(*ctx, 0); });
                       dlg.finish(true);
                   });
}

}  // namespace norvak::settingsui
