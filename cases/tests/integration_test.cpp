// The client against the real local case server, started as a process on a random port.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "cases/BijiController.h"
#include "records/case_records.h"
#include "client/ApiEndpoints.h"

using namespace norvak;
using namespace norvak::client;
using norvak::cases::BijiController;
using norvak::testing::CaseServerProcess;
using norvak::testing::ClientHarness;
using norvak::testing::waitFor;

namespace {

class CaseServerIntegration : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new CaseServerProcess(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(server_->started()); }

    // Registers `email` through the code flow and signs in on `h`.
    void signUp(ClientHarness& h, const std::string& email, const std::string& password = "abc12345") {
        LoginController login(*h.env);
        bool sent = false;
        login.sendEmailCode(login.emailCodeRequest(email, 1), [&](bool ok) { sent = ok; });
        ASSERT_TRUE(waitFor([&] { return sent; }));
        QString code = server_->codeFor(QString::fromStdString(email));
        ASSERT_EQ(code.size(), 4);  // the code fields take four digits
        bool registered = false;
        login.registerByEmail(Json{{"flag", 1}, {"password", password}, {"email", email}, {"emailCode", code.toStdString()}},
                              [&](const auto&) { registered = true; });
        ASSERT_TRUE(waitFor([&] { return registered; }));
        EXPECT_FALSE(h.users->isSignedIn());  // a registration does not sign in
        bool in = false;
        login.emailPasswordLogin(Json{{"password", password}, {"email", email}}, [&](const auto&) { in = true; });
        ASSERT_TRUE(waitFor([&] { return in; }));
        ASSERT_TRUE(h.users->isSignedIn());
    }

    std::int64_t insert(BijiController& biji, int dataType, const std::string& q, const Json& info) {
        std::int64_t id = 0;
        biji.insertCase(BijiController::caseSaveBody(dataType, q, "", info),
                        [&](const cases::CaseWriteResult& w) { id = w.data.value_or(-1); });
        waitFor([&] { return id != 0; });
        return id;
    }

