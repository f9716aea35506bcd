// Save and reopen over the shared case list, against a canned peer: what is sent, where the case id comes
// from, which list entry an update patches, the in-flight guard and replies after the page closed.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include "FakePlatform.h"
#include "TestSupport.h"
#include "cases/BijiController.h"
#include "cases/KeptCaseTexts.h"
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
    // Answering peers are waited for as long as any load makes them take; a test that needs a time-out
    // shortens it where nothing answers.
    norvak::testing::ClientHarness h{peer.root()};
    cases::BijiController biji{*h.env};
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    std::unique_ptr<QWidget> page = std::make_unique<QWidget>();
    CaseFields fields;
    std::string question = "问事", judgement = "断语";
    records::Json info = records::Json{{"dry", records::Json::array({1, 2})}, {"type", 1}};
    CaseSaveFlow* flow = nullptr;
    QStringList toasts;

    explicit FlowFixture(bool requireSignIn = false) {
        h.users->saveToken("tok");
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([] { return std::string("tok"); });
        ui::setToastObserver([this](const QString& t) { toasts << t; });
        CaseSaveFlow::Method m;
        m.dataType = 6;
        m.caseInfo = [this] { return info; };
        m.question = [this] { return question; };
        m.judgement = [this] { return judgement; };
        m.showTexts = [this](const std::string& q, const std::string& j) {
            question = q;
            judgement = j;
        };
        m.requireSignIn = requireSignIn;
        flow = new CaseSaveFlow(page.get(), ctx, fields, &biji, m);
    }
    ~FlowFixture() { ui::setToastObserver({}); }
    bool settle() { return waitFor([&] { return !flow->inFlight(); }); }
};

}  // namespace

namespace {

records::Json sentBody(const norvak::testing::CannedRequest& r) { return records::Json::parse(r.body.toStdString()); }

// The case as a server holds it: in a fetch's reply, or in the refusal of a save over a newer case.
QByteArray storedCase(std::int64_t id, const std::string& question, const std::string& judgement, std::int64_t tm,
                      int code = 200) {
    records::CaseRecord r = listed(id, question, judgement);
    r.caseInfo = records::Json{{"type", 1}};
    r.createdTm = 1;
    r.updatedTm = tm;
    return QByteArray::fromStdString(records::Json{{"msg", code == 200 ? "ok" : "案例已在别处修改"},
                                                   {"code", code},
                                                   {"succeed", code == 200},
                                                   {"data", r.toJson()}}
                                         .dump());
}

QByteArray savedAt(std::int64_t data, std::int64_t tm) {
    return QByteArray::fromStdString(
        records::Json{{"msg", "保存成功"}, {"code", 200}, {"succeed", true}, {"data", data}, {"updatedTm", tm}}.dump());
}

// Closed: hidden, whenever it is deleted.
bool closed(ui::ModalDialog* d) {
    QPointer<ui::ModalDialog> dialog(d);
    return waitFor([&] { return !dialog || !dialog->isVisible(); });
}

void press(QWidget* button) {
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

ui::ModalDialog* openDialog(FlowFixture& f, const char* name) {
    auto* d = f.flow->openDialog();
    return d && d->objectName() == QLatin1String(name) ? d : nullptr;
}

// A case reopened on `f`'s page: case 5 with its texts as stored at time 100.
void reopenCase(FlowFixture& f, const std::string& question, const std::string& judgement) {
    f.page->resize(900, 700);
    f.page->show();
    f.fields.caseId = 5;
    f.peer.body = storedCase(5, question, judgement, 100);
    bool applied = false;
    f.flow->reopen(
        [&](const records::CaseRecord& c) {
            f.question = c.wenShi;
            f.judgement = c.duanYu;
            applied = true;
            return std::optional<std::string>();
        },
        {});
    ASSERT_TRUE(waitFor([&] { return applied; }));
    f.peer.requests.clear();
}

}  // namespace

TEST(CaseSaveFlow, CreatesOnceThenUpdatesTheSameCase) {
    FlowFixture f;
    f.peer.body = R"({"msg":"保存成功","code":200,"succeed":true,"data":77})";
    ASSERT_TRUE(f.flow->save());
    EXPECT_TRUE(f.flow->inFlight());
    EXPECT_TRUE(f.flow->save());  // a second 保存 on the way is kept, and with nothing changed sends nothing
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 1u);
    EXPECT_TRUE(f.peer.requests[0].path.endsWith("/qeloCase/insertQeloCase"));
    // The creation names its case, so that a retry of it is known for one.
    auto sent = records::Json::parse(f.peer.requests[0].body.toStdString());
    EXPECT_TRUE(QString::fromStdString(sent.value("saveKey", "")).contains(QRegularExpression("^[0-9a-f]{32}$")));
    sent.erase("saveKey");
    EXPECT_EQ(sent.dump(), R"({"dataType":6,"wenShi":"问事","duanYu":"断语","caseInfo":{"dry":[1,2],"type":1}})");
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

// Whatever page stored them, the texts of a listed case reach its entry (found by its caseId, not by
// the stale position); a refused update changes nothing.
TEST(CaseSaveFlow, AnUpdateReachesTheListedEntryOfItsCase) {
    struct Row {
        const char* name;
        bool isNavigated;
        bool fetched;
        QByteArray reply;
        bool patched;
    };
    const Row rows[] = {
        {"opened from the list", true, true, R"({"msg":"ok","code":200,"data":1})", true},
        {"a tab host's chart of a saved case", true, false, R"({"msg":"ok","code":200,"data":1})", true},
        {"an embedded page", false, true, R"({"msg":"ok","code":200,"data":1})", true},
        {"a refused update", true, true, R"({"msg":"更新失败","code":500})", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        f.biji.insertCaseAtTop(listed(5, "旧问", "旧断"));
        f.biji.insertCaseAtTop(listed(9, "别案", "别断"));  // the list moved: case 5 is now second
        reopenCase(f, "旧问", "旧断");
        f.peer.body = row.reply;
        f.fields.isNavigated = row.isNavigated;
        f.fields.caseListIndex = 0;  // a stale position: the entry is found by its caseId
        if (!row.fetched) f.fields.openedCase.reset();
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


// A creation whose reply never came may have been stored: the time-out says so, and the next 保存 of the
// same chart repeats the creation under the same name, so that a server that stored it answers with that
// case instead of storing a second. Another chart is another creation.
TEST(CaseSaveFlow, ARetryAfterATimeOutRepeatsTheCreation) {
    FlowFixture f;
    norvak::testing::setClientTimeouts(*f.h.env, 2000);
    f.peer.silent = true;
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.fields.caseId, 0);
    EXPECT_EQ(f.h.ui.toasts, QStringList{cases::BijiController::saveTimeoutText()});
    EXPECT_FALSE(f.h.ui.toasts[0].contains(QStringLiteral("失败")));

    f.peer.silent = false;
    norvak::testing::setClientTimeouts(*f.h.env);
    f.peer.body = savedAt(77, 500);
    f.judgement = "断语，重试时改过";
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 2u);
    const auto key = sentBody(f.peer.requests[0])["saveKey"];
    EXPECT_EQ(sentBody(f.peer.requests[1])["saveKey"], key);
    EXPECT_EQ(sentBody(f.peer.requests[1])["duanYu"], "断语，重试时改过");
    EXPECT_EQ(f.fields.caseId, 77);
    // The next 保存 updates that case, over the time the creation reported.
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(sentBody(f.peer.requests[2])["updatedTm"], 500);

    // 重置 and another chart: a creation of its own.
    f.fields.caseId = 0;
    f.info = records::Json{{"type", 2}};
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_NE(sentBody(f.peer.requests[3])["saveKey"], key);
    // The same chart saved again after 重置 is a new case too: its creation had succeeded.
    const auto second = sentBody(f.peer.requests[3])["saveKey"];
    f.fields.caseId = 0;
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_NE(sentBody(f.peer.requests[4])["saveKey"], second);
}

// The stored creation was changed elsewhere before the retry came: the page takes that case for its own
// and, since nobody knows which of the page's texts it first stored, asks about every text that differs.
TEST(CaseSaveFlow, ARetriedCreationOfACaseChangedSinceAsksWhichTextsToKeep) {
    FlowFixture f;
    f.page->resize(900, 700);
    f.page->show();
    norvak::testing::setClientTimeouts(*f.h.env, 2000);
    f.peer.silent = true;
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    f.peer.silent = false;
    norvak::testing::setClientTimeouts(*f.h.env);
    f.peer.body = storedCase(61, "问事", "库里的断语", 900, 409);
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.fields.caseId, 61);
    auto* d = openDialog(f, "caseChangedDialog");
    ASSERT_TRUE(d);
    f.peer.body = savedAt(1, 950);
    press(d->action(CaseSaveFlow::keepPageText()));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 3u);
    EXPECT_TRUE(f.peer.requests[2].path.endsWith("updateQeloCase"));
    EXPECT_EQ(sentBody(f.peer.requests[2])["duanYu"], "断语");
    EXPECT_EQ(sentBody(f.peer.requests[2])["updatedTm"], 900);
}

