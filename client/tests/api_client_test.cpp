#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "TestSupport.h"
#include "client/ApiEndpoints.h"

using namespace norvak;
using namespace norvak::client;
using norvak::testing::CannedHttpServer;
using norvak::testing::ClientHarness;
using norvak::testing::waitFor;

namespace {

struct Outcome {
    bool replied = false, failed = false, settled = false;
    HttpReply reply;
    QString error;
};

// Posts once and waits until the call settles: a reply, a failure, or the end of a request that the
// reply step ended (seen as the loading indicator being dismissed or a sign-out).
Outcome post(ClientHarness& h, ApiClient& client, const QString& path, const Json& body = Json::object()) {
    Outcome o;
    QObject receiver;
    const int toastsBefore = h.ui.toasts.size(), dismissedBefore = h.ui.dismissed;
    client.postRequest(path, body, &receiver, [&](const HttpReply& r) { o.replied = true; o.reply = r; },
                       [&](const QString& e) { o.failed = true; o.error = e; });
    waitFor([&] { return o.replied || o.failed || h.ui.toasts.size() > toastsBefore || h.ui.dismissed > dismissedBefore; });
    QCoreApplication::processEvents();
    o.settled = true;
    return o;
}

}  // namespace

TEST(ApiClient, HeadersAndTokenlessPaths) {
    CannedHttpServer peer;
    ClientHarness h(peer.root());
    h.device.info->computerName = QStringLiteral("My PC 电脑(1)");
    h.device.info->osVersion = "12.4";
    ApiClient client(*h.env);

    ASSERT_TRUE(post(h, client, "/userCenter/isLogin").replied);  // signed out: empty Authorization
    h.users->saveToken("tok-123");
    records::UserInfo user;
    user.userId = 77;
    h.users->saveUser(user);
    ASSERT_TRUE(post(h, client, "/userCenter/emailPwdLogin").replied);
    ASSERT_TRUE(post(h, client, "/qeloCase/getQeloCaseList").replied);
    ASSERT_EQ(peer.requests.size(), 3u);

    const auto& first = peer.requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/api/userCenter/isLogin");
    ASSERT_TRUE(first.headers.count("authorization"));
    EXPECT_EQ(first.headers.at("authorization"), "");
    EXPECT_EQ(first.headers.at("userid"), "0");
    EXPECT_EQ(first.headers.at("devicename"), "My%20PC%20%E7%94%B5%E8%84%91(1)");
    EXPECT_EQ(first.headers.at("deviceos"), "Debian GNU/Linux 12.4.0");
    EXPECT_EQ(first.headers.at("appos"), "Debian GNU/Linux");
    EXPECT_EQ(first.headers.at("appid"), "test.app");
    EXPECT_EQ(first.headers.at("appversion"), "0.1.0");
    EXPECT_EQ(first.headers.at("appversioncode"), "1");
    EXPECT_EQ(first.headers.at("deviceid"), "0123abcd");
    EXPECT_EQ(first.body, "{}");

    EXPECT_FALSE(peer.requests[1].headers.count("authorization"));  // a no-token path
    EXPECT_EQ(peer.requests[2].headers.at("authorization"), "tok-123");
    EXPECT_EQ(peer.requests[2].headers.at("userid"), "77");

    for (const char* p : {"/userCenter/emailPwdLogin", "/userCenter/sendEmailCode", "/userCenter/emailCodePwdReg",
                          "/userCenter/emailCodeResetPwd", "/userCenter/oneKeyLogin", "/userCenter/sendPhoneCode",
                          "/userCenter/phoneCodeLogin", "/userCenter/phonePwdLogin", "/userCenter/phoneCodeResetPwd",
                          "/clientAccessLog/insert"})
        EXPECT_FALSE(ApiClient::needsToken(p)) << p;
    EXPECT_TRUE(ApiClient::needsToken("/userCenter/isLogin"));
    EXPECT_TRUE(ApiClient::needsToken("/userCenter/emailPwdLogin/"));
}

TEST(ApiClient, UnreadableDeviceSendsUnknownValues) {
    CannedHttpServer peer;
    ClientHarness h(peer.root());
    h.device.info.reset();
    ApiClient client(*h.env);
    ASSERT_TRUE(post(h, client, "/userCenter/isLogin").replied);
    const auto& headers = peer.requests.at(0).headers;
    EXPECT_EQ(headers.at("devicename"), "unknown");
    EXPECT_EQ(headers.at("deviceos"), "unknown");
    EXPECT_EQ(headers.at("appos"), "unknown");
    EXPECT_FALSE(headers.count("deviceid"));
}

