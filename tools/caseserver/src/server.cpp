#include "server.h"

#include <chrono>
#include <cstdio>

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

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
constexpr std::int64_t kMaxPageSize = 100000;
constexpr const char* kDestroyConfirmation = "确认注销账号";
constexpr const char* kUploadDir = "user/avatar/";

std::int64_t nowMs() {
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

void reply(httplib::Response& res, const Json& body) {
    res.status = 200;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void badRequest(httplib::Response& res, const std::string& why = "请求参数错误") { reply(res, envelope(400, why)); }

// Shared frame of every JSON endpoint: the body must be a JSON object; signed-in endpoints also need a
// token that names a live session.
class Api {
public:
    Api(httplib::Server& s, CaseStore& store) : s_(s), store_(store) {}

    using Open = std::function<void(const Json&, httplib::Response&)>;
    using Guarded = std::function<void(std::int64_t userId, const Json&, httplib::Response&)>;

    void open(const char* path, Open handler) {
        s_.Post(path, [handler](const httplib::Request& req, httplib::Response& res) {
            Json body = Json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) return badRequest(res);
            handler(body, res);
        });
    }

    void guarded(const char* path, Guarded handler) {
        s_.Post(path, [store = &store_, handler](const httplib::Request& req, httplib::Response& res) {
            const std::string token = req.get_header_value("Authorization");
            auto user = token.empty() ? std::nullopt : store->sessionUser(token);
            if (!user)
                return reply(res, envelope(401, "登录已失效，请重新登录"));
            Json body = Json::parse(req.body, nullptr, false);
            if (body.is_discarded() || !body.is_object()) return badRequest(res);
            handler(*user, body, res);
        });
    }

private:
    httplib::Server& s_;
    CaseStore& store_;
};

norvak::records::UserInfo userInfo(const StoredUser& u, const std::string& token) {
    norvak::records::UserInfo info;
    info.userId = u.userId;
    info.userName = u.email;
    info.nickName = u.nickName;
    info.avatar = u.avatar;
    info.token = token;
    return info;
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

}  // namespace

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

void installRoutes(httplib::Server& server, CaseStore& store, const ServerConfig& cfg) {
    auto api = std::make_shared<Api>(server, store);
    // The upload form is signed with a secret that lives only as long as this process.
    auto ossSecret = std::make_shared<std::string>(randomHex(32));
    auto ossAccessId = std::make_shared<std::string>("local-" + randomHex(4));

    server.set_logger([log = cfg.log](const httplib::Request& req, const httplib::Response& res) {
        if (log) log(req.method + " " + req.path + " -> " + std::to_string(res.status));
    });

    api->open("/userCenter/sendEmailCode", [&store, cfg](const Json& body, httplib::Response& res) {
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
        bool exists = store.userByEmail(email).has_value();
        if (optType == 1 && exists) return reply(res, envelope(400, "该邮箱已注册"));
        if (optType == 3 && !exists) return reply(res, envelope(400, "该邮箱尚未注册"));
        std::string code = randomCode();
        store.putCode(email, optType, code, nowMs() + kCodeLifetimeMs);
        if (cfg.log)
            cfg.log("verification code " + code + " for " + norvak::records::maskAccount(email) +
                    " optType " + std::to_string(optType));
        reply(res, envelope(200, "发送成功", 1));
    });

    api->open("/userCenter/emailCodePwdReg", [&store](const Json& body, httplib::Response& res) {
        auto f = readPasswordForm(body);
        if (!f) return badRequest(res);
        if (!norvak::records::isValidEmail(f->email)) return reply(res, envelope(400, "邮箱格式不正确"));
        if (!norvak::records::isValidPassword(f->password)) return reply(res, envelope(400, "密码格式不正确"));
        if (store.userByEmail(f->email)) return reply(res, envelope(400, "该邮箱已注册"));
        if (!store.takeCode(f->email, 1, f->code, nowMs())) return reply(res, envelope(400, "验证码错误或已过期"));
        auto id = store.createUser(f->email, hashPassword(f->password));
        if (!id) return reply(res, envelope(500, "注册失败"));
        std::string token = randomHex(32);
        store.addSession(token, *id, nowMs());
        reply(res, envelope(200, "注册成功", userInfo(*store.userById(*id), token).toJson()));
    });

    api->open("/userCenter/emailPwdLogin", [&store](const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string email, password;
        r.requiredString("password", password);
        r.requiredString("email", email);
        if (!r.ok()) return badRequest(res);
        auto user = store.userByEmail(email);
        if (!user || !verifyPassword(password, user->passwordHash))
            return reply(res, envelope(400, "邮箱或密码错误"));
        std::string token = randomHex(32);
        store.addSession(token, user->userId, nowMs());
        reply(res, envelope(200, "登录成功", userInfo(*user, token).toJson()));
    });

    api->open("/userCenter/emailCodeResetPwd", [&store](const Json& body, httplib::Response& res) {
        auto f = readPasswordForm(body);
        if (!f) return badRequest(res);
        if (!norvak::records::isValidPassword(f->password)) return reply(res, envelope(400, "密码格式不正确"));
        auto user = store.userByEmail(f->email);
        if (!user) return reply(res, envelope(400, "该邮箱尚未注册"));
        if (!store.takeCode(f->email, 3, f->code, nowMs())) return reply(res, envelope(400, "验证码错误或已过期"));
        store.setPassword(user->userId, hashPassword(f->password));
        store.dropSessions(user->userId);
        reply(res, envelope(200, "重置成功", 1));
    });

    api->guarded("/userCenter/isLogin", [](std::int64_t, const Json&, httplib::Response& res) {
        reply(res, envelope(200, "已登录", 1));
    });

    api->guarded("/userCenter/destroyUser", [&store](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string confirmation;
        r.requiredString("emailCode", confirmation);
        if (!r.ok()) return badRequest(res);
        if (confirmation != kDestroyConfirmation) return reply(res, envelope(200, "确认文字不符", 0));
        reply(res, envelope(200, "注销成功", store.deleteUser(uid) ? 1 : 0));
    });

    api->guarded("/userCenter/updateUserInfo", [&store](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string avatar;
        r.requiredString("avatar", avatar);
        if (!r.ok()) return badRequest(res);
        reply(res, envelope(200, "修改成功", store.setAvatar(uid, avatar) ? 1 : 0));
    });

    api->guarded("/config/getOssTicker", [cfg, ossSecret, ossAccessId](std::int64_t, const Json& body,
                                                                       httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::string dir;
        r.requiredString("dir", dir);
        if (!r.ok() || dir != kUploadDir) return badRequest(res);
        std::int64_t expire = nowMs() / 1000 + 600;
        Json policy = Json::object();
        policy["expiration"] = expire;
        policy["conditions"] = Json::array({Json::array({"starts-with", "$key", dir})});
        norvak::records::OssTicket t;
        t.accessId = *ossAccessId;
        t.policy = norvak::records::base64Encode(policy.dump());
        t.signature = hmacSha1Base64(*ossSecret, t.policy);
        t.host = cfg.uploadBase + "/oss";
        t.expire = std::to_string(expire);
        t.bucket = "local";
        t.dir = dir;
        t.keys = {randomHex(8)};
        t.defaultStyle = "?x-oss-process=style/avatar";
        reply(res, envelope(200, "ok", t.toJson()));
    });

    // The storage host: a form upload checked against the ticket's policy and signature.
    server.Post("/oss", [&store, ossSecret, ossAccessId](const httplib::Request& req, httplib::Response& res) {
        auto field = [&](const char* name) {
            return req.has_file(name) ? req.get_file_value(name).content : std::string();
        };
        std::string key = field("key"), policy = field("policy"), signature = field("signature");
        bool signedOk = !policy.empty() && field("OSSAccessKeyId") == *ossAccessId &&
                        signature == hmacSha1Base64(*ossSecret, policy);
        Json decoded;
        if (signedOk) {
            auto raw = norvak::records::base64Decode(policy);
            decoded = raw ? Json::parse(*raw, nullptr, false) : Json();
            signedOk = decoded.is_object() && decoded.contains("expiration") &&
                       decoded["expiration"].is_number_integer() &&
                       decoded["expiration"].get<std::int64_t>() >= nowMs() / 1000;
        }
        if (!signedOk) {
            res.status = 403;
            return;
        }
        if (key.rfind(kUploadDir, 0) != 0 || key.find("..") != std::string::npos || !req.has_file("file")) {
            res.status = 400;
            return;
        }
        store.putObject(key, req.get_file_value("file").content);
        res.status = field("success_action_status") == "200" ? 200 : 204;
    });

    server.Get(R"(/oss/(.+))", [&store](const httplib::Request& req, httplib::Response& res) {
        auto bytes = store.object(req.matches[1]);
        if (!bytes) {
            res.status = 404;
            return;
        }
        res.set_content(*bytes, "image/png");
    });

    api->guarded("/qeloCase/getQeloCaseList", [&store](std::int64_t uid, const Json& body, httplib::Response& res) {
        ReadError err;
        auto q = norvak::records::CaseListQuery::fromJson(body, &err);
        if (!q || q->pageSize > kMaxPageSize || q->pageNo > (std::int64_t{1} << 40)) return badRequest(res);
        CaseQuery cq{uid, q->dataType, q->wenShi, q->createdTm, q->pageNo, q->pageSize};
        reply(res, envelope(200, "ok", store.listCases(cq).toJson()));
    });

    api->guarded("/qeloCase/insertQeloCase", [&store](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        int dataType = 0;
        std::string wenShi, duanYu;
        r.requiredInt("dataType", dataType, 0, 6);
        r.optionalString("wenShi", wenShi, "");
        r.optionalString("duanYu", duanYu, "");
        const Json* info = r.find("caseInfo");
        if (!r.ok() || (info && !info->is_object()) || (!info && dataType != 0)) return badRequest(res);
        auto id = store.insertCase(uid, dataType, wenShi, duanYu, info ? info->dump() : std::string(), nowMs());
        if (!id) return reply(res, envelope(500, "保存失败"));
        reply(res, envelope(200, "保存成功", *id));
    });

    api->guarded("/qeloCase/updateQeloCase", [&store](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::int64_t caseId = 0;
        std::string wenShi, duanYu;
        r.requiredInt("caseId", caseId);
        r.optionalString("wenShi", wenShi, "");
        r.optionalString("duanYu", duanYu, "");
        if (!r.ok()) return badRequest(res);
        int changed = store.updateCase(uid, caseId, wenShi, duanYu, nowMs());
        if (changed == 0) return reply(res, envelope(404, "案例不存在"));
        reply(res, envelope(200, "保存成功", changed));
    });

    api->guarded("/qeloCase/deleteQeloCaseBatch", [&store](std::int64_t uid, const Json& body,
                                                           httplib::Response& res) {
        const auto ids = body.find("caseIds");
        if (ids == body.end() || !ids->is_array()) return badRequest(res);
        std::vector<std::int64_t> list;
        for (const auto& v : *ids) {
            auto n = norvak::records::jsonInteger(v);
            if (!n) return badRequest(res);
            list.push_back(*n);
        }
        reply(res, envelope(200, "删除成功", store.deleteCases(uid, list)));
    });

    api->guarded("/qeloCase/getQeloCaseById", [&store](std::int64_t uid, const Json& body, httplib::Response& res) {
        JsonReader r(body, nullptr);
        std::int64_t caseId = 0;
        r.requiredInt("caseId", caseId);
        if (!r.ok()) return badRequest(res);
        auto rec = store.caseById(uid, caseId);
        if (!rec) return reply(res, envelope(404, "案例不存在"));
        reply(res, envelope(200, "ok", rec->toJson()));
    });
}

}  // namespace caseserver