// Two pages of one program show case 5. What one stores reaches the other at once: taken where the other
// changed nothing, merged where each changed another text, and left for the user to choose where both
// changed the same text, until that page's 保存 asks.
TEST(CaseSaveFlow, TextsStoredByAnotherPageReachThePage) {
    FlowFixture a;  // the page that still shows the case
    reopenCase(a, "问", "");
    QWidget libraryPage;
    CaseFields libraryFields;
    libraryFields.caseId = 5;
    std::string lq = "问", lj = "judgement-B";
    CaseSaveFlow::Method m;
    m.dataType = 6;
    m.question = [&] { return lq; };
    m.judgement = [&] { return lj; };
    auto* library = new CaseSaveFlow(&libraryPage, a.ctx, libraryFields, &a.biji, m);
    bool libraryOpened = false;
    library->reopen({}, [&] { libraryOpened = true; });  // the same case as stored at 100
    ASSERT_TRUE(waitFor([&] { return libraryOpened; }));
    a.peer.requests.clear();
    auto librarySaves = [&](std::int64_t tm) {
        a.peer.body = savedAt(1, tm);
        ASSERT_TRUE(library->save());
        ASSERT_TRUE(waitFor([&] { return !library->inFlight(); }));
    };

    // No edits of its own: the page takes the stored texts, and its next save keeps them.
    librarySaves(200);
    EXPECT_EQ(a.judgement, "judgement-B");
    a.question = "问，加一字";
    a.peer.body = savedAt(1, 300);
    ASSERT_TRUE(a.flow->save());
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(a.peer.requests.back().body,
              R"({"caseId":5,"wenShi":"问，加一字","duanYu":"judgement-B","updatedTm":200})");

    // Each side changed another text: both changes stand.
    lq = "问，加一字";
    a.judgement = "judgement-B，页面补充";
    lj = "judgement-B";
    lq = "库里改的问";
    librarySaves(400);
    EXPECT_EQ(a.question, "库里改的问");
    EXPECT_EQ(a.judgement, "judgement-B，页面补充");

    // Both changed the judgement: the page keeps its text, and its 保存 asks, sending nothing first.
    lj = "库里的新断语";
    librarySaves(500);
    EXPECT_EQ(a.judgement, "judgement-B，页面补充");
    const auto sent = a.peer.requests.size();
    EXPECT_TRUE(a.flow->save());
    EXPECT_EQ(a.peer.requests.size(), sent);
    auto* d = openDialog(a, "caseChangedDialog");
    ASSERT_TRUE(d);
    EXPECT_FALSE(a.flow->save());  // no second dialog, nothing sent
    // Escape closes it, changing nothing; the next 保存 asks again.
    QTest::keyClick(d, Qt::Key_Escape);
    ASSERT_TRUE(closed(d));
    EXPECT_EQ(a.judgement, "judgement-B，页面补充");
    EXPECT_TRUE(a.flow->save());
    d = openDialog(a, "caseChangedDialog");
    ASSERT_TRUE(d);
    press(d->action(CaseSaveFlow::takeStoredText()));
    ASSERT_TRUE(closed(d));
    EXPECT_EQ(a.question, "库里改的问");
    EXPECT_EQ(a.judgement, "库里的新断语");
    EXPECT_EQ(a.peer.requests.size(), sent);
    EXPECT_EQ(a.toasts.last(), CaseSaveFlow::tookStoredText());
    // From there on the page updates the case as stored last.
    ASSERT_TRUE(a.flow->save());
    ASSERT_TRUE(a.settle());
    EXPECT_EQ(sentBody(a.peer.requests.back())["updatedTm"], 500);
}

// Another copy of the program changed the case: the server refuses the page's update over it and answers
// with the case as stored, which the page merges as it does the texts of its own program's pages.
TEST(CaseSaveFlow, AnUpdateRefusedOverANewerCaseIsMerged) {
    struct Row {
        const char* name;
        std::string question, judgement;  // the page's texts at 保存 (stored at 100 as "问", "")
        std::string storedQuestion, storedJudgement;  // stored since, at 200
        bool asks;
        std::string sentQuestion, sentJudgement;  // the texts of the second update ("" when none)
    };
    const Row rows[] = {
        {"the page changed nothing", "问", "", "问", "别处的断语", false, "", ""},
        {"another text each", "问，加字", "", "问", "别处的断语", false, "问，加字", "别处的断语"},
        {"the same text on both sides", "问", "页面的断语", "问", "别处的断语", true, "", ""},
        {"the same change on both sides", "问", "同一断语", "问", "同一断语", false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        reopenCase(f, "问", "");
        f.question = row.question;
        f.judgement = row.judgement;
        int updates = 0;
        f.peer.respond = [&](const norvak::testing::CannedRequest&) {
            return ++updates == 1 ? storedCase(5, row.storedQuestion, row.storedJudgement, 200, 409) : savedAt(1, 300);
        };
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(sentBody(f.peer.requests[0])["updatedTm"], 100);
        EXPECT_TRUE(f.h.ui.toasts.isEmpty());  // the client says nothing of the refusal: the page acts on it
        EXPECT_EQ(openDialog(f, "caseChangedDialog") != nullptr, row.asks);
        if (row.asks) {
            EXPECT_EQ(f.peer.requests.size(), 1u);
            press(openDialog(f, "caseChangedDialog")->action(CaseSaveFlow::keepPageText()));
            ASSERT_TRUE(f.settle());
            ASSERT_EQ(f.peer.requests.size(), 2u);
            EXPECT_EQ(f.peer.requests[1].body, R"({"caseId":5,"wenShi":"问","duanYu":"页面的断语","updatedTm":200})");
            continue;
        }
        if (row.sentQuestion.empty()) {
            EXPECT_EQ(f.peer.requests.size(), 1u);
            EXPECT_EQ(f.judgement, row.storedJudgement);
        } else {
            ASSERT_EQ(f.peer.requests.size(), 2u);
            EXPECT_EQ(sentBody(f.peer.requests[1])["wenShi"], row.sentQuestion);
            EXPECT_EQ(sentBody(f.peer.requests[1])["duanYu"], row.sentJudgement);
            EXPECT_EQ(sentBody(f.peer.requests[1])["updatedTm"], 200);
            EXPECT_EQ(f.question, row.sentQuestion);
            EXPECT_EQ(f.judgement, row.sentJudgement);
        }
    }
}

// A case that changes again while the page's merged texts are on their way: the page sends them once more
// at most per press, and says why it stopped.
TEST(CaseSaveFlow, ACaseThatKeepsChangingIsNotChasedForEver) {
    FlowFixture f;
    reopenCase(f, "问", "");
    f.question = "问，加字";
    int tm = 200;
    f.peer.respond = [&](const norvak::testing::CannedRequest&) { return storedCase(5, "问", "别处的断语", tm++, 409); };
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    waitFor([] { return false; }, 100);
    EXPECT_EQ(f.peer.requests.size(), 2u);
    EXPECT_EQ(f.toasts.last(), QStringLiteral("案例已在别处修改"));
    EXPECT_EQ(f.question, "问，加字");
    EXPECT_EQ(f.judgement, "别处的断语");
}

// An update whose reply never came was stored: the server's refusal of the next one shows the page's own
// texts, which ask nothing.
TEST(CaseSaveFlow, AnUpdateStoredAfterItsTimeOutIsThePagesOwn) {
    FlowFixture f;
    reopenCase(f, "问", "");
    f.judgement = "页面的断语";
    norvak::testing::setClientTimeouts(*f.h.env, 2000);
    f.peer.silent = true;
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    // Pressing 保存 again never stores an update twice, but it may well not have been stored at all.
    EXPECT_EQ(f.h.ui.toasts.last(), cases::BijiController::updateTimeoutText());
    EXPECT_FALSE(f.h.ui.toasts.last().contains(QStringLiteral("不会重复保存")));
    f.peer.silent = false;
    norvak::testing::setClientTimeouts(*f.h.env);
    f.peer.body = storedCase(5, "问", "页面的断语", 200, 409);
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(openDialog(f, "caseChangedDialog"), nullptr);
    EXPECT_EQ(f.peer.requests.size(), 2u);
    EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
    f.judgement = "页面的断语，再改";
    f.peer.body = savedAt(1, 300);
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(sentBody(f.peer.requests[2])["updatedTm"], 200);
}

// A case deleted elsewhere: the page offers to save its texts as a new case instead of failing every 保存.
TEST(CaseSaveFlow, ACaseDeletedElsewhereCanBeSavedAsANewCase) {
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "saved as new" : "cancelled");
        FlowFixture f;
        reopenCase(f, "问", "");
        f.fields.isNavigated = true;
        f.judgement = "断语";
        f.peer.respond = [](const norvak::testing::CannedRequest& r) {
            return r.path.endsWith("updateQeloCase") ? QByteArray(R"({"msg":"案例不存在","code":404,"succeed":false})")
                                                     : savedAt(88, 300);
        };
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.h.ui.toasts.isEmpty());
        auto* d = openDialog(f, "caseDeletedDialog");
        ASSERT_TRUE(d);
        press(d->action(accept ? CaseSaveFlow::saveAsNewText() : QStringLiteral("取消")));
        ASSERT_TRUE(closed(d));
        ASSERT_TRUE(f.settle());
        if (!accept) {
            EXPECT_EQ(f.peer.requests.size(), 1u);
            EXPECT_EQ(f.fields.caseId, 5);
            continue;
        }
        ASSERT_EQ(f.peer.requests.size(), 2u);
        EXPECT_TRUE(f.peer.requests[1].path.endsWith("insertQeloCase"));
        EXPECT_EQ(sentBody(f.peer.requests[1])["duanYu"], "断语");
        EXPECT_EQ(sentBody(f.peer.requests[1])["caseInfo"], f.info);
        EXPECT_EQ(f.fields.caseId, 88);
        EXPECT_FALSE(f.fields.openedCase.has_value());  // no list entry stands for the new case
    }
}

namespace {

QString dialogMessage(ui::ModalDialog* d) {
    auto* label = d ? d->findChild<QLabel*>(QStringLiteral("caseChangedDialogMessage")) : nullptr;
    return label ? label->text() : QString();
}

}  // namespace

