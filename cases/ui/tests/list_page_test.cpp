// The case list page inside the running application: against the local case server (paging, chips,
// search, opening every method's case on its own page, ticking and deleting), and against a canned peer
// for the answers the real server never gives (a refused deletion, a failed refresh or load).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "FakePlatform.h"
#include "RunningApp.h"
#include "TextFit.h"
#include "cases/BijiController.h"
#include "cases_ui/CaseListPage.h"
#include "cases_ui/CaseListView.h"
#include "chartkit/CaseSaveFlow.h"
#include "chartkit/CaseTextField.h"
#include "client/ClientModule.h"
#include "shell/Routes.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
namespace nt = norvak::testing;
using norvak::cases::CaseListPage;
using norvak::cases::CaseListView;
using norvak::records::Json;
using norvak::testing::RunningApp;
using norvak::testing::waitFor;

namespace {

constexpr std::int64_t k20240710_2133 = 1720618380000;

Json liuYaoInfo() {
    return Json::parse(R"({"id":0,"dry":[],"shi":"","time":1720618380000,"type":1,"timet":1,)"
                       R"("yaoarr":[1,1,1,1,1,1],"dyaoarr":[0,0,0,0,0,1],"guazhu1":[],"guazhu2":[]})");
}

// A valid stored case of every method code, with the summary its card shows.
struct MethodCase {
    int code;
    const char* chip;
    const char* route;
    Json caseInfo;  // null for a note
    const char* summary;
};
const std::vector<MethodCase>& methodCases() {
    static const std::vector<MethodCase> cases{
        {0, "笔记", "/biji_detail/biji_detail", nullptr, "笔记题"},
        {1, "六爻", "/liuyao/detail", liuYaoInfo(), "2024-07-10 21:33 乾为天之天风姤"},
        {2, "六壬", "/liuren/detail",
         Json::parse(R"({"id":0,"sc":0,"yj":5,"dry":[],"shi":"","time":1720618380000,"type":1,"guiren":1,)"
                     R"("paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})"),
         "2024-07-10 21:33"},
        {3, "梅花", "/meihua/detail",
         Json::parse(R"({"dy":1,"id":0,"n1":0,"n2":0,"n3":0,"sc":0,"sg":"1","xg":"1","dyl":[],"shi":"",)"
                     R"("time":"1720618380000","type":1})"),
         "时间排盘 地雷复之震为雷"},
        {4, "奇门", "/qimen/detail",
         Json::parse(R"({"id":0,"ext":{"emptyType":0,"attachType":0},"shi":"","time":1720618380000,"juType":2,)"
                     R"("dateStr":"2024-07-10 21:33:00","guazhu1":[],"guazhu2":[],"panType":1,"selectJu":0,)"
                     R"("horseType":0,"attachType":0})"),
         "2024-07-10 21:33"},
        {5, "八字", "/bazi/detail", Json::parse(R"({"id":0,"xb":"1","shi":"","name":"","time":1720618380000})"),
         "八字之问"},
        {6, "金口", "/jinkou/detail",
         Json::parse(R"({"id":0,"df":0,"gr":1,"th":2,"sc":0,"yj":0,"dry":[],"shi":"","time":1720618380000,"type":1,)"
                     R"("guiren":1,"paiban":3,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})"),
         "金口之问"},
    };
    return cases;
}
std::string questionOf(const MethodCase& m) {
    return m.code == 0 ? "笔记题" : m.code == 5 ? "八字之问" : m.code == 6 ? "金口之问" : std::string(m.chip) + "之问";
}

class CaseLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(nt::sharedCaseServer().started()); }

    static CaseListPage* open(RunningApp& app) { return qobject_cast<CaseListPage*>(app.openCases()); }
    static cases::BijiController& list(RunningApp& app) { return cases::sharedBijiController(app.ctx()); }

    // The page of stored case `id`, opened as its row in the list opens it.
    static QWidget* openCase(RunningApp& app, const char* route, std::int64_t id) {
        RouteArgs args = RouteArgs::object();
        args["isNavigated"] = true;
        args["id"] = id;
        args["index"] = 0;
        return app.router().pushNamed(QString::fromUtf8(route), args);
    }
    // The page's line saying why it shows no chart, once it is shown; null when it never is.
    static QLabel* shownRefusal(QWidget* page) {
        QLabel* line = nullptr;
        waitFor([&] {
            line = page->findChild<QLabel*>(QStringLiteral("caseRefusalLine"));
            return line && line->isVisibleTo(page);
        });
        return line && line->isVisibleTo(page) ? line : nullptr;
    }

    static int chipIndex(CaseListPage* page, const char* word) {
        for (int i = 0; i < page->chipCount(); ++i)
            if (page->chip(i)->text() == QString::fromUtf8(word)) return i;
        return -1;
    }
    // Taps a chip and waits for its page 1.
    static bool showChip(RunningApp& app, CaseListPage* page, const char* word, std::size_t rows) {
        const int i = chipIndex(page, word);
        if (i < 0) return false;
        page->chip(i)->click();
        return waitFor([&] {
            const auto& shown = list(app).shownCases();
            if (shown.size() != rows) return false;
            for (const auto& r : shown)
                if (r.dataType != records::moduleRequestFlags(word).dataType) return false;
            return page->listView()->rowCount() == int(rows);
        });
    }
    static void tapRow(CaseListPage* page, int row) {
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, page->listView()->cardRect(row).center());
        QApplication::processEvents();
    }
    static bool pageShowsText(QWidget* page, const QString& text) {
        for (auto* e : page->findChildren<QPlainTextEdit*>())
            if (e->toPlainText() == text) return true;
        return false;
    }
};

}  // namespace

