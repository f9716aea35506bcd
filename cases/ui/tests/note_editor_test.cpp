// The note editor inside the running application, against the local case server.
#include <gtest/gtest.h>
#include <QClipboard>

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "RunningApp.h"
#include "TextDrag.h"
#include "cases/BijiController.h"
#include "cases_ui/CaseListPage.h"
#include "cases_ui/CaseListView.h"
#include "cases_ui/NoteEditPage.h"
#include "chartkit/CaseSaveFlow.h"
#include "client/ClientModule.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

using namespace norvak;
namespace nt = norvak::testing;
using norvak::cases::NoteEditPage;
using norvak::testing::RunningApp;
using norvak::testing::waitFor;

namespace {
void press(NoteEditPage* page) {
    page->findChild<ui::AppButton*>(QStringLiteral("saveButton"))->click();
    QApplication::processEvents();
}
class NoteEditor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(nt::sharedCaseServer().started()); }
};
}  // namespace

TEST_F(NoteEditor, ChecksThenCreatesOnceAndUpdatesAfter) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "note1@example.com"));
    auto* list = qobject_cast<cases::CaseListPage*>(app.openCases());
    ASSERT_NE(list, nullptr);
    auto& cases = cases::sharedBijiController(app.ctx());
    // A new note is written from the case list's app bar.
    list->action(QStringLiteral("写笔记"))->click();
    EXPECT_EQ(app.router().currentRoute(), QStringLiteral("/biji_detail/biji_detail"));
    auto* page = app.top<NoteEditPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->titleField()->text().isEmpty());
    EXPECT_EQ(page->noteId(), 0);

    // The title is checked first, even when the content is empty too; only the empty text counts.
    press(page);
    EXPECT_EQ(app.toasts.value(app.toasts.size() - 1), QStringLiteral("标题不能为空"));
    EXPECT_EQ(ui::visibleToastDuration(page), NoteEditPage::kToastMs);
    page->titleField()->editor()->setPlainText(QStringLiteral("  "));
    press(page);
    EXPECT_EQ(app.toasts.value(app.toasts.size() - 1), QStringLiteral("内容不能为空"));

    // Lengths: a paste goes in as far as 250 for the title, 510 for the text; the fields grow with their
    // lines up to their bounds.
    page->titleField()->editor()->clear();
    QApplication::clipboard()->setText(QString(260, QChar(u'题')));
    QTest::keyClick(page->titleField()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page->titleField()->text().size(), NoteEditPage::kTitleMaxLength);
    EXPECT_EQ(page->titleField()->shownLines(), 3);
    QApplication::clipboard()->setText(QString(600, QChar(u'文')));
    QTest::keyClick(page->contentField()->editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(page->contentField()->text().size(), NoteEditPage::kContentMaxLength);
    // Typing line after line under a title of three lines, the page follows the caret down.
    page->titleField()->editor()->setPlainText(QStringLiteral("一\n二\n三"));
    QPlainTextEdit* content = page->contentField()->editor();
    content->clear();
    content->setFocus();
    for (int line = 1; line <= 30; ++line) {
        if (line > 1) QTest::keyClick(content, Qt::Key_Return);
        for (QChar c : QStringLiteral("第%1行").arg(line))
            QTest::sendKeyEvent(QTest::Click, content, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QApplication::processEvents();
    }
    QApplication::processEvents();
    auto* area = page->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    const QRect caret(content->viewport()->mapTo(area->viewport(), content->cursorRect().topLeft()),
                      content->cursorRect().size());
    EXPECT_TRUE(area->viewport()->rect().contains(caret)) << caret.y() << " of " << area->viewport()->height();

    page->titleField()->editor()->setPlainText(QStringLiteral("今日"));
    page->contentField()->editor()->setPlainText(QStringLiteral("第一行\n第二行\n第三行"));
    EXPECT_EQ(page->titleField()->shownLines(), 1);
    EXPECT_EQ(page->contentField()->shownLines(), 3);
    QTest::qWait(50);
    nt::shoot(app.window.get(), QStringLiteral("note_editor.png"));

    // A second 保存 while the first is on its way sends nothing: one note is created.
    press(page);
    EXPECT_TRUE(page->saveInFlight());
    press(page);
    ASSERT_TRUE(waitFor([&] { return page->noteId() != 0; }));
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    const std::int64_t id = page->noteId();
    ASSERT_FALSE(cases.shownCases().empty());
    EXPECT_EQ(cases.shownCases()[0].caseId, id);
    EXPECT_EQ(cases.shownCases()[0].wenShi, "今日");
    EXPECT_EQ(cases.shownCases()[0].dataType, 0);
    EXPECT_TRUE(cases.shownCases()[0].caseInfo.is_null());

    // The next 保存 updates the same note and its entry at the top of the list.
    page->contentField()->editor()->setPlainText(QStringLiteral("改过"));
    press(page);
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(page->noteId(), id);
    EXPECT_EQ(cases.shownCases()[0].duanYu, "改过");
    std::optional<records::CasePage> notes;
    cases.fetchCasePage({false, 2, 1, 10, 0, ""}, [&](const auto& e) { notes = e.data; });
    ASSERT_TRUE(waitFor([&] { return notes.has_value(); }));
    ASSERT_EQ(notes->list.size(), 1u);
    EXPECT_EQ(notes->list[0].duanYu, "改过");
}

TEST_F(NoteEditor, OpenedFromTheListUpdatesItsRow) {
    RunningApp app(nt::sharedCaseServer().root());
    ASSERT_TRUE(app.signUp(nt::sharedCaseServer(), "note2@example.com"));
    for (int i = 0; i < 6; ++i) nt::saveCase(app.env(), 0, "笔记" + std::to_string(i), "正文", nullptr);
    auto* list = qobject_cast<cases::CaseListPage*>(app.openCases());
    ASSERT_NE(list, nullptr);
    auto& cases = cases::sharedBijiController(app.ctx());
    list->chip(list->chipCount() - 1)->click();  // 笔记
    ASSERT_TRUE(waitFor([&] { return list->listView()->rowCount() == 6; }));
    const std::int64_t id = cases.shownCases()[5].caseId;
    list->openCaseFromList(5);
    auto* page = app.top<NoteEditPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->listIndex(), 5);
    ASSERT_TRUE(waitFor([&] { return page->titleField()->text() == QStringLiteral("笔记0"); }));
    EXPECT_EQ(page->contentField()->text(), QStringLiteral("正文"));
    page->titleField()->editor()->setPlainText(QStringLiteral("笔记零"));
    press(page);
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(cases.shownCases()[5].caseId, id);
    EXPECT_EQ(cases.shownCases()[5].wenShi, "笔记零");
    EXPECT_EQ(cases.currentPage().list[5].wenShi, "笔记零");
    EXPECT_EQ(list->listView()->row(5).card.summary, "笔记零");
    EXPECT_EQ(cases.shownCases().size(), 6u);
}