// The question about a clash concerns only the text both sides changed: a text changed on one side only
// keeps that change whichever answer is given, the page shows it as soon as the question opens, and the
// question names the text it asks about. The texts stored elsewhere come from another page of this
// program, or from the server's refusal of the page's update (another copy of the program).
TEST(CaseSaveFlow, TheQuestionConcernsOnlyTheClashingText) {
    struct Row {
        const char* name;
        std::string question, judgement;              // the page's texts (stored at 100 as "问", "断")
        std::string storedQuestion, storedJudgement;  // stored since, at 200
        bool keepPage;
        bool asksQuestion, asksJudgement;
        std::string sentQuestion, sentJudgement;
    };
    const Row rows[] = {
        {"the page changed the judgement, elsewhere both: keep the page's", "问", "断R", "问Q", "断M", true, false, true,
         "问Q", "断R"},
        {"the page changed both, elsewhere the judgement: take the stored", "问P", "断R", "问", "断M", false, false, true,
         "问P", "断M"},
        {"both changed both: keep the page's", "问P", "断R", "问Q", "断M", true, true, true, "问P", "断R"},
    };
    for (const bool fromServer : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (fromServer ? ", refused by the server" : ", from another page"));
            FlowFixture f;
            reopenCase(f, "问", "断");
            f.question = row.question;
            f.judgement = row.judgement;
            int updates = 0;  // the peer answers after this block too: the count lives as long as the fixture
            if (fromServer) {
                f.peer.respond = [&](const norvak::testing::CannedRequest&) {
                    return ++updates == 1 ? storedCase(5, row.storedQuestion, row.storedJudgement, 200, 409)
                                          : savedAt(1, 300);
                };
                ASSERT_TRUE(f.flow->save());
                ASSERT_TRUE(f.settle());
            } else {
                f.biji.announceStoredTexts(
                    cases::StoredCaseTexts{5, row.storedQuestion, row.storedJudgement, 200, nullptr});
                f.peer.body = savedAt(1, 300);
                ASSERT_TRUE(f.flow->save());
            }
            auto* d = openDialog(f, "caseChangedDialog");
            ASSERT_TRUE(d);
            const QString asked = dialogMessage(d);
            EXPECT_EQ(asked.contains(QStringLiteral("占问")), row.asksQuestion) << asked.toStdString();
            EXPECT_EQ(asked.contains(QStringLiteral("断语")), row.asksJudgement) << asked.toStdString();
            // What clashes with nothing is on the page already; the clashing text is still the page's.
            EXPECT_EQ(f.question, row.asksQuestion ? row.question : row.sentQuestion);
            EXPECT_EQ(f.judgement, row.asksJudgement ? row.judgement : row.sentJudgement);
            const auto before = f.peer.requests.size();
            press(d->action(row.keepPage ? CaseSaveFlow::keepPageText() : CaseSaveFlow::takeStoredText()));
            ASSERT_TRUE(closed(d));
            ASSERT_TRUE(f.settle());
            ASSERT_EQ(f.peer.requests.size(), before + 1);
            EXPECT_EQ(f.peer.requests.back().body,
                      QByteArray::fromStdString(records::Json{{"caseId", 5},
                                                              {"wenShi", row.sentQuestion},
                                                              {"duanYu", row.sentJudgement},
                                                              {"updatedTm", 200}}
                                                    .dump()));
            EXPECT_EQ(f.question, row.sentQuestion);
            EXPECT_EQ(f.judgement, row.sentJudgement);
            EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
        }
    }
}

// A 保存 pressed while a save is on its way sends nothing at once, but is never lost: when the reply is in,
// texts changed since go as an update of the same case, and "保存成功" comes only once the page's texts are
// stored. Texts changed after the press without another press are not reported as saved.
TEST(CaseSaveFlow, APressDuringASaveIsNeverLost) {
    struct Row {
        const char* name;
        bool reopened;      // an update of case 5; else the creation of case 77
        bool pressedAgain;  // after the edit, while the first save is on its way
        std::vector<const char*> routes;
        std::string lastJudgement;  // in the last request
        QString toast;
    };
    const Row rows[] = {
        {"an update, pressed again", true, true, {"updateQeloCase", "updateQeloCase"}, "AB", QStringLiteral("保存成功")},
        {"a creation, pressed again", false, true, {"insertQeloCase", "updateQeloCase"}, "AB", QStringLiteral("保存成功")},
        {"an update, edited only", true, false, {"updateQeloCase"}, "A", CaseSaveFlow::editedSinceText()},
        {"a creation, edited only", false, false, {"insertQeloCase"}, "A", CaseSaveFlow::editedSinceText()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        if (row.reopened) reopenCase(f, "问", "");
        int writes = 0;
        f.peer.respond = [&](const norvak::testing::CannedRequest&) { return savedAt(77, 200 + ++writes); };
        f.judgement = "A";
        ASSERT_TRUE(f.flow->save());
        f.judgement = "AB";  // typed while the reply is on its way
        if (row.pressedAgain) {
            EXPECT_TRUE(f.flow->save());
        }
        ASSERT_TRUE(f.settle());
        waitFor([] { return false; }, 50);
        ASSERT_EQ(f.peer.requests.size(), row.routes.size());
        for (std::size_t i = 0; i < row.routes.size(); ++i) EXPECT_TRUE(f.peer.requests[i].path.endsWith(row.routes[i]));
        const auto last = sentBody(f.peer.requests.back());
        EXPECT_EQ(last["duanYu"], row.lastJudgement);
        if (row.routes.size() == 2) {
            EXPECT_EQ(last["caseId"], row.reopened ? 5 : 77);
            EXPECT_EQ(last["updatedTm"], 201);  // over the case as the first save left it
        }
        EXPECT_EQ(f.toasts, QStringList{row.toast});
        EXPECT_EQ(f.fields.caseId, row.reopened ? 5 : 77);
    }
}

// A creation's first try held on its way past its retry: the server kept the first try's texts and answers
// the retry with them. They are the page's own, so nothing is asked: the case is the page's, and the
// retry's texts go over it.
TEST(CaseSaveFlow, AFirstTryStoredBeforeItsRetryLeavesTheRetrysTexts) {
    FlowFixture f;
    f.page->resize(900, 700);
    f.page->show();
    norvak::testing::setClientTimeouts(*f.h.env, 2000);
    f.peer.silent = true;
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    f.peer.silent = false;
    norvak::testing::setClientTimeouts(*f.h.env);
    f.judgement = "断语，超时后改过";
    int writes = 0;
    f.peer.respond = [&](const norvak::testing::CannedRequest&) {
        return ++writes == 1 ? storedCase(61, "问事", "断语", 900, 409) : savedAt(1, 950);
    };
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(openDialog(f, "caseChangedDialog"), nullptr);
    EXPECT_EQ(f.fields.caseId, 61);
    ASSERT_EQ(f.peer.requests.size(), 3u);
    EXPECT_TRUE(f.peer.requests[1].path.endsWith("insertQeloCase"));
    EXPECT_EQ(f.peer.requests[2].body, R"({"caseId":61,"wenShi":"问事","duanYu":"断语，超时后改过","updatedTm":900})");
    EXPECT_EQ(f.judgement, "断语，超时后改过");
    EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
}

// A case that could not be recast, deleted elsewhere and saved anew, keeps the record as it was stored,
// never the chart the page holds (of another moment); without a stored record nothing is made.
TEST(CaseSaveFlow, ARefusedCaseSavedAnewKeepsItsStoredRecord) {
    for (const bool withRecord : {true, false}) {
        SCOPED_TRACE(withRecord ? "with its record" : "without a record");
        FlowFixture f;
        f.page->resize(900, 700);
        f.page->show();
        f.fields.caseId = 5;
        records::CaseRecord stored = listed(5, "问", "断");
        stored.dataType = 6;
        if (withRecord) stored.caseInfo = records::Json{{"type", 3}, {"time", 123}};
        stored.updatedTm = 100;
        f.peer.body = QByteArray::fromStdString(
            records::Json{{"msg", "ok"}, {"code", 200}, {"succeed", true}, {"data", stored.toJson()}}.dump());
        bool redrawn = false;
        f.flow->reopen([](const records::CaseRecord&) { return std::optional<std::string>("案例无法重新排盘：月将无效"); },
                       [&] { redrawn = true; });
        ASSERT_TRUE(waitFor([&] { return redrawn; }));
        f.peer.requests.clear();
        f.peer.respond = [](const norvak::testing::CannedRequest& r) {
            return r.path.endsWith("updateQeloCase") ? QByteArray(R"({"msg":"案例不存在","code":404,"succeed":false})")
                                                     : savedAt(88, 300);
        };
        f.judgement = "断，改过";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        auto* d = openDialog(f, "caseDeletedDialog");
        ASSERT_TRUE(d);
        press(d->action(CaseSaveFlow::saveAsNewText()));
        ASSERT_TRUE(closed(d));
        ASSERT_TRUE(f.settle());
        if (!withRecord) {
            EXPECT_EQ(f.peer.requests.size(), 1u);
            EXPECT_EQ(f.toasts.last(), CaseSaveFlow::noRecordText());
            EXPECT_EQ(f.fields.caseId, 5);
            continue;
        }
        ASSERT_EQ(f.peer.requests.size(), 2u);
        const auto created = sentBody(f.peer.requests[1]);
        EXPECT_EQ(created["caseInfo"], (records::Json{{"type", 3}, {"time", 123}}));
        EXPECT_EQ(created["dataType"], 6);
        EXPECT_EQ(created["duanYu"], "断，改过");
        EXPECT_EQ(f.fields.caseId, 88);
    }
}

// A page whose reopen failed never had the case: its 保存 fetches it first and merges with it, so it never
// writes over texts it has not seen. Every text that differs is asked about; equal texts store nothing.
TEST(CaseSaveFlow, APageWhoseReopenFailedFetchesBeforeItWrites) {
    struct Row {
        const char* name;
        std::string question, judgement;  // the page's texts
        QString asked;                    // "" when nothing is asked
    };
    const Row rows[] = {
        {"the judgement differs", "问", "页面的断语", QStringLiteral("断语")},
        {"both differ", "", "页面的断语", QStringLiteral("占问和断语")},
        {"nothing differs", "问", "断", QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        f.page->resize(900, 700);
        f.page->show();
        f.fields.caseId = 5;
        f.peer.body = R"({"msg":"忙","code":500})";
        f.flow->reopen([](const records::CaseRecord&) { return std::optional<std::string>(); }, {});
        ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 1; }));
        waitFor([] { return false; }, 100);
        f.peer.requests.clear();
        f.question = row.question;
        f.judgement = row.judgement;
        f.peer.respond = [](const norvak::testing::CannedRequest& r) {
            return r.path.endsWith("updateQeloCase") ? savedAt(1, 300) : storedCase(5, "问", "断", 200);
        };
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.peer.requests.size(), 1u);
        EXPECT_FALSE(f.peer.requests[0].path.endsWith("updateQeloCase"));
        auto* d = openDialog(f, "caseChangedDialog");
        EXPECT_EQ(d != nullptr, !row.asked.isEmpty());
        if (!d) {
            EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
            continue;
        }
        EXPECT_TRUE(dialogMessage(d).contains(row.asked)) << dialogMessage(d).toStdString();
        press(d->action(CaseSaveFlow::keepPageText()));
        ASSERT_TRUE(f.settle());
        ASSERT_EQ(f.peer.requests.size(), 2u);
        EXPECT_EQ(sentBody(f.peer.requests[1])["updatedTm"], 200);  // over the version the user saw
        EXPECT_EQ(sentBody(f.peer.requests[1])["duanYu"], row.judgement);
    }
}