// A quiet client (the home screen's sign-in check) ends the same way but shows nothing and leaves the
// indicator alone, except that an expired sign-in still signs out.
TEST(ApiClient, HttpStatusesAndEnvelopeCodesLoudAndQuiet) {
    struct Row {
        int status;
        QByteArray body;
        QString toast;      // "" when none
        bool delivered;
        bool signsOut;
    };
    const Row rows[] = {
        {404, "{}", "请求的资源不存在", false, false},
        {401, "{}", "无操作权限", false, false},  // HTTP 401 only shows a message
        {500, "{}", "数据异常", false, false},
        {503, "{}", "网络异常，请重试", false, false},
        {302, "", "网络异常，请重试", false, false},
        {200, R"({"code":500,"msg":"服务器忙"})", "服务器忙", false, false},  // the server's own message
        {200, R"({"code":"200","msg":"文本代码"})", "文本代码", false, false},
        {200, R"({"msg":"没有代码"})", "没有代码", false, false},
        {200, R"({"code":403,"msg":7})", "网络异常，请重试", false, false},
        {200, R"({"code":401,"msg":"请登录"})", "", false, true},
        {200, R"({"code":200,"msg":"ok","data":1})", "", true, false},
        {200, R"([1,2,3])", "", true, false},  // not an object: passed on unchanged
        {200, "plain text", "", true, false},
    };
    for (const bool quiet : {false, true})
    for (const auto& row : rows) {
        SCOPED_TRACE(quiet ? "quiet" : "loud");
        SCOPED_TRACE(row.status);
        SCOPED_TRACE(row.body.toStdString());
        CannedHttpServer peer;
        peer.status = row.status;
        peer.body = row.body;
        ClientHarness h(peer.root());
        h.users->saveToken("tok");
        ApiClient client(*h.env);
        client.setQuiet(quiet);
        h.ui.showLoading();
        Outcome o = post(h, client, "/qeloCase/getQeloCaseList");
        EXPECT_EQ(o.replied, row.delivered);
        EXPECT_EQ(o.failed, !row.delivered);  // a caller always hears how its request ended
        EXPECT_EQ(h.ui.toasts.value(0), quiet ? QString() : row.toast);
        EXPECT_LE(h.ui.toasts.size(), 1);
        if (!row.delivered) {
            // Every loud ending dismisses the indicator; a quiet one only with its sign-out.
            if (quiet && !row.signsOut)
                EXPECT_EQ(h.ui.dismissed, 0);
            else
                EXPECT_GE(h.ui.dismissed, 1);
        }
        EXPECT_EQ(h.users->isSignedIn(), !row.signsOut);
        EXPECT_EQ(h.ui.loginsOpened, row.signsOut ? 1 : 0);
        if (row.delivered && row.body == "plain text") {
            EXPECT_TRUE(o.reply.body.is_discarded());
        }
    }
}

TEST(ApiClient, TimeoutRefusedConnectionAndUnsafeAddress) {
    {
        CannedHttpServer silent;
        silent.silent = true;
        ClientHarness h(silent.root(), 300);
        ApiClient client(*h.env);
        Outcome o = post(h, client, "/userCenter/isLogin");
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.error, "连接超时，请检查网络连接");
        EXPECT_EQ(h.ui.toasts, QStringList{"连接超时，请检查网络连接"});
    }
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();  // nothing listens there now
        for (const bool quiet : {false, true}) {
            ClientHarness h(QUrl(QString("http://127.0.0.1:%1").arg(port)));
            ApiClient client(*h.env);
            client.setQuiet(quiet);
            Outcome o = post(h, client, "/userCenter/isLogin");
            EXPECT_EQ(o.error, "请检查网络连接");
            EXPECT_EQ(h.ui.toasts, quiet ? QStringList() : QStringList{"请检查网络连接"});  // offline, quietly
        }
    }
    for (const char* address : {"http://example.com/api", "ftp://127.0.0.1/", "http://10.0.0.1/"}) {
        ClientHarness h{QUrl(address)};
        h.users->saveToken("secret-token");
        ApiClient client(*h.env);
        Outcome o = post(h, client, "/userCenter/isLogin");
        EXPECT_TRUE(o.failed) << address;
        EXPECT_EQ(h.ui.toasts, QStringList{"网络异常，请重试"});
    }
    EXPECT_TRUE(isAllowedServerAddress(QUrl("https://api.example.com")));
    EXPECT_TRUE(isAllowedServerAddress(QUrl("http://localhost:8080")));
    EXPECT_TRUE(isAllowedServerAddress(QUrl("http://[::1]:8080")));
    EXPECT_FALSE(isAllowedServerAddress(QUrl("http://127.0.0.1.example.com")));
}

