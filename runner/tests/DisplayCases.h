// The shared parts of the display tests of saving: typing into the real window, the case library and the
// sign-in pages walked by clicks, another copy of the program writing to the case server directly, and a
// relay in front of the case server that holds requests or answers as a slow network does.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "DisplayFixture.h"
#include "account_ui/AccountScreens.h"
#include "cases/BijiController.h"
#include "liuren_ui/LiuRenDetailPage.h"

namespace norvak::display {

inline void type(DisplayApp& app, const QString& keys) {
    for (QChar k : keys) QTest::keyClick(app.window->windowHandle(), k.toLatin1());
    settle();
}

// Clicks the end of `field` and types `keys` there.
inline void typeAtEnd(DisplayApp& app, QPlainTextEdit* field, const QString& keys) {
    app.click(app.scrolledTo(field));
    QTest::keyClick(app.window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    type(app, keys);
}

// The cases of a method (六壬 unless said) whose question holds `text`, as the server lists them.
inline std::vector<records::CaseRecord> storedCases(DisplayApp& app, const QString& text, int dataType = 2) {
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
    EXPECT_TRUE(waitFor([&] { return done; }));
    return found;
}

// 保存 on the current page, then the toast it ends with.
inline QString saveAndWait(DisplayApp& app, QStringList& toasts, int ms = norvak::testing::kEventWaitMs) {
    toasts.clear();
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    waitFor([&] { return !toasts.isEmpty(); }, ms);
    return toasts.value(0);
}

// Whether one of `toasts` said `text` of the case whose question starts with `question`, as what is said
// of a case over another page names it: "案例「…」：" and the text.
inline bool saidOfCase(const QStringList& toasts, const QString& question, const QString& text) {
    return std::any_of(toasts.begin(), toasts.end(), [&](const QString& t) {
        return t.startsWith(QStringLiteral("案例「") + question) && t.endsWith(QStringLiteral("：") + text);
    });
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
inline QPlainTextEdit* castLiuRen(DisplayApp& app) {
    app.openEntry(2);
    app.click(app.visibleButton(kCastNow));
    return shownField(app, QStringLiteral("questionField"));
}

// A unique question for this run, typed as keys.
inline QString uniqueQuestion(const char* prefix) {
    return QString::fromLatin1(prefix) + QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000);
}

// The cases of `storedCases(app, text, dataType)` once `ok` holds for them, or as they are after `ms`.
inline std::vector<records::CaseRecord> storedOnce(
    DisplayApp& app, const QString& text, int dataType,
    const std::function<bool(const std::vector<records::CaseRecord>&)>& ok, int ms) {
    QDeadlineTimer deadline(ms);
    auto found = storedCases(app, text, dataType);
    while (!ok(found) && !deadline.hasExpired()) {
        QTest::qWait(250);
        found = storedCases(app, text, dataType);
    }
    return found;
}

// 案例 → 六壬: the row of the case `caseId` in the list (-1 when it is not listed).
inline int libraryRow(DisplayApp& app, std::int64_t caseId) {
    app.openEntry(4);
    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    EXPECT_TRUE(caseList);
    if (!caseList) return -1;
    int row = -1;
    for (int tap = 0; tap < 5 && row < 0; ++tap) {
        app.click(app.home()->findChild<QWidget*>(QStringLiteral("chip_六壬")));
        waitFor([&] {
            for (int i = 0; i < caseList->rowCount(); ++i)
                if (caseList->row(i).caseId == caseId) row = i;
            return row >= 0;
        }, 2000);
    }
    EXPECT_GE(row, 0) << "case " << caseId << " is not listed";
    return row;
}

// 案例 → 六壬 → the case `caseId`, opened on a page of its own: that page's question and judgement fields.
inline std::pair<QPlainTextEdit*, QPlainTextEdit*> openInLibrary(DisplayApp& app, std::int64_t caseId) {
    const int row = libraryRow(app, caseId);
    if (row < 0) return {};
    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    const int depth = int(app.router().routeStack().size());
    app.click(caseList->viewport(), caseList->cardRect(row).center());
    EXPECT_TRUE(waitFor([&] { return int(app.router().routeStack().size()) > depth; }));
    app.settleRoute();
    return {shownField(app, QStringLiteral("questionField")), shownField(app, QStringLiteral("judgementField"))};
}

// The dialog named `name` once it is on show (one closed before may linger until it is deleted).
inline ui::ModalDialog* shownDialog(DisplayApp& app, const QString& name) {
    ui::ModalDialog* dialog = nullptr;
    waitFor([&] {
        for (auto* d : app.window->findChildren<ui::ModalDialog*>(name))
            if (d->isVisible()) dialog = d;
        return dialog != nullptr;
    });
    settle();
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// The dialog that asks which texts to keep, once it is on show.
inline ui::ModalDialog* caseChangedDialog(DisplayApp& app) { return shownDialog(app, QStringLiteral("caseChangedDialog")); }


// The 六壬 page on show.
inline liurenui::LiuRenDetailPage* shownLiuRen(DisplayApp& app) {
    for (auto* p : app.window->findChildren<liurenui::LiuRenDetailPage*>())
        if (p->isVisibleTo(app.window.get())) return p;
    return nullptr;
}

// Whether the dialog that asks which texts to keep is on show now.
inline bool askingWhichToKeep(DisplayApp& app) {
    auto* dialog = app.window->findChild<ui::ModalDialog*>(QStringLiteral("caseChangedDialog"));
    return dialog && dialog->isVisible();
}

// A relay in front of the case server that holds the next request to a route it is armed for, as a slow
// or stalled network holds it. `delayNext` hands it on after a wait below the client's time-out (or at
// `release()`, which must come before that time-out), and its answer back to the client; `holdNext` keeps it until `release()` (or a time), longer than the client
// waits, then hands it to the server on a connection of its own: the server stores what the client gave
// up on, and its answer goes to nobody. `loseAnswerNext` hands it on at once, keeps the server's answer
// from the client for a while and then closes the client's connection without it: the server stored what
// the client never hears of, and the client's HTTP stack may send the same request again by itself.
class HoldingRelay : public QObject {
public:
    explicit HoldingRelay(quint16 upstreamPort) : upstreamPort_(upstreamPort) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* in = server_.nextPendingConnection()) pipe(in);
        });
    }
    QUrl root() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }

    // `ms` < 0: until `release()`.
    void delayNext(const QByteArray& route, int ms) { armed_ = Armed{"POST " + route, ms, false}; }
    // `ms` < 0: until `release()`.
    void holdNext(const QByteArray& route, int ms = -1) { armed_ = Armed{"POST " + route, ms, true}; }
    // `ms`: how long after the server's answer the client's connection closes.
    void loseAnswerNext(const QByteArray& route, int ms) { armed_ = Armed{"POST " + route, ms, false, true}; }
    void release() {
        if (release_) std::exchange(release_, {})();
    }
    bool holding() const { return holding_ > 0; }  // a request is held now
    bool heldAndPassed = false;  // the held request reached the server and was answered
    QByteArray heldAnswer;       // what the server answered it
    QByteArray lostAnswer;       // what the server answered the request whose answer was lost
    bool answerLost = false;     // the client's connection closed without that answer
    // How many requests to `route` have come to the relay.
    int arrived(const QByteArray& route) const { return arrived_.value("POST " + route + ' '); }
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
        bool loseAnswer = false;
    };
    // One client connection: where its requests go, and what it holds back.
    struct Pipe {
        QPointer<QTcpSocket> in, up;
        bool holding = false;
        int loseAnswerMs = -1;  // >= 0: the answer now on its way from the server goes to nobody
        QByteArray held, request;
    };

    // Counts the requests in `bytes` by their request line (a request's head comes in one piece here).
    void count(const QByteArray& bytes) {
        for (qsizetype at = bytes.indexOf("POST /"); at >= 0; at = bytes.indexOf("POST /", at + 1)) {
            const qsizetype end = bytes.indexOf(' ', at + 5);
            if (end > at) ++arrived_[bytes.mid(at, end - at + 1)];
        }
    }

    QTcpSocket* upstream(const std::shared_ptr<Pipe>& p) {
        auto* up = new QTcpSocket(this);
        up->connectToHost(QHostAddress::LocalHost, upstreamPort_);
        up->waitForConnected(norvak::testing::kEventWaitMs);
        connect(up, &QTcpSocket::readyRead, this, [this, p, up] {
            const QByteArray bytes = up->readAll();
            if (up != p->up) return;
            if (p->loseAnswerMs >= 0) return loseAnswer(p, bytes);
            if (!p->request.isEmpty()) answered_ << std::exchange(p->request, {});
            if (p->in && p->in->state() == QAbstractSocket::ConnectedState) p->in->write(bytes);
        });
        // While a request is held its client waits as for a slow server, never seeing the connection
        // close (on which it would send the request again at once).
        connect(up, &QTcpSocket::disconnected, this, [p, up] {
            if (up == p->up && !p->holding && p->loseAnswerMs < 0 && p->in) p->in->disconnectFromHost();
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
            count(bytes);
            if (armed_ && armed_->loseAnswer && bytes.contains(armed_->requestLine)) {
                p->loseAnswerMs = std::exchange(armed_, std::nullopt)->ms;
            } else if (armed_ && bytes.contains(armed_->requestLine)) {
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
        auto pass = [this, p] {
            if (p->up) p->up->disconnectFromHost();
            p->up = upstream(p);
            p->holding = false;
            --holding_;
            p->request = std::exchange(p->held, {});
            p->up->write(p->request);
        };
        if (ms < 0)
            release_ = pass;
        else
            QTimer::singleShot(ms, this, pass);
    }

    // The first bytes of the answer start the wait; the client's connection then closes before any of
    // them reached it.
    void loseAnswer(const std::shared_ptr<Pipe>& p, const QByteArray& bytes) {
        const bool first = lostAnswer.isEmpty();
        lostAnswer += bytes;
        if (!first) return;
        p->request.clear();
        QTimer::singleShot(p->loseAnswerMs, this, [this, p] {
            answerLost = true;
            if (p->up) p->up->disconnectFromHost();
            if (p->in) p->in->disconnectFromHost();
        });
    }

    void stall(const std::shared_ptr<Pipe>& p, int ms) {
        release_ = [this, held = p->held] {
            --holding_;
            auto* late = new QTcpSocket(this);
            late->connectToHost(QHostAddress::LocalHost, upstreamPort_);
            late->waitForConnected(norvak::testing::kEventWaitMs);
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
    QHash<QByteArray, int> arrived_;
};

// Another copy of the program, signed in to `email`, writing to the case server directly (not through the
// relay in front of the program under test).
struct OtherDevice {
    norvak::testing::ClientHarness h;
    cases::BijiController cases{*h.env};

    // `root`: the case server, when not the one of this run (a child process is told where it is).
    explicit OtherDevice(const std::string& email = kEmail, const QUrl& root = {})
        : h(root.isEmpty() ? server->root() : root) {
        client::LoginController login(*h.env);
        bool in = false;
        login.emailPasswordLogin(client::Json{{"password", kPassword}, {"email", email}}, [&](const auto&) { in = true; });
        EXPECT_TRUE(waitFor([&] { return in; }) && h.users->isSignedIn()) << email;
    }
    // A 六壬 case of `caseInfo` with these texts: its id (0 when it was not made).
    std::int64_t create(const QString& question, const QString& judgement, const records::Json& caseInfo) {
        std::int64_t id = 0;
        bool done = false;
        cases.insertCase(cases::BijiController::caseSaveBody(2, question.toStdString(), judgement.toStdString(), caseInfo),
                         [&](const cases::CaseWriteResult& w) {
                             if (w.kind == cases::CaseWriteResult::Kind::Saved && w.data) id = *w.data;
                             done = true;
                         });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return id;
    }
    // Writes the texts over whatever the case holds, as a copy of the program that never heard of other saves.
    bool update(std::int64_t caseId, const QString& question, const QString& judgement) {
        bool saved = false, done = false;
        cases.updateCase(cases::BijiController::caseUpdateBody(caseId, question.toStdString(), judgement.toStdString()),
                         [&](const cases::CaseWriteResult& w) {
                             saved = w.kind == cases::CaseWriteResult::Kind::Saved;
                             done = true;
                         });
        return waitFor([&] { return done; }) && saved;
    }
    // Case `caseId` as the server holds it.
    std::optional<records::CaseRecord> fetch(std::int64_t caseId) {
        std::optional<records::CaseRecord> found;
        bool done = false;
        cases.getCaseById(caseId, [&](const auto& e) {
            if (e.code == 200 && e.data) found = *e.data;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return found;
    }
    // The notes of the account whose title holds `title`, as the server lists them.
    std::vector<records::CaseRecord> notes(const QString& title) {
        std::vector<records::CaseRecord> found;
        bool done = false;
        records::CaseListQuery q;
        q.dataType = records::kNoteCode;
        q.pageSize = 50;
        q.wenShi = title.toStdString();
        cases.lookUpCases(q, [&](const auto& e) {
            if (e.data) found = e.data->list;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return found;
    }
};

// The row of case `caseId` in the home screen's case list: its question line.
inline std::string rowQuestion(DisplayApp& app, std::int64_t caseId) {
    auto* list = app.home() ? app.home()->findChild<cases::CaseListView*>() : nullptr;
    for (int i = 0; list && i < list->rowCount(); ++i)
        if (list->row(i).caseId == caseId) return list->row(i).card.second;
    return "(no row)";
}

// The case list's entry of `caseId`, as the rows are drawn from it.
inline std::optional<records::CaseRecord> listed(DisplayApp& app, std::int64_t caseId) {
    for (const auto& r : cases::sharedBijiController(app.ctx()).shownCases())
        if (r.caseId == caseId) return r;
    return std::nullopt;
}

// Text that a Chinese input method commits into the field that has the keyboard.
inline void commit(DisplayApp& app, const QString& text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QInputMethodEvent e;
    e.setCommitString(text);
    QCoreApplication::sendEvent(target, &e);
    settle();
}

// 账号 → 退出登录: the question it asks, once it is on show.
inline ui::ModalDialog* logoutQuestion(DisplayApp& app) {
    app.openEntry(0);
    app.click(app.visibleButton(QStringLiteral("退出登录")));
    ui::ModalDialog* confirm = nullptr;
    waitFor([&] {
        confirm = app.window->findChild<ui::ModalDialog*>(QStringLiteral("LogoutDialog"));
        return confirm && confirm->isVisible();
    });
    return confirm && confirm->isVisible() ? confirm : nullptr;
}

// 账号 → 退出登录 → 确定: the sign-in page takes the home screen's place (once the saves on their way
// have ended).
inline bool signOut(DisplayApp& app) {
    ui::ModalDialog* confirm = logoutQuestion(app);
    if (!confirm) return false;
    app.click(confirm->action(QStringLiteral("确定")));
    const bool out = waitFor([&] { return qobject_cast<account::LoginPage*>(app.router().currentPage()); });
    app.settleRoute();
    return out;
}

// The sign-in page filled in and sent, as the user does: the home screen once the account is in.
inline bool signInOnTheLoginPage(DisplayApp& app, const std::string& email) {
    auto* page = qobject_cast<account::LoginPage*>(app.router().currentPage());
    if (!page) return false;
    for (auto [field, text] : {std::pair{page->loginEmail(), email}, std::pair{page->loginPassword(), kPassword}}) {
        app.click(field->edit());
        QTest::keyClick(app.window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
        type(app, QString::fromStdString(text));
    }
    if (!page->loginConsent()->isChecked()) app.click(page->loginConsent());
    app.click(page->submitButton());
    const bool in = waitFor([&] { return app.home() != nullptr; });
    app.settleRoute();
    return in;
}

}  // namespace norvak::display
