#include "server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "guarded_server.h"
#include "stored_json.h"
#include "records/account_text.h"
#include "records/case_list.h"
#include "records/json_read.h"
#include "records/user_info.h"

namespace caseserver {
namespace {

using norvak::records::Json;
using norvak::records::JsonReader;
using norvak::records::ReadError;

constexpr int kPbkdf2Iterations = 60000;
constexpr std::int64_t kCodeLifetimeMs = 10 * 60 * 1000;
// The app reads no reply over 32 MB. The largest case takes six bytes in JSON for each character of
// its texts (control characters) besides its inputs, so a page of the largest size stays far below
// that, and the few pages the workers hold at once stay small together.
constexpr std::int64_t kMaxPageRows = 50;
constexpr std::size_t kMaxCaseReplyBytes = kMaxCaseInfoBytes + 6 * (kMaxQuestionChars + kMaxJudgementChars) + 512;
constexpr std::size_t kMaxPageBytes = std::size_t{8} << 20;
static_assert(kMaxPageRows * kMaxCaseReplyBytes < kMaxPageBytes);
// Pages of one account built at once; its further page requests wait whole, holding no worker, so
// that an account that asks for large pages from many connections at once takes neither every worker
// nor every connection to the database from other users. Two lets the app's list and its export go
// side by side.
constexpr int kPageBuildsPerAccount = 2;
// Page requests of one account that may wait for those builds; beyond them one is answered at once
// that the server is busy. Enough for two app windows and an export or two besides, few enough that
// the account's own next page never waits behind more than a few seconds of builds.
constexpr int kPageRequestsWaitingPerAccount = 16;
constexpr const char* kBusy = "请求过多，请稍后再试";
// Downloads of uploaded objects from one client address served at once; its further downloads wait
// whole in the gatherer. Anyone may fetch an object without a session, and a picture is up to a few
// MB, so without this one address fetching one picture from many connections would take the workers
// and the machine's memory bandwidth from everyone else. The app fetches one avatar at a time.
constexpr int kDownloadsPerAddress = 2;
// Downloads served at once from all addresses together, as many as the store has connections to read
// objects with: a crowd from many addresses then holds that many workers and no more, none of them
// waiting for a reader, and the places go round the addresses that wait.
constexpr int kDownloadsAtOnce = CaseStore::kObjectReaders;
constexpr const char* kDownloads = "downloads";
constexpr const char* kCaseListPath = "/qeloCase/getQeloCaseList";
constexpr const char* kDestroyConfirmation = "确认注销账号";
constexpr const char* kUploadDir = "user/avatar/";
// What the app appends to an uploaded picture's address to ask for its avatar rendition.
constexpr const char* kAvatarStyle = "?x-oss-process=style/avatar";
constexpr const char* kTooManyTries = "尝试次数过多，请稍后再试";
const std::string kAccountTooLong = "账号过长，最多" + std::to_string(kMaxAccountChars) + "个字符";

std::int64_t systemNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> buf(bytes);
    if (RAND_bytes(buf.data(), static_cast<int>(bytes)) != 1) std::abort();
    return hex(buf.data(), bytes);
}

std::string randomCode() {
    unsigned char b[4];
    if (RAND_bytes(b, 4) != 1) std::abort();
    std::uint32_t v = (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    char out[8];
    std::snprintf(out, sizeof out, "%04u", v % 10000u);
    return out;
}

std::string pbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[32];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                      EVP_sha256(), sizeof out, out);
    return hex(out, sizeof out);
}

std::string hmacSha1Base64(const std::string& key, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), out, &len);
    return norvak::records::base64Encode(std::string(reinterpret_cast<char*>(out), len));
}

Json envelope(int code, const std::string& msg, Json data = nullptr) {
    Json j = Json::object();
    j["msg"] = msg;
    j["code"] = code;
    j["succeed"] = code == 200;
    j["data"] = std::move(data);
    return j;
}

