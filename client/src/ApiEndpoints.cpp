#include "client/ApiEndpoints.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "records/account_text.h"
#include "client/UserStore.h"

namespace norvak::client {

void beginLoading(ClientEnvironment& env, Loading loading) {
    if (loading == Loading::None) return;
    env.ui().showLoading();
    if (loading == Loading::ShowWithSafetyDismiss) env.scheduleLoadingDismiss(kLoadingSafetyDismissMs);
}

void refuseMalformedReply(ClientEnvironment& env, Loading loading) {
    if (loading != Loading::None) env.ui().dismissLoading();
    env.ui().showToast(QStringLiteral("数据异常"));
}

std::optional<records::ResponseEnvelope<std::int64_t>> readIntegerEnvelope(ClientEnvironment& env, const HttpReply& r,
                                                                           Loading loading) {
    auto e = records::envelopeWithInteger(r.body);
    if (!e) refuseMalformedReply(env, loading);
    return e;
}

LoginController::LoginController(ClientEnvironment& env, QObject* parent)
    : QObject(parent), env_(env), client_(new ApiClient(env, this)), endpoints_(*client_) {
    pwdMailAccount_ = env_.userStore().rememberedMailAccount();
    pwdMailPassword_ = env_.userStore().rememberedMailPassword();
}

void LoginController::saveMailAccount(const std::string& account) {
    env_.userStore().saveRememberedMailAccount(account);
    pwdMailAccount_ = account;
}

void LoginController::saveMailPassword(const std::string& password) {
    env_.userStore().saveRememberedMailPassword(password);
    pwdMailPassword_ = password;
}

Json LoginController::emailCodeRequest(const std::string& email, int optType) const {
    Json body = Json::object();
    body["email"] = email;
    body["emailEn"] = records::encryptStoredValue(email, env_.userStore().cipherKey());
    body["optType"] = optType;
    return body;
}

namespace {

// A code-200 sign-in reply must carry a user and a token; anything less is a failed sign-in, never an
// empty session.
bool isUsableSignIn(const records::ResponseEnvelope<records::UserInfo>& e) {
    return e.data && !e.data->token.empty();
}

}  // namespace

void LoginController::emailPasswordLogin(const Json& body, UserDone done) {
    beginLoading(env_, Loading::Show);
    endpoints_.emailPwdLogin(body, this, [this, done](const HttpReply& r) {
        auto e = readObjectEnvelope<records::UserInfo>(env_, r, Loading::Show);
        if (!e) return;
        if (!isUsableSignIn(*e)) {
            env_.ui().dismissLoading();
            env_.ui().showToast(QStringLiteral("登录失败，请重试"));
            return;
        }
        UserStore& users = env_.userStore();
        users.saveToken(e->data->token);
        e->data->token.clear();
        e->data->userName = records::maskAccount(e->data->userName);
        users.saveUser(*e->data);
        env_.ui().dismissLoading();
        if (done) done(*e);
    });
}

void LoginController::registerByEmail(const Json& body, UserDone done) {
    beginLoading(env_, Loading::ShowWithSafetyDismiss);
    endpoints_.emailCodePwdReg(body, this, [this, done](const HttpReply& r) {
        auto e = readObjectEnvelope<records::UserInfo>(env_, r, Loading::ShowWithSafetyDismiss);
        if (!e) return;
        env_.ui().dismissLoading();
        if (!isUsableSignIn(*e)) {
            env_.ui().showToast(QStringLiteral("注册失败，请重试"));
            return;
        }
        if (done) done(*e);
    });
}

void LoginController::sendEmailCode(const Json& body, BoolDone done) {
    beginLoading(env_, Loading::ShowWithSafetyDismiss);
    endpoints_.sendEmailCode(body, this, [this, done](const HttpReply& r) {
        auto e = readIntegerEnvelope(env_, r, Loading::ShowWithSafetyDismiss);
        if (!e) return;
        env_.ui().dismissLoading();
        if (done) done(true);
    });
}

void LoginController::resetPasswordByEmail(const Json& body, IntDone done) {
    beginLoading(env_, Loading::ShowWithSafetyDismiss);
    endpoints_.emailCodeResetPwd(body, this, [this, done](const HttpReply& r) {
        auto e = readIntegerEnvelope(env_, r, Loading::ShowWithSafetyDismiss);
        if (!e) return;
        env_.ui().dismissLoading();
        if (done) done(*e);
    });
}

void LoginController::destroyAccount(const Json& body, IntDone done) {
    beginLoading(env_, Loading::ShowWithSafetyDismiss);
    endpoints_.destroyUser(body, this, [this, done](const HttpReply& r) {
        auto e = readIntegerEnvelope(env_, r, Loading::ShowWithSafetyDismiss);
        if (!e) return;
        env_.ui().dismissLoading();
        if (done) done(*e);
    });
}

void LoginController::updateUserInfo(const Json& body, BoolDone done) {
    endpoints_.updateUserInfo(body, this, [this, done](const HttpReply& r) {
        if (!readIntegerEnvelope(env_, r, Loading::None)) return;
        if (done) done(true);
    });
}

ApiController::ApiController(ClientEnvironment& env, QObject* parent)
    : QObject(parent), env_(env), client_(new ApiClient(env, this)), endpoints_(*client_) {}

void ApiController::getOssTicket(std::function<void(const records::ResponseEnvelope<records::OssTicket>&)> done) {
    Json body = Json::object();
    body["dir"] = "user/avatar/";
    body["size"] = 1;
    body["type"] = 1;
    endpoints_.getOssTicker(body, this, [this, done](const HttpReply& r) {
        auto e = readObjectEnvelope<records::OssTicket>(env_, r, Loading::None);
        if (e && done) done(*e);
    });
}

OssUploader::OssUploader(QObject* parent, int transferTimeoutMs)
    : QObject(parent), net_(new QNetworkAccessManager(this)), transferTimeoutMs_(transferTimeoutMs) {
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void OssUploader::uploadAvatarToOss(const records::OssTicket& ticket, const QByteArray& picture,
                                    std::function<void(std::optional<QString>)> done) {
    const QUrl host(QString::fromStdString(ticket.host));
    if (ticket.keys.empty() || !isAllowedServerAddress(host)) {
        if (done) done(std::nullopt);
        return;
    }
    const std::string objectKey = ticket.dir + ticket.keys.front() + ".jpg";
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto addField = [form](const char* name, const std::string& value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(name));
        part.setBody(QByteArray::fromStdString(value));
        form->append(part);
    };
    addField("key", objectKey);
    addField("policy", ticket.policy);
    addField("OSSAccessKeyId", ticket.accessId);
    addField("success_action_status", "200");
    addField("signature", ticket.signature);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"upload.jpg\""));
    // The avatar comes as PNG, or as JPEG when a photograph would be too large as PNG.
    const bool png = picture.startsWith("\x89PNG\r\n\x1a\n");
    file.setHeader(QNetworkRequest::ContentTypeHeader, png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg"));
    file.setBody(picture);
    form->append(file);

    QNetworkRequest request(host);
    request.setTransferTimeout(transferTimeoutMs_);
    QNetworkReply* reply = net_->post(request, form);
    form->setParent(reply);
    // The stall time-out restarts with every byte; a host that trickles them still ends here.
    QTimer::singleShot(kUploadDeadlineStalls * transferTimeoutMs_, reply, [reply] { reply->abort(); });
    const QString address = QString::fromStdString(ticket.host + "/" + objectKey + ticket.defaultStyle);
    connect(reply, &QNetworkReply::finished, this, [reply, address, done] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A status that arrived before the transfer failed (or was abandoned) is no success.
        const bool stored = status == 200 && reply->error() == QNetworkReply::NoError;
        if (done) done(stored ? std::optional(address) : std::nullopt);
    });
}

}  // namespace norvak::client
