#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include <httplib.h>

#include "case_store.h"
#include "records/stored_cipher.h"
#include "server.h"

using norvak::records::Json;

namespace {

const auto kKey = *norvak::records::cipherKeyFromText("0123456789abcdef");

class CaseServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbPath_ = std::filesystem::temp_directory_path() /
                  ("caseserver_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".sqlite");
        store_.reset(*caseserver::CaseStore::open(dbPath_.string(), nullptr));
        port_ = server_.bind_to_any_port("127.0.0.1");
        caseserver::ServerConfig cfg;
        cfg.emailKey = kKey;
        cfg.uploadBase = "http://127.0.0.1:" + std::to_string(port_);
        cfg.log = [this](const std::string& line) {
            std::lock_guard lock(logMu_);
            log_.push_back(line);
        };
        caseserver::installRoutes(server_, *store_, cfg);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        server_.stop();
        thread_.join();
        store_.reset();
        std::filesystem::remove(dbPath_);
        std::filesystem::remove(dbPath_.string() + "-wal");
        std::filesystem::remove(dbPath_.string() + "-shm");
    }

    Json post(const std::string& path, const Json& body, const std::string& token = "") {
        httplib::Client c("127.0.0.1", port_);
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", token);
        auto res = c.Post(path, h, body.dump(), "application/json");
        EXPECT_TRUE(res);
        if (!res) return Json();
        EXPECT_EQ(res->status, 200);
        return Json::parse(res->body, nullptr, false);
    }

    std::string lastCode() {
        std::lock_guard lock(logMu_);
        std::smatch m;
        static const std::regex re("verification code (\\d{4}) ");
        for (auto it = log_.rbegin(); it != log_.rend(); ++it)
            if (std::regex_search(*it, m, re)) return m[1];
        return "";
    }

    // Registers and signs in; returns the token.
    std::string signUp(const std::string& email, const std::string& password = "abc12345") {
        Json send = {{"email", email}, {"emailEn", norvak::records::encryptStoredValue(email, kKey)}, {"optType", 1}};
        EXPECT_EQ(post("/userCenter/sendEmailCode", send)["code"], 200);
        Json reg = {{"flag", 1}, {"password", password}, {"email", email}, {"emailCode", lastCode()}};
        EXPECT_EQ(post("/userCenter/emailCodePwdReg", reg)["code"], 200);
        Json login = post("/userCenter/emailPwdLogin", {{"password", password}, {"email", email}});
        EXPECT_EQ(login["code"], 200);
        return login["data"]["token"].get<std::string>();
    }

    std::int64_t insert(const std::string& token, int dataType, const std::string& wenShi) {
        Json body = {{"dataType", dataType}, {"wenShi", wenShi}, {"duanYu", ""}, {"caseInfo", {{"b", 1}, {"a", 2}}}};
        Json r = post("/qeloCase/insertQeloCase", body, token);
        EXPECT_EQ(r["code"], 200);
        return r["data"].get<std::int64_t>();
    }

    Json list(const std::string& token, int dataType, const std::string& search, int pageNo = 1, int pageSize = 10,
              int order = 2) {
        return post("/qeloCase/getQeloCaseList",
                    {{"createdTm", order}, {"pageNo", pageNo}, {"pageSize", pageSize}, {"dataType", dataType},
                     {"wenShi", search}},
                    token);
    }

    static inline int counter_ = 0;
    std::filesystem::path dbPath_;
    std::unique_ptr<caseserver::CaseStore> store_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex logMu_;
    std::vector<std::string> log_;
};

}  // namespace

TEST(PasswordHash, SaltedAndVerified) {
    auto a = caseserver::hashPassword("abc12345"), b = caseserver::hashPassword("abc12345");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("pbkdf2-sha256$", 0), 0u);
    EXPECT_TRUE(caseserver::verifyPassword("abc12345", a));
    EXPECT_FALSE(caseserver::verifyPassword("abc12346", a));
    EXPECT_FALSE(caseserver::verifyPassword("abc12345", "plain"));
}

TEST_F(CaseServerTest, AccountFlow) {
    const std::string email = "alice@example.com";
    // "emailEn" must be the same address under the shared key.
    Json wrongEn = {{"email", email}, {"emailEn", norvak::records::encryptStoredValue("x@y.com", kKey)}, {"optType", 1}};
    EXPECT_EQ(post("/userCenter/sendEmailCode", wrongEn)["code"], 400);
    std::string token = signUp(email);
    EXPECT_EQ(token.size(), 64u);
    {
        std::lock_guard lock(logMu_);
        for (const auto& line : log_) EXPECT_EQ(line.find(email), std::string::npos) << line;
    }
    EXPECT_EQ(post("/userCenter/emailPwdLogin", {{"password", "wrong123"}, {"email", email}})["code"], 400);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), "forged")["code"], 401);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object())["code"], 401);

    // A code is single-use: the same code can't register twice.
    Json reg = {{"flag", 1}, {"password", "abc12345"}, {"email", "bob@example.com"}, {"emailCode", lastCode()}};
    EXPECT_EQ(post("/userCenter/emailCodePwdReg", reg)["code"], 400);

    // Reset signs out every session.
    Json send = {{"email", email}, {"emailEn", norvak::records::encryptStoredValue(email, kKey)}, {"optType", 3}};
    EXPECT_EQ(post("/userCenter/sendEmailCode", send)["code"], 200);
    Json reset = {{"flag", 1}, {"password", "new12345"}, {"email", email}, {"emailCode", lastCode()}};
    EXPECT_EQ(post("/userCenter/emailCodeResetPwd", reset)["code"], 200);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 401);
    Json login = post("/userCenter/emailPwdLogin", {{"password", "new12345"}, {"email", email}});
    ASSERT_EQ(login["code"], 200);
    token = login["data"]["token"];

    EXPECT_EQ(post("/userCenter/destroyUser", {{"emailCode", "确认注销"}}, token)["data"], 0);
    EXPECT_EQ(post("/userCenter/destroyUser", {{"emailCode", "确认注销账号"}}, token)["data"], 1);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 401);
}

