// Saves that meet the end of what they were made in, on the real display against the local case server:
// the window closed by the window manager while a left page's question is open (the program ends well
// and keeps that page's texts for the case's next opening, in this run's preferences and after a new
// start), and a sign-out while a left page's refused update is on its way (the question names it, the
// sign-out waits for it, and the merged texts are stored for the account). Pictures of the questions
// and of the notice shown while the sign-out waits, in the light and the dark look.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QProcess>

#include <xcb/xcb.h>

#include "DisplayCases.h"

using namespace norvak;
using namespace norvak::display;

namespace {

const QByteArray kUpdateRoute = "/qeloCase/updateQeloCase";
const QString kStoredJudgement = QStringLiteral("原来的断");

// What a window manager does when the user closes a window: another X client sends the window the
// WM_DELETE_WINDOW message of its WM_PROTOCOLS. (The test's X server has no window manager.)
bool closeAsTheWindowManagerDoes(QWidget* window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(window->winId());
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    const bool named = e.type != XCB_ATOM_NONE && e.data.data32[0] != XCB_ATOM_NONE;
    if (named) xcb_send_event(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // A round trip: the server has taken the message before this client goes.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const bool sent = named && !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return sent;
}

// `dialog` lies wholly inside the window, and none of its actions is covered.
void expectWholeInWindow(DisplayApp& app, ui::ModalDialog* dialog) {
    auto* card = dialog->findChild<QWidget*>(QStringLiteral("dialogCard"));
    ASSERT_TRUE(card) << dialog->objectName().toStdString();
    const QRect cardInWindow(card->mapTo(app.window.get(), QPoint()), card->size());
    EXPECT_TRUE(app.window->rect().contains(cardInWindow))
        << dialog->objectName().toStdString() << " reaches out of the window: " << cardInWindow.x() << ","
        << cardInWindow.y() << " " << cardInWindow.width() << "x" << cardInWindow.height();
    for (auto* action : card->findChildren<ui::AppButton*>()) {
        if (!action->isVisibleTo(app.window.get())) continue;
        QWidget* hit = app.window->childAt(action->mapTo(app.window.get(), action->rect().center()));
        EXPECT_TRUE(hit == action || action->isAncestorOf(hit)) << action->text().toStdString() << " is covered";
    }
}

QString messageOf(ui::ModalDialog* dialog) {
    auto* label = dialog ? dialog->findChild<QLabel*>(dialog->objectName() + QStringLiteral("Message")) : nullptr;
    return label ? label->text() : QString();
}

// 案例 → the case `caseId` on a page of its own; another copy of the program changes it (`elsewhere`);
// "K" typed at the end of 断语; 保存 with the update held by the relay as `hold` arms it; ← while it is held.
void typeSaveAndLeave(DisplayApp& app, HoldingRelay& relay, std::int64_t caseId, const std::function<bool()>& elsewhere,
                      const std::function<void()>& hold) {
    const auto [question, judgement] = openInLibrary(app, caseId);
    ASSERT_TRUE(question && judgement);
    ASSERT_TRUE(waitFor([&] { return judgement->toPlainText() == kStoredJudgement; }));
    ASSERT_TRUE(elsewhere());
    typeAtEnd(app, judgement, QStringLiteral("K"));
    ASSERT_EQ(judgement->toPlainText(), kStoredJudgement + QStringLiteral("K"));
    hold();
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
    app.back();
    ASSERT_TRUE(app.home());
}

// A case name of this run: Chinese, as users name them, and found by its digits.
QString caseName(const QString& topic) { return topic + uniqueQuestion(""); }

// The child's scenario: signed in through a relay in front of the case server at `root`, with its
// preferences in `prefsPath`. 案例 → a new 六壬 case on its own page; another copy of the program changes
// 断语; "K" typed at the end of 断语, 保存 with the update held, ←, the update released: the server refuses
// it and the clash is asked over the list page. The window manager then closes the window, and the
// program ends as NorvakRunner's main() ends it. Says what the parent checks on its standard output
// ("case:", "question:", "user:", "asked:", "ended:"), or "failed:" and why, with exit status 2.
int closeTheWindowOverALeftPagesQuestion(const QUrl& root, const QString& prefsPath) {
    auto say = [](const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    auto fail = [&](const QString& why) {
        say(QStringLiteral("failed:") + why);
        return 2;
    };
    QApplication::setQuitOnLastWindowClosed(true);  // as NorvakRunner sets it
    HoldingRelay relay(quint16(root.port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root(), prefsPath);
    if (!app.signIn()) return fail(QStringLiteral("the sign-in"));
    OtherDevice other(kEmail, root);
    if (!castLiuRen(app) || !shownLiuRen(app)) return fail(QStringLiteral("the cast"));
    const QString question = caseName(QStringLiteral("出行"));
    const std::int64_t caseId = other.create(question, kStoredJudgement, shownLiuRen(app)->state().chart.caseRecord.toJson());
    if (caseId <= 0) return fail(QStringLiteral("the case was not made"));
    say(QStringLiteral("case:%1").arg(caseId));
    say(QStringLiteral("question:") + question);
    say(QStringLiteral("user:%1").arg(other.h.users->user().userId));

    typeSaveAndLeave(app, relay, caseId, [&] { return other.update(caseId, question, QStringLiteral("别处的断")); },
                     [&] { relay.delayNext(kUpdateRoute, -1); });
    if (::testing::Test::HasFailure()) return fail(QStringLiteral("the save and ←"));
    relay.release();
    ui::ModalDialog* asked = shownDialog(app, QStringLiteral("closedPageChangedDialog"));
    if (!asked || !app.home()) return fail(QStringLiteral("no question over the list page"));
    say(QStringLiteral("asked:") + messageOf(asked).replace(QLatin1Char('\n'), QLatin1Char(' ')));

    if (!closeAsTheWindowManagerDoes(app.window.get())) return fail(QStringLiteral("no close message sent"));
    // NorvakRunner's main() from here on.
    const int rc = QApplication::exec();
    app.window.reset();
    app.platform->preferences().flush();
    say(QStringLiteral("ended:%1").arg(rc));
    return rc;
}

// The kept texts that the preferences file at `path` holds for `account` of the case `caseId`, newest last.
records::Json keptIn(const QString& path, const std::string& account, std::int64_t caseId) {
    const auto prefs = records::Json::parse(test::readFile(path).toStdString(), nullptr, false);
    if (!prefs.is_object() || !prefs.contains("keptCaseTexts") || !prefs["keptCaseTexts"].is_string()) return {};
    const auto kept = records::Json::parse(prefs["keptCaseTexts"].get<std::string>(), nullptr, false);
    const std::string id = std::to_string(caseId);
    if (!kept.is_object() || !kept.contains(account) || !kept[account].contains(id)) return {};
    return kept[account][id];
}

}  // namespace

namespace norvak::display {

int runAsChild(const QStringList& arguments) {
    if (arguments.size() == 3 && arguments[0] == QLatin1String("closing-window"))
        return closeTheWindowOverALeftPagesQuestion(QUrl(arguments[1]), arguments[2]);
    std::fprintf(stderr, "display tests: no child scenario %s\n", arguments.join(QLatin1Char(' ')).toUtf8().constData());
    return 64;
}

}  // namespace norvak::display

// The window is closed (as the window manager closes it) while the question about a left page's clash is
// open over the list page: the program ends with status 0, nothing is stored over the other copy's text,
// and the page's texts wait in the preferences the run left for the account. A new start on those
// preferences gives them back at the case's next opening and says so.
TEST(DisplayLeaving, ClosingTheWindowOverALeftPagesQuestionEndsTheProgramAndKeepsItsTexts) {
    QTemporaryDir dir;
    const QString prefs = dir.filePath(QStringLiteral("preferences.json"));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QStringLiteral("closing-window"), server->root().toString(), prefs});
    ASSERT_TRUE(child.waitForStarted(norvak::testing::kEventWaitMs));
    // Only a program that never ends meets this limit: each of its steps waits for its event as long.
    if (!waitFor([&] { return child.state() == QProcess::NotRunning; }, 5 * norvak::testing::kEventWaitMs)) {
        child.kill();
        child.waitForFinished();
        FAIL() << "the program did not end: " << child.readAllStandardOutput().toStdString();
    }
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    auto said = [&](const QString& key) {
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char(':'))) return line.mid(key.size() + 1);
        return QString();
    };
    ASSERT_TRUE(said(QStringLiteral("failed")).isEmpty()) << out.toStdString();
    const QString question = said(QStringLiteral("question"));
    const std::int64_t caseId = said(QStringLiteral("case")).toLongLong();
    ASSERT_GT(caseId, 0) << out.toStdString();
    EXPECT_TRUE(said(QStringLiteral("asked")).contains(QStringLiteral("「") + question)) << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit)
        << "the program crashed (signal " << child.exitCode() << ", status " << 128 + child.exitCode()
        << " in a shell) as its window closed: " << out.toStdString();
    if (child.exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    }
    EXPECT_EQ(said(QStringLiteral("ended")), QStringLiteral("0")) << out.toStdString();

    OtherDevice other;
    const auto stored = other.fetch(caseId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->duanYu, "别处的断") << "the close stored the page's texts unasked";
    const records::Json kept = keptIn(prefs, "u" + said(QStringLiteral("user")).toStdString(), caseId);
    ASSERT_TRUE(kept.is_array() && !kept.empty()) << "nothing kept in " << test::readFile(prefs).toStdString();
    EXPECT_EQ(kept.back().value("wenShi", ""), question.toStdString());
    EXPECT_EQ(kept.back().value("duanYu", ""), (kStoredJudgement + QStringLiteral("K")).toStdString());

    // The next start, on the preferences the run left.
    DisplayApp next(Look{{1280, 768}, false}, 0, {}, prefs);
    ASSERT_TRUE(next.signIn());
    ToastLog toasts;
    const auto [pageQuestion, pageJudgement] = openInLibrary(next, caseId);
    ASSERT_TRUE(pageQuestion && pageJudgement);
    EXPECT_TRUE(waitFor([&] { return pageJudgement->toPlainText() == kStoredJudgement + QStringLiteral("K"); }))
        << pageJudgement->toPlainText().toStdString();
    EXPECT_TRUE(waitFor([&] { return toasts.texts.contains(cases::KnownCase::restoredText()); }))
        << toasts.texts.join(QLatin1Char('|')).toStdString();
    next.check(QStringLiteral("restored-after-the-window-closed"));
}