TEST_F(CaseLibrary, PagesChipsSearchAndEachMethodsCaseOnItsOwnPage) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "lib1@example.com"));
    for (int i = 0; i < 25; ++i) ASSERT_GT(nt::saveCase(app.env(), 1, "问事" + std::to_string(i), "", liuYaoInfo()), 0);
    for (const MethodCase& m : methodCases()) {
        if (m.code != 1) {
            ASSERT_GT(nt::saveCase(app.env(), m.code, questionOf(m), m.code == 0 ? "笔记正文" : "", m.caseInfo), 0);
        }
    }
    CaseListPage* page = open(app);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isSignedIn());
    CaseListView* view = page->listView();

    // Pages of ten: pulls ask for pages 2 and 3 and say nothing; the pull after the last page says there
    // is no more, and that stays until another list is asked for.
    ASSERT_TRUE(showChip(app, page, "六爻", 10));
    EXPECT_EQ(view->row(0).card.summary, "2024-07-10 21:33 乾为天之天风姤");
    EXPECT_EQ(view->row(0).card.second, "占问：问事24");
    const std::pair<int, std::size_t> pulls[] = {{2, 20}, {3, 25}};
    for (const auto& [pageNo, rows] : pulls) {
        view->pullToLoad();
        ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::Done; }));
        EXPECT_EQ(view->footerText(), QString());
        EXPECT_EQ(page->requestedPageNo(), pageNo);
        EXPECT_EQ(list(app).shownCases().size(), rows);
        EXPECT_EQ(view->rowCount(), int(rows));
        ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::Idle; }));
    }
    EXPECT_EQ(view->footerText(), QString());
    view->pullToLoad();
    ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::NoMore; }));
    EXPECT_EQ(view->footerText(), QStringLiteral("没有更多"));
    EXPECT_EQ(page->requestedPageNo(), 3);
    EXPECT_EQ(view->rowCount(), 25);
    QTest::qWait(1200);
    EXPECT_EQ(view->footerText(), QStringLiteral("没有更多"));
    nt::shoot(app.window.get(), QStringLiteral("case_list_liuyao_light.png"));

    // Search within the chip: the box's text goes with the request.
    page->searchField()->setText(QStringLiteral("问事1"));
    QTest::keyClick(page->searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return list(app).currentPage().totalRowCount == 11; }));  // 问事1, 问事10 … 问事19
    EXPECT_EQ(view->rowCount(), 10);
    for (const auto& r : list(app).shownCases()) EXPECT_EQ(r.wenShi.rfind("问事1", 0), 0u) << r.wenShi;
    EXPECT_EQ(page->requestedPageNo(), 1);
    EXPECT_EQ(view->footerState(), CaseListView::Pull::Idle);  // a new list may be pulled again
    // The box's ⊗ brings the chip's whole list back, without a search key.
    auto* clear = page->searchField()->findChild<QAbstractButton*>();
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    ASSERT_TRUE(waitFor([&] { return page->searchField()->text().isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return list(app).currentPage().totalRowCount == 25; }));
    EXPECT_EQ(view->rowCount(), 10);
    EXPECT_EQ(page->requestedPageNo(), 1);

    // Every method under its chip, its card drawn from its stored inputs, opened on its own page.
    for (const MethodCase& m : methodCases()) {
        SCOPED_TRACE(m.chip);
        ASSERT_TRUE(showChip(app, page, m.chip, m.code == 1 ? 10 : 1));
        EXPECT_EQ(view->row(0).card.summary, m.summary);
        if (m.code == 3) nt::shoot(app.window.get(), QStringLiteral("case_list_meihua_light.png"));
        const std::int64_t id = list(app).shownCases()[0].caseId;
        const QString question = QString::fromStdString(m.code == 1 ? "问事24" : questionOf(m));
        tapRow(page, 0);
        EXPECT_EQ(app.router().currentRoute(), QString::fromUtf8(m.route));
        RouteArgs expected = RouteArgs::object();
        if (m.code != 0) expected["isNavigated"] = true;
        expected["id"] = id;
        expected["index"] = 0;
        EXPECT_EQ(app.router().currentArguments(), expected);
        // Each method's page shows the case, recast from the stored inputs.
        EXPECT_FALSE(app.ctx().routes().find(QString::fromUtf8(m.route))->placeholder) << m.route;
        EXPECT_TRUE(waitFor([&] { return pageShowsText(app.router().currentPage(), question); }));
        app.router().pop();
        QTest::qWait(50);
    }
}

