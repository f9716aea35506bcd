// Saves against the local case server on the real display: an edit made in the case library is not
// undone by a page that still shows the case, a save the server stored after the client gave up on it is
// not stored twice by the next 保存, a press during a slow save is not lost, a request that arrives late
// never undoes a later one, a save goes on (and merges) after its page closed and a clash of it is asked
// where the user went, a 保存 before a reopened case came changes only what was typed, and an answer for
// an account signed out since reaches no other.
#include "DisplayCases.h"
#include "cases_ui/NoteEditPage.h"
#include "chartkit/CaseSaveFlow.h"
#include "liuren/chart.h"

using namespace norvak;
using namespace norvak::display;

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
    ASSERT_TRUE(waitFor([&] { return libraryQuestion->toPlainText() == question; }));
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
    ASSERT_TRUE(waitFor([&] { return updated; }));
    typeAtEnd(app, pageJudgement, QStringLiteral("-page"));
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ui::ModalDialog* dialog = caseChangedDialog(app);
    ASSERT_TRUE(dialog);
    app.check(QStringLiteral("case-changed-dialog"));
    QPointer<ui::ModalDialog> open(dialog);
    QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); })) << "Escape left the dialog open";
    app.check(QStringLiteral("case-changed-dialog-closed"));
    EXPECT_EQ(pageJudgement->toPlainText(), QStringLiteral("judgement-B-page"));
    stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].duanYu, "judgement-C");
}

// A text that only the other side changed survives the page's choice. The 六壬 page shows a saved case
// and holds an unsaved judgement "R"; the library adds "Q" to the question and "M" to the judgement and
// saves. The page's 保存 asks about the judgement, which both sides changed; 保留本页内容 keeps the page's
// judgement and the library's question, on the page and on the server.
TEST(DisplayCases, TheOtherSidesQuestionSurvivesKeepingThePagesJudgement) {
    DisplayApp app(Look{{1280, 768}, false}, 0);
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("k");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    QPlainTextEdit* pageJudgement = shownField(app, QStringLiteral("judgementField"));
    ASSERT_TRUE(pageQuestion && pageJudgement);
    typeAtEnd(app, pageQuestion, question);
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    const auto saved = storedCases(app, question);
    ASSERT_EQ(saved.size(), 1u);
    typeAtEnd(app, pageJudgement, QStringLiteral("R"));

    const auto [libraryQuestion, libraryJudgement] = openInLibrary(app, saved[0].caseId);
    ASSERT_TRUE(libraryQuestion && libraryJudgement);
    ASSERT_TRUE(waitFor([&] { return libraryQuestion->toPlainText() == question; }));
    typeAtEnd(app, libraryQuestion, QStringLiteral("Q"));
    typeAtEnd(app, libraryJudgement, QStringLiteral("M"));
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.back();

    app.openEntry(2);
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ui::ModalDialog* dialog = caseChangedDialog(app);
    ASSERT_TRUE(dialog);
    app.check(QStringLiteral("judgement-changed-on-both-sides"));
    toasts.texts.clear();
    app.click(dialog->action(QStringLiteral("保留本页内容")));
    EXPECT_TRUE(waitFor([&] { return toasts.texts.contains(QStringLiteral("保存成功")); }))
        << toasts.texts.join(QLatin1Char('|')).toStdString();
    const auto stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].wenShi, (question + QStringLiteral("Q")).toStdString());
    EXPECT_EQ(stored[0].duanYu, "R");
    EXPECT_EQ(pageQuestion->toPlainText().toStdString(), (question + QStringLiteral("Q")).toStdString());
    EXPECT_EQ(pageJudgement->toPlainText().toStdString(), "R");
    app.check(QStringLiteral("kept-the-pages-judgement"));
}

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
    // The client gives up on the held save long before the relay hands it on; the rest is answered.
    auto& env = *client::ensureServerServices(app.ctx()).environment;
    norvak::testing::setClientTimeouts(env, 2000);
    const QString timedOut = saveAndWait(app, toasts.texts);
    norvak::testing::setClientTimeouts(env);
    EXPECT_TRUE(timedOut.contains(QStringLiteral("超时"))) << timedOut.toStdString();
    EXPECT_FALSE(timedOut.contains(QStringLiteral("失败"))) << timedOut.toStdString();
    app.check(QStringLiteral("save-timed-out"));
    ASSERT_TRUE(waitFor([&] { return relay.heldAndPassed; }));
    ASSERT_EQ(storedCases(app, question).size(), 1u);  // stored after all

    EXPECT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("second-save-after-a-stall"));
    EXPECT_EQ(storedCases(app, question).size(), 1u);
}

