// Save and reopen over the shared case list, against a canned peer: what is sent, where the case id comes
// from, which list entry an update patches, the in-flight guard and replies after the page closed.
#include <gtest/gtest.h>

#include <QWidget>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "cases/BijiController.h"
#include "chartkit/CaseSaveFlow.h"
#include "shell/AppContext.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
using namespace norvak::chartkit;
using norvak::testing::waitFor;

namespace {

records::CaseRecord listed(std::int64_t id, const std::string& question, const std::string& judgement) {
    records::CaseRecord r;
    r.caseId = id;
    r.dataType = 6;
    r.wenShi = question;
    r.duanYu = judgement;
    return r;
}

struct FlowFixture {
    norvak::testing::CannedHttpServer peer;
    norvak::testing::ClientHarness h{peer.root(), 2000};
    cases::BijiController biji{*h.env};
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    CaseFields fields;
    std::string question = "问事", judgement = "断语";
    CaseSaveFlow* flow = nullptr;
    QStringList toasts;

    explicit FlowFixture(bool requireSignIn = false) {
        h.users->saveToken("tok");
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([] { return std::string("tok"); });
        ui::setToastObserver([this](const QString& t) { toasts << t; });
        CaseSaveFlow::Method m;
        m.dataType = 6;
        m.caseInfo = [] { return records::Json{{"dry", records::Json::array({1, 2})}, {"type", 1}}; };
        m.question = [this] { return question; };
        m.judgement = [this] { return judgement; };
        m.requireSignIn = requireSignIn;
        flow = new CaseSaveFlow(page.get(), ctx, fields, &biji, m);
    }
    ~FlowFixture() { ui::setToastObserver({}); }
    bool settle() { return waitFor([&] { return !flow->inFlight(); }, 4000); }
};

}  // namespace

TEST(CaseSaveFlow, CreatesOnceThenUpdatesTheSameCase) {
    FlowFixture f;
    f.peer.body = R"({"msg":"保存成功","code":200,"succeed":true,"data":77})";
    ASSERT_TRUE(f.flow->save());
    EXPECT_TRUE(f.flow->inFlight());
    EXPECT_FALSE(f.flow->save());  // a second 保存 on the way sends nothing
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 1u);
    EXPECT_TRUE(f.peer.requests[0].path.endsWith("/qeloCase/insertQeloCase"));
    EXPECT_EQ(f.peer.requests[0].body, R"({"dataType":6,"wenShi":"问事","duanYu":"断语","caseInfo":{"dry":[1,2],"type":1}})");
    EXPECT_EQ(f.fields.caseId, 77);
    EXPECT_EQ(f.toasts, QStringList{QStringLiteral("保存成功")});

    f.judgement = "断语二";
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 2u);
    EXPECT_TRUE(f.peer.requests[1].path.endsWith("/qeloCase/updateQeloCase"));
    EXPECT_EQ(f.peer.requests[1].body, R"({"caseId":77,"wenShi":"问事","duanYu":"断语二"})");
    EXPECT_EQ(f.fields.caseId, 77);
}

TEST(CaseSaveFlow, TheCaseIdComesOnlyFromASuccessfulCreation) {
    struct Row {
        int status;
        QByteArray body;
        std::int64_t caseId;
    };
    const Row rows[] = {
        {200, R"({"msg":"ok","code":200,"data":12})", 12},
        {200, R"({"msg":"ok","code":200,"data":"12"})", 0},
        {200, R"({"msg":"ok","code":200})", 0},
        {200, R"({"msg":"ok","code":200,"data":0})", 0},
        {200, R"({"msg":"保存失败","code":500,"data":12})", 0},
        {502, "{}", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.toStdString());
        FlowFixture f;
        f.peer.status = row.status;
        f.peer.body = row.body;
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());  // every ending ends the wait
        EXPECT_EQ(f.fields.caseId, row.caseId);
    }
}