TEST_F(CaseLibrary, TickedRowsAreTheOnesDeleted) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "lib2@example.com"));
    for (int i = 0; i < 5; ++i) nt::saveCase(app.env(), 1, "删" + std::to_string(i), "", liuYaoInfo());
    nt::saveCase(app.env(), 2, "六壬之问", "", methodCases()[2].caseInfo);
    CaseListPage* page = open(app);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(showChip(app, page, "六爻", 5));
    CaseListView* view = page->listView();

    page->action(QStringLiteral("删除案例"))->click();
    EXPECT_TRUE(page->deleteMode());
    EXPECT_TRUE(page->action(QStringLiteral("确定删除"))->isVisible());
    EXPECT_FALSE(page->action(QStringLiteral("删除案例"))->isVisible());
    EXPECT_FALSE(page->action(QStringLiteral("写笔记"))->isVisible());
    auto tick = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->tickRect(row).center());
        QApplication::processEvents();
    };
    const auto& shown = list(app).shownCases();
    const std::int64_t first = shown[0].caseId, third = shown[2].caseId;
    tick(0);
    tick(2);
    EXPECT_EQ(page->selectedCaseIds(), (std::set<std::int64_t>{first, third}));
    // Another chip, a search or leaving the mode drops the ticks: a later 确定删除 deletes only what is seen.
    ASSERT_TRUE(showChip(app, page, "六壬", 1));
    EXPECT_TRUE(page->selectedCaseIds().empty());
    EXPECT_TRUE(page->deleteMode());
    ASSERT_TRUE(showChip(app, page, "六爻", 5));
    tick(0);
    page->leaveDeleteMode();
    EXPECT_TRUE(page->selectedCaseIds().empty());
    page->enterDeleteMode();
    tick(0);
    tick(2);
    nt::shoot(app.window.get(), QStringLiteral("case_list_delete_mode.png"));

    // 取消 keeps the mode and the ticks; 确定删除 deletes them once the server confirms.
    page->action(QStringLiteral("确定删除"))->click();
    auto* dialog = app.window->findChild<ui::ModalDialog*>(QStringLiteral("deleteCasesDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), QStringLiteral("提示"));
    dialog->action(QStringLiteral("取消"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(page->deleteMode());
    EXPECT_EQ(page->selectedCaseIds().size(), 2u);
    ui::ModalDialog* confirm = page->showDeleteCasesDialog();
    confirm->action(QStringLiteral("确定删除"))->click();
    EXPECT_FALSE(page->deleteMode());
    EXPECT_TRUE(page->selectedCaseIds().empty());
    ASSERT_TRUE(waitFor([&] { return view->rowCount() == 3; }));
    for (const auto& r : list(app).shownCases()) {
        EXPECT_NE(r.caseId, first);
        EXPECT_NE(r.caseId, third);
    }
    page->refreshCases();
    ASSERT_TRUE(waitFor([&] { return view->headerState() == CaseListView::Pull::Done; }));
    EXPECT_EQ(view->headerText(), QStringLiteral("刷新成功"));
    EXPECT_EQ(view->rowCount(), 3);
}

TEST(CaseListPeer, RefusedDeletionKeepsRowsAndRefreshReportsTheReply) {
    nt::CannedHttpServer peer;
    auto pageOf = [](int pageNo, int total, std::initializer_list<int> ids) {
        std::string list;
        for (int id : ids)
            list += (list.empty() ? "" : ",") + std::string(R"({"pageNo":1,"pageSize":10,"caseId":)") + std::to_string(id) +
                    R"(,"userId":1,"dataType":1,"wenShi":"问)" + std::to_string(id) + R"(","caseInfo":)" + liuYaoInfo().dump() +
                    R"(,"createdTm":1,"updatedTm":1})";
        return QByteArray::fromStdString(R"({"code":200,"msg":"ok","data":{"pageNo":)" + std::to_string(pageNo) +
                                         R"(,"totalPage":3,"rowCntPerPage":10,"totalRowCount":)" + std::to_string(total) +
                                         R"(,"list":[)" + list + "]}}");
    };
    peer.body = pageOf(1, 30, {1, 2, 3});
    RunningApp app(peer.root());
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    auto* page = qobject_cast<CaseListPage*>(app.openCases());
    ASSERT_NE(page, nullptr);
    CaseListView* view = page->listView();
    page->selectCaseModuleTab(0);
    ASSERT_TRUE(waitFor([&] { return view->rowCount() == 3; }));

    // A refused deletion keeps the rows.
    page->enterDeleteMode();
    page->toggleCaseSelection(1, true);
    peer.body = R"({"code":500,"msg":"删除失败"})";
    page->confirmDeleteSelected();
    ASSERT_TRUE(waitFor([&] { return app.toasts.contains(QStringLiteral("删除失败")); }));
    EXPECT_EQ(view->rowCount(), 3);
    EXPECT_EQ(cases::sharedBijiController(app.ctx()).currentPage().list.size(), 3u);

    // Refresh and load say what the server answered, and only once it has.
    const auto settle = [&](CaseListView::Pull (CaseListView::*state)() const) {
        EXPECT_TRUE(waitFor([&] { return (view->*state)() == CaseListView::Pull::Done; }));
    };
    page->refreshCases();
    settle(&CaseListView::headerState);
    EXPECT_EQ(view->headerText(), QStringLiteral("刷新失败"));
    peer.body = R"({"code":500,"msg":"忙"})";
    page->loadMoreCases();
    settle(&CaseListView::footerState);
    EXPECT_EQ(view->footerText(), QStringLiteral("加载失败"));
    EXPECT_EQ(page->requestedPageNo(), 1);  // the next pull asks for page 2 again
    ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::Idle; }));
    peer.body = pageOf(2, 30, {4, 5});
    page->loadMoreCases();
    settle(&CaseListView::footerState);
    EXPECT_EQ(view->footerText(), QString());
    EXPECT_EQ(page->requestedPageNo(), 2);
    EXPECT_EQ(view->rowCount(), 5);
    ASSERT_TRUE(waitFor([&] { return view->headerState() == CaseListView::Pull::Idle; }));
    peer.silent = true;
    view->pullToRefresh();
    EXPECT_TRUE(waitFor([&] { return view->headerText() == QStringLiteral("刷新中..."); }));

    // Signing out empties the list and leaves only the way to the sign-in page.
    client::ensureServerServices(app.ctx()).users->clearToken();
    QApplication::processEvents();
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_FALSE(page->isSignedIn());
    EXPECT_EQ(page->findChild<QStackedWidget*>()->currentIndex(), 0);
    EXPECT_NE(page->findChild<ui::AppButton*>(QStringLiteral("loginButton")), nullptr);
}

