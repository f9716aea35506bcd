#pragma once
// 保存 and the reopen of a stored case, the same on every chart page, over the shared case list
// (`cases::BijiController`).
//
// A method's page keeps the fields of its stored case in its own state (derive the state from
// `CaseFields`, so that its page-state code and tests read them directly), creates one `CaseSaveFlow` as a
// child of the page with its method code and the functions that give the texts and the "caseInfo" to
// save, runs `save()` from its 保存 button and, when it was opened with a case id, `reopen(recast, shown)`
// from its start-up, where `recast` fills the fields and recasts the stored inputs and `shown` redraws.
//
//   flow_ = new chartkit::CaseSaveFlow(this, ctx_, s_, cases, {.dataType = 2,
//       .caseInfo = [this] { return s_.chart.caseRecord.toJson(); },
//       .question = [this] { return s_.question; }, .judgement = [this] { return s_.judgement; }});
//   ... once its ChartPageFrame is built and bound to the two texts:
//   flow_->showTextsIn(frame_);
//
// What the flow guarantees: one request of a page is on its way at a time, and a 保存 pressed meanwhile
// is remembered, not lost: when the reply is in, texts the page changed since are sent as an update of the
// case (never a second creation). "保存成功" is shown only when the server holds what the page shows;
// a page edited after its press and not pressed again says that its later edits are not saved. Without a
// case id the page creates the case, and the id comes only from a successful creation (code 200 with an
// integer "data") of the chart the page still shows: a reply to a creation sent before the page was reset
// (`CaseFields::startNewCase`) or recast to another chart leaves the page as it is. With a case id the page
// updates the case's texts. What a reply means for the case list is applied whatever became of the page:
// the listed entry with that "caseId" takes the texts the server now holds (also when the page closed
// while its save was on its way), a case the page made while opened from the list (另存为新案例, a new
// note) is listed at once, and a case the server no longer holds leaves the list. A failure ends the wait,
// the client having shown why.
// A creation answered with code 200 but no case id is a failed save that may still have stored the case:
// the page keeps its texts and says so, and the next 保存 first looks for that case among the method's
// cases and updates it when found, so one 保存 never stores a case twice. A reply that arrives after the
// page closed, or after the reply to a later request of the page, changes nothing on the page.
//
// A retried creation never stores a second case: every creation names its case ("saveKey"), and the
// next 保存 of the same chart repeats the name until a creation succeeds. The server answers a repeat
// with the case it made: with its id when the case is what the repeat carries, else refused with the case
// as stored. When that case holds the texts of one of the page's own tries (a try held on its way past its
// retry), the case is the page's, and its texts of now go over it; otherwise it changed since, and every
// text that differs is the user's call.
//
// A page never writes its texts over texts stored after it last had them. The flow keeps the case as
// the page last had it from the server (its texts and "updatedTm"), and that version only moves forward:
// a reply older than what the page heard since never sets it back. An update carries that time, and
// texts stored elsewhere reach the page both from the other pages of this program (the case list's
// `caseTextsStored`, held while the page's own request is on its way and merged over its outcome) and
// from the server, which refuses an update over a newer case and answers with it. A refusal that holds
// exactly texts the page sent (its own write, whose answer was lost and whose repeat the server refused)
// is the page's own save, never a clash. A page that never had the case (its reopen failed) fetches it
// before it writes. Those texts are merged text by text with the page's: a text the page left as it was
// takes the stored one, a text changed on one side only keeps that change whatever else happens, and a
// text both sides changed differently is the one thing the user is asked about: the page shows at once
// what it keeps, and the dialog names the text(s) it asks about. A case deleted elsewhere is offered to be
// saved as a new case, with the record as it was stored when the page could not recast it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "records/case_list.h"
#include "records/json_read.h"

class QWidget;

namespace norvak {
class AppContext;
}
namespace norvak::cases {
class BijiController;
struct StoredCaseTexts;
}
namespace norvak::ui {
class ModalDialog;
}

