#pragma once
// The one way the application talks to its server: POST of a JSON object to a path under the API root,
// with the identity and device headers; transport failures, HTTP error statuses and envelope codes other
// than 200 end inside the client with a toast, and code 401 signs the user out. Only replies that pass
// reach the caller.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "platform/PlatformServices.h"
#include "records/json_read.h"
#include "client/UiFeedback.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace norvak::client {

class UserStore;
using Json = records::Json;

struct ClientOptions {
    QUrl apiRoot;
    std::string appIdentifier;
    int connectTimeoutMs = 10000;
    int receiveTimeoutMs = 10000;
    // However the bytes arrive, a request ends within this time and a reply is never kept beyond this
    // size: a server that trickles bytes or never stops sending can't hold a request or memory for ever.
    int totalTimeoutMs = 30000;
    qint64 maxReplyBytes = qint64{32} << 20;
    // How long an upload to the storage host may stall (OssUploader) for the pages of this environment,
    // and how long the avatar page waits for its whole upload before it gives up and can be retried.
    int uploadStallTimeoutMs = 30000;
    int uploadGiveUpMs = 10000;
    // Makes the network access of every client of the environment, as a child of that client; unset, each
    // client has a QNetworkAccessManager of its own. For tests that hold, reorder or lose requests and
    // replies without a socket.
    std::function<QNetworkAccessManager*(QObject* parent)> networkFactory{};
};

// Plain HTTPS, or plain HTTP to this computer only: a token never crosses a network in the clear.
bool isAllowedServerAddress(const QUrl& url);

// What every client of a run shares: options, the UI feedback sink, the platform's device and version
// information (the version is read once per run) and the sign-out target.
class ClientEnvironment {
public:
    ClientEnvironment(ClientOptions options, UserStore& users, UiFeedback* ui, DeviceInfoService* device,
                      VersionInfoService* version);

    const ClientOptions& options() const { return options_; }
    UserStore& userStore() const { return users_; }
    UiFeedback& ui() const { return ui_ ? *ui_ : silent_; }
    void setUiFeedback(UiFeedback* ui) { ui_ = ui; }

    // `deviceHeaderValues`: "deviceName" (plain), "deviceOs", "appOs" and, when known, "deviceId";
    // all "unknown" and no "deviceId" when the device can't be read.
    std::map<std::string, QString> deviceHeaderValues() const;
    const VersionInfo& versionInfo();

    // `scheduleLoadingDismiss`: dismisses the loading indicator once `ms` have passed, whatever is shown then.
    void scheduleLoadingDismiss(int ms);

private:
    ClientOptions options_;
    UserStore& users_;
    UiFeedback* ui_;
    mutable SilentUiFeedback silent_;
    DeviceInfoService* device_;
    VersionInfoService* version_;
    std::optional<VersionInfo> versionCache_;
};

// What a caller asks of one request beyond the usual.
struct RequestOptions {
    // Envelope codes other than 200 that the caller reads itself: such a reply reaches `onReply` as a
    // passed one, with nothing shown.
    std::vector<std::int64_t> passedCodes;
    // Shown in place of the usual text when the request times out (empty: the usual text).
    QString timeoutText;
};

struct HttpReply {
    int status = 0;
    Json body;        // discarded (is_discarded()) when the body is not JSON
    QByteArray raw;
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(ClientEnvironment& env, QObject* parent = nullptr);
    ~ApiClient() override;

    using ReplyHandler = std::function<void(const HttpReply&)>;
    using ErrorHandler = std::function<void(const QString& message)>;

    // `postRequest`. `onReply` runs only for a reply that the reply step passed on; `onError` (optional)
    // for every other ending (transport failure, HTTP error status, an envelope code other than 200,
    // 401 included) with the text the client showed, after it was shown: callers end their waiting
    // state there and show nothing more. Exactly one of the two runs, and neither once `receiver` is gone.
    void postRequest(const QString& path, const Json& body, QObject* receiver, ReplyHandler onReply,
                     ErrorHandler onError = {}, RequestOptions options = {});

    // A quiet client shows nothing of its own: transport failures, HTTP error statuses and envelope codes
    // other than 401 end without a toast and without touching the loading indicator (the caller's
    // `onError` still runs). An expired sign-in (envelope code 401) still signs out. For requests the
    // user did not ask for, such as the sign-in check of the home screen's entries.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool isQuiet() const { return quiet_; }

    static bool needsToken(const QString& path);
    static const QStringList& noTokenPaths();

    ClientEnvironment& environment() const { return env_; }

    // The toast text of a failure of the given kind (`showRequestErrorToast`).
    enum class FailureKind { NoConnection, Timeout, TooLarge, Other };
    static QString requestErrorText(FailureKind kind, int httpStatus);

private:
    enum class Cut { None, TimedOut, TooLarge };
    // `sentToken`: the sign-in the request was sent for ("" for a request that needs none).
    void finish(QNetworkReply* reply, Cut cut, QPointer<QObject> receiver, const ReplyHandler& onReply,
                const ErrorHandler& onError, bool hasReceiver, const RequestOptions& options,
                const std::string& sentToken);
    // `speak` false: the caller hears of it, but nothing is shown (a request of a sign-in that has ended).
    void fail(const QString& message, QPointer<QObject> receiver, const ErrorHandler& onError, bool hasReceiver,
              bool speak = true);

    ClientEnvironment& env_;
    QNetworkAccessManager* net_;
    bool quiet_ = false;
};

}  // namespace norvak::client
