#pragma once
// One operation per server path, named by the path's last segment, and the typed service operations of
// the account screens (`LoginController`), the upload ticket (`ApiController`) and the avatar upload.
#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "records/envelope.h"
#include "records/user_info.h"
#include "client/ApiClient.h"

class QNetworkAccessManager;

namespace norvak::client {

namespace paths {
inline constexpr char kGetCaseList[] = "/qeloCase/getQeloCaseList";
inline constexpr char kInsertCase[] = "/qeloCase/insertQeloCase";
inline constexpr char kUpdateCase[] = "/qeloCase/updateQeloCase";
inline constexpr char kDeleteCaseBatch[] = "/qeloCase/deleteQeloCaseBatch";
inline constexpr char kGetCaseById[] = "/qeloCase/getQeloCaseById";
inline constexpr char kIsLogin[] = "/userCenter/isLogin";
inline constexpr char kEmailPwdLogin[] = "/userCenter/emailPwdLogin";
inline constexpr char kEmailCodePwdReg[] = "/userCenter/emailCodePwdReg";
inline constexpr char kSendEmailCode[] = "/userCenter/sendEmailCode";
inline constexpr char kEmailCodeResetPwd[] = "/userCenter/emailCodeResetPwd";
inline constexpr char kDestroyUser[] = "/userCenter/destroyUser";
inline constexpr char kUpdateUserInfo[] = "/userCenter/updateUserInfo";
inline constexpr char kGetOssTicker[] = "/config/getOssTicker";
}  // namespace paths

class ApiEndpoints {
public:
    explicit ApiEndpoints(ApiClient& client) : client_(client) {}
    using R = ApiClient::ReplyHandler;
    using E = ApiClient::ErrorHandler;

    void getQeloCaseList(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kGetCaseList, b, rx, r, e); }
    void insertQeloCase(const Json& b, QObject* rx, R r, E e = {}, RequestOptions o = {}) {
        post(paths::kInsertCase, b, rx, r, e, std::move(o));
    }
    void updateQeloCase(const Json& b, QObject* rx, R r, E e = {}, RequestOptions o = {}) {
        post(paths::kUpdateCase, b, rx, r, e, std::move(o));
    }
    void deleteQeloCaseBatch(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kDeleteCaseBatch, b, rx, r, e); }
    void getQeloCaseById(const Json& b, QObject* rx, R r, E e = {}, RequestOptions o = {}) {
        post(paths::kGetCaseById, b, rx, r, e, std::move(o));
    }
    void isLogin(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kIsLogin, b, rx, r, e); }
    void emailPwdLogin(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kEmailPwdLogin, b, rx, r, e); }
    void emailCodePwdReg(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kEmailCodePwdReg, b, rx, r, e); }
    void sendEmailCode(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kSendEmailCode, b, rx, r, e); }
    void emailCodeResetPwd(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kEmailCodeResetPwd, b, rx, r, e); }
    void destroyUser(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kDestroyUser, b, rx, r, e); }
    void updateUserInfo(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kUpdateUserInfo, b, rx, r, e); }
    void getOssTicker(const Json& b, QObject* rx, R r, E e = {}) { post(paths::kGetOssTicker, b, rx, r, e); }

    ApiClient& client() const { return client_; }

private:
    void post(const char* path, const Json& b, QObject* rx, R& r, E& e, RequestOptions o = {}) {
        client_.postRequest(QString::fromLatin1(path), b, rx, std::move(r), std::move(e), std::move(o));
    }
    ApiClient& client_;
};

// How a service operation treats the loading indicator before its request.
enum class Loading { None, Show, ShowWithSafetyDismiss };

// Reads a passed reply into an envelope; a body that is not an object or data of the wrong kind gives
// nullopt, after the indicator (when the operation showed it) is dismissed and "数据异常" shown.
std::optional<records::ResponseEnvelope<std::int64_t>> readIntegerEnvelope(ClientEnvironment& env, const HttpReply& r,
                                                                           Loading loading);
