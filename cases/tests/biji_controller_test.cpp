#include <gtest/gtest.h>

#include <set>

#include <QTcpServer>

#include "TestSupport.h"
#include "cases/BijiController.h"

using namespace norvak;
using norvak::records::Json;
using norvak::cases::BijiController;
using norvak::cases::CaseModuleTab;
using norvak::testing::CannedHttpServer;
using norvak::testing::ClientHarness;
using norvak::testing::waitFor;

namespace {

std::string record(std::int64_t id, const std::string& q = "") {
    return R"({"pageNo":1,"pageSize":10,"caseId":)" + std::to_string(id) + R"(,"userId":1,"dataType":1,"wenShi":")" + q +
           R"(","createdTm":1,"updatedTm":1})";
}

QByteArray pageReply(int pageNo, int total, const std::vector<std::int64_t>& ids) {
    std::string list = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) list += (i ? "," : "") + record(ids[i]);
    list += "]";
    return QByteArray::fromStdString(R"({"code":200,"msg":"ok","data":{"pageNo":)" + std::to_string(pageNo) +
                                     R"(,"totalPage":3,"rowCntPerPage":10,"totalRowCount":)" + std::to_string(total) +
                                     R"(,"list":)" + list + R"(,"order":null,"condition":{"x":1}}})");
}

std::vector<std::int64_t> ids(const std::vector<records::CaseRecord>& list) {
    std::vector<std::int64_t> out;
    for (const auto& r : list) out.push_back(r.caseId);
    return out;
}

struct Fixture {
    CannedHttpServer peer;
    ClientHarness h{peer.root()};
    BijiController biji{*h.env};

    Fixture() { h.users->saveToken("tok"); }

    void fetch(int pageNo, const QByteArray& reply) {
        peer.body = reply;
        const std::size_t before = peer.requests.size();
        bool done = false;
        biji.fetchCasePage({false, 2, pageNo, 10, 1, ""}, [&](const auto&) { done = true; });
        waitFor([&] { return done || (peer.requests.size() > before && !h.ui.toasts.isEmpty()); });
        waitFor([] { return false; }, 20);
    }
};

}  // namespace

TEST(BijiController, StartUpAndChips) {
    CannedHttpServer peer;
    ClientHarness h(peer.root());
    BijiController biji(*h.env);
    EXPECT_EQ(biji.moduleTabs().size(), 7u);
    EXPECT_EQ(biji.moduleTabs()[0], (CaseModuleTab{"笔记", true, true}));
    EXPECT_EQ(biji.dataType(), 1);
    EXPECT_EQ(biji.createdTm(), 2);
    biji.onInit();  // signed out: no request; the list's chips, one per method and the notes'
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(peer.requests.empty());
    std::vector<std::string> words;
    for (const auto& t : biji.moduleTabs()) words.push_back(t.showName);
    EXPECT_EQ(words, (std::vector<std::string>{"六爻", "六壬", "奇门", "梅花", "八字", "金口", "笔记"}));
    EXPECT_EQ(biji.moduleTabs()[0], (CaseModuleTab{"六爻", true, true}));

    h.users->saveToken("tok");
    BijiController signedIn(*h.env);
    signedIn.onInit();
    ASSERT_TRUE(waitFor([&] { return !peer.requests.empty(); }));
    EXPECT_EQ(peer.requests[0].body, R"({"createdTm":2,"pageNo":1,"pageSize":10,"dataType":1,"wenShi":""})");

    int notified = 0;
    QObject::connect(&biji, &BijiController::changed, [&] { ++notified; });
    biji.setCaseDataType(4);
    biji.moduleTabs();
    biji.resetCaseTabsAfterLogin();
    EXPECT_EQ(biji.dataType(), 0);
    EXPECT_EQ(biji.createdTm(), 1);
    // The notes listed after a sign-in are shown under the 笔记 chip, not under 六爻.
    for (const auto& t : biji.moduleTabs()) EXPECT_EQ(t.isSelected, t.showName == "笔记") << t.showName;
    EXPECT_EQ(notified, 2);
}