// A creation answered with code 200 but no id: the note is not listed, the texts stay, the page says the
// save failed (for a second, as every toast of the editor), and the next 保存 finds the note the server
// stored after all and updates it instead of creating a second one.
TEST(NoteEditorPeer, ACreationWithoutAnIdIsAFailedSaveAndTheNextSaveCreatesNothingTwice) {
    nt::CannedHttpServer peer;
    RunningApp app(peer.root());
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    auto& cases = cases::sharedBijiController(app.ctx());
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"));
    auto* page = app.top<NoteEditPage>();
    ASSERT_NE(page, nullptr);
    page->titleField()->editor()->setPlainText(QStringLiteral("今日"));
    page->contentField()->editor()->setPlainText(QStringLiteral("正文"));
    QTest::qWait(100);  // whatever the start-up asked for has been answered
    peer.requests.clear();
    peer.body = R"({"msg":"保存成功","code":200,"succeed":true})";
    press(page);
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    EXPECT_EQ(app.toasts.value(app.toasts.size() - 1), chartkit::CaseSaveFlow::unconfirmedText());
    EXPECT_EQ(ui::visibleToastDuration(page), NoteEditPage::kToastMs);
    EXPECT_EQ(page->noteId(), 0);
    EXPECT_TRUE(cases.shownCases().empty());
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("今日"));
    EXPECT_EQ(page->contentField()->text(), QStringLiteral("正文"));

    peer.bodyByPathEnd["getQeloCaseList"] =
        R"({"msg":"ok","code":200,"data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":1,"list":[)"
        R"({"pageNo":1,"pageSize":10,"caseId":61,"userId":1,"dataType":0,"wenShi":"今日","duanYu":"正文",)"
        R"("createdTm":1,"updatedTm":1}]}})";
    peer.body = R"({"msg":"更新成功","code":200,"succeed":true,"data":1})";
    page->contentField()->editor()->setPlainText(QStringLiteral("正文二"));
    press(page);
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    ASSERT_EQ(peer.requests.size(), 3u);
    EXPECT_TRUE(peer.requests[0].path.endsWith("insertQeloCase"));
    EXPECT_TRUE(peer.requests[1].path.endsWith("getQeloCaseList"));
    EXPECT_TRUE(peer.requests[2].path.endsWith("updateQeloCase"));
    // Over the note as it was found stored.
    EXPECT_EQ(peer.requests[2].body, R"({"caseId":61,"wenShi":"今日","duanYu":"正文二","updatedTm":1})");
    EXPECT_EQ(page->noteId(), 61);
    ASSERT_EQ(cases.shownCases().size(), 1u);
    EXPECT_EQ(cases.shownCases()[0].caseId, 61);
    EXPECT_EQ(cases.shownCases()[0].duanYu, "正文二");
    EXPECT_EQ(app.toasts.value(app.toasts.size() - 1), QStringLiteral("更新成功"));
    EXPECT_EQ(ui::visibleToastDuration(page), NoteEditPage::kToastMs);
}