// The network lost the answer to an update the server stored and sent the same request again, with the
// same "updatedTm": the server refuses that copy and answers with the case as it holds it, which is exactly
// what the page sent. That is the page's own save, stored: nothing is asked, and a text typed meanwhile is
// the next update's, over the version the page's own write made.
TEST(CaseSaveFlow, ARefusedRepeatOfThePagesOwnUpdateIsItsSave) {
    for (bool pressedAgain : {true, false}) {
        SCOPED_TRACE(pressedAgain ? "pressed again" : "edited only");
        FlowFixture f;
        reopenCase(f, "问", "");
        int writes = 0;
        f.peer.respond = [&](const norvak::testing::CannedRequest&) {
            return ++writes == 1 ? storedCase(5, "问", "A", 200, 409) : savedAt(1, 300);
        };
        f.judgement = "A";
        ASSERT_TRUE(f.flow->save());
        f.judgement = "AB";  // typed while the answer is on its way
        if (pressedAgain) {
            EXPECT_TRUE(f.flow->save());
        }
        ASSERT_TRUE(f.settle());
        waitFor([] { return false; }, 50);
        EXPECT_EQ(openDialog(f, "caseChangedDialog"), nullptr);
        EXPECT_EQ(f.judgement, "AB");
        if (!pressedAgain) {
            EXPECT_EQ(f.toasts, QStringList{CaseSaveFlow::editedSinceText()});
            ASSERT_TRUE(f.flow->save());
            ASSERT_TRUE(f.settle());
        }
        ASSERT_EQ(f.peer.requests.size(), 2u);
        EXPECT_EQ(f.peer.requests[1].body, R"({"caseId":5,"wenShi":"问","duanYu":"AB","updatedTm":200})");
        EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
        EXPECT_EQ(f.biji.shownCases().size(), 0u);
    }
}