TEST(BijiController, SignOutEmptiesTheLists) {
    Fixture f;
    f.fetch(1, pageReply(1, 3, {1, 2, 3}));
    ASSERT_EQ(f.biji.shownCases().size(), 3u);
    // A later page is on its way when the user signs out: it must not bring the rows back.
    f.peer.body = pageReply(2, 13, {4, 5});
    bool answered = false;
    f.biji.fetchCasePage({false, 2, 2, 10, 1, ""}, [&](const auto&) { answered = true; });
    int notified = 0;
    QObject::connect(&f.biji, &BijiController::changed, [&] { ++notified; });
    f.h.users->clearToken();
    f.h.users->clearUser();
    EXPECT_TRUE(f.biji.shownCases().empty());
    EXPECT_TRUE(f.biji.currentPage().list.empty());
    EXPECT_EQ(f.biji.currentPage().totalRowCount, 0);
    EXPECT_EQ(notified, 1);
    ASSERT_TRUE(waitFor([&] { return answered; }));
    EXPECT_TRUE(f.biji.shownCases().empty());
    EXPECT_TRUE(f.biji.currentPage().list.empty());
}

// The start-up page is fetched when a chart form first opens, not because the user asked: offline or
// refused, it shows nothing; an expired sign-in still signs out. A page the user asks for still says why.
TEST(BijiController, TheStartUpPageFailsQuietlyButAnExpiredSignInSignsOut) {
    struct Row {
        int status;
        QByteArray body;
        bool offline, signsOut;
    };
    for (const Row& row : {Row{200, R"({"code":500,"msg":"服务器繁忙"})", false, false},
                           Row{500, "", false, false}, Row{200, "", true, false},
                           Row{200, R"({"code":401,"msg":"登录已过期"})", false, true}}) {
        SCOPED_TRACE(row.offline ? "offline" : std::to_string(row.status) + " " + row.body.toStdString());
        CannedHttpServer peer;
        peer.status = row.status;
        peer.body = row.body;
        QUrl root = peer.root();
        if (row.offline) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            root.setPort(probe.serverPort());  // nothing listens there once the probe closes
        }
        ClientHarness h(root);
        h.users->saveToken("tok");
        BijiController biji(*h.env);
        biji.onInit();
        if (row.offline)
            waitFor([] { return false; }, 300);
        else
            ASSERT_TRUE(waitFor([&] { return !peer.requests.empty(); }));
        waitFor([&] { return h.ui.loginsOpened > 0; }, row.signsOut ? norvak::testing::kEventWaitMs : 300);
        EXPECT_EQ(h.ui.toasts, QStringList());
        EXPECT_EQ(h.users->isSignedIn(), !row.signsOut);
        EXPECT_EQ(h.ui.loginsOpened, row.signsOut ? 1 : 0);

        if (row.offline) continue;
        bool done = false;
        biji.fetchCasePage({false, 2, 1, 10, 1, ""}, [&](const auto&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        EXPECT_EQ(h.ui.toasts.size(), row.signsOut ? 0 : 1);  // asked for: said (a sign-out says nothing)
    }
}

TEST(BijiController, PagesReplaceAndAppend) {
    Fixture f;
    f.fetch(1, pageReply(1, 25, {1, 2}));
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{1, 2}));
    f.fetch(2, pageReply(2, 26, {3}));
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(ids(f.biji.currentPage().list), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(f.biji.currentPage().condition.dump(), R"({"x":1})");
    f.fetch(3, pageReply(3, 27, {}));  // an empty later page still updates the counts
    EXPECT_EQ(f.biji.shownCases().size(), 3u);
    EXPECT_EQ(f.biji.currentPage().totalRowCount, 27);
    EXPECT_EQ(f.biji.currentPage().pageNo, 3);
    f.fetch(1, pageReply(1, 1, {9}));
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{9}));
}

TEST(BijiController, UnreadablePagesChangeNothing) {
    Fixture f;
    f.fetch(1, pageReply(1, 2, {1, 2}));
    const auto before = f.biji.shownCases();
    for (const char* bad :
         {R"({"code":200,"data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":1,"list":[{"caseId":null}]}})",
          R"({"code":200,"data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":1}})",
          R"({"code":200,"data":"page"})", "not json at all", R"({"code":500,"msg":"失败"})"}) {
        f.h.ui.toasts.clear();
        f.fetch(1, bad);
        EXPECT_EQ(f.biji.shownCases(), before) << bad;
        EXPECT_EQ(f.h.ui.toasts.size(), 1) << bad;
    }
}

TEST(BijiController, SupersededReplyIsDropped) {
    Fixture f;
    f.fetch(1, pageReply(1, 2, {1, 2}));
    // A later page of the old filter is still in flight when a new filter loads page 1.
    f.peer.silent = true;
    f.biji.fetchCasePage({false, 2, 2, 10, 1, ""});
    waitFor([&] { return f.peer.requests.size() == 2; });
    f.peer.silent = false;
    f.fetch(1, pageReply(1, 1, {7}));
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{7}));
}