// A 保存 pressed while a save is on its way (held 5 s, below the client's time-out) is not lost: once the
// replies are in, the server holds the newest texts, in one case, and the page says 保存成功 only when
// what it shows is stored. The update of a saved 六壬 case, and the creation of a 六爻 case.
TEST(DisplayCases, ASecondSaveDuringASlowSaveLeavesTheNewestTexts) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    QByteArrayList newest;  // what a request of the newest texts holds
    bool watching = false;
    QStringList early;  // 保存成功 shown before the server answered a save of the newest texts
    ToastLog toasts([&](const QString& t) {
        if (watching && t == QStringLiteral("保存成功") && !relay.answered(newest))
            early << t;
    });
    struct Phase {
        const char* what;
        int entry, dataType;
        bool saved;  // the case exists before: the slow save is an update
    };
    for (const Phase& phase : {Phase{"六壬 update", 2, 2, true}, Phase{"六爻 creation", 1, 1, false}}) {
        SCOPED_TRACE(phase.what);
        const QString asked = uniqueQuestion(phase.saved ? "u" : "c");
        newest = {asked.toLatin1(), QByteArrayLiteral("JZ")};
        watching = false;
        app.openEntry(phase.entry);
        app.click(app.visibleButton(kCastNow));
        QPlainTextEdit* pageQuestion = shownField(app, QStringLiteral("questionField"));
        QPlainTextEdit* pageJudgement = shownField(app, QStringLiteral("judgementField"));
        ASSERT_TRUE(pageQuestion && pageJudgement);
        typeAtEnd(app, pageQuestion, asked);
        if (phase.saved) {
            ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
            typeAtEnd(app, pageQuestion, QStringLiteral("A"));
        }
        const QString sentQuestion = pageQuestion->toPlainText();
        relay.delayNext(phase.saved ? "/qeloCase/updateQeloCase" : "/qeloCase/insertQeloCase", 5000);
        watching = true;
        toasts.texts.clear();
        app.click(app.visibleButton(QStringLiteral("saveButton")));
        ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
        typeAtEnd(app, pageJudgement, QStringLiteral("JZ"));
        app.click(app.visibleButton(QStringLiteral("saveButton")));
        app.check(QStringLiteral("second-save-during-a-slow-") + (phase.saved ? "update" : "creation"));

        const auto stored = storedOnce(app, asked, phase.dataType, [&](const auto& found) {
            return found.size() == 1 && found[0].duanYu == "JZ";
        }, norvak::testing::kEventWaitMs);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].wenShi, sentQuestion.toStdString());
        EXPECT_EQ(stored[0].duanYu, "JZ");
        EXPECT_TRUE(waitFor([&] { return toasts.texts.contains(QStringLiteral("保存成功")); }))
            << toasts.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(early.isEmpty()) << "保存成功 while the server held older texts: "
                                     << toasts.texts.join(QLatin1Char('|')).toStdString();
        early.clear();
        EXPECT_EQ(pageQuestion->toPlainText().toStdString(), sentQuestion.toStdString());
        EXPECT_EQ(pageJudgement->toPlainText().toStdString(), "JZ");
    }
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
    // The client gives up on the held save, which the relay keeps until it is released; the rest is answered.
    auto& env = *client::ensureServerServices(app.ctx()).environment;
    norvak::testing::setClientTimeouts(env, 2000);
    const QString timedOut = saveAndWait(app, toasts.texts);
    norvak::testing::setClientTimeouts(env);
    EXPECT_TRUE(timedOut.contains(QStringLiteral("超时"))) << timedOut.toStdString();
    typeAtEnd(app, pageQuestion, QStringLiteral("E"));
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    auto stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].wenShi, newest.toStdString());

    relay.release();
    ASSERT_TRUE(waitFor([&] { return relay.heldAndPassed; }));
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


