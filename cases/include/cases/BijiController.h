#pragma once
// The shared case-list controller: the records fetched so far for the current filter, the rows the case
// list shows, the filter (method code and listing code) and the method chips, and what the program knows
// of each stored case (`KnownCase`), through which every chart page and the note editor save and reopen
// their cases. Signing out empties both lists and drops what was known of the account's cases.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "cases/KeptCaseTexts.h"
#include "cases/KnownCase.h"
#include "records/case_list.h"
#include "records/envelope.h"
#include "client/ApiEndpoints.h"
#include "shell/ui/UserPlace.h"

class QWidget;
class QTimer;

namespace norvak {
class AppContext;
class AppPreferences;
}
namespace norvak::ui {
class UserPlace;
}

namespace norvak::cases {

using Json = records::Json;

struct CaseModuleTab {
    std::string showName;
    bool isSelected = false;
    bool isShow = true;
    bool operator==(const CaseModuleTab&) const = default;
};

// What a creation or an update of a case came to.
struct CaseWriteResult {
    enum class Kind {
        Saved,             // data: the new case id (a creation) or the count of cases changed (an update)
        ChangedElsewhere,  // the case changed since the page had it: `current` is the case as stored
        Missing,           // an update of a case that is no longer there
        Failed,            // refused or not answered; the client has shown why, and `msg` is that text
    } kind = Kind::Failed;
    std::string msg;
    std::optional<std::int64_t> data;
    std::optional<std::int64_t> updatedTm;  // Saved: the case's new time, when the server tells it
    std::optional<records::CaseRecord> current;
};

// Texts that a page stored for a case, for the other pages that show the same case.
struct StoredCaseTexts {
    std::int64_t caseId = 0;
    std::string wenShi, duanYu;
    std::optional<std::int64_t> updatedTm;
    const QObject* origin = nullptr;  // the page's save flow, which knows them already
};

class BijiController : public QObject {
    Q_OBJECT
public:
    // `createBijiController`: the seven construction chips, an empty page, its own ApiClient.
    explicit BijiController(client::ClientEnvironment& env, QObject* parent = nullptr);

    // `onInitBijiController`: loads the first page of Liu Yao cases when signed in, then keeps the chips
    // of the case list (六爻 selected, then 六壬 奇门 梅花 八字 金口 and 笔记). Nobody asked for that first
    // page, so its failure (offline, above all) shows nothing; an expired sign-in still signs out.
    void onInit();

    const records::CasePage& currentPage() const { return currentPage_; }
    const std::vector<records::CaseRecord>& shownCases() const { return shownCases_; }
    // Why the first page of the last listing asked for could not be read ("" when it could), so that a
    // list left without rows says so rather than looking empty.
    const QString& listError() const { return listError_; }
    // Whether page 1 of the listing asked for last is still on its way (`listLoadingChanged` tells when
    // that changes), so that the list can say it is loading rather than look empty or finished.
    bool loadingList() const { return listing_ != 0 && listing_ == listGeneration_; }
    int dataType() const { return dataType_; }
    int createdTm() const { return createdTm_; }
    const std::vector<CaseModuleTab>& moduleTabs() const { return moduleTabs_; }

    void defaultCaseModuleTabs();
    // `markTabSelected`: chip `index` becomes the only selected one (nothing for an index out of range).
    void markTabSelected(int index);
    void setCaseDataType(int code);
    // Sign-in reset: the 笔记 chip selected, notes (0) listed with listing code 1.
    void resetCaseTabsAfterLogin();

    // Every request below ends with its `done`, once, unless the controller is gone first: a failure
    // (transport, HTTP status, a refused or unreadable reply) gives an envelope whose code is not 200,
    // without data, whose msg is the text the client has already shown. Callers test `code == 200`. The two
    // saves answer a `CaseWriteResult` instead.
    using PageDone = std::function<void(const records::ResponseEnvelope<records::CasePage>&)>;
    using RecordDone = std::function<void(const records::ResponseEnvelope<records::CaseRecord>&)>;

    // Page 1 replaces both lists; a later page appends to both. A reply to a query that a newer page-1
    // query has superseded is dropped, so a slow old page never lands in a new filter's list.
    void fetchCasePage(const records::CaseListQuery& query, PageDone done = {});
    // Page 1 of a listing that takes the place of the rows shown: of chip `tabIndex` when given (the query
    // carrying that chip's method code), else of the chip selected. The chip, the filter and the rows
    // change together, when the listing arrives and is taken; `taken` runs then, before the views hear of
    // it, so that what the caller keeps of the list (its paging, its search text) changes with them. A
    // request that fails, or that a newer page-1 request supersedes, changes none of them, and a failed
    // switch to another chip does not count as a failure of the rows still shown. `done` hears every end.
    void loadCaseList(const records::CaseListQuery& query, std::optional<int> tabIndex, std::function<void()> taken,
                      PageDone done = {});
    // The same request, answered to `done` only: the lists stay as they are.
    void lookUpCases(const records::CaseListQuery& query, PageDone done);
    // Body {"dataType", "wenShi", "duanYu", "caseInfo"} (a note: {"dataType": 0, "wenShi", "duanYu"}), with
    // "saveKey" when the caller names the case it creates; the reply's data is the new caseId.
    using WriteDone = std::function<void(const CaseWriteResult&)>;
    void insertCase(const Json& body, WriteDone done);
    // Body {"caseId", "wenShi", "duanYu"}, with "updatedTm" when the caller knows the case's time. An
    // answer that the case is gone takes it out of the lists; one that it changed since puts its stored
    // texts into its entry.
    void updateCase(const Json& body, WriteDone done);
    // Texts the server confirmed storing for a case: what the program knows of the case moves on to them
    // when they are newer, and with it the list's entry of the case (with their time, unless the entry is
    // as new already) and the pages that show the case; `caseTextsStored` tells of them either way.
    // Nothing is added for a case the list does not hold.
    void announceStoredTexts(const StoredCaseTexts& texts);