// Content dragged onto the title: a full title turns it away and the content keeps all of it; a title with
// room for three takes three and the content keeps the rest.
TEST(NoteEditorPeer, ContentDraggedOntoTheTitleStaysWhereTheTitleHasNoRoom) {
    nt::CannedHttpServer peer;
    RunningApp app(peer.root());
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"));
    auto* page = app.top<NoteEditPage>();
    ASSERT_NE(page, nullptr);
    QPlainTextEdit* title = page->titleField()->editor();
    QPlainTextEdit* content = page->contentField()->editor();
    const QString written = QStringLiteral("甲乙丙丁戊己庚辛壬癸");
    for (int room : {0, 3}) {
        SCOPED_TRACE(room);
        const QString titled(NoteEditPage::kTitleMaxLength - room, QChar(u'题'));
        title->setPlainText(titled);
        content->setPlainText(written);
        content->setFocus();
        nt::selectText(content, 2, 5);
        const nt::DragOutcome out = nt::dragSelection(content, title, 0, Qt::MoveAction);
        EXPECT_EQ(out.dropAccepted, room > 0);
        EXPECT_EQ(title->toPlainText(), written.mid(2, room) + titled);
        EXPECT_EQ(page->contentField()->text(), written.left(2) + written.mid(2 + room));
        EXPECT_FALSE(title->horizontalScrollBar()->isVisible());
    }
}

namespace {

QByteArray noteSavedAt(std::int64_t id, std::int64_t tm) {
    return QByteArray::fromStdString(
        records::Json{{"msg", "保存成功"}, {"code", 200}, {"succeed", true}, {"data", id}, {"updatedTm", tm}}.dump());
}

// Page 1 of the notes, holding `notes` (as JSON records).
QByteArray notesPage(const std::string& notes) {
    return QByteArray::fromStdString(
        R"({"msg":"ok","code":200,"data":{"pageNo":1,"totalPage":1,"rowCntPerPage":10,"totalRowCount":1,"list":[)" +
        notes + "]}}");
}

// The note editor of a new note, in the running application signed in against `peer`, with its texts filled.
NoteEditPage* newNote(RunningApp& app, nt::CannedHttpServer& peer) {
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    cases::sharedBijiController(app.ctx());
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"));
    auto* page = app.top<NoteEditPage>();
    if (!page) return nullptr;
    page->titleField()->editor()->setPlainText(QStringLiteral("今日"));
    page->contentField()->editor()->setPlainText(QStringLiteral("正文"));
    QTest::qWait(100);  // whatever the start-up asked for has been answered
    peer.requests.clear();
    return page;
}

int writes(const nt::CannedHttpServer& peer) {
    int n = 0;
    for (const auto& r : peer.requests) n += r.path.endsWith("insertQeloCase") || r.path.endsWith("updateQeloCase");
    return n;
}

}  // namespace

