#include "TestSupport.h"

#include <algorithm>
#include <random>

#include "shell/ui/ModuleTabHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include "client/ApiEndpoints.h"
#include "records/account_text.h"
#include "records/stored_value_key.h"

namespace norvak::testing {

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool waitTabHostSettled(const ui::ModuleTabHost& host, int ms) {
    const bool settled = waitFor([&] { return !host.isFading(); }, ms);
    QCoreApplication::processEvents();  // the view the flip let go is deleted later
    return settled;
}

bool waitDestroyed(QObject* o, int ms) {
    QPointer<QObject> alive(o);
    return waitFor([&] { return alive.isNull(); }, ms);
}

CannedHttpServer::CannedHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            auto buffer = std::make_shared<QByteArray>();
            connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                buffer->append(s->readAll());
                int end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                CannedRequest req;
                QList<QByteArray> lines = buffer->left(end).split('\n');
                QList<QByteArray> first = lines.value(0).trimmed().split(' ');
                req.method = first.value(0);
                req.path = first.value(1);
                int length = 0;
                for (int i = 1; i < lines.size(); ++i) {
                    int colon = lines[i].indexOf(':');
                    if (colon < 0) continue;
                    QByteArray name = lines[i].left(colon).trimmed().toLower();
                    req.headers[name] = lines[i].mid(colon + 1).trimmed();
                    if (name == "content-length") length = lines[i].mid(colon + 1).trimmed().toInt();
                }
                if (buffer->size() < end + 4 + length) return;
                req.body = buffer->mid(end + 4, length);
                requests.push_back(req);
                if (silent) return;
                QByteArray body = this->body;
                for (const auto& [end, answer] : bodyByPathEnd)
                    if (req.path.endsWith(end)) body = answer;
                if (respond) body = respond(req);
                for (const auto& end : silentPathEnds)
                    if (req.path.endsWith(end)) return;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Canned\r\nContent-Type: " + contentType +
                                 "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
                for (const auto& end : heldPathEnds)
                    if (req.path.endsWith(end)) {
                        held_.emplace_back(QPointer<QTcpSocket>(s), out);
                        return;
                    }
                s->write(out);
                s->disconnectFromHost();
            });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

int CannedHttpServer::releaseHeld() {
    auto held = std::exchange(held_, {});
    for (auto& [socket, out] : held)
        if (socket) {
            socket->write(out);
            socket->disconnectFromHost();
        }
    return int(held.size());
}

QUrl CannedHttpServer::root() const { return QUrl(QString("http://127.0.0.1:%1/api").arg(port())); }

ClientHarness::ClientHarness(const QUrl& root, int timeoutMs) {
    prefs.load(prefService);
    waitFor([this] { return prefs.isLoaded(); });
    auto key = *records::cipherKeyFromText(records::kStoredValueKeyText);
    secrets = std::make_unique<client::PreferencesSecretStore>(prefs, key);
    users = std::make_unique<client::UserStore>(prefs, *secrets, key);
    users->load();
    client::ClientOptions options;
    options.apiRoot = root;
    options.appIdentifier = "test.app";
    options.connectTimeoutMs = timeoutMs;
    options.receiveTimeoutMs = timeoutMs;
    env = std::make_unique<client::ClientEnvironment>(options, *users, &ui, &device, &version);
}

void setClientTimeouts(client::ClientEnvironment& env, int ms) {
    // The client reads its options as each request is sent; no environment is made const.
    auto& options = const_cast<client::ClientOptions&>(env.options());
    options.connectTimeoutMs = ms;
    options.receiveTimeoutMs = ms;
    options.totalTimeoutMs = std::max(options.totalTimeoutMs, ms);
    options.uploadStallTimeoutMs = std::max(options.uploadStallTimeoutMs, ms);
    options.uploadGiveUpMs = std::max(options.uploadGiveUpMs, ms);
}

CaseServerProcess::CaseServerProcess() {
    dbPath_ = QDir::temp().filePath(QString("norvak_caseserver_%1_%2.sqlite")
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(reinterpret_cast<quintptr>(this)));
    QFile::remove(dbPath_);
    QObject::connect(&process_, &QProcess::readyReadStandardError,
                     [this] { log_.append(process_.readAllStandardError()); });
    process_.start(QStringLiteral(NORVAK_CASESERVER_PATH), {"--port", "0", "--db", dbPath_});
    if (!process_.waitForStarted(kEventWaitMs)) return;
    waitFor([this] { return process_.canReadLine() || process_.state() != QProcess::Running; });
    port_ = process_.readLine().trimmed().toInt();
}

CaseServerProcess::~CaseServerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(dbPath_ + suffix);
}

QUrl CaseServerProcess::root() const { return QUrl(QString("http://127.0.0.1:%1").arg(port_)); }

QString CaseServerProcess::codeFor(const QString& email) {
    const QString masked = QString::fromStdString(records::maskAccountForLog(email.toStdString()));
    const QRegularExpression re("verification code (\\d{4}) for " + QRegularExpression::escape(masked) + " ");
    QString code;
    waitFor([&] {
        log_.append(process_.readAllStandardError());
        auto it = re.globalMatch(QString::fromUtf8(log_));
        while (it.hasNext()) code = it.next().captured(1);
        return !code.isEmpty();
    });
    log_.clear();  // the next call waits for a new code
    return code;
}

bool signUpByEmail(client::ClientEnvironment& env, CaseServerProcess& server, const std::string& email,
                   const std::string& password) {
    client::LoginController login(env);
    bool sent = false;
    login.sendEmailCode(login.emailCodeRequest(email, 1), [&](bool ok) { sent = ok; });
    if (!waitFor([&] { return sent; })) return false;
    const QString code = server.codeFor(QString::fromStdString(email));
    if (code.isEmpty()) return false;
    bool registered = false;
    login.registerByEmail(client::Json{{"flag", 1}, {"password", password}, {"email", email},
                                       {"emailCode", code.toStdString()}},
                          [&](const auto&) { registered = true; });
    if (!waitFor([&] { return registered; })) return false;
    bool in = false;
    login.emailPasswordLogin(client::Json{{"password", password}, {"email", email}}, [&](const auto&) { in = true; });
    return waitFor([&] { return in; }) && env.userStore().isSignedIn();
}

bool signUpByEmail(ClientHarness& h, CaseServerProcess& server, const std::string& email,
                   const std::string& password) {
    return signUpByEmail(*h.env, server, email, password);
}

QImage noisyPhoto(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return image;
}

}  // namespace norvak::testing
