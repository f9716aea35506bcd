#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <string_view>
#include <thread>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sqlite3.h>

#include "case_store.h"
#include "guarded_server.h"
#include "records/json_read.h"
#include "records/stored_cipher.h"
#include "server.h"

using norvak::records::Json;

namespace {

const auto kKey = *norvak::records::cipherKeyFromText("0123456789abcdef");

// The real server on a loopback port with a fresh database, in this process.
class RunningServer {
public:
    RunningServer(const std::filesystem::path& db, caseserver::ServerConfig cfg, caseserver::ConnectionLimits limits)
        : server_(limits) {
        store_.reset(*caseserver::CaseStore::open(db.string(), nullptr));
        port_ = server_.bind_to_any_port("127.0.0.1");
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
    ~RunningServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    caseserver::GuardedServer& server() { return server_; }
    std::vector<std::string> log() {
        std::lock_guard lock(logMu_);
        return log_;
    }

private:
    // The log outlives the server: its workers may still log the last replies while it stops.
    std::mutex logMu_;
    std::vector<std::string> log_;
    std::unique_ptr<caseserver::CaseStore> store_;
    caseserver::GuardedServer server_;
    std::thread thread_;
    int port_ = 0;
};

// A connection to the server from `source`, which may be any address of 127.0.0.0/8; -1 when it fails.
// A `receiveBuffer` in bytes makes a peer that takes a reply slowly.
int connectFrom(int port, const char* source = "127.0.0.1", int receiveBuffer = 0) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectLoopback(int port) { return connectFrom(port); }

void sendAll(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// The length of the whole reply, head and body, that `s` begins with; npos while it is not whole.
std::size_t replyLength(std::string_view s) {
    const auto end = s.find("\r\n\r\n");
    if (end == std::string_view::npos) return std::string_view::npos;
    static const std::regex length("\r\nContent-Length: (\\d+)\r\n", std::regex::icase);
    std::smatch m;
    const std::string head(s.substr(0, end + 2));
    const std::size_t body = std::regex_search(head, m, length) ? std::stoul(m[1]) : 0;
    return s.size() >= end + 4 + body ? end + 4 + body : std::string_view::npos;
}

// Whether `s` begins with one whole reply, head and body.
bool holdsWholeReply(const std::string& s) { return replyLength(s) != std::string_view::npos; }

// What arrives on `fd` until the server closes, `ms` pass, or `enough` says so.
std::string receive(int fd, int ms, const std::function<bool(const std::string&)>& enough = {}) {
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (std::chrono::steady_clock::now() < until && !(enough && enough(out))) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Checks that time the server compare with the same work timed in the same run on the quiet server,
// as a multiple of it plus a margin: a loaded machine or a sanitizer slows both alike. The fault each
// check is there for holds the request for a deadline of the server's that the test sets far beyond
// its bound, or for as long as a crowd asks, many times the work it is compared with.

// The median time of `count` calls of `call`.
std::chrono::microseconds medianOf(int count, const std::function<void()>& call) {
    std::vector<std::chrono::microseconds> times;
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        call();
        times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0));
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    return times[count / 2];
}

// Checks that `took` stays within `bound`, and logs both: a run on a loaded machine shows its margins.
void expectWithin(const char* what, std::chrono::microseconds took, std::chrono::microseconds bound) {
    EXPECT_LT(took, bound) << what;
    std::printf("%s: %lld ms, bound %lld ms\n", what, static_cast<long long>(took.count() / 1000),
                static_cast<long long>(bound.count() / 1000));
}

// What a busy machine may add to a check beside a crowd, on top of its multiple of the control: the
// server's threads wait their turn behind other processes for each wake-up, which the control's work
// does not show. Far below the deadlines (30 s and more) that the faults these checks are for hold a
// request for.
constexpr std::chrono::seconds kBusyMachineMargin{10};

// How long a test waits for a reply, or for the server to do what it does at once: far beyond any
// bound the tests set, so that a slow machine or a sanitizer can't fail a correct build on a time-out
// of the test's own (httplib's client gives up after five seconds), while a server that holds a
// request or never acts still fails the check.
constexpr int kClientPatienceSeconds = 30;

// Whether the server has closed `fd`, without waiting.
bool closedByServer(int fd) {
    char c;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// Sends raw bytes (then ends the sending side when `finish`) and returns all that comes back until the
// server closes or `ms` pass.
std::string rawExchange(int port, const std::string& bytes, int ms = 5000, bool finish = false) {
    const int fd = connectLoopback(port);
    if (fd < 0) return "";
    sendAll(fd, bytes);
    if (finish) ::shutdown(fd, SHUT_WR);
    std::string out = receive(fd, ms);
    ::close(fd);
    return out;
}

// How often `part` occurs in `s`.
int occurrences(const std::string& s, const std::string& part) {
    int n = 0;
    for (auto at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
    return n;
}

// The JSON body of a raw HTTP reply.
Json rawBody(const std::string& reply) {
    auto at = reply.find("\r\n\r\n");
    return at == std::string::npos ? Json() : Json::parse(reply.substr(at + 4), nullptr, false);
}

// How SQLite means to run `sql`: the steps of its plan, each followed by "; ".
std::string queryPlan(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &s, nullptr) != SQLITE_OK) return out;
    while (sqlite3_step(s) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(s, 3)) + std::string("; ");
    sqlite3_finalize(s);
    return out;
}

class CaseServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dbPath_ = std::filesystem::temp_directory_path() /
                  ("caseserver_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".sqlite");
        start();
    }
    void TearDown() override {
        running_.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dbPath_.string() + suffix);
    }
    // (Re)starts the server over the same database.
    void start(caseserver::ServerConfig cfg = {}, caseserver::ConnectionLimits limits = {}) {
        running_.reset();
        running_ = std::make_unique<RunningServer>(dbPath_, std::move(cfg), limits);
        port_ = running_->port();
    }

    // A client of the server; `from` sends from another loopback address, as a second machine would.
    httplib::Client client(const std::string& from = "") const {
        httplib::Client c("127.0.0.1", port_);
        if (!from.empty()) c.set_interface(from);
        c.set_read_timeout(kClientPatienceSeconds, 0);
        c.set_write_timeout(kClientPatienceSeconds, 0);
        return c;
    }

    Json post(const std::string& path, const Json& body, const std::string& token = "", const std::string& from = "") {
        return postText(path, body.dump(), token, from);
    }
    Json postText(const std::string& path, const std::string& body, const std::string& token = "",
                  const std::string& from = "") {
        httplib::Client c = client(from);
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", token);
        auto res = c.Post(path, h, body, "application/json");
        EXPECT_TRUE(res);
        if (!res) return Json();
        EXPECT_EQ(res->status, 200);
        return Json::parse(res->body, nullptr, false);
    }

    std::vector<std::string> log() { return running_->log(); }

    std::string lastCode() {
        std::smatch m;
        static const std::regex re("verification code (\\d{4}) ");
        auto lines = log();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if (std::regex_search(*it, m, re)) return m[1];
        return "";
    }

    Json sendCode(const std::string& email, int optType, const std::string& from = "") {
        return post("/userCenter/sendEmailCode",
                    {{"email", email}, {"emailEn", norvak::records::encryptStoredValue(email, kKey)}, {"optType", optType}},
                    "", from);
    }

    // The server's clock, moved on by the test instead of waiting.
    caseserver::ServerConfig withTestClock(caseserver::ServerConfig cfg = {}) {
        cfg.clock = [this] { return clockMs_.load(); };
        return cfg;
    }
    void advance(std::int64_t ms) { clockMs_ += ms; }

    // Registers and signs in; returns the token.
    std::string signUp(const std::string& email, const std::string& password = "abc12345") {
        EXPECT_EQ(sendCode(email, 1)["code"], 200);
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

    // `count` cases of type 2 with every text at its cap (about 75 kB each in a reply): one saved
    // through the server, the others copies of it written in one go beside the server.
    void saveCasesAtTheCaps(const std::string& token, std::int64_t count) {
        // Texts of control characters (six bytes each in JSON) and inputs at their cap.
        const std::string wenShi(caseserver::kMaxQuestionChars, '\x01'), duanYu(caseserver::kMaxJudgementChars, '\x01');
        const Json info = {{"a", std::string(caseserver::kMaxCaseInfoBytes - 8, 'x')}};
        ASSERT_EQ(info.dump().size(), caseserver::kMaxCaseInfoBytes);
        const std::string body =
            Json{{"dataType", 2}, {"wenShi", wenShi}, {"duanYu", duanYu}, {"caseInfo", info}}.dump();
        httplib::Client c = client();
        auto saved = c.Post("/qeloCase/insertQeloCase", {{"Authorization", token}}, body, "application/json");
        ASSERT_TRUE(saved && Json::parse(saved->body)["code"] == 200);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath_.string().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const std::string copy =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count - 1) +
            ") INSERT INTO cases(user_id, data_type, wen_shi, duan_yu, case_info, created_tm, updated_tm) "
            "SELECT user_id, data_type, wen_shi, duan_yu, case_info, created_tm + i, updated_tm + i FROM cases, n";
        EXPECT_EQ(sqlite3_exec(db, copy.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // A request for the first page of 50 cases of type 2, as raw bytes.
    static std::string rawPageRequest(const std::string& token) {
        const std::string page =
            Json{{"createdTm", 1}, {"pageNo", 1}, {"pageSize", 50}, {"dataType", 2}, {"wenShi", ""}}.dump();
        return "POST /qeloCase/getQeloCaseList HTTP/1.1\r\nHost: x\r\nAuthorization: " + token +
               "\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
    }

    static inline int counter_ = 0;
    std::atomic<std::int64_t> clockMs_{1'750'000'000'000};
    std::filesystem::path dbPath_;
    std::unique_ptr<RunningServer> running_;
    int port_ = 0;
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
    for (const auto& line : log()) EXPECT_EQ(line.find(email), std::string::npos) << line;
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

// A creation repeated with its "saveKey" (a retry after its reply was lost) answers the case it made
// when it carries that case exactly: one case, nothing written again. A repeat over a case changed since
// is refused with the case as stored.
TEST_F(CaseServerTest, ARepeatedCreationStoresOneCase) {
    const std::string token = signUp("retry@example.com"), other = signUp("other@example.com");
    auto create = [&](const std::string& who, const std::string& key, const std::string& wenShi) {
        Json body = {{"dataType", 2}, {"wenShi", wenShi}, {"duanYu", ""}, {"caseInfo", {{"b", 1}, {"a", 2}}}};
        if (!key.empty()) body["saveKey"] = key;
        return post("/qeloCase/insertQeloCase", body, who);
    };
    const std::string key = "0f4c2d9a6b7e41d8a3c5e9f1b2d4a6c8";
    const Json first = create(token, key, "问");
    ASSERT_EQ(first["code"], 200);
    const std::int64_t id = first["data"];
    EXPECT_GT(first["updatedTm"].get<std::int64_t>(), 0);
    const Json again = create(token, key, "问");
    EXPECT_EQ(again["code"], 200);
    EXPECT_EQ(again["msg"], "保存成功");
    EXPECT_EQ(again["data"], id);
    EXPECT_EQ(again["updatedTm"], first["updatedTm"]);  // nothing written
    EXPECT_EQ(list(token, 2, "")["data"]["totalRowCount"], 1);

    // Another account's key is its own; without a key every creation is a case, as before.
    EXPECT_NE(create(other, key, "问")["data"], id);
    EXPECT_NE(create(token, "", "问")["data"], create(token, "", "问")["data"]);

    // Changed by an update since: even the creation's own texts are refused, with the case as stored.
    ASSERT_EQ(post("/qeloCase/updateQeloCase", {{"caseId", id}, {"wenShi", "问"}, {"duanYu", "别处的断语"}}, token)["code"],
              200);
    const Json late = create(token, key, "问");
    EXPECT_EQ(late["code"], 409);
    EXPECT_EQ(late["data"]["caseId"], id);
    EXPECT_EQ(late["data"]["duanYu"], "别处的断语");
    EXPECT_EQ(post("/qeloCase/getQeloCaseById", {{"caseId", id}}, token)["data"]["duanYu"], "别处的断语");

    // Deleted, the key names no case: a repeat creates it again.
    ASSERT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", {id}}}, token)["data"], 1);
    EXPECT_EQ(create(token, key, "问")["code"], 200);
    EXPECT_EQ(list(token, 2, "问")["data"]["totalRowCount"], 3);

    for (const Json& bad : {Json(12), Json(std::string(65, 'a')), Json("key with spaces"), Json("键")})
        EXPECT_EQ(post("/qeloCase/insertQeloCase",
                       {{"dataType", 2}, {"wenShi", "问"}, {"caseInfo", Json::object()}, {"saveKey", bad}}, token)["code"],
                  400)
            << bad.dump();
}

// A repeat of a creation key that carries anything but the stored case stores nothing and says so (409
// with the case as stored): neither a late first try, arriving after the retry that carried newer
// texts, nor a repeat with another record under the same key may be answered "保存成功" or change a text.
TEST_F(CaseServerTest, ARepeatThatDiffersFromTheStoredCaseIsRefused) {
    const std::string token = signUp("repeat@example.com");
    const std::string key = "5b1e0c7d9f2a4e6b8c3d1f0a2b4c6d8e";
    const Json record = {{"b", 1}, {"a", 2}};
    auto create = [&](int dataType, const std::string& wenShi, const std::string& duanYu, const Json& info) {
        Json body = {{"dataType", dataType}, {"wenShi", wenShi}, {"duanYu", duanYu}, {"saveKey", key}};
        if (!info.is_null()) body["caseInfo"] = info;
        return post("/qeloCase/insertQeloCase", body, token);
    };
    auto stored = [&](std::int64_t id) { return post("/qeloCase/getQeloCaseById", {{"caseId", id}}, token)["data"]; };
    auto countAll = [&] {
        std::int64_t n = 0;
        for (int type = 0; type <= 6; ++type) n += list(token, type, "")["data"]["totalRowCount"].get<std::int64_t>();
        return n;
    };
    // The retry (newer texts) went through first.
    const Json retry = create(2, "问，又改", "断", record);
    ASSERT_EQ(retry["code"], 200);
    const std::int64_t id = retry["data"];
    const Json before = stored(id);
    ASSERT_EQ(before["wenShi"], "问，又改");

    struct Repeat {
        const char* what;
        int dataType;
        std::string wenShi, duanYu;
        Json caseInfo;
    };
    const Repeat repeats[] = {
        {"the late first try, older texts", 2, "问", "", record},
        {"the late first try, an older judgement", 2, "问，又改", "", record},
        {"another method", 1, "问，又改", "断", record},
        {"another record", 2, "问，又改", "断", Json{{"b", 1}, {"a", 3}}},
        {"a note without a record", 0, "问，又改", "断", Json()},
    };
    for (const Repeat& r : repeats) {
        SCOPED_TRACE(r.what);
        const Json answer = create(r.dataType, r.wenShi, r.duanYu, r.caseInfo);
        EXPECT_EQ(answer["code"], 409);
        EXPECT_EQ(answer["msg"], "案例已在别处修改");
        EXPECT_EQ(answer["data"], before);  // the case as stored, as a stale update is answered
        EXPECT_EQ(stored(id), before);      // texts, record and time untouched
        EXPECT_EQ(countAll(), 1);
    }
    // The same repeat is still the creation's: its case, nothing written.
    const Json same = create(2, "问，又改", "断", record);
    EXPECT_EQ(same["code"], 200);
    EXPECT_EQ(same["data"], id);
    EXPECT_EQ(same["updatedTm"], retry["updatedTm"]);
    EXPECT_EQ(stored(id), before);
}

// An update that carries the "updatedTm" the client last had is written over that state only; the
// stale one is refused with the case as stored. Each write moves the time on, also within one millisecond.
TEST_F(CaseServerTest, AStaleUpdateIsRefusedWithTheStoredCase) {
    start(withTestClock());
    const std::string token = signUp("stale@example.com");
    const Json made = post("/qeloCase/insertQeloCase",
                           {{"dataType", 2}, {"wenShi", "问"}, {"duanYu", ""}, {"caseInfo", {{"a", 1}}}}, token);
    const std::int64_t id = made["data"], t1 = made["updatedTm"];
    auto update = [&](const std::string& duanYu, std::optional<std::int64_t> tm) {
        Json body = {{"caseId", id}, {"wenShi", "问"}, {"duanYu", duanYu}};
        if (tm) body["updatedTm"] = *tm;
        return post("/qeloCase/updateQeloCase", body, token);
    };
    const Json library = update("库里的断语", t1);  // the same millisecond as the creation
    ASSERT_EQ(library["code"], 200);
    EXPECT_EQ(library["data"], 1);
    const std::int64_t t2 = library["updatedTm"];
    EXPECT_GT(t2, t1);
    EXPECT_EQ(post("/qeloCase/getQeloCaseById", {{"caseId", id}}, token)["data"]["updatedTm"], t2);

    const Json stale = update("页面的旧稿", t1);
    EXPECT_EQ(stale["code"], 409);
    EXPECT_EQ(stale["data"]["caseId"], id);
    EXPECT_EQ(stale["data"]["duanYu"], "库里的断语");
    EXPECT_EQ(stale["data"]["updatedTm"], t2);
    EXPECT_EQ(post("/qeloCase/getQeloCaseById", {{"caseId", id}}, token)["data"]["duanYu"], "库里的断语");

    EXPECT_EQ(update("页面的新稿", t2)["code"], 200);
    EXPECT_EQ(update("不带时间", std::nullopt)["code"], 200);  // as before the check
    EXPECT_EQ(post("/qeloCase/updateQeloCase", {{"caseId", id}, {"wenShi", "问"}, {"updatedTm", "1"}}, token)["code"], 400);
    ASSERT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", {id}}}, token)["data"], 1);
    EXPECT_EQ(update("x", t2)["code"], 404);
}

namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";

struct Upload {
    norvak::records::OssTicket ticket;
    std::string key, signature, file = kPng;
    httplib::MultipartFormDataItems form() const {
        return {{"key", key, "", ""},
                {"policy", ticket.policy, "", ""},
                {"OSSAccessKeyId", ticket.accessId, "", ""},
                {"success_action_status", "200", "", ""},
                {"signature", signature, "", ""},
                {"file", file, "upload.jpg", "image/png"}};
    }
};

}  // namespace

// An upload is held to its ticket: the key it names, its user, one use, a picture of bounded size.
TEST_F(CaseServerTest, UploadsAreHeldToTheirTicket) {
    caseserver::ServerConfig cfg;
    cfg.maxAvatarBytes = 4000;
    start(cfg);
    const std::string alice = signUp("alice@example.com"), bob = signUp("bobby@example.com");
    auto ticketOf = [&](const std::string& token) {
        Json t = post("/config/getOssTicker", {{"dir", "user/avatar/"}, {"size", 1}, {"type", 1}}, token);
        EXPECT_EQ(t["code"], 200);
        Upload u;
        u.ticket = *norvak::records::OssTicket::fromJson(t["data"]);
        u.key = u.ticket.dir + u.ticket.keys.at(0) + ".jpg";
        u.signature = u.ticket.signature;
        return u;
    };
    httplib::Client c("127.0.0.1", port_);
    auto status = [&](const Upload& u) {
        auto res = c.Post("/oss", u.form());
        return res ? res->status : -1;
    };

    Upload a = ticketOf(alice);
    Upload forged = a;
    forged.signature = "forged";
    EXPECT_EQ(status(forged), 403);
    Upload script = a;
    script.file = "#!/bin/sh\nrm -rf ~\n";
    EXPECT_EQ(status(script), 415);  // not a picture, whatever its name and declared type
    Upload big = a;
    big.file = kPng + std::string(5000, 'x');
    EXPECT_EQ(status(big), 413);
    EXPECT_EQ(status(a), 200);      // refusals before did not use the ticket up
    EXPECT_EQ(status(a), 403);      // but a success did

    auto got = c.Get("/oss/" + a.key);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, kPng);
    EXPECT_EQ(got->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(got->get_header_value("X-Content-Type-Options"), "nosniff");

    // Bob's ticket can't write Alice's picture, nor any key but its own.
    Upload b = ticketOf(bob);
    Upload overwrite = b;
    overwrite.key = a.key;
    EXPECT_EQ(status(overwrite), 400);
    overwrite.key = "user/avatar/" + b.ticket.keys[0] + "/../" + a.ticket.keys[0] + ".jpg";
    EXPECT_EQ(status(overwrite), 400);
    EXPECT_EQ(c.Get("/oss/" + a.key)->body, kPng);

    // An avatar is only ever a picture the user uploaded here, at the address the app makes of it.
    const std::string base = "http://127.0.0.1:" + std::to_string(port_) + "/oss/";
    auto setAvatar = [&](const std::string& token, const std::string& avatar) {
        return post("/userCenter/updateUserInfo", {{"avatar", avatar}}, token);
    };
    EXPECT_EQ(setAvatar(alice, base + a.key + "?x-oss-process=style/avatar")["code"], 200);
    EXPECT_EQ(setAvatar(alice, base + a.key)["code"], 200);
    for (const std::string& bad : std::vector<std::string>{base + a.key, "file:///etc/passwd", base + "user/avatar/none.jpg",
                                   "http://elsewhere.example/oss/" + a.key, std::string(4000, 'x')})
        EXPECT_EQ(setAvatar(bob, bad)["msg"], "头像地址无效") << bad.substr(0, 60);

    // A ticket dies with its user.
    EXPECT_EQ(post("/userCenter/destroyUser", {{"emailCode", "确认注销账号"}}, bob)["data"], 1);
    EXPECT_EQ(status(b), 403);
    EXPECT_EQ(post("/config/getOssTicker", {{"dir", "../"}}, alice)["code"], 400);

    // The size is refused from the header alone, before any of the body is sent.
    const std::string head = "POST /oss HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                             "Content-Length: 300000000\r\n\r\n";
    EXPECT_EQ(rawExchange(port_, head).rfind("HTTP/1.1 413", 0), 0u);
}

// Deeply nested JSON is refused before it is built: copying or writing it would overflow the stack.
TEST_F(CaseServerTest, DeeplyNestedBodiesAreRefused) {
    const std::string token = signUp("erin1@example.com");
    EXPECT_EQ(postText("/userCenter/emailPwdLogin", std::string(4000, '[') + std::string(4000, ']'))["code"], 400);
    std::string deepInfo = R"({"dataType":2,"caseInfo":)";
    for (int i = 0; i < 20000; ++i) deepInfo += R"({"a":)";
    deepInfo += "1" + std::string(20000, '}') + "}";
    EXPECT_EQ(postText("/qeloCase/insertQeloCase", deepInfo, token)["code"], 400);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);  // still serving
    EXPECT_EQ(list(token, 2, "")["data"]["totalRowCount"], 0);
}

// Bodies are bounded and announced; a signed-in route checks the session before reading any body.
TEST_F(CaseServerTest, BodiesAreBoundedAndTheSessionComesFirst) {
    const std::string token = signUp("frank@example.com");
    auto ask = [&](const std::string& headers) {
        return rawExchange(port_, "POST /qeloCase/insertQeloCase HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n");
    };
    // No body follows these headers: an answer proves that none was waited for.
    std::string r = ask("Authorization: forged\r\nContent-Length: 300000000\r\n");
    EXPECT_EQ(rawBody(r)["code"], 401) << r;
    r = ask("Authorization: " + token + "\r\nContent-Length: 300000000\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 413", 0), 0u) << r;
    r = ask("Authorization: " + token + "\r\nTransfer-Encoding: chunked\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 411", 0), 0u) << r;
    r = ask("Authorization: " + token + "\r\nContent-Encoding: gzip\r\nContent-Length: 10\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 415", 0), 0u) << r;
    r = ask("Authorization: " + token + "\r\nContent-Length: -1\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 400", 0), 0u) << r;
    r = rawExchange(port_, "POST /nowhere HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    EXPECT_EQ(r.rfind("HTTP/1.1 411", 0), 0u) << r;  // whatever the path
    // Two requests sent at once on one connection are both answered, in order.
    const std::string one = "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nAuthorization: " + token +
                            "\r\nContent-Length: 2\r\n\r\n{}";
    r = rawExchange(port_, one + "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n"
                                 "Connection: close\r\n\r\n{}");
    const auto second = r.find("HTTP/1.1 200", 1);
    ASSERT_NE(second, std::string::npos) << r;
    EXPECT_EQ(rawBody(r.substr(0, second))["code"], 200);
    EXPECT_EQ(rawBody(r.substr(second))["code"], 401);
    r = ask("Authorization: forged\r\nContent-Length: 2\r\nExpect: 100-continue\r\n");
    EXPECT_EQ(r.find("100 Continue"), std::string::npos) << r;
    EXPECT_EQ(rawBody(r)["code"], 401) << r;

    // Within the bound, a body still works as before.
    std::string padded = R"({"dataType":0,"wenShi":"x")";
    padded += std::string(caseserver::kMaxCaseBodyBytes - padded.size() - 1, ' ') + "}";
    EXPECT_EQ(postText("/qeloCase/insertQeloCase", padded, token)["code"], 200);
}

