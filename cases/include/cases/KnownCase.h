#pragma once
// What the program knows of one stored case, kept once for the signed-in account: the version the server
// holds as far as the program knows, the texts the program sent whose answers are not in, the requests on
// their way, and the saves of the pages that show the case, which go on after their page closed. The case
// list (`BijiController`) keeps one record per case and drops them all at sign-out, so that no reply of
// one sign-in reaches the pages or lists of another.
//
// A page stands for a case through its side (`CaseSide`), which holds the texts the page last took of the
// case (its base) and what it sent; the page holds only its own texts, whose differences from the base are
// its edits. Its 保存 hands the side to the record, which carries it out as soon as nothing else of the
// case is on its way, so that one page's save never meets another's as a clash: the side's texts are
// merged text by text with the version the record knows (a text changed on one side only keeps that
// change; one changed on both sides differently is the user's call, never the program's own write) and
// sent over that version. News of the case (another page's save, a refusal, a fetch, a listing) moves the
// version forward only, and reaches the list entry and every page that shows the case at once, except a
// page whose own request is on its way, which merges it over that request's outcome.
//
// A save outlives its page: when the page closes (or is reset or recast to another chart) while its save
// is on its way or waits for its turn, the side carries on with the texts of its last press. A clash is
// then asked about where the user now is, naming the case, or, when it can't be asked or the question is
// closed unanswered, the texts are kept and given back to the next page that opens the case; a case found
// deleted is offered to be saved as a new one. Kept texts outlive a sign-out and the program's end: they
// are stored on this computer for the account (`KeptCaseTexts`). A creation is a record without a case id
// until the server names the case.
//
// The record builds no widget: it asks and tells through its pages, or through the place the shell gives
// the case list for the page the user is on (`ui::UserPlace`), which knows when the window is going.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "records/case_list.h"
#include "records/envelope.h"

class QWidget;

namespace norvak {
class AppContext;
}
namespace norvak::ui {
class ModalDialog;
class UserPlace;
}

