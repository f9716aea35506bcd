#include "cases_ui/CaseListPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "cases/BijiController.h"
#include "cases/TagsController.h"
#include "cases_ui/CaseListView.h"
#include "client/ClientModule.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/DragScrolling.h"
#include "shell/Log.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::cases {

namespace {

constexpr int kListDelayMs = 100;
constexpr int kScrollTopMs = 200;
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);

void setLabelColour(ui::AppButton* b, const QColor& c) {
    if (QLabel* l = b->label())
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb)));
}

client::UserStore& userStore(AppContext& ctx) { return *client::ensureServerServices(ctx).users; }

}  // namespace

CaseRoute caseRouteOf(const records::CaseRecord& r, int row) {
    const char* route = nullptr;
    switch (r.dataType) {
        case records::kLiuYaoCode: route = routes::liuyaoDetail; break;
        case records::kLiuRenCode: route = routes::liurenDetail; break;
        case records::kMeiHuaCode: route = routes::meihuaDetail; break;
        case records::kQiMenCode: route = routes::qimenDetail; break;
        case records::kBaZiCode: route = routes::baziDetail; break;
        case records::kJinKouCode: route = routes::jinkouDetail; break;
        case records::kNoteCode: {
            RouteArgs args = RouteArgs::object();
            args["id"] = r.caseId;
            args["index"] = row;
            return {QString::fromLatin1(routes::bijiDetail), args};
        }
        default: return {QString::fromLatin1(routes::bijiDetail), RouteArgs::object()};
    }
    return {QString::fromLatin1(route), DetailPageArgs::forSavedCase(r.caseId, row).toJson()};
}