// A creation's reply that lands after the page was reset (重置) or recast to another chart is not the
// page's: the page keeps no case id from it and shows nothing of it as its own save; the next 保存 creates
// the case of the chart the page shows then, under a name of its own, and the first case stays as stored.
TEST(CaseSaveFlow, ACreationAnsweredAfterAResetOrRecastLeavesThePageAlone) {
    struct Row {
        const char* name;
        bool reset;
        bool otherChart;
        bool pressedMeanwhile;  // 保存 pressed for the new chart while the first creation was on its way
    };
    const Row rows[] = {
        {"重置, the same moment cast again", true, false, false},
        {"重置 and another chart", true, true, false},
        {"recast to another chart", false, true, false},
        {"重置, another chart, 保存 while the first is on its way", true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        int made = 0;
        f.peer.respond = [&](const norvak::testing::CannedRequest&) {
            ++made;
            return savedAt(70 + made, 100 + made);
        };
        f.question = "old";
        ASSERT_TRUE(f.flow->save());
        const records::Json firstInfo = f.info;
        // Before the answer arrives.
        if (row.reset) {
            f.fields.startNewCase();
            f.question.clear();
            f.judgement.clear();
        }
        if (row.otherChart) f.info["type"] = 2;
        f.question = "new";
        if (row.pressedMeanwhile) {
            EXPECT_TRUE(f.flow->save());
        }
        ASSERT_TRUE(f.settle());
        if (!row.pressedMeanwhile) {
            EXPECT_EQ(f.fields.caseId, 0);
            EXPECT_EQ(f.toasts, QStringList{CaseSaveFlow::earlierChartSavedText()});
            ASSERT_TRUE(f.flow->save());
            ASSERT_TRUE(f.settle());
        }
        ASSERT_EQ(f.peer.requests.size(), 2u);
        const auto first = sentBody(f.peer.requests[0]), second = sentBody(f.peer.requests[1]);
        EXPECT_TRUE(f.peer.requests[1].path.endsWith("insertQeloCase"));
        EXPECT_EQ(second["wenShi"], "new");
        EXPECT_EQ(second["caseInfo"], f.info);
        EXPECT_EQ(first["caseInfo"], firstInfo);
        EXPECT_NE(second["saveKey"], first["saveKey"]);
        EXPECT_EQ(f.fields.caseId, 72);
        EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
        EXPECT_EQ(f.question, "new");
    }
}

// The page's own update is on its way when another page's newer version of the case is heard of: the
// page's known version never goes back to its own older write, so its next update is made over the newer
// one, and the save ends in "保存成功" only when the page shows what the server holds.
TEST(CaseSaveFlow, AnOwnReplyOlderThanNewsNeverMovesTheVersionBack) {
    struct Row {
        const char* name;
        std::string newsQuestion, newsJudgement;  // stored by another page over the page's write ("问", "A")
        std::string typedSince;                   // the page's judgement after its press ("" when unchanged)
        std::string question, judgement;          // what the page then shows
        QString toast;
        bool asksNext;  // the next 保存 asks about 断语
    };
    const Row rows[] = {
        {"another text changed", "库问", "A", "", "库问", "A", CaseSaveFlow::tookStoredText(), false},
        {"the same text changed after the page's write", "问", "C", "", "问", "C", CaseSaveFlow::tookStoredText(),
         false},
        {"the same text changed on both sides", "问", "C", "AB", "问", "AB", CaseSaveFlow::editedSinceText(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        reopenCase(f, "问", "");
        f.peer.body = savedAt(1, 200);
        f.judgement = "A";
        ASSERT_TRUE(f.flow->save());
        if (!row.typedSince.empty()) f.judgement = row.typedSince;
        // Heard before the page's own answer lands.
        f.biji.announceStoredTexts(cases::StoredCaseTexts{5, row.newsQuestion, row.newsJudgement, 300, nullptr});
        ASSERT_TRUE(f.settle());
        EXPECT_EQ(f.question, row.question);
        EXPECT_EQ(f.judgement, row.judgement);
        EXPECT_EQ(f.toasts, QStringList{row.toast});
        EXPECT_EQ(openDialog(f, "caseChangedDialog"), nullptr);
        f.peer.body = savedAt(1, 400);
        if (row.asksNext) {
            ASSERT_TRUE(f.flow->save());
            ASSERT_TRUE(f.settle());
            auto* d = openDialog(f, "caseChangedDialog");
            ASSERT_TRUE(d);
            EXPECT_TRUE(dialogMessage(d).contains(QStringLiteral("断语")));
            press(d->action(CaseSaveFlow::keepPageText()));
            ASSERT_TRUE(closed(d));
            ASSERT_TRUE(f.settle());
        } else {
            f.judgement += "+";
            ASSERT_TRUE(f.flow->save());
            ASSERT_TRUE(f.settle());
        }
        EXPECT_EQ(sentBody(f.peer.requests.back())["updatedTm"], 300);
        EXPECT_EQ(sentBody(f.peer.requests.back())["wenShi"], row.question);
        EXPECT_EQ(f.toasts.last(), QStringLiteral("保存成功"));
    }
}

// What a save's answer means for the case list is applied whatever became of the page: the entry takes
// the texts the server now holds although the page closed while its update was on its way; a case saved
// anew from a page opened from the list is listed at once; and a case deleted where this program could
// not see it leaves the list when it is opened, the page showing why and no chart.
TEST(CaseSaveFlow, TheListFollowsTheServerWhateverBecameOfThePage) {
    {
        SCOPED_TRACE("closed during its update");
        FlowFixture f;
        f.biji.insertCaseAtTop(listed(5, "问", ""));
        reopenCase(f, "问", "");
        f.fields.isNavigated = true;
        f.peer.body = savedAt(1, 200);
        f.judgement = "断语";
        ASSERT_TRUE(f.flow->save());
        f.page.reset();
        ASSERT_TRUE(waitFor([&] { return f.biji.shownCases()[0].duanYu == "断语"; }));
        EXPECT_EQ(f.biji.shownCases()[0].updatedTm, 200);
        EXPECT_EQ(f.biji.currentPage().list[0].duanYu, "断语");
    }
    {
        SCOPED_TRACE("saved anew, then closed");
        FlowFixture f;
        f.biji.insertCaseAtTop(listed(5, "问", ""));
        reopenCase(f, "问", "");
        f.fields.isNavigated = true;
        f.peer.respond = [](const norvak::testing::CannedRequest& r) {
            return r.path.endsWith("updateQeloCase") ? QByteArray(R"({"msg":"案例不存在","code":404,"succeed":false})")
                                                     : savedAt(88, 300);
        };
        f.judgement = "断语";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        EXPECT_TRUE(f.biji.shownCases().empty());  // the server's word that case 5 is gone
        auto* d = openDialog(f, "caseDeletedDialog");
        ASSERT_TRUE(d);
        press(d->action(CaseSaveFlow::saveAsNewText()));
        f.page.reset();
        ASSERT_TRUE(waitFor([&] { return !f.biji.shownCases().empty(); }));
        EXPECT_EQ(f.biji.shownCases()[0].caseId, 88);
        EXPECT_EQ(f.biji.shownCases()[0].duanYu, "断语");
        EXPECT_EQ(f.biji.shownCases()[0].caseInfo, f.info);
    }
    {
        SCOPED_TRACE("opened after a deletion this program did not see");
        FlowFixture f;
        f.page->resize(900, 700);
        f.page->show();
        f.biji.insertCaseAtTop(listed(5, "问", ""));
        f.fields.caseId = 5;
        f.fields.isNavigated = true;
        f.peer.body = R"({"msg":"案例不存在","code":404,"succeed":false})";
        bool recast = false, shown = false;
        f.flow->reopen([&](const records::CaseRecord&) { return recast = true, std::optional<std::string>(); },
                       [&] { shown = true; });
        ASSERT_TRUE(waitFor([&] { return shown; }));
        EXPECT_FALSE(recast);
        EXPECT_TRUE(f.biji.shownCases().empty());
        EXPECT_EQ(f.fields.caseRefusal, CaseSaveFlow::caseGoneText().toStdString());
        EXPECT_TRUE(f.h.ui.toasts.isEmpty());  // one message, the page's
        EXPECT_FALSE(f.flow->save());
        EXPECT_EQ(f.toasts.last(), CaseSaveFlow::caseGoneText());
        EXPECT_EQ(f.peer.requests.size(), 1u);
    }
}

// Text typed on a reopened page before its case arrived is kept where it differs from the case's, and, as
// it was typed without the case's text in view, the next 保存 asks about it rather than writing over it.
TEST(CaseSaveFlow, TextTypedBeforeTheReopenArrivesIsKeptAndAskedAbout) {
    FlowFixture f;
    f.page->resize(900, 700);
    f.page->show();
    f.fields.caseId = 5;
    f.peer.body = storedCase(5, "库问", "库断", 100);
    bool shown = false;
    f.flow->reopen(
        [&](const records::CaseRecord& c) {
            f.question = c.wenShi;
            f.judgement = c.duanYu;
            return std::optional<std::string>();
        },
        [&] { shown = true; });
    f.judgement = "先打的断语";  // before the case arrives
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_EQ(f.question, "库问");
    EXPECT_EQ(f.judgement, "先打的断语");
    f.peer.requests.clear();
    EXPECT_TRUE(f.flow->save());
    EXPECT_TRUE(f.peer.requests.empty());
    auto* d = openDialog(f, "caseChangedDialog");
    ASSERT_TRUE(d);
    EXPECT_TRUE(dialogMessage(d).contains(QStringLiteral("断语")));
    EXPECT_FALSE(dialogMessage(d).contains(QStringLiteral("占问")));
    f.peer.body = savedAt(1, 200);
    press(d->action(CaseSaveFlow::keepPageText()));
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 1u);
    EXPECT_EQ(f.peer.requests[0].body, R"({"caseId":5,"wenShi":"库问","duanYu":"先打的断语","updatedTm":100})");
}

namespace {

QString lastToast(const FlowFixture& f) { return f.toasts.value(f.toasts.size() - 1); }

QString messageOf(ui::ModalDialog* d) {
    auto* label = d ? d->findChild<QLabel*>(d->objectName() + QStringLiteral("Message")) : nullptr;
    return label ? label->text() : QString();
}

// The list's entries, one line each: "id question/judgement @updatedTm".
QStringList entries(const std::vector<records::CaseRecord>& list) {
    QStringList out;
    for (const auto& r : list)
        out << QStringLiteral("%1 %2/%3 @%4")
                   .arg(r.caseId)
                   .arg(QString::fromStdString(r.wenShi), QString::fromStdString(r.duanYu))
                   .arg(r.updatedTm);
    return out;
}

// Another account takes the program over: the first signs out, and the next signs in.
void signInAsAnother(FlowFixture& f) {
    f.h.users->clearToken();
    f.h.users->clearUser();
    f.h.users->saveToken("tok2");
}

// A second page of the same program, opened on case 5 as a real page opens one: empty texts until the case
// comes, then the case's texts (and what the page kept over them).
struct SecondPage {
    QWidget widget;
    CaseFields fields;
    std::string question, judgement;
    CaseSaveFlow* flow = nullptr;
    bool shown = false;

    // `biji`: the case list of another run of the program over the same preferences (default: f's).
    explicit SecondPage(FlowFixture& f, cases::BijiController* biji = nullptr) {
        widget.resize(900, 700);
        widget.show();
        fields.caseId = 5;
        CaseSaveFlow::Method m;
        m.dataType = 6;
        m.caseInfo = [&f] { return f.info; };
        m.question = [this] { return question; };
        m.judgement = [this] { return judgement; };
        m.showTexts = [this](const std::string& q, const std::string& j) {
            question = q;
            judgement = j;
        };
        flow = new CaseSaveFlow(&widget, f.ctx, fields, biji ? biji : &f.biji, m);
    }
    void reopen() {
        flow->reopen(
            [this](const records::CaseRecord& c) {
                question = c.wenShi;
                judgement = c.duanYu;
                return std::optional<std::string>();
            },
            [this] { shown = true; });
    }
};

}  // namespace

// The page closed while its update was on its way, and another device had changed 占问 meanwhile: the
// refusal is merged as the page would have merged it, and the page's 断语 still reaches the server, over
// the version the refusal brought, beside the other's 占问.
TEST(CaseSaveFlow, AClosedPagesRefusedUpdateIsMergedAndSentAgain) {
    FlowFixture f;
    f.biji.insertCaseAtTop(listed(5, "问", ""));
    reopenCase(f, "问", "");
    f.fields.isNavigated = true;
    int updates = 0;
    f.peer.respond = [&](const norvak::testing::CannedRequest&) {
        return ++updates == 1 ? storedCase(5, "别处改的问", "", 200, 409) : savedAt(1, 300);
    };
    f.judgement = "页面的断语";
    ASSERT_TRUE(f.flow->save());
    f.page.reset();
    ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 2; }));
    EXPECT_EQ(f.peer.requests[1].body, R"({"caseId":5,"wenShi":"别处改的问","duanYu":"页面的断语","updatedTm":200})");
    ASSERT_TRUE(waitFor([&] { return f.biji.shownCases()[0].updatedTm == 300; }));
    EXPECT_EQ(f.biji.shownCases()[0].wenShi, "别处改的问");
    EXPECT_EQ(f.biji.shownCases()[0].duanYu, "页面的断语");
    waitFor([] { return false; }, 50);
    EXPECT_EQ(f.peer.requests.size(), 2u);
}

// The other device changed 断语 too, and the page has closed: which 断语 to keep is the user's call, asked
// over the page they now see and naming the case. Answered, it is carried out; closed unanswered, or with
// nowhere to ask, nothing is written, and the texts come back to the next page opened on the case, whose
// 保存 asks the same question.
TEST(CaseSaveFlow, AClashOfAClosedPagesSaveIsAskedWhereTheUserIsOrKeptForTheNextPage) {
    enum class Then { Keep, Escape, NoHost };
    for (const Then then : {Then::Keep, Then::Escape, Then::NoHost}) {
        SCOPED_TRACE(then == Then::Keep ? "kept" : then == Then::Escape ? "closed unanswered" : "no host");
        FlowFixture f;
        f.biji.insertCaseAtTop(listed(5, "问婚姻", ""));
        reopenCase(f, "问婚姻", "");
        f.fields.isNavigated = true;
        QWidget host;
        host.resize(900, 700);
        host.show();
        if (then != Then::NoHost) f.biji.setQuestionHost(&f.ctx, [&host] { return &host; });
        int updates = 0;
        f.peer.respond = [&](const norvak::testing::CannedRequest& r) {
            if (r.path.endsWith("getQeloCaseById")) return storedCase(5, "问婚姻", "别处的断语", 200);
            return ++updates == 1 ? storedCase(5, "问婚姻", "别处的断语", 200, 409) : savedAt(1, 300);
        };
        f.judgement = "页面的断语";
        ASSERT_TRUE(f.flow->save());
        f.page.reset();
        ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 1 && updates == 1; }));
        if (then != Then::NoHost) {
            ASSERT_TRUE(waitFor([&] { return f.biji.closedPageQuestion() != nullptr; }));
            ui::ModalDialog* d = f.biji.closedPageQuestion();
            EXPECT_EQ(d->objectName(), QStringLiteral("closedPageChangedDialog"));
            const QString asked = messageOf(d);
            EXPECT_TRUE(asked.contains(QStringLiteral("「问婚姻」"))) << asked.toStdString();
            EXPECT_TRUE(asked.contains(QStringLiteral("断语"))) << asked.toStdString();
            EXPECT_FALSE(asked.contains(QStringLiteral("占问"))) << asked.toStdString();
            EXPECT_EQ(f.peer.requests.size(), 1u);
            if (then == Then::Keep) {
                press(d->action(cases::KnownCase::keepMineText()));
                ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 2; }));
                EXPECT_EQ(f.peer.requests[1].body,
                          R"({"caseId":5,"wenShi":"问婚姻","duanYu":"页面的断语","updatedTm":200})");
                ASSERT_TRUE(waitFor([&] { return f.biji.shownCases()[0].updatedTm == 300; }));
                EXPECT_EQ(f.biji.shownCases()[0].duanYu, "页面的断语");
                continue;
            }
            QTest::keyClick(d, Qt::Key_Escape);
            ASSERT_TRUE(closed(d));
            EXPECT_TRUE(f.toasts.contains(
                cases::KnownCase::aboutCase(QStringLiteral("问婚姻"), cases::KnownCase::keptForLaterText())))
                << f.toasts.join(QLatin1Char('|')).toStdString();
        }
        // The refusal's texts reach the list however long a busy machine takes to hand its answer on.
        EXPECT_TRUE(waitFor([&] { return f.biji.shownCases()[0].duanYu == "别处的断语"; }))
            << f.biji.shownCases()[0].duanYu;
        waitFor([] { return false; }, 100);  // a write the answer set off, if any
        EXPECT_EQ(f.peer.requests.size(), 1u);

        SecondPage next(f);
        next.reopen();
        ASSERT_TRUE(waitFor([&] { return next.shown; }));
        EXPECT_EQ(next.question, "问婚姻");
        EXPECT_EQ(next.judgement, "页面的断语");
        EXPECT_TRUE(f.toasts.contains(cases::KnownCase::restoredText()));
        const auto sent = f.peer.requests.size();
        EXPECT_TRUE(next.flow->save());
        ui::ModalDialog* d = next.flow->openDialog();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->objectName(), QStringLiteral("caseChangedDialog"));
        EXPECT_TRUE(messageOf(d).contains(QStringLiteral("断语")));
        EXPECT_EQ(f.peer.requests.size(), sent);
        press(d->action(CaseSaveFlow::keepPageText()));
        ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == sent + 1; }));
        EXPECT_EQ(f.peer.requests.back().body,
                  R"({"caseId":5,"wenShi":"问婚姻","duanYu":"页面的断语","updatedTm":200})");
    }
}

