#pragma once
// The home screen's 案例 entry: a search box, the method chips and the list of saved cases, ten at a time,
// with pull-to-refresh, paging, a delete mode with tick boxes, and the way to the export page. A signed-out
// user sees only the way to the sign-in page. The list's state lives in the shared case list controller;
// the page keeps its paging counter, the search text, the delete mode and the ticks.
#include <cstdint>
#include <set>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "records/case_list.h"
#include "shell/Routes.h"

class QHBoxLayout;
class QLineEdit;
class QStackedWidget;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class AppButton;
class ModalDialog;
class TitleBar;
}  // namespace norvak::ui

namespace norvak::cases {

class BijiController;
class CaseListView;

// Where a row opens: the method's chart page with {"isNavigated": true, "id", "index"}, a note in the note
// editor with {"id", "index"}, anything else an empty note editor.
struct CaseRoute {
    QString route;
    RouteArgs args;
};
CaseRoute caseRouteOf(const records::CaseRecord& record, int row);

class CaseListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;

    CaseListPage(AppContext& ctx, BijiController& cases, QWidget* parent = nullptr);

    // The operations of the screen, in the order a user meets them.
    void onCaseSearch(const QString& text);
    void selectCaseModuleTab(int index);
    void refreshCases();
    void loadMoreCases();
    void openCaseFromList(int row);
    void enterDeleteMode();
    void leaveDeleteMode();
    void toggleCaseSelection(int row, bool ticked);
    ui::ModalDialog* showDeleteCasesDialog();
    void confirmDeleteSelected();

    bool isSignedIn() const;
    bool deleteMode() const { return deleteMode_; }
    const std::set<std::int64_t>& selectedCaseIds() const { return selected_; }
    int requestedPageNo() const { return requestedPageNo_; }
    int selectedTabIndex() const { return selectedTabIndex_; }
    QLineEdit* searchField() const { return search_; }
    CaseListView* listView() const { return list_; }
    ui::AppButton* chip(int index) const;
    int chipCount() const { return int(chips_.size()); }
    ui::AppButton* action(const QString& text) const;

private:
    void rebuildChips();
    void paintChips();
    void showRows();
    void updateBody();
    void updateActions();
    void setSelection(std::set<std::int64_t> ids);
    records::CaseListQuery queryFor(int pageNo, const QString& search) const;
    // A page 1 has replaced the rows: paging, search text and ticks belong to it from now on.
    void startListing(const QString& search);
    bool allRowsHeld() const;

    AppContext& ctx_;
    BijiController& cases_;
    ui::TitleBar* bar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* chipRow_ = nullptr;
    QHBoxLayout* chipLayout_ = nullptr;
    std::vector<ui::AppButton*> chips_;
    CaseListView* list_ = nullptr;
    ui::AppButton* noteAction_ = nullptr;
    ui::AppButton* exportAction_ = nullptr;
    ui::AppButton* deleteAction_ = nullptr;
    ui::AppButton* confirmAction_ = nullptr;
    ui::AppButton* cancelAction_ = nullptr;

    int requestedPageNo_ = 1;
    int selectedTabIndex_ = 0;
    bool deleteMode_ = false;
    std::set<std::int64_t> selected_;
    QString listedSearch_;  // the search text of the rows shown (of the last page 1 taken)
    // Grows with every chip, search and refresh: a load answered after a newer query started changes
    // nothing of the page.
    std::uint64_t queryGeneration_ = 0;
};

}  // namespace norvak::cases