void reply(httplib::Response& res, const Json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

void badRequest(httplib::Response& res, const std::string& why = "请求参数错误") { reply(res, envelope(400, why)); }

// A creation's own name for its case: empty (none), or up to the cap of letters, digits, "-" and "_".
bool isSaveKey(const std::string& key) {
    if (key.size() > norvak::records::kMaxSaveKeyChars) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
}

// The answer to a creation (data: the case id) or an update (data: 1), with the case's new time, or the
// case as it is stored when it changed since the client had it.
void replyCaseWrite(httplib::Response& res, const CaseStore::CaseWrite& w, bool creation) {
    using Outcome = CaseStore::CaseWrite::Outcome;
    switch (w.outcome) {
        case Outcome::Saved: {
            Json e = envelope(200, "保存成功", creation ? w.caseId : 1);
            e[norvak::records::kUpdatedTmKey] = w.updatedTm;
            return reply(res, e);
        }
        case Outcome::ChangedElsewhere:
            return reply(res, envelope(norvak::records::kCaseChangedCode, "案例已在别处修改", w.current->toJson()));
        case Outcome::Missing: return reply(res, envelope(404, "案例不存在"));
        case Outcome::Failed: break;
    }
    reply(res, envelope(500, "保存失败"));
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A decimal Content-Length, or nullopt for anything else (signs, spaces, overflow).
std::optional<std::uint64_t> contentLength(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

struct PasswordForm {
    std::string email, password, code;
};

std::optional<PasswordForm> readPasswordForm(const Json& body) {
    JsonReader r(body, nullptr);
    PasswordForm f;
    r.requiredString("email", f.email);
    r.requiredString("password", f.password);
    r.requiredString("emailCode", f.code);
    if (!r.ok()) return std::nullopt;
    return f;
}

norvak::records::UserInfo userInfo(const StoredUser& u, const std::string& token) {
    norvak::records::UserInfo info;
    info.userId = u.userId;
    info.userName = u.email;
    info.nickName = u.nickName;
    info.avatar = u.avatar;
    info.token = token;
    return info;
}

// Extensions an avatar's object key may end with after its ticket's key.
bool isPictureSuffix(const std::string& s) {
    return s.empty() || s == ".jpg" || s == ".jpeg" || s == ".png" || s == ".gif" || s == ".webp";
}

// The texts of a case within what the app's forms can send; the message for the first that is not.
std::optional<std::string> oversizedCaseText(const std::string& wenShi, const std::string& duanYu,
                                             std::size_t caseInfoBytes) {
    if (!norvak::records::utf16LengthWithin(wenShi, kMaxQuestionChars))
        return "所问之事过长，最多" + std::to_string(kMaxQuestionChars) + "字";
    if (!norvak::records::utf16LengthWithin(duanYu, kMaxJudgementChars))
        return "断语过长，最多" + std::to_string(kMaxJudgementChars) + "字";
    if (caseInfoBytes > kMaxCaseInfoBytes) return "案例数据过大";
    return std::nullopt;
}

// Room for the form fields around the picture in an upload.
constexpr std::size_t kUploadFormOverhead = 64 * 1024;

}  // namespace

struct RequestHandler::Impl {
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    using Open = std::function<void(const httplib::Request&, const Json&, httplib::Response&)>;
    using Guarded = std::function<void(std::int64_t userId, const Json&, httplib::Response&)>;

    CaseStore& store;
    ServerConfig cfg;
    // The upload form is signed with a secret that lives only as long as this process.
    const std::string ossSecret = randomHex(32);
    const std::string ossAccessId = "local-" + randomHex(4);
    std::map<std::string, Handler> posts;  // path → route
    std::set<std::string> signedIn;        // paths that need a live session
    // Wrong passwords per account and client address together, per account and per client address;
    // registration and reset codes asked for per client address.
    mutable FailureLock addressLock, accountLock, clientLock;
    mutable RateLimit clientCodes, clientResetCodes;

    Impl(CaseStore& s, ServerConfig c)
        : store(s),
          cfg(std::move(c)),
          addressLock(cfg.addressSignIn, cfg.throttleBound),
          accountLock(cfg.accountSignIn, cfg.throttleBound),
          clientLock(cfg.clientSignIn, cfg.throttleBound),
          clientCodes(cfg.maxCodeRequestsPerClientPerHour, 60 * 60 * 1000, cfg.throttleBound),
          clientResetCodes(cfg.maxCodeRequestsPerClientPerHour, 60 * 60 * 1000, cfg.throttleBound) {
        addRoutes();
    }

    void log(const std::string& line) const {
        if (cfg.log) cfg.log(line);
    }

    // Every route reads the time here, so that tests can move it on instead of waiting.
    std::int64_t nowMs() const { return cfg.clock ? cfg.clock() : systemNowMs(); }

    std::optional<std::int64_t> sessionOf(const httplib::Request& req) const {
        const std::string token = req.get_header_value("Authorization");
        return token.empty() ? std::nullopt : store.sessionUser(token, nowMs());
    }

    // Shared frame of every JSON endpoint: the body must be a JSON object (of bounded depth).
    void open(const char* path, Open handler) {
        posts[path] = [handler](const httplib::Request& req, httplib::Response& res) {
            Json body = norvak::records::parseJsonText(req.body);
            if (body.is_discarded() || !body.is_object()) return badRequest(res);
            handler(req, body, res);
        };
    }

    // Signed-in endpoints also need a token that names a live session.
    void guarded(const char* path, Guarded handler) {
        signedIn.insert(path);
        posts[path] = [this, handler](const httplib::Request& req, httplib::Response& res) {
            auto user = sessionOf(req);
            if (!user) return reply(res, envelope(401, "登录已失效，请重新登录"));
            Json body = norvak::records::parseJsonText(req.body);
            if (body.is_discarded() || !body.is_object()) return badRequest(res);
            handler(*user, body, res);
        };
    }

    // Signing in also makes the client's address one the account knows.
    std::string startSession(std::int64_t userId, const std::string& address) {
        std::string token = randomHex(32);
        const std::int64_t now = nowMs();
        store.addSession(token, userId, now, now + cfg.sessionLifetimeMs, cfg.maxSessionsPerUser);
        store.rememberAddress(userId, address, now, cfg.maxKnownAddressesPerUser);
        return token;
    }

    static std::string addressKey(std::int64_t userId, const std::string& address) {
        return std::to_string(userId) + ' ' + address;
    }

    bool refuseBeforeBody(const httplib::Request& req, httplib::Response& res) const {
        auto refuse = [&](int status, const char* why) {
            reply(res, envelope(status, why), status);
            closeConnectionAfterReply();
            return true;
        };
        // Whatever the path, a body must say its length up front: a chunked one could be endless, and
        // one compressed on the wire could expand far beyond what was sent.
        if (req.has_header("Transfer-Encoding")) return refuse(411, "请求须注明长度");
        const std::string encoding = req.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") return refuse(415, "不支持的内容编码");
        std::uint64_t length = 0;
        if (req.has_header("Content-Length")) {
            auto n = contentLength(req.get_header_value("Content-Length"));
            if (!n) return refuse(400, "请求参数错误");
            length = *n;
        }
        if (req.method == "POST" && signedIn.count(req.path) && !sessionOf(req)) {
            reply(res, envelope(401, "登录已失效，请重新登录"));
            if (length > 0) closeConnectionAfterReply();
            return true;
        }
        if (length > bodyCap(req.method, req.path)) return refuse(413, "请求内容过大");
        return false;
    }

    // Each route takes the body its fields can need and no more, so that a stranger's oversized field
    // costs nothing beyond its head.
    std::size_t bodyCap(const std::string& method, const std::string& path) const {
        if (method == "POST" && path == "/oss") return cfg.maxAvatarBytes + kUploadFormOverhead;
        if (method == "POST" && startsWith(path, "/qeloCase/") && posts.count(path)) return kMaxCaseBodyBytes;
        return kMaxAccountBodyBytes;
    }

    bool route(const httplib::Request& req, httplib::Response& res) const {
        if (req.method == "POST") {
            if (req.path == "/oss") {
                upload(req, res);
                return true;
            }
            auto it = posts.find(req.path);
            if (it == posts.end()) return false;
            it->second(req, res);
            return true;
        }
        if (req.method == "GET" && startsWith(req.path, "/oss/") && req.path.size() > 5) {
            download(req.path.substr(5), res);
            return true;
        }
        return false;
    }

    // The storage host: a form upload checked against its ticket: the signed policy names the one key
    // it may write, the ticket is used once by a user who still exists, and the file is a picture of
    // bounded size.
    void upload(const httplib::Request& req, httplib::Response& res) const {
        auto field = [&](const char* name) {
            return req.has_file(name) ? req.get_file_value(name).content : std::string();
        };
        const std::string key = field("key"), policy = field("policy"), signature = field("signature");
        const std::string expected = hmacSha1Base64(ossSecret, policy);
        bool signedOk = !policy.empty() && field("OSSAccessKeyId") == ossAccessId &&
                        signature.size() == expected.size() &&
                        CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
        std::string keyPrefix;
        if (signedOk) {
            auto raw = norvak::records::base64Decode(policy);
            Json decoded = raw ? norvak::records::parseJsonText(*raw) : Json();
            signedOk = decoded.is_object() && decoded.contains("expiration") &&
                       decoded["expiration"].is_number_integer() &&
                       decoded["expiration"].get<std::int64_t>() >= nowMs() / 1000 &&
                       decoded.contains("conditions") && decoded["conditions"].is_array();
            if (signedOk)
                for (const auto& c : decoded["conditions"])
                    if (c.is_array() && c.size() == 3 && c[0] == "starts-with" && c[1] == "$key" && c[2].is_string())
                        keyPrefix = c[2].get<std::string>();
        }
        if (!signedOk || !startsWith(keyPrefix, kUploadDir) || keyPrefix.size() == std::strlen(kUploadDir)) {
            res.status = 403;
            return;
        }
        if (!startsWith(key, keyPrefix) || !isPictureSuffix(key.substr(keyPrefix.size())) || !req.has_file("file")) {
            res.status = 400;
            return;
        }
        const std::string& bytes = req.get_file_value("file").content;
        if (bytes.empty() || bytes.size() > cfg.maxAvatarBytes) {
            res.status = 413;
            return;
        }
        if (imageContentType(bytes).empty()) {
            res.status = 415;
            return;
        }
        const std::string ticketKey = keyPrefix.substr(std::strlen(kUploadDir));
        if (store.storeUpload(ticketKey, key, bytes, nowMs()) != CaseStore::UploadResult::Stored) {
            res.status = 403;
            return;
        }
        res.status = field("success_action_status") == "200" ? 200 : 204;
    }

    void download(const std::string& key, httplib::Response& res) const {
        auto bytes = store.object(key);
        if (!bytes) {
            res.status = 404;
            return;
        }
        // Served as what the bytes are, never as what a name claims; anything that is not a picture
        // (kept from before uploads were checked) only as a download.
        std::string type = imageContentType(*bytes);
        if (type.empty()) {
            type = "application/octet-stream";
            res.set_header("Content-Disposition", "attachment");
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_content(*bytes, type.c_str());
    }

    // An avatar may only be a picture this user uploaded here, by the address the app makes of it (or
    // the one already stored): never another user's object, a local file or any other text.
    bool isOwnAvatar(std::int64_t uid, const std::string& avatar) const {
        auto user = store.userById(uid);
        if (user && !avatar.empty() && avatar == user->avatar) return true;
        const std::string prefix = cfg.uploadBase + "/oss/";
        if (!startsWith(avatar, prefix)) return false;
        std::string key = avatar.substr(prefix.size());
        const std::string style = kAvatarStyle;
        if (key.size() > style.size() && key.compare(key.size() - style.size(), style.size(), style) == 0)
            key.resize(key.size() - style.size());
        return startsWith(key, kUploadDir) && store.objectOwnedBy(key, uid);
    }

    void replyCasePage(const CaseQuery& q, httplib::Response& res) const;
    void addRoutes();
};

// The page's records are written as they are read, never held as a page of records, and the page
// ends before it passes the bound in bytes. Only cases saved before the texts were capped can reach
// that bound: a page read on from a case then ends early and says how many pages are left, while a
// page by number, whose successors would skip what it left out, is refused instead.
void RequestHandler::Impl::replyCasePage(const CaseQuery& q, httplib::Response& res) const {
    const bool readOn = q.byCaseId && q.afterCaseId;
    // The page's head holds only numbers before "list", and the envelope ends with its "data": the
    // reply is the envelope up to its data, the page up to its empty list, the records, the rest of the
    // page. The head is written from the counts, for the page the counts promise; the cases of one
    // moment fill it unless a page of oversized ones ends early.
    const auto pageText = [&](const CaseCounts& counts, std::int64_t taken, bool full) {
        norvak::records::CasePage page;
        page.pageNo = q.pageNo;
        page.rowCntPerPage = q.pageSize;
        page.totalRowCount = counts.totalRowCount;
        // Read on from a case or cut short: the pages before this one, this one, and those that the
        // cases after it fill.
        const std::int64_t rest = counts.fromPageStart - taken;
        page.totalPage = full || readOn ? (q.pageNo - 1) + (taken > 0 ? 1 : 0) + (rest + q.pageSize - 1) / q.pageSize
                                        : (counts.totalRowCount + q.pageSize - 1) / q.pageSize;
        page.order = Json{{"createdTm", q.order}};
        page.condition = Json{{"dataType", q.dataType}, {"wenShi", q.search}};
        if (q.afterCaseId) page.condition["lastCaseId"] = *q.afterCaseId;
        std::string data = page.toJson().dump(-1, ' ', false, Json::error_handler_t::replace);
        std::string head = envelope(200, "ok").dump();
        head.resize(head.size() - std::strlen("null}"));
        const std::string emptyList = "\"list\":[]";
        const std::size_t listAt = data.find(emptyList) + emptyList.size() - 1;
        return std::pair{head.append(data, 0, listAt), data.substr(listAt) + "}"};
    };
    const std::string recordHead = "{\"pageNo\":" + std::to_string(q.pageNo) +
                                   ",\"pageSize\":" + std::to_string(q.pageSize) + ",\"caseId\":";
    std::string text;
    std::size_t headBytes = 0;
    std::int64_t promised = 0, taken = 0;
    bool full = false;
    const CaseCounts counts = store.listCases(
        q,
        [&](const CaseCounts& c) {
            promised = std::min(q.pageSize, c.fromPageStart);
            text = pageText(c, promised, false).first;
            headBytes = text.size();
        },
        [&](const StoredCase& c) {
            // As the case's record writes it: its fields in their order, "viewInfo" null and "isFlag" 0.
            const std::size_t start = text.size();
            if (taken > 0) text += ',';
            text.append(recordHead).append(std::to_string(c.caseId));
            text.append(",\"userId\":").append(std::to_string(c.userId));
            text.append(",\"dataType\":").append(std::to_string(c.dataType));
            text.append(",\"wenShi\":");
            appendJsonString(text, c.wenShi);
            text.append(",\"duanYu\":");
            appendJsonString(text, c.duanYu);
            text.append(",\"viewInfo\":null,\"caseInfo\":");
            if (c.caseInfo) appendStoredJson(text, *c.caseInfo);
            else text.append("null");
            text.append(",\"createdTm\":").append(std::to_string(c.createdTm));
            text.append(",\"updatedTm\":").append(std::to_string(c.updatedTm));
            text.append(",\"isFlag\":0}");
            if (taken > 0 && text.size() - headBytes > kMaxPageBytes) {
                text.resize(start);
                full = true;
                return false;
            }
            ++taken;
            return true;
        });
    if (full && !(q.byCaseId && (readOn || q.pageNo == 1)))
        return reply(res, envelope(500, "本页案例数据过大，请减少每页条数"));
    auto [head, tail] = pageText(counts, taken, full);
    if (full || taken != promised) text.replace(0, headBytes, head);
    text.append(tail);
    res.status = 200;
    res.body = std::move(text);
    res.set_header("Content-Type", "application/json; charset=utf-8");
}

void RequestHandler::Impl::addRoutes() {
    open("/userCenter/sendEmailCode", [this](const httplib::Request& req, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string email, emailEn;
        int optType = 0;
        r.requiredString("email", email);
        r.requiredString("emailEn", emailEn);
        r.requiredInt("optType", optType);
        if (!r.ok() || (optType != 1 && optType != 3)) return badRequest(res);
        if (!norvak::records::isValidEmail(email)) return reply(res, envelope(400, "邮箱格式不正确"));
        auto decrypted = norvak::records::decryptStoredValue(emailEn, cfg.emailKey);
        if (!decrypted || *decrypted != email) return reply(res, envelope(400, "邮箱校验失败"));
        const auto user = store.userByEmail(email);
        if (optType == 1 && user) return reply(res, envelope(400, "该邮箱已注册"));
        if (optType == 3 && !user) return reply(res, envelope(400, "该邮箱尚未注册"));
        const std::string& client = req.remote_addr;
        const std::int64_t now = nowMs();
        // Per client as well as per mail address: one client must not mail codes to any number of
        // strangers. Registration codes and reset codes count apart, so that codes for addresses without
        // an account never keep a client's users from a reset. An address the account knows asks within
        // a budget of its own, which strangers asking for the same account can't use up; all other
        // addresses together also share one, which no new address or new mail address renews.
        const bool known = user && store.knowsAddress(user->userId, client);
        RateLimit& perClient = optType == 1 ? clientCodes : clientResetCodes;
        if ((!known && !perClient.allow(client, now)) ||
            !store.allowCodeRequest(email, optType, known ? client : CaseStore::kStrangersBudget, now, cfg.codeResendIntervalMs,
                                    cfg.maxCodeRequestsPerHour, {cfg.maxStrangerCodeRequests, cfg.strangerCodeWindowMs}))
            return reply(res, envelope(400, "验证码发送过于频繁，请稍后再试"));
        std::string code = randomCode();
        store.putCode(email, optType, client, code, now, now + kCodeLifetimeMs);
        log("verification code " + code + " for " + norvak::records::maskAccountForLog(email) + " optType " +
            std::to_string(optType));
        reply(res, envelope(200, "发送成功", 1));
    });

    open("/userCenter/emailCodePwdReg", [this](const httplib::Request& req, const Json& body, httplib::Response& res) {
        auto f = readPasswordForm(body);
        if (!f) return badRequest(res);
        if (!norvak::records::isValidEmail(f->email)) return reply(res, envelope(400, "邮箱格式不正确"));
        if (!norvak::records::isValidPassword(f->password)) return reply(res, envelope(400, "密码格式不正确"));
        if (store.userByEmail(f->email)) return reply(res, envelope(400, "该邮箱已注册"));
        if (!store.takeCode(f->email, 1, req.remote_addr, f->code, nowMs(), cfg.maxWrongCodeTries))
            return reply(res, envelope(400, "验证码错误或已过期"));
        auto id = store.createUser(f->email, hashPassword(f->password));
        if (!id) return reply(res, envelope(500, "注册失败"));
        std::string token = startSession(*id, req.remote_addr);
        reply(res, envelope(200, "注册成功", userInfo(*store.userById(*id), token).toJson()));
    });

    open("/userCenter/emailPwdLogin", [this](const httplib::Request& req, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string email, password;
        r.requiredString("password", password);
        r.requiredString("email", email);
        if (!r.ok()) return badRequest(res);
        if (email.size() > kMaxAccountChars) return reply(res, envelope(400, kAccountTooLong));
        // Locked keys are refused before the password is even looked at, the right one included: a
        // guesser learns nothing while the lock lasts. Only accounts that exist are counted, by their
        // id, so names that match nothing neither take memory nor lock anyone. An address the account
        // knows is held by its own count alone: strangers elsewhere can't keep the owner out, and an
        // owner at a new address gets in by a reset, which makes the address known.
        const std::string& client = req.remote_addr;
        const std::int64_t now = nowMs();
        const auto user = store.userByEmail(email);
        const std::string pair = user ? addressKey(user->userId, client) : std::string();
        const std::string account = user ? std::to_string(user->userId) : std::string();
        const bool known = user && store.knowsAddress(user->userId, client);
        if ((user && addressLock.lockedFor(pair, now) > 0) ||
            (!known && ((user && accountLock.lockedFor(account, now) > 0) || clientLock.lockedFor(client, now) > 0)))
            return reply(res, envelope(400, kTooManyTries));
        if (!user) return reply(res, envelope(400, "邮箱或密码错误"));
        if (!verifyPassword(password, user->passwordHash)) {
            addressLock.failed(pair, now);
            if (!known) {
                accountLock.failed(account, now);
                clientLock.failed(client, now);
            }
            return reply(res, envelope(400, "邮箱或密码错误"));
        }
        addressLock.clear(pair);
        std::string token = startSession(user->userId, client);
        reply(res, envelope(200, "登录成功", userInfo(*user, token).toJson()));
    });

    open("/userCenter/emailCodeResetPwd", [this](const httplib::Request& req, const Json& body, httplib::Response& res) {
        auto f = readPasswordForm(body);
        if (!f) return badRequest(res);
        if (f->email.size() > kMaxAccountChars) return reply(res, envelope(400, kAccountTooLong));
        if (!norvak::records::isValidPassword(f->password)) return reply(res, envelope(400, "密码格式不正确"));
        auto user = store.userByEmail(f->email);
        if (!user) return reply(res, envelope(400, "该邮箱尚未注册"));
        const std::string& client = req.remote_addr;
        const std::int64_t now = nowMs();
        if (!store.takeCode(f->email, 3, client, f->code, now, cfg.maxWrongCodeTries))
            return reply(res, envelope(400, "验证码错误或已过期"));
        store.setPassword(user->userId, hashPassword(f->password));
        // A new password ends every session, the one that may have been taken over included. Known
        // addresses stay: each is still held by its own count. The address that just proved it holds
        // the mailbox is known from now on.
        store.dropSessions(user->userId);
        store.rememberAddress(user->userId, client, now, cfg.maxKnownAddressesPerUser);
        addressLock.clear(addressKey(user->userId, client));
        reply(res, envelope(200, "重置成功", 1));
    });

    guarded("/userCenter/isLogin", [](std::int64_t, const Json&, httplib::Response& res) {
        reply(res, envelope(200, "已登录", 1));
    });

    guarded("/userCenter/destroyUser", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string confirmation;
        r.requiredString("emailCode", confirmation);
        if (!r.ok()) return badRequest(res);
        if (confirmation != kDestroyConfirmation) return reply(res, envelope(200, "确认文字不符", 0));
        reply(res, envelope(200, "注销成功", store.deleteUser(uid) ? 1 : 0));
    });

    guarded("/userCenter/updateUserInfo", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string avatar;
        r.requiredString("avatar", avatar);
        if (!r.ok()) return badRequest(res);
        if (!isOwnAvatar(uid, avatar)) return reply(res, envelope(400, "头像地址无效"));
        reply(res, envelope(200, "修改成功", store.setAvatar(uid, avatar) ? 1 : 0));
    });

    guarded("/config/getOssTicker", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string dir;
        r.requiredString("dir", dir);
        if (!r.ok() || dir != kUploadDir) return badRequest(res);
        const std::int64_t expire = nowMs() / 1000 + 600;
        const std::string key = randomHex(8);
        if (!store.addUploadTicket(key, uid, expire * 1000)) return reply(res, envelope(500, "获取上传凭证失败"));
        Json policy = Json::object();
        policy["expiration"] = expire;
        policy["conditions"] = Json::array({Json::array({"starts-with", "$key", dir + key}),
                                            Json::array({"content-length-range", 1, cfg.maxAvatarBytes})});
        norvak::records::OssTicket t;
        t.accessId = ossAccessId;
        t.policy = norvak::records::base64Encode(policy.dump());
        t.signature = hmacSha1Base64(ossSecret, t.policy);
        t.host = cfg.uploadBase + "/oss";
        t.expire = std::to_string(expire);
        t.bucket = "local";
        t.dir = dir;
        t.keys = {key};
        t.defaultStyle = "?x-oss-process=style/avatar";
        reply(res, envelope(200, "ok", t.toJson()));
    });

    guarded(kCaseListPath, [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        ReadError err;
        auto q = norvak::records::CaseListQuery::fromJson(body, &err);
        if (!q) return badRequest(res);
        // SQLite's LIKE ends a pattern at U+0000, which would turn the search into "everything".
        if (q->wenShi.find('\0') != std::string::npos) return badRequest(res);
        // The export reads on from the last case it has ("lastCaseId", beside the keys of every listing),
        // which needs an order that a save can't change: the export's, by creation.
        std::optional<std::int64_t> lastCaseId;
        if (auto last = body.find("lastCaseId"); last != body.end() && !last->is_null()) {
            lastCaseId = norvak::records::jsonInteger(*last);
            if (!lastCaseId) return badRequest(res);
        }
        const bool byCaseId = q->isExport && q->createdTm != 2;
        if (lastCaseId && !byCaseId) return badRequest(res);
        // A larger page is served in pages of the largest size, which the page says.
        const std::int64_t rows = std::min<std::int64_t>(q->pageSize, kMaxPageRows);
        replyCasePage(CaseQuery{uid, q->dataType, q->wenShi, q->createdTm, q->pageNo, rows, byCaseId, lastCaseId}, res);
    });

    guarded("/qeloCase/insertQeloCase", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        int dataType = 0;
        std::string wenShi, duanYu, saveKey;
        r.requiredInt("dataType", dataType, 0, 6);
        r.optionalString("wenShi", wenShi, "");
        r.optionalString("duanYu", duanYu, "");
        r.optionalString(norvak::records::kSaveKeyKey, saveKey, "");
        const Json* info = r.find("caseInfo");
        if (!r.ok() || (info && !info->is_object()) || (!info && dataType != 0) || !isSaveKey(saveKey))
            return badRequest(res);
        const std::string infoText = info ? info->dump() : std::string();
        if (auto why = oversizedCaseText(wenShi, duanYu, infoText.size())) return reply(res, envelope(400, *why));
        replyCaseWrite(res, store.insertCase(uid, dataType, wenShi, duanYu, infoText, nowMs(), saveKey), true);
    });

    guarded("/qeloCase/updateQeloCase", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::int64_t caseId = 0;
        std::string wenShi, duanYu;
        r.requiredInt("caseId", caseId);
        r.optionalString("wenShi", wenShi, "");
        r.optionalString("duanYu", duanYu, "");
        if (!r.ok()) return badRequest(res);
        // The time of the case as the client last had it: the update is written over that state only.
        std::optional<std::int64_t> expectedTm;
        if (auto t = body.find(norvak::records::kUpdatedTmKey); t != body.end() && !t->is_null()) {
            expectedTm = norvak::records::jsonInteger(*t);
            if (!expectedTm) return badRequest(res);
        }
        if (auto why = oversizedCaseText(wenShi, duanYu, 0)) return reply(res, envelope(400, *why));
        replyCaseWrite(res, store.updateCase(uid, caseId, wenShi, duanYu, nowMs(), expectedTm), false);
    });

    guarded("/qeloCase/deleteQeloCaseBatch", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        const auto ids = body.find("caseIds");
        if (ids == body.end() || !ids->is_array()) return badRequest(res);
        if (ids->size() > cfg.maxBatchIds)
            return reply(res, envelope(400, "一次最多删除" + std::to_string(cfg.maxBatchIds) + "条案例"));
        std::vector<std::int64_t> list;
        for (const auto& v : *ids) {
            auto n = norvak::records::jsonInteger(v);
            if (!n) return badRequest(res);
            list.push_back(*n);
        }
        reply(res, envelope(200, "删除成功", store.deleteCases(uid, list)));
    });

    guarded("/qeloCase/getQeloCaseById", [this](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::int64_t caseId = 0;
        r.requiredInt("caseId", caseId);
        if (!r.ok()) return badRequest(res);
        auto rec = store.caseById(uid, caseId);
        if (!rec) return reply(res, envelope(404, "案例不存在"));
        reply(res, envelope(200, "ok", rec->toJson()));
    });
}