// 保存 pressed on a reopened page before its case came waits for the case, and is then merged against what
// the page showed when it opened: a text the user left alone takes the stored one, and a text typed over
// an empty stored one is the user's.
TEST(CaseSaveFlow, APressBeforeTheReopenedCaseCameWaitsForIt) {
    struct Row {
        const char* name;
        std::string storedJudgement;
        std::string typed;            // 断语 typed before the case came ("" when nothing)
        std::string sentJudgement;    // of the update, if one is sent
    };
    const Row rows[] = {
        {"nothing typed", "库断", "", "库断"},
        {"断语 typed over an empty one", "", "打的断语", "打的断语"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        f.page->resize(900, 700);
        f.page->show();
        f.fields.caseId = 5;
        f.question.clear();
        f.judgement.clear();
        std::optional<std::size_t> requestsWhenTheCaseCame;
        f.peer.respond = [&](const norvak::testing::CannedRequest& r) {
            if (!r.path.endsWith("getQeloCaseById")) return savedAt(1, 200);
            // Held a while: whatever the page would send before its case comes has time to arrive.
            waitFor([] { return false; }, 200);
            requestsWhenTheCaseCame = f.peer.requests.size();
            return storedCase(5, "库问", row.storedJudgement, 100);
        };
        bool shown = false;
        f.flow->reopen(
            [&](const records::CaseRecord& c) {
                f.question = c.wenShi;
                f.judgement = c.duanYu;
                return std::optional<std::string>();
            },
            [&] { shown = true; });
        f.judgement = row.typed;
        EXPECT_TRUE(f.flow->save());
        ASSERT_TRUE(waitFor([&] { return shown; }));
        ASSERT_TRUE(f.settle());
        waitFor([] { return false; }, 50);
        EXPECT_EQ(requestsWhenTheCaseCame, std::optional<std::size_t>(1));
        EXPECT_EQ(f.flow->openDialog(), nullptr);
        EXPECT_EQ(f.question, "库问");
        EXPECT_EQ(f.judgement, row.sentJudgement);
        ASSERT_GE(f.peer.requests.size(), 1u);
        EXPECT_TRUE(f.peer.requests[0].path.endsWith("getQeloCaseById"));
        // The typed 断语 goes; with nothing typed, at most the stored texts themselves go, to learn how the
        // case stands.
        ASSERT_EQ(f.peer.requests.size(), row.typed.empty() ? std::clamp<std::size_t>(f.peer.requests.size(), 1, 2) : 2u);
        if (f.peer.requests.size() == 2) {
            EXPECT_TRUE(f.peer.requests[1].path.endsWith("updateQeloCase"));
            EXPECT_EQ(f.peer.requests[1].body,
                      QByteArray::fromStdString(records::Json{{"caseId", 5},
                                                              {"wenShi", "库问"},
                                                              {"duanYu", row.sentJudgement},
                                                              {"updatedTm", 100}}
                                                    .dump()));
        }
        EXPECT_EQ(lastToast(f), QStringLiteral("保存成功"));
    }
}

// An answer for an account signed out since (another one signed in) is of a case the new account may
// not even hold: it neither patches the new account's list, nor lists a case saved anew, nor gives the
// page a case of the old account's.
TEST(CaseSaveFlow, AnAnswerForASignedOutAccountReachesNothing) {
    struct Row {
        const char* name;
        QByteArray answer;
    };
    const Row rows[] = {
        {"stored", savedAt(1, 200)},
        {"refused over a newer case", storedCase(5, "旧账户别处的问", "旧账户别处的断", 200, 409)},
        {"gone", R"({"msg":"案例不存在","code":404,"succeed":false})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FlowFixture f;
        reopenCase(f, "问", "");
        f.fields.isNavigated = true;
        f.peer.respond = [&](const norvak::testing::CannedRequest&) {
            // The request reached the server under the old account; the answer comes after the change.
            signInAsAnother(f);
            records::CaseRecord theirs = listed(5, "新账户的问", "新账户的断");
            theirs.updatedTm = 50;
            f.biji.insertCaseAtTop(theirs);
            return row.answer;
        };
        f.judgement = "旧账户的断语";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 1; }));
        waitFor([] { return false; }, 150);
        EXPECT_EQ(entries(f.biji.shownCases()), QStringList{QStringLiteral("5 新账户的问/新账户的断 @50")});
        EXPECT_EQ(entries(f.biji.currentPage().list), entries(f.biji.shownCases()));
        EXPECT_EQ(f.flow->openDialog(), nullptr);
        EXPECT_EQ(f.peer.requests.size(), 1u);
    }
    {
        SCOPED_TRACE("saved anew");
        FlowFixture f;
        reopenCase(f, "问", "");
        f.fields.isNavigated = true;
        f.peer.respond = [&](const norvak::testing::CannedRequest& r) {
            if (r.path.endsWith("updateQeloCase")) return QByteArray(R"({"msg":"案例不存在","code":404,"succeed":false})");
            signInAsAnother(f);
            return savedAt(88, 300);
        };
        f.judgement = "旧账户的断语";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        auto* d = openDialog(f, "caseDeletedDialog");
        ASSERT_TRUE(d);
        press(d->action(CaseSaveFlow::saveAsNewText()));
        ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 2; }));
        waitFor([] { return false; }, 150);
        EXPECT_TRUE(f.peer.requests[1].path.endsWith("insertQeloCase"));
        EXPECT_EQ(entries(f.biji.shownCases()), QStringList());
        EXPECT_EQ(entries(f.biji.currentPage().list), QStringList());
        EXPECT_EQ(f.fields.caseId, 0);
    }
}

// A page whose reopen failed never had its case, and its chart is of another moment: when its 保存 finds
// the case gone it says so, as the reopen would have, and shows no chart, rather than offering to save
// that chart as the case anew. Whether the gone case is found by the page's own fetch, or by its update
// over the version another page of the case had heard of, makes no difference.
TEST(CaseSaveFlow, APageThatNeverHadItsCaseSaysItIsGoneOnItsSave) {
    for (const bool knownElsewhere : {false, true}) {
        SCOPED_TRACE(knownElsewhere ? "known from another page" : "fetched by its 保存");
        FlowFixture f;
        std::unique_ptr<SecondPage> other;
        if (knownElsewhere) {
            other = std::make_unique<SecondPage>(f);
            f.peer.body = storedCase(5, "问", "", 100);
            other->reopen();
            ASSERT_TRUE(waitFor([&] { return other->shown; }));
        }
        f.page->resize(900, 700);
        f.page->show();
        f.fields.caseId = 5;
        f.fields.isNavigated = true;
        f.question.clear();
        f.judgement.clear();
        f.peer.body = R"({"msg":"忙","code":500})";
        int redrawn = 0;
        f.flow->reopen([](const records::CaseRecord&) { return std::optional<std::string>(); }, [&] { ++redrawn; });
        ASSERT_TRUE(waitFor([&] { return !f.h.ui.toasts.isEmpty(); }));
        f.peer.requests.clear();
        f.peer.body = R"({"msg":"案例不存在","code":404,"succeed":false})";
        f.judgement = "页面的断语";
        ASSERT_TRUE(f.flow->save());
        ASSERT_TRUE(f.settle());
        waitFor([] { return false; }, 50);
        EXPECT_EQ(openDialog(f, "caseDeletedDialog"), nullptr);
        EXPECT_EQ(f.toasts.count(CaseSaveFlow::caseGoneText()), 1);
        EXPECT_EQ(f.fields.caseRefusal, CaseSaveFlow::caseGoneText().toStdString());
        EXPECT_EQ(redrawn, 1);
        EXPECT_EQ(f.peer.requests.size(), 1u);
        // Its next 保存 says the same and sends nothing.
        EXPECT_FALSE(f.flow->save());
        EXPECT_EQ(lastToast(f), CaseSaveFlow::caseGoneText());
        EXPECT_EQ(f.peer.requests.size(), 1u);
    }
}