    void load(BijiController& biji, records::CaseListQuery q) {
        bool done = false;
        biji.fetchCasePage(q, [&](const auto&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    static inline CaseServerProcess* server_ = nullptr;
};

}  // namespace

TEST_F(CaseServerIntegration, CasesOfOneUser) {
    ClientHarness h(server_->root());
    signUp(h, "alice@example.com");
    EXPECT_EQ(h.users->user().userName, "ali**@example.com");
    BijiController biji(*h.env);
    biji.onInit();  // signed in: loads Liu Yao page 1
    EXPECT_EQ(biji.moduleTabs().size(), 7u);

    const Json info = Json::parse(R"({"id":0,"sc":0,"yj":5,"dry":[],"shi":"","time":1720615980000,"type":1,)"
                                  R"("guiren":1,"paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(insert(biji, 2, "问" + std::to_string(i), info));
    ASSERT_GT(ids.back(), 0);

    load(biji, {false, 1, 1, 10, 2, ""});
    EXPECT_EQ(biji.currentPage().totalRowCount, 12);
    ASSERT_EQ(biji.shownCases().size(), 10u);
    EXPECT_EQ(biji.shownCases()[0].caseId, ids.back());  // newest first
    load(biji, {false, 1, 2, 10, 2, ""});
    EXPECT_EQ(biji.shownCases().size(), 12u);
    EXPECT_EQ(biji.currentPage().list.size(), 12u);
    EXPECT_EQ(biji.currentPage().pageNo, 2);
    load(biji, {false, 1, 1, 10, 2, "问1"});
    EXPECT_EQ(biji.shownCases().size(), 3u);  // 问1, 问10, 问11

    // Fetch by id: the nested caseInfo comes back as an object in its own key order.
    std::optional<records::CaseRecord> fetched;
    biji.getCaseById(ids[0], [&](const auto& e) { fetched = e.data; });
    ASSERT_TRUE(waitFor([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->caseInfo.dump(), info.dump());
    auto record = records::LiuRenCaseRecord::fromJson(fetched->caseInfo);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->yj, 5);

    // Update, then patch the shown entry by its caseId even though the position is stale.
    load(biji, {false, 2, 1, 10, 2, ""});
    std::int64_t changed = 0;
    biji.updateCase(BijiController::caseUpdateBody(ids[5], "改过的问题", "断语"),
                    [&](const auto& e) { changed = e.data.value_or(-1); });
    ASSERT_TRUE(waitFor([&] { return changed != 0; }));
    EXPECT_EQ(changed, 1);
    fetched.reset();
    biji.getCaseById(ids[5], [&](const auto& e) { fetched = e.data; });
    ASSERT_TRUE(waitFor([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->duanYu, "断语");
    const auto at = [&](std::int64_t id) {
        for (std::size_t i = 0; i < biji.shownCases().size(); ++i)
            if (biji.shownCases()[i].caseId == id) return static_cast<int>(i);
        return -1;
    };
    const int position = at(ids[5]);
    ASSERT_GE(position, 1);
    EXPECT_TRUE(biji.replaceCaseAt(0, *fetched));  // a stale position still patches the right entry
    EXPECT_EQ(biji.shownCases()[position].wenShi, "改过的问题");
    EXPECT_EQ(biji.currentPage().list[position].duanYu, "断语");
    EXPECT_NE(biji.shownCases()[0].wenShi, "改过的问题");
    load(biji, {false, 2, 1, 10, 2, ""});
    EXPECT_EQ(biji.shownCases()[0].caseId, ids[5]);  // listing code 2: most recently updated first

    // Batch deletion: the rows go once the server confirms.
    std::optional<bool> deleted;
    const std::size_t before = biji.shownCases().size();
    biji.deleteSelectedCases({ids[5], ids[6]}, [&](bool ok) { deleted = ok; });
    EXPECT_EQ(biji.shownCases().size(), before);  // not before the reply
    ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));
    EXPECT_TRUE(*deleted);
    EXPECT_EQ(biji.shownCases().size(), before - 2);
    EXPECT_EQ(biji.currentPage().list.size(), before - 2);
    // Every indicator shown is gone; a request slower than the safety dismissal is dismissed twice.
    EXPECT_GE(h.ui.dismissed, h.ui.shown);
    load(biji, {false, 2, 1, 100, 2, ""});
    EXPECT_EQ(biji.currentPage().totalRowCount, 10);
}

TEST_F(CaseServerIntegration, SecondUserCannotSeeOrTouchTheFirstUsersCases) {
    ClientHarness first(server_->root());
    signUp(first, "carol@example.com");
    BijiController a(*first.env);
    const std::int64_t id = insert(a, 4, "Carol 的奇门", Json{{"k", 1}});
    ASSERT_GT(id, 0);

    ClientHarness second(server_->root());
    signUp(second, "dan42@example.com");
    BijiController b(*second.env);
    load(b, {false, 2, 1, 10, 4, ""});
    EXPECT_TRUE(b.shownCases().empty());

    // The refusals reach the callers too (so that no page waits forever), as failures without data; that
    // the case is not there is the caller's to say.
    second.ui.toasts.clear();
    std::optional<records::ResponseEnvelope<records::CaseRecord>> fetched;
    b.getCaseById(id, [&](const auto& e) { fetched = e; });
    ASSERT_TRUE(waitFor([&] { return fetched.has_value(); }));
    EXPECT_EQ(fetched->code, BijiController::kCaseGoneCode);
    EXPECT_FALSE(fetched->data.has_value());
    EXPECT_EQ(fetched->msg, "案例不存在");
    EXPECT_TRUE(second.ui.toasts.isEmpty());

    // Another's case is no case of Dan's: the page that updates it hears that it is gone, and says so itself.
    std::optional<cases::CaseWriteResult> updated;
    b.updateCase(BijiController::caseUpdateBody(id, "x", "y"), [&](const auto& e) { updated = e; });
    ASSERT_TRUE(waitFor([&] { return updated.has_value(); }));
    EXPECT_EQ(updated->kind, cases::CaseWriteResult::Kind::Missing);
    EXPECT_FALSE(updated->data.has_value());
    EXPECT_TRUE(second.ui.toasts.isEmpty());

    std::optional<bool> deleted;
    b.deleteSelectedCases({id}, [&](bool ok) { deleted = ok; });
    ASSERT_TRUE(waitFor([&] { return deleted.has_value(); }));

    load(a, {false, 2, 1, 10, 4, ""});
    ASSERT_EQ(a.shownCases().size(), 1u);
    EXPECT_EQ(a.shownCases()[0].wenShi, "Carol 的奇门");
}

TEST_F(CaseServerIntegration, ExpiredSessionSignsOut) {
    ClientHarness h(server_->root());
    signUp(h, "erin1@example.com");
    h.users->saveToken("forged-or-expired");
    BijiController biji(*h.env);
    const auto before = biji.shownCases();
    biji.fetchCasePage({false, 2, 1, 10, 1, ""});
    ASSERT_TRUE(waitFor([&] { return !h.users->isSignedIn(); }));
    EXPECT_EQ(h.users->user(), records::UserInfo{});
    EXPECT_EQ(h.ui.loginsOpened, 1);
    EXPECT_EQ(biji.shownCases(), before);

    // Wrong password: the server's message, and still signed out.
    LoginController login(*h.env);
    login.emailPasswordLogin(Json{{"password", "wrong999"}, {"email", "erin1@example.com"}}, [](const auto&) {});
    ASSERT_TRUE(waitFor([&] { return h.ui.toasts.contains("邮箱或密码错误"); }));
    EXPECT_FALSE(h.users->isSignedIn());
    EXPECT_GE(h.ui.dismissed, h.ui.shown);
}
