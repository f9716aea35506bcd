#include "client/ApiClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "client/UserStore.h"
#include "shell/Log.h"

namespace norvak::client {
namespace {

QString threePartVersion(const QString& version) {
    QStringList parts = version.split('.');
    QStringList out;
    for (int i = 0; i < 3; ++i) {
        QString digits;
        if (i < parts.size())
            for (QChar c : parts[i]) {
                if (!c.isDigit()) break;
                digits += c;
            }
        out << (digits.isEmpty() ? QStringLiteral("0") : digits);
    }
    return out.join('.');
}

ApiClient::FailureKind classify(QNetworkReply::NetworkError e) {
    switch (e) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return ApiClient::FailureKind::NoConnection;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            return ApiClient::FailureKind::Timeout;
        default:
            return ApiClient::FailureKind::Other;
    }
}

// Whether Qt decompressed a body sent with this Content-Encoding: it asks for these compressions
// itself and decodes a reply in any one of them. Any other value, "identity" among them, leaves the
// body as it came.
bool decodedByQt(const QByteArray& encoding) {
    const QByteArray e = encoding.trimmed().toLower();
    return e == "gzip" || e == "x-gzip" || e == "deflate" || e == "br" || e == "zstd";
}

// Errors of the connection, the proxy or the protocol, as opposed to those Qt derives from an HTTP status.
bool isTransportError(QNetworkReply::NetworkError e) {
    return e != QNetworkReply::NoError &&
           (e < QNetworkReply::ContentAccessDenied ||
            (e >= QNetworkReply::ProtocolUnknownError && e <= QNetworkReply::ProtocolFailure));
}

}  // namespace

bool isAllowedServerAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return true;
    if (scheme != "http") return false;
    if (url.host().compare("localhost", Qt::CaseInsensitive) == 0) return true;
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

ClientEnvironment::ClientEnvironment(ClientOptions options, UserStore& users, UiFeedback* ui,
                                     DeviceInfoService* device, VersionInfoService* version)
    : options_(std::move(options)), users_(users), ui_(ui), device_(device), version_(version) {}

std::map<std::string, QString> ClientEnvironment::deviceHeaderValues() const {
    std::optional<DeviceInfo> info = device_ ? device_->deviceInfo() : std::nullopt;
    if (!info) return {{"deviceName", "unknown"}, {"deviceOs", "unknown"}, {"appOs", "unknown"}};
    const QString os = info->osName.isEmpty() ? QStringLiteral("unknown") : info->osName;
    std::map<std::string, QString> values{{"deviceName", info->computerName},
                                          {"deviceOs", os + " " + threePartVersion(info->osVersion)},
                                          {"appOs", os}};
    values["deviceId"] = info->deviceId ? *info->deviceId : QStringLiteral("null");
    return values;
}

const VersionInfo& ClientEnvironment::versionInfo() {
    if (!versionCache_) versionCache_ = version_ ? version_->versionInfo() : VersionInfo{};
    return *versionCache_;
}

void ClientEnvironment::scheduleLoadingDismiss(int ms) {
    // Bound to the environment's lifetime through the user store, which lives as long as the run.
    QTimer::singleShot(ms, &users_, [this] { ui().dismissLoading(); });
}