// The case of a reopen arrives after the page was reset (重置) to a chart of its own: the page keeps its
// texts and its new chart, and its next 保存 creates a case of that chart.
TEST(CaseSaveFlow, AReopenAnsweredAfterAResetLeavesThePageAlone) {
    FlowFixture f;
    f.page->resize(900, 700);
    f.page->show();
    f.fields.caseId = 5;
    f.question.clear();
    f.judgement.clear();
    f.peer.body = storedCase(5, "库问", "库断", 100);
    int recast = 0, shown = 0;
    f.flow->reopen([&](const records::CaseRecord&) { return ++recast, std::optional<std::string>(); },
                   [&] { ++shown; });
    f.fields.startNewCase();
    f.question = "新问";
    ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 1; }));
    waitFor([] { return false; }, 150);
    EXPECT_EQ(recast, 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(f.question, "新问");
    EXPECT_EQ(f.judgement, "");
    EXPECT_FALSE(f.fields.openedCase.has_value());
    EXPECT_TRUE(f.toasts.isEmpty());
    f.peer.body = savedAt(90, 200);
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.peer.requests.size(), 2u);
    EXPECT_TRUE(f.peer.requests[1].path.endsWith("insertQeloCase"));
    EXPECT_EQ(sentBody(f.peer.requests[1])["wenShi"], "新问");
    EXPECT_EQ(sentBody(f.peer.requests[1])["duanYu"], "");
    EXPECT_EQ(f.fields.caseId, 90);
}

// A reopen answered that the case is gone, with a 保存 of the page waiting for it: the page says so once.
TEST(CaseSaveFlow, AGoneReopenWithAPressWaitingSaysSoOnce) {
    FlowFixture f;
    f.page->resize(900, 700);
    f.page->show();
    f.fields.caseId = 5;
    f.fields.isNavigated = true;
    f.peer.body = R"({"msg":"案例不存在","code":404,"succeed":false})";
    bool shown = false;
    f.flow->reopen([](const records::CaseRecord&) { return std::optional<std::string>(); }, [&] { shown = true; });
    f.judgement = "先打的断语";
    EXPECT_TRUE(f.flow->save());
    ASSERT_TRUE(waitFor([&] { return shown; }));
    ASSERT_TRUE(f.settle());
    waitFor([] { return false; }, 100);
    EXPECT_EQ(f.toasts, QStringList{CaseSaveFlow::caseGoneText()});
    EXPECT_EQ(f.flow->openDialog(), nullptr);
    EXPECT_EQ(f.peer.requests.size(), 1u);
    EXPECT_EQ(f.fields.caseRefusal, CaseSaveFlow::caseGoneText().toStdString());
}

// ---------------------------------------------------------------------------------------------------------
// Leaving: saves that meet a sign-out, the program's end, or typing before a restore.

namespace {

records::UserInfo account(std::int64_t id) {
    records::UserInfo u;
    u.userId = id;
    u.userName = "user" + std::to_string(id) + "@example.com";
    return u;
}

void signInAs(FlowFixture& f, std::int64_t id, const char* token = "tok") {
    f.h.users->clearToken();
    f.h.users->clearUser();
    f.h.users->saveToken(token);
    f.h.users->saveUser(account(id));
}

// Case 5 reopened on f's page, its 断语 edited and saved, the page closed while the update is on its way;
// the other device stored another 断语 meanwhile. Nowhere to ask: the page's texts are kept for the case.
void keepAClosedPagesClash(FlowFixture& f, const std::string& question = "问婚姻") {
    f.biji.insertCaseAtTop(listed(5, "问婚姻", ""));
    reopenCase(f, "问婚姻", "");
    f.fields.isNavigated = true;
    f.peer.respond = [](const norvak::testing::CannedRequest& r) {
        if (r.path.endsWith("getQeloCaseById")) return storedCase(5, "问婚姻", "别处的断语", 200);
        return storedCase(5, "问婚姻", "别处的断语", 200, 409);
    };
    f.question = question;
    f.judgement = "页面的断语";
    ASSERT_TRUE(f.flow->save());
    f.page.reset();
    ASSERT_TRUE(waitFor([&] { return f.biji.findKnownCase(5) && f.biji.findKnownCase(5)->hasLeftover(); }));
    f.peer.requests.clear();
}

}  // namespace

// Texts kept for a case's next opening are the user's, kept where the message says: on this computer for
// the account. A sign-out and a sign-in as the same account, or the program's end and a new start over the
// same preferences, give them back at the case's next opening; another account never sees them.
TEST(CaseSaveFlow, KeptTextsOutliveASignOutAndTheProgramsEnd) {
    enum class Then { SignOutAndIn, Restart, OtherAccount };
    for (const Then then : {Then::SignOutAndIn, Then::Restart, Then::OtherAccount}) {
        SCOPED_TRACE(then == Then::SignOutAndIn ? "signed out and in" : then == Then::Restart ? "restarted" : "another account");
        FlowFixture f;
        signInAs(f, 7);
        f.biji.keepTextsIn(&f.h.prefs);
        keepAClosedPagesClash(f);
        EXPECT_TRUE(f.h.prefs.getJsonObject(cases::KeptCaseTexts::kKey).contains("u7"));
        std::unique_ptr<cases::BijiController> nextRun;
        if (then == Then::SignOutAndIn) signInAs(f, 7, "tok-again");
        if (then == Then::OtherAccount) signInAs(f, 8, "tok-other");
        if (then == Then::Restart) {
            nextRun = std::make_unique<cases::BijiController>(*f.h.env);
            nextRun->keepTextsIn(&f.h.prefs);
        }
        f.toasts.clear();
        SecondPage next(f, nextRun.get());
        next.reopen();
        ASSERT_TRUE(waitFor([&] { return next.shown; }));
        EXPECT_EQ(next.question, "问婚姻");
        if (then == Then::OtherAccount) {
            EXPECT_EQ(next.judgement, "别处的断语");
            EXPECT_FALSE(f.toasts.contains(cases::KnownCase::restoredText()));
            EXPECT_TRUE(f.h.prefs.getJsonObject(cases::KeptCaseTexts::kKey).contains("u7"));
            continue;
        }
        EXPECT_EQ(next.judgement, "页面的断语");
        EXPECT_TRUE(f.toasts.contains(cases::KnownCase::restoredText()));
        // Given back, they are the page's edits now: nothing is kept twice.
        EXPECT_FALSE(f.h.prefs.getJsonObject(cases::KeptCaseTexts::kKey).contains("u7"));
        // The clash they held is asked again at the page's 保存, as it would have been.
        EXPECT_TRUE(next.flow->save());
        ASSERT_TRUE(waitFor([&] { return next.flow->openDialog() != nullptr; }));
        EXPECT_TRUE(messageOf(next.flow->openDialog()).contains(QStringLiteral("断语")));
    }
}

// Kept texts read back are outside input: an account's entry out of shape in any part keeps nothing, and
// a well-formed one comes back whole.
TEST(CaseSaveFlow, KeptTextsReadBackAreCheckedWhole) {
    fakes::FakePreferences service;
    AppPreferences prefs;
    prefs.load(service);
    ASSERT_TRUE(waitFor([&] { return prefs.isLoaded(); }));
    cases::KeptCaseTexts kept(prefs);
    cases::KeptSave save{"问", "断", std::make_pair(std::string("问"), std::string()), {{"问", "旧断"}}};
    kept.put("u1", 5, {save});
    EXPECT_EQ(kept.of("u1", 5), std::vector<cases::KeptSave>{save});
    const records::Json good = cases::KeptCaseTexts::toJson(save);
    const std::pair<const char*, records::Json> rows[] = {
        {"a text that is no text", [&] { auto j = good; j["duanYu"] = 3; return j; }()},
        {"a base without its judgement", [&] { auto j = good; j["base"].erase("duanYu"); return j; }()},
        {"a name missing", [&] { auto j = good; j.erase("questionName"); return j; }()},
        {"no list of what was sent", [&] { auto j = good; j.erase("sent"); return j; }()},
    };
    for (const auto& [name, bad] : rows) {
        SCOPED_TRACE(name);
        records::Json stored{{"u1", {{"5", records::Json::array({good})}, {"6", records::Json::array({bad})}}},
                             {"u2", {{"5", records::Json::array({good})}}}};
        prefs.prefsSetJson(cases::KeptCaseTexts::kKey, stored);
        EXPECT_TRUE(kept.all("u1").empty());
        EXPECT_EQ(kept.of("u2", 5).size(), 1u);
    }
    prefs.prefsSetJson(cases::KeptCaseTexts::kKey, records::Json{{"u1", {{"x5", records::Json::array({good})}}}});
    EXPECT_TRUE(kept.all("u1").empty());
    prefs.prefsSetString(cases::KeptCaseTexts::kKey, "not json");
    EXPECT_TRUE(kept.all("u1").empty());
}