TEST(BijiController, ReplaceByCaseIdAndInsertAtTop) {
    Fixture f;
    f.biji.insertCaseAtTop(*records::CaseRecord::fromJson(Json::parse(record(5))));
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(f.biji.currentPage().totalRowCount, 0);  // counts stay
    f.fetch(1, pageReply(1, 3, {1, 2, 3}));

    auto updated = *records::CaseRecord::fromJson(Json::parse(record(2, "新")));
    EXPECT_TRUE(f.biji.replaceCaseAt(0, updated));  // stale position: still lands on caseId 2
    EXPECT_EQ(f.biji.shownCases()[1].wenShi, "新");
    EXPECT_EQ(f.biji.currentPage().list[1].wenShi, "新");
    EXPECT_EQ(f.biji.shownCases()[0].wenShi, "");
    auto gone = *records::CaseRecord::fromJson(Json::parse(record(99, "x")));
    EXPECT_FALSE(f.biji.replaceCaseAt(1, gone));
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST(BijiController, BatchDeletionWaitsForTheServer) {
    Fixture f;
    f.fetch(1, pageReply(1, 3, {1, 2, 3}));

    f.peer.body = R"({"code":500,"msg":"删除失败"})";
    f.biji.deleteSelectedCases({1, 3});
    ASSERT_TRUE(waitFor([&] { return f.h.ui.toasts.contains("删除失败"); }));
    // The cases are looked up, quietly; the server answers those look-ups with its refusal too.
    ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 4; }));
    waitFor([] { return false; }, 50);
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{1, 2, 3}));  // rows stay
    EXPECT_EQ(f.h.ui.shown, f.h.ui.dismissed);
    EXPECT_EQ(f.h.ui.toasts.count("删除失败"), 1);

    f.peer.body = R"({"code":200,"msg":"ok","data":2})";
    std::optional<bool> ok;
    f.biji.deleteSelectedCases({1, 3}, [&](bool r) { ok = r; });
    ASSERT_TRUE(waitFor([&] { return ok.has_value(); }));
    EXPECT_TRUE(*ok);
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(ids(f.biji.currentPage().list), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(f.peer.requests.back().body, R"({"caseIds":[1,3]})");

    ok.reset();
    f.biji.deleteSelectedCases({}, [&](bool r) { ok = r; });
    ASSERT_TRUE(waitFor([&] { return ok.has_value(); }));
    EXPECT_EQ(f.peer.requests.back().body, R"({"caseIds":[]})");
    EXPECT_EQ(f.biji.shownCases().size(), 1u);
    EXPECT_EQ(f.h.ui.shown, f.h.ui.dismissed);
}