// Each route takes the body its fields can need. A longer one is refused from the head alone, before
// any of it is kept: sent after the head, sent with it, or waiting for "100 Continue".
TEST_F(CaseServerTest, EachRouteTakesTheBodyItsFieldsNeed) {
    const std::string token = signUp("ruth@example.com");
    struct Route {
        const char* path;
        bool signedIn;
        std::size_t cap;
        const char* servedAtCap;  // the status line of a body of exactly `cap` bytes
    };
    const std::size_t account = caseserver::kMaxAccountBodyBytes, cases = caseserver::kMaxCaseBodyBytes;
    const Route routes[] = {
        {"/userCenter/sendEmailCode", false, account, "HTTP/1.1 200"},
        {"/userCenter/emailCodePwdReg", false, account, "HTTP/1.1 200"},
        {"/userCenter/emailCodeResetPwd", false, account, "HTTP/1.1 200"},
        {"/userCenter/emailPwdLogin", false, account, "HTTP/1.1 200"},
        {"/userCenter/updateUserInfo", true, account, "HTTP/1.1 200"},
        {"/config/getOssTicker", true, account, "HTTP/1.1 200"},
        {"/qeloCase/insertQeloCase", true, cases, "HTTP/1.1 200"},
        {"/qeloCase/deleteQeloCaseBatch", true, cases, "HTTP/1.1 200"},
        {"/nowhere", false, account, "HTTP/1.1 404"},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.path);
        auto head = [&](std::size_t length, const std::string& more = "") {
            return std::string("POST ") + r.path + " HTTP/1.1\r\nHost: x\r\n" +
                   (r.signedIn ? "Authorization: " + token + "\r\n" : "") +
                   "Content-Length: " + std::to_string(length) + "\r\n" + more + "\r\n";
        };
        const std::string alone = rawExchange(port_, head(r.cap + 1), 3000);
        const std::string continued = rawExchange(port_, head(r.cap + 1, "Expect: 100-continue\r\n"), 3000);
        const std::string withPart = rawExchange(port_, head(std::size_t{4} << 20) + std::string(256 * 1024, ' '), 3000);
        for (const std::string* refused : {&alone, &continued, &withPart}) {
            EXPECT_EQ(refused->rfind("HTTP/1.1 413", 0), 0u) << *refused;
            EXPECT_EQ(rawBody(*refused)["msg"], "请求内容过大") << *refused;
        }
        EXPECT_EQ(continued.find("100 Continue"), std::string::npos) << continued;
        const std::string atCap =
            rawExchange(port_, head(r.cap, "Connection: close\r\n") + "{" + std::string(r.cap - 2, ' ') + "}", 3000);
        EXPECT_EQ(atCap.rfind(r.servedAtCap, 0), 0u) << atCap.substr(0, 200);
    }
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);
}

// Guessing a code: wrong tries count against it, and codes can't be asked for without limit.
TEST_F(CaseServerTest, CodesResistGuessing) {
    caseserver::ServerConfig cfg;
    cfg.codeResendIntervalMs = 0;
    cfg.maxCodeRequestsPerHour = 4;
    start(cfg);
    const std::string email = "grace@example.com";
    ASSERT_EQ(sendCode(email, 1)["code"], 200);
    const std::string code = lastCode();
    Json reg = {{"flag", 1}, {"password", "abc12345"}, {"email", email}};
    for (int i = 0; i < 5; ++i) {
        reg["emailCode"] = code == "0000" ? "0001" : "0000";
        EXPECT_EQ(post("/userCenter/emailCodePwdReg", reg)["msg"], "验证码错误或已过期");
    }
    reg["emailCode"] = code;
    EXPECT_EQ(post("/userCenter/emailCodePwdReg", reg)["code"], 400);  // the fifth wrong try ended it

    for (int i = 0; i < 3; ++i) EXPECT_EQ(sendCode(email, 1)["code"], 200);
    EXPECT_EQ(sendCode(email, 1)["msg"], "验证码发送过于频繁，请稍后再试");  // the fifth this hour
    reg["emailCode"] = lastCode();
    EXPECT_EQ(post("/userCenter/emailCodePwdReg", reg)["code"], 200);

    start();  // the client's own pace: one code a minute per address and purpose
    EXPECT_EQ(sendCode("heidi@example.com", 1)["code"], 200);
    EXPECT_EQ(sendCode("heidi@example.com", 1)["msg"], "验证码发送过于频繁，请稍后再试");
    EXPECT_EQ(sendCode(email, 3)["code"], 200);  // another purpose has its own pace
}

// Sessions end by themselves, and the database never holds a token that works.
TEST_F(CaseServerTest, SessionsExpireAndTokensAreStoredHashed) {
    caseserver::ServerConfig cfg = withTestClock();
    cfg.sessionLifetimeMs = 1500;
    start(cfg);
    const std::string token = signUp("ivan1@example.com");
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);
    running_.reset();  // the database as it lies on disk
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream in(dbPath_.string() + suffix, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(token), std::string::npos) << suffix;
    }
    start(cfg);
    advance(1499);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);
    advance(1);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 401);
}

TEST_F(CaseServerTest, SearchTextWithNulAndShortNamesInTheLog) {
    const std::string token = signUp("abc@example.com");
    insert(token, 2, "问题");
    EXPECT_EQ(list(token, 2, std::string("\0", 1))["code"], 400);
    EXPECT_EQ(list(token, 2, "问")["data"]["totalRowCount"], 1);
    bool masked = false;
    for (const auto& line : log()) {
        EXPECT_EQ(line.find("abc@example.com"), std::string::npos) << line;
        masked = masked || line.find("ab*@example.com") != std::string::npos;
    }
    EXPECT_TRUE(masked);
}