// A note's creation answered after its account signed out and another signed in: the note is the old
// account's, and neither the new account's list nor the page takes it.
TEST(NoteEditorPeer, ACreationAnsweredAfterASignOutReachesNothing) {
    nt::CannedHttpServer peer;
    RunningApp app(peer.root());
    auto& users = *client::ensureServerServices(app.ctx()).users;
    auto& cases = cases::sharedBijiController(app.ctx());
    peer.respond = [&](const nt::CannedRequest& r) {
        if (!r.path.endsWith("insertQeloCase")) return notesPage("");
        users.clearToken();
        users.clearUser();
        users.saveToken("tok2");
        return noteSavedAt(61, 100);
    };
    QPointer<NoteEditPage> page = newNote(app, peer);
    ASSERT_TRUE(page);
    press(page);
    ASSERT_TRUE(waitFor([&] { return writes(peer) == 1; }));
    QTest::qWait(150);
    EXPECT_TRUE(cases.shownCases().empty());
    EXPECT_TRUE(cases.currentPage().list.empty());
    if (page) {
        EXPECT_EQ(page->noteId(), 0);
    }
    EXPECT_FALSE(app.toasts.contains(QStringLiteral("保存成功")));
}

// The list was reloaded while the note's creation was on its way, and the server listed the note already:
// when the creation's answer comes, the note is in the list once.
TEST(NoteEditorPeer, ANoteListedByAReloadBeforeItsCreationsAnswerIsListedOnce) {
    nt::CannedHttpServer peer;
    RunningApp app(peer.root());
    auto& cases = cases::sharedBijiController(app.ctx());
    const std::string stored =
        R"({"pageNo":1,"pageSize":10,"caseId":61,"userId":1,"dataType":0,"wenShi":"今日","duanYu":"正文",)"
        R"("createdTm":1,"updatedTm":100})";
    bool created = false;
    peer.respond = [&](const nt::CannedRequest& r) {
        if (!r.path.endsWith("insertQeloCase")) return notesPage(created ? stored : "");
        created = true;
        bool reloaded = false;
        cases.fetchCasePage({false, 2, 1, 10, 0, ""}, [&](const auto&) { reloaded = true; });
        waitFor([&] { return reloaded; });
        return noteSavedAt(61, 100);
    };
    auto* page = newNote(app, peer);
    ASSERT_NE(page, nullptr);
    press(page);
    ASSERT_TRUE(waitFor([&] { return page->noteId() != 0; }));
    ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
    QTest::qWait(50);
    ASSERT_EQ(cases.shownCases().size(), 1u);
    EXPECT_EQ(cases.shownCases()[0].caseId, 61);
    EXPECT_EQ(cases.currentPage().list.size(), 1u);
    EXPECT_EQ(page->noteId(), 61);
}