// A deletion whose reply is lost (the server down after it, a reply that never comes back within the
// time-out): the list then shows what the server holds. The cases it deleted leave the list, the ones
// it kept stay, and a case whose look-up fails too stays, since nothing says it is gone.
TEST(BijiController, AnUnansweredDeletionLeavesWhatTheServerHolds) {
    const struct {
        const char* what;
        bool serverDeletes;   // the deletion reached the server
        bool lookUpsAnswer;   // else the look-ups are refused as well
        std::vector<std::int64_t> left;
    } rows[] = {
        {"deleted, reply lost", true, true, {2}},
        {"never arrived", false, true, {1, 2, 3}},
        {"look-ups refused", true, false, {1, 2, 3}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CannedHttpServer peer;
        ClientHarness h(peer.root());
        h.users->saveToken("tok");
        BijiController biji(*h.env);
        std::set<std::int64_t> held{1, 2, 3};
        peer.silentPathEnds = {"/qeloCase/deleteQeloCaseBatch"};
        peer.respond = [&](const norvak::testing::CannedRequest& req) -> QByteArray {
            const Json body = Json::parse(req.body.toStdString());
            if (req.path.endsWith("/qeloCase/getQeloCaseList"))
                return pageReply(1, int(held.size()), std::vector<std::int64_t>(held.begin(), held.end()));
            if (req.path.endsWith("/qeloCase/deleteQeloCaseBatch")) return {};
            if (!row.lookUpsAnswer) return R"({"code":500,"msg":"忙"})";
            const std::int64_t id = body["caseId"].get<std::int64_t>();
            if (!held.count(id)) return R"({"code":404,"msg":"案例不存在"})";
            return QByteArray::fromStdString(R"({"code":200,"msg":"ok","data":)" + record(id) + "}");
        };
        bool listed = false;
        biji.fetchCasePage({false, 2, 1, 10, 1, ""}, [&](const auto&) { listed = true; });
        ASSERT_TRUE(waitFor([&] { return listed; }));
        ASSERT_EQ(ids(biji.shownCases()), (std::vector<std::int64_t>{1, 2, 3}));

        std::optional<bool> ok;
        // A short time-out for the deletion alone, which nothing answers; the look-ups after it are answered.
        h.setTimeouts(300);
        biji.deleteSelectedCases({1, 3}, [&](bool r) { ok = r; });
        h.setTimeouts(norvak::testing::kAnsweredTimeoutMs);
        // The server deleted them, whether or not the request's bytes reach the peer before the client gives
        // up: on a busy machine the 300 ms can end before they are sent, and what is tested is what the
        // client makes of the server's answers after it.
        if (row.serverDeletes) held = {2};
        ASSERT_TRUE(waitFor([&] { return ok.has_value(); }));
        EXPECT_FALSE(*ok);
        EXPECT_EQ(h.ui.toasts.size(), 1);  // the time-out, and nothing of the look-ups
        const auto lookUps = [&] {
            int n = 0;
            for (const auto& r : peer.requests) n += r.path.endsWith("/qeloCase/getQeloCaseById");
            return n;
        };
        // Every look-up answered first: a row that one of them removes must not pass for one left.
        ASSERT_TRUE(waitFor([&] { return lookUps() == 2 && !biji.checkingDeletion(); }));
        EXPECT_EQ(ids(biji.shownCases()), row.left);
        EXPECT_EQ(ids(biji.currentPage().list), row.left);
        EXPECT_EQ(h.ui.toasts.size(), 1);
        // Every indicator shown is gone; a request slower than the safety dismissal is dismissed twice.
        EXPECT_GE(h.ui.dismissed, h.ui.shown);
    }
}

// Texts that a page stored for a listed case reach its entry: its texts and time only, when newer than
// the entry's; a case not listed is not added, since its record is not known here.
TEST(BijiController, StoredTextsReachTheListedEntry) {
    Fixture f;
    f.fetch(1, pageReply(1, 3, {1, 2, 3}));
    auto entry = [&](std::int64_t id) {
        for (const auto& r : f.biji.shownCases())
            if (r.caseId == id) return r;
        return records::CaseRecord{};
    };
    const records::CaseRecord before = entry(2);
    int notified = 0, heard = 0;
    QObject::connect(&f.biji, &BijiController::changed, [&] { ++notified; });
    QObject::connect(&f.biji, &BijiController::caseTextsStored, [&] { ++heard; });

    f.biji.announceStoredTexts({2, "新问", "新断", 5, nullptr});
    records::CaseRecord after = before;
    after.wenShi = "新问";
    after.duanYu = "新断";
    after.updatedTm = 5;
    EXPECT_EQ(entry(2), after);
    EXPECT_EQ(f.biji.currentPage().list[1], after);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(heard, 1);

    // Older news than the entry's: nothing changes, and the pages still hear of it.
    f.biji.announceStoredTexts({2, "旧问", "旧断", 4, nullptr});
    EXPECT_EQ(entry(2), after);
    // Without a time the server's confirmed texts are taken, and the time stays.
    f.biji.announceStoredTexts({2, "又问", "新断", std::nullopt, nullptr});
    EXPECT_EQ(entry(2).wenShi, "又问");
    EXPECT_EQ(entry(2).updatedTm, 5);
    // A case the list does not hold stays out of it.
    f.biji.announceStoredTexts({9, "问", "断", 6, nullptr});
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(heard, 4);

    // An update refused over a case changed since brings the case as stored: its entry takes those texts.
    auto update = [&](std::int64_t id, const QByteArray& reply) {
        f.peer.body = reply;
        std::optional<cases::CaseWriteResult::Kind> kind;
        f.biji.updateCase(BijiController::caseUpdateBody(id, "页问", "页断"),
                          [&](const cases::CaseWriteResult& w) { kind = w.kind; });
        EXPECT_TRUE(waitFor([&] { return kind.has_value(); }));
        return kind.value_or(cases::CaseWriteResult::Kind::Failed);
    };
    const std::string current = R"({"pageNo":1,"pageSize":10,"caseId":3,"userId":1,"dataType":1,"wenShi":"别处问",)"
                                R"("duanYu":"别处断","createdTm":1,"updatedTm":7})";
    EXPECT_EQ(update(3, QByteArray::fromStdString(R"({"code":409,"msg":"案例已在别处修改","data":)" + current + "}")),
              cases::CaseWriteResult::Kind::ChangedElsewhere);
    EXPECT_EQ(entry(3).wenShi, "别处问");
    EXPECT_EQ(entry(3).duanYu, "别处断");
    EXPECT_EQ(entry(3).updatedTm, 7);
    // An update of a case that is gone takes it out of the list.
    EXPECT_EQ(update(1, R"({"code":404,"msg":"案例不存在"})"), cases::CaseWriteResult::Kind::Missing);
    EXPECT_EQ(ids(f.biji.shownCases()), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(ids(f.biji.currentPage().list), (std::vector<std::int64_t>{2, 3}));
}

// The list knows while its page 1 is on its way: from the request to its answer or failure, the newest
// request only, and never past a sign-out.
TEST(BijiController, LoadingLastsWhileTheNewestPageOneIsOnItsWay) {
    Fixture f;
    int changes = 0;
    QObject::connect(&f.biji, &BijiController::listLoadingChanged, [&] { ++changes; });
    EXPECT_FALSE(f.biji.loadingList());
    f.peer.silent = true;
    f.biji.fetchCasePage({false, 2, 1, 10, 1, ""});
    EXPECT_TRUE(f.biji.loadingList());
    ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 1; }));
    // A newer page 1 supersedes it; the older one will never end the loading.
    f.peer.silent = false;
    f.fetch(1, pageReply(1, 2, {1, 2}));
    EXPECT_FALSE(f.biji.loadingList());
    // A later page is the footer's business.
    f.peer.silent = true;
    f.biji.fetchCasePage({false, 2, 2, 10, 1, ""});
    EXPECT_FALSE(f.biji.loadingList());
    // A failure ends it too.
    f.peer.silent = false;
    f.peer.body = R"({"code":500,"msg":"忙"})";
    bool failed = false;
    f.biji.fetchCasePage({false, 2, 1, 10, 1, ""}, [&](const auto&) { failed = true; });
    EXPECT_TRUE(f.biji.loadingList());
    ASSERT_TRUE(waitFor([&] { return failed; }));
    EXPECT_FALSE(f.biji.loadingList());
    // So does a sign-out.
    f.peer.silent = true;
    f.biji.fetchCasePage({false, 2, 1, 10, 1, ""});
    EXPECT_TRUE(f.biji.loadingList());
    f.h.users->clearToken();
    EXPECT_FALSE(f.biji.loadingList());
    EXPECT_GE(changes, 6);
}