TEST(ApiClient, ReplyAfterReceiverIsGoneIsDropped) {
    CannedHttpServer peer;
    ClientHarness h(peer.root());
    ApiClient client(*h.env);
    bool called = false;
    {
        QObject receiver;
        client.postRequest("/userCenter/isLogin", Json::object(), &receiver, [&](const HttpReply&) { called = true; });
    }
    waitFor([&] { return !peer.requests.empty(); });
    waitFor([] { return false; }, 200);
    EXPECT_FALSE(called);
}

TEST(ServiceOperations, MalformedCode200RepliesAreRefused) {
    struct Row {
        QByteArray body;
        bool signedIn;
    };
    const Row rows[] = {
        {R"({"code":200,"msg":"ok"})", false},                         // no user record
        {R"({"code":200,"data":{"userId":1,"token":""}})", false},    // empty token
        {R"({"code":200,"data":{"userId":"1","token":"t"}})", false}, // wrong type
        {R"({"code":200,"data":[]})", false},
        {R"([{"code":200}])", false},
        {"<html>", false},
        {R"({"code":200,"data":{"userId":1,"userName":"13812345678","token":"t"}})", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body.toStdString());
        CannedHttpServer peer;
        peer.body = row.body;
        ClientHarness h(peer.root());
        LoginController login(*h.env);
        bool done = false;
        login.emailPasswordLogin(Json{{"password", "p"}, {"email", "e"}},
                                 [&](const records::ResponseEnvelope<records::UserInfo>&) { done = true; });
        waitFor([&] { return h.ui.dismissed > 0; });
        EXPECT_EQ(h.ui.shown, 1);
        EXPECT_EQ(h.ui.dismissed, 1);
        EXPECT_EQ(done, row.signedIn);
        EXPECT_EQ(h.users->isSignedIn(), row.signedIn);
        if (row.signedIn) {
            EXPECT_EQ(h.users->token(), "t");
            EXPECT_EQ(h.users->user().userName, "138****5678");
            EXPECT_EQ(h.users->user().token, "");
            auto stored = h.prefs.getJson("userData");
            ASSERT_TRUE(stored);
            EXPECT_EQ((*stored)["token"], "");
        } else {
            EXPECT_EQ(h.ui.toasts.size(), 1);
        }
    }
}

TEST(ServiceOperations, SendEmailCodeAndIntegerReplies) {
    CannedHttpServer peer;
    peer.body = R"({"code":200,"msg":"ok","data":0})";
    ClientHarness h(peer.root());
    LoginController login(*h.env);
    std::optional<bool> result;
    Json body = login.emailCodeRequest("user@example.com", 3);
    EXPECT_EQ(body.dump().substr(0, 36), R"({"email":"user@example.com","emailEn)");
    EXPECT_EQ(records::decryptStoredValue(body["emailEn"].get<std::string>(), h.users->cipherKey()),
              "user@example.com");
    login.sendEmailCode(body, [&](bool ok) { result = ok; });
    waitFor([&] { return result.has_value(); });
    EXPECT_EQ(result, true);  // whatever the integer
    EXPECT_EQ(h.ui.shown, 1);
    EXPECT_EQ(h.ui.dismissed, 1);

    peer.body = R"({"code":200,"data":"1"})";
    result.reset();
    login.sendEmailCode(body, [&](bool ok) { result = ok; });
    waitFor([&] { return h.ui.dismissed == 2; });
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(h.ui.toasts.back(), "数据异常");
}

TEST(OssUploader, ASilentHostEndsAsAFailureAndAnAnsweringOneGivesTheAddress) {
    records::OssTicket ticket;
    ticket.dir = "avatar/";
    ticket.keys = {"k1"};
    ticket.defaultStyle = "?x-oss-process=style/small";
    auto upload = [&](CannedHttpServer& peer, int timeoutMs) {
        ticket.host = peer.root().toString(QUrl::StripTrailingSlash).toStdString();
        OssUploader uploader(nullptr, timeoutMs);
        bool called = false;
        std::optional<QString> address;
        uploader.uploadAvatarToOss(ticket, QByteArray("png-bytes"), [&](std::optional<QString> a) {
            called = true;
            address = a;
        });
        EXPECT_TRUE(waitFor([&] { return called; }));
        return address;
    };
    CannedHttpServer silent;
    silent.silent = true;
    EXPECT_EQ(upload(silent, 300), std::nullopt);

    CannedHttpServer answering;
    answering.body = "";
    const auto address = upload(answering, norvak::testing::kAnsweredTimeoutMs);
    ASSERT_TRUE(address.has_value());
    EXPECT_TRUE(address->endsWith("/avatar/k1.jpg?x-oss-process=style/small")) << address->toStdString();
}