namespace norvak::cases {

class BijiController;
class KnownCase;
struct CaseSide;
struct CaseWriteResult;

// The two texts of a case: "wenShi" and "duanYu" (a note's title and content).
struct CaseTexts {
    std::string question, judgement;
    bool operator==(const CaseTexts&) const = default;
};

// A state of a stored case's texts, with the "updatedTm" the server stored it at (0: not told).
struct CaseVersion {
    CaseTexts texts;
    std::int64_t tm = 0;
};

// What a creation carries besides its texts: the method code and the chart ("caseInfo"; null for a note).
struct CaseCreation {
    int dataType = 0;
    records::Json caseInfo;
    bool operator==(const CaseCreation& o) const { return dataType == o.dataType && caseInfo == o.caseInfo; }
};

// Texts that both a page and someone else changed since the page last had them: the stored version they
// clash with, and which of the two texts clash.
struct CaseClash {
    CaseVersion theirs;
    bool question = false, judgement = false;
};

enum class ClashChoice { KeepPage, TakeStored };

// A page's part in saving a stored case: what the record asks of the page while the page stands for it.
class CaseWriter : public QObject {
    Q_OBJECT
public:
    explicit CaseWriter(QObject* parent = nullptr);
    // A number no other writer of the run has: the sides a page made carry it after the page is gone.
    std::uint64_t writerId() const { return writerId_; }
    // The page's texts now, and texts put onto the page (only those that differ).
    virtual CaseTexts pageTexts() const = 0;
    virtual void showTexts(const CaseTexts& texts) = 0;
    // Whether the page still stands for `record` with `side`: its side of now (not one it left by a reset),
    // the same case, and for a creation the same chart.
    virtual bool standsFor(const KnownCase& record, const CaseSide& side) const = 0;
    // The page's own check before its texts go (the note editor's empty title), having said why not.
    virtual bool canSend() = 0;
    // The record a new case of the page is created with; none when it is not known (a page that never had
    // its case shows a chart of its own, not the case's).
    virtual std::optional<CaseCreation> creation() const = 0;
    // The page now stands for the case that its creation made.
    virtual void adopt(std::int64_t caseId) = 0;
    virtual void toast(const QString& text) = 0;
    virtual void askWhichToKeep(const CaseClash& clash) = 0;
    // The server no longer holds the case. A page that shows the case's chart offers to save it anew; one
    // that never had it (its reopen failed) says so.
    virtual void caseFoundGone() = 0;
    // The record asks nothing more of the page (its sign-in ended): a question open for it closes
    // unanswered, and the page keeps its texts.
    virtual void withdrawQuestion() {}

private:
    std::uint64_t writerId_;
};

// A page's side of a stored case. The page and the record share it; it outlives the page while a save of
// it is on its way, waits for its turn or asks its question.
struct CaseSide {
    // Whose side it is, after the page is gone too: the page's writer number and its count of resets.
    std::uint64_t writerId = 0, stretch = 0;
    QPointer<CaseWriter> page;           // while the page stands for the case
    QPointer<CaseWriter> writer;         // the page that made the side, while it is open
    std::optional<CaseTexts> base;       // the texts the page last took of the case; none: not known
    std::uint64_t seen = 0;              // the record's version the page last took news of (0: none)
    // Texts sent since the page last knew the case: the server may hold any of them (an answer lost, a
    // repeat refused), and a stored text among them is the page's own write.
    std::vector<CaseTexts> ownWrites;
    // A 保存 to carry out. Its texts are the page's at its last press (or at the last moment the record
    // acted for it): what it saves once the page is gone. With them, what a closed page's save needs of
    // the page: the record a new case of it is made with, whether its cases belong in the list, and the
    // names of its texts.
    bool pressed = false;
    // A press made while nothing of the side's was on its way sends the page's texts even when they are
    // what the program knows the server holds: the answer tells whether the case changed or went since.
    bool confirm = false;
    CaseTexts pressedTexts;
    std::optional<CaseCreation> creation;
    bool listsItsCases = false;
    QString questionName = QStringLiteral("占问"), judgementName = QStringLiteral("断语");
    // The name of the creation it sent: a later creation of the same chart by the same page repeats it (after
    // a sign-in ended and began again), so that the server answers it with the case it made.
    std::string saveKey;
    bool onItsWay = false;         // its request is on its way
    bool refusedOnce = false;      // its press was refused over a newer case already: it stops at the next
    std::optional<CaseClash> asked;  // the question open for it
    std::uint64_t askedAt = 0;       // the record's version when it was asked
    bool askedClosed = false;        // asked where the user is, its page having closed
    bool reportWhereAsked = false;   // answered there: what becomes of the save is said there too
    bool working() const { return pressed || onItsWay; }
    // On its way, or waiting for its turn (not for the user's answer to its question).
    bool saving() const { return onItsWay || (pressed && !asked); }
};

class KnownCase : public QObject {
    Q_OBJECT
public:
    // A stored case (`caseId` > 0), or a case being made with `creation`.
    KnownCase(BijiController& list, std::int64_t caseId, std::optional<CaseCreation> creation, QObject* parent);
    ~KnownCase() override;

    std::int64_t caseId() const { return caseId_; }
    const std::optional<CaseVersion>& version() const { return version_; }
    const std::optional<CaseCreation>& creation() const { return creation_; }
    bool gone() const { return gone_; }
    // A creation that repeats an earlier one's name (the same chart of the same page).
    void repeatCreation(const std::string& saveKey) {
        if (saveKey_.empty()) saveKey_ = saveKey;
    }

    // A page stands for the case with `side` (its own from before, or new).
    void join(CaseWriter* page, const std::shared_ptr<CaseSide>& side);
    bool holds(const std::shared_ptr<CaseSide>& side) const;
    // The page stands for the case no more (closed, reset, recast to another chart): its save, if one is
    // on its way or waiting, goes on with the texts of its last press; an open question moves to where the
    // user now is.
    void leave(const std::shared_ptr<CaseSide>& side);
    // 保存 of the page: its texts of now are what it saves.
    void press(const std::shared_ptr<CaseSide>& side);
    // The answer to the side's question; none: closed without an answer.
    void answer(const std::shared_ptr<CaseSide>& side, std::optional<ClashChoice> choice);
    // Fetches the case for a page that opens it: the record takes its version, and then `done` hears the
    // answer (code `BijiController::kCaseGoneCode` for a case the server no longer holds).
    void reopen(std::function<void(const records::ResponseEnvelope<records::CaseRecord>&)> done);
    // News the page has not taken yet goes onto it: texts it left as they were take the stored ones.
    void catchUp(const std::shared_ptr<CaseSide>& side);
    // Texts of a closed page's save that could not be stored or asked about: the next page that opens the
    // case takes them as its own edits (the newest first).
    std::shared_ptr<CaseSide> takeLeftover();
    bool hasLeftover() const { return !leftovers_.empty(); }