TEST(BijiController, SaveBodies) {
    EXPECT_EQ(BijiController::caseSaveBody(2, "问", "断", Json{{"b", 1}, {"a", 2}}).dump(),
              R"({"dataType":2,"wenShi":"问","duanYu":"断","caseInfo":{"b":1,"a":2}})");
    EXPECT_EQ(BijiController::noteSaveBody("题", "文").dump(), R"({"dataType":0,"wenShi":"题","duanYu":"文"})");
    EXPECT_EQ(BijiController::caseUpdateBody(7, "问", "断").dump(), R"({"caseId":7,"wenShi":"问","duanYu":"断"})");
}

TEST(BijiController, EveryRequestEndsWithItsCallback) {
    struct Row {
        int status;
        QByteArray body;
        bool silent;
        std::string msg;  // what the client showed, handed to the caller
    };
    const Row rows[] = {
        {200, R"({"code":500,"msg":"服务器忙"})", false, "服务器忙"},
        {200, R"({"code":401,"msg":"请登录"})", false, "无操作权限"},  // signs out as well
        {500, "{}", false, "数据异常"},
        {200, R"({"code":200,"msg":"ok","data":"seven"})", false, "数据异常"},  // unreadable data
        {200, "", true, "连接超时，请检查网络连接"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.toStdString());
        CannedHttpServer peer;
        peer.status = row.status;
        peer.body = row.body;
        peer.silent = row.silent;
        ClientHarness h(peer.root(), row.silent ? 300 : norvak::testing::kAnsweredTimeoutMs);
        BijiController biji(*h.env);
        std::vector<std::pair<std::int64_t, std::string>> ended;  // code, msg of each callback
        auto note = [&](const auto& e) {
            EXPECT_FALSE(e.data.has_value());
            ended.emplace_back(e.code, e.msg);
        };
        // The saves say of a time-out that the case may have been stored, each in its own words: only a
        // creation can promise that 保存 again stores nothing twice.
        auto write = [&](QString timeoutText) {
            return [&, timeoutText](const cases::CaseWriteResult& w) {
                EXPECT_EQ(w.kind, cases::CaseWriteResult::Kind::Failed);
                EXPECT_FALSE(w.data.has_value());
                ended.emplace_back(0, row.silent ? "连接超时，请检查网络连接" : w.msg);
                if (row.silent) {
                    EXPECT_EQ(w.msg, timeoutText.toStdString());
                }
            };
        };
        EXPECT_FALSE(BijiController::updateTimeoutText().contains(QStringLiteral("不会重复保存")));
        h.users->saveToken("tok");
        biji.insertCase(BijiController::caseSaveBody(2, "问", "", Json::object()),
                        write(BijiController::saveTimeoutText()));
        h.users->saveToken("tok");
        biji.updateCase(BijiController::caseUpdateBody(3, "问", ""), write(BijiController::updateTimeoutText()));
        h.users->saveToken("tok");
        biji.getCaseById(3, note);
        h.users->saveToken("tok");
        biji.fetchCasePage({false, 2, 1, 10, 2, ""}, note);
        ASSERT_TRUE(waitFor([&] { return ended.size() == 4; }));
        waitFor([] { return false; }, 50);
        ASSERT_EQ(ended.size(), 4u);  // once each, never twice
        for (const auto& [code, msg] : ended) {
            EXPECT_NE(code, 200);
            EXPECT_EQ(msg, row.msg);
        }
        EXPECT_TRUE(biji.shownCases().empty());
    }
}