// Wrong passwords lock the account at that address after a few, for a short while that grows; the lock
// holds the right password back too, ends by itself, never touches another account, and a reset by mail
// lifts it.
TEST_F(CaseServerTest, SignInIsThrottledPerAccountAndPerClient) {
    caseserver::ServerConfig cfg = withTestClock();
    cfg.addressSignIn = {3, 300, 600, 60'000};
    cfg.codeResendIntervalMs = 0;
    start(cfg);
    signUp("judy1@example.com");
    signUp("kevin@example.com");
    auto login = [&](const std::string& email, const std::string& password) {
        return post("/userCenter/emailPwdLogin", {{"password", password}, {"email", email}})["msg"].get<std::string>();
    };
    const std::string wrong = "邮箱或密码错误", locked = "尝试次数过多，请稍后再试", ok = "登录成功";
    struct Step {
        const char* email;
        const char* password;
        std::string expected;
        int waitMs = 0;  // before the attempt
    };
    const std::vector<Step> steps = {
        {"judy1@example.com", "wrong111", wrong},
        {"judy1@example.com", "wrong222", wrong},
        {"JUDY1@example.com", "wrong000", wrong},           // names no account, so counts for none
        {"judy1@example.com", "wrong333", wrong},           // the third failure
        {"judy1@example.com", "abc12345", locked},          // the right password waits too
        {"kevin@example.com", "abc12345", ok},              // another account is not touched
        {"judy1@example.com", "abc12345", ok, 400},         // after the wait it works
        {"judy1@example.com", "wrong444", wrong},           // and the count starts again
        {"judy1@example.com", "wrong555", wrong},
        {"judy1@example.com", "wrong666", wrong},
        {"judy1@example.com", "wrong777", wrong, 400},      // the lock is over, but this failure still counts
        {"judy1@example.com", "abc12345", locked, 400},     // so the next lock is longer (600 ms)
        {"judy1@example.com", "abc12345", ok, 400},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        advance(steps[i].waitMs);
        EXPECT_EQ(login(steps[i].email, steps[i].password), steps[i].expected) << "step " << i;
    }

    // A reset by mail always works and lifts the lock.
    for (int i = 0; i < 3; ++i) login("kevin@example.com", "wrong000");
    EXPECT_EQ(login("kevin@example.com", "abc12345"), locked);
    ASSERT_EQ(sendCode("kevin@example.com", 3)["code"], 200);
    Json reset = {{"flag", 1}, {"password", "new12345"}, {"email", "kevin@example.com"}, {"emailCode", lastCode()}};
    EXPECT_EQ(post("/userCenter/emailCodeResetPwd", reset)["code"], 200);
    EXPECT_EQ(login("kevin@example.com", "new12345"), ok);

    // One client guessing across accounts that don't know it is stopped as well, without keeping out
    // those that signed in from its address before.
    signUp("lily1@example.com");
    cfg.clientSignIn.failuresBeforeLock = 2;
    start(cfg);
    auto from = [&](const std::string& address, const std::string& email, const std::string& password) {
        return post("/userCenter/emailPwdLogin", {{"password", password}, {"email", email}}, "", address)["msg"]
            .get<std::string>();
    };
    EXPECT_EQ(from("127.0.0.5", "judy1@example.com", "guess111"), wrong);
    EXPECT_EQ(from("127.0.0.5", "kevin@example.com", "guess222"), wrong);
    EXPECT_EQ(from("127.0.0.5", "lily1@example.com", "abc12345"), locked);
    EXPECT_EQ(from("127.0.0.6", "lily1@example.com", "abc12345"), ok);
    EXPECT_EQ(login("kevin@example.com", "new12345"), ok);
}

// The tables of counts stay within their bounds in entries and bytes however many keys come, keep the
// newest, and let go of what no longer counts.
TEST(Throttle, TablesStayWithinTheirBounds) {
    const caseserver::TableBound bound{100, 32 * 1024};
    caseserver::FailureLock lock({3, 1000, 4000, 10'000}, bound);
    caseserver::RateLimit rate(3, 10'000, bound);
    std::int64_t now = 0;
    for (int i = 0; i < 5000; ++i, ++now) {
        const std::string key = std::string(i % 2 ? 300 : 10, 'k') + std::to_string(i);
        lock.failed(key, now);
        EXPECT_TRUE(rate.allow(key, now));
        EXPECT_LE(lock.size(), bound.maxEntries);
        EXPECT_LE(lock.bytes(), bound.maxBytes);
        EXPECT_LE(rate.size(), bound.maxEntries);
        EXPECT_LE(rate.bytes(), bound.maxBytes);
    }
    EXPECT_GT(lock.size(), 50u);
    for (int i = 0; i < 3; ++i) lock.failed("guesser", now);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate.allow("asker", now));
    for (int i = 0; i < 60; ++i) lock.failed("other" + std::to_string(i), now);
    EXPECT_GT(lock.lockedFor("guesser", now), 0);
    EXPECT_FALSE(rate.allow("asker", now));
    EXPECT_TRUE(rate.allow("asker", now + 10'000));

    // Long after, each new failure drops old entries as it goes.
    now += 60'000;
    for (int i = 0; i < 60; ++i) lock.failed("late" + std::to_string(i), now);
    EXPECT_EQ(lock.size(), 60u);
    EXPECT_EQ(lock.lockedFor("guesser", now), 0);

    // A key larger than a whole table is never kept.
    lock.failed(std::string(64 * 1024, 'x'), now);
    EXPECT_EQ(lock.size(), 60u);
}

// A stranger guessing from another address neither keeps the owner out nor closes the way back: an
// address that signed in before keeps its own count, a code is spent only by the address that asked
// for it, and failures on accounts that do not exist lock no one.
TEST_F(CaseServerTest, StrangersCannotLockTheOwnerOut) {
    start(withTestClock());
    const std::string owner = "olive@example.com", home = "127.0.0.1", stranger = "127.0.0.2";
    signUp(owner);
    const std::string wrong = "邮箱或密码错误", locked = "尝试次数过多，请稍后再试", ok = "登录成功";
    auto login = [&](const std::string& from, const std::string& email, const std::string& password) {
        return post("/userCenter/emailPwdLogin", {{"password", password}, {"email", email}}, "", from)["msg"]
            .get<std::string>();
    };

    // A wrong password every three seconds for eight minutes, the owner signing in now and then.
    int ownerRefused = 0, strangerRefused = 0;
    for (int i = 0; i < 160; ++i) {
        advance(3000);
        strangerRefused += login(stranger, owner, "guess" + std::to_string(i)) == locked;
        if (i % 10 == 0) ownerRefused += login(home, owner, "abc12345") != ok;
    }
    EXPECT_EQ(ownerRefused, 0);
    EXPECT_GE(strangerRefused, 145);  // the stranger's guesses stay few
    // A third address waits too: the account's count holds every address that never signed in to it.
    EXPECT_EQ(login("127.0.0.3", owner, "abc12345"), locked);

    // The owner's reset code outlives a stranger's own code requests and wrong guesses.
    ASSERT_EQ(sendCode(owner, 3, home)["code"], 200);
    const std::string code = lastCode();
    advance(61'000);
    EXPECT_EQ(sendCode(owner, 3, stranger)["code"], 200);
    Json reset = {{"flag", 1}, {"password", "new12345"}, {"email", owner}};
    for (int i = 0; i < 8; ++i) {
        reset["emailCode"] = std::string("000") + static_cast<char>('0' + i);
        if (reset["emailCode"] == code) continue;
        EXPECT_EQ(post("/userCenter/emailCodeResetPwd", reset, "", stranger)["msg"], "验证码错误或已过期") << i;
    }
    reset["emailCode"] = code;
    EXPECT_EQ(post("/userCenter/emailCodeResetPwd", reset, "", home)["code"], 200);
    EXPECT_EQ(login(home, owner, "new12345"), ok);

    // A new address of the owner gets in by a reset, and is then known.
    advance(61'000);
    ASSERT_EQ(sendCode(owner, 3, "127.0.0.3")["code"], 200);
    reset = {{"flag", 1}, {"password", "abc12345"}, {"email", owner}, {"emailCode", lastCode()}};
    EXPECT_EQ(post("/userCenter/emailCodeResetPwd", reset, "", "127.0.0.3")["code"], 200);
    EXPECT_EQ(login("127.0.0.3", owner, "abc12345"), ok);

    // Failures and codes for accounts that do not exist, from the owner's own address.
    for (int i = 0; i < 30; ++i) EXPECT_EQ(login(home, "nobody" + std::to_string(i) + "@example.com", "x1"), wrong);
    EXPECT_EQ(login(home, owner, "abc12345"), ok);
    for (int i = 0; i < 25; ++i) sendCode("new" + std::to_string(i) + "@example.com", 1, home);
    EXPECT_EQ(sendCode("late@example.com", 1, home)["msg"], "验证码发送过于频繁，请稍后再试");
    advance(61'000);
    EXPECT_EQ(sendCode(owner, 3, home)["code"], 200);
}

// Account names longer than a mail address can be are refused before they are counted, whatever
// their size up to the body's bound.
TEST_F(CaseServerTest, OverlongAccountNamesAreRefusedUncounted) {
    start(withTestClock());
    signUp("peggy@example.com");
    const std::string tooLong = "账号过长，最多254个字符";
    const std::string domain = "@example.com";
    struct Case {
        std::size_t length;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{254, "邮箱或密码错误"}, {255, tooLong}, {4'000, tooLong},
                                           {caseserver::kMaxAccountBodyBytes - 200, tooLong}}) {
        const std::string name = std::string(c.length - domain.size(), 'q') + domain;
        // No account has the name, so however often it is tried it locks nothing.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(post("/userCenter/emailPwdLogin", {{"password", "x1"}, {"email", name}})["msg"], c.expected)
                << c.length << " " << i;
        if (c.length > 254) {
            Json reset = {{"flag", 1}, {"password", "abc12345"}, {"email", name}, {"emailCode", "0000"}};
            EXPECT_EQ(post("/userCenter/emailCodeResetPwd", reset)["msg"], tooLong) << c.length;
        }
    }
    EXPECT_EQ(post("/userCenter/emailPwdLogin", {{"password", "abc12345"}, {"email", "peggy@example.com"}})["msg"],
              "登录成功");
}

// Strangers who take a new network address and a new mail address for every code share one budget,
// which frees again once its window has passed; an address the account knows keeps its own.
TEST_F(CaseServerTest, StrangersShareOneCodeBudget) {
    const caseserver::ServerConfig defaults;
    start(withTestClock());
    signUp("olga@example.com");  // a stranger's code too; 127.0.0.1 is known to the account from then on
    int granted = 1;
    for (int i = 0; i < defaults.maxStrangerCodeRequests + 5; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i);
        if (sendCode("s" + std::to_string(i) + "@example.com", 1, from)["code"] != 200) break;
        ++granted;
    }
    EXPECT_EQ(granted, defaults.maxStrangerCodeRequests);
    const std::string tooMany = "验证码发送过于频繁，请稍后再试";
    EXPECT_EQ(sendCode("olga@example.com", 3, "127.0.0.200")["msg"], tooMany);  // a stranger to Olga
    EXPECT_EQ(sendCode("late@example.com", 1, "127.0.0.201")["msg"], tooMany);
    EXPECT_EQ(sendCode("olga@example.com", 3)["code"], 200);                    // her own address
    advance(defaults.strangerCodeWindowMs);
    EXPECT_EQ(sendCode("late@example.com", 1, "127.0.0.201")["code"], 200);
}

// The purges of codes and code requests, and the strangers' count, run on indexes, also in a database
// made before those indexes were.
TEST_F(CaseServerTest, CodeTablesAreIndexedAfterAnUpgrade) {
    running_.reset();
    const std::string path = dbPath_.string();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        for (const char* index : {"code_requests_by_time", "code_requests_by_budget", "codes_by_expiry"})
            sqlite3_exec(db, (std::string("DROP INDEX IF EXISTS ") + index).c_str(), nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "INSERT INTO code_requests(email, opt_type, requested_ms, address) "
                                   "VALUES('kept@example.com', 1, 1, '')", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    std::unique_ptr<caseserver::CaseStore> store(*caseserver::CaseStore::open(path, nullptr));
    store.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto plan = [&](const std::string& sql) { return queryPlan(db, sql); };
    for (const char* sql : {"DELETE FROM code_requests WHERE requested_ms <= 5",
                            "DELETE FROM codes WHERE expires_ms <= 5",
                            "SELECT COUNT(*) FROM code_requests WHERE address = '' AND requested_ms > 5"}) {
        const std::string p = plan(sql);
        EXPECT_NE(p.find("USING"), std::string::npos) << sql << ": " << p;
        EXPECT_EQ(p.find("SCAN"), std::string::npos) << sql << ": " << p;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM code_requests", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);  // the upgrade kept what was there
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// One client can't mail codes to any number of addresses.
TEST_F(CaseServerTest, CodesPerClientAreLimited) {
    caseserver::ServerConfig cfg;
    cfg.maxCodeRequestsPerClientPerHour = 3;
    start(cfg);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sendCode("new" + std::to_string(i) + "@example.com", 1)["code"], 200);
    EXPECT_EQ(sendCode("new9@example.com", 1)["msg"], "验证码发送过于频繁，请稍后再试");
}

// Texts beyond what the app's forms send are refused with a message, on saving and on changing.
TEST_F(CaseServerTest, CaseTextsAreCapped) {
    const std::string token = signUp("laura@example.com");
    auto repeat = [](const std::string& piece, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += piece;
        return out;
    };
    const std::string bigInfo(caseserver::kMaxCaseInfoBytes, 'x');
    struct Row {
        std::string wenShi, duanYu;
        Json caseInfo;
        std::string msg;  // empty: saved
    };
    const std::vector<Row> rows = {
        {repeat("问", 500), repeat("断", 1000), {{"a", 1}}, ""},
        {repeat("😀", 250), "", {{"a", 1}}, ""},                            // two code units each, as the app counts
        {repeat("问", 501), "", {{"a", 1}}, "所问之事过长，最多500字"},
        {repeat("😀", 250) + "x", "", {{"a", 1}}, "所问之事过长，最多500字"},
        {"", repeat("断", 1001), {{"a", 1}}, "断语过长，最多1000字"},
        {"", "", {{"a", bigInfo}}, "案例数据过大"},
    };
    for (const auto& r : rows) {
        Json body = {{"dataType", 2}, {"wenShi", r.wenShi}, {"duanYu", r.duanYu}, {"caseInfo", r.caseInfo}};
        Json got = post("/qeloCase/insertQeloCase", body, token);
        if (r.msg.empty()) {
            EXPECT_EQ(got["code"], 200) << got.dump().substr(0, 200);
            Json change = {{"caseId", got["data"]}, {"wenShi", r.wenShi + "x"}, {"duanYu", r.duanYu}};
            EXPECT_EQ(post("/qeloCase/updateQeloCase", change, token)["msg"], "所问之事过长，最多500字")
                << r.wenShi.size();
        } else {
            EXPECT_EQ(got["code"], 400);
            EXPECT_EQ(got["msg"], r.msg);
        }
    }
    EXPECT_EQ(list(token, 2, "")["data"]["totalRowCount"], 2);
}

namespace {

// `text` with every character as a \u escape of its UTF-16 units, in quotes.
std::string escapedString(const std::string& text) {
    std::string out = "\"";
    auto unit = [&](unsigned u) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u%04x", u & 0xffff);
        out += buf;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        unsigned cp = length == 1 ? b : b & (0x7f >> length);
        for (int k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        if (cp < 0x10000) {
            unit(cp);
        } else {
            unit(0xd800 + ((cp - 0x10000) >> 10));
            unit(0xdc00 + ((cp - 0x10000) & 0x3ff));
        }
    }
    return out + "\"";
}

// `j` as another client may write it: compact, with every character of every string and name escaped.
std::string escapedEverywhere(const Json& j) {
    if (j.is_string()) return escapedString(j.get<std::string>());
    if (j.is_object()) {
        std::string out = "{";
        for (auto it = j.begin(); it != j.end(); ++it)
            out += (out.size() > 1 ? "," : "") + escapedString(it.key()) + ":" + escapedEverywhere(it.value());
        return out + "}";
    }
    if (j.is_array()) {
        std::string out = "[";
        for (const auto& v : j) out += (out.size() > 1 ? "," : "") + escapedEverywhere(v);
        return out + "]";
    }
    return j.dump();
}

}  // namespace

// A case at its caps is taken however its characters are written, up to every one of them as an
// escape, and reads back as it was saved.
TEST_F(CaseServerTest, CasesAtTheCapsAreTakenWrittenAsEscapes) {
    const std::string token = signUp("ingrid@example.com");
    // `piece` repeated for the compact case data to take exactly its cap, the rest made up with "x".
    auto caseDataOf = [](const std::string& piece) {
        const std::size_t room = caseserver::kMaxCaseInfoBytes - Json{{"a", ""}, {"b", ""}}.dump().size();
        const std::size_t each = Json(piece).dump().size() - 2;
        std::string text;
        for (std::size_t i = 0; i < room / each; ++i) text += piece;
        Json info = {{"a", text}, {"b", std::string(room % each, 'x')}};
        EXPECT_EQ(info.dump().size(), caseserver::kMaxCaseInfoBytes);
        return info;
    };
    auto repeat = [](const std::string& piece, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += piece;
        return out;
    };
    const struct {
        const char* what;
        std::string wenShi, duanYu, caseData;
    } rows[] = {
        {"ASCII", repeat("q", 500), repeat("d", 1000), "x"},       // six bytes for each byte: the most
        {"emoji", repeat("😀", 250), repeat("🀄", 500), "😀"},  // two escapes for four bytes
        {"CJK", repeat("问", 500), repeat("断", 1000), "卦"},
        {"two-byte letters", repeat("é", 500), repeat("ß", 1000), "ж"},
        {"quotes and controls", repeat("\"", 500), repeat("\n", 1000), "\\\x01"},
    };
    char row = 'a';
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const Json info = caseDataOf(r.caseData);
        // With the longest name a creation may give its case.
        const std::string saveKey = std::string(norvak::records::kMaxSaveKeyChars - 1, 'k') + row++;
        const Json c = {
            {"dataType", 2}, {"wenShi", r.wenShi}, {"duanYu", r.duanYu}, {"caseInfo", info}, {"saveKey", saveKey}};
        const std::string body = escapedEverywhere(c);
        ASSERT_EQ(Json::parse(body), c);
        EXPECT_LE(body.size(), caseserver::kMaxCaseBodyBytes);
        const Json saved = postText("/qeloCase/insertQeloCase", body, token);
        ASSERT_EQ(saved["code"], 200) << body.size() << " bytes: " << saved.dump().substr(0, 200);
        const Json back = post("/qeloCase/getQeloCaseById", {{"caseId", saved["data"]}}, token);
        EXPECT_EQ(back["data"]["wenShi"], r.wenShi);
        EXPECT_EQ(back["data"]["duanYu"], r.duanYu);
        EXPECT_EQ(back["data"]["caseInfo"], info);
    }
}

// The app reads no reply over 32 MB. Whatever page size is asked for, a page of the largest cases the
// server keeps stays under that, "totalPage" counts the pages as served, and reading them all gives
// every case once.
TEST_F(CaseServerTest, PagesFitTheAppsReplyCap) {
    constexpr std::size_t kAppReplyCap = std::size_t{32} << 20;
    const std::string token = signUp("nora1@example.com");
    constexpr std::int64_t kCases = 460;  // over 32 MB together
    ASSERT_NO_FATAL_FAILURE(saveCasesAtTheCaps(token, kCases));
    httplib::Client c = client();
    const httplib::Headers auth = {{"Authorization", token}};
    struct Ask {
        int pageSize;
        bool isExport;
    };
    for (const Ask ask : {Ask{100000, false}, Ask{1000, true}}) {
        SCOPED_TRACE(std::to_string(ask.pageSize) + (ask.isExport ? " export" : ""));
        std::set<std::int64_t> seen;
        std::int64_t totalPage = 1;
        for (int pageNo = 1; pageNo <= totalPage && pageNo <= kCases; ++pageNo) {
            Json q = {{"createdTm", 1}, {"pageNo", pageNo}, {"pageSize", ask.pageSize}, {"dataType", 2}, {"wenShi", ""}};
            if (ask.isExport) q["isExport"] = 1;
            auto r = c.Post("/qeloCase/getQeloCaseList", auth, q.dump(), "application/json");
            ASSERT_TRUE(r);
            EXPECT_LT(r->body.size(), kAppReplyCap);
            const Json page = Json::parse(r->body)["data"];
            ASSERT_TRUE(page.is_object());
            const std::int64_t rows = page["rowCntPerPage"];
            ASSERT_GT(rows, 0);
            EXPECT_LE(rows, ask.pageSize);
            EXPECT_EQ(page["totalRowCount"], kCases);
            EXPECT_EQ(page["totalPage"], (kCases + rows - 1) / rows);
            for (const auto& rec : page["list"]) EXPECT_TRUE(seen.insert(rec["caseId"].get<std::int64_t>()).second);
            totalPage = page["totalPage"];
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCases));
    }
}

// Cases saved before their texts were capped can be megabytes each. A page still ends before it grows
// too large: the export's page ends early and says that more pages follow; a page by number, whose
// successors would skip what it left out, is refused with a message.
TEST_F(CaseServerTest, PagesOfCasesFromBeforeTheCapsStayBounded) {
    const std::string token = signUp("olga1@example.com");
    const std::int64_t small = insert(token, 2, "小");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath_.string().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        // Five cases of 3 MB inputs each, older than the small one.
        const char* big =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
            "INSERT INTO cases(user_id, data_type, wen_shi, duan_yu, case_info, created_tm, updated_tm) "
            "SELECT user_id, 2, '旧', '', '{\"a\":\"' || hex(zeroblob(1500000)) || '\"}', i, i FROM cases, n";
        EXPECT_EQ(sqlite3_exec(db, big, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    std::set<std::int64_t> seen;
    std::int64_t lastCaseId = 0;
    int pages = 0;
    for (int pageNo = 1; pageNo <= 10; ++pageNo) {
        Json q = {{"isExport", 1}, {"createdTm", 1}, {"pageNo", pageNo}, {"pageSize", 1000}, {"dataType", 2},
                  {"wenShi", ""}};
        if (pageNo > 1) q["lastCaseId"] = lastCaseId;
        const std::string text = post("/qeloCase/getQeloCaseList", q, token).dump();
        EXPECT_LT(text.size(), std::size_t{12} << 20);
        const Json page = Json::parse(text)["data"];
        ASSERT_TRUE(page.is_object());
        ++pages;
        for (const auto& rec : page["list"]) EXPECT_TRUE(seen.insert(rec["caseId"].get<std::int64_t>()).second);
        if (page["list"].empty() || pageNo >= page["totalPage"].get<std::int64_t>()) break;
        EXPECT_LT(page["list"].size(), 6u);
        lastCaseId = page["list"].back()["caseId"];
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_TRUE(seen.count(small));
    EXPECT_GT(pages, 1);
    const Json byNumber = list(token, 2, "", 1, 10, 1);
    EXPECT_EQ(byNumber["code"], 500);
    EXPECT_EQ(byNumber["msg"], "本页案例数据过大，请减少每页条数");
    EXPECT_EQ(list(token, 2, "", 1, 2, 1)["data"]["list"].size(), 2u);  // fewer per page fit
}

// Cases deleted or saved elsewhere while an export reads its pages push no case out of it: reading on
// from the last case of each page, as the app's export does, gives every case still stored once.
TEST_F(CaseServerTest, ExportPagesMissNoCaseBesideChanges) {
    struct Row {
        const char* what;
        int dropRead, dropUnread, add;  // between two pages
    };
    const Row rows[] = {
        {"cases already read go", 3, 0, 0},
        {"cases not yet read go", 0, 3, 0},
        {"new cases come", 0, 0, 3},
        {"all at once", 2, 2, 2},
    };
    int user = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string token = signUp("expo" + std::to_string(user++) + "@example.com");
        std::set<std::int64_t> stored;
        for (int i = 0; i < 60; ++i) stored.insert(insert(token, 2, "问" + std::to_string(i)));
        const std::int64_t newestAtStart = *stored.rbegin();
        std::set<std::int64_t> seen;
        std::int64_t lastCaseId = 0;
        bool duplicate = false;
        for (int pageNo = 1; pageNo <= 100; ++pageNo) {
            Json q = {{"isExport", 1}, {"createdTm", 1}, {"pageNo", pageNo}, {"pageSize", 10}, {"dataType", 2},
                      {"wenShi", ""}};
            if (pageNo > 1) q["lastCaseId"] = lastCaseId;
            const Json page = post("/qeloCase/getQeloCaseList", q, token)["data"];
            ASSERT_TRUE(page.is_object());
            for (const auto& rec : page["list"]) duplicate |= !seen.insert(rec["caseId"].get<std::int64_t>()).second;
            if (page["list"].empty() || pageNo >= page["totalPage"].get<std::int64_t>()) break;
            lastCaseId = page["list"].back()["caseId"];
            // Newest first, as listed: the cases read last, and those that come right after them.
            std::vector<std::int64_t> drop;
            int read = 0, unread = 0;
            for (auto it = stored.rbegin(); it != stored.rend(); ++it)
                if (seen.count(*it) ? read++ < row.dropRead : unread++ < row.dropUnread) drop.push_back(*it);
            for (auto id : drop) stored.erase(id);
            EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", drop}}, token)["data"], drop.size());
            for (int i = 0; i < row.add; ++i) stored.insert(insert(token, 2, "新"));
        }
        EXPECT_FALSE(duplicate);
        // Cases saved after the export began may be left for the next one; every other case still
        // stored is in it.
        std::vector<std::int64_t> missing;
        for (auto id : stored)
            if (!seen.count(id) && id <= newestAtStart) missing.push_back(id);
        EXPECT_TRUE(missing.empty()) << missing.size() << " missing";
    }
    const std::string token = signUp("expox@example.com");
    Json bad = {{"isExport", 1}, {"createdTm", 1}, {"pageNo", 2}, {"pageSize", 10}, {"dataType", 2},
                {"wenShi", ""}, {"lastCaseId", "7"}};
    EXPECT_EQ(post("/qeloCase/getQeloCaseList", bad, token)["code"], 400);
}

// A page is what the app read when every case was read into its record and the page written from the
// records: byte for byte, for cases saved through the server and for text stored another way (by an
// older version, or beside the server), across the orders, paging, searches, methods and the export's
// reading on.
TEST_F(CaseServerTest, PagesAreTheRecordsAsTheAppReadThem) {
    using norvak::records::CaseRecord;
    start(withTestClock());
    const std::string token = signUp("pages@example.com");
    const std::string other = signUp("pageo@example.com");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath_.string().c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    const auto userId = [&](const char* email) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT user_id FROM users WHERE email = ?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, email, -1, SQLITE_TRANSIENT);
        const std::int64_t id = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
        sqlite3_finalize(s);
        return id;
    };
    const std::int64_t me = userId("pages@example.com");

    std::vector<CaseRecord> model;
    const auto save = [&](int dataType, const std::string& wenShi, const std::string& duanYu, const Json& info) {
        advance(1000);
        Json body = {{"dataType", dataType}, {"wenShi", wenShi}, {"duanYu", duanYu}};
        if (!info.is_null()) body["caseInfo"] = info;
        const Json r = post("/qeloCase/insertQeloCase", body, token);
        ASSERT_EQ(r["code"], 200) << wenShi;
        CaseRecord c;
        c.caseId = r["data"];
        c.userId = me;
        c.dataType = dataType;
        c.wenShi = wenShi;
        c.duanYu = duanYu;
        c.caseInfo = info;
        c.createdTm = c.updatedTm = clockMs_;
        c.isFlag = 0;
        model.push_back(c);
    };
    // Stored beside the server, with times of its own: the same time as another case is ordered by id.
    const auto store = [&](int dataType, const std::string& wenShi, const char* info, std::int64_t created,
                           std::int64_t updated) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO cases(user_id, data_type, wen_shi, duan_yu, case_info, created_tm, "
                               "updated_tm) VALUES(?, ?, ?, '旧', ?, ?, ?)", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, me);
        sqlite3_bind_int(s, 2, dataType);
        sqlite3_bind_text(s, 3, wenShi.data(), static_cast<int>(wenShi.size()), SQLITE_TRANSIENT);
        if (info) sqlite3_bind_text(s, 4, info, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 5, created);
        sqlite3_bind_int64(s, 6, updated);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        CaseRecord c;
        c.caseId = sqlite3_last_insert_rowid(db);
        c.userId = me;
        c.dataType = dataType;
        c.wenShi = wenShi;
        c.duanYu = "旧";
        if (info) {
            const Json v = norvak::records::parseJsonText(info);
            c.caseInfo = v.is_discarded() ? Json() : v;
        }
        c.createdTm = created;
        c.updatedTm = updated;
        c.isFlag = 0;
        model.push_back(c);
    };

    save(2, "plain question 1", "judgement", {{"b", 1}, {"a", {1, 2.5, "x", nullptr, true}}, {"lng", 116.397128}});
    save(2, "问事 婚姻", "断语：吉", {{"卦", "乾"}, {"爻", {1, 2, 3}}});
    save(2, "😀 出行 问事", "🎉", {{"e", "🏮"}, {"n", -9223372036854775807LL}});
    save(2, "tab\there \"quoted\" back\\slash \x01\x1f/\x7f", "line\nbreak\r\n",
         {{"s", std::string("\x00\x1f\\/\"\b", 6)}, {"f", 1e-7}, {"g", -0.0}});
    save(2, std::string(caseserver::kMaxQuestionChars, '\x01'), std::string(caseserver::kMaxJudgementChars, '\x1f'),
         {{"a", std::string(caseserver::kMaxCaseInfoBytes - 8, 'x')}});
    std::string cjk;
    while (cjk.size() + 3 <= caseserver::kMaxCaseInfoBytes - 16) cjk += "乾";
    save(2, std::string(), std::string(), {{"问", cjk}});
    std::string question, judgement;
    for (std::size_t i = 0; i < caseserver::kMaxQuestionChars / 2; ++i) question += "😀";
    for (std::size_t i = 0; i < caseserver::kMaxJudgementChars; ++i) judgement += "断";
    save(2, question, judgement, Json::object());
    save(0, "笔记 问事", "note", nullptr);
    save(1, "六爻 问事", "", {{"yao", Json::array()}});
    const std::int64_t t = clockMs_;
    store(2, "旧 问事", R"({ "b" : 1, "a" : "\u4e2d" })", t - 500, t - 500);
    store(2, "旧 重复", R"({"a":1,"a":2,"f":1.50})", t - 500, t + 5000);
    store(2, "\xff问 破", "{\"s\":\"\xff\"}", t + 10, t + 10);
    store(2, "旧 无", nullptr, t - 3000, t - 3000);
    store(2, "旧 坏", "not json", t + 10, t - 100);
    store(0, "旧 笔记", "", t + 10, t + 10);
    // Changed later: first among the most recently changed.
    advance(1000);
    ASSERT_EQ(post("/qeloCase/updateQeloCase", {{"caseId", model[1].caseId}, {"wenShi", "改 问事"}, {"duanYu", "改断"}},
                   token)["code"], 200);
    model[1].wenShi = "改 问事";
    model[1].duanYu = "改断";
    model[1].updatedTm = clockMs_;
    advance(1000);
    const Json otherCase = {{"dataType", 2}, {"wenShi", "问事 别人"}, {"duanYu", ""}, {"caseInfo", {{"a", 1}}}};
    ASSERT_EQ(post("/qeloCase/insertQeloCase", otherCase, other)["code"], 200);
    sqlite3_close(db);

    // The page as the records make it, from the model.
    const auto expected = [&](const Json& q) {
        const int order = q["createdTm"];
        const std::int64_t pageNo = q["pageNo"], rows = std::min(q["pageSize"].get<std::int64_t>(), std::int64_t{50});
        const int dataType = q["dataType"];
        const std::string search = q["wenShi"];
        const bool byCaseId = q.contains("isExport") && order != 2;
        const bool newestFirst = order == 1 || order == 2;
        std::vector<CaseRecord> all;
        for (const auto& c : model)
            if (c.dataType == dataType && c.wenShi.find(search) != std::string::npos) all.push_back(c);
        std::sort(all.begin(), all.end(), [&](const CaseRecord& a, const CaseRecord& b) {
            const auto key = [&](const CaseRecord& c) {
                return std::pair{byCaseId ? 0 : order == 2 ? c.updatedTm : c.createdTm, c.caseId};
            };
            return newestFirst ? key(b) < key(a) : key(a) < key(b);
        });
        std::vector<CaseRecord> from = all;
        const bool readOn = q.contains("lastCaseId");
        if (readOn) {
            const std::int64_t last = q["lastCaseId"];
            std::erase_if(from, [&](const CaseRecord& c) { return newestFirst ? c.caseId >= last : c.caseId <= last; });
        }
        const std::int64_t offset = readOn ? 0 : (pageNo - 1) * rows;
        norvak::records::CasePage page;
        page.pageNo = pageNo;
        page.rowCntPerPage = rows;
        page.totalRowCount = static_cast<std::int64_t>(all.size());
        for (std::int64_t i = offset; i < offset + rows && i < static_cast<std::int64_t>(from.size()); ++i) {
            CaseRecord c = from[static_cast<std::size_t>(i)];
            c.pageNo = pageNo;
            c.pageSize = rows;
            page.list.push_back(c);
        }
        const auto taken = static_cast<std::int64_t>(page.list.size());
        const std::int64_t rest = static_cast<std::int64_t>(from.size()) - offset - taken;
        page.totalPage = readOn ? (pageNo - 1) + (taken > 0 ? 1 : 0) + (rest + rows - 1) / rows
                                : (page.totalRowCount + rows - 1) / rows;
        page.order = Json{{"createdTm", order}};
        page.condition = Json{{"dataType", dataType}, {"wenShi", search}};
        if (readOn) page.condition["lastCaseId"] = q["lastCaseId"];
        Json envelope = Json::object();
        envelope["msg"] = "ok";
        envelope["code"] = 200;
        envelope["succeed"] = true;
        envelope["data"] = page.toJson();
        return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    httplib::Client c("127.0.0.1", port_);
    const auto ask = [&](const Json& q) {
        auto r = c.Post("/qeloCase/getQeloCaseList", {{"Authorization", token}}, q.dump(), "application/json");
        EXPECT_TRUE(r) << q.dump();
        if (r) {
            EXPECT_EQ(r->body, expected(q)) << q.dump();
        }
        return r ? Json::parse(r->body, nullptr, false) : Json();
    };
    struct Paging {
        int pageNo, pageSize;
    };
    for (int order : {0, 1, 2})
        for (const Paging p : {Paging{1, 3}, Paging{2, 3}, Paging{5, 3}, Paging{9, 3}, Paging{1, 1000}})
            for (const char* search : {"", "问事", "😀", "%", "\x01"})
                ask({{"createdTm", order}, {"pageNo", p.pageNo}, {"pageSize", p.pageSize}, {"dataType", 2},
                     {"wenShi", search}});
    for (int dataType : {0, 1, 5}) ask({{"createdTm", 2}, {"pageNo", 1}, {"pageSize", 10}, {"dataType", dataType}, {"wenShi", ""}});
    // The export, read on from the last case of each page as the app reads it.
    for (int order : {0, 1, 2})
        for (const char* search : {"", "问事"}) {
            Json q = {{"isExport", 1}, {"createdTm", order}, {"pageNo", 1}, {"pageSize", 4}, {"dataType", 2},
                      {"wenShi", search}};
            for (int pageNo = 1; pageNo <= 10; ++pageNo) {
                q["pageNo"] = pageNo;
                const Json page = ask(q)["data"];
                if (order == 2 || !page.is_object() || page["list"].empty() || pageNo >= page["totalPage"]) break;
                q["lastCaseId"] = page["list"].back()["caseId"];
            }
        }
}

// A page of an account's cases reads them in order from an index, whatever the order asked for, and
// sorts none, in a database made before the indexes were (an empty search reads no case to count them).
TEST_F(CaseServerTest, PagesAreReadInTheOrderOfAnIndexAfterAnUpgrade) {
    running_.reset();
    const std::string path = dbPath_.string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const char* index : {"cases_by_created", "cases_by_updated"})
        sqlite3_exec(db, (std::string("DROP INDEX IF EXISTS ") + index).c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::unique_ptr<caseserver::CaseStore> store(*caseserver::CaseStore::open(path, nullptr));
    store.reset();
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    auto plan = [&](const std::string& sql) { return queryPlan(db, sql); };
    for (const char* search : {"", "AND wen_shi LIKE '%x%' ESCAPE '\\' "})
        for (const char* order : {"created_tm DESC, case_id DESC", "updated_tm DESC, case_id DESC",
                                  "created_tm ASC, case_id ASC", "case_id DESC", "case_id ASC"}) {
            const std::string sql = std::string("SELECT case_id, case_info FROM cases WHERE user_id = 1 AND data_type = 2 ") +
                                    search + "ORDER BY " + order + " LIMIT 50 OFFSET 100";
            const std::string p = plan(sql);
            EXPECT_NE(p.find("USING INDEX"), std::string::npos) << sql << ": " << p;
            EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << sql << ": " << p;
        }
    const std::string count = plan("SELECT COUNT(*) FROM cases WHERE user_id = 1 AND data_type = 2");
    EXPECT_NE(count.find("COVERING INDEX"), std::string::npos) << count;
    sqlite3_close(db);
}

namespace {

// Runs each statement on the database at `path`; false (and a failure) when one fails.
bool runSql(const std::string& path, std::initializer_list<const char*> statements) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK;
    for (const char* sql : statements) {
        if (!ok) break;
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        EXPECT_TRUE(ok) << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return ok;
}

// The columns of the cases table and the names of the indexes on it, in that order, one text.
std::string casesLayout(const std::string& path) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return out;
    for (const char* sql : {"SELECT name FROM pragma_table_info('cases') ORDER BY cid",
                            "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'cases' AND sql IS NOT NULL "
                            "ORDER BY name"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) + std::string(" ");
        sqlite3_finalize(s);
        out += "| ";
    }
    sqlite3_close(db);
    return out;
}

// A database whose upgrade stopped half-way: the cases have their creation key but not its time, and
// none of the indexes added with them.
constexpr std::initializer_list<const char*> kHalfUpgrade = {
    "DROP INDEX cases_by_save_key", "DROP INDEX cases_by_created", "DROP INDEX cases_by_updated",
    "ALTER TABLE cases DROP COLUMN save_key_tm"};

}  // namespace

// A server started on a database whose upgrade stopped half-way completes it: creations are stored
// again, and every case stored before is as it was.
TEST_F(CaseServerTest, AHalfUpgradedDatabaseIsCompleted) {
    const std::string token = signUp("vera@example.com");
    const std::int64_t old = insert(token, 2, "升级之前");
    running_.reset();
    const std::string path = dbPath_.string();
    const std::string full = casesLayout(path);
    ASSERT_TRUE(runSql(path, kHalfUpgrade));
    ASSERT_EQ(casesLayout(path).find("save_key_tm"), std::string::npos);

    start();
    EXPECT_EQ(casesLayout(path), full);
    const Json saved = post("/qeloCase/insertQeloCase",
                            {{"dataType", 2}, {"wenShi", "升级之后"}, {"duanYu", ""}, {"caseInfo", {{"a", 1}}}, {"saveKey", "after-1"}},
                            token);
    EXPECT_EQ(saved["code"], 200) << saved.dump();
    EXPECT_EQ(saved["msg"], "保存成功") << saved.dump();
    const Json page = list(token, 2, "");
    ASSERT_EQ(page["code"], 200) << page.dump();
    ASSERT_EQ(page["data"]["list"].size(), 2u) << page.dump();
    EXPECT_EQ(page["data"]["list"][1]["caseId"], old);
    EXPECT_EQ(page["data"]["list"][1]["wenShi"], "升级之前");
    EXPECT_EQ(page["data"]["list"][1]["caseInfo"], Json({{"b", 1}, {"a", 2}}));
    EXPECT_EQ(page["data"]["list"][0]["wenShi"], "升级之后");
}

// An upgrade that fails at any step changes nothing: the store refuses to open and says why, and the
// file keeps the layout it had, to be upgraded whole once the fault is mended.
TEST_F(CaseServerTest, AFailedUpgradeChangesNothing) {
    const std::string token = signUp("wim@example.com");
    insert(token, 2, "甲");
    insert(token, 2, "乙");
    running_.reset();
    const std::string path = dbPath_.string();
    const std::string full = casesLayout(path);
    ASSERT_TRUE(runSql(path, kHalfUpgrade));
    // Two cases of one account under one creation key: the unique index on the keys can't be made.
    ASSERT_TRUE(runSql(path, {"UPDATE cases SET save_key = 'twice'"}));
    const std::string half = casesLayout(path);

    std::string error;
    const auto refused = caseserver::CaseStore::open(path, &error);
    EXPECT_FALSE(refused);
    if (refused) delete *refused;
    EXPECT_NE(error.find("nothing was changed"), std::string::npos) << error;
    EXPECT_NE(error.find("UNIQUE"), std::string::npos) << error;
    EXPECT_EQ(casesLayout(path), half);  // not the column, nor the indexes made before the failing one

    ASSERT_TRUE(runSql(path, {"UPDATE cases SET save_key = NULL"}));
    start();
    EXPECT_EQ(casesLayout(path), full);
    const Json page = list(token, 2, "");
    ASSERT_EQ(page["data"]["list"].size(), 2u) << page.dump();
    EXPECT_EQ(insert(token, 2, "丙") > 0, true);
}

// A batch is capped, and while batches run another user's requests are answered and right.
TEST_F(CaseServerTest, BatchesAreCappedAndDoNotStallOthers) {
    const std::string alice = signUp("alice@example.com"), bob = signUp("bobby@example.com");
    const std::int64_t bobsCase = insert(bob, 2, "bob");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 30; ++i) ids.push_back(insert(alice, 2, "a" + std::to_string(i)));
    Json tooMany = Json::array();
    for (int i = 0; i < 1001; ++i) tooMany.push_back(i);
    EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", tooMany}}, alice)["msg"], "一次最多删除1000条案例");

    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    std::vector<std::thread> deleters;
    for (int t = 0; t < 6; ++t)
        deleters.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port_);
            Json body = {{"caseIds", Json::array()}};
            for (int i = 0; i < 1000; ++i) body["caseIds"].push_back(1000000 + t * 1000 + i);  // nobody's
            for (int n = 0; n < 40 && !stop; ++n)
                if (auto r = c.Post("/qeloCase/deleteQeloCaseBatch", {{"Authorization", alice}}, body.dump(),
                                    "application/json"))
                    batches += Json::parse(r->body)["code"] == 200;
        });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(post("/userCenter/isLogin", Json::object(), bob)["code"], 200);
        EXPECT_EQ(list(bob, 2, "")["data"]["list"][0]["caseId"], bobsCase);
    }
    stop = true;
    for (auto& t : deleters) t.join();
    EXPECT_GT(batches, 0);
    Json all = Json::array();
    for (auto id : ids) all.push_back(id);
    EXPECT_EQ(post("/qeloCase/deleteQeloCaseBatch", {{"caseIds", all}}, alice)["data"], 30);  // across groups
}

// A user keeps a bounded number of sessions; the oldest ends first.
TEST_F(CaseServerTest, SessionsPerUserAreBounded) {
    caseserver::ServerConfig cfg;
    cfg.maxSessionsPerUser = 3;
    start(cfg);
    std::vector<std::string> tokens = {signUp("mike1@example.com")};
    for (int i = 0; i < 3; ++i)
        tokens.push_back(post("/userCenter/emailPwdLogin", {{"password", "abc12345"}, {"email", "mike1@example.com"}})
                             ["data"]["token"]);
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), tokens[0])["code"], 401);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(post("/userCenter/isLogin", Json::object(), tokens[i])["code"], 200) << i;
}