    // What the program heard the server holds: moves the version forward only, and brings it to the list
    // entry and the pages. False when it was not newer.
    bool advance(const CaseVersion& v, const QObject* origin = nullptr);
    void markGone() { gone_ = true; }
    // Whether a save of a page (open or closed) is on its way or waits for its turn.
    bool saving() const;
    // How a question or a word names the case: the start of its 占问 (a note's title).
    QString name() const;
    // Sign-out or the program's end: the saves of closed pages that have not ended (cut short, or waiting
    // on a question) are kept for the case's next opening, on this computer.
    void keepUnfinished();
    // Its account is gone: nothing kept of it any more.
    void dropKept() { leftovers_.clear(); keptLoaded_ = true; }
    // Sign-out: nothing of this record reaches anyone any more.
    void forget();
    bool forgotten() const { return forgotten_; }
    // The question about a closed page's save, while it is open.
    ui::ModalDialog* closedPageQuestion() const;

    static QString savedText() { return QStringLiteral("保存成功"); }
    static QString tookStoredText() { return QStringLiteral("已采用别处保存的内容"); }
    static QString editedSinceText() { return QStringLiteral("已保存，之后的修改尚未保存"); }
    static QString earlierChartSavedText() { return QStringLiteral("之前的排盘已保存，当前排盘尚未保存"); }
    static QString unconfirmedText() { return QStringLiteral("保存失败：服务器未返回案例编号，请稍后再试"); }
    static QString noRecordText() { return QStringLiteral("无法另存为新案例：原案例的排盘记录无法读取"); }
    // The question about a closed page's save, and what is said when it is closed unanswered.
    static QString keepMineText() { return QStringLiteral("保留我的修改"); }
    static QString takeStoredText() { return QStringLiteral("采用已保存内容"); }
    static QString saveAsNewText() { return QStringLiteral("另存为新案例"); }
    static QString keptForLaterText() { return QStringLiteral("修改已保留，再次打开此案例时可以继续保存"); }
    static QString restoredText() { return QStringLiteral("已恢复上次未保存的修改"); }
    // A restore that left a text the user typed before the case came: `names` of the texts kept as typed.
    static QString restoredButTypedText(const QString& names) {
        return QStringLiteral("已恢复上次未保存的修改；%1保留了你刚输入的内容").arg(names);
    }
    // A word about a save whose page is not the one the user sees: it names the case.
    static QString aboutCase(const QString& name, const QString& text) {
        return QStringLiteral("案例「%1」：%2").arg(name, text);
    }
    // How a question names a case: the start of `question`, or that it has none.
    static QString caseName(const std::string& question, const QString& questionName);

private:
    friend class BijiController;
    using SidePtr = std::shared_ptr<CaseSide>;
    struct Merged {
        CaseTexts texts;
        bool question = false, judgement = false;
        bool clashes() const { return question || judgement; }
    };
    // Whether `a` is a later version than `b`; without both times, whether its texts differ.
    static bool later(const CaseVersion& a, const CaseVersion& b);
    bool attached(const SidePtr& s);
    CaseTexts textsOf(const SidePtr& s);
    void capture(const SidePtr& s);
    void show(const SidePtr& s, const CaseTexts& texts);
    Merged merge(const SidePtr& s, const CaseTexts& texts) const;
    // Takes what clashes with nothing into the side: its texts, and the base of every text taken.
    void take(const SidePtr& s, const Merged& m);
    void dropIfIdle(const SidePtr& s);
    void keepForLater(const SidePtr& s);
    // The kept saves of the case as stored for the account, made again from what the record keeps.
    void storeKept();
    void loadKept();
    // Whether the page that made the side is still open (reset or recast, not closed).
    static bool writerOpen(const SidePtr& s) { return s->writer != nullptr; }
    ui::UserPlace* place() const;