// A saved 六壬 case: 断语 "A", 保存; the server stores it, but the connection closes before its answer
// comes, and the HTTP stack sends the same update again by itself, with the time the page had: the server
// refuses it over the case as the first one left it, which holds the page's own texts. "B" typed and 保存
// pressed meanwhile: nobody else touched the case, so nothing is asked, and the server ends with "AB".
TEST(DisplayCases, AnUpdateWhoseAnswerWasLostIsNoClashWithItself) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("l");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    QPlainTextEdit* pageJudgement = shownField(app, QStringLiteral("judgementField"));
    ASSERT_TRUE(pageQuestion && pageJudgement);
    typeAtEnd(app, pageQuestion, question);
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    ASSERT_EQ(storedCases(app, question).size(), 1u);

    const QByteArray update = "/qeloCase/updateQeloCase";
    const int updatesBefore = relay.arrived(update);
    relay.loseAnswerNext(update, 3000);
    typeAtEnd(app, pageJudgement, QStringLiteral("A"));
    toasts.texts.clear();
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return !relay.lostAnswer.isEmpty(); }));
    ASSERT_TRUE(relay.lostAnswer.contains(R"("code":200)")) << relay.lostAnswer.toStdString();
    typeAtEnd(app, pageJudgement, QStringLiteral("B"));
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    app.check(QStringLiteral("typed-while-the-update-is-on-its-way"));

    // Until the page is done: asked, or the newest texts stored and said so.
    bool asked = false;
    waitFor([&] {
        asked = asked || askingWhichToKeep(app);
        return asked || toasts.texts.contains(QStringLiteral("保存成功"));
    });
    ASSERT_TRUE(relay.answerLost);
    EXPECT_GE(relay.arrived(update) - updatesBefore, 2) << "the HTTP stack did not send the update again";
    if (asked) {
        app.check(QStringLiteral("asked-about-the-pages-own-update"));
        QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
        settle();
    }
    EXPECT_FALSE(asked) << "案例已在别处修改 asked about the page's own update";
    const auto stored = storedOnce(app, question, 2, [](const auto& found) {
        return found.size() == 1 && found[0].duanYu == "AB";
    }, asked ? 0 : norvak::testing::kEventWaitMs);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].duanYu, "AB");
    EXPECT_EQ(pageJudgement->toPlainText().toStdString(), "AB");
    EXPECT_TRUE(toasts.texts.contains(QStringLiteral("保存成功"))) << toasts.texts.join(QLatin1Char('|')).toStdString();
    app.check(QStringLiteral("saved-after-a-lost-answer"));
}