// A chip tap, a search or a refresh whose request fails (the server down, or refusing) changes nothing:
// the chip selected before stays selected over its own rows and their paging, the user is told why, and
// the next pull-up continues the rows shown rather than a search that never came.
TEST(CaseListPeer, AFailedChipSearchOrRefreshLeavesTheChipOverItsOwnRows) {
    // Twenty-five cases of every method, ten a page, the page's rows of the method asked for.
    auto answer = [](const nt::CannedRequest& req) {
        if (!req.path.endsWith("/qeloCase/getQeloCaseList")) return QByteArray(R"({"code":200,"msg":"ok","data":1})");
        const Json q = Json::parse(req.body.toStdString());
        const int code = q.value("dataType", 0), pageNo = q.value("pageNo", 1);
        Json list = Json::array();
        for (int id = (pageNo - 1) * 10 + 1; id <= std::min(25, pageNo * 10); ++id)
            list.push_back({{"pageNo", 1}, {"pageSize", 10}, {"caseId", code * 100 + id}, {"userId", 1},
                            {"dataType", code}, {"wenShi", "问" + std::to_string(id)}, {"duanYu", ""},
                            {"caseInfo", methodCases()[std::size_t(code)].caseInfo}, {"createdTm", 1}, {"updatedTm", 1}});
        Json page = {{"pageNo", pageNo}, {"totalPage", 3}, {"rowCntPerPage", 10}, {"totalRowCount", 25}, {"list", list}};
        return QByteArray::fromStdString(Json{{"code", 200}, {"msg", "ok"}, {"data", page}}.dump());
    };
    const struct {
        const char* what;
        bool down;  // else the server answers every request with a refusal
    } failures[] = {{"server down", true}, {"server refusing", false}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        auto peer = std::make_unique<nt::CannedHttpServer>();
        peer->respond = answer;
        RunningApp app(peer->root());
        client::ensureServerServices(app.ctx()).users->saveToken("tok");
        auto* page = qobject_cast<CaseListPage*>(app.openCases());
        ASSERT_NE(page, nullptr);
        auto& cases = cases::sharedBijiController(app.ctx());
        CaseListView* view = page->listView();
        page->selectCaseModuleTab(0);  // 六爻, and its second page
        ASSERT_TRUE(waitFor([&] { return view->rowCount() == 10; }));
        page->loadMoreCases();
        ASSERT_TRUE(waitFor([&] { return view->rowCount() == 20 && page->requestedPageNo() == 2; }));

        const auto unchanged = [&](const char* after) {
            SCOPED_TRACE(after);
            ASSERT_EQ(page->chip(0)->text(), QStringLiteral("六爻"));
            for (int i = 0; i < int(cases.moduleTabs().size()); ++i)
                EXPECT_EQ(cases.moduleTabs()[std::size_t(i)].isSelected, i == 0) << i;
            EXPECT_EQ(page->selectedTabIndex(), 0);
            EXPECT_EQ(cases.dataType(), 1);
            EXPECT_EQ(view->rowCount(), 20);
            ASSERT_EQ(cases.shownCases().size(), 20u);
            for (const auto& r : cases.shownCases()) EXPECT_EQ(r.dataType, 1);
            EXPECT_EQ(page->requestedPageNo(), 2);
        };
        const auto told = [&](const std::function<void()>& act) {
            const auto before = app.toasts.size();
            act();
            return waitFor([&] { return app.toasts.size() > before; });
        };
        if (failure.down) peer.reset();
        else peer->respond = [](const nt::CannedRequest&) { return QByteArray(R"({"code":500,"msg":"服务忙"})"); };

        ASSERT_TRUE(told([&] { page->chip(1)->click(); }));  // 六壬
        QTest::qWait(50);
        unchanged("a chip");
        EXPECT_EQ(view->emptyText(), QStringLiteral("暂无数据～"));  // the 六爻 rows were read well
        nt::shoot(app.window.get(), QStringLiteral("case_list_failed_switch_%1.png")
                                        .arg(failure.down ? QStringLiteral("down") : QStringLiteral("refused")));
        if (!failure.down) {
            EXPECT_EQ(app.toasts.back(), QStringLiteral("服务忙"));
        }
        ASSERT_TRUE(told([&] {
            page->searchField()->setText(QStringLiteral("问1"));
            QTest::keyClick(page->searchField(), Qt::Key_Return);
        }));
        QTest::qWait(50);
        unchanged("a search");
        page->refreshCases();
        ASSERT_TRUE(waitFor([&] { return view->headerState() == CaseListView::Pull::Done; }));
        EXPECT_EQ(view->headerText(), QStringLiteral("刷新失败"));
        unchanged("a refresh");
        if (failure.down) continue;

        // Back up: the pull-up asks for page 3 of the 六爻 rows shown, unfiltered; a tap on 六壬 switches.
        peer->requests.clear();
        peer->respond = answer;
        page->loadMoreCases();
        ASSERT_TRUE(waitFor([&] { return view->rowCount() == 25; }));
        ASSERT_EQ(peer->requests.size(), 1u);
        const Json asked = Json::parse(peer->requests[0].body.toStdString());
        EXPECT_EQ(asked["pageNo"], 3);
        EXPECT_EQ(asked["dataType"], 1);
        EXPECT_EQ(asked["wenShi"], "");
        page->chip(1)->click();
        ASSERT_TRUE(waitFor([&] { return cases.dataType() == 2 && view->rowCount() == 10; }));
        EXPECT_TRUE(cases.moduleTabs()[1].isSelected);
        EXPECT_FALSE(cases.moduleTabs()[0].isSelected);
        EXPECT_EQ(page->selectedTabIndex(), 1);
        EXPECT_EQ(page->requestedPageNo(), 1);
        for (const auto& r : cases.shownCases()) EXPECT_EQ(r.dataType, 2);
        EXPECT_EQ(Json::parse(peer->requests.back().body.toStdString())["wenShi"], "问1");
    }
}

// A listing too large for the client is an error the list states, not an empty list.
TEST(CaseListPeer, AnUnreadableListSaysWhy) {
    nt::CannedHttpServer peer;
    peer.body = QByteArray(33 << 20, ' ');  // beyond the client's bound on a reply
    RunningApp app(peer.root());
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    auto* page = qobject_cast<CaseListPage*>(app.openCases());
    ASSERT_NE(page, nullptr);
    CaseListView* view = page->listView();
    EXPECT_EQ(view->emptyText(), QStringLiteral("暂无数据～"));
    page->selectCaseModuleTab(0);
    ASSERT_TRUE(waitFor([&] { return app.toasts.contains(QStringLiteral("返回的数据过大，无法读取")); }));
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->emptyText(), QStringLiteral("案例列表读取失败：返回的数据过大，无法读取"));
    nt::shoot(app.window.get(), QStringLiteral("case_list_unreadable.png"));

    peer.body = R"({"code":200,"msg":"ok","data":{"pageNo":1,"totalPage":0,"rowCntPerPage":10,"totalRowCount":0,"list":[]}})";
    page->selectCaseModuleTab(0);
    ASSERT_TRUE(waitFor([&] { return view->emptyText() == QStringLiteral("暂无数据～"); }));
}