CaseListPage::CaseListPage(AppContext& ctx, BijiController& cases, QWidget* parent)
    : QWidget(parent), ctx_(ctx), cases_(cases) {
    setObjectName(QStringLiteral("CaseListPage"));
    sharedTagsController(ctx);  // registered with the page, as every page of the case library does
    const AppTheme& t = ctx.theme();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    bar_ = new ui::TitleBar(ctx, QStringLiteral("案例"), nullptr, this);
    bar_->titleLabel()->setFont(ui::uiFont(ctx, 16));
    bar_->setSideWidth(260);
    auto action = [&](const QString& text, const QColor& c, std::function<void()> run) {
        auto* b = ui::AppButton::withText(text, ui::uiFont(ctx, 14), c, std::move(run), bar_);
        b->setObjectName(text);
        b->setMinimumSize(ui::px(ctx, 72), ui::px(ctx, 40));
        bar_->addTrailing(b);
        return b;
    };
    // The only way to an empty note editor: a new note is written from here.
    noteAction_ = action(QStringLiteral("写笔记"), ui::kGrey, [this] {
        if (AppRouter* r = ctx_.router()) r->pushNamed(QString::fromLatin1(routes::bijiDetail));
    });
    exportAction_ = action(QStringLiteral("导出案例"), ui::kGrey, [this] {
        if (AppRouter* r = ctx_.router()) r->pushNamed(QString::fromLatin1(routes::exportCases));
    });
    deleteAction_ = action(QStringLiteral("删除案例"), ui::kGrey, [this] { enterDeleteMode(); });
    confirmAction_ = action(QStringLiteral("确定删除"), kRed, [this] { showDeleteCasesDialog(); });
    cancelAction_ = action(QStringLiteral("取消删除"), kGreen, [this] { leaveDeleteMode(); });
    col->addWidget(bar_);

    body_ = new QStackedWidget(this);
    col->addWidget(body_, 1);

    // Signed out: only the way to the sign-in page.
    auto* signedOut = new QWidget(body_);
    auto* outCol = new QVBoxLayout(signedOut);
    auto* login = ui::AppButton::withText(QStringLiteral("登录/注册"), ui::uiFont(ctx, 18), t.scheme.primary, [this] {
        if (AppRouter* r = ctx_.router()) r->pushNamed(QString::fromLatin1(routes::login));
    }, signedOut);
    login->setObjectName(QStringLiteral("loginButton"));
    login->setMinimumSize(ui::px(ctx, 160), ui::px(ctx, 48));
    outCol->addStretch(1);
    outCol->addWidget(login, 0, Qt::AlignCenter);
    outCol->addStretch(1);
    body_->addWidget(signedOut);

    // Signed in: the search box, the chips, the list.
    auto* signedIn = new QWidget(body_);
    auto* inCol = new QVBoxLayout(signedIn);
    inCol->setContentsMargins(0, ui::px(ctx, 8), 0, 0);
    inCol->setSpacing(0);
    search_ = new QLineEdit(signedIn);
    search_->setObjectName(QStringLiteral("caseSearch"));
    search_->setPlaceholderText(QStringLiteral("请输入关键字"));
    search_->setFont(ui::uiFont(ctx, 15));
    search_->setFixedHeight(ui::px(ctx, 40));
    search_->setClearButtonEnabled(true);
    QPalette pal = search_->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFFC4C4C4));
    search_->setPalette(pal);
    ui::setScaledStyleSheet(search_, ctx, [&ctx] {
        const AppTheme& th = ctx.theme();
        return QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:%4px;padding:0 %5px;}")
            .arg(th.scheme.primaryContainer.name(), ui::themeTextColor(th).name(), ui::themeLineColor(th).name())
            .arg(ui::px(ctx, 8))
            .arg(ui::px(ctx, 12));
    });
    connect(search_, &QLineEdit::returnPressed, this, [this] { onCaseSearch(search_->text()); });
    // Emptying the box (its ⊗ above all) is a search for nothing: the chip's whole list comes back.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && !listedSearch_.isEmpty()) onCaseSearch(text);
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(ui::px(ctx, 16), 0, ui::px(ctx, 16), 0);
    searchRow->addWidget(search_);
    inCol->addLayout(searchRow);

    auto* chipScroll = new QScrollArea(signedIn);
    chipScroll->setObjectName(QStringLiteral("caseChips"));
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setFixedHeight(ui::px(ctx, 40));
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setWidgetResizable(true);
    chipScroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    enableDragScrolling(chipScroll);
    chipRow_ = new QWidget;
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(ui::px(ctx, 16), 0, ui::px(ctx, 16), 0);
    chipLayout_->setSpacing(ui::px(ctx, 8));
    chipScroll->setWidget(chipRow_);
    inCol->addWidget(chipScroll);

    list_ = new CaseListView(ctx, signedIn);
    connect(list_, &CaseListView::rowTapped, this, [this](int row) { openCaseFromList(row); });
    connect(list_, &CaseListView::tickToggled, this, [this](int row, bool on) { toggleCaseSelection(row, on); });
    connect(list_, &CaseListView::refreshRequested, this, [this] { refreshCases(); });
    connect(list_, &CaseListView::loadRequested, this, [this] { loadMoreCases(); });
    inCol->addWidget(list_, 1);
    body_->addWidget(signedIn);

    connect(&cases_, &BijiController::changed, this, [this] {
        rebuildChips();
        showRows();
    });
    connect(&cases_, &BijiController::listLoadingChanged, this, [this] { list_->setLoading(cases_.loadingList()); });
    list_->setLoading(cases_.loadingList());
    connect(&userStore(ctx), &client::UserStore::changed, this, [this] { updateBody(); });
    rebuildChips();
    showRows();
    updateBody();
    updateActions();
}

bool CaseListPage::isSignedIn() const { return userStore(ctx_).isSignedIn(); }

ui::AppButton* CaseListPage::chip(int index) const {
    return index >= 0 && index < chipCount() ? chips_[std::size_t(index)] : nullptr;
}

ui::AppButton* CaseListPage::action(const QString& text) const {
    for (ui::AppButton* b : {noteAction_, exportAction_, deleteAction_, confirmAction_, cancelAction_})
        if (b->text() == text) return b;
    return nullptr;
}

// --- drawing -----------------------------------------------------------------------------------------

void CaseListPage::updateBody() { body_->setCurrentIndex(isSignedIn() ? 1 : 0); }

void CaseListPage::updateActions() {
    noteAction_->setVisible(!deleteMode_);
    deleteAction_->setVisible(!deleteMode_);
    confirmAction_->setVisible(deleteMode_);
    cancelAction_->setVisible(deleteMode_);
}