RequestHandler::RequestHandler(CaseStore& store, ServerConfig config)
    : impl_(std::make_shared<Impl>(store, std::move(config))) {}

bool RequestHandler::refuseBeforeBody(const httplib::Request& req, httplib::Response& res) const {
    return impl_->refuseBeforeBody(req, res);
}

std::size_t RequestHandler::bodyCap(const std::string& method, const std::string& path) const {
    return impl_->bodyCap(method, path);
}

bool RequestHandler::route(const httplib::Request& req, httplib::Response& res) const {
    return impl_->route(req, res);
}

void RequestHandler::handle(const httplib::Request& req, httplib::Response& res) const {
    if (refuseBeforeBody(req, res)) return;
    if (!route(req, res)) res.status = 404;
}

void RequestHandler::installOn(httplib::Server& server) const {
    auto impl = impl_;
    server.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
        impl->log(req.method + " " + req.path + " -> " + std::to_string(res.status));
    });
    // The early checks run on the headers alone: before httplib reads the body, and before it sends
    // "100 Continue" to a client that waits for one.
    server.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
        return impl->refuseBeforeBody(req, res) ? httplib::Server::HandlerResponse::Handled
                                                : httplib::Server::HandlerResponse::Unhandled;
    });
    auto continueCheck = [impl](const httplib::Request& req, httplib::Response& res) {
        return impl->refuseBeforeBody(req, res) ? res.status : 100;
    };
    server.set_expect_100_continue_handler(continueCheck);
    // Our own server answers "100 Continue" itself, so that no worker waits on the body.
    if (auto* guarded = dynamic_cast<GuardedServer*>(&server)) {
        guarded->setContinueCheck(continueCheck);
        // A body longer than its route takes is not even gathered.
        guarded->setBodyCap(
            [impl](const std::string& method, const std::string& path) { return impl->bodyCap(method, path); });
        // Page builds take their turns per account, downloads per client address. A page request
        // without a live session has none: it is refused at once.
        guarded->setTurns([impl](const httplib::Request& head) -> std::optional<GuardedServer::Turn> {
            GuardedServer::Turn turn;
            if ((head.method == "GET" || head.method == "HEAD") && startsWith(head.path, "/oss/")) {
                turn.key = "downloads from " + head.remote_addr;
                turn.limit = kDownloadsPerAddress;
                turn.pool = kDownloads;
                turn.poolLimit = kDownloadsAtOnce;
                return turn;
            }
            if (head.method != "POST" || head.path != kCaseListPath) return std::nullopt;
            const auto user = impl->sessionOf(head);
            if (!user) return std::nullopt;
            turn.key = "pages of " + std::to_string(*user);
            turn.limit = kPageBuildsPerAccount;
            turn.maxWaiting = kPageRequestsWaitingPerAccount;
            return turn;
        });
        guarded->setBusyReply(envelope(503, kBusy).dump(), std::chrono::seconds(1));
    }
    server.set_payload_max_length(
        std::max({kMaxAccountBodyBytes, kMaxCaseBodyBytes, impl->cfg.maxAvatarBytes + kUploadFormOverhead}));
    for (const auto& [path, handler] : impl->posts)
        server.Post(path, [impl, handler = handler](const httplib::Request& req, httplib::Response& res) {
            handler(req, res);
        });
    server.Post("/oss", [impl](const httplib::Request& req, httplib::Response& res) { impl->upload(req, res); });
    server.Get(R"(/oss/(.+))", [impl](const httplib::Request& req, httplib::Response& res) {
        impl->download(req.path.substr(5), res);
    });
}