// 六壬: "old" in 占问, 保存 (the creation held 5 s), 重置 a second later. The reply makes a case the reset
// page no longer stands for: the page says nothing about it and takes no case id from it. Cast by 活时,
// "new" in 占问, 保存: a second case with the second chart, and the first keeps its texts and its chart.
TEST(DisplayCases, AResetDuringACreationLeavesTheNextChartACaseOfItsOwn) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString oldQuestion = uniqueQuestion("o");
    const QString newQuestion = uniqueQuestion("n");

    QPlainTextEdit* question = castLiuRen(app);
    liurenui::LiuRenDetailPage* page = shownLiuRen(app);
    ASSERT_TRUE(question && page);
    typeAtEnd(app, question, oldQuestion);
    const records::Json firstChart = page->state().chart.caseRecord.toJson();
    relay.delayNext("/qeloCase/insertQeloCase", 5000);
    toasts.texts.clear();
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
    QTest::qWait(1000);
    app.click(app.visibleButton(QStringLiteral("resetButton")));
    ASSERT_TRUE(question->toPlainText().isEmpty());
    ASSERT_TRUE(waitFor([&] { return relay.answered({oldQuestion.toLatin1()}); }));
    QTest::qWait(500);  // the reply's toast, if any
    app.check(QStringLiteral("reset-page-after-the-creation-landed"));
    EXPECT_FALSE(toasts.texts.contains(chartkit::CaseSaveFlow::editedSinceText()))
        << toasts.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(page->state().caseId, 0);

    // Another chart: by 活时.
    ASSERT_FALSE(page->panelLocked());
    app.click(page->liveHourField());
    type(app, QStringLiteral("7"));
    app.click(app.visibleButton(kCastNow));
    question = shownField(app, QStringLiteral("questionField"));
    ASSERT_TRUE(question);
    ASSERT_EQ(page->state().chart.castType, liuren::kCastByLiveHour);
    const records::Json secondChart = page->state().chart.caseRecord.toJson();
    ASSERT_NE(secondChart, firstChart);
    typeAtEnd(app, question, newQuestion);
    EXPECT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    app.check(QStringLiteral("second-chart-saved-after-a-reset"));

    const auto first = storedCases(app, oldQuestion);
    const auto second = storedCases(app, newQuestion);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(first.size(), 1u) << "the first case was written over: case " << second[0].caseId << " holds "
                                << second[0].wenShi << " over " << second[0].caseInfo.dump();
    EXPECT_NE(first[0].caseId, second[0].caseId);
    EXPECT_EQ(first[0].wenShi, oldQuestion.toStdString());
    EXPECT_EQ(first[0].caseInfo, firstChart);
    EXPECT_EQ(second[0].wenShi, newQuestion.toStdString());
    EXPECT_EQ(second[0].caseInfo, secondChart) << "the second chart is stored nowhere";
}

// 案例 → a 六壬 case on a page of its own: an edit of 占问, 保存 (the update held 3 s), ← at once. Once the
// server has answered, the list's row shows the question as the server holds it, without a reload.
TEST(DisplayCases, APageClosedDuringItsSaveStillUpdatesItsListRow) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString question = uniqueQuestion("r");
    const QString edited = question + QStringLiteral("L");

    QPlainTextEdit* pageQuestion = castLiuRen(app);
    ASSERT_TRUE(pageQuestion);
    typeAtEnd(app, pageQuestion, question);
    ASSERT_EQ(saveAndWait(app, toasts.texts), QStringLiteral("保存成功"));
    const auto saved = storedCases(app, question);
    ASSERT_EQ(saved.size(), 1u);
    const std::int64_t caseId = saved[0].caseId;

    const auto [libraryQuestion, libraryJudgement] = openInLibrary(app, caseId);
    ASSERT_TRUE(libraryQuestion && libraryJudgement);
    ASSERT_TRUE(waitFor([&] { return libraryQuestion->toPlainText() == question; }));
    typeAtEnd(app, libraryQuestion, QStringLiteral("L"));
    relay.delayNext("/qeloCase/updateQeloCase", 3000);
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
    app.back();

    auto* caseList = app.home()->findChild<cases::CaseListView*>();
    ASSERT_TRUE(caseList);
    auto rowText = [&] {
        for (int i = 0; i < caseList->rowCount(); ++i)
            if (caseList->row(i).caseId == caseId) return caseList->row(i).card.second;
        return std::string("(no row)");
    };
    EXPECT_EQ(rowText(), "占问：" + question.toStdString());  // while the update is on its way
    app.check(QStringLiteral("list-while-a-closed-pages-save-is-on-its-way"));
    ASSERT_TRUE(waitFor([&] { return relay.answered({edited.toLatin1()}); }));
    const auto stored = storedCases(app, question);
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].wenShi, edited.toStdString());
    waitFor([&] { return rowText() == "占问：" + edited.toStdString(); });
    EXPECT_EQ(rowText(), "占问：" + edited.toStdString());
    app.check(QStringLiteral("list-after-a-closed-pages-save"));
}

