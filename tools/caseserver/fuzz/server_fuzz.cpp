// Feeds arbitrary bytes as the body of every route of the case server, signed in and not, through the
// same handling a connection uses but without a network. A route may refuse the body but must never
// crash, and every JSON answer must be one envelope object. The same bytes as a stored case's text
// must go into a page as reading and writing them again would put them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <httplib.h>

#include "case_store.h"
#include "records/json_read.h"
#include "records/stored_cipher.h"
#include "server.h"
#include "stored_json.h"

using norvak::records::Json;

namespace {

const auto kKey = *norvak::records::cipherKeyFromText("0123456789abcdef");
constexpr const char* kUser = "fuzzer@example.com";

const char* const kRoutes[] = {
    "/userCenter/sendEmailCode",   "/userCenter/emailCodePwdReg",   "/userCenter/emailPwdLogin",
    "/userCenter/emailCodeResetPwd", "/userCenter/isLogin",         "/userCenter/destroyUser",
    "/userCenter/updateUserInfo",  "/config/getOssTicker",          "/qeloCase/getQeloCaseList",
    "/qeloCase/insertQeloCase",    "/qeloCase/updateQeloCase",      "/qeloCase/deleteQeloCaseBatch",
    "/qeloCase/getQeloCaseById",
};

// An in-memory store with one signed-in user, renewed now and then so that it stays small, and
// whenever an input managed to end the user's session.
class Fixture {
public:
    const caseserver::RequestHandler& handler() { return *handler_; }
    const std::string& token() { return token_; }

    void before() {
        if (!store_ || ++inputs_ % 5000 == 0 || !store_->sessionUser(token_, now())) renew();
    }

private:
    static std::int64_t now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void renew() {
        handler_.reset();
        store_.reset(*caseserver::CaseStore::open(":memory:", nullptr));
        caseserver::ServerConfig cfg;
        cfg.emailKey = kKey;
        cfg.uploadBase = "http://127.0.0.1:1";
        cfg.codeResendIntervalMs = 0;
        cfg.maxCodeRequestsPerHour = 1 << 30;
        cfg.maxStrangerCodeRequests = 1 << 30;
        cfg.log = [this](const std::string& line) {
            std::smatch m;
            static const std::regex re("verification code (\\d{4}) ");
            if (std::regex_search(line, m, re)) code_ = m[1];
        };
        handler_ = std::make_unique<caseserver::RequestHandler>(*store_, cfg);
        post("/userCenter/sendEmailCode",
             Json{{"email", kUser}, {"emailEn", norvak::records::encryptStoredValue(kUser, kKey)}, {"optType", 1}});
        Json reg = post("/userCenter/emailCodePwdReg",
                        Json{{"password", "abc12345"}, {"email", kUser}, {"emailCode", code_}});
        token_ = reg["data"]["token"].get<std::string>();
    }

    Json post(const char* path, const Json& body) {
        httplib::Request req;
        req.method = "POST";
        req.path = path;
        req.body = body.dump();
        httplib::Response res;
        handler_->handle(req, res);
        return Json::parse(res.body);
    }

    std::unique_ptr<caseserver::CaseStore> store_;
    std::unique_ptr<caseserver::RequestHandler> handler_;
    std::string token_, code_;
    long inputs_ = 0;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void check(const httplib::Response& res) {
    if (res.get_header_value("Content-Type").rfind("application/json", 0) != 0) return;
    Json body = norvak::records::parseJsonText(res.body);
    if (!body.is_object() || !body.contains("code") || !body.contains("msg")) std::abort();
}

void run(httplib::Request& req) {
    req.set_header("Content-Length", std::to_string(req.body.size()));
    httplib::Response res;
    fixture().handler().handle(req, res);
    check(res);
}

}  // namespace

std::vector<std::string> fuzzSeeds() {
    return {
        R"({"email":"someone@example.com","emailEn":"AAAA","optType":1})",
        R"({"flag":1,"password":"abc12345","email":"someone@example.com","emailCode":"1234"})",
        R"({"password":"abc12345","email":"someone@example.com"})",
        R"({"emailCode":"确认注销"})",
        R"({"avatar":"http://127.0.0.1/oss/user/avatar/k.jpg"})",
        R"({"dir":"user/avatar/","size":1,"type":1})",
        R"({"createdTm":2,"pageNo":1,"pageSize":10,"dataType":2,"wenShi":"问"})",
        R"({"dataType":2,"wenShi":"问","duanYu":"断","caseInfo":{"id":0,"dry":[1,2],"shi":"","time":1}})",
        R"({"caseId":1,"wenShi":"改","duanYu":""})",
        R"({"caseIds":[1,2,3]})",
        R"({"caseId":1})",
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    Fixture& f = fixture();
    f.before();
    for (const char* path : kRoutes) {
        for (bool signedIn : {false, true}) {
            httplib::Request req;
            req.method = "POST";
            req.path = path;
            req.body = body;
            if (signedIn) req.set_header("Authorization", f.token());
            run(req);
        }
    }
    // The storage host: the input's lines as the fields of an upload form, and as an object's key.
    httplib::Request upload;
    upload.method = "POST";
    upload.path = "/oss";
    const char* fields[] = {"key", "policy", "OSSAccessKeyId", "signature", "success_action_status", "file"};
    std::size_t at = 0;
    for (const char* name : fields) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        upload.files.emplace(name, httplib::MultipartFormData{name, body.substr(at, end - at), "", ""});
        at = std::min(end + 1, body.size());
    }
    run(upload);
    httplib::Request get;
    get.method = "GET";
    get.path = "/oss/" + body.substr(0, body.find('\n'));
    run(get);
    // A page splices stored case text as it is only where reading and writing it again would give the
    // same: the input as such a text.
    std::string spliced;
    caseserver::appendStoredJson(spliced, body);
    const Json read = norvak::records::parseJsonText(body);
    if (spliced != (read.is_discarded() ? "null" : read.dump(-1, ' ', false, Json::error_handler_t::replace)))
        std::abort();
    std::string written;
    caseserver::appendJsonString(written, body);
    if (written != Json(body).dump(-1, ' ', false, Json::error_handler_t::replace)) std::abort();
    return 0;
}