ApiClient::ApiClient(ClientEnvironment& env, QObject* parent)
    : QObject(parent),
      env_(env),
      net_(env.options().networkFactory ? env.options().networkFactory(this) : new QNetworkAccessManager(this)) {
    net_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() {
    // Replies still in flight must not call back into a half-destroyed client.
    for (auto* reply : net_->findChildren<QNetworkReply*>()) {
        reply->disconnect();
        reply->abort();
    }
}

const QStringList& ApiClient::noTokenPaths() {
    static const QStringList paths = {
        "/userCenter/emailPwdLogin",    "/userCenter/sendEmailCode",   "/userCenter/emailCodePwdReg",
        "/userCenter/emailCodeResetPwd", "/userCenter/oneKeyLogin",     "/userCenter/sendPhoneCode",
        "/userCenter/phoneCodeLogin",   "/userCenter/phonePwdLogin",   "/userCenter/phoneCodeResetPwd",
        "/clientAccessLog/insert"};
    return paths;
}

bool ApiClient::needsToken(const QString& path) { return !noTokenPaths().contains(path); }

QString ApiClient::requestErrorText(FailureKind kind, int httpStatus) {
    switch (kind) {
        case FailureKind::NoConnection: return QStringLiteral("请检查网络连接");
        case FailureKind::Timeout: return QStringLiteral("连接超时，请检查网络连接");
        case FailureKind::TooLarge: return QStringLiteral("返回的数据过大，无法读取");
        case FailureKind::Other: break;
    }
    switch (httpStatus) {
        case 404: return QStringLiteral("请求的资源不存在");
        case 401: return QStringLiteral("无操作权限");
        case 500: return QStringLiteral("数据异常");
        default: return QStringLiteral("网络异常，请重试");
    }
}

void ApiClient::fail(const QString& message, QPointer<QObject> receiver, const ErrorHandler& onError,
                     bool hasReceiver, bool speak) {
    if (!quiet_ && speak) {
        env_.ui().dismissLoading();
        env_.ui().showToast(message);
    }
    if (onError && (!hasReceiver || receiver)) onError(message);
}

void ApiClient::postRequest(const QString& path, const Json& body, QObject* receiver, ReplyHandler onReply,
                            ErrorHandler onError, RequestOptions options) {
    QPointer<QObject> guard(receiver);
    const bool hasReceiver = receiver != nullptr;
    const QUrl root = env_.options().apiRoot;
    if (!isAllowedServerAddress(root)) {
        debugLog("server address refused: only HTTPS, or HTTP to this computer");
        fail(requestErrorText(FailureKind::Other, 0), guard, onError, hasReceiver);
        return;
    }
    QUrl url = root;
    QString basePath = root.path();
    while (basePath.endsWith('/')) basePath.chop(1);
    url.setPath(basePath + path);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    request.setRawHeader("Accept", "application/json");
    // Request step: identity and device headers, read at this moment.
    UserStore& users = env_.userStore();
    const std::string sentToken = needsToken(path) ? users.token() : std::string();
    if (needsToken(path)) request.setRawHeader("Authorization", QByteArray::fromStdString(sentToken));
    auto device = env_.deviceHeaderValues();
    const VersionInfo& version = env_.versionInfo();
    request.setRawHeader("deviceName", QUrl::toPercentEncoding(device["deviceName"], "!*'()"));
    request.setRawHeader("deviceOs", device["deviceOs"].toUtf8());
    request.setRawHeader("appOs", device["appOs"].toUtf8());
    request.setRawHeader("appId", QByteArray::fromStdString(env_.options().appIdentifier));
    request.setRawHeader("appVersion", version.version.toUtf8());
    request.setRawHeader("appVersionCode", version.buildNumber.toUtf8());
    request.setRawHeader("userId", QByteArray::number(static_cast<qlonglong>(users.user().userId)));
    if (auto it = device.find("deviceId"); it != device.end()) request.setRawHeader("deviceId", it->second.toUtf8());

    QNetworkReply* reply = net_->post(request, QByteArray::fromStdString(body.dump()));

    // Connect time-out until the request is out, then a receive time-out that any arriving data restarts;
    // over both, one deadline for the whole request, and a bound on the reply's size.
    auto cut = std::make_shared<Cut>(Cut::None);
    auto end = [reply, cut](Cut why) {
        if (*cut != Cut::None) return;
        *cut = why;
        reply->abort();
    };
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    const int receiveMs = env_.options().receiveTimeoutMs;
    connect(timer, &QTimer::timeout, reply, [end] { end(Cut::TimedOut); });
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [end] { end(Cut::TimedOut); });
    deadline->start(env_.options().totalTimeoutMs);
    const qint64 maxBytes = env_.options().maxReplyBytes;
    connect(reply, &QNetworkReply::uploadProgress, timer, [timer, receiveMs](qint64 sent, qint64 total) {
        if (total > 0 && sent == total) timer->start(receiveMs);
    });
    connect(reply, &QNetworkReply::downloadProgress, timer, [timer, receiveMs, maxBytes, end](qint64 got, qint64 total) {
        if (got > maxBytes || total > maxBytes) return end(Cut::TooLarge);
        timer->start(receiveMs);
    });
    connect(reply, &QNetworkReply::metaDataChanged, timer, [timer, receiveMs, maxBytes, reply, end] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) return end(Cut::TooLarge);
        timer->start(receiveMs);
    });
    timer->start(env_.options().connectTimeoutMs);

    connect(reply, &QNetworkReply::finished, this, [=, this] {
        timer->stop();
        deadline->stop();
        finish(reply, *cut, guard, onReply, onError, hasReceiver, options, sentToken);
        reply->deleteLater();
    });
}

