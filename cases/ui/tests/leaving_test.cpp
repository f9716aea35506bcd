// Saves that meet the end of what they were made in, inside the running application against a canned
// peer: the window closed over a left page's question, a sign-out while a left page's update is on its
// way, and texts kept for a case's next opening across a sign-out and the program's end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include "RunningApp.h"
#include "account_ui/AccountScreens.h"
#include "cases/BijiController.h"
#include "cases/KeptCaseTexts.h"
#include "client/ClientModule.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "shell/AppPreferences.h"
#include "shell/Routes.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
namespace nt = norvak::testing;
using norvak::records::Json;
using norvak::testing::RunningApp;
using norvak::testing::waitFor;

namespace {

const Json kLiuRenRecord = Json::parse(
    R"({"id":0,"sc":0,"yj":5,"dry":[],"shi":"","time":1720618380000,"type":1,"guiren":1,)"
    R"("paiban":1,"shehai":2,"guazhu1":[],"guazhu2":[],"guirenfun":3})");

// Case 5, a 六壬 case, as the server holds it; in a refusal (409) when `code` says so.
QByteArray storedCase(const std::string& question, const std::string& judgement, std::int64_t tm, int code = 200) {
    records::CaseRecord r;
    r.caseId = 5;
    r.userId = 7;
    r.dataType = 2;
    r.wenShi = question;
    r.duanYu = judgement;
    r.caseInfo = kLiuRenRecord;
    r.createdTm = 1;
    r.updatedTm = tm;
    return QByteArray::fromStdString(
        Json{{"msg", code == 200 ? "ok" : "案例已在别处修改"}, {"code", code}, {"succeed", code == 200}, {"data", r.toJson()}}
            .dump());
}
QByteArray savedAt(std::int64_t tm) {
    return QByteArray::fromStdString(Json{{"msg", "保存成功"}, {"code", 200}, {"succeed", true}, {"data", 1}, {"updatedTm", tm}}.dump());
}
const QByteArray kEmptyPage =
    R"({"msg":"ok","code":200,"data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":0,"list":[]}})";

// The canned server of these tests: case 5 stored as [原来的问 | 原来的断] at 100, which another device
// changed to `elsewhere` at 200 before the page's first update arrives; later updates are stored.
struct Peer {
    nt::CannedHttpServer http;
    std::pair<std::string, std::string> elsewhere;
    int updates = 0;
    explicit Peer(std::pair<std::string, std::string> changed) : elsewhere(std::move(changed)) {
        http.respond = [this](const nt::CannedRequest& r) {
            if (r.path.endsWith("getQeloCaseList")) return kEmptyPage;
            if (r.path.endsWith("getQeloCaseById"))
                return updates == 0 ? storedCase("原来的问", "原来的断", 100) : storedCase(elsewhere.first, elsewhere.second, 200);
            if (r.path.endsWith("updateQeloCase"))
                return ++updates == 1 ? storedCase(elsewhere.first, elsewhere.second, 200, 409) : savedAt(200 + 100 * updates);
            return QByteArray(R"({"msg":"ok","code":200,"succeed":true,"data":1})");
        };
    }
    std::vector<nt::CannedRequest> updatesSent() const {
        std::vector<nt::CannedRequest> out;
        for (const auto& r : http.requests)
            if (r.path.endsWith("updateQeloCase")) out.push_back(r);
        return out;
    }
};

records::UserInfo user7() {
    records::UserInfo u;
    u.userId = 7;
    u.userName = "user7@example.com";
    return u;
}

void signIn(RunningApp& app) {
    auto& users = *client::ensureServerServices(app.ctx()).users;
    users.saveToken("tok");
    users.saveUser(user7());
    cases::sharedBijiController(app.ctx());
}

// Case 5 opened from the list on the 六壬 page, once its texts are in.
liurenui::LiuRenDetailPage* openCase(RunningApp& app) {
    RouteArgs args = RouteArgs::object();
    args["isNavigated"] = true;
    args["id"] = 5;
    args["index"] = 0;
    auto* page = qobject_cast<liurenui::LiuRenDetailPage*>(app.router().pushNamed(QStringLiteral("/liuren/detail"), args));
    if (!page || !waitFor([&] { return page->judgementField()->toPlainText() == QStringLiteral("原来的断"); })) return nullptr;
    return page;
}

// On the page of case 5: 断语 typed at its end, 保存 with the answer held, then ← while it is on its way.
void typeSaveAndLeave(RunningApp& app, Peer& peer) {
    liurenui::LiuRenDetailPage* page = openCase(app);
    ASSERT_TRUE(page);
    QPlainTextEdit* judgement = page->judgementField();
    judgement->moveCursor(QTextCursor::End);
    QTest::keyClicks(judgement, QStringLiteral("K"));
    ASSERT_EQ(judgement->toPlainText(), QStringLiteral("原来的断K"));
    peer.http.heldPathEnds = {"updateQeloCase"};
    page->save();
    ASSERT_TRUE(waitFor([&] { return peer.http.heldCount() == 1; }));
    QPointer<QWidget> left(page);
    ASSERT_TRUE(app.router().pop());
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !left;
    }));
}