// A first page that the window shows whole does not scroll; one wheel turn down over it loads page 2,
// and the footer says nothing before the turn nor after the page arrived.
TEST(CaseListPeer, AWheelTurnOverAShortFirstPageLoadsTheNext) {
    nt::CannedHttpServer peer;
    auto pageOf = [](int pageNo, int from, int to) {
        std::string list;
        for (int id = from; id <= to; ++id)
            list += (list.empty() ? "" : ",") + std::string(R"({"pageNo":1,"pageSize":10,"caseId":)") + std::to_string(id) +
                    R"(,"userId":1,"dataType":0,"wenShi":"笔记)" + std::to_string(id) + R"(","duanYu":"",)" +
                    R"("createdTm":1,"updatedTm":1})";
        return QByteArray::fromStdString(R"({"code":200,"msg":"ok","data":{"pageNo":)" + std::to_string(pageNo) +
                                         R"(,"totalPage":3,"rowCntPerPage":10,"totalRowCount":25,"list":[)" + list + "]}}");
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        RunningApp app(peer.root(), dark);
        app.window->resize(1600, 1000);
        client::ensureServerServices(app.ctx()).users->saveToken("tok");
        auto* page = qobject_cast<CaseListPage*>(app.openCases());
        ASSERT_NE(page, nullptr);
        CaseListView* view = page->listView();
        peer.body = pageOf(1, 1, 10);
        page->chip(page->chipCount() - 1)->click();  // 笔记
        ASSERT_TRUE(waitFor([&] { return view->rowCount() == 10; }));
        QTest::qWait(100);
        ASSERT_EQ(view->verticalScrollBar()->maximum(), 0);  // the ten cards fit
        EXPECT_EQ(view->footerText(), QString());
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        nt::shoot(app.window.get(), QStringLiteral("case_list_short_page_%1_before_wheel.png").arg(theme));

        peer.requests.clear();
        peer.body = pageOf(2, 11, 20);
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        QWheelEvent turn(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &turn);
        ASSERT_TRUE(waitFor([&] { return view->rowCount() == 20; }));
        // One request, for the next page; a first page's asked for before it (the list's opening, the
        // chip) may reach the peer only now on a busy machine.
        std::vector<int> asked;
        std::string askedText;
        for (const auto& r : peer.requests)
            if (Json body = Json::parse(r.body.toStdString()); body["pageNo"] != 1) {
                asked.push_back(body["pageNo"].get<int>());
                askedText += std::to_string(asked.back()) + " ";
            }
        ASSERT_EQ(asked.size(), 1u) << "pages asked for after the wheel turn: " << askedText;
        EXPECT_EQ(asked[0], 2);
        EXPECT_EQ(page->requestedPageNo(), 2);
        ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::Done; }));
        EXPECT_EQ(view->footerText(), QString());
        nt::shoot(app.window.get(), QStringLiteral("case_list_short_page_%1_after_wheel.png").arg(theme));

        // Down to the end: the last page comes, and only a turn past it says there is no more.
        ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::Idle; }));
        peer.body = pageOf(3, 21, 25);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        ASSERT_TRUE(waitFor([&] { return view->rowCount() == 25; }));
        ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::Idle; }));
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        EXPECT_EQ(view->footerText(), QString());
        QApplication::sendEvent(view->viewport(), &turn);
        ASSERT_TRUE(waitFor([&] { return view->footerState() == CaseListView::Pull::NoMore; }));
        EXPECT_EQ(view->footerText(), QStringLiteral("没有更多"));
        EXPECT_EQ(page->requestedPageNo(), 3);
        nt::shoot(app.window.get(), QStringLiteral("case_list_short_page_%1_no_more.png").arg(theme));
    }
}

TEST(CaseCardsShot, EveryMethodLightAndDark) {
    for (bool dark : {false, true}) {
        fakes::FakePlatform platform;
        AppContext ctx{platform.services()};
        ctx.setDarkTheme(dark);
        CaseListView view(ctx);
        std::vector<CaseListView::Row> rows;
        for (const MethodCase& m : methodCases()) {
            records::CaseRecord r;
            r.caseId = m.code + 1;
            r.dataType = m.code;
            r.wenShi = questionOf(m);
            r.duanYu = m.code == 0 || m.code == 3 || m.code == 5 ? "断语与反馈写在这里" : "";
            r.caseInfo = m.caseInfo;
            rows.push_back({cases::buildCaseCard(r), r.caseId});
        }
        records::CaseRecord damaged;
        damaged.caseId = 99;
        damaged.dataType = 1;
        damaged.wenShi = "参数损坏的案例";
        damaged.caseInfo = "not an object";
        rows.push_back({cases::buildCaseCard(damaged), 99});
        view.setRows(std::move(rows));
        view.setTickMode(dark);
        view.setTicked({2, 4});
        view.resize(1060, 700);
        view.show();
        nt::shoot(&view, dark ? QStringLiteral("case_cards_dark.png") : QStringLiteral("case_cards_light.png"));
    }
}

// A question of several lines is shown whole on every method's card, wherever the card puts it: as the
// summary (notes, 八字, 金口) or after "占问：". The card grows by the lines it adds, and each of its texts is
// drawn inside the card in the room it needs.
TEST(CaseCardsShot, AThreeLineQuestionShowsWholeOnEveryCard) {
    const std::string threeLines = "第一行：所问之事\n第二行：来意与背景\n第三行：想知道的结果";
    const std::string oneLine = "第一行：所问之事";
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        fakes::FakePlatform platform;
        AppContext ctx{platform.services()};
        ctx.setDarkTheme(dark);
        CaseListView view(ctx);
        std::vector<CaseListView::Row> rows;
        for (const std::string& question : {threeLines, oneLine}) {
            for (const MethodCase& m : methodCases()) {
                records::CaseRecord r;
                r.caseId = m.code + 1;
                r.dataType = m.code;
                r.wenShi = question;
                r.duanYu = m.code == 0 || m.code == 3 || m.code == 5 ? "断语一行" : "";
                r.caseInfo = m.caseInfo;
                rows.push_back({cases::buildCaseCard(r), r.caseId});
            }
        }
        // A question longer than the card is wide wraps onto the lines it needs.
        records::CaseRecord longQuestion;
        longQuestion.dataType = 6;
        for (int i = 0; i < 30; ++i) longQuestion.wenShi += "问事较长而无换行，";
        rows.push_back({cases::buildCaseCard(longQuestion), 99});
        view.setRows(std::move(rows));
        view.resize(1060, 1500);
        view.show();
        QApplication::processEvents();
        const int methods = int(methodCases().size());
        for (int row = 0; row < methods; ++row) {
            const cases::CaseCard& card = view.row(row).card;
            SCOPED_TRACE(view.row(row).card.summary);
            // The question's font: the summary's (16 pt) where it is the summary, else the lines' (14 pt).
            const bool isSummary = QString::fromStdString(card.summary).contains(QStringLiteral("第二行"));
            const QFontMetrics fm(ui::uiFont(ctx, isSummary ? 16 : 14));
            EXPECT_GE(view.cardRect(row).height() - view.cardRect(row + methods).height(), 2 * fm.height());
        }
        for (int row = 0; row < view.rowCount(); ++row) {
            const QRect card = view.cardRect(row);
            int below = card.top();
            for (const CaseListView::CardText& text : view.cardTexts(row)) {
                SCOPED_TRACE(text.text.toStdString());
                const QSize need = nt::neededRoom(text.font, text.text, text.rect.width());
                EXPECT_GE(text.rect.height(), need.height());
                EXPECT_TRUE(card.contains(text.rect));
                EXPECT_GE(text.rect.top(), below);  // below the text above it
                below = text.rect.bottom();
            }
        }
        nt::shoot(&view, dark ? QStringLiteral("case_cards_three_lines_dark.png")
                              : QStringLiteral("case_cards_three_lines_light.png"));
    }
}