// A listing newer than the texts a save confirmed shows the newer texts, and is what the program knows of
// the case from then on: a listing made before it, answered after it, brings back neither those texts nor
// the older ones the save stored.
TEST(BijiController, AListingNewerThanASaveShowsTheNewerTexts) {
    Fixture f;
    const auto listing = [](const std::string& question, std::int64_t tm) {
        return QByteArray::fromStdString(
            R"({"code":200,"msg":"ok","data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":1,"list":[)"
            R"({"pageNo":1,"pageSize":10,"caseId":2,"userId":1,"dataType":1,"wenShi":")" +
            question + R"(","duanYu":")" + question + R"(断","createdTm":1,"updatedTm":)" + std::to_string(tm) + "}]}}");
    };
    f.fetch(1, listing("列问", 100));
    f.biji.announceStoredTexts({2, "存问", "存问断", 200, nullptr});
    ASSERT_EQ(f.biji.shownCases()[0].wenShi, "存问");
    struct Step {
        const char* name;
        std::string listed;
        std::int64_t tm;
        std::string shown;
        std::int64_t shownTm;
    };
    const Step steps[] = {
        {"made before the save", "列问", 150, "存问", 200},
        {"newer than the save", "新问", 300, "新问", 300},
        {"made between the two", "中问", 250, "新问", 300},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        f.fetch(1, listing(step.listed, step.tm));
        ASSERT_EQ(f.biji.shownCases().size(), 1u);
        EXPECT_EQ(f.biji.shownCases()[0].wenShi, step.shown);
        EXPECT_EQ(f.biji.shownCases()[0].duanYu, step.shown + "断");
        EXPECT_EQ(f.biji.shownCases()[0].updatedTm, step.shownTm);
        EXPECT_EQ(f.biji.currentPage().list[0].wenShi, step.shown);
    }
}

// A deletion answered after its account signed out and another signed in tells the next account nothing:
// a case of the same number in its lists and records stays as it is.
TEST(BijiController, ADeletionAnsweredAfterTheNextSignInReachesNothing) {
    Fixture f;
    f.fetch(1, pageReply(1, 1, {5}));
    f.peer.heldPathEnds = {"deleteQeloCaseBatch"};
    f.peer.body = R"({"code":200,"msg":"ok","data":1})";
    std::optional<bool> confirmed;
    f.biji.deleteSelectedCases({5}, [&](bool ok) { confirmed = ok; });
    ASSERT_TRUE(waitFor([&] { return f.peer.heldCount() == 1; }));
    f.h.users->clearToken();
    f.h.users->saveToken("tok2");
    f.fetch(1, pageReply(1, 1, {5}));
    f.biji.knownCase(5);
    f.peer.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return confirmed.has_value(); }));
    EXPECT_FALSE(*confirmed);
    EXPECT_EQ(ids(f.biji.shownCases()), std::vector<std::int64_t>{5});
    EXPECT_FALSE(f.biji.knownGone(5));
}