    bool busy() const { return onItsWay_ || fetches_ > 0; }
    // Carries out waiting presses, one at a time, while nothing of the case is on its way.
    void pump();
    void carry(const SidePtr& s);
    void mergeAndSend(const SidePtr& s, bool confirm = false);
    // The press is over: done, or given up (a closed page's texts then wait for the case's next page).
    void endPress(const SidePtr& s, const QString& toast = QString(), bool givenUp = false);
    void givePressUp(const SidePtr& s, const QString& toast = QString()) { endPress(s, toast, true); }
    // The side's press goes once more, when its turn comes.
    void pressAgain(const SidePtr& s);
    // The case is gone: a page that had it offers to save it anew, one that never had it says so; a closed
    // page's save is offered to be made anew where the user is.
    void foundGone(const SidePtr& s);
    void ask(const SidePtr& s, const Merged& m);
    void askClosedPage(const SidePtr& s);
    void keepQuestion(ui::ModalDialog* d, const SidePtr& s);
    void reportClosedPage(const SidePtr& s, const QString& text);
    void offerSaveAsNew(const SidePtr& s);

    // A side's request goes: nothing else of the case goes until it is answered, and
    // `BijiController::writing` says whose it is.
    void sending(const SidePtr& s);
    // Whether an answer still concerns anyone (the record is kept for the signed-in account); the case is
    // free for its next request then.
    static bool answered(const QPointer<KnownCase>& self, const SidePtr& s);
    void sendUpdate(const SidePtr& s, const CaseTexts& texts);
    void onStored(const SidePtr& s, const CaseVersion& v, const QString& msg);
    void onRefused(const SidePtr& s, const CaseVersion& theirs, const CaseTexts& sent, const QString& msg);
    void onMissing(const SidePtr& s);
    void fetchBeforeWriting(const SidePtr& s);

    void sendCreation(const SidePtr& s);
    // Both return the record that now holds the case (null when the page's adoption ended everything).
    KnownCase* onMade(const SidePtr& s, std::int64_t caseId, const CaseVersion& v, const QString& msg);
    KnownCase* onMadeBefore(const SidePtr& s, const records::CaseRecord& stored, const QString& msg);
    // The case a creation made, found by its creation's answer or a look-up: the record becomes the case's,
    // and the page (when it still stands for the creation) adopts it before anything else is asked of it.
    KnownCase* made(const SidePtr& s, std::int64_t caseId);
    void findUnconfirmed(const SidePtr& s);
    // The case a creation made: the record becomes the case's (or gives its sides to the record the list
    // has for it already). Whether the page of `s` stood for the creation is decided before.
    KnownCase* becomeCase(std::int64_t caseId);
    void listMade(const SidePtr& s, const records::CaseRecord& r);
    BijiController& list_;
    std::int64_t caseId_ = 0;
    std::optional<CaseVersion> version_;
    std::uint64_t serial_ = 0;  // counts the versions taken, so that a side knows whether it has the newest
    std::optional<CaseCreation> creation_;
    bool gone_ = false;
    bool forgotten_ = false;
    std::vector<SidePtr> sides_;
    std::deque<SidePtr> queue_;
    std::vector<SidePtr> leftovers_;
    bool onItsWay_ = false;
    int fetches_ = 0;
    bool pumping_ = false;
    // A creation's name, which every try of it repeats until one is answered with the case.
    std::string saveKey_;
    // A creation answered without a case id: its texts, looked for before it is tried again.
    std::optional<CaseTexts> unconfirmed_;
    std::vector<QPointer<ui::ModalDialog>> closedQuestions_;
    bool keptLoaded_ = false;
    // The account the record is of, as kept texts are filed: they are kept for it even when the page
    // leaves after its sign-in ended.
    std::string account_;
    // Saves of open pages that the end of the sign-in cut short: a page that closes with the sign-out (the
    // page under the sign-in page) leaves its texts kept for the case's next opening.
    std::vector<SidePtr> cutShort_;
};

}  // namespace norvak::cases