// A saved 金口 case whose question has three lines, in the running window at its smallest size and
// larger, in both themes: its card shows the question whole as its summary.
TEST_F(CaseLibrary, AThreeLineJinKouQuestionInTheWindow) {
    for (bool dark : {false, true}) {
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        RunningApp app(nt::sharedCaseServer().root(), dark);
        ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "threelines-" + theme.toStdString() + "@example.com"));
        nt::saveCase(app.env(), 6, "问近期工作变动\n对方是否守约\n何时有结果", "", methodCases()[6].caseInfo);
        CaseListPage* page = open(app);
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(showChip(app, page, "金口", 1));
        for (const QSize size : {QSize(1280, 768), QSize(1600, 1000)}) {
            app.window->resize(size);
            QTest::qWait(100);
            const auto texts = page->listView()->cardTexts(0);
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts[0].text.count(QLatin1Char('\n')), 2);
            EXPECT_GE(texts[0].rect.height(), nt::neededRoom(texts[0].font, texts[0].text, texts[0].rect.width()).height());
            EXPECT_TRUE(page->listView()->cardRect(0).contains(texts[0].rect));
            nt::shoot(app.window.get(),
                      QStringLiteral("case_list_jinkou_three_lines_%1_%2.png").arg(theme).arg(size.width()));
        }
    }
}

TEST_F(CaseLibrary, DarkThemeList) {
    RunningApp app(nt::sharedCaseServer().root(), true);
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "dark1@example.com"));
    for (int i = 0; i < 4; ++i) nt::saveCase(app.env(), 3, "梅花之问" + std::to_string(i), "断语", methodCases()[3].caseInfo);
    CaseListPage* page = open(app);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(showChip(app, page, "梅花", 4));
    // The selected chip is drawn in the dark theme's primary (lilac), outline and label; every chip sits
    // on the colour scheme's primary container, as the cards below do.
    const QColor lilac = darkTheme().scheme.primary;
    for (int i = 0; i < page->chipCount(); ++i) {
        const bool selected = i == chipIndex(page, "梅花");
        EXPECT_EQ(page->chip(i)->fillColour(), QColor(0x2C, 0x2C, 0x2C)) << i;
        EXPECT_EQ(page->chip(i)->outlineColour(), selected ? lilac : QColor()) << i;
        EXPECT_EQ(page->chip(i)->label()->styleSheet().contains(lilac.name(QColor::HexArgb)), selected) << i;
    }
    nt::shoot(app.window.get(), QStringLiteral("case_list_meihua_dark.png"));
    page->enterDeleteMode();
    page->toggleCaseSelection(1, true);
    nt::shoot(app.window.get(), QStringLiteral("case_list_delete_dark.png"));

    // A larger window draws the list larger, rows and ticks re-laid out in place.
    const QRect before = page->listView()->cardRect(0);
    app.window->resize(1920, 1152);
    QTest::qWait(100);
    const QRect after = page->listView()->cardRect(0);
    EXPECT_NEAR(double(after.height()) / before.height(), 1.5, 0.1);
    EXPECT_GT(after.width(), before.width());
    EXPECT_GT(page->listView()->tickRect(0).left(), after.right());
    EXPECT_NEAR(double(page->chip(0)->height()) / ui::px(app.ctx(), 28), 1.0, 0.1);
    nt::shoot(app.window.get(), QStringLiteral("case_list_large_window.png"));
}

