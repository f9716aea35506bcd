#pragma once
// Test support for the server client: a canned HTTP peer on 127.0.0.1, a recording UI sink, the local
// case server started as a process, and a small harness that wires a UserStore and a ClientEnvironment
// over in-memory preferences.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

#include "FakePlatform.h"
#include "client/ApiClient.h"
#include "client/SecretStore.h"
#include "client/UiFeedback.h"
#include "client/UserStore.h"
#include "shell/AppPreferences.h"
#include "EventWait.h"

namespace norvak::ui {
class ModuleTabHost;
}

namespace norvak::testing {

struct CannedRequest {
    QByteArray method, path, body;
    std::map<QByteArray, QByteArray> headers;  // names in lower case
};

// Answers every request with `status` and `body`; with `silent` it accepts and never answers.
class CannedHttpServer : public QObject {
    Q_OBJECT
public:
    CannedHttpServer();
    quint16 port() const { return server_.serverPort(); }
    QUrl root() const;
    int status = 200;
    QByteArray body = R"({"msg":"ok","code":200,"succeed":true,"data":1})";
    // The body of the requests whose path ends with a key; `body` for the others.
    std::map<QByteArray, QByteArray> bodyByPathEnd;
    // When set, the body of every request: for a peer whose answers follow what it was asked.
    std::function<QByteArray(const CannedRequest&)> respond;
    QByteArray contentType = "application/json";
    bool silent = false;
    // Requests whose path ends with one of these are taken (and recorded, and answered by `respond` when
    // set, which may act on them) but never answered: a reply lost on its way back.
    std::vector<QByteArray> silentPathEnds;
    // Requests whose path ends with one of these are taken, recorded and answered (by `respond` when set,
    // at once) but their answers wait until `releaseHeld`: a slow network, released when the test says.
    std::vector<QByteArray> heldPathEnds;
    std::vector<CannedRequest> requests;
    // Sends the answers held so far, oldest first; how many there were.
    int releaseHeld();
    int heldCount() const { return int(held_.size()); }

private:
    QTcpServer server_;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
};

class RecordingUi : public client::UiFeedback {
public:
    QStringList toasts;
    int shown = 0, dismissed = 0, loginsOpened = 0;
    void showToast(const QString& t) override { toasts << t; }
    void showLoading() override { ++shown; }
    void dismissLoading() override { ++dismissed; }
    void openLoginAfterSignOut() override { ++loginsOpened; }
};

// The client's time-out where the peer answers: as far beyond what a busy machine makes it take as the
// limit of a wait for something that must happen (EventWait.h).
constexpr int kAnsweredTimeoutMs = kEventWaitMs;

// Every time-out of the requests `env` sends from now on (connect, receive, the whole request's, and an
// upload's stall): an application's own environment is given the product's, which a busy machine can
// outlast while the local case server is still answering.
void setClientTimeouts(client::ClientEnvironment& env, int ms = kAnsweredTimeoutMs);

// Preferences in memory, a UserStore over them and one ClientEnvironment, all pointed at `root`.
struct ClientHarness {
    // The client's time-outs: a short one only for a peer that never answers; one that answers is given
    // far longer than any load makes it take.
    explicit ClientHarness(const QUrl& root, int timeoutMs = kAnsweredTimeoutMs);
    fakes::FakePreferences prefService;
    AppPreferences prefs;
    std::unique_ptr<client::SecretStore> secrets;
    std::unique_ptr<client::UserStore> users;
    fakes::FakeDeviceInfo device;
    fakes::FakeVersionInfo version;
    RecordingUi ui;
    std::unique_ptr<client::ClientEnvironment> env;
    // The time-outs of the requests sent from now on: a short one for a request that nothing answers,
    // among others that are answered.
    void setTimeouts(int ms) { setClientTimeouts(*env, ms); }
};

// The caseserver program on a random port with a fresh database; stopped with the object.
class CaseServerProcess {
public:
    CaseServerProcess();
    ~CaseServerProcess();
    bool started() const { return port_ != 0; }
    QUrl root() const;
    // The last verification code logged for the masked form of `email`, waiting for it.
    QString codeFor(const QString& email);

private:
    QProcess process_;
    QString dbPath_;
    QByteArray log_;
    int port_ = 0;
};

// Registers `email` on the case server through the e-mail code flow and signs in on `h`; false when a
// step did not complete.
bool signUpByEmail(ClientHarness& h, CaseServerProcess& server, const std::string& email,
                   const std::string& password = "abc12345");
// The same on any client environment (an application's own).
bool signUpByEmail(client::ClientEnvironment& env, CaseServerProcess& server, const std::string& email,
                   const std::string& password = "abc12345");

// Runs the event loop until `done` holds or `ms` pass.
bool waitFor(const std::function<bool()>& done, int ms = kEventWaitMs);

// Runs the event loop until `o` is destroyed or `ms` pass. Sheets and toasts close with an animation and
// then delete themselves; a fixed wait can end before that on a busy machine, and the next lookup then
// finds the closing one.
bool waitDestroyed(QObject* o, int ms = kEventWaitMs);

// A photograph at its worst for compression, as a camera's grain in the dark: every channel of every
// pixel random (from `seed`, so each run sees the same picture).
QImage noisyPhoto(int width, int height, quint32 seed = 1);

// Runs the event loop until a module tab host's fade between its form and its chart has ended (a flip
// is one fade out and one fade in, each 300 ms when the machine keeps up).
bool waitTabHostSettled(const ui::ModuleTabHost& host, int ms = kEventWaitMs);

}  // namespace norvak::testing