namespace {

// A peer that sends a request's headers one byte every 100 ms and never ends them. Returns true when
// the server closed the connection before `stop` was set.
bool trickle(int port, const std::atomic<bool>& stop) {
    int fd = connectLoopback(port);
    const std::string head = "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    bool cut = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) < 0;
    while (!cut && !stop) {
        cut = ::send(fd, "a", 1, MSG_NOSIGNAL) != 1;
        pollfd p{fd, POLLIN, 0};
        char c;
        if (!cut && ::poll(&p, 1, 100) > 0) cut = ::recv(fd, &c, 1, 0) <= 0;
    }
    ::close(fd);
    return cut;
}

}  // namespace

// Peers that trickle bytes hold no worker: a request is only served once it has arrived whole, its
// head and body have deadlines, and beyond a cap per address the longest-waiting connection goes.
TEST_F(CaseServerTest, SlowPeersDoNotHoldTheWorkers) {
    using namespace std::chrono;
    std::atomic<bool> stop{false};
    {
        // A request that waited for the slow peers would wait for their deadline.
        caseserver::ConnectionLimits limits;
        limits.headTimeout = limits.idleTimeout = seconds(60);
        start({}, limits);
        const auto check = [&] { EXPECT_EQ(post("/userCenter/isLogin", Json::object())["code"], 401); };
        const microseconds quiet = medianOf(5, check);
        std::vector<std::thread> slow;
        for (int i = 0; i < 16; ++i) slow.emplace_back([&] { trickle(port_, stop); });
        std::this_thread::sleep_for(milliseconds(300));
        expectWithin("isLogin beside slow peers", medianOf(1, check), 20 * quiet + kBusyMachineMargin);
        stop = true;
        for (auto& t : slow) t.join();
    }

    // Far more slow peers than workers, with deadlines longer than the test: a normal request is still
    // served beside them.
    caseserver::ConnectionLimits patient;
    patient.workers = 2;
    patient.headTimeout = patient.idleTimeout = seconds(120);
    start({}, patient);
    {
        stop = false;
        std::vector<std::thread> slow;
        for (int i = 0; i < 40; ++i) slow.emplace_back([&] { trickle(port_, stop); });
        std::this_thread::sleep_for(milliseconds(300));
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);  // only a worker held by a slow peer would take this long
        for (int i = 0; i < 5; ++i) {
            auto res = c.Post("/userCenter/isLogin", "{}", "application/json");
            ASSERT_TRUE(res) << i;
            EXPECT_EQ(Json::parse(res->body)["code"], 401);
        }
        stop = true;
        for (auto& t : slow) t.join();
    }

    // Beyond the cap per address, the connections that waited longest are closed first.
    caseserver::ConnectionLimits capped = patient;
    capped.maxPendingPerAddress = 10;
    start({}, capped);
    {
        stop = false;
        std::atomic<int> cut{0};
        std::vector<std::thread> slow;
        for (int i = 0; i < 15; ++i) {
            slow.emplace_back([&] { cut += trickle(port_, stop); });
            std::this_thread::sleep_for(milliseconds(20));
        }
        for (auto until = steady_clock::now() + seconds(20); cut < 5 && steady_clock::now() < until;)
            std::this_thread::sleep_for(milliseconds(20));
        EXPECT_EQ(post("/userCenter/isLogin", Json::object())["code"], 401);  // a new one is still taken
        stop = true;
        for (auto& t : slow) t.join();
        EXPECT_GE(cut, 5);
    }

    // Partial bodies are held within a budget: past it, the connections holding most are closed.
    caseserver::ConnectionLimits budget = patient;
    budget.maxGatheredBytes = 100 * 1024;
    start({}, budget);
    {
        std::vector<int> fds;
        const std::string head = "POST /oss HTTP/1.1\r\nHost: x\r\nContent-Length: 80000\r\n\r\n";
        for (int i = 0; i < 3; ++i) {
            fds.push_back(connectLoopback(port_));
            const std::string part = head + std::string(40000, ' ');
            ::send(fds.back(), part.data(), part.size(), MSG_NOSIGNAL);
        }
        int closed = 0;
        for (auto until = steady_clock::now() + seconds(20); closed == 0 && steady_clock::now() < until;) {
            for (int fd : fds) {
                pollfd p{fd, POLLIN, 0};
                char c;
                if (::poll(&p, 1, 10) > 0 && ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0) ++closed;
            }
        }
        EXPECT_GE(closed, 1);
        EXPECT_EQ(post("/userCenter/isLogin", Json::object())["code"], 401);
        for (int fd : fds) ::close(fd);
    }

    caseserver::ConnectionLimits tight;
    tight.workers = 4;
    tight.headTimeout = tight.requestDeadline = tight.ioTimeout = tight.idleTimeout = milliseconds(800);
    start({}, tight);
    stop = false;
    std::atomic<int> cut{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 8; ++i) slow.emplace_back([&] { cut += trickle(port_, stop); });
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(post("/userCenter/isLogin", Json::object())["code"], 401);  // once the slow ones are cut
    for (auto until = steady_clock::now() + seconds(30); cut < 8 && steady_clock::now() < until;)
        std::this_thread::sleep_for(milliseconds(20));
    stop = true;
    for (auto& t : slow) t.join();
    EXPECT_EQ(cut, 8);
}