void CaseListPage::rebuildChips() {
    const auto& tabs = cases_.moduleTabs();
    std::vector<QString> names;
    for (const auto& tab : tabs)
        if (tab.isShow) names.push_back(QString::fromStdString(tab.showName));
    bool same = names.size() == chips_.size();
    for (std::size_t i = 0; same && i < names.size(); ++i) same = chips_[i]->text() == names[i];
    if (!same) {
        for (auto* c : chips_) c->deleteLater();
        chips_.clear();
        while (chipLayout_->count() > 0) delete chipLayout_->takeAt(0);
        // A chip's index is its position among all the controller's chips, hidden ones included.
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            if (!tabs[i].isShow) continue;
            const int index = int(i);
            auto* c = ui::AppButton::withText(QString::fromStdString(tabs[i].showName), ui::uiFont(ctx_, 14),
                                              ui::kGrey, [this, index] { selectCaseModuleTab(index); }, chipRow_);
            c->setObjectName(QStringLiteral("chip_") + c->text());
            c->setProperty("tabIndex", index);
            c->label()->setContentsMargins(ui::px(ctx_, 14), 0, ui::px(ctx_, 14), 0);
            c->setFixedHeight(ui::px(ctx_, 28));
            c->setFill(ctx_.theme().scheme.primaryContainer, ui::px(ctx_, 15));
            chips_.push_back(c);
            chipLayout_->addWidget(c);
        }
        chipLayout_->addStretch(1);
    }
    paintChips();
}

void CaseListPage::paintChips() {
    const AppTheme& t = ctx_.theme();
    const QColor other = t.dark ? QColor(Qt::white) : QColor::fromRgba(0xFF515151);
    const auto& tabs = cases_.moduleTabs();
    // The chip the controller marks (a sign-in marks 笔记) is the one a search reloads.
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].isSelected) selectedTabIndex_ = int(i);
    for (auto* c : chips_) {
        const int index = c->property("tabIndex").toInt();
        const bool selected = index < int(tabs.size()) && tabs[std::size_t(index)].isSelected;
        setLabelColour(c, selected ? t.scheme.primary : other);
        c->setOutline(selected ? t.scheme.primary : QColor(), selected ? 1 : 0, ui::px(ctx_, 15));
    }
}

void CaseListPage::showRows() {
    std::vector<CaseListView::Row> rows;
    rows.reserve(cases_.shownCases().size());
    for (const auto& r : cases_.shownCases()) rows.push_back({buildCaseCard(r), r.caseId});
    list_->setRows(std::move(rows));
    list_->setHasMore(!allRowsHeld());
    list_->setEmptyText(cases_.listError().isEmpty() ? QStringLiteral("暂无数据～")
                                                     : QStringLiteral("案例列表读取失败：") + cases_.listError());
}

bool CaseListPage::allRowsHeld() const {
    const auto& page = cases_.currentPage();
    return std::int64_t(page.list.size()) >= page.totalRowCount;
}

void CaseListPage::setSelection(std::set<std::int64_t> ids) {
    selected_ = std::move(ids);
    list_->setTicked(selected_);
}

// --- operations --------------------------------------------------------------------------------------

records::CaseListQuery CaseListPage::queryFor(int pageNo, const QString& search) const {
    records::CaseListQuery q;
    q.createdTm = cases_.createdTm();
    q.pageNo = pageNo;
    q.pageSize = kPageSize;
    q.dataType = cases_.dataType();
    q.wenShi = search.toStdString();
    return q;
}

void CaseListPage::onCaseSearch(const QString& text) {
    logValue("Search query: " + text.toStdString());
    selectCaseModuleTab(selectedTabIndex_);
}

void CaseListPage::startListing(const QString& search) {
    requestedPageNo_ = 1;
    listedSearch_ = search;
    // What the user sees ticked is what a later 确定删除 deletes: a new list starts without ticks.
    setSelection({});
    list_->resetNoMore();
}

// The chip, its rows, the paging and the search text of the list change only when the new listing has
// come: a tap whose request fails leaves the chip selected before over its own rows (the client has
// said why), never another method's chip over them.
void CaseListPage::selectCaseModuleTab(int index) {
    const auto& tabs = cases_.moduleTabs();
    if (index < 0 || index >= int(tabs.size())) return;
    const auto flags = records::moduleRequestFlags(tabs[std::size_t(index)].showName);
    ++queryGeneration_;
    const QString search = search_->text();
    records::CaseListQuery query = queryFor(1, search);
    query.dataType = flags.dataType;
    QPointer<CaseListPage> self(this);
    cases_.loadCaseList(query, index, [self, search, hadRows = !cases_.currentPage().list.empty()] {
        if (!self) return;
        self->startListing(search);
        if (hadRows) self->list_->scrollToTop(kScrollTopMs);
    });
}