// A creation answered with code 200 and no case id may still have stored the case: it is reported as a
// failed save, and the next 保存 looks for the case before it sends a creation again.
TEST(CaseSaveFlow, ACreationAnsweredWithoutAnIdIsAFailedSaveNeverStoredTwice) {
    const auto page = [](const std::string& records) {
        return QByteArray::fromStdString(
            R"({"msg":"ok","code":200,"data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":2,"list":[)" +
            records + "]}}");
    };
    const auto record = [](int id, const char* judgement) {
        return std::string(R"({"pageNo":1,"pageSize":10,"caseId":)") + std::to_string(id) +
               R"(,"userId":1,"dataType":6,"wenShi":"问事","duanYu":")" + judgement +
               R"(","caseInfo":{"dry":[1,2],"type":1},"createdTm":1,"updatedTm":1})";
    };
    struct Row {
        const char* name;
        QByteArray listed;
        const char* secondSave;  // the route of the request after the look-up
        std::int64_t caseId;
    };
    const Row rows[] = {
        {"stored after all: updated", page(record(40, "别的断语") + "," + record(41, "断语")), "updateQeloCase", 41},
        {"not stored: created again", page(record(40, "别的断语")), "insertQeloCase", 88},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        f.peer.body = R"({"msg":"保存成功","code":200,"succeed":true})";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.fields.caseId, 0);
        EXPECT_EQ(f.toasts, QStringList{CaseSaveFlow::unconfirmedText()});

        f.peer.bodyByPathEnd["getQeloCaseList"] = row.listed;
        f.peer.body = R"({"msg":"保存成功","code":200,"succeed":true,"data":88})";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.peer.requests.size(), 3u);
        EXPECT_TRUE(f.peer.requests[1].path.endsWith("getQeloCaseList"));
        EXPECT_EQ(f.peer.requests[1].body, R"({"createdTm":2,"pageNo":1,"pageSize":10,"dataType":6,"wenShi":"问事"})");
        EXPECT_TRUE(f.peer.requests[2].path.endsWith(row.secondSave));
        EXPECT_EQ(f.fields.caseId, row.caseId);
        EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
        EXPECT_TRUE(f.biji.shownCases().empty());  // the look-up leaves the case list alone
    }
    // A failed look-up sends nothing more; the next 保存 looks again.
    FlowFixture f;
    f.peer.body = R"({"msg":"ok","code":200,"data":0})";
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    f.peer.body = R"({"msg":"忙","code":500})";
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 3u);
    EXPECT_TRUE(f.peer.requests[2].path.endsWith("getQeloCaseList"));
    EXPECT_EQ(f.fields.caseId, 0);
}

TEST(CaseSaveFlow, AnUpdatePatchesOnlyTheEntryThePageWasOpenedFrom) {
    struct Row {
        const char* name;
        bool isNavigated;
        bool fetched;
        QByteArray reply;
        bool patched;
    };
    const Row rows[] = {
        {"opened from the list", true, true, R"({"msg":"ok","code":200,"data":1})", true},
        {"a tab host's chart of a saved case", true, false, R"({"msg":"ok","code":200,"data":1})", false},
        {"an embedded page", false, true, R"({"msg":"ok","code":200,"data":1})", false},
        {"a refused update", true, true, R"({"msg":"更新失败","code":500})", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        f.biji.insertCaseAtTop(listed(5, "旧问", "旧断"));
        f.biji.insertCaseAtTop(listed(9, "别案", "别断"));  // the list moved: case 5 is now second
        f.peer.body = row.reply;
        f.fields.isNavigated = row.isNavigated;
        f.fields.caseId = 5;
        f.fields.caseListIndex = 0;  // a stale position: the entry is found by its caseId
        if (row.fetched) f.fields.openedCase = listed(5, "旧问", "旧断");
        f.question = "新问";
        f.judgement = "新断";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        const auto& shown = f.biji.shownCases();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].caseId, 9);
        EXPECT_EQ(shown[0].wenShi, "别案");
        EXPECT_EQ(shown[1].caseId, 5);
        EXPECT_EQ(shown[1].wenShi, row.patched ? "新问" : "旧问");
        EXPECT_EQ(shown[1].duanYu, row.patched ? "新断" : "旧断");  // the judgement as saved, never ""
        EXPECT_EQ(f.biji.currentPage().list[1].wenShi, shown[1].wenShi);
        EXPECT_EQ(f.fields.caseId, 5);
    }
}