namespace {

caseserver::ConnectionLimits patientLimits() {
    caseserver::ConnectionLimits l;
    l.workers = 2;
    l.headTimeout = l.bodyTimeout = l.idleTimeout = std::chrono::seconds(120);
    return l;
}

std::string isLoginHead(const std::string& token, const std::string& more) {
    return "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nAuthorization: " + token + "\r\n" + more + "\r\n";
}

std::string uploadHead(const std::string& more) { return "POST /oss HTTP/1.1\r\nHost: x\r\n" + more + "\r\n"; }

}  // namespace

// No worker waits on a peer for a body: a head that waits for "100 Continue" is answered by the gatherer
// and its body gathered first, and a head that two parsers could read two ways is refused at once.
TEST_F(CaseServerTest, BodiesAreGatheredBeforeAWorkerSeesThem) {
    using namespace std::chrono;
    start({}, patientLimits());
    const std::string token = signUp("gina@example.com");
    // A request that waited for one of these peers' bodies would wait for their deadline (two minutes).
    const auto check = [&] { EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200); };
    const microseconds quiet = medianOf(5, check);
    struct Case {
        const char* what;
        std::string sent;      // the head and what of the body is sent at first
        std::string first;     // what the peer must have received then (a prefix)
        std::string rest;      // the rest of the body, sent once `first` arrived
        const char* finally;   // the status line of the final reply
    };
    const std::string body(100, ' ');
    const Case cases[] = {
        {"waits for 100 Continue", isLoginHead(token, "Content-Length: 102\r\nExpect: 100-continue\r\n"),
         "HTTP/1.1 100 Continue\r\n\r\n", "{" + body + "}", "HTTP/1.1 200"},
        {"part of the body before 100 Continue",
         isLoginHead(token, "Content-Length: 102\r\nExpect: 100-continue\r\n") + "{", "HTTP/1.1 100 Continue\r\n\r\n",
         body + "}", "HTTP/1.1 200"},
        {"two lengths, the first the longer", isLoginHead(token, "Content-Length: 102\r\nContent-Length: 2\r\n") + "{}",
         "HTTP/1.1 400", "", "HTTP/1.1 400"},
        {"two lengths, the first the shorter", isLoginHead(token, "Content-Length: 2\r\nContent-Length: 102\r\n") + "{}",
         "HTTP/1.1 400", "", "HTTP/1.1 400"},
        {"one length twice", isLoginHead(token, "Content-Length: 2\r\ncontent-length: 2\r\n") + "{}", "HTTP/1.1 400",
         "", "HTTP/1.1 400"},
        {"a length encoded", isLoginHead(token, "Content-Length: %32\r\n") + "{}", "HTTP/1.1 400", "", "HTTP/1.1 400"},
        {"refused before its body", isLoginHead("forged", "Content-Length: 102\r\nExpect: 100-continue\r\n"),
         "HTTP/1.1 200", "", "HTTP/1.1 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Many times as many such peers as workers, none of which ends its side, then a normal request,
        // which must not wait on them.
        std::vector<int> fds;
        for (int i = 0; i < 12; ++i) {
            fds.push_back(connectLoopback(port_));
            sendAll(fds.back(), c.sent);
        }
        std::this_thread::sleep_for(milliseconds(200));
        expectWithin("isLogin beside bodies to come", medianOf(1, check), 20 * quiet + kBusyMachineMargin);
        for (int fd : fds) {
            std::string got = receive(fd, 3000, [&](const std::string& s) { return s.size() >= c.first.size(); });
            EXPECT_EQ(got.substr(0, c.first.size()), c.first);
            sendAll(fd, c.rest);
            const auto final = [&](const std::string& s) {
                const auto at = s.find(c.finally);
                return at != std::string::npos && holdsWholeReply(s.substr(at));
            };
            if (!final(got)) got += receive(fd, 3000, [&](const std::string& s) { return final(got + s); });
            EXPECT_NE(got.find(c.finally), std::string::npos) << got;
            EXPECT_EQ(occurrences(got, "HTTP/1.1 100 Continue"), c.first == "HTTP/1.1 100 Continue\r\n\r\n") << got;
            ::close(fd);
        }
    }
    // Refusals from the head still come before any "100 Continue", and the server still serves.
    const std::string refused = rawExchange(port_, isLoginHead("forged", "Content-Length: 2\r\nExpect: 100-continue\r\n"));
    EXPECT_EQ(refused.find("100 Continue"), std::string::npos) << refused;
    EXPECT_EQ(rawBody(refused)["code"], 401) << refused;
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);
}

// Requests that arrived before the peer ended its sending side are all answered, in order.
TEST_F(CaseServerTest, PipelinedRequestsBeforeTheEndAreAllAnswered) {
    const std::string token = signUp("hugo@example.com");
    const std::string one = isLoginHead(token, "Content-Length: 2\r\n") + "{}";
    const std::string forged = isLoginHead("forged", "Content-Length: 2\r\n") + "{}";
    std::string r = rawExchange(port_, one + forged + one, 5000, true);
    EXPECT_EQ(occurrences(r, "HTTP/1.1 200 OK"), 3) << r;
    EXPECT_EQ(occurrences(r, "\"code\":200"), 2) << r;
    EXPECT_LT(r.find("\"code\":401"), r.rfind("\"code\":200")) << r;
    // An unfinished request after them is dropped with the connection, the whole ones are still answered.
    r = rawExchange(port_, one + one + "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\n", 5000, true);
    EXPECT_EQ(occurrences(r, "\"code\":200"), 2) << r;
}

// A head too long for the server is answered with a status line before the connection closes.
TEST_F(CaseServerTest, OversizedHeadsAreAnswered) {
    const struct {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"1 MB header line", "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1 << 20, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"many header lines", "GET /oss/a HTTP/1.1\r\n" + [] {
             std::string lines;
             for (int i = 0; i < 5000; ++i) lines += "X-Line-" + std::to_string(i) + ": b\r\n";
             return lines;
         }() + "\r\n", "HTTP/1.1 431"},
        {"100 kB path", "GET /" + std::string(100000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"100 kB path, head unfinished", "GET /" + std::string(100000, 'a'), "HTTP/1.1 414"},
        {"10 kB path", "GET /" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414"},
        {"10 kB header line", "GET /oss/a HTTP/1.1\r\nX-Big: " + std::string(10000, 'a') + "\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const auto& c : cases) {
        const std::string r = rawExchange(port_, c.request);
        EXPECT_EQ(r.rfind(c.status, 0), 0u) << c.what << ": " << r.substr(0, 200);
    }
}

// A header line that HTTP/1.1 does not allow is refused and the connection closed, never passed over:
// a proxy on the way may read `Content-Length : 36` as a length where this server reads none, and the
// two would frame the body differently.
TEST_F(CaseServerTest, HeaderLinesOutsideHttpAreRefused) {
    const std::string token = signUp("hilda@example.com");
    const std::string smuggled = "GET /oss/none HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string n = std::to_string(smuggled.size());
    const struct {
        const char* what;
        std::string lines;
    } refused[] = {
        {"space before the colon", "Content-Length : " + n + "\r\n"},
        {"tab before the colon", "Content-Length\t: " + n + "\r\n"},
        {"folded onto a line of its own", "X-Note: a\r\n Content-Length: " + n + "\r\n"},
        {"folded with a tab", "X-Note: a\r\n\tContent-Length: " + n + "\r\n"},
        {"NUL in the name", std::string("Content-Length") + '\0' + ": " + n + "\r\n"},
        {"no colon", "Content-Length " + n + "\r\n"},
        {"a line ended by LF alone", "Content-Length: " + n + "\n"},
        {"CR inside a value", "X-Note: a\rContent-Length: " + n + "\r\n"},
        {"NUL inside a value", std::string("Content-Length: ") + n + "\r\nX-Note: a" + '\0' + "b\r\n"},
        {"a length without a value", "Content-Length: \r\nX-Length: " + n + "\r\n"},
        {"a name with a space", "X Note: a\r\nContent-Length: " + n + "\r\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const std::string r = rawExchange(port_, isLoginHead(token, c.lines) + smuggled, 5000, true);
        EXPECT_EQ(r.rfind("HTTP/1.1 400", 0), 0u) << r;
        EXPECT_EQ(occurrences(r, "HTTP/1.1 "), 1) << r;
        EXPECT_NE(r.find("Connection: close\r\n"), std::string::npos) << r;
    }
    // What HTTP/1.1 does allow is still served: tabs and bytes beyond ASCII in a value, an empty value,
    // every character a name may hold.
    const struct {
        const char* what;
        std::string lines;
    } served[] = {
        {"tab in a value", "X-Note: a\tb\t\r\n"},
        {"bytes beyond ASCII in a value", "X-Note: 问事\r\n"},
        {"an empty value", "X-Note:\r\n"},
        {"every name character", "Az09!#$%&'*+-.^_`|~: v\r\n"},
    };
    for (const auto& c : served) {
        SCOPED_TRACE(c.what);
        const std::string r = rawExchange(port_, isLoginHead(token, "Content-Length: 2\r\n" + c.lines) + "{}", 5000, true);
        EXPECT_EQ(occurrences(r, "HTTP/1.1 "), 1) << r;
        EXPECT_EQ(rawBody(r)["code"], 200) << r;
    }
    EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200);
}

// Beyond the cap per address, connections that have sent nothing go before a client between two
// requests and before requests under way.
TEST_F(CaseServerTest, ACrowdOfIdleConnectionsCutsNoClient) {
    caseserver::ConnectionLimits limits = patientLimits();
    limits.maxPendingPerAddress = 10;
    start({}, limits);
    const std::string token = signUp("ivan@example.com");
    const std::string ask = isLoginHead(token, "Content-Length: 2\r\n") + "{}";
    const int app = connectLoopback(port_);
    sendAll(app, ask);
    EXPECT_NE(receive(app, 3000, holdsWholeReply).find("\"code\":200"), std::string::npos);
    std::vector<int> underWay, idle;
    for (int i = 0; i < 3; ++i) {
        underWay.push_back(connectLoopback(port_));
        sendAll(underWay.back(), "POST /userCenter/isLogin HTTP/1.1\r\n");
    }
    for (int i = 0; i < 40; ++i) {
        idle.push_back(connectLoopback(port_));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // As soon as the server has made room, however long that takes on a loaded machine.
    int idleClosed = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kClientPatienceSeconds);
         idleClosed < 30 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        idleClosed = 0;
        for (int fd : idle) idleClosed += closedByServer(fd);
    }
    EXPECT_GE(idleClosed, 30);
    for (int fd : underWay) EXPECT_FALSE(closedByServer(fd));
    sendAll(app, ask);
    EXPECT_NE(receive(app, 3000, holdsWholeReply).find("\"code\":200"), std::string::npos);
    for (int fd : underWay) {
        sendAll(fd, "Host: x\r\nAuthorization: " + token + "\r\nContent-Length: 2\r\n\r\n{}");
        EXPECT_NE(receive(fd, 3000, holdsWholeReply).find("\"code\":200"), std::string::npos);
    }
    for (int fd : underWay) ::close(fd);
    for (int fd : idle) ::close(fd);
    ::close(app);
}