// 保存 pressed again while the note's save is on its way is remembered; its title emptied before its turn
// comes, it is refused as a press of an empty title is, and no empty title is sent: neither when the save
// on its way is answered, nor when that save is refused over a newer note and sent again.
TEST(NoteEditorPeer, ARememberedSaveOfANoteWhoseTitleWasEmptiedIsRefused) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "an update refused over a newer note" : "a creation answered");
        nt::CannedHttpServer peer;
        RunningApp app(peer.root());
        int updates = 0;
        peer.respond = [&](const nt::CannedRequest& r) {
            if (r.path.endsWith("insertQeloCase")) return noteSavedAt(61, 100);
            if (!r.path.endsWith("updateQeloCase")) return notesPage("");
            // Another device stored the note again meanwhile, its texts as they were.
            if (++updates == 1)
                return QByteArray::fromStdString(
                    R"({"msg":"案例已在别处修改","code":409,"succeed":false,"data":{"pageNo":1,"pageSize":10,)"
                    R"("caseId":61,"userId":1,"dataType":0,"wenShi":"今日","duanYu":"正文","createdTm":1,"updatedTm":150}})");
            return noteSavedAt(1, 200 + updates);
        };
        auto* page = newNote(app, peer);
        ASSERT_NE(page, nullptr);
        if (refused) {
            press(page);
            ASSERT_TRUE(waitFor([&] { return page->noteId() != 0 && !page->saveInFlight(); }));
            page->contentField()->editor()->setPlainText(QStringLiteral("正文二"));
        }
        press(page);
        ASSERT_TRUE(page->saveInFlight());
        page->contentField()->editor()->setPlainText(QStringLiteral("正文三"));
        press(page);
        page->titleField()->editor()->clear();
        ASSERT_TRUE(waitFor([&] { return !page->saveInFlight(); }));
        QTest::qWait(100);
        for (const auto& r : peer.requests)
            EXPECT_NE(records::Json::parse(r.body.toStdString()).value("wenShi", "?"), "") << r.body.toStdString();
        EXPECT_EQ(writes(peer), refused ? 2 : 1);
        EXPECT_EQ(app.toasts.value(app.toasts.size() - 1), QStringLiteral("标题不能为空"));
        EXPECT_EQ(page->noteId(), 61);
    }
}

// 保存 pressed on a note opened from the list before the note has come waits for it, as a chart page's press
// waits for its case: the empty fields it showed then are not what it saves, so nothing is refused for an
// empty title; once the note is in, the press goes with what the page shows then (the content typed before
// it came asked about, as on a chart page).
TEST(NoteEditorPeer, ASaveBeforeTheNoteCameWaitsForIt) {
    nt::CannedHttpServer peer;
    RunningApp app(peer.root());
    client::ensureServerServices(app.ctx()).users->saveToken("tok");
    cases::sharedBijiController(app.ctx());
    const QByteArray note =
        R"({"msg":"ok","code":200,"succeed":true,"data":{"pageNo":1,"pageSize":10,"caseId":61,"userId":1,)"
        R"("dataType":0,"wenShi":"今日","duanYu":"正文","createdTm":1,"updatedTm":150}})";
    peer.respond = [&](const nt::CannedRequest& r) {
        if (r.path.endsWith("getQeloCaseById")) return note;
        if (r.path.endsWith("updateQeloCase")) return noteSavedAt(1, 200);
        return notesPage("");
    };
    peer.heldPathEnds = {"getQeloCaseById"};
    RouteArgs args = RouteArgs::object();
    args["isNavigated"] = true;
    args["id"] = 61;
    args["index"] = 0;
    app.router().pushNamed(QStringLiteral("/biji_detail/biji_detail"), args);
    auto* page = app.top<NoteEditPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitFor([&] { return peer.heldCount() == 1; }));
    app.toasts.clear();
    press(page);
    EXPECT_TRUE(page->saveInFlight());
    EXPECT_FALSE(app.toasts.contains(QStringLiteral("标题不能为空")));
    page->contentField()->editor()->setPlainText(QStringLiteral("先写的正文"));
    peer.heldPathEnds.clear();
    peer.releaseHeld();
    // The content typed before the note came was typed without the stored one in view: asked about.
    auto* flow = page->findChild<chartkit::CaseSaveFlow*>();
    ASSERT_TRUE(waitFor([&] { return flow->openDialog() != nullptr; }));
    EXPECT_EQ(page->titleField()->text(), QStringLiteral("今日"));
    EXPECT_EQ(page->contentField()->text(), QStringLiteral("先写的正文"));
    flow->openDialog()->action(chartkit::CaseSaveFlow::keepPageText())->click();
    ASSERT_TRUE(waitFor([&] { return writes(peer) == 1 && !page->saveInFlight(); }));
    EXPECT_EQ(records::Json::parse(peer.requests.back().body.toStdString()).value("duanYu", ""), "先写的正文");
    EXPECT_FALSE(app.toasts.contains(QStringLiteral("标题不能为空")));
    EXPECT_EQ(app.toasts.value(app.toasts.size() - 1), QStringLiteral("保存成功"));
}