namespace norvak::chartkit {

// The stored-case fields of a chart page's state.
struct CaseFields {
    bool isNavigated = false;
    std::int64_t caseId = 0;         // 0 until the case exists on the server
    std::int64_t caseListIndex = 0;  // the position the page was opened from (a hint)
    std::optional<records::CaseRecord> openedCase;  // the case as fetched for a reopen
    // Why the fetched case could not be recast; "" when it was, or when no case was reopened. The chart
    // the page holds is then of another moment, not the case's: the page shows this reason and the case's
    // texts, and no chart (`ChartPageFrame::showCaseRefusal`).
    std::string caseRefusal;
    bool caseRefused() const { return !caseRefusal.empty(); }
    // How many times the page was reset to stand for no case. A save sent before a reset is not the
    // page's any more: its reply may still reach the list, but never gives the page a case id.
    std::uint64_t newCases = 0;
    // 重置: the page stands for no case; its next 保存 creates one for the chart it then shows.
    void startNewCase() {
        caseId = 0;
        ++newCases;
    }
};

class ChartPageFrame;

class CaseSaveFlow : public QObject {
    Q_OBJECT
public:
    // The members a page may leave out have initialisers of their own, so that a page naming only what it
    // needs (designated initialisers) is complete as written.
    struct Method {
        int dataType = 0;                          // the method code of "dataType"
        std::function<records::Json()> caseInfo;  // "caseInfo" of a creation (the chart's case record)
        std::function<std::string()> question;     // "wenShi"
        std::function<std::string()> judgement;    // "duanYu"
        // 保存 by a signed-out user opens the sign-in prompt instead of sending anything.
        bool requireSignIn = false;
        // After a successful creation, with the new case id (already in `fields.caseId`), before the
        // reply's message is shown. A note (method code 0) is created without "caseInfo".
        std::function<void(std::int64_t caseId)> created{};
        // Puts texts stored elsewhere into the page: its state and its two fields. A chart page leaves it
        // empty and hands the flow its frame instead (`showTextsIn`).
        std::function<void(const std::string& question, const std::string& judgement)> showTexts{};
        // Whether the page's texts may be sent now, the page having said why not; checked at every press,
        // and again before a press made during a save is sent.
        std::function<bool()> canSend{};
        // The names of the two texts in the question about a clash.
        QString questionName = QStringLiteral("占问");
        QString judgementName = QStringLiteral("断语");
        // How long the flow's toasts stay.
        int toastMs = 2000;
    };

    // `page` bounds the life of every reply and shows the toasts; `fields` belong to the page's state and
    // must live as long as the page; `cases` may be null (nothing is saved or fetched then).
    CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases, Method method);

    // Texts stored elsewhere go into the frame's notes (the state it is bound to, and its fields).
    void showTextsIn(ChartPageFrame* frame);

    // 保存. A press while a save is on its way sends nothing at once but is remembered: when the reply is
    // in, texts edited since are sent too. False when the press did nothing (a choice open, no case list,
    // the sign-in prompt instead, texts the page refuses).
    bool save();
    bool inFlight() const { return inFlight_; }

    // The reopen: fetches `fields.caseId`; on success sets `fields.openedCase`, keeps the case's texts and
    // time as what the page's later saves start from, calls `recast` with the case, which gives the reason
    // when its stored inputs cannot be recast, keeps that reason in `fields.caseRefusal` and shows it, and
    // then calls `shown` — unless the page has closed or was reset since. Text the user typed before the
    // case came stays where it differs from the case's, and the next 保存 asks about it; a page that knew
    // the case already (its 保存 fetched it first) keeps its texts and merges the case as news. On a failed
    // fetch the client has shown why and the page keeps its chart; its first 保存 then fetches the case
    // before it writes anything. A case the server no longer holds leaves the list, and the page says so
    // (`caseGoneText`) with no chart; its 保存 says the same and sends nothing.
    void reopen(std::function<std::optional<std::string>(const records::CaseRecord&)> recast,
                std::function<void()> shown);