    // What the program knows of the stored case `caseId` for the signed-in account (made when first asked
    // for), and the record of a case that a page is about to create with `creation`.
    KnownCase& knownCase(std::int64_t caseId);
    KnownCase* findKnownCase(std::int64_t caseId) const;
    // Whether the server said the case is gone (a deletion answered, a 404).
    bool knownGone(std::int64_t caseId) const;
    KnownCase& newCreation(const CaseCreation& creation);
    // Where a question about the save of a page that has closed is asked, and its end is said: over the
    // page the user now sees. The shell's place of the application, or one over `host` (a test's).
    void setPlace(ui::UserPlace* place);
    void setQuestionHost(AppContext* ctx, std::function<QWidget*()> host);
    ui::UserPlace* place() const { return place_; }
    // Such a question while it is open (null when none is).
    ui::ModalDialog* closedPageQuestion() const;

    // Where texts kept for a case's next opening are stored for the signed-in account, so that they
    // outlive a sign-out and the program's end (none: kept for this run only).
    void keepTextsIn(AppPreferences* prefs);
    KeptCaseTexts* keptTexts() { return kept_ ? &*kept_ : nullptr; }
    // The account was deleted: nothing is kept for it any more.
    void dropKeptTexts();
    // The account signed in, or last signed in, as kept texts are filed ("" when not known).
    const std::string& account() const { return account_; }

    // What a sign-out or the program's end would cut short, by the cases' names: saves on their way or
    // waiting for their turn, and edits that only the user can finish (texts kept for a case's next
    // opening, a question about a closed page's save).
    struct Unfinished {
        QStringList saving, kept;
        bool empty() const { return saving.isEmpty() && kept.isEmpty(); }
    };
    Unfinished unfinished() const;
    // Whether a save (of an open or a closed page) is on its way or waits for its turn.
    bool saving() const;
    // Before a sign-out or the program's end: nothing more is asked, the saves on their way finish for
    // the account that made them (at most `kWindDownMs`), and then `then` runs. What could not finish is
    // kept for the case's next opening; `then` hears the names of those cases.
    static constexpr int kWindDownMs = 12000;
    // How long the next waits last at most (a test that looks at the wait sets it beyond any load).
    void setWindDownLimitMs(int ms) { windDownMs_ = ms; }
    // How a wait ended: the cases whose edits could not be stored and were kept on this computer, and
    // those whose creation was still on its way (made or not, nobody knows yet).
    struct WindDownEnd {
        QStringList kept, unconfirmed;
    };
    void finishSavesThen(const QString& busyText, std::function<void(const WindDownEnd&)> then);
    bool windingDown() const { return windingDown_; }
    // The wait is over (its time is up): what has not finished is kept, and what waited goes on.
    void endWindDown();
    // The time-out message of a creation: the server may have stored it, and a retry never stores it twice.
    static QString saveTimeoutText();
    // The time-out message of an update: the texts may or may not be stored, and 保存 again finds out.
    static QString updateTimeoutText();
    // A case the server no longer holds is answered with code `kCaseGoneCode` (and no data, nothing shown),
    // and leaves the lists: a deletion this program could not see through (its answer lost, carried out
    // later) is found when the case is opened.
    void getCaseById(std::int64_t caseId, RecordDone done);
    static constexpr std::int64_t kCaseGoneCode = 404;

    static Json caseSaveBody(int dataType, const std::string& wenShi, const std::string& duanYu,
                             const Json& caseInfo);
    static Json noteSaveBody(const std::string& wenShi, const std::string& duanYu);
    static Json caseUpdateBody(std::int64_t caseId, const std::string& wenShi, const std::string& duanYu);

    // Puts `record` in place of the entry with the same "caseId" in both lists. `index` (the position the
    // page was opened from) is only a hint: the list may have been reloaded since. False when the case is
    // no longer listed; nothing changes then.
    bool replaceCaseAt(int index, const records::CaseRecord& record);
    void insertCaseAtTop(const records::CaseRecord& record);
    // A case made by a page opened from the list: put at the top of the lists unless already listed.
    void listNewCase(const records::CaseRecord& record);
    // Removes the cases from both lists once the server confirms the deletion. A deletion whose reply did
    // not come (or could not be read) may still have been carried out: each of its cases is then looked
    // up on the server, and those the server no longer holds leave the lists; a case it holds, or one
    // the look-up could not settle, stays. `done(true)` after a confirmed deletion.
    void deleteSelectedCases(const std::set<std::int64_t>& caseIds, std::function<void(bool)> done = {});
    // Whether the look-ups after such a deletion are still on their way: until then a row may yet go.
    bool checkingDeletion() const { return lookUpsOnTheirWay_ > 0; }