void installRoutes(httplib::Server& server, CaseStore& store, const ServerConfig& config) {
    RequestHandler(store, config).installOn(server);
}

std::string hashPassword(const std::string& password) {
    std::string salt = randomHex(16);
    return "pbkdf2-sha256$" + std::to_string(kPbkdf2Iterations) + "$" + salt + "$" +
           pbkdf2(password, salt, kPbkdf2Iterations);
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    auto a = stored.find('$'), b = stored.find('$', a + 1), c = stored.find('$', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos) return false;
    if (stored.substr(0, a) != "pbkdf2-sha256") return false;
    int iterations = std::atoi(stored.substr(a + 1, b - a - 1).c_str());
    if (iterations < 1000) return false;
    std::string expected = stored.substr(c + 1);
    std::string actual = pbkdf2(password, stored.substr(b + 1, c - b - 1), iterations);
    return expected.size() == actual.size() && CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
}

std::string imageContentType(const std::string& b) {
    auto has = [&](std::size_t at, std::string_view magic) {
        return b.size() >= at + magic.size() && b.compare(at, magic.size(), magic) == 0;
    };
    if (has(0, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (has(0, "\xff\xd8\xff")) return "image/jpeg";
    if (has(0, "GIF87a") || has(0, "GIF89a")) return "image/gif";
    if (has(0, "RIFF") && has(8, "WEBP")) return "image/webp";
    return "";
}

}  // namespace caseserver