    // The message of a creation answered without a case id.
    static QString unconfirmedText();
    // The dialog that asks which texts to keep, and the one that offers to save a deleted case anew
    // (open while it is shown, else null).
    ui::ModalDialog* openDialog() const;
    static QString keepPageText() { return QStringLiteral("保留本页内容"); }
    static QString takeStoredText() { return QStringLiteral("采用已保存内容"); }
    static QString saveAsNewText() { return QStringLiteral("另存为新案例"); }
    // The toast after the page took texts stored elsewhere on its 保存.
    static QString tookStoredText() { return QStringLiteral("已采用别处保存的内容"); }
    // The toast of a save whose texts were stored while the page's texts changed again after the press.
    static QString editedSinceText() { return QStringLiteral("已保存，之后的修改尚未保存"); }
    // A refused case whose stored record is not known cannot be saved anew: the page's chart is not its.
    static QString noRecordText() { return QStringLiteral("无法另存为新案例：原案例的排盘记录无法读取"); }
    // The toast of a save that stored the chart the page showed before it was reset or recast: the page
    // itself now shows another chart, which is not stored.
    static QString earlierChartSavedText() { return QStringLiteral("之前的排盘已保存，当前排盘尚未保存"); }
    // Why a page opened on a case that the server no longer holds shows no chart, and what its 保存 says.
    static QString caseGoneText() { return QStringLiteral("此案例已在别处删除"); }

private:
    // The texts of the case as the server holds them, as far as the page knows.
    // Two texts, as the page shows them or as a request carries them.
    struct Texts {
        std::string question, judgement;
        bool operator==(const Texts&) const = default;
    };
    struct Stored {
        std::int64_t caseId = 0;
        std::string question, judgement;
        std::optional<std::int64_t> updatedTm;
        Texts texts() const { return {question, judgement}; }
    };
    // The page's texts merged with texts stored elsewhere, text by text: a text changed on one side only
    // takes that change; a text both sides changed differently clashes and keeps the page's until the
    // user chooses.
    struct Merged {
        Texts texts;
        bool questionClashes = false, judgementClashes = false;
        bool clashes() const { return questionClashes || judgementClashes; }
    };
    // The choice open over the page: the case it is about and the merge that asks it.
    struct Question {
        Stored theirs;
        Merged merged;
    };
    // Why texts stored elsewhere are being merged.
    enum class MergeCause {
        News,     // another page of this program stored them: take what clashes with nothing, ask nothing
        Press,    // the page's 保存 met them: ask about a clash, save what the page then holds
        Refusal,  // the server refused the page's update over them: as a press, but sent once more at most
    };
    // An update after the server refused one over a newer case is the last of its press.
    enum class UpdateTry { First, AfterRefusal };
    // The answer to the question about a clash: it settles the clashing texts only.
    enum class Choice { KeepPage, TakeStored };
    // The creation a retry repeats: its name, the record it creates, and every pair of texts sent under
    // that name (a late try may be the one the server kept).
    struct Creation {
        int dataType = 0;
        records::Json caseInfo;  // null for a note
        bool operator==(const Creation& o) const { return dataType == o.dataType && caseInfo == o.caseInfo; }
    };
    struct Pending {
        std::string saveKey;
        Creation creation;
        std::uint64_t newCases = 0;  // the page's reset count when it was made: a reset ends it
        std::vector<Texts> tries;
    };
    // A creation the server answered without its case id: what it sent.
    struct Unconfirmed {
        Texts texts;
        Creation creation;
        std::uint64_t newCases = 0;
    };
    // What a request was sent for: the case and the page's chart at that moment.
    struct Sent {
        std::int64_t caseId = 0;
        std::uint64_t newCases = 0;
        std::optional<Creation> creation;  // a creation's record
    };

    Texts pageTexts() const;
    bool known(const Stored& s) const { return s.caseId == fields_.caseId && fields_.caseId != 0; }
    bool known(const std::optional<Stored>& s) const { return s && known(*s); }
    // Whether `s` is a later version than `than`; without both times, whether its texts differ.
    static bool later(const Stored& s, const Stored& than);
    // The case as the page knows it moves forward only: an older version (a reply overtaken by news)
    // leaves it as it is.
    void advanceBase(const Stored& s);
    // Whether the page still stands for what `sent` was sent for: the same case, not reset since, and for a
    // creation the same chart.
    bool stillFor(const Sent& sent) const;
    Sent sentNow(std::optional<Creation> creation = std::nullopt) const;
    void show(const Texts& texts);
    void toast(const QString& text);
    void announce(const Stored& stored);