template <class T>
std::optional<records::ResponseEnvelope<T>> readObjectEnvelope(ClientEnvironment& env, const HttpReply& r,
                                                               Loading loading);
void beginLoading(ClientEnvironment& env, Loading loading);
void refuseMalformedReply(ClientEnvironment& env, Loading loading);

inline constexpr int kLoadingSafetyDismissMs = 6000;
inline constexpr int kUploadSafetyDismissMs = 10000;

template <class T>
std::optional<records::ResponseEnvelope<T>> readObjectEnvelope(ClientEnvironment& env, const HttpReply& r,
                                                               Loading loading) {
    auto env_ = records::envelopeFromJson<T>(r.body, [](const Json& j, records::ReadError* e) {
        return T::fromJson(j, e);
    });
    if (!env_) refuseMalformedReply(env, loading);
    return env_;
}

// Account operations of the sign-in, reset, deletion and avatar screens, on the controller's own client.
class LoginController : public QObject {
    Q_OBJECT
public:
    explicit LoginController(ClientEnvironment& env, QObject* parent = nullptr);

    // Remembered values, read by the start step.
    const std::string& pwdMailAccount() const { return pwdMailAccount_; }
    const std::string& pwdMailPassword() const { return pwdMailPassword_; }
    void saveMailAccount(const std::string& account);
    void saveMailPassword(const std::string& password);

    using UserDone = std::function<void(const records::ResponseEnvelope<records::UserInfo>&)>;
    using IntDone = std::function<void(const records::ResponseEnvelope<std::int64_t>&)>;
    using BoolDone = std::function<void(bool)>;

    // Body {"password", "email"}. Stores the token and the user (its token emptied, its name masked).
    void emailPasswordLogin(const Json& body, UserDone done);
    // Body {"flag": 1, "password", "email", "emailCode"}. Does not sign in.
    void registerByEmail(const Json& body, UserDone done);
    // Body {"email", "emailEn", "optType"}; `done(true)` for every code-200 reply.
    void sendEmailCode(const Json& body, BoolDone done);
    void resetPasswordByEmail(const Json& body, IntDone done);
    void destroyAccount(const Json& body, IntDone done);
    void updateUserInfo(const Json& body, BoolDone done);

    // {"email", "emailEn": the address under the stored-value cipher, "optType"}.
    Json emailCodeRequest(const std::string& email, int optType) const;

    ApiEndpoints& endpoints() { return endpoints_; }

private:
    ClientEnvironment& env_;
    ApiClient* client_;
    ApiEndpoints endpoints_;
    std::string pwdMailAccount_;
    std::string pwdMailPassword_;
};

// The upload ticket of the avatar crop page.
class ApiController : public QObject {
    Q_OBJECT
public:
    explicit ApiController(ClientEnvironment& env, QObject* parent = nullptr);
    void getOssTicket(std::function<void(const records::ResponseEnvelope<records::OssTicket>&)> done);
    ApiEndpoints& endpoints() { return endpoints_; }

private:
    ClientEnvironment& env_;
    ApiClient* client_;
    ApiEndpoints endpoints_;
};

// Posts the avatar straight to the storage host named by the ticket, without the API client's headers.
class OssUploader : public QObject {
    Q_OBJECT
public:
    // A transfer that stalls for `transferTimeoutMs`, or lasts longer than `kUploadDeadlineStalls` times
    // that, is abandoned and reported as a failure, so a silent or trickling upload host never leaves the
    // caller's loading indicator up.
    explicit OssUploader(QObject* parent = nullptr, int transferTimeoutMs = 30000);
    // `done` gets the picture's address, or nullopt ("upload error") on any failure.
    void uploadAvatarToOss(const records::OssTicket& ticket, const QByteArray& picture,
                           std::function<void(std::optional<QString>)> done);

    static constexpr int kUploadDeadlineStalls = 4;

private:
    QNetworkAccessManager* net_;
    int transferTimeoutMs_;
};

}  // namespace norvak::client