    client::ApiEndpoints& caseEndpoints() { return endpoints_; }

signals:
    // The controller's update notification: every view built on it rebuilds.
    void changed();
    // A page stored new texts for a case.
    void caseTextsStored(const norvak::cases::StoredCaseTexts& texts);
    // `loadingList` changed.
    void listLoadingChanged();
    // A case's record is about to send a request for a page's side: the page's writer number and its
    // count of resets then (a test tells by them whose request it is).
    void writing(std::uint64_t writerId, std::uint64_t stretch);

private:
    friend class KnownCase;
    using WriteCall = void (client::ApiEndpoints::*)(const Json&, QObject*, client::ApiClient::ReplyHandler,
                                                    client::ApiClient::ErrorHandler, client::RequestOptions);
    void sendCaseWrite(WriteCall call, bool update, const Json& body, WriteDone done);
    struct ListUse {
        bool intoLists = true;
        bool recordsFailure = true;    // a failed page 1 says why in listError
        std::function<void()> taken;  // a page 1 that replaces the lists, before `changed`
    };
    void fetchCasePageThrough(client::ApiEndpoints& endpoints, const records::CaseListQuery& query, PageDone done,
                              ListUse use);
    // The server's word that the cases are gone: their records know it, and the lists let them go.
    void removeCases(const std::set<std::int64_t>& ids);
    // A creation's record became the record of case `caseId`; one given up (its page gone, nothing of it
    // on its way) is dropped.
    void registerCase(KnownCase* record, std::int64_t caseId);
    void retireCreation(KnownCase* record);
    // A case's known version moved on: its list entry and the pages hear of it.
    void storedTextsHeard(std::int64_t caseId, const CaseVersion& v, const QObject* origin);
    // Drops every record (sign-out), having kept what closed pages' saves could not finish.
    void forgetCases();
    // A record's saves may have ended: a wind-down waiting for them goes on.
    void savesMayHaveEnded();
    // A record kept texts for the case's next opening during a wind-down.
    void keptDuringWindDown(const QString& name);
    void followAccount();
    // Whether either list holds the case.
    bool lists(std::int64_t caseId) const;
    // After a deletion that may or may not have happened: drops the listed cases the server says are gone.
    void dropCasesGoneFromServer(const std::set<std::int64_t>& ids);
    void endListing(std::uint64_t generation);
    // Puts texts the server holds into the listed entry of the case, when newer than the entry's.
    void takeStoredTexts(std::int64_t caseId, const std::string& wenShi, const std::string& duanYu,
                         std::optional<std::int64_t> updatedTm);

    client::ClientEnvironment& env_;
    client::ApiClient* client_;
    client::ApiEndpoints endpoints_;
    client::ApiClient* quietClient_;  // for what nobody asked for: the start-up page, the look-ups after a deletion
    client::ApiEndpoints quietEndpoints_;
    records::CasePage currentPage_;
    std::vector<records::CaseRecord> shownCases_;
    QString listError_;
    int dataType_ = 1;
    int createdTm_ = 2;
    std::vector<CaseModuleTab> moduleTabs_;
    std::uint64_t listGeneration_ = 0;
    std::uint64_t listing_ = 0;  // the generation of the page 1 on its way, 0 when none
    std::uint64_t session_ = 0;  // grows at each sign-out: what was asked before is of another account
    int lookUpsOnTheirWay_ = 0;
    // What the program knows of each case since the sign-in. A listing the server made before an answer
    // (and answered after it) is read through these, so that it never brings back older texts or a case
    // deleted since; a newer listing moves them on.
    std::map<std::int64_t, KnownCase*> known_;
    std::vector<KnownCase*> creations_;
    // Cases the program listed as it made them, with the listing generation then: a listing asked for
    // before a case was made does not hold it, and must not take it out of the list.
    std::map<std::int64_t, std::uint64_t> madeListed_;
    QPointer<ui::UserPlace> place_;
    std::optional<KeptCaseTexts> kept_;
    std::string account_;
    bool windingDown_ = false;
    std::function<void(const WindDownEnd&)> afterWindDown_;
    QStringList keptInWindDown_;
    QTimer* windDownLimit_ = nullptr;
    int windDownMs_ = kWindDownMs;
    QPointer<ui::ModalDialog> busy_;
    void amendListing(std::vector<records::CaseRecord>& list, std::uint64_t generation) const;
    void learnFromListing(const std::vector<records::CaseRecord>& list);
};

// The shared instance: registered at the first call (whose start-up runs then), found afterwards.
BijiController& sharedBijiController(AppContext& ctx);

}  // namespace norvak::cases
