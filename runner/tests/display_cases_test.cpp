// Saves against the local case server on the real display: an edit made in the case library is not
// undone by a page that still shows the case, a save the server stored after the client gave up on it is
// not stored twice by the next 保存, and a request that arrives late never undoes a later one.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QDateTime>
#include <QDeadlineTimer>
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

// The cases of a method (六壬 unless said) whose question holds `text`, as the server lists them.
std::vector<records::CaseRecord> storedCases(DisplayApp& app, const QString& text, int dataType = 2) {
    std::vector<records::CaseRecord> found;
    bool done = false;
    records::CaseListQuery q;
    q.dataType = dataType;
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
    // `seen` hears each toast as it is shown, before it is logged.
    explicit ToastLog(std::function<void(const QString&)> seen = {}) {
        ui::setToastObserver([this, seen = std::move(seen)](const QString& t) {
            if (seen) seen(t);
            texts << t;
        });
    }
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

// 案例 → 六壬 → the case `caseId`, opened on a page of its own: that page's question and judgement fields.
std::pair<QPlainTextEdit*, QPlainTextEdit*> openInLibrary(DisplayApp& app, std::int64_t caseId) {
    app.openEntry(4);
    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    EXPECT_TRUE(caseList);
    if (!caseList) return {};
    int row = -1;
    for (int tap = 0; tap < 5 && row < 0; ++tap) {
        app.click(app.home()->findChild<QWidget*>(QStringLiteral("chip_六壬")));
        waitFor([&] {
            for (int i = 0; i < caseList->rowCount(); ++i)
                if (caseList->row(i).caseId == caseId) row = i;
            return row >= 0;
        }, 2000);
    }
    EXPECT_GE(row, 0);
    if (row < 0) return {};
    const int depth = int(app.router().routeStack().size());
    app.click(caseList->viewport(), caseList->cardRect(row).center());
    EXPECT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }, 5000));
    app.settleRoute();
    return {shownField(app, QStringLiteral("questionField")), shownField(app, QStringLiteral("judgementField"))};
}

// The dialog that asks which texts to keep, once it is on show.
ui::ModalDialog* caseChangedDialog(DisplayApp& app) {
    ui::ModalDialog* dialog = nullptr;
    waitFor([&] {
        dialog = app.window->findChild<ui::ModalDialog*>(QStringLiteral("caseChangedDialog"));
        return dialog && dialog->isVisible();
    }, 10000);
    settle();
    return dialog && dialog->isVisible() ? dialog : nullptr;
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
    const auto saved = storedCases(app, question);
    ASSERT_EQ(saved.size(), 1u);
    const std::int64_t caseId = saved[0].caseId;

    // The case library: the case opened on its own page, its judgement written and saved.
    const auto [libraryQuestion, libraryJudgement] = openInLibrary(app, caseId);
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
    auto stored = storedCases(app, question);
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
    ui::ModalDialog* dialog = caseChangedDialog(app);
    ASSERT_TRUE(dialog);
    app.check(QStringLiteral("case-changed-dialog"));
    QPointer<ui::ModalDialog> open(dialog);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }, 3000)) << "Escape left the dialog open";
    app.check(QStringLiteral("case-changed-dialog-closed"));
    EXPECT_EQ(pageJudgement->toPlainText(), QStringLiteral("judgement-B-page"));
    stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].duanYu, "judgement-C");
}

namespace {

// A relay in front of the case server that holds the next request to a route it is armed for, as a slow
// or stalled network holds it. `delayNext` hands it on after a wait below the client's time-out, and its
// answer back to the client; `holdNext` keeps it until `release()` (or a time), longer than the client
// waits, then hands it to the server on a connection of its own: the server stores what the client gave
// up on, and its answer goes to nobody.
class HoldingRelay : public QObject {
public:
    explicit HoldingRelay(quint16 upstreamPort) : upstreamPort_(upstreamPort) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = server_.nextPendingConnection()) pipe(in);
        });
    }
    QUrl root() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

    void delayNext(const QByteArray& route, int ms) { armed_ = Armed{"POST " + route, ms, false}; }
    // `ms` < 0: until `release()`.
    void holdNext(const QByteArray& route, int ms = -1) { armed_ = Armed{"POST " + route, ms, true}; }
    void release() {
        if (release_) std::exchange(release_, {})();
    }
    bool holding() const { return holding_ > 0; }  // a request is held now
    bool heldAndPassed = false;  // the held request reached the server and was answered
    QByteArray heldAnswer;       // what the server answered it
    // Whether a request whose bytes hold each of `texts` has been answered to the client.
    bool answered(const QByteArrayList& texts) const {
        return std::any_of(answered_.begin(), answered_.end(), [&](const QByteArray& r) {
            return std::all_of(texts.begin(), texts.end(), [&](const QByteArray& t) { return r.contains(t); });
        });
    }