// The user typed 占问 on a page opened on the case before the case came; the case holds texts kept from a
// closed page. The restore fills what the user did not type and never replaces what they did; where the
// kept texts had another 占问 too, the page says it kept what was typed. The page's 保存 then stores the
// typed 占问 beside the kept 断语.
TEST(CaseSaveFlow, ARestoreNeverReplacesTextTypedBeforeTheCaseCame) {
    for (const bool keptAQuestionToo : {false, true}) {
        SCOPED_TRACE(keptAQuestionToo ? "the kept texts hold another 占问" : "the kept texts hold the stored 占问");
        FlowFixture f;
        keepAClosedPagesClash(f, keptAQuestionToo ? "页面的问" : "问婚姻");
        f.peer.heldPathEnds = {"getQeloCaseById"};
        f.toasts.clear();
        SecondPage next(f);
        next.reopen();
        ASSERT_TRUE(waitFor([&] { return f.peer.heldCount() == 1; }));
        next.question = "刚输入的问";
        f.peer.releaseHeld();
        ASSERT_TRUE(waitFor([&] { return next.shown; }));
        EXPECT_EQ(next.question, "刚输入的问");
        EXPECT_EQ(next.judgement, "页面的断语");
        EXPECT_EQ(f.toasts.value(f.toasts.size() - 1),
                  keptAQuestionToo ? cases::KnownCase::restoredButTypedText(QStringLiteral("占问"))
                                   : cases::KnownCase::restoredText());
        f.peer.heldPathEnds.clear();
        f.peer.respond = [](const norvak::testing::CannedRequest&) { return savedAt(1, 300); };
        // The kept 断语 still clashes with the other device's, as it did when it was kept.
        EXPECT_TRUE(next.flow->save());
        ui::ModalDialog* d = next.flow->openDialog();
        ASSERT_TRUE(d);
        EXPECT_TRUE(messageOf(d).contains(QStringLiteral("断语"))) << messageOf(d).toStdString();
        press(d->action(CaseSaveFlow::keepPageText()));
        ASSERT_TRUE(waitFor([&] { return !f.peer.requests.empty() && f.peer.requests.back().path.endsWith("updateQeloCase"); }));
        EXPECT_EQ(sentBody(f.peer.requests.back())["wenShi"], "刚输入的问");
        EXPECT_EQ(sentBody(f.peer.requests.back())["duanYu"], "页面的断语");
    }
}

// A closed page's question shown over a page that then closes too (with it, by its own ← or the window
// going) is closed unanswered: its texts are kept for the case's next opening, and nothing is drawn on the
// page that went.
TEST(CaseSaveFlow, AQuestionClosedWithThePageItWasShownOverKeepsTheTexts) {
    FlowFixture f;
    f.biji.insertCaseAtTop(listed(5, "问婚姻", ""));
    reopenCase(f, "问婚姻", "");
    f.fields.isNavigated = true;
    auto host = std::make_unique<QWidget>();
    host->resize(900, 700);
    host->show();
    f.biji.setQuestionHost(&f.ctx, [&host] { return host.get(); });
    f.peer.respond = [](const norvak::testing::CannedRequest& r) {
        if (r.path.endsWith("getQeloCaseById")) return storedCase(5, "问婚姻", "别处的断语", 200);
        return storedCase(5, "问婚姻", "别处的断语", 200, 409);
    };
    f.judgement = "页面的断语";
    ASSERT_TRUE(f.flow->save());
    f.page.reset();
    ASSERT_TRUE(waitFor([&] { return f.biji.closedPageQuestion() != nullptr; }));
    QPointer<ui::ModalDialog> d = f.biji.closedPageQuestion();
    host.reset();
    ASSERT_TRUE(waitFor([&] { return !d; }));
    ASSERT_TRUE(f.biji.findKnownCase(5)->hasLeftover());
    SecondPage next(f);
    next.reopen();
    ASSERT_TRUE(waitFor([&] { return next.shown; }));
    EXPECT_EQ(next.judgement, "页面的断语");
}

// A left page's save that finds its case deleted elsewhere is offered to be saved anew where the user is:
// for a closed page as "你离开的页面", for one reset (still on screen with another chart) as what it showed
// before. Saved anew, the new case holds the texts of the last press and its end is said there, naming the
// case; declined, nothing is sent.
TEST(CaseSaveFlow, ALeftPagesDeletedCaseIsOfferedAnewWhereTheUserIs) {
    for (const bool closedPage : {true, false})
        for (const bool saveAnew : {true, false}) {
            SCOPED_TRACE(std::string(closedPage ? "closed" : "reset") + (saveAnew ? ", saved anew" : ", declined"));
            FlowFixture f;
            f.biji.insertCaseAtTop(listed(5, "问婚姻", ""));
            reopenCase(f, "问婚姻", "");
            f.fields.isNavigated = true;
            QWidget host;
            host.resize(900, 700);
            host.show();
            f.biji.setQuestionHost(&f.ctx, [&host] { return &host; });
            f.peer.heldPathEnds = {"updateQeloCase"};
            f.peer.respond = [](const norvak::testing::CannedRequest& r) {
                if (r.path.endsWith("insertQeloCase")) return savedAt(88, 300);
                return QByteArray(R"({"msg":"案例不存在","code":404,"succeed":false})");
            };
            f.judgement = "页面的断语";
            ASSERT_TRUE(f.flow->save());
            ASSERT_TRUE(waitFor([&] { return f.peer.heldCount() == 1; }));
            if (closedPage) {
                f.page.reset();
            } else {
                f.fields.startNewCase();
                f.question.clear();
                f.judgement.clear();
            }
            f.peer.releaseHeld();
            ASSERT_TRUE(waitFor([&] { return f.biji.closedPageQuestion() != nullptr; }));
            ui::ModalDialog* d = f.biji.closedPageQuestion();
            EXPECT_EQ(d->objectName(), QStringLiteral("closedPageDeletedDialog"));
            const QString asked = messageOf(d);
            EXPECT_TRUE(asked.contains(QStringLiteral("「问婚姻」"))) << asked.toStdString();
            EXPECT_EQ(asked.contains(QStringLiteral("你离开的页面")), closedPage) << asked.toStdString();
            EXPECT_EQ(asked.contains(QStringLiteral("本页之前")), !closedPage) << asked.toStdString();
            f.toasts.clear();
            press(d->action(saveAnew ? CaseSaveFlow::saveAsNewText() : QStringLiteral("取消")));
            if (saveAnew)
                waitFor([&] { return f.peer.requests.size() == 2; });
            else
                waitFor([] { return false; }, 150);
            if (!saveAnew) {
                EXPECT_EQ(f.peer.requests.size(), 1u);
                continue;
            }
            ASSERT_EQ(f.peer.requests.size(), 2u);
            auto sent = sentBody(f.peer.requests[1]);
            EXPECT_EQ(sent["wenShi"], "问婚姻");
            EXPECT_EQ(sent["duanYu"], "页面的断语");
            EXPECT_EQ(sent["caseInfo"], f.info);
            ASSERT_TRUE(waitFor([&] { return !f.toasts.isEmpty(); }));
            EXPECT_EQ(f.toasts.back(), cases::KnownCase::aboutCase(QStringLiteral("问婚姻"), QStringLiteral("保存成功")));
            if (!closedPage) {
                EXPECT_EQ(f.fields.caseId, 0);  // the page shows another chart, not the new case
            }
        }
}

// Two pages of case 5: the first's update of 占问 is on its way when the second presses 保存 for its 断语
// and then closes, before its turn. Its save goes on with its press, over the news the first brought: its
// 占问, which it left as it was, takes the first page's, rather than writing the older one back.
TEST(CaseSaveFlow, AWaitingSaveTakesNewsThatCameBeforeItsTurn) {
    FlowFixture f;
    reopenCase(f, "问", "断");
    SecondPage next(f);
    next.reopen();
    ASSERT_TRUE(waitFor([&] { return next.shown; }));
    f.peer.requests.clear();
    f.peer.heldPathEnds = {"updateQeloCase"};
    int updates = 0;
    f.peer.respond = [&](const norvak::testing::CannedRequest&) { return savedAt(1, 200 + 100 * ++updates); };
    f.question = "第一页的问";
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(waitFor([&] { return f.peer.heldCount() == 1; }));
    next.judgement = "第二页的断";
    EXPECT_TRUE(next.flow->save());
    delete next.flow;  // the page closes: its save goes on with its press
    f.peer.heldPathEnds.clear();
    f.peer.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() == 2; }));
    EXPECT_EQ(f.peer.requests[1].body, R"({"caseId":5,"wenShi":"第一页的问","duanYu":"第二页的断","updatedTm":300})");
}

// A question a page was asked under a sign-in that ended (the server's 401 while the page stayed open
// beneath another) concerns a sign-in that is over: it closes, the page keeps its texts, and the page's
// next 保存 under the new sign-in is carried out.
TEST(CaseSaveFlow, AQuestionOfAnEndedSignInClosesAndTheNextSaveGoes) {
    FlowFixture f;
    reopenCase(f, "问", "");
    f.peer.respond = [](const norvak::testing::CannedRequest& r) {
        if (r.path.endsWith("getQeloCaseById")) return storedCase(5, "问", "别处的断语", 200);
        return storedCase(5, "问", "别处的断语", 200, 409);
    };
    f.judgement = "页面的断语";
    ASSERT_TRUE(f.flow->save());
    ASSERT_TRUE(waitFor([&] { return f.flow->openDialog() != nullptr; }));
    QPointer<ui::ModalDialog> d = f.flow->openDialog();
    f.h.users->clearToken();
    f.h.users->clearUser();
    ASSERT_TRUE(waitFor([&] { return !d || !d->isVisible(); }));
    EXPECT_EQ(f.judgement, "页面的断语");
    f.h.users->saveToken("tok");
    const auto before = f.peer.requests.size();
    EXPECT_TRUE(f.flow->save());
    ASSERT_TRUE(waitFor([&] { return f.peer.requests.size() > before; }));
    ASSERT_TRUE(waitFor([&] { return f.flow->openDialog() != nullptr; }));
    EXPECT_EQ(f.flow->openDialog()->objectName(), QStringLiteral("caseChangedDialog"));
}