TEST(CaseSaveFlow, RepliesAfterThePageClosedAreDropped) {
    {
        FlowFixture f;
        f.peer.body = R"({"msg":"ok","code":200,"data":31})";
        ASSERT_TRUE(f.flow->save());
        f.page.reset();  // the flow goes with its page
        waitFor([&] { return f.peer.requests.size() == 1; });
        waitFor([] { return false; }, 100);
        EXPECT_EQ(f.fields.caseId, 0);
        EXPECT_TRUE(f.toasts.isEmpty());
    }
    {
        FlowFixture f;
        f.fields.caseId = 5;
        f.peer.body = R"({"msg":"ok","code":200,"data":{"pageNo":1,"pageSize":10,"caseId":5,"userId":1,"dataType":6,"wenShi":"q","createdTm":1,"updatedTm":1}})";
        int applied = 0;
        f.flow->reopen([&](const records::CaseRecord&) { ++applied; return std::optional<std::string>(); },
                       [&] { ++applied; });
        f.page.reset();
        waitFor([&] { return f.peer.requests.size() == 1; });
        waitFor([] { return false; }, 100);
        EXPECT_EQ(applied, 0);
        EXPECT_FALSE(f.fields.openedCase.has_value());
    }
}

TEST(CaseSaveFlow, ReopenHandsTheFetchedCaseToThePage) {
    FlowFixture f;
    f.fields.caseId = 5;
    f.peer.body = R"({"msg":"ok","code":200,"data":{"pageNo":1,"pageSize":10,"caseId":5,"userId":1,"dataType":6,"wenShi":"问","duanYu":"断","caseInfo":{"type":1},"createdTm":1,"updatedTm":1}})";
    std::optional<records::CaseRecord> got;
    bool shown = false;
    f.flow->reopen(
        [&](const records::CaseRecord& c) {
            got = c;
            return std::optional<std::string>();
        },
        [&] { shown = got.has_value(); });
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_EQ(f.peer.requests[0].body, R"({"caseId":5})");
    EXPECT_EQ(got->wenShi, "问");
    ASSERT_TRUE(f.fields.openedCase.has_value());
    EXPECT_EQ(f.fields.openedCase->caseId, 5);
    EXPECT_FALSE(f.fields.caseRefused());

    // A case its page cannot recast keeps the reason (one without words too) and says it before the page
    // redraws without a chart.
    for (const auto& [given, kept] : {std::pair{std::string("案例无法重新排盘：月将无效"), std::string("案例无法重新排盘：月将无效")},
                                      {std::string(), std::string("案例无法重新排盘")}}) {
        FlowFixture r;
        r.fields.caseId = 5;
        r.peer.body = f.peer.body;
        std::string atRedraw = "not redrawn";
        r.flow->reopen([&](const records::CaseRecord&) { return std::optional<std::string>(given); },
                       [&] { atRedraw = r.fields.caseRefusal; });
        ASSERT_TRUE(waitFor([&] { return atRedraw != "not redrawn"; }));
        EXPECT_EQ(atRedraw, kept);
        EXPECT_TRUE(r.toasts.contains(QString::fromStdString(kept)));
    }

    // A failed fetch leaves the page as it was.
    FlowFixture g;
    g.fields.caseId = 5;
    g.peer.body = R"({"msg":"案例不存在","code":500})";
    int applied = 0;
    g.flow->reopen([&](const records::CaseRecord&) { ++applied; return std::optional<std::string>(); },
                   [&] { ++applied; });
    ASSERT_TRUE(waitFor([&] { return !g.h.ui.toasts.isEmpty(); }));
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(g.fields.openedCase.has_value());
}

TEST(CaseSaveFlow, SignInFirstWhenTheMethodAsksForIt) {
    FlowFixture f(true);
    f.ctx.setStoredTokenReader([] { return std::string(); });
    f.page->resize(800, 600);
    f.page->show();
    EXPECT_FALSE(f.flow->save());
    EXPECT_FALSE(f.flow->inFlight());
    waitFor([] { return false; }, 50);
    EXPECT_TRUE(f.peer.requests.empty());
    EXPECT_NE(ui::overlayHost(f.page.get())->findChild<ui::ModalDialog*>(QStringLiteral("LoginRequiredDialog")), nullptr);
}