private:
    struct Armed {
        QByteArray requestLine;
        int ms = 0;
        bool stall = false;
    };
    // One client connection: where its requests go, and what it holds back.
    struct Pipe {
        QPointer<QTcpSocket> in, up;
        bool holding = false;
        QByteArray held, request;
    };

    QTcpSocket* upstream(const std::shared_ptr<Pipe>& p) {
        auto* up = new QTcpSocket(this);
        up->connectToHost(QHostAddress::LocalHost, upstreamPort_);
        up->waitForConnected(2000);
        connect(up, &QTcpSocket::readyRead, this, [this, p, up] {
            const QByteArray bytes = up->readAll();
            if (up != p->up) return;
            if (!p->request.isEmpty()) answered_ << std::exchange(p->request, {});
            if (p->in && p->in->state() == QAbstractSocket::ConnectedState) p->in->write(bytes);
        });
        // While a request is held its client waits as for a slow server, never seeing the connection
        // close (on which it would send the request again at once).
        connect(up, &QTcpSocket::disconnected, this, [p, up] {
            if (up == p->up && !p->holding && p->in) p->in->disconnectFromHost();
        });
        return up;
    }

    void pipe(QTcpSocket* in) {
        auto p = std::make_shared<Pipe>();
        p->in = in;
        p->up = upstream(p);
        connect(in, &QTcpSocket::readyRead, this, [this, p] {
            const QByteArray bytes = p->in->readAll();
            if (p->holding) {
                p->held.append(bytes);
                return;
            }
            if (armed_ && bytes.contains(armed_->requestLine)) {
                const Armed a = *std::exchange(armed_, std::nullopt);
                p->holding = true;
                p->held = bytes;
                ++holding_;
                a.stall ? stall(p, a.ms) : delay(p, a.ms);
                return;
            }
            p->request += bytes;
            if (p->up) p->up->write(bytes);
        });
        connect(in, &QTcpSocket::disconnected, this, [p] {
            if (p->up) p->up->disconnectFromHost();
        });
    }

    // On a connection of its own: the one it came on may have been closed by the server meanwhile.
    void delay(const std::shared_ptr<Pipe>& p, int ms) {
        QTimer::singleShot(ms, this, [this, p] {
            if (p->up) p->up->disconnectFromHost();
            p->up = upstream(p);
            p->holding = false;
            --holding_;
            p->request = std::exchange(p->held, {});
            p->up->write(p->request);
        });
    }

    void stall(const std::shared_ptr<Pipe>& p, int ms) {
        release_ = [this, held = p->held] {
            --holding_;
            auto* late = new QTcpSocket(this);
            late->connectToHost(QHostAddress::LocalHost, upstreamPort_);
            late->waitForConnected(2000);
            connect(late, &QTcpSocket::readyRead, this, [this, late] {
                heldAnswer += late->readAll();
                heldAndPassed = true;
            });
            late->write(held);
        };
        if (ms >= 0) QTimer::singleShot(ms, this, [this] { release(); });
    }

    QTcpServer server_;
    quint16 upstreamPort_;
    std::optional<Armed> armed_;
    std::function<void()> release_;
    int holding_ = 0;
    QList<QByteArray> answered_;
};

}  // namespace

// The server stalls longer than the client's time-out during 保存 and then stores the case. The page
// says the case may be saved; the user's second 保存 leaves one case.
TEST(DisplayCases, AStalledSaveThenASecondSaveLeavesOneCase) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("s");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    ASSERT_TRUE(pageQuestion);
    typeAtEnd(app, pageQuestion, question);
    relay.holdNext("/qeloCase/insertQeloCase", 12000);
    const QString timedOut = saveAndWait(app, toasts.texts, 20000);
    EXPECT_TRUE(timedOut.contains(QStringLiteral("超时"))) << timedOut.toStdString();
    EXPECT_FALSE(timedOut.contains(QStringLiteral("失败"))) << timedOut.toStdString();
    app.check(QStringLiteral("save-timed-out"));
    ASSERT_TRUE(waitFor([&] { return relay.heldAndPassed; }, 10000));
    ASSERT_EQ(storedCases(app, question).size(), 1u);  // stored after all

    EXPECT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("second-save-after-a-stall"));
    EXPECT_EQ(storedCases(app, question).size(), 1u);
}

// A creation's first try held in transit past the client's time-out, the user's edit, 保存 again (the
// retry goes through), and then the first try reaches the server: it undoes nothing, and the page's next
// 保存 keeps the retry's texts too.
TEST(DisplayCases, AFirstTryHeldPastItsRetryLeavesTheRetrysTexts) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("h");
    const QString newest = question + QStringLiteral("E");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    ASSERT_TRUE(pageQuestion);
    typeAtEnd(app, pageQuestion, question);
    relay.holdNext("/qeloCase/insertQeloCase");
    const QString timedOut = saveAndWait(app, toasts.texts, 20000);
    EXPECT_TRUE(timedOut.contains(QStringLiteral("超时"))) << timedOut.toStdString();
    typeAtEnd(app, pageQuestion, QStringLiteral("E"));
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    auto stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].wenShi, newest.toStdString());

    relay.release();
    ASSERT_TRUE(waitFor([&] { return relay.heldAndPassed; }, 10000));
    stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].wenShi, newest.toStdString()) << "the late first try was answered: "
                                                      << relay.heldAnswer.toStdString();
    EXPECT_EQ(pageQuestion->toPlainText().toStdString(), newest.toStdString());

    EXPECT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("saved-after-a-late-first-try"));
    EXPECT_EQ(pageQuestion->toPlainText().toStdString(), newest.toStdString());
    stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].wenShi, newest.toStdString());
}