TEST_F(CaseServerTest, CasesArePerUserPagedSearchedAndOrdered) {
    std::string alice = signUp("alice@example.com");
    std::string bob = signUp("bobby@example.com");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(insert(alice, 2, "问题" + std::to_string(i)));
    insert(alice, 2, "100% 'sure'");
    insert(alice, 1, "六爻");
    std::int64_t bobCase = insert(bob, 2, "bob");

    Json p1 = list(alice, 2, "", 1, 10, 1);
    ASSERT_EQ(p1["code"], 200);
    EXPECT_EQ(p1["data"]["totalRowCount"], 13);
    EXPECT_EQ(p1["data"]["totalPage"], 2);
    EXPECT_EQ(p1["data"]["list"].size(), 10u);
    EXPECT_EQ(p1["data"]["list"][0]["wenShi"], "100% 'sure'");  // newest first
    EXPECT_EQ(p1["data"]["list"][0]["caseInfo"].dump(), R"({"b":1,"a":2})");
    EXPECT_EQ(list(alice, 2, "", 2)["data"]["list"].size(), 3u);
    EXPECT_EQ(list(alice, 2, "%")["data"]["totalRowCount"], 1);   // wildcards are literal
    EXPECT_EQ(list(alice, 2, "' OR 1=1 --")["data"]["totalRowCount"], 0);
    EXPECT_EQ(list(alice, 2, "问题1")["data"]["totalRowCount"], 3);  // 1, 10, 11
    EXPECT_EQ(list(alice, 1, "")["data"]["totalRowCount"], 1);
    EXPECT_EQ(list(bob, 2, "")["data"]["totalRowCount"], 1);

    // Bob can neither read, change nor delete Alice's case.
    EXPECT_EQ(post("/qeloCase/getQeloCaseById", {{"caseId", ids[0]}}, bob)["code"], 404);
    EXPECT_EQ(post("/qeloCase/updateQeloCase", {{"caseId", ids[0]}, {"wenShi", "x"}, {"duanYu", "y"}}, bob)["code"], 404);
    EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", {ids[0], ids[1], bobCase}}}, bob)["data"], 1);
    EXPECT_EQ(post("/qeloCase/getQeloCaseById", {{"caseId", ids[0]}}, alice)["data"]["wenShi"], "问题0");

    EXPECT_EQ(post("/qeloCase/updateQeloCase", {{"caseId", ids[0]}, {"wenShi", "改"}, {"duanYu", "断"}}, alice)["code"],
              200);
    EXPECT_EQ(list(alice, 2, "", 1, 1, 2)["data"]["list"][0]["caseId"], ids[0]);  // most recently updated first
    EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", {ids[0], ids[1]}}}, alice)["data"], 2);
    EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", Json::array()}}, alice)["data"], 0);
}

TEST_F(CaseServerTest, MalformedRequestsAreRefused) {
    std::string token = signUp("carol@example.com");
    httplib::Client c("127.0.0.1", port_);
    auto res = c.Post("/qeloCase/insertQeloCase", {{"Authorization", token}}, "not json", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(Json::parse(res->body)["code"], 400);
    EXPECT_EQ(post("/qeloCase/insertQeloCase", {{"dataType", 2}, {"caseInfo", "{}"}}, token)["code"], 400);
    EXPECT_EQ(post("/qeloCase/insertQeloCase", {{"dataType", "2"}}, token)["code"], 400);
    EXPECT_EQ(post("/qeloCase/insertQeloCase", {{"dataType", 0}, {"wenShi", "笔记"}}, token)["code"], 200);
    EXPECT_EQ(list(token, 2, "", 0)["code"], 400);
    EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", {"1"}}}, token)["code"], 400);
}

TEST_F(CaseServerTest, UploadNeedsAValidTicket) {
    std::string token = signUp("dave1@example.com");
    Json t = post("/config/getOssTicker", {{"dir", "user/avatar/"}, {"size", 1}, {"type", 1}}, token);
    ASSERT_EQ(t["code"], 200);
    auto ticket = norvak::records::OssTicket::fromJson(t["data"]);
    ASSERT_TRUE(ticket);
    const std::string key = ticket->dir + ticket->keys[0] + ".jpg";
    auto form = [&](const std::string& signature) {
        return httplib::MultipartFormDataItems{{"key", key, "", ""},
                                               {"policy", ticket->policy, "", ""},
                                               {"OSSAccessKeyId", ticket->accessId, "", ""},
                                               {"success_action_status", "200", "", ""},
                                               {"signature", signature, "", ""},
                                               {"file", "\x89PNG bytes", "upload.jpg", "image/png"}};
    };
    httplib::Client c("127.0.0.1", port_);
    EXPECT_EQ(c.Post("/oss", form("forged"))->status, 403);
    EXPECT_EQ(c.Post("/oss", form(ticket->signature))->status, 200);
    auto got = c.Get("/oss/" + key);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "\x89PNG bytes");
    EXPECT_EQ(post("/config/getOssTicker", {{"dir", "../"}}, token)["code"], 400);
}