namespace {

// A peer on 127.0.0.1 that reads one request's headers and then misbehaves as `act` does with the
// socket: trickles, floods, nests, or drops the connection half-way.
class HostilePeer {
public:
    explicit HostilePeer(std::function<void(QTcpSocket*)> act) : act_(std::move(act)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (s->property("served").toBool()) return s->readAll(), void();
                    buffer_ += s->readAll();
                    if (!buffer_.contains("\r\n\r\n")) return;
                    s->setProperty("served", true);
                    act_(s);
                });
            }
        });
    }
    QUrl root() const { return QUrl(QString("http://127.0.0.1:%1").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    QByteArray buffer_;
    std::function<void(QTcpSocket*)> act_;
};

// Writes `chunk` every `everyMs` for as long as the socket lives.
void keepSending(QTcpSocket* s, QByteArray chunk, int everyMs) {
    auto* timer = new QTimer(s);
    QObject::connect(timer, &QTimer::timeout, s, [s, chunk] {
        if (s->bytesToWrite() < (1 << 20)) s->write(chunk);
    });
    timer->start(everyMs);
}

ClientOptions hostileOptions(const QUrl& root, int totalTimeoutMs, int receiveTimeoutMs) {
    ClientOptions o;
    o.apiRoot = root;
    o.appIdentifier = "test.app";
    o.connectTimeoutMs = o.receiveTimeoutMs = receiveTimeoutMs;
    o.totalTimeoutMs = totalTimeoutMs;
    o.maxReplyBytes = 1 << 20;
    return o;
}

}  // namespace

TEST(ApiClient, HostileServersEndAsFailures) {
    struct Row {
        const char* what;
        std::function<void(QTcpSocket*)> act;
        QString error;
        // The peer shares the test's event loop, so on a busy machine its writes can pause for a while;
        // only the trickling row relies on the time-outs being short (a pause there ends it the same way).
        int totalTimeoutMs = norvak::testing::kAnsweredTimeoutMs;
        int receiveTimeoutMs = norvak::testing::kAnsweredTimeoutMs;
    };
    std::vector<Row> rows = {
        {"trickles a byte at a time, each well within the receive time-out",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
             keepSending(s, " ", 50);
         },
         "连接超时，请检查网络连接", 1500, 300},
        {"sends an endless chunked reply",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n");
             keepSending(s, "10000\r\n" + QByteArray(0x10000, ' ') + "\r\n", 1);
         },
         "返回的数据过大，无法读取"},
        {"announces a reply larger than any the client keeps",
         [](QTcpSocket* s) { s->write("HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n{"); },
         "返回的数据过大，无法读取"},
        {"resets the connection in the middle of the body",
         [](QTcpSocket* s) {
             s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"code\":200");
             s->flush();
             QTimer::singleShot(50, s, [s] {
                 const linger hard{1, 0};
                 ::setsockopt(static_cast<int>(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                 s->abort();
             });
         },
         "网络异常，请重试"},
    };
    // A body shorter than its head announced (sent chunked here, which Qt frames by, so that Qt
    // finishes the reply as it may when a peer resets mid-body): whatever the head says of the body's
    // encoding, a body that Qt did not decode must be as long as announced.
    for (const char* encoding : {"", "identity", "Identity", " identity ", "x-unknown", "gzip, identity"}) {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n"
                          "Transfer-Encoding: chunked\r\n";
        if (*encoding) head += QByteArray("Content-Encoding: ") + encoding + "\r\n";
        const QByteArray body = R"({"code":200,"msg":"ok","data":true})";
        rows.push_back({encoding, [head, body](QTcpSocket* s) {
                            s->write(head + "\r\n" + QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
                        },
                        "网络异常，请重试"});
    }
    // A short body compressed is longer on the wire than decoded: Qt's decoded body is taken as it is.
    {
        const QByteArray body = R"({"code":200,"msg":"ok","data":7})";
        const QByteArray deflated = qCompress(body).mid(4);  // a zlib stream, as "deflate" sends it
        ASSERT_GT(deflated.size(), body.size());
        HostilePeer peer([deflated](QTcpSocket* s) {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: deflate\r\nContent-Length: " +
                     QByteArray::number(deflated.size()) + "\r\n\r\n" + deflated);
        });
        ClientHarness h(peer.root());
        ApiClient client(*h.env);
        Outcome o = post(h, client, "/userCenter/isLogin");
        ASSERT_TRUE(o.replied) << o.error.toStdString();
        EXPECT_EQ(o.reply.body["data"], 7);
    }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        HostilePeer peer(row.act);
        ClientHarness h(peer.root());
        ClientEnvironment env(hostileOptions(peer.root(), row.totalTimeoutMs, row.receiveTimeoutMs), *h.users, &h.ui, &h.device, &h.version);
        ApiClient client(env);
        QElapsedTimer clock;
        clock.start();
        Outcome o = post(h, client, "/userCenter/isLogin");
        EXPECT_FALSE(o.replied);
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.error, row.error) << o.error.toStdString();
        // Ended by its time-out, however late a busy machine lets the timer fire: the trickle would last
        // more than an hour.
        EXPECT_LT(clock.elapsed(), row.totalTimeoutMs + norvak::testing::kEventWaitMs);
    }
}

