// Saves against the local case server on the real display: an edit made in the case library is not
// undone by a page that still shows the case, and a save the server stored after the client gave up on
// it is not stored twice by the next 保存.
#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "DisplayFixture.h"
#include "cases/BijiController.h"

using namespace norvak;
using namespace norvak::display;

namespace {

void type(DisplayApp& app, const QString& keys) {
    for (QChar k : keys) QTest::keyClick(app.window->windowHandle(), k.toLatin1());
    settle();
}

// Clicks the end of `field` and types `keys` there.
void typeAtEnd(DisplayApp& app, QPlainTextEdit* field, const QString& keys) {
    app.click(app.scrolledTo(field));
    QTest::keyClick(app.window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    type(app, keys);
}

// The cases of method code 2 whose question holds `text`, as the server lists them.
std::vector<records::CaseRecord> storedLiuRenCases(DisplayApp& app, const QString& text) {
    std::vector<records::CaseRecord> found;
    bool done = false;
    records::CaseListQuery q;
    q.dataType = 2;
    q.pageSize = 50;
    q.wenShi = text.toStdString();
    cases::sharedBijiController(app.ctx()).lookUpCases(q, [&](const auto& e) {
        if (e.data) found = e.data->list;
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }, 10000));
    return found;
}

// 保存 on the current page, then the toast it ends with.
QString saveAndWait(DisplayApp& app, QStringList& toasts, int ms = 10000) {
    toasts.clear();
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    waitFor([&] { return !toasts.isEmpty(); }, ms);
    return toasts.value(0);
}

struct ToastLog {
    QStringList texts;
    ToastLog() { ui::setToastObserver([this](const QString& t) { texts << t; }); }
    ~ToastLog() { ui::setToastObserver({}); }
};

// The home screen's 六壬 page with a cast chart: its question field.
QPlainTextEdit* castLiuRen(DisplayApp& app) {
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    return shownField(app, QStringLiteral("questionField"));
}

// A unique question for this run, typed as keys.
QString uniqueQuestion(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000);
}

}  // namespace

// 六壬 page: cast, a question, 保存. 案例 → 六壬 → that case: "judgement-B" in 断语, 保存, back. The 六壬
// page now shows the library's judgement; a character added to its question and 保存 keep both. Then the
// case changes on the server as another copy of the program would change it, and the page's next 保存
// of another judgement asks which to keep; Escape leaves both as they are.
TEST(DisplayCases, ALibraryEditSurvivesThePagesSave) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("q");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    QPlainTextEdit* pageJudgement = shownField(app, QStringLiteral("judgementField"));
    ASSERT_TRUE(pageQuestion && pageJudgement);
    typeAtEnd(app, pageQuestion, question);
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    const auto saved = storedLiuRenCases(app, question);
    ASSERT_EQ(saved.size(), 1u);
    const std::int64_t caseId = saved[0].caseId;

    // The case library: the case opened on its own page, its judgement written and saved.
    app.openEntry(4);
    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    ASSERT_TRUE(caseList);
    int row = -1;
    for (int tap = 0; tap < 5 && row < 0; ++tap) {
        app.click(app.home()->findChild<QWidget*>(QStringLiteral("chip_六壬")));
        waitFor([&] {
            for (int i = 0; i < caseList->rowCount(); ++i)
                if (caseList->row(i).caseId == caseId) row = i;
            return row >= 0;
        }, 2000);
    }
    ASSERT_GE(row, 0);
    const int depth = int(app.router().routeStack().size());
    app.click(caseList->viewport(), caseList->cardRect(row).center());
    ASSERT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }, 5000));
    app.settleRoute();
    QPlainTextEdit* libraryQuestion = shownField(app, QStringLiteral("questionField"));
    QPlainTextEdit* libraryJudgement = shownField(app, QStringLiteral("judgementField"));
    ASSERT_TRUE(libraryQuestion && libraryJudgement);
    ASSERT_TRUE(waitFor([&] { return libraryQuestion->toPlainText() == question; }, 5000));
    typeAtEnd(app, libraryJudgement, QStringLiteral("judgement-B"));
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("library-judgement-saved"));
    app.back();

    // The 六壬 page took the library's judgement; its own change and 保存 keep it.
    app.openEntry(2);
    EXPECT_EQ(pageJudgement->toPlainText(), QStringLiteral("judgement-B"));
    typeAtEnd(app, pageQuestion, QStringLiteral("x"));
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("page-saved-after-library-edit"));
    auto stored = storedLiuRenCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].wenShi, (question + QStringLiteral("x")).toStdString());
    EXPECT_EQ(stored[0].duanYu, "judgement-B");

    // Another copy of the program changes the judgement; this page changes it too and saves: a choice.
    bool updated = false;
    QObject receiver;
    cases::sharedBijiController(app.ctx()).caseEndpoints().updateQeloCase(
        cases::BijiController::caseUpdateBody(caseId, stored[0].wenShi, "judgement-C"), &receiver,
        [&](const client::HttpReply&) { updated = true; });
    ASSERT_TRUE(waitFor([&] { return updated; }, 10000));
    typeAtEnd(app, pageJudgement, QStringLiteral("-page"));
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ui::ModalDialog* dialog = nullptr;
    ASSERT_TRUE(waitFor([&] {
        dialog = app.window->findChild<ui::ModalDialog*>(QStringLiteral("caseChangedDialog"));
        return dialog && dialog->isVisible();
    }, 10000));
    settle();
    app.check(QStringLiteral("case-changed-dialog"));
    QPointer<ui::ModalDialog> open(dialog);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }, 3000)) << "Escape left the dialog open";
    app.check(QStringLiteral("case-changed-dialog-closed"));
    EXPECT_EQ(pageJudgement->toPlainText(), QStringLiteral("judgement-B-page"));
    stored = storedLiuRenCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].duanYu, "judgement-C");
}