// Past the budget for partial bodies, the address holding most loses its largest bodies first: a
// client's large upload survives a crowd of partial bodies from another address.
TEST_F(CaseServerTest, TheBodyBudgetCutsTheBusiestAddressFirst) {
    caseserver::ConnectionLimits limits = patientLimits();
    limits.maxGatheredBytes = 3 << 20;
    start({}, limits);
    std::vector<int> crowd;
    for (int i = 0; i < 4; ++i) {
        crowd.push_back(connectFrom(port_, "127.0.0.2"));
        ASSERT_GE(crowd.back(), 0);
        sendAll(crowd.back(), uploadHead("Content-Length: 1000000\r\n") + std::string(700000, ' '));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int app = connectLoopback(port_);
    const std::size_t size = 1600000;
    sendAll(app, uploadHead("Content-Length: " + std::to_string(size) + "\r\n") + std::string(1500000, ' '));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sendAll(app, std::string(size - 1500000, ' '));
    // Served whole: refused for its missing signature, not cut.
    EXPECT_EQ(receive(app, kClientPatienceSeconds * 1000, holdsWholeReply).rfind("HTTP/1.1 403", 0), 0u);
    int cut = 0;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kClientPatienceSeconds);
         cut == 0 && std::chrono::steady_clock::now() < until;) {
        for (int fd : crowd) cut += closedByServer(fd);
        if (cut == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(cut, 1);
    for (int fd : crowd) ::close(fd);
    ::close(app);
}

namespace {

// How many whole replies, head and body, `s` begins with.
int wholeReplies(std::string_view s) {
    int n = 0;
    for (std::size_t length; (length = replyLength(s)) != std::string_view::npos; s.remove_prefix(length)) ++n;
    return n;
}

// Replies that arrive on `fds` within `ms`, one whole reply at most per connection; "" for none.
std::vector<std::string> firstReplies(const std::vector<int>& fds, int ms, std::size_t enough) {
    std::vector<std::string> got(fds.size());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::size_t whole = 0;
    char buf[4096];
    while (whole < enough && std::chrono::steady_clock::now() < until) {
        std::vector<pollfd> p;
        for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
        if (::poll(p.data(), p.size(), 20) <= 0) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!p[i].revents || holdsWholeReply(got[i])) continue;
            const ssize_t n = ::recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) got[i].append(buf, static_cast<std::size_t>(n));
            whole += holdsWholeReply(got[i]);
        }
    }
    for (auto& g : got)
        if (!holdsWholeReply(g)) g.clear();
    return got;
}

}  // namespace

// Peers that ask for large pages and read nothing hold no worker: what their sockets do not take goes
// out from the gathering thread as they read, whole and in order, and a peer that takes nothing is
// closed on its deadline.
TEST_F(CaseServerTest, ReadersThatDoNotReadHoldNoWorker) {
    using namespace std::chrono;
    caseserver::ConnectionLimits limits = patientLimits();  // two workers
    // A worker that waited for a peer to read would hold the requests behind it for a minute.
    limits.ioTimeout = limits.requestDeadline = seconds(60);
    start({}, limits);
    const std::string token = signUp("pia@example.com");
    // 2.2 MB a page: two replies are more than the kernel's socket buffers hold (4 MB at most), so a
    // peer that reads nothing can't have both taken whole and then sit idle.
    ASSERT_NO_FATAL_FAILURE(saveCasesAtTheCaps(token, 30));
    const std::string page =
        Json{{"createdTm", 1}, {"pageNo", 1}, {"pageSize", 50}, {"dataType", 2}, {"wenShi", ""}}.dump();
    const std::string ask = "POST /qeloCase/getQeloCaseList HTTP/1.1\r\nHost: x\r\nAuthorization: " + token +
                            "\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
    // One such page alone, read as it comes, on this machine now: what the crowd below may rightly
    // cost another request is counted in these.
    const milliseconds onePage = duration_cast<milliseconds>(medianOf(3, [&] {
        auto r = client().Post("/qeloCase/getQeloCaseList", {{"Authorization", token}}, page, "application/json");
        EXPECT_TRUE(r && r->status == 200);
    }));
    // Twice as many peers as workers, each with a small receive buffer, ask for two pages and read
    // nothing. Once the start of every reply has come, a normal request waits at most for the pages
    // being built.
    const auto crowd = [&] {
        std::vector<int> fds;
        for (int i = 0; i < 4; ++i) {
            fds.push_back(connectFrom(port_, "127.0.0.1", 4096));
            sendAll(fds.back(), ask + ask);
        }
        for (int fd : fds) {
            pollfd p{fd, POLLIN, 0};
            EXPECT_EQ(::poll(&p, 1, kClientPatienceSeconds * 1000), 1);
        }
        const auto check = [&] { EXPECT_EQ(post("/userCenter/isLogin", Json::object(), token)["code"], 200); };
        expectWithin("isLogin beside readers that do not read", medianOf(1, check), 4 * onePage + kBusyMachineMargin);
        return fds;
    };
    std::vector<int> readers = crowd();
    {
        // What they asked for comes whole and in order once they read.
        std::vector<std::thread> reading;
        std::atomic<int> whole{0};
        for (int fd : readers)
            reading.emplace_back([&, fd] {
                const std::string got = receive(fd, 20000, [](const std::string& s) { return wholeReplies(s) == 2; });
                if (wholeReplies(got) == 2 && rawBody(got.substr(0, replyLength(got)))["data"]["list"].size() == 30) ++whole;
                ::close(fd);
            });
        for (auto& t : reading) t.join();
        EXPECT_EQ(whole, 4);
    }

    // A peer that takes nothing is closed once its reply has waited too long. The second pages may
    // still be built after the crowd's first replies began, and their deadlines run from there.
    limits.ioTimeout = milliseconds(300);
    limits.requestDeadline = milliseconds(800);
    start({}, limits);
    readers = crowd();
    std::this_thread::sleep_for(milliseconds(1500) + 4 * onePage);
    for (int fd : readers) {
        std::string got;
        const auto read = [&] { got = receive(fd, kClientPatienceSeconds * 1000); };
        expectWithin("a reader past its deadline ends", medianOf(1, read), 4 * onePage + kBusyMachineMargin);
        EXPECT_LT(wholeReplies(got), 2);  // the kernel may have taken the first reply whole
        ::close(fd);
    }
}

namespace {

// Connections that each ask for `request` again as soon as the reply to the last one has come whole,
// reading and dropping what comes, until the object ends: one client pulling pages flat out. The i-th
// connects from `from(i)` (a loopback address), or from 127.0.0.1.
class Pullers {
public:
    Pullers(int port, std::string request, int count, const std::function<std::string(int)>& from = {})
        : request_(std::move(request)) {
        for (int i = 0; i < count; ++i) {
            peers_.emplace_back();
            peers_.back().fd = from ? connectFrom(port, from(i).c_str()) : connectLoopback(port);
            sendAll(peers_.back().fd, request_);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Pullers() {
        stop_ = true;
        thread_.join();
        for (const Peer& p : peers_) ::close(p.fd);
    }
    int replies() const { return replies_; }

private:
    struct Peer {
        int fd = -1;
        std::string head;            // the reply's head while it comes
        std::size_t bodyLeft = 0;    // then the bytes of its body still to come
        bool inBody = false;
    };

    void run() {
        std::vector<pollfd> fds;
        for (const Peer& p : peers_) fds.push_back(pollfd{p.fd, POLLIN, 0});
        std::vector<char> buf(256 * 1024);
        while (!stop_) {
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                const ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), MSG_DONTWAIT);
                if (n <= 0) {
                    fds[i].fd = -1;  // cut: it asks no more
                    continue;
                }
                take(peers_[i], std::string_view(buf.data(), static_cast<std::size_t>(n)));
            }
        }
    }

    // Follows the replies on one connection; asks again once one is whole.
    void take(Peer& p, std::string_view bytes) {
        while (!bytes.empty()) {
            if (!p.inBody) {
                p.head.append(bytes);
                const auto end = p.head.find("\r\n\r\n");
                if (end == std::string::npos) return;
                static const std::regex length("\r\nContent-Length: (\\d+)\r\n", std::regex::icase);
                std::smatch m;
                const std::string head = p.head.substr(0, end + 2);
                p.bodyLeft = std::regex_search(head, m, length) ? std::stoul(m[1]) : 0;
                bytes = std::string_view();
                const std::string rest = p.head.substr(end + 4);
                p.head.clear();
                p.inBody = true;
                if (!rest.empty()) return take(p, rest);
            } else {
                const std::size_t used = std::min(p.bodyLeft, bytes.size());
                p.bodyLeft -= used;
                bytes.remove_prefix(used);
            }
            if (p.inBody && p.bodyLeft == 0) {
                p.inBody = false;
                ++replies_;
                sendAll(p.fd, request_);
            }
        }
    }

    std::string request_;
    std::vector<Peer> peers_;
    std::atomic<bool> stop_{false};
    std::atomic<int> replies_{0};
    std::thread thread_;
};

}  // namespace

// One account that pulls large pages from many connections at once slows no one else: the session
// check never waits behind page builds, and the account's pages are built a few at a time while its
// other requests wait without a worker.
TEST_F(CaseServerTest, OneAccountsLargePagesDoNotSlowOthers) {
    using namespace std::chrono;
    const std::string heavy = signUp("hugo1@example.com");
    ASSERT_NO_FATAL_FAILURE(saveCasesAtTheCaps(heavy, 20));  // 1.5 MB a page
    const std::string page =
        Json{{"createdTm", 1}, {"pageNo", 1}, {"pageSize", 50}, {"dataType", 2}, {"wenShi", ""}}.dump();
    const std::string ask = "POST /qeloCase/getQeloCaseList HTTP/1.1\r\nHost: x\r\nAuthorization: " + heavy +
                            "\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
    // One such page, and a sign-in (the slowest of the other user's requests below), alone on this
    // machine now.
    const milliseconds onePage = duration_cast<milliseconds>(medianOf(3, [&] {
        auto r = client().Post("/qeloCase/getQeloCaseList", {{"Authorization", heavy}}, page, "application/json");
        EXPECT_TRUE(r && r->status == 200);
    }));
    const milliseconds oneSignIn = duration_cast<milliseconds>(medianOf(3, [&] {
        EXPECT_EQ(post("/userCenter/emailPwdLogin", {{"password", "abc12345"}, {"email", "hugo1@example.com"}})["code"],
                  200);
    }));
    // Another user's requests, each timed.
    milliseconds slowest{0};
    const auto timed = [&](const std::function<Json()>& call) {
        const auto t0 = steady_clock::now();
        Json r = call();
        slowest = std::max(slowest, duration_cast<milliseconds>(steady_clock::now() - t0));
        return r;
    };
    EXPECT_EQ(sendCode("ida11@example.com", 1)["code"], 200);
    const std::string code = lastCode();
    {
        Pullers crowd(port_, ask, 96);
        while (crowd.replies() < 8) std::this_thread::sleep_for(milliseconds(10));  // under way
        Json reg = {{"flag", 1}, {"password", "abc12345"}, {"email", "ida11@example.com"}, {"emailCode", code}};
        const std::string other = timed([&] { return post("/userCenter/emailCodePwdReg", reg); })["data"]["token"];
        const std::int64_t own = insert(other, 2, "自己的");
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(timed([&] { return post("/userCenter/isLogin", Json::object(), other); })["code"], 200);
            EXPECT_EQ(timed([&] { return list(other, 2, ""); })["data"]["list"][0]["caseId"], own);
        }
        const Json signIn = {{"password", "abc12345"}, {"email", "ida11@example.com"}};
        EXPECT_EQ(timed([&] { return post("/userCenter/emailPwdLogin", signIn); })["code"], 200);
        EXPECT_GT(crowd.replies(), 8);  // the account was served all along
    }
    // Far above the tens of milliseconds these take beside it, far below the many seconds (the time of
    // scores of pages) they waited when the account's page builds held every worker and every
    // connection to the database.
    expectWithin("another user's slowest request beside large pages", slowest, 4 * std::max(onePage, oneSignIn) + seconds(1));
}

// An account's page requests beyond those it may have waiting are answered at once that the server is
// busy, in the envelope the app reads, and the rest are served.
TEST_F(CaseServerTest, AnAccountsWaitingPagesAreBounded) {
    const std::string token = signUp("rosa@example.com");
    ASSERT_NO_FATAL_FAILURE(saveCasesAtTheCaps(token, 10));
    const std::string ask = rawPageRequest(token);
    // Far more at once than two builds and the waiting allowed take while they arrive.
    std::vector<int> fds;
    for (int i = 0; i < 60; ++i) {
        fds.push_back(connectLoopback(port_));
        sendAll(fds.back(), ask);
    }
    int pages = 0, busy = 0;
    for (const std::string& r : firstReplies(fds, 60000, fds.size())) {
        if (r.rfind("HTTP/1.1 200", 0) == 0) {
            pages += rawBody(r)["data"]["list"].size() == 10;
        } else {
            ++busy;
            EXPECT_EQ(r.rfind("HTTP/1.1 503", 0), 0u) << r.substr(0, 300);
            EXPECT_NE(r.find("\r\nRetry-After: 1\r\n"), std::string::npos) << r;
            const Json body = rawBody(r);
            EXPECT_EQ(body["code"], 503) << r;
            EXPECT_EQ(body["msg"], "请求过多，请稍后再试") << r;
        }
    }
    for (int fd : fds) ::close(fd);
    EXPECT_GE(busy, 1);
    EXPECT_GE(pages, 2 + 16);
    EXPECT_EQ(pages + busy, 60);
    EXPECT_EQ(list(token, 2, "")["code"], 200);
}

// Anyone may fetch an avatar, without a session. A crowd of connections fetching a large one over and
// over slows neither another user's session check nor another address's own download, whether the
// crowd comes from one address or from many: downloads read through database connections of their
// own, one address's are served a few at a time, and all of them together only a few at a time.
TEST_F(CaseServerTest, AnonymousAvatarDownloadsDoNotSlowOthers) {
    using namespace std::chrono;
    const std::string owner = signUp("olga2@example.com"), other = signUp("paul2@example.com");
    const Json t = post("/config/getOssTicker", {{"dir", "user/avatar/"}, {"size", 1}, {"type", 1}}, owner);
    Upload avatar;
    avatar.ticket = *norvak::records::OssTicket::fromJson(t["data"]);
    avatar.key = avatar.ticket.dir + avatar.ticket.keys.at(0) + ".png";
    avatar.signature = avatar.ticket.signature;
    avatar.file = kPng + std::string(caseserver::ServerConfig{}.maxAvatarBytes - kPng.size(), 'p');
    {
        httplib::Client c("127.0.0.1", port_);
        auto stored = c.Post("/oss", avatar.form());
        ASSERT_TRUE(stored && stored->status == 200);
    }

    httplib::Client session = client();
    const auto isLogin = [&] {
        auto r = session.Post("/userCenter/isLogin", {{"Authorization", other}}, "{}", "application/json");
        EXPECT_TRUE(r && Json::parse(r->body)["code"] == 200);
    };
    httplib::Client elsewhere = client("127.0.0.2");
    const auto download = [&] {
        auto r = elsewhere.Get("/oss/" + avatar.key);
        EXPECT_TRUE(r && r->status == 200 && r->body.size() == avatar.file.size());
    };
    // The same requests on the quiet server, in this run: the bounds below follow the machine's pace.
    const microseconds quietCheck = medianOf(31, isLogin), quietDownload = medianOf(11, download);
    const struct {
        const char* what;
        int connections;
        std::function<std::string(int)> from;
    } crowds[] = {
        {"96 connections from one address", 96, {}},
        // Each from an address of its own in 127.3.0.0/16, as a crowd of machines would.
        {"192 connections, each from an address of its own", 192,
         [](int i) { return "127.3." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }},
    };
    for (const auto& c : crowds) {
        SCOPED_TRACE(c.what);
        microseconds checkBeside{}, downloadBeside{};
        int crowdServed = 0;
        {
            // Threads of 24 connections each, so that the crowd reads as fast as the server sends.
            std::vector<std::unique_ptr<Pullers>> crowd;
            for (int first = 0; first < c.connections; first += 24)
                crowd.push_back(std::make_unique<Pullers>(port_, "GET /oss/" + avatar.key + " HTTP/1.1\r\nHost: x\r\n\r\n", 24,
                                                          [&, first](int i) { return c.from ? c.from(first + i) : "127.0.0.1"; }));
            const auto replies = [&] {
                int n = 0;
                for (const auto& p : crowd) n += p->replies();
                return n;
            };
            for (auto until = steady_clock::now() + seconds(30); replies() < 20 && steady_clock::now() < until;)
                std::this_thread::sleep_for(milliseconds(10));
            ASSERT_GE(replies(), 20);  // under way
            const int before = replies();
            checkBeside = medianOf(31, isLogin);
            downloadBeside = medianOf(11, download);
            crowdServed = replies() - before;
            EXPECT_GT(crowdServed, 0);  // and served all along
        }
        std::printf("beside %d anonymous downloads by %s: isLogin %lld us (quiet %lld us), another address's download "
                    "%lld us (quiet %lld us)\n",
                    crowdServed, c.what, static_cast<long long>(checkBeside.count()),
                    static_cast<long long>(quietCheck.count()), static_cast<long long>(downloadBeside.count()),
                    static_cast<long long>(quietDownload.count()));
        // Beside the crowd the check keeps about its quiet pace; the margin is for the crowd's own work on
        // a loaded machine. When the downloads took the session check's connections to the database and
        // any number of workers, it waited some 300 times its quiet pace (160-500 ms); when only each
        // address's downloads were bounded, a crowd from as many addresses took every worker again and
        // the check waited behind it (150-300 ms beside 96 addresses). Another address's own download,
        // which costs its own copying, is only required to be served whole: its time follows the
        // machine's load too closely to tell a fault from a busy machine.
        // The margin stays below the smallest of those faults (150 ms) while a machine busy with three
        // loops a core adds its tens of milliseconds.
        expectWithin("isLogin beside anonymous downloads", checkBeside, 20 * quietCheck + milliseconds(100));
    }
}

namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files in `dir`.
void writeSelfSigned(const std::filesystem::path& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE* f = std::fopen((dir / "cert.pem").c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen((dir / "key.pem").c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

// A TLS client on a raw socket, for what httplib's client does not do. It trusts any certificate.
class TlsPeer {
public:
    explicit TlsPeer(int port) : ctx_(SSL_CTX_new(TLS_client_method())), ssl_(SSL_new(ctx_)), fd_(connectLoopback(port)) {
        const timeval fiveSeconds{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &fiveSeconds, sizeof fiveSeconds);
        SSL_set_fd(ssl_, fd_);
        connected_ = SSL_connect(ssl_) == 1;
    }
    ~TlsPeer() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        ::close(fd_);
    }
    bool connected() const { return connected_; }
    void send(const std::string& bytes) { SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())); }
    // What arrives until `until` has, the server ends or five seconds pass without a byte.
    std::string receive(const std::string& until) {
        std::string got;
        char buf[4096];
        for (int n; got.find(until) == std::string::npos && (n = SSL_read(ssl_, buf, sizeof buf)) > 0;) got.append(buf, n);
        return got;
    }
    // Sends `bytes` and ends the sending side with a plain FIN, without close_notify, in one segment.
    void sendAndEndWithoutNotify(const std::string& bytes) {
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &one, sizeof one);
        send(bytes);
        ::shutdown(fd_, SHUT_WR);
    }

private:
    SSL_CTX* ctx_;
    SSL* ssl_;
    int fd_;
    bool connected_ = false;
};

// Starts `server` on a loopback port in `thread`; returns the port.
int listenInBackground(caseserver::GuardedServer& server, std::thread& thread) {
    const int port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

// Makes `server` serve TLS with a fresh certificate in `dir`, and echo what is posted to "/echo".
bool serveTlsEcho(caseserver::GuardedServer& server, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    writeSelfSigned(dir);
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    return server.useTls((dir / "cert.pem").string(), (dir / "key.pem").string());
}

}  // namespace

// Over TLS as over plain HTTP, a body longer than its route takes is refused from the head.
TEST(GuardedServer, RoutesRefuseLongBodiesFromTheHeadOverTls) {
    const auto dir = std::filesystem::temp_directory_path() / ("caseserver_tls_cap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    writeSelfSigned(dir);
    std::unique_ptr<caseserver::CaseStore> store(*caseserver::CaseStore::open(":memory:", nullptr));
    caseserver::GuardedServer server;
    ASSERT_TRUE(server.useTls((dir / "cert.pem").string(), (dir / "key.pem").string()));
    caseserver::ServerConfig cfg;
    cfg.emailKey = kKey;
    caseserver::installRoutes(server, *store, cfg);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    auto exchange = [&](const std::string& bytes) {
        SSL* ssl = SSL_new(ctx);
        const int fd = connectLoopback(port);
        const timeval fiveSeconds{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &fiveSeconds, sizeof fiveSeconds);
        SSL_set_fd(ssl, fd);
        std::string got;
        if (SSL_connect(ssl) == 1) {
            SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size()));
            char buf[4096];
            for (int n; (n = SSL_read(ssl, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        }
        SSL_free(ssl);
        ::close(fd);
        return got;
    };
    const std::string head = "POST /userCenter/sendEmailCode HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                             std::to_string(caseserver::kMaxAccountBodyBytes + 1) + "\r\n";
    for (const std::string& more : {std::string(), std::string("Expect: 100-continue\r\n")}) {
        const std::string reply = exchange(head + more + "\r\n");
        EXPECT_EQ(reply.rfind("HTTP/1.1 413", 0), 0u) << reply;
        EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << reply;
    }
    SSL_CTX_free(ctx);
    server.stop();
    t.join();
    std::filesystem::remove_all(dir);
}

TEST(GuardedServer, ServesTls) {
    const auto dir = std::filesystem::temp_directory_path() / ("caseserver_tls_" + std::to_string(::getpid()));
    caseserver::GuardedServer server;
    ASSERT_TRUE(serveTlsEcho(server, dir));
    EXPECT_FALSE(server.useTls((dir / "cert.pem").string(), (dir / "missing.pem").string()));
    ASSERT_TRUE(server.useTls((dir / "cert.pem").string(), (dir / "key.pem").string()));
    std::thread t;
    const int port = listenInBackground(server, t);

    httplib::SSLClient tls("127.0.0.1", port);
    tls.set_ca_cert_path((dir / "cert.pem").c_str());
    tls.enable_server_certificate_verification(true);
    const std::string body(200000, 'z');  // more than one TLS record each way
    for (int i = 0; i < 3; ++i) {  // over one kept-alive connection
        auto res = tls.Post("/echo", body, "text/plain");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->body, body);
    }
    {
        // A body sent only after "100 Continue", which the gatherer answers over TLS as well.
        TlsPeer peer(port);
        ASSERT_TRUE(peer.connected());
        peer.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n");
        EXPECT_EQ(peer.receive("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
        peer.send("hello");
        const std::string reply = peer.receive("hello");
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
        EXPECT_EQ(reply.find("100 Continue"), std::string::npos) << reply;
    }
    httplib::Client plain("127.0.0.1", port);
    plain.set_read_timeout(2, 0);
    EXPECT_FALSE(plain.Post("/echo", "x", "text/plain"));
    server.stop();
    t.join();
    std::filesystem::remove_all(dir);
}

// Over TLS as over plain HTTP, whole requests before a plain FIN are answered; and a handshake that
// fails leaves nothing behind that ends the next healthy connection.
TEST(GuardedServer, TlsAnswersAfterAPlainEndAndFailedHandshakes) {
    const auto dir = std::filesystem::temp_directory_path() / ("caseserver_tls_end_" + std::to_string(::getpid()));
    caseserver::GuardedServer server;
    ASSERT_TRUE(serveTlsEcho(server, dir));
    std::thread t;
    const int port = listenInBackground(server, t);
    const auto echo = [](const std::string& word) {
        return "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(word.size()) + "\r\n\r\n" + word;
    };

    {
        TlsPeer peer(port);
        ASSERT_TRUE(peer.connected());
        peer.sendAndEndWithoutNotify(echo("first") + echo("second"));
        const std::string got = peer.receive("second");
        EXPECT_EQ(wholeReplies(got), 2) << got;
        EXPECT_NE(got.find("second"), std::string::npos) << got;
    }
    {
        TlsPeer peer(port);
        ASSERT_TRUE(peer.connected());
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // Plain HTTP and a cut-off hello at the TLS port: both handshakes fail on the server.
            for (const std::string& garbage : {echo("plain"), std::string("\x16\x03\x01\x00\x05\x01\x00\x00\x01\x00", 10)}) {
                const std::string answer = rawExchange(port, garbage, 3000);
                EXPECT_EQ(answer.find("plain"), std::string::npos);
            }
            const std::string word = "healthy" + std::to_string(round);
            peer.send(echo(word));
            const std::string got = peer.receive(word);
            EXPECT_NE(got.find(word), std::string::npos) << got;
        }
    }
    server.stop();
    t.join();
    std::filesystem::remove_all(dir);
}

// Present only when a sanitizer's allocator has replaced the system's (address, thread, memory and
// leak sanitizers all bring one; the undefined-behaviour sanitizer does not).
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

namespace {

// A line of this process's /proc status ("VmRSS", "VmHWM") in kB.
long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

}  // namespace

// A crowd of large bodies at once costs a bounded amount of memory, and it goes back to the system
// afterwards instead of staying with the allocator until the server ends.
TEST(GuardedServer, LargeBodiesAtOnceLeaveNoMemoryBehind) {
    if (__sanitizer_get_current_allocated_bytes) GTEST_SKIP() << "the sanitizer's allocator keeps memory its own way";
    caseserver::returnLargeBlocksWhenFreed();  // as the server program does
    // The crowd sends, and the server parses its 128 MB, as slowly as a busy machine lets them (at nice 15
    // beside three busy loops per core that is minutes): deadlines and waits that no load reaches.
    constexpr auto kPatience = std::chrono::minutes(10);
    caseserver::ConnectionLimits patient;
    patient.headTimeout = patient.bodyTimeout = patient.requestDeadline = patient.ioTimeout = patient.idleTimeout =
        kPatience;
    caseserver::GuardedServer server(patient);
    server.set_payload_max_length(std::size_t{4} << 20);
    server.Post("/json", [](const httplib::Request& req, httplib::Response& res) {
        const Json doc = norvak::records::parseJsonText(req.body);
        res.set_content(doc.is_object() ? "an object" : "something else", "text/plain");
    });
    std::thread t;
    const int port = listenInBackground(server, t);

    const std::string body = "{\"name\":\"" + std::string((std::size_t{4} << 20) - 12, 'n') + "\"}";
    const std::string head = "POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = statusKb("VmRSS");
    ASSERT_GT(before, 0);
    for (int round = 0; round < 2; ++round) {
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 32; ++i)
            clients.emplace_back([&] {
                const int fd = connectLoopback(port);
                sendAll(fd, head);
                sendAll(fd, body);
                answered += receive(fd, int(std::chrono::milliseconds(kPatience).count()), holdsWholeReply)
                                .find("an object") != std::string::npos;
                ::close(fd);
            });
        for (auto& c : clients) c.join();
        EXPECT_EQ(answered, 32) << round;
    }
    const long peakMb = (statusKb("VmHWM") - before) / 1024;
    long keptMb = (statusKb("VmRSS") - before) / 1024;
    for (int i = 0; i < kClientPatienceSeconds * 10 && keptMb >= 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        keptMb = (statusKb("VmRSS") - before) / 1024;
    }
    EXPECT_LT(peakMb, 300);
    EXPECT_LT(keptMb, 40);
    std::printf("large bodies: peak +%ld MB, kept +%ld MB\n", peakMb, keptMb);
    server.stop();
    t.join();
}

namespace {

// A guarded server whose "/build" takes one turn, one at a time with `maxWaiting` waiting, and holds it
// for as long as the test keeps the gate shut (or, when `hold` is set, until a second build is at work
// or that long has passed). It counts the requests named, the builds and the most at work at once.
class Builds {
public:
    explicit Builds(int maxWaiting = INT_MAX, std::chrono::milliseconds hold = {}) : hold_(hold) {
        server_.setTurns([this, maxWaiting](const httplib::Request& head) -> std::optional<caseserver::GuardedServer::Turn> {
            ++named_;
            if (head.method != "POST" || head.path != "/build") return std::nullopt;
            caseserver::GuardedServer::Turn turn;
            turn.key = "builds";
            turn.maxWaiting = maxWaiting;
            return turn;
        });
        server_.setBusyReply(R"({"code":503})", std::chrono::seconds(1));
        server_.Post("/build", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mu_);
            ++built_;
            mostAtOnce_ = std::max(mostAtOnce_, ++atWork_);
            changed_.notify_all();
            if (hold_.count() > 0) changed_.wait_for(lock, hold_, [this] { return atWork_ > 1; });
            else changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
            --atWork_;
            res.set_content("built", "text/plain");
        });
        port_ = listenInBackground(server_, thread_);
    }
    ~Builds() {
        open();
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    void open() {
        std::lock_guard lock(mu_);
        open_ = true;
        changed_.notify_all();
    }
    int named() const { return named_; }
    int built() {
        std::lock_guard lock(mu_);
        return built_;
    }
    // The most builds at work at once since the last call.
    int takeMostAtOnce() {
        std::lock_guard lock(mu_);
        return std::exchange(mostAtOnce_, 0);
    }
    // Waits (at most 10 s) until `count` builds have begun.
    bool awaitBuilt(int count) {
        std::unique_lock lock(mu_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return built_ >= count; });
    }

private:
    const std::chrono::milliseconds hold_;
    std::atomic<int> named_{0};
    std::mutex mu_;
    std::condition_variable changed_;
    bool open_ = false;
    int built_ = 0, atWork_ = 0, mostAtOnce_ = 0;
    caseserver::GuardedServer server_;
    std::thread thread_;
    int port_ = 0;
};

const std::string kBuildRest = "Host: x\r\nContent-Length: 2\r\n\r\n{}";

}  // namespace

// The turn a request waits for and the route that serves it are found from one reading of its request
// line: a line that HTTP/1.1 does not allow is refused and the connection closed, and every form of a
// target that reaches a route is held to that route's turn.
TEST(GuardedServer, RequestLinesAreReadOnceForTurnAndRoute) {
    const struct {
        const char* what;
        std::string line;
        const char* status;
        std::string rest = "\r\n" + kBuildRest;  // what follows the line
    } rows[] = {
        {"two spaces after the method", "POST  /build HTTP/1.1", "400"},
        {"two spaces before the version", "POST /build  HTTP/1.1", "400"},
        {"a space at the end", "POST /build HTTP/1.1 ", "400"},
        {"a space at the start", " POST /build HTTP/1.1", "400"},
        {"a fragment after the path", "POST /build#x HTTP/1.1", "400"},
        {"a tab for a space", "POST\t/build HTTP/1.1", "400"},
        {"no version", "POST /build", "400"},
        {"a version in lower case", "POST /build http/1.1", "400"},
        {"a control character in the target", "POST /bu\x01ild HTTP/1.1", "400"},
        {"a target without a slash", "POST build HTTP/1.1", "400"},
        {"an address of another scheme", "POST ftp://x/build HTTP/1.1", "400"},
        {"an address without a host", "POST http:///build HTTP/1.1", "400"},
        {"a request line ended by LF alone", "POST /build HTTP/1.1\nX-Note: a", "400"},
        // Lines that all end in LF alone never bring the blank line (CRLF) that ends a head: each is
        // refused as soon as its first such line is here, not after the head's time-out.
        {"a request line and head ended by LF alone", "POST /build HTTP/1.1", "400", "\nHost: x\nContent-Length: 2\n\n{}"},
        {"header lines ended by LF alone", "POST /build HTTP/1.1", "400", "\r\nHost: x\nContent-Length: 2\n\n{}"},
        {"a head ended by LF alone", "POST /build HTTP/1.1", "400", "\r\nHost: x\r\nContent-Length: 2\r\n\n{}"},
        {"a line of LF alone before it", "\nPOST /build HTTP/1.1", "400"},
        // Nor do lines that end in CR alone: each is refused as soon as the byte after its CR is here.
        {"a request line and head ended by CR alone", "POST /build HTTP/1.1", "400", "\rHost: x\rContent-Length: 2\r\r{}"},
        {"header lines ended by CR alone", "POST /build HTTP/1.1", "400", "\r\nHost: x\rContent-Length: 2\r\r{}"},
        {"a head ended by CR alone", "POST /build HTTP/1.1", "400", "\r\nHost: x\r\nContent-Length: 2\r\n\r{}"},
        {"a plain line", "POST /build HTTP/1.1", "200"},
        {"a query", "POST /build?x=1&y HTTP/1.1", "200"},
        {"a path percent-encoded", "POST /%62ui%6Cd HTTP/1.1", "200"},
        {"an absolute address", "POST http://127.0.0.1:1/build?x=1 HTTP/1.1", "200"},
        {"an absolute address, scheme in capitals", "POST HTTPS://x/build HTTP/1.1", "200"},
        {"an empty line before it", "\r\nPOST /build HTTP/1.1", "200"},
        {"empty lines before it", "\r\n\r\n\r\nPOST /build HTTP/1.1", "200"},
    };
    // Each line from three connections at once: if any of them escaped the turn, two builds would be
    // at work together.
    Builds builds(INT_MAX, std::chrono::milliseconds(200));
    // The slowest refusal of a line that ends in CRLF, and of one with a line ending in LF or CR alone:
    // both are answered at once, the second not after the 5 s the server gives a head.
    std::chrono::microseconds slowestRefusal{0}, slowestBareEnd{0};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int before = builds.built();
        std::vector<int> fds;
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            fds.push_back(connectLoopback(builds.port()));
            sendAll(fds.back(), row.line + row.rest);
        }
        const auto replies = firstReplies(fds, 10000, fds.size());
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
        if (row.status == std::string("400")) {
            const std::string sent = row.line + row.rest;
            bool bareEnd = false;
            for (std::size_t i = 0; i < sent.size(); ++i) {
                bareEnd |= sent[i] == '\n' && (i == 0 || sent[i - 1] != '\r');
                bareEnd |= sent[i] == '\r' && (i + 1 == sent.size() || sent[i + 1] != '\n');
            }
            auto& slowest = bareEnd ? slowestBareEnd : slowestRefusal;
            slowest = std::max(slowest, took);
        }
        for (const std::string& r : replies) {
            EXPECT_EQ(r.rfind(std::string("HTTP/1.1 ") + row.status, 0), 0u) << r;
            if (row.status != std::string("200")) {
                EXPECT_NE(r.find("Connection: close\r\n"), std::string::npos) << r;
            }
        }
        for (int fd : fds) ::close(fd);
        EXPECT_EQ(builds.built() - before, row.status == std::string("200") ? 3 : 0);
        EXPECT_EQ(builds.takeMostAtOnce(), row.status == std::string("200") ? 1 : 0);
    }
    expectWithin("the slowest refusal of lines ended by LF or CR alone", slowestBareEnd,
                 4 * slowestRefusal + std::chrono::seconds(1));
    // A CR that is the last byte come so far may yet be followed by its LF: a head whose every CRLF is
    // split between two sends is served.
    {
        const int fd = connectLoopback(builds.port());
        const std::string head = "POST /build HTTP/1.1\r\n" + kBuildRest;
        for (std::size_t from = 0, cr; from < head.size(); from = cr + 1) {
            cr = std::min(head.find('\r', from), head.size() - 1);
            sendAll(fd, head.substr(from, cr + 1 - from));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const auto replies = firstReplies({fd}, 10000, 1);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].rfind("HTTP/1.1 200", 0), 0u) << replies[0];
        ::close(fd);
    }
    // An empty line between two requests of one connection, as a client may send after a body.
    const std::string twice = "POST /build HTTP/1.1\r\n" + kBuildRest + "\r\nPOST /build HTTP/1.1\r\n" + kBuildRest;
    EXPECT_EQ(occurrences(rawExchange(builds.port(), twice, 5000, true), "HTTP/1.1 200"), 2);
}