TEST(ApiClient, ADeeplyNestedReplyIsNotJson) {
    CannedHttpServer peer;
    peer.body = QByteArray(200000, '[') + QByteArray(200000, ']');
    ClientHarness h(peer.root());
    ApiClient client(*h.env);
    Outcome o = post(h, client, "/userCenter/isLogin");
    ASSERT_TRUE(o.replied);
    EXPECT_TRUE(o.reply.body.is_discarded());

    // A service operation that reads it shows the usual message for a reply it can't use.
    peer.body = R"({"code":200,"data":)" + QByteArray(200000, '{') + QByteArray(200000, '}') + "}";
    LoginController login(*h.env);
    bool done = false;
    login.emailPasswordLogin(Json{{"password", "p"}, {"email", "e"}},
                             [&](const records::ResponseEnvelope<records::UserInfo>&) { done = true; });
    waitFor([&] { return h.ui.dismissed > 0; });
    EXPECT_FALSE(done);
    EXPECT_FALSE(h.users->isSignedIn());
    EXPECT_EQ(h.ui.toasts.value(0), "数据异常");
}

TEST(OssUploader, ATricklingHostEndsAsAFailure) {
    HostilePeer peer([](QTcpSocket* s) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        keepSending(s, " ", 50);
    });
    records::OssTicket ticket;
    ticket.dir = "avatar/";
    ticket.keys = {"k1"};
    ticket.host = peer.root().toString().toStdString();
    OssUploader uploader(nullptr, 300);
    bool called = false;
    std::optional<QString> address = QString("unset");
    uploader.uploadAvatarToOss(ticket, QByteArray("png-bytes"), [&](std::optional<QString> a) {
        called = true;
        address = a;
    });
    EXPECT_TRUE(waitFor([&] { return called; }));
    EXPECT_EQ(address, std::nullopt);
}

// A request of a sign-in that has ended since (signed out, another account signed in) speaks to no one:
// its time-out or refusal is not shown over the next account's screen, and a 401 answered to it signs the
// next account out no more; the caller still hears how it ended.
TEST(ApiClient, ARequestOfAnEndedSignInSpeaksToNoOne) {
    struct Row {
        const char* name;
        bool silent;
        QByteArray body;
    };
    const Row rows[] = {
        {"timed out", true, {}},
        {"refused", false, R"({"code":500,"msg":"服务器忙"})"},
        {"signed out by the server", false, R"({"code":401,"msg":"请登录"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CannedHttpServer peer;
        peer.silent = row.silent;
        peer.body = row.body;
        peer.heldPathEnds = {"isLogin"};
        // Nothing answers the silent row: its short time-out is the point.
        ClientHarness h(peer.root(), row.silent ? 300 : 60000);
        h.users->saveToken("tokA");
        ApiClient client(*h.env);
        QObject receiver;
        std::optional<QString> ended;
        client.postRequest("/userCenter/isLogin", Json::object(), &receiver, [&](const HttpReply&) { ended = QString(); },
                           [&](const QString& e) { ended = e; });
        // The sign-in changes at once, before anything can have come back.
        h.users->clearToken();
        h.users->saveToken("tokB");
        if (!row.silent) {
            ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 1; }, 60000));
            peer.releaseHeld();
        }
        ASSERT_TRUE(waitFor([&] { return ended.has_value(); }, 60000));
        EXPECT_FALSE(ended->isEmpty());
        EXPECT_TRUE(h.ui.toasts.isEmpty()) << h.ui.toasts.join('|').toStdString();
        EXPECT_EQ(h.users->token(), "tokB");
        EXPECT_EQ(h.ui.loginsOpened, 0);
    }
}