void CaseListPage::refreshCases() {
    QTimer::singleShot(kListDelayMs, this, [this] {
        ++queryGeneration_;
        setSelection({});
        const QString search = search_->text();
        QPointer<CaseListPage> self(this);
        cases_.loadCaseList(
            queryFor(1, search), std::nullopt,
            [self, search] {
                if (self) self->startListing(search);
            },
            [self](const records::ResponseEnvelope<records::CasePage>& e) {
                if (!self) return;
                // The header reports what happened, once the server has answered.
                self->list_->finishRefresh(e.code == 200 ? QStringLiteral("刷新成功") : QStringLiteral("刷新失败"));
            });
    });
}

void CaseListPage::loadMoreCases() {
    QTimer::singleShot(kListDelayMs, this, [this] {
        // Every row of the listing is here already: nothing to ask for.
        if (allRowsHeld()) return list_->finishLoadNoMore();
        const int next = requestedPageNo_ + 1;
        const std::uint64_t generation = queryGeneration_;
        QPointer<CaseListPage> self(this);
        // The next page of the rows shown, not of a text typed in the box since and never listed.
        cases_.fetchCasePage(queryFor(next, listedSearch_), [self, next, generation](const records::ResponseEnvelope<records::CasePage>& e) {
            if (!self) return;
            if (generation != self->queryGeneration_) return self->list_->finishLoad(QString());
            // A failed load leaves the page number where it was, so the next pull asks for the same page.
            if (e.code != 200 || !e.data) return self->list_->finishLoad(QStringLiteral("加载失败"));
            self->requestedPageNo_ = next;
            // A page that brought rows shows nothing; "没有更多" waits for a pull past the last page.
            if (e.data->list.empty()) return self->list_->finishLoadNoMore();
            self->list_->finishLoad(QString());
        });
    });
}

void CaseListPage::openCaseFromList(int row) {
    const auto& shown = cases_.shownCases();
    if (row < 0 || row >= int(shown.size())) return;
    const CaseRoute to = caseRouteOf(shown[std::size_t(row)], row);
    if (AppRouter* r = ctx_.router()) r->pushNamed(to.route, to.args);
}

void CaseListPage::enterDeleteMode() {
    deleteMode_ = true;
    setSelection({});
    list_->setTickMode(true);
    updateActions();
}

void CaseListPage::leaveDeleteMode() {
    deleteMode_ = false;
    setSelection({});
    list_->setTickMode(false);
    updateActions();
}

void CaseListPage::toggleCaseSelection(int row, bool ticked) {
    const auto& shown = cases_.shownCases();
    if (row < 0 || row >= int(shown.size())) return;
    auto ids = selected_;
    if (ticked) ids.insert(shown[std::size_t(row)].caseId);
    else ids.erase(shown[std::size_t(row)].caseId);
    setSelection(std::move(ids));
}

ui::ModalDialog* CaseListPage::showDeleteCasesDialog() {
    auto* dialog = new ui::ModalDialog(this, ctx_, QStringLiteral("提示"), true);
    dialog->setObjectName(QStringLiteral("deleteCasesDialog"));
    dialog->addMessage(QStringLiteral("确定删除所选案例吗？"));
    QPointer<CaseListPage> self(this);
    dialog->addAction(QStringLiteral("取消"), ui::kGrey, [](ui::ModalDialog& d) { d.finish(false); });
    dialog->addAction(QStringLiteral("确定删除"), kRed, [self](ui::ModalDialog& d) {
        if (self) self->confirmDeleteSelected();
        d.finish(true);
    });
    dialog->show();
    return dialog;
}

void CaseListPage::confirmDeleteSelected() {
    std::string ids;
    for (auto id : selected_) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    logValue("==========del============{" + ids + "}");
    // The rows go when the server confirms; a refused deletion leaves them where they were.
    cases_.deleteSelectedCases(selected_);
    deleteMode_ = false;
    setSelection({});
    list_->setTickMode(false);
    updateActions();
}

}  // namespace norvak::cases