// A head is judged alike however its peer splits it, and the gatherer looks at each byte of it once or
// twice, not again at every read: a head of many short lines that comes a few bytes per send costs the
// one gathering thread the bytes received, not their square. Each send waits until the server has
// looked at the one before, so that every send is a read of its own.
TEST(GuardedServer, HeadsAreReadOnceHoweverTheyAreSplit) {
    caseserver::ConnectionLimits limits;
    limits.headTimeout = limits.idleTimeout = std::chrono::seconds(120);
    caseserver::GuardedServer server(limits);
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    std::thread thread;
    const int port = listenInBackground(server, thread);

    const std::string ask = "POST /echo HTTP/1.1\r\nHost: x\r\n";
    const std::string end = "Content-Length: 2\r\n\r\n";
    const auto shortLines = [](std::size_t bytes) {
        std::string lines;
        for (int i = 0; lines.size() < bytes; ++i) lines += "X-" + std::to_string(i) + ": v\r\n";
        return lines;
    };
    const struct {
        const char* what;
        std::string head;  // sent `step` bytes at a time
        std::size_t step;
        std::string rest;  // sent at once after the head
        const char* status;
        int replies = 1;
    } rows[] = {
        {"short lines, a byte at a time", ask + shortLines(400) + end, 1, "{}", "HTTP/1.1 200"},
        {"60 kB of short lines, 16 bytes at a time", ask + shortLines(60000) + end, 16, "{}", "HTTP/1.1 200"},
        {"empty lines before the request line", "\r\n\r\n" + ask + end, 1, "{}", "HTTP/1.1 200"},
        {"two requests, a byte at a time", ask + end + "{}" + ask + end + "{}", 1, "", "HTTP/1.1 200", 2},
        // Refused as soon as the byte after the bare end has come: the head never ends.
        {"a CR alone in a header line", ask + shortLines(200) + "X-a: b\rc", 1, "", "HTTP/1.1 400"},
        {"a CR alone after the request line", "POST /echo HTTP/1.1\rH", 1, "", "HTTP/1.1 400"},
        {"a line ended by LF alone", ask + shortLines(200) + "X-a: b\n", 1, "", "HTTP/1.1 400"},
        {"a line of LF alone", ask + "\n", 1, "", "HTTP/1.1 400"},
        {"short lines past 64 KiB", ask + shortLines(66000), 1024, "", "HTTP/1.1 431"},
        {"a request line past 64 KiB", "POST /" + std::string(66000, 'a'), 1024, "", "HTTP/1.1 414"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int fd = connectLoopback(port);
        const std::uint64_t before = server.headBytesRead();
        for (std::size_t at = 0; at < row.head.size(); at += row.step) {
            const std::uint64_t looked = server.headBytesRead();
            sendAll(fd, row.head.substr(at, row.step));
            // Bytes that the server passes over unread (empty lines before a request line, a body, what
            // comes while a worker has the connection) are waited for a while only.
            for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                 server.headBytesRead() == looked && std::chrono::steady_clock::now() < until;)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        sendAll(fd, row.rest);
        const std::string got = receive(fd, kClientPatienceSeconds * 1000,
                                        [&](const std::string& s) { return wholeReplies(s) >= row.replies; });
        ::close(fd);
        EXPECT_EQ(got.rfind(row.status, 0), 0u) << got.substr(0, 200);
        EXPECT_EQ(occurrences(got, row.status), row.replies) << got.substr(0, 200);
        EXPECT_LE(server.headBytesRead() - before, 2 * row.head.size());
    }
    server.stop();
    thread.join();
}

// Past the cap of waiting connections in all, of the requests under way that are their connections'
// first, the address holding most gives up one of its own, the longest waiting first: a client's idle
// keep-alive connection, or a few requests under way from another address, are not cut to make room
// for a crowd, whichever address the newcomer comes from.
TEST(GuardedServer, AtTheCapInAllTheAddressHoldingMostMakesRoom) {
    caseserver::ConnectionLimits limits;
    limits.workers = 2;
    limits.headTimeout = limits.bodyTimeout = limits.idleTimeout = std::chrono::seconds(120);
    limits.maxPending = 8;
    caseserver::GuardedServer server(limits);
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
    std::thread thread;
    const int port = listenInBackground(server, thread);

    const std::string unfinished = "POST /echo HTTP/1.1\r\nHost: x\r\n";
    const std::string rest = "Content-Length: 2\r\n\r\n{}";
    // A connection whose head the server has begun to read before the next one comes, so that each
    // newcomer finds the others under way.
    const auto underWay = [&](const char* from) {
        const int fd = connectFrom(port, from);
        EXPECT_GE(fd, 0) << from;
        const std::uint64_t looked = server.headBytesRead();
        sendAll(fd, unfinished);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kClientPatienceSeconds);
             server.headBytesRead() == looked && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return fd;
    };
    const auto served = [&](int fd, const std::string& bytes) {
        sendAll(fd, bytes);
        const std::string got = receive(fd, kClientPatienceSeconds * 1000, holdsWholeReply);
        return got.rfind("HTTP/1.1 200", 0) == 0 && got.ends_with("\r\n\r\n{}");
    };

    const int app = connectFrom(port, "127.0.0.1");
    ASSERT_TRUE(served(app, unfinished + rest));  // then idle, between requests
    std::vector<int> few, crowd;
    for (int i = 0; i < 2; ++i) few.push_back(underWay("127.0.0.3"));
    // Up to the cap, then 6 newcomers from the crowd's address and one from the few's.
    for (int i = 0; i < 5 + 6; ++i) crowd.push_back(underWay("127.0.0.2"));
    few.push_back(underWay("127.0.0.3"));

    const auto closedCount = [&] {
        int n = 0;
        for (int fd : crowd) n += closedByServer(fd);
        return n;
    };
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kClientPatienceSeconds);
         closedCount() < 7 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (std::size_t i = 0; i < crowd.size(); ++i) EXPECT_EQ(closedByServer(crowd[i]), i < 7) << "crowd " << i;
    EXPECT_FALSE(closedByServer(app));
    for (int fd : few) EXPECT_FALSE(closedByServer(fd));
    EXPECT_TRUE(served(app, unfinished + rest));
    for (int fd : few) EXPECT_TRUE(served(fd, rest));

    for (int fd : crowd) ::close(fd);
    for (int fd : few) ::close(fd);
    ::close(app);
    server.stop();
    thread.join();
}

namespace {

// An echo server with a small cap on waiting connections in all and deadlines far beyond any test, and
// the connections a test opens to it (closed with it).
class CappedEcho {
public:
    static inline const std::string kBegun = "POST /echo HTTP/1.1\r\nHost: x\r\n";
    static inline const std::string kRest = "Content-Length: 2\r\n\r\n{}";

    explicit CappedEcho(int maxPending) : server_(limits(maxPending)) {
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
        port_ = listenInBackground(server_, thread_);
    }
    ~CappedEcho() {
        for (int fd : fds_) ::close(fd);
        server_.stop();
        thread_.join();
    }

    // A connection from `from` that has sent nothing.
    int silent(const std::string& from) { return open(from); }
    // A connection from `from` whose head the server has begun to read before this returns, so that
    // each newcomer finds the ones before it under way.
    int headBegun(const std::string& from) {
        const int fd = open(from);
        const std::uint64_t looked = server_.headBytesRead();
        sendAll(fd, kBegun);
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kClientPatienceSeconds);
             server_.headBytesRead() == looked && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return fd;
    }
    // A connection from `from` that has had a whole request answered and waits for its next.
    int keptAlive(const std::string& from) {
        const int fd = open(from);
        EXPECT_TRUE(served(fd, kBegun + kRest)) << from;
        return fd;
    }
    // Whether `bytes` sent on `fd` now end a request that is answered.
    static bool served(int fd, const std::string& bytes) {
        sendAll(fd, bytes);
        const std::string got = receive(fd, kClientPatienceSeconds * 1000, holdsWholeReply);
        return got.rfind("HTTP/1.1 200", 0) == 0 && got.ends_with("\r\n\r\n{}");
    }
    // How many of `fds` the server has closed so far.
    static int closed(const std::vector<int>& fds) {
        return static_cast<int>(std::count_if(fds.begin(), fds.end(), closedByServer));
    }
    // Waits until the server has closed `count` of `fds`, however long that takes on a loaded machine.
    static void awaitClosed(const std::vector<int>& fds, int count) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kClientPatienceSeconds);
             closed(fds) < count && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    static caseserver::ConnectionLimits limits(int maxPending) {
        caseserver::ConnectionLimits l;
        l.workers = 2;
        l.headTimeout = l.bodyTimeout = l.idleTimeout = std::chrono::seconds(120);
        l.maxPending = maxPending;
        return l;
    }
    int open(const std::string& from) {
        const int fd = connectFrom(port_, from.c_str());
        EXPECT_GE(fd, 0) << from;
        fds_.push_back(fd);
        return fd;
    }

    caseserver::GuardedServer server_;
    std::thread thread_;
    int port_ = 0;
    std::vector<int> fds_;
};

}  // namespace

// Past the cap in all, a connection that has sent nothing goes first wherever it comes from, then one
// that has never had a whole request: a crowd of either kind ends with its own connections, spread one
// per address (where a client with two keep-alive connections holds the most, and one with one ties
// with every crowd address) as much as from a few; the client's keep-alive connections stay and serve.
TEST(GuardedServer, AtTheCapInAllACrowdThatNeverFinishedARequestLosesItsOwn) {
    constexpr int kCap = 8, kCrowd = 14;
    const struct {
        const char* crowd;
        bool headsBegun;
        int addresses;
        int kept;  // the client's keep-alive connections
    } rows[] = {
        {"sending nothing, an address each, beside one", false, kCrowd, 1},
        {"sending nothing, an address each, beside two", false, kCrowd, 2},
        {"heads begun, an address each, beside one", true, kCrowd, 1},
        {"heads begun, an address each, beside two", true, kCrowd, 2},
        {"heads begun, from two addresses, beside two", true, 2, 2},
        {"sending nothing, from two addresses, beside two", false, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.crowd);
        CappedEcho echo(kCap);
        std::vector<int> client, crowd;
        for (int i = 0; i < row.kept; ++i) client.push_back(echo.keptAlive("127.0.0.1"));
        for (int i = 0; i < kCrowd; ++i) {
            // Each address sorts after the client's.
            const std::string from = "127.0.1." + std::to_string(i % row.addresses + 1);
            crowd.push_back(row.headsBegun ? echo.headBegun(from) : echo.silent(from));
        }
        const int over = kCrowd + row.kept - kCap;
        std::vector<int> all = crowd;
        all.insert(all.end(), client.begin(), client.end());
        CappedEcho::awaitClosed(all, over);
        EXPECT_EQ(CappedEcho::closed(crowd), over);
        for (int fd : client) EXPECT_TRUE(CappedEcho::served(fd, CappedEcho::kBegun + CappedEcho::kRest));
    }
}

// Of addresses that hold as many connections of the rank that goes, the longest waiting connection of
// theirs goes, whichever address sorts first: a client's request under way from 127.0.0.1 outlasts a
// crowd's that came before it, one per address, and is served when it ends.
TEST(GuardedServer, AtTheCapInAllAddressesHoldingAsManyLoseTheLongestWaiting) {
    CappedEcho echo(8);
    std::vector<int> crowd;
    const auto from = [](std::size_t i) { return "127.0.1." + std::to_string(i + 1); };
    for (std::size_t i = 0; i < 7; ++i) crowd.push_back(echo.headBegun(from(i)));
    const int client = echo.headBegun("127.0.0.1");
    for (std::size_t i = 7; i < 11; ++i) crowd.push_back(echo.headBegun(from(i)));
    CappedEcho::awaitClosed(crowd, 4);
    for (std::size_t i = 0; i < crowd.size(); ++i) EXPECT_EQ(closedByServer(crowd[i]), i < 4) << "crowd " << i;
    EXPECT_TRUE(CappedEcho::served(client, CappedEcho::kRest));
}

// A waiting request whose peer has ended its side is dropped before it is built, and a turn takes only
// so many waiting: the others are answered at once that the server is busy.
TEST(GuardedServer, WaitingRequestsOfPeersThatLeftAreDroppedAndBounded) {
    const std::string ask = "POST /build HTTP/1.1\r\n" + kBuildRest;
    // A first request that holds the turn until the gate opens.
    const auto holdTheTurn = [&](Builds& builds) {
        const int fd = connectLoopback(builds.port());
        sendAll(fd, ask);
        EXPECT_TRUE(builds.awaitBuilt(1));
        return fd;
    };
    {
        Builds builds;
        const int holder = holdTheTurn(builds);
        // Twenty peers ask and end their side at once, as a client that gave up does when it closes.
        std::vector<int> gone;
        for (int i = 0; i < 20; ++i) {
            gone.push_back(connectLoopback(builds.port()));
            sendAll(gone.back(), ask);
            ::shutdown(gone.back(), SHUT_WR);
        }
        for (int fd : gone) {
            EXPECT_EQ(receive(fd, 5000), "");  // closed without a reply, while the turn is still held
            EXPECT_TRUE(closedByServer(fd));
            ::close(fd);
        }
        builds.open();
        EXPECT_EQ(receive(holder, 5000, holdsWholeReply).rfind("HTTP/1.1 200", 0), 0u);
        const int later = connectLoopback(builds.port());
        sendAll(later, ask);
        EXPECT_EQ(receive(later, 5000, holdsWholeReply).rfind("HTTP/1.1 200", 0), 0u);
        ::close(later);
        EXPECT_EQ(builds.built(), 2);
        ::close(holder);
    }
    {
        Builds builds(4);
        const int holder = holdTheTurn(builds);
        std::vector<int> waiting;
        for (int i = 0; i < 10; ++i) {
            waiting.push_back(connectLoopback(builds.port()));
            sendAll(waiting.back(), ask);
        }
        // Six are told at once that the server is busy; four wait.
        const auto busy = firstReplies(waiting, 10000, 6);
        int refused = 0;
        for (const std::string& r : busy) {
            if (r.empty()) continue;
            ++refused;
            EXPECT_EQ(r.rfind("HTTP/1.1 503", 0), 0u) << r;
            EXPECT_NE(r.find("\r\nRetry-After: 1\r\n"), std::string::npos) << r;
            EXPECT_EQ(rawBody(r)["code"], 503) << r;
        }
        EXPECT_EQ(refused, 6);
        EXPECT_EQ(builds.built(), 1);
        builds.open();
        std::vector<int> left;
        for (std::size_t i = 0; i < waiting.size(); ++i)
            if (busy[i].empty()) left.push_back(waiting[i]);
        for (const std::string& r : firstReplies(left, 10000, left.size())) EXPECT_EQ(r.rfind("HTTP/1.1 200", 0), 0u) << r;
        EXPECT_EQ(builds.built(), 5);
        for (int fd : waiting) ::close(fd);
        ::close(holder);
    }
}

// Turns that share a pool are served at most the pool's limit at a time together, and as places come
// free they go round the turns that wait: a client with many requests waiting takes no more of them
// than one that came later with a single request.
TEST(GuardedServer, APoolIsSharedInTurnsAcrossItsTurns) {
    caseserver::GuardedServer server;
    std::mutex mu;
    std::condition_variable changed;
    std::vector<std::string> order;  // the clients whose builds began, in that order
    int permits = 0, atWork = 0, mostAtOnce = 0;
    std::atomic<int> named{0};
    server.setTurns([&](const httplib::Request& head) -> std::optional<caseserver::GuardedServer::Turn> {
        ++named;
        caseserver::GuardedServer::Turn turn;
        turn.key = "builds of " + head.get_header_value("X-Client");
        turn.limit = 20;
        turn.pool = "builds";
        turn.poolLimit = 2;
        return turn;
    });
    server.Post("/build", [&](const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mu);
        order.push_back(req.get_header_value("X-Client"));
        mostAtOnce = std::max(mostAtOnce, ++atWork);
        changed.notify_all();
        // Each build ends when the test lets one go.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return permits > 0; });
        --permits;
        --atWork;
        res.set_content("built", "text/plain");
    });
    std::thread thread;
    const int port = listenInBackground(server, thread);
    const auto ask = [&](const char* client) {
        const int fd = connectLoopback(port);
        sendAll(fd, std::string("POST /build HTTP/1.1\r\nHost: x\r\nX-Client: ") + client + "\r\n" + "Content-Length: 2\r\n\r\n{}");
        return fd;
    };
    const auto awaitBegun = [&](std::size_t count) {
        std::unique_lock lock(mu);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() >= count; });
    };
    std::vector<int> fds;
    // Client a asks twelve times at once: two go to work, ten wait.
    for (int i = 0; i < 12; ++i) fds.push_back(ask("a"));
    ASSERT_TRUE(awaitBegun(2));
    // Once the server has each request, a moment for it to take its place among those waiting.
    const auto settle = [&](int count) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             named < count && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    settle(12);
    fds.push_back(ask("b"));
    settle(13);
    // Builds end one by one; each freed place goes to the next client in turn.
    for (std::size_t begun = 2; begun < 13; ++begun) {
        {
            std::lock_guard lock(mu);
            ++permits;
            changed.notify_all();
        }
        ASSERT_TRUE(awaitBegun(begun + 1)) << begun;
    }
    {
        std::lock_guard lock(mu);
        permits += 2;
        changed.notify_all();
    }
    for (const std::string& r : firstReplies(fds, 10000, fds.size())) EXPECT_EQ(r.rfind("HTTP/1.1 200", 0), 0u) << r;
    for (int fd : fds) ::close(fd);
    server.stop();
    thread.join();
    std::lock_guard lock(mu);
    EXPECT_EQ(mostAtOnce, 2);
    ASSERT_EQ(order.size(), 13u);
    // b came after ten of a's were waiting, and is built with the first place that comes free after
    // one of a's (a's turn came round first): fourth at the latest, not thirteenth.
    const auto b = std::find(order.begin(), order.end(), "b") - order.begin();
    std::string all;
    for (const auto& o : order) all += o;
    EXPECT_LE(b, 3) << "b began " << b + 1 << "th: " << all;
}