QString messageOf(ui::ModalDialog* d) {
    auto* label = d ? d->findChild<QLabel*>(d->objectName() + QStringLiteral("Message")) : nullptr;
    return label ? label->text() : QString();
}

bool keptFor(const PrefEntries& stored, const std::string& account) {
    const auto it = stored.find(cases::KeptCaseTexts::kKey);
    if (it == stored.end() || !std::holds_alternative<std::string>(it->second)) return false;
    const auto j = AppPreferences::decodeJson(std::get<std::string>(it->second));
    return j && j->is_object() && j->contains(account);
}

}  // namespace

// The window is closed while the question about a left page's clash is open over the page the user went
// to: the program ends cleanly (nothing is drawn on the pages being torn down), and the texts of that save
// are kept on this computer for the account. The next start gives them back at the case's next opening.
TEST(LeavingPeer, ClosingTheWindowOverALeftPagesQuestionEndsCleanlyAndKeepsItsTexts) {
    Peer peer({"原来的问", "别处的断"});
    PrefEntries left;
    {
        RunningApp app(peer.http.root());
        signIn(app);
        typeSaveAndLeave(app, peer);
        ASSERT_FALSE(HasFatalFailure());
        auto& list = cases::sharedBijiController(app.ctx());
        peer.http.heldPathEnds.clear();
        peer.http.releaseHeld();
        ASSERT_TRUE(waitFor([&] { return list.closedPageQuestion() != nullptr; }));
        EXPECT_TRUE(messageOf(list.closedPageQuestion()).contains(QStringLiteral("「原来的问」")));
        const int toastsBefore = app.toasts.size();
        app.window->close();
        app.window.reset();
        QApplication::processEvents();
        EXPECT_EQ(app.toasts.size(), toastsBefore);  // nothing said on a window that is going
        EXPECT_EQ(peer.updatesSent().size(), 1u);
        left = app.platform.preferences.stored;
    }
    EXPECT_TRUE(keptFor(left, "u7"));
    RunningApp next(peer.http.root(), false, nullptr, &left);
    signIn(next);
    RouteArgs args = RouteArgs::object();
    args["isNavigated"] = true;
    args["id"] = 5;
    args["index"] = 0;
    auto* page = qobject_cast<liurenui::LiuRenDetailPage*>(next.router().pushNamed(QStringLiteral("/liuren/detail"), args));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->judgementField()->toPlainText() == QStringLiteral("原来的断K"); }));
    EXPECT_TRUE(next.toasts.contains(cases::KnownCase::restoredText()));
}