namespace {

class DisplaySignOut : public ::testing::TestWithParam<Look> {};
INSTANTIATE_TEST_SUITE_P(Looks, DisplaySignOut,
                         ::testing::Values(Look{{1280, 768}, false}, Look{{1280, 768}, true}), lookName);

}  // namespace

// Two cases left on their pages. The first: another copy changed 断语, the page's 保存 clashes, and the
// question over the list page is closed unanswered (its texts kept). The second: another copy changed
// 占问, and the page's update is on its way (its answer held). 账号 → 退出登录: the question names the
// second as being saved and the first as keeping unsaved changes. 确定: "正在保存" shows while the sign-out
// waits; the answer (409) comes, the merged update goes, and only then the account is signed out. Signed
// in again, the server holds the other copy's 占问 and the 断语 with "K", and the case list shows them.
// Each question and the notice lie whole inside the window.
TEST_P(DisplaySignOut, WaitsForALeftPagesSaveAndNamesTheTextsItKeeps) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(GetParam(), 0, relay.root());
    ASSERT_TRUE(app.signIn());
    OtherDevice other;
    ToastLog toasts;
    ASSERT_TRUE(castLiuRen(app) && shownLiuRen(app));
    const records::Json chart = shownLiuRen(app)->state().chart.caseRecord.toJson();
    auto& users = *client::ensureServerServices(app.ctx()).users;

    // The first case: its clash asked over the list page, and closed unanswered.
    const QString keptName = caseName(QStringLiteral("婚姻"));
    const std::int64_t keptId = other.create(keptName, kStoredJudgement, chart);
    ASSERT_GT(keptId, 0);
    typeSaveAndLeave(app, relay, keptId, [&] { return other.update(keptId, keptName, QStringLiteral("别处的断")); },
                     [&] { relay.delayNext(kUpdateRoute, -1); });
    ASSERT_FALSE(HasFatalFailure());
    relay.release();
    ui::ModalDialog* clash = shownDialog(app, QStringLiteral("closedPageChangedDialog"));
    ASSERT_TRUE(clash) << toasts.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messageOf(clash).contains(QStringLiteral("「") + keptName)) << messageOf(clash).toStdString();
    expectWholeInWindow(app, clash);
    app.check(QStringLiteral("closed-page-question"));
    QPointer<ui::ModalDialog> open(clash);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return saidOfCase(toasts.texts, keptName, cases::KnownCase::keptForLaterText()); }))
        << toasts.texts.join(QLatin1Char('|')).toStdString();

    // The second case: its update on its way.
    const QString savingName = caseName(QStringLiteral("求财"));
    const QString theirQuestion = savingName + QStringLiteral("改");
    const std::int64_t savingId = other.create(savingName, kStoredJudgement, chart);
    ASSERT_GT(savingId, 0);
    const int updatesBefore = relay.arrived(kUpdateRoute);
    typeSaveAndLeave(app, relay, savingId, [&] { return other.update(savingId, theirQuestion, kStoredJudgement); },
                     [&] { relay.delayNext(kUpdateRoute, -1); });
    ASSERT_FALSE(HasFatalFailure());

    ui::ModalDialog* question = logoutQuestion(app);
    ASSERT_TRUE(question);
    const QString asked = messageOf(question);
    EXPECT_TRUE(asked.contains(QStringLiteral("「") + savingName)) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("正在保存，保存完成后再退出"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("「") + keptName + QStringLiteral("」有未保存的修改"))) << asked.toStdString();
    expectWholeInWindow(app, question);
    app.check(QStringLiteral("sign-out-question"));

    // From here the sign-out waits for the save (at most 12 s in the program; here as long as any load
    // makes the picture of its notice take), and then the answer is let through.
    cases::sharedBijiController(app.ctx()).setWindDownLimitMs(10 * 60 * 1000);
    app.click(question->action(QStringLiteral("确定")));
    ui::ModalDialog* busy = shownDialog(app, QStringLiteral("savingBeforeLeavingDialog"));
    ASSERT_TRUE(busy);
    EXPECT_TRUE(users.isSignedIn()) << "signed out before the save on its way had finished";
    expectWholeInWindow(app, busy);
    app.check(QStringLiteral("saving-before-signing-out"));

    relay.release();
    const QByteArrayList merged = {theirQuestion.toUtf8(), (kStoredJudgement + QStringLiteral("K")).toUtf8()};
    bool mergedBeforeSignOut = false;
    ASSERT_TRUE(waitFor([&] {
        if (!qobject_cast<account::LoginPage*>(app.router().currentPage())) return false;
        mergedBeforeSignOut = relay.answered(merged);
        return true;
    })) << "the sign-out never came; toasts: " << toasts.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(mergedBeforeSignOut) << "signed out before the merged update was answered";
    EXPECT_EQ(relay.arrived(kUpdateRoute) - updatesBefore, 2) << "the refused update was not merged and sent again";
    EXPECT_FALSE(toasts.texts.join(QLatin1Char('|')).contains(QStringLiteral("未能保存")))
        << toasts.texts.join(QLatin1Char('|')).toStdString();
    app.settleRoute();
    app.check(QStringLiteral("signed-out-after-the-save"));

    ASSERT_TRUE(signInOnTheLoginPage(app, kEmail));
    const auto stored = other.fetch(savingId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->wenShi, theirQuestion.toStdString());
    EXPECT_EQ(stored->duanYu, (kStoredJudgement + QStringLiteral("K")).toStdString());
    ASSERT_GE(libraryRow(app, savingId), 0);
    EXPECT_EQ(rowQuestion(app, savingId), "占问：" + stored->wenShi);
    const auto entry = listed(app, savingId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->duanYu, stored->duanYu);
    app.check(QStringLiteral("list-after-signing-in-again"));
}