// 案例 → a 六壬 case on a page of its own. Another device stores a new 占问; the page gets "mine" in 断语,
// 保存 (the update held 3 s) and ← at once. The server refuses the update over the other device's version;
// the save goes on without its page, merges, and stores both the other device's 占问 and "mine", and the
// list's row follows the server.
TEST(DisplayCases, ASaveLeftDuringItsUpdateKeepsTheOtherDevicesText) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    OtherDevice other;
    const QString question = uniqueQuestion("m");
    const QString theirs = question + QStringLiteral("D");

    ASSERT_TRUE(castLiuRen(app));
    const std::int64_t caseId = other.create(question, {}, shownLiuRen(app)->state().chart.caseRecord.toJson());
    ASSERT_GT(caseId, 0);
    const auto [libraryQuestion, libraryJudgement] = openInLibrary(app, caseId);
    ASSERT_TRUE(libraryQuestion && libraryJudgement);
    ASSERT_TRUE(waitFor([&] { return libraryQuestion->toPlainText() == question; }));

    ASSERT_TRUE(other.update(caseId, theirs, {}));
    typeAtEnd(app, libraryJudgement, QStringLiteral("mine"));
    relay.delayNext("/qeloCase/updateQeloCase", 3000);
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
    app.back();
    app.check(QStringLiteral("list-while-a-left-update-is-held"));

    const auto stored = storedOnce(app, question, 2, [](const auto& found) {
        return found.size() == 1 && found[0].duanYu == "mine";
    }, norvak::testing::kEventWaitMs);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].wenShi, theirs.toStdString());
    EXPECT_EQ(stored[0].duanYu, "mine") << "the page's 断语 was stored nowhere";
    waitFor([&] { return rowQuestion(app, caseId) == "占问：" + stored[0].wenShi; });
    EXPECT_EQ(rowQuestion(app, caseId), "占问：" + stored[0].wenShi);
    const auto entry = listed(app, caseId);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->duanYu, stored[0].duanYu);
    app.check(QStringLiteral("list-after-a-left-update-merged"));
}