    Merged merge(const Stored& theirs) const;
    // Shows what the page keeps of texts stored elsewhere: every text that does not clash, whose base is
    // then the stored one; `theirs` waits for the next 保存 when something clashes.
    void takeWhatDoesNotClash(const Stored& theirs, const Merged& m);
    void mergeStored(const Stored& answered, MergeCause cause);
    void onStoredElsewhere(const cases::StoredCaseTexts& texts);
    // News held while a request was on its way or a choice open, merged once the page knows its outcome.
    void takeHeldNews();
    // `s`, or held news when that is a later version; the news is taken either way.
    Stored withHeldNews(Stored s);
    // Whether the stored texts are ones this page sent since it last knew the case: its own write.
    bool ownWrite(const Stored& s) const;

    // A request of the page's: its number, so that the reply to an older one never lands over a newer.
    std::uint64_t beginRequest();
    // The one check every reply passes before it touches the page: the page is still there and this is
    // the reply to its newest request. The request then is no longer on its way.
    bool answered(std::uint64_t request);

    void sendUpdate(const Texts& texts, UpdateTry attempt = UpdateTry::First);
    void sendCreation(const Texts& texts);
    void findUnconfirmed(const Texts& texts);
    void fetchBeforeWriting();
    // The outcomes of a write.
    void onUpdateStored(const Stored& stored, const std::string& msg);
    void onUpdateRefused(const Stored& theirs, const Texts& sent, const std::string& msg, UpdateTry attempt);
    void onCreated(const Stored& stored, const std::string& msg);
    void onCreationFoundStored(const records::CaseRecord& stored, const Creation& sent, const std::string& msg);
    // A reply to a save sent for a case or chart the page no longer stands for: the page stays as it is,
    // and a press made since, which is the page's of now, goes out.
    void forOtherChart(const QString& toastText);
    // The server holds `stored`, the page's own texts: the press ends here unless the page changed since
    // and was pressed again.
    void pressDone(const Stored& stored, const QString& msg);
    void pressEnded() { pressedAgain_ = false; }
    // A 保存 pressed while the request was on its way goes now, as the page's press of now.
    void sendRemembered();
    // What a press does once nothing is on its way.
    void sendPress();
    // Whether a case this page makes belongs in the list at once: the page was opened on a listed case (and
    // saves it anew), or it makes notes, which the list shows as they are written. A chart of a tab host,
    // opened without a case, leaves the list alone.
    bool listsItsCases() const;
    // The page now stands for the case `caseId`, made by its creation. False when the page closed meanwhile.
    bool adopt(std::int64_t caseId);

    // A dialog of the flow's over the page, its one open choice until it closes.
    ui::ModalDialog* newDialog(const QString& title, const QString& name, const QString& message);
    void askWhichToKeep(const Stored& theirs, const Merged& m);
    void answer(const Question& asked, Choice choice);
    void askSaveAsNew();
    // The record a new case of this page is created with: the chart's, or for a case that cannot be recast
    // the record as it was stored (none when it is not known).
    std::optional<Creation> creationRecord() const;

    QPointer<QWidget> page_;
    AppContext& ctx_;
    CaseFields& fields_;
    cases::BijiController* cases_;
    Method method_;
    QPointer<ChartPageFrame> frame_;
    bool inFlight_ = false;
    bool pressedAgain_ = false;  // 保存 pressed while a save was on its way
    std::uint64_t lastRequest_ = 0, lastAnswered_ = 0;
    std::optional<Unconfirmed> unconfirmed_;
    std::optional<Pending> pending_;
    std::optional<Stored> base_;    // the case as the page last had it from the server (text by text)
    std::optional<Stored> theirs_;  // stored since, clashing with the page's edits
    std::optional<Stored> news_;    // stored by another page while this page waited (the newest)
    // The texts of the updates sent since the page last knew the case: the server may hold any of them
    // (a reply lost, a repeat refused), and then holds the page's own write.
    std::vector<Texts> ownWrites_;
    bool gone_ = false;  // the server said the case is no longer there
    bool answering_ = false;  // the question about a clash is being answered
    bool reopened_ = false;   // the page was opened on a stored case
    std::function<void()> reopenShown_;  // redraws the page after its reopen
    void redraw();
    Texts startTexts_;                   // the page's texts when its reopen was sent
    // The server no longer holds the case the page was opened on, and the page never had it.
    void caseGone();
    std::optional<Question> question_;  // while the clash is being asked
    // The record of a reopened case that could not be recast, as it was stored.
    std::optional<Creation> refusedRecord_;
    QPointer<ui::ModalDialog> dialog_;
};

}  // namespace norvak::chartkit