// The user signs out while a left page's update is on its way; another device had changed 占问, so the
// update is refused and its 断语 must be merged and sent again. The sign-out question says a save is on its
// way, the sign-out waits for it, and the merged texts are stored for the account that made them before
// the account is signed out.
TEST(LeavingPeer, ASignOutLetsALeftPagesSaveFinishForItsAccount) {
    Peer peer({"别处的问", "原来的断"});
    RunningApp app(peer.http.root());
    signIn(app);
    typeSaveAndLeave(app, peer);
    ASSERT_FALSE(HasFatalFailure());
    auto* account = qobject_cast<account::AccountPage*>(app.router().pushNamed(QString::fromUtf8(routes::accountAbout)));
    ASSERT_TRUE(account);
    ui::ModalDialog* d = account->confirmLogout();
    EXPECT_TRUE(messageOf(d).contains(QStringLiteral("「原来的问」正在保存"))) << messageOf(d).toStdString();
    d->action(QStringLiteral("确定"))->click();
    auto& users = *client::ensureServerServices(app.ctx()).users;
    auto& list = cases::sharedBijiController(app.ctx());
    ASSERT_TRUE(waitFor([&] { return list.windingDown(); }));
    EXPECT_TRUE(users.isSignedIn());
    peer.http.heldPathEnds.clear();
    peer.http.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return !users.isSignedIn(); }));
    const auto sent = peer.updatesSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, R"({"caseId":5,"wenShi":"别处的问","duanYu":"原来的断K","updatedTm":200})");
    EXPECT_EQ(sent[1].headers.at("authorization"), "tok");
    EXPECT_EQ(app.router().currentRoute(), QString::fromUtf8(routes::login));
}

// Texts kept from a left page's clash (its question closed unanswered) are named in the sign-out question;
// 取消 keeps everything as it was, and after 确定 they wait on this computer for the account's next
// sign-in, whose opening of the case gives them back.
TEST(LeavingPeer, TextsKeptAtASignOutAreNamedAndComeBackAfterTheNextSignIn) {
    Peer peer({"原来的问", "别处的断"});
    RunningApp app(peer.http.root());
    signIn(app);
    typeSaveAndLeave(app, peer);
    ASSERT_FALSE(HasFatalFailure());
    auto& list = cases::sharedBijiController(app.ctx());
    peer.http.heldPathEnds.clear();
    peer.http.releaseHeld();
    ASSERT_TRUE(waitFor([&] { return list.closedPageQuestion() != nullptr; }));
    QTest::keyClick(list.closedPageQuestion(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return list.closedPageQuestion() == nullptr; }));
    EXPECT_TRUE(app.toasts.contains(cases::KnownCase::aboutCase(QStringLiteral("原来的问"), cases::KnownCase::keptForLaterText())));
    auto* account = qobject_cast<account::AccountPage*>(app.router().pushNamed(QString::fromUtf8(routes::accountAbout)));
    ASSERT_TRUE(account);
    auto& users = *client::ensureServerServices(app.ctx()).users;
    for (const bool confirm : {false, true}) {
        ui::ModalDialog* d = account->confirmLogout();
        EXPECT_TRUE(messageOf(d).contains(QStringLiteral("「原来的问」有未保存的修改"))) << messageOf(d).toStdString();
        d->action(confirm ? QStringLiteral("确定") : QStringLiteral("取消"))->click();
        if (!confirm) {
            QTest::qWait(400);
            EXPECT_TRUE(users.isSignedIn());
            EXPECT_TRUE(list.findKnownCase(5) && list.findKnownCase(5)->hasLeftover());
        }
    }
    ASSERT_TRUE(waitFor([&] { return !users.isSignedIn(); }));
    EXPECT_TRUE(keptFor(app.platform.preferences.stored, "u7"));
    signIn(app);
    app.router().offAllNamed(QStringLiteral("/home"));
    RouteArgs args = RouteArgs::object();
    args["isNavigated"] = true;
    args["id"] = 5;
    args["index"] = 0;
    auto* page = qobject_cast<liurenui::LiuRenDetailPage*>(app.router().pushNamed(QStringLiteral("/liuren/detail"), args));
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return page->judgementField()->toPlainText() == QStringLiteral("原来的断K"); }));
    EXPECT_EQ(peer.updatesSent().size(), 1u);
}