// 案例 → a 六壬 case on a page of its own. Another device stores a new 占问 and "theirs" in 断语; the page
// gets "mine" in 断语, 保存 with the update held, ← at once, and the update goes. The server refuses it and
// the 断语 clashes: the list page, where the user now is, asks about that case and its 断语, inside the
// window, and on top of it. 保留我的修改 stores "mine" beside the other device's 占问, and the row follows.
// Escape keeps "mine" with the case, the server keeping "theirs": the next page opened on the case shows it
// and says so, and its 保存 asks again, whose 保留本页内容 stores it.
TEST(DisplayCases, AClashOfAClosedPagesSaveIsAskedOnThePageTheUserWentTo) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    OtherDevice other;
    ToastLog toasts;
    ASSERT_TRUE(castLiuRen(app));
    const records::Json chart = shownLiuRen(app)->state().chart.caseRecord.toJson();
    // The server's texts of the case once `ok` holds for them, or as they are when no load explains the wait.
    auto storedWhen = [&](std::int64_t caseId, const std::function<bool(const records::CaseRecord&)>& ok) {
        QDeadlineTimer deadline(norvak::testing::kEventWaitMs);
        auto found = other.fetch(caseId);
        while (!(found && ok(*found)) && !deadline.hasExpired()) {
            QTest::qWait(250);
            found = other.fetch(caseId);
        }
        return found;
    };

    enum class Answer { KeepMine, Escape };
    struct Row {
        const char* what;  // also the name of its pictures
        Answer answer;
    };
    for (const Row& row : {Row{"keep-mine", Answer::KeepMine}, Row{"escape", Answer::Escape}}) {
        SCOPED_TRACE(row.what);
        const QString question = uniqueQuestion("p");
        const std::string theirQuestion = (question + QStringLiteral("D")).toStdString();
        const std::int64_t caseId = other.create(question, {}, chart);
        ASSERT_GT(caseId, 0);
        const auto [pageQuestion, pageJudgement] = openInLibrary(app, caseId);
        ASSERT_TRUE(pageQuestion && pageJudgement);
        ASSERT_TRUE(waitFor([&] { return pageQuestion->toPlainText() == question; }));

        ASSERT_TRUE(other.update(caseId, QString::fromStdString(theirQuestion), QStringLiteral("theirs")));
        typeAtEnd(app, pageJudgement, QStringLiteral("mine"));
        relay.delayNext("/qeloCase/updateQeloCase", -1);
        app.click(app.visibleButton(QStringLiteral("saveButton")));
        ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
        app.back();
        ASSERT_TRUE(app.home());
        toasts.texts.clear();
        relay.release();

        ui::ModalDialog* dialog = shownDialog(app, QStringLiteral("closedPageChangedDialog"));
        ASSERT_TRUE(dialog) << "no question on the list page; toasts: "
                            << toasts.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(app.home()) << "the question took the user off the list page";
        EXPECT_EQ(dialog->title(), QStringLiteral("案例已在别处修改"));
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("closedPageChangedDialogMessage"));
        ASSERT_TRUE(message);
        EXPECT_TRUE(message->text().contains(QStringLiteral("「") + question)) << message->text().toStdString();
        EXPECT_TRUE(message->text().contains(QStringLiteral("断语"))) << message->text().toStdString();
        EXPECT_FALSE(message->text().contains(QStringLiteral("占问"))) << message->text().toStdString();
        auto* card = dialog->findChild<QWidget*>(QStringLiteral("dialogCard"));
        ASSERT_TRUE(card);
        const QRect cardInWindow(card->mapTo(app.window.get(), QPoint()), card->size());
        EXPECT_TRUE(app.window->rect().contains(cardInWindow))
            << "the question reaches out of the window: " << cardInWindow.x() << "," << cardInWindow.y() << " "
            << cardInWindow.width() << "x" << cardInWindow.height();
        for (const QString& text : {cases::KnownCase::takeStoredText(), cases::KnownCase::keepMineText()}) {
            QWidget* action = dialog->action(text);
            ASSERT_TRUE(action) << text.toStdString();
            QWidget* hit = app.window->childAt(action->mapTo(app.window.get(), action->rect().center()));
            EXPECT_TRUE(hit == action || action->isAncestorOf(hit)) << text.toStdString() << " is covered";
        }
        app.check(QStringLiteral("closed-page-clash-asked-") + row.what);

        QPointer<ui::ModalDialog> open(dialog);
        if (row.answer == Answer::KeepMine) {
            app.click(dialog->action(cases::KnownCase::keepMineText()));
            EXPECT_TRUE(waitFor([&] { return !open || !open->isVisible(); }));
            const auto stored = storedWhen(caseId, [](const auto& r) { return r.duanYu == "mine"; });
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->duanYu, "mine") << "the page's 断语 was stored nowhere";
            EXPECT_EQ(stored->wenShi, theirQuestion);
            waitFor([&] { return listed(app, caseId) && listed(app, caseId)->duanYu == stored->duanYu; });
            EXPECT_EQ(rowQuestion(app, caseId), "占问：" + stored->wenShi);
            const auto entry = listed(app, caseId);
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->duanYu, stored->duanYu);
            // The user decided on the list page: the end of the save is said there too, naming the case.
            EXPECT_TRUE(waitFor([&] { return saidOfCase(toasts.texts, question, QStringLiteral("保存成功")); }))
                << toasts.texts.join(QLatin1Char('|')).toStdString();
            app.check(QStringLiteral("closed-page-clash-kept-mine"));
            continue;
        }

        QTest::keyClick(app.window->windowHandle(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !open || !open->isVisible(); })) << "Escape left the question open";
        EXPECT_TRUE(waitFor([&] { return saidOfCase(toasts.texts, question, cases::KnownCase::keptForLaterText()); }))
            << toasts.texts.join(QLatin1Char('|')).toStdString();
        app.check(QStringLiteral("closed-page-clash-kept-for-later"));
        QTest::qWait(500);  // a write the Escape set off, if any
        auto stored = other.fetch(caseId);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->duanYu, "theirs");
        EXPECT_EQ(stored->wenShi, theirQuestion);

        toasts.texts.clear();
        const auto [againQuestion, againJudgement] = openInLibrary(app, caseId);
        ASSERT_TRUE(againQuestion && againJudgement);
        EXPECT_TRUE(waitFor([&] { return againJudgement->toPlainText() == QStringLiteral("mine"); }))
            << againJudgement->toPlainText().toStdString();
        EXPECT_TRUE(waitFor([&] { return toasts.texts.contains(cases::KnownCase::restoredText()); }))
            << toasts.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(againQuestion->toPlainText().toStdString(), theirQuestion);
        app.check(QStringLiteral("closed-page-clash-restored"));

        toasts.texts.clear();
        app.click(app.visibleButton(QStringLiteral("saveButton")));
        ui::ModalDialog* again = caseChangedDialog(app);
        ASSERT_TRUE(again) << "保存 of the restored texts asked nothing; toasts: "
                           << toasts.texts.join(QLatin1Char('|')).toStdString();
        app.check(QStringLiteral("closed-page-clash-asked-again"));
        app.click(again->action(chartkit::CaseSaveFlow::keepPageText()));
        EXPECT_TRUE(waitFor([&] { return toasts.texts.contains(QStringLiteral("保存成功")); }))
            << toasts.texts.join(QLatin1Char('|')).toStdString();
        stored = other.fetch(caseId);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->duanYu, "mine");
        EXPECT_EQ(stored->wenShi, theirQuestion);
        EXPECT_EQ(againJudgement->toPlainText(), QStringLiteral("mine"));
        app.check(QStringLiteral("closed-page-clash-stored-after-all"));
        app.back();
    }
}