// A stored case whose inputs cannot be recast opens on its page with the reason and its texts, and no
// chart: the chart the page started on is of the present moment, not the case's. The texts can still be
// edited and saved, which changes them alone, and the menu offers nothing that needs a chart.
TEST_F(CaseLibrary, ACaseThatCannotBeRecastShowsWhyAndItsTextsButNoChart) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "spoilt1@example.com"));
    const struct {
        int code;
        const char* key;
        Json value;
    } spoilt[] = {{1, "type", 7}, {2, "yj", 14}, {3, "time", "abc"}, {4, "juType", 9}, {5, "xb", "男"}, {6, "yj", 12}};
    // What draws a chart, on whichever page.
    const char* drawers[] = {"norvak::calview::ChartHeader",      "norvak::calview::DateRow",
                             "norvak::calview::ShenShaPanel",     "norvak::liurenui::LiuRenChartBody",
                             "norvak::liuyaoui::HexagramChartBlock", "norvak::meihuaui::HexagramHeadings",
                             "norvak::qimenui::QiMenPalaceGrid",  "norvak::baziui::BaZiRowView",
                             "norvak::jinkouui::JinKouJuePalaceGrid", "norvak::jinkouui::FourPositionBlock"};
    cases::BijiController reader(app.env());
    for (const auto& s : spoilt) {
        const MethodCase& m = methodCases()[std::size_t(s.code)];
        SCOPED_TRACE(m.chip);
        Json info = m.caseInfo;
        info[s.key] = s.value;
        const std::int64_t id = nt::saveCase(app.env(), m.code, "坏案", "旧断", info);
        ASSERT_GT(id, 0);
        app.toasts.clear();
        QWidget* page = openCase(app, m.route, id);
        ASSERT_NE(page, nullptr);
        QLabel* line = shownRefusal(page);
        ASSERT_NE(line, nullptr) << app.toasts.join(QLatin1Char('|')).toStdString();
        QTest::qWait(350);  // the page stands
        EXPECT_FALSE(line->text().isEmpty());
        EXPECT_TRUE(app.toasts.contains(line->text())) << app.toasts.join(QLatin1Char('|')).toStdString();
        {
            // The reason starts at the margin the texts under it keep, not at the window's edge.
            auto* notes = page->findChild<chartkit::CaseTextField*>(QStringLiteral("questionField"))->parentWidget();
            ASSERT_NE(notes->layout(), nullptr);
            QWidget* window = app.window.get();
            const int margin = notes->mapTo(window, QPoint(notes->layout()->contentsMargins().left(), 0)).x();
            const int start = line->mapTo(window, line->contentsRect().topLeft()).x();
            EXPECT_GE(start, margin);
            EXPECT_LE(start, margin + 8);
        }

        int charts = 0;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            for (const char* drawer : drawers) {
                if (!w->inherits(drawer)) continue;
                ++charts;
                EXPECT_FALSE(w->isVisibleTo(page)) << drawer;
            }
        }
        EXPECT_GT(charts, 0) << "the page holds a chart, of another moment";
        for (auto* copy : page->findChildren<QWidget*>(QStringLiteral("copyButton"))) {
            EXPECT_FALSE(copy->isVisibleTo(page));
        }
        auto* question = page->findChild<chartkit::CaseTextField*>(QStringLiteral("questionField"));
        auto* judgement = page->findChild<chartkit::CaseTextField*>(QStringLiteral("judgementField"));
        ASSERT_NE(question, nullptr);
        ASSERT_NE(judgement, nullptr);
        EXPECT_TRUE(question->isVisibleTo(page));
        EXPECT_TRUE(judgement->isVisibleTo(page));
        EXPECT_EQ(question->editor()->toPlainText(), QStringLiteral("坏案"));
        EXPECT_EQ(judgement->editor()->toPlainText(), QStringLiteral("旧断"));
        nt::shoot(app.window.get(), QStringLiteral("case_refused_%1.png").arg(m.code));

        if (auto* menuButton = page->findChild<ui::AppButton*>(QStringLiteral("menuButton"))) {
            menuButton->click();
            QApplication::processEvents();
            ui::BottomSheet* menu = nullptr;
            for (auto* sheet : app.window->findChildren<ui::BottomSheet*>())
                if (sheet->isVisible()) menu = sheet;
            ASSERT_NE(menu, nullptr);
            for (const char* gone : {"shiftBack", "restoreTime", "shiftForward", "copyEntry", "shareEntry", "viewEntry",
                                     "liuYaoEntry", "ceGuiEntry"}) {
                EXPECT_EQ(menu->findChild<ui::AppButton*>(QString::fromLatin1(gone)), nullptr) << gone;
            }
            EXPECT_NE(menu->findChild<ui::AppButton*>(QStringLiteral("calendarEntry")), nullptr);
            menu->closeSheet();
            QTest::qWait(350);
        }

        // 保存 updates the texts; the stored inputs stay as they were.
        question->editor()->setPlainText(QStringLiteral("坏案改"));
        auto* save = page->findChild<ui::AppButton*>(QStringLiteral("saveButton"));
        ASSERT_NE(save, nullptr);
        const auto shown = app.toasts.size();
        save->click();
        ASSERT_TRUE(waitFor([&] { return app.toasts.size() > shown; }));
        std::optional<records::CaseRecord> stored;
        reader.getCaseById(id, [&](const records::ResponseEnvelope<records::CaseRecord>& e) {
            stored = e.data.value_or(records::CaseRecord{});
        });
        ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
        EXPECT_EQ(stored->wenShi, "坏案改");
        EXPECT_EQ(stored->duanYu, "旧断");
        EXPECT_EQ(stored->caseInfo, info);
        app.router().pop();
        QTest::qWait(350);
    }
}

// A chart page that was never opened from the list (the home screen's own page, a 模块 tab) saves over a
// listed case: the entry shows the texts the server now holds, and keeps its record as listed. A case
// such a page creates is not put into the list by hand: the list's next load brings it.
TEST_F(CaseLibrary, ASaveFromAPageOutsideTheListReachesItsEntry) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "outside1@example.com"));
    CaseListPage* listPage = open(app);
    ASSERT_NE(listPage, nullptr);
    listPage->chip(chipIndex(listPage, "六壬"))->click();
    ASSERT_TRUE(waitFor([&] { return list(app).dataType() == 2 && !list(app).loadingList(); }));

    QWidget* page = app.router().pushNamed(QString::fromLatin1(routes::liurenDetail));
    ASSERT_NE(page, nullptr);
    auto* question = page->findChild<chartkit::CaseTextField*>(QStringLiteral("questionField"));
    auto* judgement = page->findChild<chartkit::CaseTextField*>(QStringLiteral("judgementField"));
    auto* save = page->findChild<ui::AppButton*>(QStringLiteral("saveButton"));
    ASSERT_TRUE(question && judgement && save);
    const auto saved = [&] {
        const auto before = app.toasts.size();
        save->click();
        return waitFor([&] { return app.toasts.size() > before; }) && app.toasts.back() == QStringLiteral("保存成功");
    };
    question->editor()->setPlainText(QStringLiteral("外页之问"));
    ASSERT_TRUE(saved()) << app.toasts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(list(app).shownCases().empty());  // created, not listed until the list loads

    ASSERT_TRUE(showChip(app, listPage, "六壬", 1));
    const records::CaseRecord listed = list(app).shownCases()[0];
    EXPECT_EQ(listed.wenShi, "外页之问");

    question->editor()->setPlainText(QStringLiteral("外页之问改"));
    judgement->editor()->setPlainText(QStringLiteral("外页之断"));
    ASSERT_TRUE(saved()) << app.toasts.join(QLatin1Char('|')).toStdString();
    std::optional<records::CaseRecord> stored;
    cases::BijiController reader(app.env());
    reader.getCaseById(listed.caseId, [&](const records::ResponseEnvelope<records::CaseRecord>& e) {
        stored = e.data.value_or(records::CaseRecord{});
    });
    ASSERT_TRUE(waitFor([&] { return stored.has_value(); }));
    ASSERT_EQ(stored->wenShi, "外页之问改");
    records::CaseRecord expected = listed;  // as listed, with the texts and time the server holds now
    expected.wenShi = stored->wenShi;
    expected.duanYu = stored->duanYu;
    expected.updatedTm = stored->updatedTm;
    ASSERT_EQ(list(app).shownCases().size(), 1u);
    EXPECT_EQ(list(app).shownCases()[0], expected);
    EXPECT_EQ(list(app).currentPage().list[0], expected);
    EXPECT_EQ(listPage->listView()->row(0).card.second, "占问：外页之问改");
}