void ApiClient::finish(QNetworkReply* reply, Cut cut, QPointer<QObject> receiver, const ReplyHandler& onReply,
                       const ErrorHandler& onError, bool hasReceiver, const RequestOptions& options,
                       const std::string& sentToken) {
    // A request of a sign-in that has ended since (signed out, or another account signed in) speaks to no
    // one: its failure is not shown over the next account's screen, and its 401 signs nobody out.
    const bool ours = sentToken.empty() || env_.userStore().token() == sentToken;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (cut == Cut::TimedOut)
        return fail(options.timeoutText.isEmpty() ? requestErrorText(FailureKind::Timeout, 0) : options.timeoutText,
                    receiver, onError, hasReceiver, ours);
    if (cut == Cut::TooLarge) return fail(requestErrorText(FailureKind::TooLarge, 0), receiver, onError, hasReceiver, ours);
    // A transport failure is a network failure whatever status arrived before it: a reply cut off in
    // its body is not a reply. (Errors that only restate an HTTP status are judged by the status below.)
    if (isTransportError(reply->error()))
        return fail(requestErrorText(classify(reply->error()), 0), receiver, onError, hasReceiver, ours);
    if (status == 0) {
        FailureKind kind = reply->error() == QNetworkReply::NoError ? FailureKind::Other : classify(reply->error());
        return fail(requestErrorText(kind, 0), receiver, onError, hasReceiver, ours);
    }
    if (status < 200 || status > 299) return fail(requestErrorText(FailureKind::Other, status), receiver, onError, hasReceiver, ours);

    HttpReply out;
    out.status = status;
    out.raw = reply->readAll();
    // A body shorter than the length its head announced was cut off on the way; Qt can finish such a reply
    // without an error when the peer resets the connection at the wrong moment. Only a body that Qt
    // decompressed may have another length than the announced one.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid() && !decodedByQt(reply->rawHeader("Content-Encoding")) && out.raw.size() < announced.toLongLong())
        return fail(requestErrorText(FailureKind::Other, 0), receiver, onError, hasReceiver, ours);
    out.body = records::parseJsonText(std::string_view(out.raw.constData(), static_cast<std::size_t>(out.raw.size())));

    // Reply step: an object whose code is not 200 ends here.
    if (out.body.is_object()) {
        auto it = out.body.find("code");
        const std::int64_t code = it == out.body.end() ? 0 : records::jsonInteger(*it).value_or(0);
        const auto& passed = options.passedCodes;
        if (code != 200 && std::find(passed.begin(), passed.end(), code) == passed.end()) {
            if (ours && (!quiet_ || code == 401)) env_.ui().dismissLoading();
            // The caller still hears of the refusal (without a second message), so that nothing it
            // started waits for a reply that will never come.
            auto refused = [&](const QString& message) {
                if (onError && (!hasReceiver || receiver)) onError(message);
            };
            if (code == 401) {
                if (ours) {
                    UserStore& users = env_.userStore();
                    users.clearToken();
                    users.clearUser();
                    env_.ui().openLoginAfterSignOut();
                }
                return refused(requestErrorText(FailureKind::Other, 401));
            }
            auto msg = out.body.find("msg");
            if (msg == out.body.end() || !msg->is_string())
                return fail(requestErrorText(FailureKind::Other, 0), receiver, onError, hasReceiver, ours);
            const QString text = QString::fromStdString(msg->get<std::string>());
            if (!quiet_ && ours) env_.ui().showToast(text);
            return refused(text);
        }
    }
    if (hasReceiver && !receiver) return;
    if (onReply) onReply(out);
}

}  // namespace norvak::client