// 案例 → a 六壬 case whose look-up is held 3 s; 保存 before the case has come. What the page showed as it
// opened is no text of the user's: nothing is asked, and only what was typed before the case came changes
// on the server.
TEST(DisplayCases, ASaveBeforeTheReopenedCaseCameChangesOnlyWhatWasTyped) {
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    OtherDevice other;
    ToastLog toasts;
    ASSERT_TRUE(castLiuRen(app));
    const records::Json chart = shownLiuRen(app)->state().chart.caseRecord.toJson();

    struct Row {
        const char* what;  // also the name of its pictures
        QString storedJudgement, typedJudgement;
    };
    for (const Row& row : {Row{"nothing-typed", QStringLiteral("JJ"), {}},
                           Row{"judgement-typed-over-an-empty-one", {}, QStringLiteral("T")}}) {
        SCOPED_TRACE(row.what);
        const QString question = uniqueQuestion("w");
        const std::int64_t caseId = other.create(question, row.storedJudgement, chart);
        ASSERT_GT(caseId, 0);
        const std::string expected = (row.typedJudgement.isEmpty() ? row.storedJudgement : row.typedJudgement).toStdString();

        relay.delayNext("/qeloCase/getQeloCaseById", 3000);
        const auto [pageQuestion, pageJudgement] = openInLibrary(app, caseId);
        ASSERT_TRUE(pageQuestion && pageJudgement);
        if (!row.typedJudgement.isEmpty()) typeAtEnd(app, pageJudgement, row.typedJudgement);
        ASSERT_TRUE(relay.holding()) << "the case came before 保存";
        toasts.texts.clear();
        app.click(app.visibleButton(QStringLiteral("saveButton")));
        bool asked = false;
        waitFor([&] {
            asked = asked || askingWhichToKeep(app);
            return asked || toasts.texts.contains(QStringLiteral("保存成功"));
        });
        if (asked) {
            app.check(QStringLiteral("asked-about-a-save-before-the-case-came-") + row.what);
            // The page's texts kept, as a user who typed nothing would take them to be.
            if (ui::ModalDialog* dialog = caseChangedDialog(app)) {
                app.click(dialog->action(chartkit::CaseSaveFlow::keepPageText()));
                waitFor([&] { return toasts.texts.contains(QStringLiteral("保存成功")); });
            }
        }
        EXPECT_FALSE(asked) << "asked which texts to keep, though the user changed nothing the other side did";
        app.check(QStringLiteral("saved-before-the-case-came-") + row.what);
        const auto stored = other.fetch(caseId);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->wenShi, question.toStdString());
        EXPECT_EQ(stored->duanYu, expected);
        EXPECT_EQ(pageQuestion->toPlainText().toStdString(), question.toStdString());
        EXPECT_EQ(pageJudgement->toPlainText().toStdString(), expected);
        app.back();
    }
}