// While a listing is on its way the list says so: in place of the empty list's text, or in a band above
// the rows shown, whose rows move down under it; a pull's own header ("刷新中...") and footer
// ("加载中...") speak for a refresh and a next page. The sign goes with the answer, rows or failure.
TEST(CaseListPeer, TheListSaysWhileItLoads) {
    auto answer = [](const nt::CannedRequest& req) {
        if (!req.path.endsWith("/qeloCase/getQeloCaseList")) return QByteArray(R"({"code":200,"msg":"ok","data":1})");
        Json list = Json::array();
        for (int id = 1; id <= 3; ++id)
            list.push_back({{"pageNo", 1}, {"pageSize", 10}, {"caseId", id}, {"userId", 1}, {"dataType", 1},
                            {"wenShi", "问" + std::to_string(id)}, {"duanYu", ""}, {"caseInfo", liuYaoInfo()},
                            {"createdTm", 1}, {"updatedTm", 1}});
        Json page = {{"pageNo", 1}, {"totalPage", 3}, {"rowCntPerPage", 10}, {"totalRowCount", 25}, {"list", list}};
        return QByteArray::fromStdString(Json{{"code", 200}, {"msg", "ok"}, {"data", page}}.dump());
    };
    auto peer = std::make_unique<nt::CannedHttpServer>();
    peer->respond = answer;
    peer->silent = true;
    RunningApp app(peer->root());
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    auto* page = qobject_cast<CaseListPage*>(app.openCases());
    ASSERT_NE(page, nullptr);
    CaseListView* view = page->listView();

    page->selectCaseModuleTab(0);
    EXPECT_TRUE(view->loading());
    EXPECT_FALSE(view->loadingRect().isNull());
    nt::shoot(app.window.get(), QStringLiteral("case_list_loading_empty.png"));

    peer->silent = false;
    page->selectCaseModuleTab(0);
    ASSERT_TRUE(waitFor([&] { return view->rowCount() == 3; }));
    EXPECT_FALSE(view->loading());
    EXPECT_TRUE(view->loadingRect().isNull());
    const int firstTop = view->cardRect(0).top();

    peer->silent = true;
    page->chip(1)->click();  // 六壬, held
    EXPECT_TRUE(view->loading());
    const QRect band = view->loadingRect();
    ASSERT_FALSE(band.isNull());
    EXPECT_EQ(band.top(), 0);
    EXPECT_GE(view->cardRect(0).top(), band.bottom());
    EXPECT_GT(view->cardRect(0).top(), firstTop);
    nt::shoot(app.window.get(), QStringLiteral("case_list_loading_over_rows.png"));
    // A tap on the band's place is not a tap on a row.
    EXPECT_EQ(view->rowAt(QPoint(view->viewport()->width() / 2, band.center().y())), -1);

    view->pullToRefresh();
    EXPECT_TRUE(waitFor([&] { return view->headerText() == QStringLiteral("刷新中..."); }));
    EXPECT_TRUE(view->loadingRect().isNull());  // one sign at a time
    EXPECT_TRUE(view->loading());

    // The server goes: every held request fails, and the sign with them; the rows stay.
    peer.reset();
    ASSERT_TRUE(waitFor([&] { return !view->loading(); }));
    EXPECT_EQ(view->rowCount(), 3);
    ASSERT_TRUE(waitFor([&] { return view->headerState() == CaseListView::Pull::Done; }));
    EXPECT_EQ(view->headerText(), QStringLiteral("刷新失败"));
    ASSERT_TRUE(waitFor([&] { return view->headerState() == CaseListView::Pull::Idle; }));
    EXPECT_EQ(view->cardRect(0).top(), firstTop);
}

// A case deleted where this program could not see it (a deletion whose answer was lost and which the
// server carried out later, or another copy of the program): opening its row says the case is gone, shows
// no chart of the present moment as if it were the case's, takes the row out of the list, and 保存 stores
// nothing.
TEST_F(CaseLibrary, ARowOfACaseDeletedUnseenSaysTheCaseIsGone) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "gone1@example.com"));
    const char* drawers[] = {"norvak::calview::ChartHeader", "norvak::liurenui::LiuRenChartBody",
                             "norvak::liuyaoui::HexagramChartBlock", "norvak::meihuaui::HexagramHeadings",
                             "norvak::qimenui::QiMenPalaceGrid", "norvak::baziui::BaZiRowView",
                             "norvak::jinkouui::JinKouJuePalaceGrid"};
    cases::BijiController other(app.env());
    CaseListPage* listPage = open(app);
    ASSERT_NE(listPage, nullptr);
    for (const MethodCase& m : methodCases()) {
        if (m.code == records::kNoteCode) continue;
        SCOPED_TRACE(m.chip);
        const std::int64_t id = nt::saveCase(app.env(), m.code, "已删之案", "断", m.caseInfo);
        ASSERT_GT(id, 0);
        ASSERT_TRUE(showChip(app, listPage, m.chip, 1));
        std::optional<bool> deleted;
        other.deleteSelectedCases({id}, [&](bool ok) { deleted = ok; });
        ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
        ASSERT_EQ(list(app).shownCases().size(), 1u);  // this program has not heard of it
        app.toasts.clear();
        QWidget* page = openCase(app, m.route, id);
        ASSERT_NE(page, nullptr);
        QLabel* line = shownRefusal(page);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->text(), chartkit::CaseSaveFlow::caseGoneText());
        EXPECT_EQ(app.toasts, QStringList{chartkit::CaseSaveFlow::caseGoneText()});
        EXPECT_TRUE(list(app).shownCases().empty());
        for (QWidget* w : page->findChildren<QWidget*>())
            for (const char* drawer : drawers)
                if (w->inherits(drawer)) {
                    EXPECT_FALSE(w->isVisibleTo(page)) << drawer;
                }
        auto* save = page->findChild<ui::AppButton*>(QStringLiteral("saveButton"));
        ASSERT_NE(save, nullptr);
        save->click();
        QTest::qWait(100);
        EXPECT_EQ(app.toasts.last(), chartkit::CaseSaveFlow::caseGoneText());
        app.router().pop();
        QTest::qWait(350);
    }
}