namespace {

// A relay in front of the case server that holds the first creation of a case it is armed for longer
// than the client waits for its reply, then hands it on: the server stores the case after the client
// gave up on it, as a stalled server does.
class StallingRelay : public QObject {
public:
    StallingRelay(quint16 upstreamPort, int holdMs) : upstreamPort_(upstreamPort), holdMs_(holdMs) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = server_.nextPendingConnection()) pipe(in);
        });
    }
    QUrl root() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    bool armed = false;
    bool heldAndPassed = false;  // the held creation reached the server and was answered

private:
    void pipe(QTcpSocket* in) {
        auto* up = new QTcpSocket(this);
        up->connectToHost(QHostAddress::LocalHost, upstreamPort_);
        up->waitForConnected(2000);
        auto held = std::make_shared<QByteArray>();
        auto holding = std::make_shared<bool>(false);
        connect(in, &QTcpSocket::readyRead, up, [this, in, up, held, holding] {
            const QByteArray bytes = in->readAll();
            if (*holding) {
                held->append(bytes);
                return;
            }
            if (armed && bytes.contains("POST /qeloCase/insertQeloCase")) {
                armed = false;
                *holding = true;
                *held = bytes;
                // On a connection of its own: the one it came on may have been closed by the server
                // while it was held.
                QTimer::singleShot(holdMs_, this, [this, held] {
                    auto* late = new QTcpSocket(this);
                    late->connectToHost(QHostAddress::LocalHost, upstreamPort_);
                    late->waitForConnected(2000);
                    connect(late, &QTcpSocket::readyRead, this, [this] { heldAndPassed = true; });
                    late->write(*held);
                });
                return;
            }
            up->write(bytes);
        });
        connect(up, &QTcpSocket::readyRead, this, [in = QPointer<QTcpSocket>(in), up] {
            const QByteArray bytes = up->readAll();
            if (in && in->state() == QAbstractSocket::ConnectedState) in->write(bytes);
        });
        // While a request is held its client waits as for a stalled server, never seeing the connection
        // close (on which it would send the request again at once).
        connect(in, &QTcpSocket::disconnected, up, [up] { up->disconnectFromHost(); });
        connect(up, &QTcpSocket::disconnected, in, [in, holding] {
            if (!*holding) in->disconnectFromHost();
        });
    }

    QTcpServer server_;
    quint16 upstreamPort_;
    int holdMs_;
};

}  // namespace

// The server stalls longer than the client's time-out during 保存 and then stores the case. The page
// says the case may be saved; the user's second 保存 leaves one case.
TEST(DisplayCases, AStalledSaveThenASecondSaveLeavesOneCase) {
    StallingRelay relay(quint16(server->root().port()), 12000);
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("s");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    ASSERT_TRUE(pageQuestion);
    typeAtEnd(app, pageQuestion, question);
    relay.armed = true;
    const QString timedOut = saveAndWait(app, toasts.texts, 20000);
    EXPECT_TRUE(timedOut.contains(QStringLiteral("超时"))) << timedOut.toStdString();
    EXPECT_FALSE(timedOut.contains(QStringLiteral("失败"))) << timedOut.toStdString();
    app.check(QStringLiteral("save-timed-out"));
    ASSERT_TRUE(waitFor([&] { return relay.heldAndPassed; }, 10000));
    ASSERT_EQ(storedLiuRenCases(app, question).size(), 1u);  // stored after all

    EXPECT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("second-save-after-a-stall"));
    EXPECT_EQ(storedLiuRenCases(app, question).size(), 1u);
}