// Signed in as A: 案例 → 写笔记 → "A的私事" / "只给A看" → 保存, the creation's answer held → ← → 退出登录,
// which waits for the creation as long as it may and then signs out, naming the note as still on its way
// → sign-in as B on the sign-in page, B's notes listed → the answer comes. It is A's note, stored for A:
// B's list never shows it, and the server lists no note for B.
TEST(DisplayCases, ANoteAnsweredAfterTheNextSignInStaysWithItsAccount) {
    const std::string emailB = "display-b" + std::to_string(QDateTime::currentMSecsSinceEpoch()) + "@example.com";
    {
        norvak::testing::ClientHarness h(server->root());
        ASSERT_TRUE(norvak::testing::signUpByEmail(h, *server, emailB, kPassword));
    }
    HoldingRelay relay(quint16(server->root().port()));
    DisplayApp app(Look{{1280, 768}, false}, 0, relay.root());
    ASSERT_TRUE(app.signIn());
    ToastLog toasts;
    const QString title = QStringLiteral("A的私事");

    app.openEntry(4);
    app.click(app.visibleButton(QStringLiteral("写笔记")));
    auto* note = qobject_cast<cases::NoteEditPage*>(app.router().currentPage());
    ASSERT_TRUE(note);
    for (auto [field, text] : {std::pair{QStringLiteral("标题"), title}, std::pair{QStringLiteral("内容"), QStringLiteral("只给A看")}}) {
        app.click(note->findChild<QPlainTextEdit*>(field));
        commit(app, text);
    }
    app.check(QStringLiteral("note-of-A-written"));
    relay.delayNext("/qeloCase/insertQeloCase", -1);
    app.click(app.visibleButton(QStringLiteral("saveButton")));
    ASSERT_TRUE(waitFor([&] { return relay.holding(); }));
    app.back();

    // From the sign-out on, every state of the list.
    auto& list = cases::sharedBijiController(app.ctx());
    QStringList shownToB;
    QObject watcher;
    auto look = [&] {
        for (const auto* rows : {&list.shownCases(), &list.currentPage().list})
            for (const auto& r : *rows)
                if (QString::fromStdString(r.wenShi) == title && !shownToB.contains(QString::number(r.caseId)))
                    shownToB << QString::number(r.caseId);
    };
    QObject::connect(&list, &cases::BijiController::changed, &watcher, look);
    ASSERT_TRUE(signOut(app));
    // The sign-out's wait (12 s at most) ended with the note's creation on its way: the sign-out names it.
    EXPECT_TRUE(toasts.texts.join(QLatin1Char('|')).contains(QStringLiteral("「%1」退出前仍在保存").arg(title)))
        << toasts.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(signInOnTheLoginPage(app, emailB));
    app.openEntry(4);
    ASSERT_TRUE(waitFor([&] { return !list.loadingList(); }));
    ASSERT_EQ(list.dataType(), records::kNoteCode);
    app.check(QStringLiteral("notes-of-B-before-As-answer"));

    relay.release();
    ASSERT_TRUE(waitFor([&] { return relay.answered({QByteArrayLiteral("insertQeloCase")}); }));
    QTest::qWait(1000);  // the answer's effects, if any
    look();
    EXPECT_FALSE(toasts.texts.join(QLatin1Char('|')).contains(QStringLiteral("超时")))
        << "the held answer never reached the program: " << toasts.texts.join(QLatin1Char('|')).toStdString();
    app.check(QStringLiteral("notes-of-B-after-As-answer"));
    EXPECT_TRUE(shownToB.isEmpty()) << "B's list showed A's note " << shownToB.join(QLatin1Char(',')).toStdString();
    auto* view = app.home()->findChild<cases::CaseListView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_TRUE(OtherDevice(emailB).notes({}).empty()) << "the server lists a note for B";
    EXPECT_EQ(OtherDevice().notes(title).size(), 1u) << "A's note is not stored for A";
}
