// The save flow in random order: chart pages (opened from the case list, or charts of the home screen),
// the note editor and the case list, over the real case list controller and client, against the case
// server's rules in memory and a network that holds, reorders, times out, and loses an answer after the
// server applied its request and repeats that request once. Another device edits and deletes the stored
// cases meanwhile. Each schedule comes from a seed; after every step the rules below are checked, and a
// schedule that breaks one is cut down to its shortest form and printed with its seed:
//   SavedOnlyWhenStored, NoOneSidedChangeLost, NoQuestionAboutOwnWrite, NoForeignRecord,
//   VersionsNeverMoveBack, ListEqualsServer, ListedExactlyOnce, NoOtherAccount, NoPressForgotten,
//   OneCaseForOneChart, NoTypedTextReplaced (each stated where it is checked).
// The user signs out (the saves on their way finish first, or are kept when the wait is over), the server
// ends a sign-in with pages open, and the window closes (the program ends and starts again over the same
// preferences): texts kept for a case's next opening outlive all three, and the settling signs in to each
// account that keeps some, opens those cases and saves what they give back.
//
//   NORVAK_SCHEDULES=20000        more schedules than the usual count
//   NORVAK_SCHEDULE_FIRST=10001   the seed to start from (CI runs parts of the seeds side by side)
//   NORVAK_SCHEDULE_SEED=1234     that schedule alone, printed step by step
//   NORVAK_SCHEDULE_STEPS="3003513899,2226222778"  a printed shortest schedule, replayed alone
//   NORVAK_SCHEDULE_EVERY_FAILURE=1  every failing seed cut down and printed, not only the first of each way
//   NORVAK_SCHEDULE_IGNORE="ListEqualsServer (older after a listing),NoForeignRecord"  ways left out
//
// Every text typed names who typed it ("p2-5q": page 2's fifth edit, of the question; "x-3j": the other
// device's third, of the judgement; "s…" the texts a case starts with), so that any stored value tells who
// wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "FakePlatform.h"
#include "ScheduleFakes.h"
#include "TestSupport.h"
#include "cases/BijiController.h"
#include "cases_ui/NoteEditPage.h"
#include "liuren_ui/LiuRenDetailPage.h"
#include "chartkit/CaseSaveFlow.h"
#include "shell/AppContext.h"
#include "shell/Routes.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"
#include "shell/ui/UserPlace.h"

using namespace norvak;
using namespace norvak::schedules;
using chartkit::CaseFields;
using chartkit::CaseSaveFlow;

namespace {

// Charts are 六壬 cases: the real 六壬 page opens them, and a bare page stands for any method's page.
constexpr int kChartCode = 2;
// The two accounts a schedule signs in with, by their tokens, and their users (numbers 1 and 2).
const char* const kAccounts[] = {"tokA", "tokB"};
records::UserInfo userOf(std::size_t account) {
    records::UserInfo u;
    u.userId = std::int64_t(account) + 1;
    u.userName = std::string("user") + kAccounts[account] + "@example.com";
    return u;
}
constexpr std::size_t kMaxOpenPages = 5;
constexpr int kListedCases = 2;

enum Field { kQuestion = 0, kJudgement = 1 };
const char* fieldName(int f) { return f == kQuestion ? "question" : "judgement"; }

// Who wrote a value: "p2", "x", "s", or "" for an empty text.
std::string authorOf(const std::string& value) {
    const auto dash = value.find('-');
    return dash == std::string::npos ? std::string() : value.substr(0, dash);
}
std::string pageTag(int page) { return "p" + std::to_string(page); }

// ---------------------------------------------------------------------------------------------------------
// What every schedule shares: one application context and one signed-in client environment whose
// clients reach the network of the schedule running.

FakeNetwork* currentNetwork = nullptr;

struct Shared {
    fakes::FakePlatform platform;
    AppContext ctx{platform.services()};
    norvak::testing::ClientHarness harness{QUrl(QStringLiteral("http://127.0.0.1:9")), 10000};
    std::unique_ptr<client::ClientEnvironment> env;

    Shared() {
        ctx.preferences().load(platform.preferences);
        ctx.setStoredTokenReader([this] { return harness.users->token(); });
        harness.users->saveToken(kAccounts[0]);
        harness.users->saveUser(userOf(0));
        client::ClientOptions options = harness.env->options();
        options.networkFactory = [](QObject* parent) { return currentNetwork->newManager(parent); };
        env = std::make_unique<client::ClientEnvironment>(options, *harness.users, &harness.ui, &harness.device,
                                                          &harness.version);
        liurenui::LiuRenDetailPage page(ctx, {}, nullptr, [] { return cal::DateTime{2026, 3, 1, 9, 0, 0}; });
        liuRenChart = page.state().chart.caseRecord.toJson();
    }
    // A 六壬 chart's case record as the real page makes it, for the cases a schedule starts with.
    records::Json liuRenChart;
    static Shared& get() {
        static Shared* shared = new Shared;  // kept to the end: the client objects outlive no application
        return *shared;
    }
};

// ---------------------------------------------------------------------------------------------------------
// A page of the schedule: a chart page like the methods' (a widget, its case fields, two texts, a chart
// record and a save flow), or the note editor itself.

struct Page {
    int tag = 0;
    bool note = false;
    bool open = true;
    std::unique_ptr<QWidget> widget;  // the chart page, or the note editor
    cases::NoteEditPage* noteEditor = nullptr;
    liurenui::LiuRenDetailPage* liuren = nullptr;  // the real 六壬 page
    CaseFields fields;  // a chart page's
    std::string question, judgement;
    records::Json chart;
    QPointer<CaseSaveFlow> flow;
    std::int64_t openedWith = 0;  // the case it was opened with from the list
    std::int64_t savingAsNewFrom = 0;  // the deleted case whose texts it saves anew, until its next 重置
    bool reopenPending = false;   // its reopen not answered yet: nothing to edit until then
    std::uint64_t reopenRequest = 0;
    int edits = 0, charts = 0;
    QPointer<ui::ModalDialog> seenDialog;
    // The latest stored texts the page was told of for its case: in an answer of its own (a refusal, a
    // fetch) or from another page of the program.
    struct Told {
        std::int64_t caseId = 0;
        std::string question, judgement;
        std::int64_t tm = 0;
    };
    std::optional<Told> told;
    // Told the newest it heard of: an answer that comes late with an older version tells it nothing new.
    void tell(const Told& t) {
        if (!told || told->caseId != t.caseId || t.tm == 0 || t.tm >= told->tm) told = t;
    }
    // Its last 保存 that did something, and whether anything since told the user what became of it (a
    // toast, a question, a failure the client reported).
    bool pressPending = false;
    int conclusions = 0;  // how often it was told what became of its press
    std::string pressedTexts[2];

    std::int64_t caseId() const {
        return note ? noteEditor->noteId() : liuren ? liuren->state().caseId : fields.caseId;
    }
    std::uint64_t epoch() const { return note ? 0 : liuren ? liuren->state().newCases : fields.newCases; }
    QPlainTextEdit* editor(int f) const {
        if (note) return (f == kQuestion ? noteEditor->titleField() : noteEditor->contentField())->editor();
        if (liuren) return f == kQuestion ? liuren->questionField() : liuren->judgementField();
        return nullptr;
    }
    std::string text(int f) const {
        if (auto* e = editor(f)) return e->toPlainText().toStdString();
        return f == kQuestion ? question : judgement;
    }
    void setText(int f, const std::string& v) {
        if (auto* e = editor(f))
            e->setPlainText(QString::fromStdString(v));
        else
            (f == kQuestion ? question : judgement) = v;
    }
    bool shows(const Version& v) const { return text(kQuestion) == v.question && text(kJudgement) == v.judgement; }
    bool press() { return flow && flow->save(); }
    ui::ModalDialog* dialog() const { return flow ? flow->openDialog() : nullptr; }
};

// The texts the question "案例已在别处修改" names.
std::array<bool, 2> askedFields(const Page& p, ui::ModalDialog* d) {
    auto* label = d->findChild<QLabel*>(QStringLiteral("caseChangedDialogMessage"));
    const QString message = label ? label->text() : QString();
    const QString qName = p.note ? QStringLiteral("标题") : QStringLiteral("占问");
    const QString jName = p.note ? QStringLiteral("内容") : QStringLiteral("断语");
    // "此案例的…" on the page the user sees, "案例「…」的…" on one the user does not.
    const QString changed = QStringLiteral("在别处也改过了");
    const bool both = message.contains(QStringLiteral("的") + qName + QStringLiteral("和") + jName + changed);
    return {both || message.contains(QStringLiteral("的") + qName + changed),
            both || message.contains(QStringLiteral("的") + jName + changed)};
}

// What one page's stretch between two 重置 did: its last edit of each text, and every text it sent for
// each case. A page's stretch is its side in a case.
struct Side {
    std::optional<std::string> lastEdit[2];
    // Its edits as they stood at its last 保存: once the page left the stretch (closed, reset), they are
    // what its save carries on with, and a one-sided change among them is never lost.
    std::optional<std::string> pressedEdit[2];
    bool left = false;
    std::map<std::int64_t, std::set<std::string>> sent[2];
    // The cases it made, with their charts, and how many times it chose 另存为新案例.
    std::vector<std::pair<std::int64_t, records::Json>> made;
    int savedAsNew = 0;
};

struct Failure {
    std::string rule;
    std::string shape;  // which way the rule broke, so that each way is reported once
    std::string what;
    std::string key() const { return rule + " (" + shape + ")"; }
};

// ---------------------------------------------------------------------------------------------------------
// One schedule.

class Run {
public:
    explicit Run(const std::vector<std::uint32_t>& steps) : steps_(steps) {}
    ~Run();
    std::optional<Failure> play();
    const std::vector<std::string>& log() const { return log_; }

private:
    // --- set-up and steps
    void start();
    std::string step(std::uint32_t r);
    Page* openPage(int variant, std::uint32_t pick);
    // A page opened on case `caseId` from the list, as the settling opens one to take a closed page's kept
    // texts.
    Page* openPageOn(std::int64_t caseId, int dataType);
    Page* openOn(int variant, std::int64_t id, int row);
    Page* started(Page& p, QWidget* page, bool typeFirstTexts);
    // 保存 on the page, and what the rules keep of it when it did something.
    bool pressed(Page& p);
    void close(Page& p);
    // The page was told what became of its press (a word, or a failure the client reports): its texts
    // are its own to keep or drop from then on, and only its next 保存 claims them again. A stretch the
    // page left goes on with its press whatever it is told.
    void concluded(Page& p) {
        ++p.conclusions;
        p.pressPending = false;
        for (auto& e : sides_[{p.tag, p.epoch()}].pressedEdit) e.reset();
    }
    void told(const HeldRequest& r) {
        if (Page* p = pageByTag(r.sender); p && p->open && p->epoch() == r.senderEpoch) concluded(*p);
    }
    // 退出登录 from the account page (every page closed first): the saves on their way finish, then the
    // sign-out; the sign-in that may follow; the server ending the sign-in; the window closed.
    std::string signOut();
    void signOutNow();
    std::string signIn(std::size_t account);
    std::string expire(std::size_t i);
    std::string quit();
    void quitNow();
    // Starts the program's case list (at the start, and again after the window closed).
    void startProgram();
    // What the program does between steps: its queued calls, and the end of the run when the window went.
    void afterEvents();
    // Texts of closed pages given back to page p: whose they are until p presses them, edits them or
    // drops them.
    void restoredOn(Page& p);
    void restoredTaken(Page& p);
    void restoredDropped(Page& p, int field);
    void noTypedTextReplaced(Page& p);
    void savedWhereTheUserIs(const QString& text);
    // The cases of `account` that hold texts kept for their next opening.
    std::vector<std::int64_t> keptCases(std::size_t account);
    // The question about a closed page's save, answered: the page, the stretch and the texts it concerns.
    std::string answerClosedPageQuestion(ui::ModalDialog* d, int choice);
    void bindChartFlow(Page& p);
    void act(int who);
    void settle();
    void settleHere();
    void drain();
    std::vector<Page*> openPages();
    Page* pageByTag(int tag);
    std::string describe(const HeldRequest& r) const;
    std::string describe(const Answer& a) const;

    // --- what the network and the controller report
    void sent(const HeldRequest& r);
    void applied(const HeldRequest& r, const Answer& a);
    void delivered(const HeldRequest& r, const Answer& a);
    void toastShown(const QString& text, QWidget* anchor);
    void storedTextsAnnounced(const cases::StoredCaseTexts& t);

    // --- the rules
    void checkAfterStep();
    void savedOnlyWhenStored(Page& p);
    void noOneSidedChangeLost();
    void noQuestionAboutOwnWrite(Page& p);
    void noForeignRecord(Page& p, const char* when);
    void versionsNeverMoveBack(const HeldRequest& r);
    void listEqualsServer();
    void listedExactlyOnce(bool settled);
    void noOtherAccount();
    void noPressForgotten(Page& p);
    void oneCaseForOneChart(const HeldRequest& r, const Answer& a);
    void fail(const char* rule, const char* shape, std::string what);

    bool known(int page, std::int64_t caseId, std::int64_t tm) const;
    // Whether the page typed anything since its last 重置 (or chose to keep its texts over stored ones)
    // that it can send: the note editor refuses an empty title or text.
    bool hasEdits(const Page& p) const {
        auto it = sides_.find({p.tag, p.epoch()});
        if (p.note && (p.text(kQuestion).empty() || p.text(kJudgement).empty())) return false;
        return it != sides_.end() && (it->second.lastEdit[kQuestion] || it->second.lastEdit[kJudgement]);
    }
    // Whether texts given back to the page (from closed pages) are still shown on it, not yet its own.
    bool hasRestored(const Page& p) const {
        auto it = restored_.find({p.tag, p.epoch()});
        if (it == restored_.end()) return false;
        if (p.note && (p.text(kQuestion).empty() || p.text(kJudgement).empty())) return false;
        for (int f : {kQuestion, kJudgement})
            if (it->second[f] && p.text(f) == *it->second[f]) return true;
        return false;
    }
    // The answer to "案例已在别处修改" decides whose the texts asked about are: 保留本页内容 makes the
    // page's its own from then on, as if typed; 采用已保存内容 gives up the page's edits of them.
    void chooses(Page& p, ui::ModalDialog* d, bool keepPage);
    bool legitimateCase(const Page& p, std::int64_t caseId) const { return legitimateCase(p, p.epoch(), caseId); }
    bool legitimateCase(const Page& p, std::uint64_t stretch, std::int64_t caseId) const;
    // The stretch (count of 重置) of its page in which each text was typed.
    std::map<std::string, std::uint64_t> typedIn_;

    std::vector<std::uint32_t> steps_;
    std::vector<std::string> log_;
    std::optional<Failure> failure_;

    FakeCaseServer server_;
    FakeNetwork net_{server_};
    std::unique_ptr<cases::BijiController> biji_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::map<std::uint64_t, int> writers_;  // a page's save flow's writer number: the page
    std::size_t accountIx_ = 0;             // the account signed in (or last signed in)
    bool signedIn_ = true;
    bool signingOut_ = false;               // the sign-out waits for the saves on their way
    bool quitPending_ = false;              // the window's close went through: the program ends after the step
    int runs_ = 1;                          // the program's starts
    fakes::FakePreferences prefService_;
    AppPreferences prefs_;
    // Texts given back to a page (by page and stretch, per text), and the closed pages' stretches they came
    // from.
    std::map<std::pair<int, std::uint64_t>, std::optional<std::string>[2]> restored_;
    std::map<std::pair<int, std::uint64_t>, std::set<std::pair<int, std::uint64_t>>[2]> restoredFrom_;
    std::uint64_t signIns_ = 0;             // counts the sign-ins: an answer to a request of an earlier one reaches nothing
    std::map<std::uint64_t, std::uint64_t> sessionOf_;  // per request, the sign-in it was sent in
    std::string account() const { return kAccounts[accountIx_]; }
    std::unique_ptr<QWidget> host_;         // the page the user sees, where a closed page's question is asked
    // The cases the list must show once each: those of the newest listing it took, and those the program
    // made since from a page whose cases the list shows (a note, a page opened from the list), with the
    // request count when they were made; less those it was told are gone.
    std::set<std::int64_t> expectListed_;
    std::map<std::int64_t, std::uint64_t> madeListedAt_;
    std::uint64_t lastListRequest_ = 0, requestsSent_ = 0;
    // The cases whose making the program heard of (the answer to their creation reached it).
    std::set<std::int64_t> knownMade_;
    // A closed page's stretch that chose to save its deleted case anew: the case it carries on.
    std::map<std::pair<int, std::uint64_t>, std::int64_t> anewFrom_;
    int otherEdits_ = 0;
    int minutes_ = 0;  // the 六壬 pages' clock
    // A case saved anew (另存为新案例) carries on the texts of the deleted one: its sides are the new one's.
    std::map<std::int64_t, std::int64_t> savedAnewFrom_;
    // Who made each case: the page and its stretch whose creation the server stored first.
    std::map<std::int64_t, std::pair<int, std::uint64_t>> creator_;
    std::map<std::pair<int, std::uint64_t>, Side> sides_;
    // The other device's last edit of each case, with the time it stored it at.
    std::map<std::int64_t, std::pair<std::string, std::int64_t>> otherDeviceLast_[2];
    // Every edit the other device made of each case, with its time, oldest first.
    std::map<std::int64_t, std::vector<std::pair<std::string, std::int64_t>>> otherDeviceEdits_[2];
    // The newest time of case `caseId` that page `page` heard of, in any answer or from another page.
    std::int64_t heardOf(int page, std::int64_t caseId) const {
        std::int64_t tm = 0;
        if (auto t = heardTm_.find({page, caseId}); t != heardTm_.end()) tm = t->second;
        if (auto h = heardByPage_.find(page); h != heardByPage_.end())
            for (const auto& [id, at] : h->second)
                if (id == caseId) tm = std::max(tm, at);
        return tm;
    }
    // Versions the whole program heard of (announced by a page), and those one page heard of itself.
    std::set<std::pair<std::int64_t, std::int64_t>> heardByAll_;
    std::map<int, std::set<std::pair<std::int64_t, std::int64_t>>> heardByPage_;
    // The newest time of each case that reached the program in the answer to a write.
    std::map<std::int64_t, std::int64_t> answeredTm_;
    // When (in deliveries) each case's newest time was answered, and when a listing was last taken.
    std::uint64_t deliveries_ = 0, listedAt_ = 0;
    std::map<std::int64_t, std::uint64_t> answeredAt_;
    // Cases the program was told are gone (a deletion answered, a 404 for a page's request), and when.
    std::map<std::int64_t, std::uint64_t> toldGone_;
    // Per page and case, the newest time it heard of: from another page, or in an answer to its own write.
    std::map<std::pair<int, std::int64_t>, std::int64_t> heardTm_;
    void heard(int page, std::int64_t caseId, std::int64_t tm) {
        auto& t = heardTm_[{page, caseId}];
        t = std::max(t, tm);
    }
    // Per page, the route of the last answer it received.
    std::map<int, std::string> lastAnswered_;
    // Per page and case, the "updatedTm" of its last update (nullopt: sent without one).
    std::map<std::pair<int, std::int64_t>, std::optional<std::int64_t>> lastUpdateTm_;
    std::optional<HeldRequest> delivering_;
    std::optional<Answer> deliveredAnswer_;
    std::string lastAnswer_;
    std::optional<Answer> lastApplied_;
    bool failureLogged_ = false;
    void noteFailure() {
        if (failure_ && !failureLogged_) {
            failureLogged_ = true;
            log_.push_back("  !! " + failure_->key() + ": " + failure_->what);
        }
    }
};

Run::~Run() {
    ui::setToastAnchorObserver({});
    for (auto& p : pages_) p->widget.reset();
    biji_.reset();
    host_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    currentNetwork = nullptr;
}

// Ways of breaking a rule left out of a run (NORVAK_SCHEDULE_IGNORE, comma-separated rules or "rule (way)"),
// so that a fault known and being fixed does not end every schedule before the others are reached.
const std::vector<std::string>& ignoredWays() {
    static const std::vector<std::string> ways = [] {
        std::vector<std::string> out;
        std::stringstream all(std::getenv("NORVAK_SCHEDULE_IGNORE") ? std::getenv("NORVAK_SCHEDULE_IGNORE") : "");
        for (std::string way; std::getline(all, way, ',');)
            if (!way.empty()) out.push_back(way);
        return out;
    }();
    return ways;
}

void Run::fail(const char* rule, const char* shape, std::string what) {
    if (failure_) return;
    Failure f{rule, shape, std::move(what)};
    for (const std::string& way : ignoredWays())
        if (way == f.rule || way == f.key()) return;
    failure_ = std::move(f);
}

std::vector<Page*> Run::openPages() {
    std::vector<Page*> out;
    for (auto& p : pages_)
        if (p->open) out.push_back(p.get());
    return out;
}

Page* Run::pageByTag(int tag) {
    return tag >= 0 && tag < int(pages_.size()) ? pages_[std::size_t(tag)].get() : nullptr;
}

void Run::act(int who) { net_.actor = who; }

std::string Run::describe(const HeldRequest& r) const {
    std::ostringstream s;
    s << "#" << r.id << " " << r.route() << " of " << (r.sender >= 0 ? pageTag(r.sender) : std::string("list"));
    if (r.body.is_object()) {
        if (auto c = r.body.find("caseId"); c != r.body.end()) s << " case " << c->dump();
        if (auto c = r.body.find("caseIds"); c != r.body.end()) s << " cases " << c->dump();
        if (auto t = r.body.find("updatedTm"); t != r.body.end()) s << " tm " << t->dump();
        if (auto q = r.body.find("wenShi"); q != r.body.end() && r.route() != "getQeloCaseList")
            s << " [" << q->get<std::string>() << " | " << r.body.value("duanYu", "") << "]";
    }
    return s.str();
}

std::string Run::describe(const Answer& a) const {
    if (a.status != 200) return "HTTP " + std::to_string(a.status);
    std::ostringstream s;
    s << a.code();
    if (auto d = a.body.find("data"); d != a.body.end() && d->is_object() && d->contains("wenShi"))
        s << " with case " << d->value("caseId", 0) << " [" << d->value("wenShi", "") << " | "
          << d->value("duanYu", "") << "] tm " << d->value("updatedTm", 0);
    else if (d != a.body.end() && d->is_number())
        s << " data " << d->dump();
    if (auto t = a.body.find("updatedTm"); t != a.body.end()) s << " tm " << t->dump();
    return s.str();
}

// --- set-up ----------------------------------------------------------------------------------------------

void Run::start() {
    currentNetwork = &net_;
    net_.epochOf = [this](int sender) {
        const Page* p = pageByTag(sender);
        return p ? p->epoch() : 0;
    };
    net_.onSent = [this](const HeldRequest& r) { sent(r); };
    net_.onApplied = [this](const HeldRequest& r, const Answer& a) { applied(r, a); };
    net_.onDelivered = [this](const HeldRequest& r, const Answer& a) { delivered(r, a); };
    net_.onTimedOut = [this](const HeldRequest& r) {
        Page* p = pageByTag(r.sender);
        if (p && p->reopenRequest == r.id) p->reopenPending = false;
        told(r);  // the client says the request timed out
    };
    ui::setToastAnchorObserver([this](const QString& t, QWidget* anchor) { toastShown(t, anchor); });
    auto& users = *Shared::get().harness.users;
    if (users.token() != account() || users.user().userId != userOf(accountIx_).userId) {
        users.clearToken();
        users.clearUser();
        users.saveToken(account());
        users.saveUser(userOf(accountIx_));
    }
    prefs_.load(prefService_);
    for (int i = 0; i < kListedCases; ++i) {
        const std::string n = std::to_string(i);
        server_.seed(kChartCode, "s-" + n + "q", "s-" + n + "j", kAccounts[0], Shared::get().liuRenChart);
    }
    server_.seed(kChartCode, "s-2q", "s-2j", kAccounts[1], Shared::get().liuRenChart);
    startProgram();
    drain();
    // A page opened from the list and a chart of the home screen, both settled.
    openPage(1, 0);
    openPage(0, 0);
    drain();
    log_.clear();
    log_.push_back("start: cases 101-102 listed; p0 opened case " + std::to_string(pages_[0]->openedWith) +
                   " from the list; p1 a chart of the home screen");
}

void Run::startProgram() {
    biji_ = std::make_unique<cases::BijiController>(*Shared::get().env);
    biji_->keepTextsIn(&prefs_);
    host_ = std::make_unique<QWidget>();
    host_->resize(1280, 768);
    biji_->setQuestionHost(&Shared::get().ctx, [this] { return host_.get(); });
    QObject::connect(biji_.get(), &cases::BijiController::caseTextsStored, biji_.get(),
                     [this](const cases::StoredCaseTexts& t) { storedTextsAnnounced(t); });
    // A case's record sends the saves of every page that shows it, in turn: a request is the page's whose
    // side it carries, of the stretch that side belongs to, whoever acted last.
    QObject::connect(biji_.get(), &cases::BijiController::writing, biji_.get(),
                     [this](std::uint64_t writer, std::uint64_t stretch) {
                         auto it = writers_.find(writer);
                         if (it == writers_.end()) return;
                         act(it->second);
                         net_.nextEpoch = stretch;
                         // A press carried out while its page stands for it goes with the page's texts of now:
                         // should the page go before it ends, those are what it carries on with.
                         if (Page* p = pageByTag(it->second); p && p->open && p->epoch() == stretch) {
                             Side& side = sides_[{p->tag, stretch}];
                             for (int f : {kQuestion, kJudgement})
                                 if (side.lastEdit[f]) side.pressedEdit[f] = side.lastEdit[f];
                         }
                     });
    act(kList);
    if (signedIn_) biji_->fetchCasePage(records::CaseListQuery{false, 2, 1, 50, kChartCode, ""});
}

void Run::afterEvents() {
    // Calls the program queued for after what it was doing (a wind-down that ends, a case freed).
    for (int n = 0; n < 8; ++n) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (quitPending_) quitNow();
}

std::vector<std::int64_t> Run::keptCases(std::size_t account) {
    std::vector<std::int64_t> out;
    cases::KeptCaseTexts store(prefs_);
    const auto kept = store.all("u" + std::to_string(userOf(account).userId));
    for (const auto& [id, c] : server_.cases()) {
        if (c.owner != kAccounts[account]) continue;
        const cases::KnownCase* k = account == accountIx_ && signedIn_ ? biji_->findKnownCase(id) : nullptr;
        if ((k && k->hasLeftover()) || kept.count(id)) out.push_back(id);
    }
    return out;
}

void Run::bindChartFlow(Page& p) {
    CaseSaveFlow::Method m;
    m.dataType = kChartCode;
    Page* page = &p;
    m.caseInfo = [page] { return page->chart; };
    m.question = [page] { return page->question; };
    m.judgement = [page] { return page->judgement; };
    m.showTexts = [page](const std::string& q, const std::string& j) {
        page->question = q;
        page->judgement = j;
    };
    p.flow = new CaseSaveFlow(p.widget.get(), Shared::get().ctx, p.fields, biji_.get(), m);
    writers_[p.flow->writerId()] = p.tag;
}

// Variants: 0 a chart of the home screen, 1 a chart opened from the list, 2 a note opened from the list,
// 3 a new note, 4 the real 六壬 page of the home screen, 5 the real 六壬 page opened from the list.
Page* Run::openPage(int variant, std::uint32_t pick) {
    if (openPages().size() >= kMaxOpenPages) return nullptr;
    const auto& listed = biji_->shownCases();
    std::vector<int> rows;
    const bool fromList = variant == 1 || variant == 2 || variant == 5;
    for (int i = 0; i < int(listed.size()); ++i)
        if ((listed[std::size_t(i)].dataType == records::kNoteCode) == (variant == 2)) rows.push_back(i);
    if (fromList && rows.empty()) return nullptr;
    const int row = rows.empty() ? 0 : rows[pick % rows.size()];
    const std::int64_t id = fromList ? listed[std::size_t(row)].caseId : 0;
    return openOn(variant, id, row);
}

// A real page (the note editor, the 六壬 page) taken into the schedule: its save flow known by its writer
// number, and a new one's first texts typed.
Page* Run::started(Page& p, QWidget* page, bool typeFirstTexts) {
    p.widget.reset(page);
    p.flow = page->findChild<CaseSaveFlow*>();
    writers_[p.flow->writerId()] = p.tag;
    if (typeFirstTexts)
        for (int f : {kQuestion, kJudgement}) {
            p.setText(f, pageTag(p.tag) + "-" + std::to_string(++p.edits) + (f == kQuestion ? "q" : "j"));
            sides_[{p.tag, 0}].lastEdit[f] = p.text(f);
        }
    return &p;
}

Page* Run::openPageOn(std::int64_t caseId, int dataType) {
    const auto& listed = biji_->shownCases();
    int row = 0;
    for (int i = 0; i < int(listed.size()); ++i)
        if (listed[std::size_t(i)].caseId == caseId) row = i;
    return openOn(dataType == records::kNoteCode ? 2 : 1, caseId, row);
}

Page* Run::openOn(int variant, std::int64_t id, int row) {
    auto page = std::make_unique<Page>();
    Page& p = *page;
    p.tag = int(pages_.size());
    pages_.push_back(std::move(page));
    act(p.tag);
    p.openedWith = id;
    if (variant == 2 || variant == 3) {
        p.note = true;
        RouteArgs args = id ? DetailPageArgs::forSavedCase(id, row).toJson() : RouteArgs();
        p.reopenPending = id != 0;
        auto* editor = new cases::NoteEditPage(Shared::get().ctx, args, biji_.get());
        p.noteEditor = editor;
        return started(p, editor, id == 0);
    }
    if (variant >= 4) {
        chartkit::ChartPageArgs args;
        args.isNavigated = id != 0;
        args.caseId = id;
        args.caseListIndex = row;
        p.reopenPending = id != 0;
        // Each cast is of another minute: a recast is another chart.
        auto* page = new liurenui::LiuRenDetailPage(Shared::get().ctx, args, biji_.get(), [this] {
            const int m = ++minutes_;
            return cal::DateTime{2026, 3, 1 + (m / 1440) % 28, (m / 60) % 24, m % 60, 0};
        });
        p.liuren = page;
        return started(p, page, id == 0);
    }
    p.widget = std::make_unique<QWidget>();
    p.chart = records::Json{{"chart", pageTag(p.tag) + "c" + std::to_string(++p.charts)}};
    bindChartFlow(p);
    if (id) {
        p.fields.isNavigated = true;
        p.fields.caseId = id;
        p.fields.caseListIndex = row;
        p.reopenPending = true;
        Page* self = &p;
        p.flow->reopen(
            [self](const records::CaseRecord& c) {
                self->question = c.wenShi;
                self->judgement = c.duanYu;
                self->chart = c.caseInfo;
                self->reopenPending = false;
                return std::optional<std::string>();
            },
            {});
    } else {
        p.question = pageTag(p.tag) + "-" + std::to_string(++p.edits) + "q";
        p.judgement = pageTag(p.tag) + "-" + std::to_string(++p.edits) + "j";
        sides_[{p.tag, 0}].lastEdit[kQuestion] = p.question;
        sides_[{p.tag, 0}].lastEdit[kJudgement] = p.judgement;
    }
    return &p;
}

// --- steps -----------------------------------------------------------------------------------------------

enum Kind { Edit, OtherEdit, Press, AnswerDialog, Reset, Recast, Close, Open, ListDelete, OtherDelete,
            Apply, Deliver, TimeOut, LoseAndRepeat, Reload, SignOut, SignIn, Expire, Quit, TimeUp, kKinds };
// SignIn and TimeUp do something only while signed out and while a wait for saves is on.
constexpr int kWeights[kKinds] = {14, 5, 14, 7, 3, 3, 3, 4, 2, 1, 8, 22, 5, 6, 2, 1, 5, 1, 1, 2};

Kind kindOf(std::uint32_t& r) {
    int total = 0;
    for (int w : kWeights) total += w;
    int at = int(r % std::uint32_t(total));
    r /= std::uint32_t(total);
    for (int k = 0; k < kKinds; ++k) {
        if (at < kWeights[k]) return Kind(k);
        at -= kWeights[k];
    }
    return Deliver;
}

// Interprets one step; what it did, or "" when there was nothing for it to do.
std::string Run::step(std::uint32_t r) {
    const Kind kind = kindOf(r);
    auto pickFrom = [&r](std::size_t n) {
        const std::size_t i = r % n;
        r /= std::uint32_t(n);
        return i;
    };
    std::vector<Page*> open = openPages();
    // While the program waits for saves before a sign-out or its end, its notice keeps the keyboard and the
    // pointer: the user does nothing until it is over (or closes the window again).
    const bool waiting = biji_->windingDown();
    switch (kind) {
        case Edit:
        case Press:
        case AnswerDialog:
        case Reset:
        case Recast:
        case Close:
        case Open:
        case ListDelete:
        case Reload:
        case SignOut:
        case SignIn:
            if (waiting) return {};
            break;
        default:
            break;
    }
    switch (kind) {
        case Edit: {
            // Also on a page whose case has not come yet: what the user types before it is the page's. A
            // page under its question takes no keys: the dialog keeps the keyboard.
            std::vector<Page*> editable;
            for (Page* p : open)
                if (!p->dialog()) editable.push_back(p);
            if (editable.empty()) return {};
            Page& p = *editable[pickFrom(editable.size())];
            const int f = int(pickFrom(2));
            const std::string v = pageTag(p.tag) + "-" + std::to_string(++p.edits) + (f == kQuestion ? "q" : "j");
            act(p.tag);
            restoredDropped(p, f);
            p.setText(f, v);
            sides_[{p.tag, p.epoch()}].lastEdit[f] = v;
            typedIn_[v] = p.epoch();
            return pageTag(p.tag) + " types " + fieldName(f) + " " + v;
        }
        case OtherEdit: {
            if (server_.cases().empty()) return {};
            auto it = std::next(server_.cases().begin(), std::ptrdiff_t(pickFrom(server_.cases().size())));
            const int f = int(pickFrom(2));
            const std::string v = "x-" + std::to_string(++otherEdits_) + (f == kQuestion ? "q" : "j");
            const Version now = it->second.now();
            server_.writeDirectly(it->first, f == kQuestion ? v : now.question, f == kJudgement ? v : now.judgement);
            otherDeviceLast_[f][it->first] = {v, it->second.now().tm};
            otherDeviceEdits_[f][it->first].push_back({v, it->second.now().tm});
            return "the other device stores " + std::string(fieldName(f)) + " " + v + " in case " +
                   std::to_string(it->first) + " (tm " + std::to_string(server_.find(it->first)->now().tm) + ")";
        }
        case Press: {
            if (open.empty()) return {};
            Page& p = *open[pickFrom(open.size())];
            act(p.tag);
            const std::string what = "[" + p.text(kQuestion) + " | " + p.text(kJudgement) + "]";
            if (!pressed(p)) return pageTag(p.tag) + " presses 保存 " + what + " (nothing happens)";
            return pageTag(p.tag) + " presses 保存 " + what;
        }
        case AnswerDialog: {
            std::vector<Page*> asking;
            for (Page* p : open)
                if (p->dialog()) asking.push_back(p);
            ui::ModalDialog* closed = biji_->closedPageQuestion();
            const std::size_t n = asking.size() + (closed ? 1 : 0);
            if (n == 0) return {};
            const std::size_t which = pickFrom(n);
            // 0: the first action, 1: the second, 2: closed without an answer (Escape).
            const int choice = int(pickFrom(3));
            if (which == asking.size()) return answerClosedPageQuestion(closed, choice);
            Page& p = *asking[which];
            ui::ModalDialog* d = p.dialog();
            const bool first = choice == 0;
            const bool clash = d->objectName() == QLatin1String("caseChangedDialog");
            act(p.tag);
            if (choice == 2) {
                // The press ends undecided, the user having declined it: the page keeps its texts, and only
                // its next 保存 claims them.
                concluded(p);
                d->finish(std::nullopt);
                return pageTag(p.tag) + " closes its question unanswered";
            }
            const QString text = clash ? (first ? CaseSaveFlow::keepPageText() : CaseSaveFlow::takeStoredText())
                                       : (first ? CaseSaveFlow::saveAsNewText() : QStringLiteral("取消"));
            if (clash) chooses(p, d, first);
            if (!clash && first) {
                ++sides_[{p.tag, p.epoch()}].savedAsNew;
                p.savingAsNewFrom = p.caseId();
            }
            if (auto* b = d->action(text)) b->click();
            return pageTag(p.tag) + " answers " + text.toStdString();
        }
        case Reset: {
            std::vector<Page*> charts;
            for (Page* p : open)
                if (!p->note && !p->dialog()) charts.push_back(p);
            if (charts.empty()) return {};
            Page& p = *charts[pickFrom(charts.size())];
            act(p.tag);
            for (int f : {kQuestion, kJudgement}) restoredDropped(p, f);
            sides_[{p.tag, p.epoch()}].left = true;
            p.reopenPending = false;
            p.savingAsNewFrom = 0;
            if (p.liuren) {
                p.liuren->reset();
                return pageTag(p.tag) + " 重置 on the 六壬 page";
            }
            p.question.clear();
            p.judgement.clear();
            p.fields.startNewCase();
            p.chart = records::Json{{"chart", pageTag(p.tag) + "c" + std::to_string(++p.charts)}};
            return pageTag(p.tag) + " 重置 (a new chart " + p.chart["chart"].get<std::string>() + ")";
        }
        case Recast: {
            std::vector<Page*> charts;
            for (Page* p : open)
                if (!p->note && !p->reopenPending && !p->dialog()) charts.push_back(p);
            if (charts.empty()) return {};
            Page& p = *charts[pickFrom(charts.size())];
            if (p.liuren) {
                act(p.tag);
                p.liuren->castNow();
                return pageTag(p.tag) + " casts again on the 六壬 page (立即起课, case id kept)";
            }
            p.chart = records::Json{{"chart", pageTag(p.tag) + "c" + std::to_string(++p.charts)}};
            return pageTag(p.tag) + " recasts (chart " + p.chart["chart"].get<std::string>() + ", case id kept)";
        }
        case Close: {
            if (open.size() <= 1) return {};
            Page& p = *open[pickFrom(open.size())];
            close(p);
            return pageTag(p.tag) + " is closed" + (p.flow ? "" : "");
        }
        case Open: {
            const int variant = int(pickFrom(7));
            if (variant == 6) {
                // A case that holds a closed page's kept texts, on the bare page or the real 六壬 page: what the
                // user types before it comes meets the restore.
                if (!signedIn_ || openPages().size() >= kMaxOpenPages) return {};
                const auto kept = keptCases(accountIx_);
                if (kept.empty()) return {};
                const std::int64_t id = kept[pickFrom(kept.size())];
                const StoredCase* c = server_.find(id);
                const bool real = pickFrom(2) == 1;
                int row = 0;
                const auto& listed = biji_->shownCases();
                for (int i = 0; i < int(listed.size()); ++i)
                    if (listed[std::size_t(i)].caseId == id) row = i;
                Page* p = openOn(c->dataType == records::kNoteCode ? 2 : real ? 5 : 1, id, row);
                return pageTag(p->tag) + " opens case " + std::to_string(id) + ", which holds kept texts";
            }
            Page* p = openPage(variant, r);
            if (!p) return {};
            static const char* what[] = {"a chart of the home screen", "a chart from the list", "a note from the list",
                                         "a new note", "the 六壬 page of the home screen",
                                         "the 六壬 page from the list"};
            return pageTag(p->tag) + " opens " + what[variant] +
                   (p->openedWith ? " (case " + std::to_string(p->openedWith) + ")" : std::string());
        }
        case ListDelete: {
            const auto& listed = biji_->shownCases();
            if (listed.empty()) return {};
            const std::int64_t id = listed[pickFrom(listed.size())].caseId;
            act(kList);
            biji_->deleteSelectedCases({id});
            return "the list deletes case " + std::to_string(id);
        }
        case OtherDelete: {
            if (server_.cases().empty()) return {};
            const std::int64_t id =
                std::next(server_.cases().begin(), std::ptrdiff_t(pickFrom(server_.cases().size())))->first;
            server_.deleteDirectly(id);
            return "the other device deletes case " + std::to_string(id);
        }
        case Apply:
        case Deliver:
        case TimeOut:
        case LoseAndRepeat: {
            auto& held = net_.held();
            std::vector<std::size_t> can;
            for (std::size_t i = 0; i < held.size(); ++i)
                if (kind != LoseAndRepeat || (held[i].answer && !held[i].repeated)) can.push_back(i);
            if (kind == Apply) {
                std::erase_if(can, [&](std::size_t i) { return held[i].answer.has_value(); });
                // A request that timed out before the server applied it may still arrive.
                const std::size_t n = can.size() + net_.late().size();
                if (n == 0) return {};
                const std::size_t pick = pickFrom(n);
                if (pick >= can.size()) {
                    const std::size_t late = pick - can.size();
                    const std::string what = describe(net_.late()[late]);
                    net_.applyLate(late);
                    return "the server applies " + what + " after it timed out → " + describe(*lastApplied_);
                }
                can = {can[pick]};
            }
            if (can.empty()) return {};
            const std::size_t i = can[pickFrom(can.size())];
            const std::string what = describe(held[i]);
            act(held[i].sender);
            if (kind == Apply) {
                net_.apply(i);
                return "the server applies " + what + " → " + describe(*held[i].answer);
            }
            if (kind == LoseAndRepeat) {
                net_.loseAnswerAndRepeat(i);
                return "the answer to " + what + " is lost; the request is sent again → " + describe(*held[i].answer);
            }
            if (kind == TimeOut) {
                const bool applied = held[i].answer.has_value();
                net_.timeOut(i);
                return what + " times out" + (applied ? " (the server had applied it)" : "");
            }
            const bool applied = held[i].answer.has_value();
            net_.deliver(i);
            delivering_.reset();
            return "deliver " + what + (applied ? "" : " (applied now)") + " ← " + lastAnswer_;
        }
        case Reload: {
            if (!signedIn_) return {};
            act(kList);
            biji_->fetchCasePage(records::CaseListQuery{false, 2, 1, 50, kChartCode, ""});
            return "the list reloads";
        }
        case SignOut:
            return signOut();
        case SignIn:
            if (signedIn_ || signingOut_) return {};
            // With pages still open (the server ended the sign-in) the same user signs in again.
            return signIn(open.empty() ? pickFrom(2) : accountIx_);
        case Expire: {
            if (!signedIn_ || signingOut_) return {};
            std::vector<std::size_t> can;
            for (std::size_t i = 0; i < net_.held().size(); ++i)
                if (!net_.held()[i].answer && net_.held()[i].reply && sessionOf_[net_.held()[i].id] == signIns_ &&
                    net_.held()[i].account == account())
                    can.push_back(i);
            if (can.empty()) return {};
            return expire(can[pickFrom(can.size())]);
        }
        case Quit:
            return quit();
        case TimeUp:
            if (!waiting) return {};
            biji_->endWindDown();
            afterEvents();
            return "the wait for saves on their way is over";
        case kKinds: break;
    }
    return {};
}

bool Run::pressed(Page& p) {
    // What the press claims is noted before it goes: a press answered at once (a word said before 保存
    // returns, as when the page found nothing of its own to store) is concluded by that word. A press that
    // did nothing claims nothing.
    const auto sidesBefore = sides_;
    const auto restoredBefore = restored_;
    const std::string textsBefore[2] = {p.pressedTexts[0], p.pressedTexts[1]};
    const bool pendingBefore = p.pressPending;
    const int conclusionsBefore = p.conclusions;
    restoredTaken(p);
    Side& side = sides_[{p.tag, p.epoch()}];
    for (int f : {kQuestion, kJudgement}) {
        side.pressedEdit[f] = side.lastEdit[f];
        p.pressedTexts[f] = p.text(f);
    }
    p.pressPending = true;
    if (p.press()) return true;
    sides_ = sidesBefore;
    restored_ = restoredBefore;
    for (int f : {kQuestion, kJudgement}) p.pressedTexts[f] = textsBefore[f];
    p.pressPending = pendingBefore;
    // Refused with a word: the word is what the page was told of its presses, as for any other.
    if (p.conclusions != conclusionsBefore) concluded(p);
    return false;
}

void Run::close(Page& p) {
    for (int f : {kQuestion, kJudgement}) restoredDropped(p, f);
    sides_[{p.tag, p.epoch()}].left = true;
    p.open = false;
    p.widget.reset();
}

// Signing out is done from the account page, which is reached from the home screen: no page of a case is
// open then. The saves on their way finish for the account first (or are kept when the wait is over); what
// the program could not finish waits on this computer for the account's next sign-in.
std::string Run::signOut() {
    if (!signedIn_ || signingOut_) return {};
    for (Page* p : openPages()) close(*p);
    act(kList);
    signingOut_ = true;
    const bool saving = biji_->saving();
    biji_->finishSavesThen(QStringLiteral("正在保存"), [this](const cases::BijiController::WindDownEnd&) { signOutNow(); });
    afterEvents();
    return std::string("every page is closed; 退出登录") + (saving ? " (it waits for the saves on their way)" : "");
}

void Run::signOutNow() {
    act(kList);
    signingOut_ = false;
    signedIn_ = false;
    ++signIns_;
    Shared::get().harness.users->clearToken();
    Shared::get().harness.users->clearUser();
    expectListed_.clear();
    madeListedAt_.clear();
    log_.push_back("  (signed out)");
}

std::string Run::signIn(std::size_t to) {
    act(kList);
    accountIx_ = to;
    signedIn_ = true;
    ++signIns_;
    Shared::get().harness.users->saveToken(account());
    Shared::get().harness.users->saveUser(userOf(accountIx_));
    expectListed_.clear();
    madeListedAt_.clear();
    biji_->fetchCasePage(records::CaseListQuery{false, 2, 1, 50, kChartCode, ""});
    return "sign-in as " + account() + "; the list reloads";
}

// The server answers a request that the sign-in has ended (code 401): the program signs out, and the
// sign-in page takes the place of the page on top (the newest one open); the others stay beneath it.
std::string Run::expire(std::size_t i) {
    const std::string what = describe(net_.held()[i]);
    act(net_.held()[i].sender);
    Page* top = nullptr;
    for (Page* p : openPages()) top = p;
    // The page on top goes with the sign-out, its press untold: what it pressed is kept for its case.
    std::optional<std::string> topPressed[2];
    if (top) {
        const Side& side = sides_[{top->tag, top->epoch()}];
        topPressed[0] = side.pressedEdit[0];
        topPressed[1] = side.pressedEdit[1];
    }
    net_.expire(i);
    signedIn_ = false;
    ++signIns_;
    expectListed_.clear();
    madeListedAt_.clear();
    if (top) {
        Side& side = sides_[{top->tag, top->epoch()}];
        side.pressedEdit[0] = topPressed[0];
        side.pressedEdit[1] = topPressed[1];
        close(*top);
    }
    // The sign-out is what the open pages were told of their presses.
    for (Page* p : openPages()) concluded(*p);
    afterEvents();
    return "the server ends the sign-in in its answer to " + what +
           (top ? "; the sign-in page replaces " + pageTag(top->tag) : std::string());
}

// The window is closed: the saves on their way finish first (or the wait ends), then the program ends
// (its pages torn down with the window) and starts again over the same preferences, the user still signed
// in. Answers to the ended program's requests reach nobody.
std::string Run::quit() {
    if (quitPending_) return {};
    act(kList);
    ui::UserPlace* place = biji_->place();
    const bool held = place && place->holdClose([this] { quitPending_ = true; });
    if (!held) quitPending_ = true;
    afterEvents();
    return std::string("the window is closed") + (held ? " (it waits for the saves on their way)" : "");
}

void Run::quitNow() {
    quitPending_ = false;
    checkAfterStep();  // what the program shows as the window goes
    act(kList);
    // A page whose press waits undecided (its clash met while the program waited to end, not asked) is
    // kept with the texts it shows.
    for (auto& p : pages_)
        if (p->open && p->pressPending && p->flow && !p->flow->inFlight() && !p->dialog()) {
            Side& side = sides_[{p->tag, p->epoch()}];
            for (int f : {kQuestion, kJudgement}) side.pressedEdit[f] = side.lastEdit[f];
        }
    if (ui::UserPlace* place = biji_->place()) place->setWindowGoing();
    for (auto& p : pages_)
        if (p->open) {
            for (int f : {kQuestion, kJudgement}) restoredDropped(*p, f);
            sides_[{p->tag, p->epoch()}].left = true;
            p->open = false;
            p->widget.reset();
        }
    biji_.reset();
    host_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ++signIns_;
    ++runs_;
    signingOut_ = false;
    expectListed_.clear();
    madeListedAt_.clear();
    startProgram();
    log_.push_back("  (the program ends, and starts again signed in as " + account() + ")");
}

std::string Run::answerClosedPageQuestion(ui::ModalDialog* d, int choice) {
    const std::uint64_t writer = d->property("writerId").toULongLong();
    const std::uint64_t stretch = d->property("stretch").toULongLong();
    const std::int64_t caseId = d->property("caseId").toLongLong();
    const auto w = writers_.find(writer);
    const int tag = w == writers_.end() ? kList : w->second;
    const std::string whose = pageTag(tag) + " (stretch " + std::to_string(stretch) + ") on case " + std::to_string(caseId);
    act(tag);
    if (choice == 2) {
        d->finish(std::nullopt);
        return "the question about the closed " + whose + " is closed unanswered";
    }
    Side& side = sides_[{tag, stretch}];
    if (d->objectName() == QLatin1String("closedPageChangedDialog")) {
        const Page* p = pageByTag(tag);
        auto* label = d->findChild<QLabel*>(QStringLiteral("closedPageChangedDialogMessage"));
        const QString message = label ? label->text() : QString();
        const QString qName = p && p->note ? QStringLiteral("标题") : QStringLiteral("占问");
        const QString jName = p && p->note ? QStringLiteral("内容") : QStringLiteral("断语");
        const bool both = message.contains(QStringLiteral("它的") + qName + QStringLiteral("和") + jName);
        const bool asked[2] = {both || message.contains(QStringLiteral("它的") + qName),
                               both || message.contains(QStringLiteral("它的") + jName)};
        const bool keep = choice == 0;
        // Taking what is stored gives up the closed page's edits of the texts asked about.
        if (!keep)
            for (int f : {kQuestion, kJudgement})
                if (asked[f]) side.pressedEdit[f].reset();
        const QString text = keep ? cases::KnownCase::keepMineText() : cases::KnownCase::takeStoredText();
        if (auto* b = d->action(text)) b->click();
        return "the question about the closed " + whose + " is answered " + text.toStdString();
    }
    const QString text = choice == 0 ? cases::KnownCase::saveAsNewText() : QStringLiteral("取消");
    if (choice == 0) {
        anewFrom_[{tag, stretch}] = caseId;
        ++side.savedAsNew;
    }
    if (auto* b = d->action(text)) b->click();
    return "the question about the closed " + whose + " (deleted) is answered " + text.toStdString();
}

// Every reply delivered, oldest first, until nothing is on its way.
void Run::drain() {
    for (int n = 0; !net_.idle() && !failure_; ++n) {
        if (n > 500) return fail("Settles", "endless", "requests keep coming");
        act(net_.held().front().sender);
        const std::string what = describe(net_.held().front());
        net_.deliver(0);
        delivering_.reset();
        log_.push_back("  settle: deliver " + what + " ← " + lastAnswer_);
        afterEvents();
        checkAfterStep();
        noteFailure();
    }
}

// The end of a schedule: the user, signed in again where the sign-in ended, lets every wait end; every open
// page answers what it is asked, keeping its own texts (a deleted case is not saved anew), and presses 保存
// until nothing is on its way and nothing more to send; the cases that keep texts of closed pages are
// opened and saved, for this account and then for the other, which signs in for them.
void Run::settle() {
    settleHere();
    const std::size_t other = accountIx_ ^ 1;
    if (!failure_ && !keptCases(other).empty()) {
        log_.push_back("  settle: " + signOut());
        for (int n = 0; signingOut_ && n < 3 && !failure_; ++n) {
            drain();
            if (signingOut_) biji_->endWindDown();
            afterEvents();
        }
        log_.push_back("  settle: " + signIn(other));
        settleHere();
    }
    drain();
    if (failure_) return;
    noOneSidedChangeLost();
    listEqualsServer();
    listedExactlyOnce(true);
    noOtherAccount();
}

void Run::settleHere() {
    for (int round = 0; round < 6 && !failure_; ++round) {
        drain();
        // A wait for saves that nothing ends any more is over; a user signed out signs in again.
        if (biji_->windingDown()) {
            biji_->endWindDown();
            afterEvents();
            log_.push_back("  settle: the wait for saves on their way is over");
        }
        if (!signedIn_ && !signingOut_) log_.push_back("  settle: " + signIn(openPages().empty() ? accountIx_ : accountIx_));
        drain();
        bool acted = false;
        // A closed page's question: its texts are kept where it still has edits of its own.
        while (ui::ModalDialog* d = biji_->closedPageQuestion()) {
            const auto w = writers_.find(d->property("writerId").toULongLong());
            const Side& side = sides_[{w == writers_.end() ? kList : w->second, d->property("stretch").toULongLong()}];
            const bool clash = d->objectName() == QLatin1String("closedPageChangedDialog");
            const bool keep = clash && (side.pressedEdit[kQuestion] || side.pressedEdit[kJudgement]);
            log_.push_back("  settle: " + answerClosedPageQuestion(d, keep || !clash ? (clash ? 0 : 1) : 1));
            checkAfterStep();
            noteFailure();
            acted = true;
            if (failure_) return;
        }
        // Texts of closed pages kept with their case: the case opened again takes them.
        for (const std::int64_t id : keptCases(accountIx_)) {
            const StoredCase& c = *server_.find(id);
            if (openPages().size() >= kMaxOpenPages + 4) break;
            Page* p = openPageOn(id, c.dataType);
            log_.push_back("  settle: " + pageTag(p->tag) + " opens case " + std::to_string(id) +
                           ", which holds a closed page's kept texts");
            acted = true;
        }
        drain();
        for (Page* p : openPages()) {
            if (failure_) return;
            if (ui::ModalDialog* d = p->dialog()) {
                act(p->tag);
                // A page with nothing of its own to keep takes what is stored.
                const bool clash = d->objectName() == QLatin1String("caseChangedDialog");
                const bool keep = clash && hasEdits(*p);
                if (clash) chooses(*p, d, keep);
                const QString choice = !clash ? QStringLiteral("取消")
                                       : keep ? CaseSaveFlow::keepPageText()
                                              : CaseSaveFlow::takeStoredText();
                if (auto* b = d->action(choice)) b->click();
                log_.push_back("  settle: " + pageTag(p->tag) + " answers " + choice.toStdString());
                checkAfterStep();
                noteFailure();
                acted = true;
                continue;
            }
            const std::int64_t id = p->caseId();
            const StoredCase* c = id ? server_.find(id) : nullptr;
            const bool unsaved = (hasEdits(*p) || hasRestored(*p)) &&
                                 (id == 0 ? !p->text(kQuestion).empty() || !p->text(kJudgement).empty()
                                          : c && !p->shows(c->now()));
            if (!unsaved) continue;
            noPressForgotten(*p);
            if (failure_) return;
            act(p->tag);
            pressed(*p);
            log_.push_back("  settle: " + pageTag(p->tag) + " presses 保存 [" + p->text(kQuestion) + " | " +
                           p->text(kJudgement) + "]");
            afterEvents();
            checkAfterStep();
            noteFailure();
            acted = true;
        }
        if (!acted && net_.idle()) break;
    }
}

std::optional<Failure> Run::play() {
    start();
    int done = 0;
    for (std::size_t i = 0; i < steps_.size() && !failure_; ++i) {
        const std::string did = step(steps_[i]);
        afterEvents();
        if (did.empty()) continue;  // nothing for it to act on: any part of a schedule is a schedule
        log_.push_back(std::to_string(++done) + ". " + did);
        checkAfterStep();
        noteFailure();
    }
    if (!failure_) settle();
    noteFailure();
    return failure_;
}

// --- what the network and the controller report ----------------------------------------------------------

void Run::sent(const HeldRequest& r) {
    requestsSent_ = r.id;
    sessionOf_[r.id] = signIns_;
    if (r.sender == kList && r.route() == "getQeloCaseList") lastListRequest_ = r.id;
    Page* p = pageByTag(r.sender);
    if (!p) return;
    if (p->reopenPending && p->reopenRequest == 0) p->reopenRequest = r.id;
    if (r.route() == "updateQeloCase") {
        const std::int64_t id = r.body.value("caseId", std::int64_t(0));
        for (int f : {kQuestion, kJudgement})
            sides_[{p->tag, r.senderEpoch}].sent[f][id].insert(r.body.value(f == kQuestion ? "wenShi" : "duanYu", ""));
        // A press made before a 重置 still saves the case it was made for; nothing typed after it does.
        if (!legitimateCase(*p, r.senderEpoch, id))
            fail("NoForeignRecord", "update sent",
                 pageTag(p->tag) + " sends " + describe(r) + ", a case that stretch " + std::to_string(r.senderEpoch) +
                     " of the page does not stand for");
        for (const char* key : {"wenShi", "duanYu"}) {
            const std::string v = r.body.value(key, "");
            if (auto t = typedIn_.find(v); t != typedIn_.end() && authorOf(v) == pageTag(p->tag) &&
                                           t->second > r.senderEpoch)
                fail("NoForeignRecord", "later text sent",
                     pageTag(p->tag) + " sends " + describe(r) + ": " + v + " was typed after the 重置 that ended " +
                         "the stretch the case belongs to");
        }
        versionsNeverMoveBack(r);
    }
}

void Run::applied(const HeldRequest& r, const Answer& a) {
    lastApplied_ = a;
    if (r.route() == "insertQeloCase" && a.wroteCase && r.sender >= 0) {
        creator_.emplace(a.wroteCase, std::make_pair(r.sender, r.senderEpoch));
        oneCaseForOneChart(r, a);
        // Until its next 重置, whatever case the page makes carries on the texts of the one it saved anew (a
        // recast keeps the texts): the first creation may be answered after the chart changed.
        if (Page* p = pageByTag(r.sender); p && p->savingAsNewFrom && p->epoch() == r.senderEpoch)
            savedAnewFrom_[a.wroteCase] = p->savingAsNewFrom;
        // So does a closed page's save that its question made anew.
        if (auto anew = anewFrom_.find({r.sender, r.senderEpoch}); anew != anewFrom_.end())
            savedAnewFrom_[a.wroteCase] = anew->second;
        for (int f : {kQuestion, kJudgement})
            sides_[{r.sender, r.senderEpoch}].sent[f][a.wroteCase].insert(
                r.body.value(f == kQuestion ? "wenShi" : "duanYu", ""));
    }
}

void Run::delivered(const HeldRequest& r, const Answer& a) {
    delivering_ = r;
    deliveredAnswer_ = a;
    lastAnswer_ = describe(a);
    ++deliveries_;
    if (r.route() == "getQeloCaseList") listedAt_ = deliveries_;
    if (r.sender >= 0) lastAnswered_[r.sender] = r.route();
    if (Page* p = pageByTag(r.sender); p && p->reopenRequest == r.id) p->reopenPending = false;
    const std::int64_t code = a.code();
    const std::string route = r.route();
    // A failure the client reports is what became of the page's press: the client reports it for the
    // sign-in it was sent in, and for a request sent while nobody was signed in.
    const bool failed = a.status != 200 || (code != 200 && code != records::kCaseChangedCode && code != 404);
    if (failed && (sessionOf_[r.id] == signIns_ || r.account.empty())) told(r);
    // An answer to a request of an account signed out since tells the program nothing.
    if (sessionOf_[r.id] != signIns_) return;
    if (a.status != 200) return;
    const auto data = a.body.find("data");
    // The case a creation made reaches the program, and the list when the page's cases belong there.
    std::int64_t made = 0;
    if (route == "insertQeloCase" && code == 200 && data != a.body.end() && data->is_number_integer())
        made = data->get<std::int64_t>();
    if (route == "insertQeloCase" && code == records::kCaseChangedCode && data != a.body.end() && data->is_object())
        made = data->value("caseId", std::int64_t(0));
    if (made > 0) {
        knownMade_.insert(made);
        const Page* p = pageByTag(r.sender);
        if (p && (p->note || p->openedWith != 0) && !toldGone_.count(made)) {
            expectListed_.insert(made);
            madeListedAt_[made] = requestsSent_;
        }
    }
    // The newest listing asked for is taken; with it, what the program made since it was asked for.
    if (route == "getQeloCaseList" && r.sender == kList && r.id == lastListRequest_ && code == 200 &&
        data != a.body.end() && data->is_object()) {
        expectListed_.clear();
        if (auto page = records::CasePage::fromJson(*data))
            for (const auto& c : page->list)
                if (!toldGone_.count(c.caseId)) expectListed_.insert(c.caseId);
        for (const auto& [id, at] : madeListedAt_)
            if (at >= r.id && !toldGone_.count(id)) expectListed_.insert(id);
    }
    // A write's answer tells the program the case's new time, or the case as stored.
    if ((route == "updateQeloCase" || route == "insertQeloCase") && code == 200 && a.wroteCase) {
        auto& tm = answeredTm_[a.wroteCase];
        tm = std::max(tm, a.body.value(records::kUpdatedTmKey, std::int64_t(0)));
        answeredAt_[a.wroteCase] = deliveries_;
        if (r.sender >= 0) heard(r.sender, a.wroteCase, a.body.value(records::kUpdatedTmKey, std::int64_t(0)));
    }
    if (data != a.body.end() && data->is_object() && data->contains("wenShi")) {
        auto rec = records::CaseRecord::fromJson(*data);
        if (rec) {
            if (code == records::kCaseChangedCode) {
                auto& tm = answeredTm_[rec->caseId];
                tm = std::max(tm, rec->updatedTm);
                answeredAt_[rec->caseId] = deliveries_;
                if (r.sender >= 0) heard(r.sender, rec->caseId, rec->updatedTm);
            }
            if (r.sender >= 0) {
                heardByPage_[r.sender].insert({rec->caseId, rec->updatedTm});
                if (Page* p = pageByTag(r.sender)) p->tell(Page::Told{rec->caseId, rec->wenShi, rec->duanYu, rec->updatedTm});
            }
        }
    }
    if (code == 404 && r.body.is_object() && r.body.contains("caseId")) {
        const std::int64_t id = r.body.value("caseId", std::int64_t(0));
        toldGone_[id] = deliveries_;
        expectListed_.erase(id);
    }
    if (route == "deleteQeloCaseBatch" && code == 200)
        for (const auto& id : r.body["caseIds"]) {
            toldGone_[id.get<std::int64_t>()] = deliveries_;
            expectListed_.erase(id.get<std::int64_t>());
        }
}

void Run::storedTextsAnnounced(const cases::StoredCaseTexts& t) {
    if (t.updatedTm) heardByAll_.insert({t.caseId, *t.updatedTm});
    for (Page* p : openPages())
        if (p->flow && p->flow.data() != t.origin && p->caseId() == t.caseId) {
            p->tell(Page::Told{t.caseId, t.wenShi, t.duanYu, t.updatedTm.value_or(0)});
            if (t.updatedTm) heard(p->tag, t.caseId, *t.updatedTm);
        }
}

void Run::toastShown(const QString& text, QWidget* anchor) {
    Page* p = nullptr;
    for (auto& page : pages_)
        if (page->widget && page->widget.get() == anchor) p = page.get();
    if (p) concluded(*p);
    // Texts of closed pages given back to this one: never over what the user typed here, and still the
    // closed pages' until this page presses 保存 with them, edits them or drops them.
    if (p && text.startsWith(cases::KnownCase::restoredText())) {
        noTypedTextReplaced(*p);
        // A kept text the page did not take for what the user typed over it is the user's to drop, and the
        // page said so: the closed pages' edits of that text for this case are dropped with a word.
        const QString qName = p->note ? QStringLiteral("标题") : QStringLiteral("占问");
        const QString jName = p->note ? QStringLiteral("内容") : QStringLiteral("断语");
        for (int f : {kQuestion, kJudgement}) {
            const QString name = f == kQuestion ? qName : jName;
            if (!text.contains(name + QStringLiteral("保留了")) &&
                !text.contains(name + QStringLiteral("和") + (f == kQuestion ? jName : qName)) &&
                !text.contains((f == kQuestion ? jName : qName) + QStringLiteral("和") + name))
                continue;
            if (text == cases::KnownCase::restoredText()) continue;
            for (auto& [key, side] : sides_) {
                const Page* owner = pageByTag(key.first);
                if (side.left && side.pressedEdit[f] && side.pressedEdit[f] != p->text(f) && owner &&
                    legitimateCase(*owner, key.second, p->caseId()))
                    side.pressedEdit[f].reset();
            }
        }
        restoredOn(*p);
    }
    // Said over the page the user went to, of a closed page's save that the user decided there.
    if (!p && anchor == host_.get()) return savedWhereTheUserIs(text);
    if (text != QStringLiteral("保存成功")) return;
    if (!p) return fail("SavedOnlyWhenStored", "no page", "\"保存成功\" shown for no page");
    noForeignRecord(*p, "when it said 保存成功");
    savedOnlyWhenStored(*p);
}

// A restore never replaces what the user typed on the page before its case came (NoTypedTextReplaced).
void Run::noTypedTextReplaced(Page& p) {
    const Side& side = sides_[{p.tag, p.epoch()}];
    for (int f : {kQuestion, kJudgement})
        if (side.lastEdit[f] && p.text(f) != *side.lastEdit[f])
            return fail("NoTypedTextReplaced", "restored over typed",
                        pageTag(p.tag) + " typed " + fieldName(f) + " " + *side.lastEdit[f] +
                            " before its case came; the restore shows " + p.text(f));
}

void Run::restoredOn(Page& p) {
    const auto key = std::make_pair(p.tag, p.epoch());
    Side& side = sides_[key];
    for (int f : {kQuestion, kJudgement}) {
        const std::string v = p.text(f);
        if (!authorOf(v).starts_with("p") || side.lastEdit[f] == v) continue;
        std::set<std::pair<int, std::uint64_t>> from;
        for (auto& [k, s] : sides_)
            if (k != key && s.left && s.pressedEdit[f] == v) from.insert(k);
        if (from.empty()) continue;
        restored_[key][f] = v;
        restoredFrom_[key][f] = from;
    }
}

// The page presses 保存 (or answers its question, which carries its press on) with the texts given back
// still shown: they are its own press now.
void Run::restoredTaken(Page& p) {
    const auto key = std::make_pair(p.tag, p.epoch());
    auto it = restored_.find(key);
    if (it == restored_.end()) return;
    Side& side = sides_[key];
    for (int f : {kQuestion, kJudgement}) {
        if (!it->second[f] || p.text(f) != *it->second[f]) continue;
        if (!side.lastEdit[f]) side.lastEdit[f] = *it->second[f];
        side.pressedEdit[f] = side.lastEdit[f];
        for (const auto& from : restoredFrom_[key][f])
            if (sides_[from].pressedEdit[f] == *it->second[f]) sides_[from].pressedEdit[f].reset();
        it->second[f].reset();
    }
}

// The user typed over a text given back, took the stored one instead, or left the page without saving it
// (← drops a page's unsaved edits): the closed page's edit of it is the user's to drop, and dropped.
void Run::restoredDropped(Page& p, int f) {
    const auto key = std::make_pair(p.tag, p.epoch());
    auto it = restored_.find(key);
    if (it == restored_.end() || !it->second[f]) return;
    for (const auto& from : restoredFrom_[key][f])
        if (sides_[from].pressedEdit[f] == *it->second[f]) sides_[from].pressedEdit[f].reset();
    it->second[f].reset();
}

// "保存成功" said over the page the user went to, of a save decided there, names its case: the answer being
// delivered is of a write that the server stored, of a case the program was not told is gone.
void Run::savedWhereTheUserIs(const QString& text) {
    if (!text.endsWith(QStringLiteral("：保存成功"))) return;
    if (!text.startsWith(QStringLiteral("案例「")))
        return fail("SavedOnlyWhenStored", "unnamed", "\"" + text.toStdString() + "\" shown over another page");
    if (!delivering_ || !deliveredAnswer_)
        return fail("SavedOnlyWhenStored", "no answer", "\"" + text.toStdString() + "\" with no answer delivered");
    const HeldRequest& r = *delivering_;
    std::int64_t id = deliveredAnswer_->wroteCase;
    // A refused repeat holding the very texts it carried is that save, stored from an earlier copy.
    if (id == 0 && deliveredAnswer_->code() == records::kCaseChangedCode)
        if (auto d = deliveredAnswer_->body.find("data"); d != deliveredAnswer_->body.end() && d->is_object())
            id = d->value("caseId", std::int64_t(0));
    // A repeated creation answered with the case its first copy made.
    if (id == 0 && deliveredAnswer_->code() == 200)
        if (auto d = deliveredAnswer_->body.find("data"); d != deliveredAnswer_->body.end() && d->is_number_integer())
            id = r.route() == "insertQeloCase" ? d->get<std::int64_t>() : 0;
    const std::string route = r.route();
    if ((route != "updateQeloCase" && route != "insertQeloCase") || id == 0)
        return fail("SavedOnlyWhenStored", "not a write",
                    "\"" + text.toStdString() + "\" shown after " + describe(r) + ", which stored nothing");
    if (toldGone_.count(id))
        return fail("SavedOnlyWhenStored", "gone over another page",
                    "\"" + text.toStdString() + "\" for case " + std::to_string(id) + ", which the program was told is gone");
    const StoredCase* c = server_.find(id);
    if (!c) c = server_.findDeleted(id);
    const std::string q = r.body.value("wenShi", ""), j = r.body.value("duanYu", "");
    const bool held = c && std::any_of(c->history.begin(), c->history.end(),
                                       [&](const Version& v) { return v.question == q && v.judgement == j; });
    if (!held)
        fail("SavedOnlyWhenStored", "never held over another page",
             "\"" + text.toStdString() + "\" for [" + q + " | " + j + "], which case " + std::to_string(id) +
                 " never held");
}

void Run::chooses(Page& p, ui::ModalDialog* d, bool keepPage) {
    const auto asked = askedFields(p, d);
    for (int f : {kQuestion, kJudgement}) {
        if (!asked[f]) continue;
        Side& side = sides_[{p.tag, p.epoch()}];
        auto& last = side.lastEdit[f];
        if (!keepPage) restoredDropped(p, f);
        if (keepPage)
            last = p.text(f);
        else
            last.reset();
        side.pressedEdit[f] = last;
    }
    restoredTaken(p);
}

// --- the rules -------------------------------------------------------------------------------------------

bool Run::known(int page, std::int64_t caseId, std::int64_t tm) const {
    if (heardByAll_.count({caseId, tm})) return true;
    auto it = heardByPage_.find(page);
    return it != heardByPage_.end() && it->second.count({caseId, tm});
}

// A page's case is one it was opened with (before any 重置), or one its own creations made since its
// last 重置.
bool Run::legitimateCase(const Page& p, std::uint64_t stretch, std::int64_t caseId) const {
    if (stretch == 0 && caseId == p.openedWith && caseId != 0) return true;
    auto it = creator_.find(caseId);
    return it != creator_.end() && it->second == std::make_pair(p.tag, stretch);
}

void Run::checkAfterStep() {
    if (failure_) return;
    for (Page* p : openPages()) {
        noForeignRecord(*p, "after the step");
        noQuestionAboutOwnWrite(*p);
    }
    noOtherAccount();
    listedExactlyOnce(net_.idle());
    if (net_.idle()) listEqualsServer();
}

// Every case the program made for the list or the list was told of is listed exactly once: never twice,
// and, once every reply is in, none missing while the server holds it. A case the program never heard
// was deleted may be listed or not (LingersUntilToldGone).
void Run::listedExactlyOnce(bool settled) {
    for (const auto* list : {&biji_->shownCases(), &biji_->currentPage().list}) {
        std::map<std::int64_t, int> count;
        for (const auto& e : *list)
            if (++count[e.caseId] == 2)
                return fail("ListedExactlyOnce", "twice", "case " + std::to_string(e.caseId) + " is listed twice");
        if (!settled) continue;
        for (const std::int64_t id : expectListed_) {
            const StoredCase* c = server_.find(id);
            if (c && c->owner == account() && count[id] == 0)
                return fail("ListedExactlyOnce", "missing",
                            "case " + std::to_string(id) + " [" + c->now().question + " | " + c->now().judgement +
                                "] is not listed, though the program " +
                                (madeListedAt_.count(id) ? "made it for the list" : "was told of it"));
        }
        for (const auto& [id, n] : count)
            if (!expectListed_.count(id) && server_.find(id))
                return fail("ListedExactlyOnce", "unexpected",
                            "case " + std::to_string(id) + " is listed, though no listing taken holds it and the "
                                                           "program made it for no page that lists its cases");
    }
}

// Nothing the list or a page shows is another account's: replies for an account signed out reach nothing.
void Run::noOtherAccount() {
    auto owner = [this](std::int64_t id) {
        const StoredCase* c = server_.find(id);
        if (!c) c = server_.findDeleted(id);
        return c ? c->owner : std::string();
    };
    for (const auto* list : {&biji_->shownCases(), &biji_->currentPage().list})
        for (const auto& e : *list)
            if (const std::string o = owner(e.caseId); !o.empty() && o != account())
                return fail("NoOtherAccount", "listed",
                            "the list of " + account() + " shows case " + std::to_string(e.caseId) + " of " + o);
    for (Page* p : openPages())
        if (const std::string o = p->caseId() ? owner(p->caseId()) : std::string(); !o.empty() && o != account())
            return fail("NoOtherAccount", "page",
                        pageTag(p->tag) + " of " + account() + " stands for case " + std::to_string(p->caseId()) +
                            " of " + o);
}

// A 保存 that did something is answered: "保存成功" or another word, a question, or a failure the client
// reports. The settling presses again for a page only once its last press came to something, so that it
// never makes good a press the flow forgot.
void Run::noPressForgotten(Page& p) {
    if (!p.pressPending || p.dialog() || (p.flow && p.flow->inFlight())) return;
    if (p.text(kQuestion) != p.pressedTexts[kQuestion] || p.text(kJudgement) != p.pressedTexts[kJudgement]) return;
    fail("NoPressForgotten", "unanswered",
         pageTag(p.tag) + " pressed 保存 [" + p.pressedTexts[kQuestion] + " | " + p.pressedTexts[kJudgement] +
             "] and nothing came of it: no save on its way, no word, no question");
}

// "保存成功" is said only when the server holds exactly what the page shows, for the page's case. The
// server may have moved on since by writes the page cannot have heard of (the other device's, or a write
// whose answer has not reached the program); one it heard of makes the toast a lie. A reply to a save sent
// before the page stood for another case speaks of that save: it holds when that save was stored.
void Run::savedOnlyWhenStored(Page& p) {
    if (delivering_ && delivering_->sender == p.tag) {
        const std::int64_t wrote = delivering_->body.value("caseId", std::int64_t(0));
        if (wrote != 0 && wrote != p.caseId()) return;  // the exemption: an earlier case's save, stored
    }
    const std::int64_t id = p.caseId();
    const std::string shown = "[" + p.text(kQuestion) + " | " + p.text(kJudgement) + "]";
    if (id == 0)
        return fail("SavedOnlyWhenStored", "no case",
                    pageTag(p.tag) + " says 保存成功 without a case, showing " + shown);
    const StoredCase* c = server_.find(id);
    if (!c) {
        // Deleted meanwhile without the program hearing of it, the save still stored what it says; a case
        // the program was told is gone is saved nowhere.
        if (toldGone_.count(id))
            return fail("SavedOnlyWhenStored", "gone",
                        pageTag(p.tag) + " says 保存成功 for case " + std::to_string(id) +
                            ", which the program was told is gone");
        c = server_.findDeleted(id);
        if (!c) return;
    }
    std::optional<std::size_t> k;
    for (std::size_t i = 0; i < c->history.size(); ++i)
        if (p.shows(c->history[i])) k = i;
    if (!k)
        return fail("SavedOnlyWhenStored", "never held",
                    pageTag(p.tag) + " says 保存成功 showing " + shown + " but case " + std::to_string(id) +
                        " never held it (holds [" + c->now().question + " | " + c->now().judgement + "])");
    for (std::size_t i = *k + 1; i < c->history.size(); ++i)
        if (known(p.tag, id, c->history[i].tm))
            return fail("SavedOnlyWhenStored", "heard newer",
                        pageTag(p.tag) + " says 保存成功 showing " + shown + " though it heard case " +
                            std::to_string(id) + " holds [" + c->history[i].question + " | " + c->history[i].judgement +
                            "] (tm " + std::to_string(c->history[i].tm) + ")");
}

// The question "案例已在别处修改" is about texts stored by someone else: never about a stored text that
// the asking page itself wrote (its own write coming back, after a lost answer, is no clash).
void Run::noQuestionAboutOwnWrite(Page& p) {
    ui::ModalDialog* d = p.dialog();
    if (!d || d == p.seenDialog) return;
    p.seenDialog = d;
    p.pressPending = false;
    if (d->objectName() != QLatin1String("caseChangedDialog")) return;
    // The press goes on with the page's texts as the question found them: what the page shows now is what
    // it carries on with (should the page go while it asks, those texts are kept).
    {
        Side& side = sides_[{p.tag, p.epoch()}];
        for (int f : {kQuestion, kJudgement}) side.pressedEdit[f] = side.lastEdit[f];
    }
    const auto asked = askedFields(p, d);
    if (!p.told || p.told->caseId != p.caseId()) return;
    for (int f : {kQuestion, kJudgement}) {
        if (!asked[f]) continue;
        const std::string stored = f == kQuestion ? p.told->question : p.told->judgement;
        if (authorOf(stored) == pageTag(p.tag))
            return fail("NoQuestionAboutOwnWrite", "own",
                        pageTag(p.tag) + " asks about the stored " + fieldName(f) + " " + stored +
                            ", which it wrote itself (it shows " + p.text(f) + ")");
    }
}

// A page's case id only ever comes from a creation of its own sent since its last 重置 (or is the case it
// was opened with), and no update it sends after a 重置 reaches a case made before it.
void Run::noForeignRecord(Page& p, const char* when) {
    const std::int64_t id = p.caseId();
    if (id == 0 || legitimateCase(p, id)) return;
    auto it = creator_.find(id);
    std::string whose = it == creator_.end() ? "not made by any page"
                                             : "made by " + pageTag(it->second.first) + "'s creation of stretch " +
                                                   std::to_string(it->second.second);
    fail("NoForeignRecord", "adopted",
         pageTag(p.tag) + " (stretch " + std::to_string(p.epoch()) + ") stands for case " + std::to_string(id) + ", " +
             whose + ", " + when);
}

// The "updatedTm" that a page's updates of one case carry never goes back, is never dropped once sent, and
// is never older than a time of the case the page has heard of (from another page, or in an answer to
// its own write): a page that knows the case moved on writes over that state, not an earlier one.
void Run::versionsNeverMoveBack(const HeldRequest& r) {
    const std::int64_t id = r.body.value("caseId", std::int64_t(0));
    std::optional<std::int64_t> tm;
    if (auto t = r.body.find(records::kUpdatedTmKey); t != r.body.end()) tm = records::jsonInteger(*t);
    const auto key = std::make_pair(r.sender, id);
    if (auto heard = heardTm_.find(key); heard != heardTm_.end() && (!tm || *tm < heard->second))
        return fail(
            "VersionsNeverMoveBack",
            lastAnswered_[r.sender] == "getQeloCaseById" ? "older than heard after a fetch" : "older than heard",
            pageTag(r.sender) + " updates case " + std::to_string(id) + " over tm " +
                (tm ? std::to_string(*tm) : std::string("none")) + " after it had heard of tm " +
                std::to_string(heard->second));
    auto it = lastUpdateTm_.find(key);
    if (it != lastUpdateTm_.end() && it->second && (!tm || *tm < *it->second))
        fail("VersionsNeverMoveBack", "back", pageTag(r.sender) + " updates case " + std::to_string(id) + " over tm " +
                                          (tm ? std::to_string(*tm) : std::string("none")) + " after one over tm " +
                                          std::to_string(*it->second));
    lastUpdateTm_[key] = tm;
}

// Once every reply is in, every list entry of a case the server holds shows texts and a time the server
// held together, and none older than what the program was answered about that case. Exemption (named):
// an entry of a case deleted without the program hearing so (the other device's deletion, or one whose
// answer was lost) may linger, but only until the program is told the case is gone.
void Run::listEqualsServer() {
    for (const auto* list : {&biji_->shownCases(), &biji_->currentPage().list})
        for (const records::CaseRecord& e : *list) {
            const StoredCase* c = server_.find(e.caseId);
            const std::string entry = "list entry of case " + std::to_string(e.caseId) + " [" + e.wenShi + " | " +
                                      e.duanYu + "] tm " + std::to_string(e.updatedTm);
            if (!c) {
                if (auto told = toldGone_.find(e.caseId); told != toldGone_.end())
                    return fail("ListEqualsServer", listedAt_ > told->second ? "back after a listing" : "stays",
                                entry + " stays after the program was told the case is gone");
                continue;  // LingersUntilToldGone
            }
            const bool real = std::any_of(c->history.begin(), c->history.end(), [&](const Version& v) {
                return v.tm == e.updatedTm && v.question == e.wenShi && v.judgement == e.duanYu;
            });
            if (!real)
                return fail("ListEqualsServer", "never held",
                            entry + ": the server never held that (now [" + c->now().question + " | " +
                                c->now().judgement + "] tm " + std::to_string(c->now().tm) + ")");
            auto answered = answeredTm_.find(e.caseId);
            if (answered != answeredTm_.end() && e.updatedTm < answered->second)
                return fail("ListEqualsServer", listedAt_ > answeredAt_[e.caseId] ? "older after a listing" : "older",
                            entry + " is older than tm " + std::to_string(answered->second) +
                                ", which the program was answered");
        }
}

// One chart of a page makes one case: retries of its creation (after a time-out, or a creation that
// arrives late) never store a second case of the same chart while the first is there, unless the user
// chose 另存为新案例.
void Run::oneCaseForOneChart(const HeldRequest& r, const Answer& a) {
    Side& side = sides_[{r.sender, r.senderEpoch}];
    const records::Json chart = r.body.contains("caseInfo") ? r.body["caseInfo"] : records::Json();
    // A case deleted since may be made again.
    const auto same = std::count_if(side.made.begin(), side.made.end(), [&](const auto& m) {
        return m.second == chart && server_.find(m.first);
    });
    side.made.push_back({a.wroteCase, chart});
    if (same > side.savedAsNew)
        fail("OneCaseForOneChart", "stored twice",
             pageTag(r.sender) + "'s " + describe(r) + " stores case " + std::to_string(a.wroteCase) +
                 ", a further case of a chart it made a case of already");
}

// After the settling, every open page that stands for a stored case shows what the server holds, and
// for every text of every stored case: a text that one side alone edited ends with that side's last
// edit; one that several sides edited ends with one of their last edits. A side is a page between two
// 重置 (open, with its last edit; closed or reset, with any text it sent), or the other device.
void Run::noOneSidedChangeLost() {
    for (Page* p : openPages()) {
        const StoredCase* c = p->caseId() ? server_.find(p->caseId()) : nullptr;
        if (c && hasEdits(*p) && !p->shows(c->now()))
            return fail("NoOneSidedChangeLost", "page differs",
                        pageTag(p->tag) + " shows [" + p->text(kQuestion) + " | " + p->text(kJudgement) +
                            "] after settling; case " + std::to_string(c->id) + " holds [" + c->now().question + " | " +
                            c->now().judgement + "]");
    }
    for (const auto& [id, c] : server_.cases()) {
        for (int f : {kQuestion, kJudgement}) {
            const std::string final = f == kQuestion ? c.now().question : c.now().judgement;
            std::vector<std::pair<std::string, std::string>> lasts;  // side, its last edit
            std::set<std::string> sentByGone;
            for (const auto& [key, side] : sides_) {
                const Page* p = pageByTag(key.first);
                const bool live = p && p->open && p->epoch() == key.second && p->caseId() == id;
                if (live && side.lastEdit[f]) lasts.push_back({pageTag(key.first), *side.lastEdit[f]});
                // A stretch its page left (closed, reset) carries on with its last press: a one-sided change
                // it pressed is never lost, for a case the program knows the stretch stands for.
                const bool made = creator_.count(id) == 0 || knownMade_.count(id);
                // Also when its account was signed out, or the program ended, since: what could not be
                // stored then was kept for the case, and the settling gave it back and saved it.
                if (!live && side.left && side.pressedEdit[f] && p && made &&
                    legitimateCase(*p, key.second, id))
                    lasts.push_back({pageTag(key.first) + "(left)", *side.pressedEdit[f]});
                for (std::int64_t was = id; was; was = savedAnewFrom_.count(was) ? savedAnewFrom_[was] : 0) {
                    if (live && was == id) continue;
                    if (auto s = side.sent[f].find(was); s != side.sent[f].end())
                        sentByGone.insert(s->second.begin(), s->second.end());
                }
            }
            // An edit the other device made to a case deleted since is carried on by the case saved anew only
            // when the page that saved it anew had heard of it: the server kept it nowhere else.
            // Of the deleted case's edits, the newest the maker had heard of when it saved the case anew.
            const auto maker = creator_.find(id);
            for (std::int64_t was = id; was; was = savedAnewFrom_.count(was) ? savedAnewFrom_[was] : 0) {
                if (was == id) {
                    if (auto x = otherDeviceLast_[f].find(was); x != otherDeviceLast_[f].end())
                        lasts.push_back({"x", x->second.first});
                    continue;
                }
                if (maker == creator_.end()) continue;
                const std::int64_t heard = heardOf(maker->second.first, was);
                const std::pair<std::string, std::int64_t>* newest = nullptr;
                for (const auto& e : otherDeviceEdits_[f][was])
                    if (e.second <= heard) newest = &e;
                if (newest) lasts.push_back({"x", newest->first});
            }
            // A text nobody edited keeps what the case started with.
            const std::string first = f == kQuestion ? c.history.front().question : c.history.front().judgement;
            if (lasts.empty() && sentByGone.empty() && final != first)
                return fail("NoOneSidedChangeLost", "untouched changed",
                            "case " + std::to_string(id) + " ends with " + fieldName(f) + " " + final +
                                ", which nobody edited from " + first);
            if (lasts.empty()) continue;
            const bool one = lasts.size() == 1 && sentByGone.empty();
            const bool ok = one ? final == lasts[0].second
                                : sentByGone.count(final) || std::any_of(lasts.begin(), lasts.end(),
                                                                         [&](auto& l) { return l.second == final; });
            if (!ok) {
                std::string edits;
                for (auto& [who, v] : lasts) edits += " " + who + ":" + v;
                return fail("NoOneSidedChangeLost", "lost",
                            "case " + std::to_string(id) + " ends with " + fieldName(f) + " " + final +
                                "; last edits:" + edits + (sentByGone.empty() ? "" : " (and closed pages' texts)"));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Seeds, shrinking and the report.

std::vector<std::uint32_t> scheduleFor(std::uint64_t seed, std::size_t length) {
    std::mt19937 gen(std::uint32_t(seed * 2654435761u + 12345u));
    std::vector<std::uint32_t> steps(length);
    for (auto& s : steps) s = gen();
    return steps;
}

std::optional<Failure> runSchedule(const std::vector<std::uint32_t>& steps, std::vector<std::string>* log = nullptr) {
    Run run(steps);
    auto failure = run.play();
    if (log) *log = run.log();
    return failure;
}

// Drops steps while the schedule still breaks the same rule: chunks first, then one step at a time.
std::vector<std::uint32_t> shrink(std::vector<std::uint32_t> steps, const std::string& key) {
    for (std::size_t chunk = std::max<std::size_t>(1, steps.size() / 2);; chunk = chunk > 1 ? chunk / 2 : 0) {
        if (chunk == 0) break;
        bool dropped = true;
        while (dropped) {
            dropped = false;
            for (std::size_t at = 0; at + chunk <= steps.size();) {
                std::vector<std::uint32_t> shorter(steps.begin(), steps.begin() + std::ptrdiff_t(at));
                shorter.insert(shorter.end(), steps.begin() + std::ptrdiff_t(at + chunk), steps.end());
                auto f = runSchedule(shorter);
                if (f && f->key() == key) {
                    steps = std::move(shorter);
                    dropped = true;
                } else {
                    at += chunk;
                }
            }
        }
    }
    return steps;
}

std::string printed(const std::vector<std::uint32_t>& steps) {
    std::string out = "steps {";
    for (std::size_t i = 0; i < steps.size(); ++i) out += (i ? ", " : "") + std::to_string(steps[i]);
    return out + "}";
}

std::uint64_t envNumber(const char* name, std::uint64_t otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : otherwise;
}

constexpr std::size_t kStepsPerSchedule = 48;

}  // namespace

// Schedules of a fixed set of seeds; each rule a schedule breaks is reported once, with the first seed
// that broke it and its shortest schedule.
TEST(SaveSchedules, EveryRuleHoldsInEveryOrderOfEvents) {
    // A schedule printed by an earlier run ("steps {…}"), replayed alone and printed step by step.
    if (const char* steps = std::getenv("NORVAK_SCHEDULE_STEPS"); steps && *steps) {
        std::vector<std::uint32_t> replay;
        std::stringstream all(steps);
        for (std::string one; std::getline(all, one, ',');)
            if (!one.empty()) replay.push_back(std::uint32_t(std::stoul(one)));
        std::vector<std::string> log;
        const auto failure = runSchedule(replay, &log);
        for (const auto& line : log) std::cout << line << "\n";
        if (failure) ADD_FAILURE() << failure->key();
        return;
    }
    const std::uint64_t count = envNumber("NORVAK_SCHEDULES", 3000);
    const std::uint64_t first = envNumber("NORVAK_SCHEDULE_FIRST", 1);
    const std::uint64_t only = envNumber("NORVAK_SCHEDULE_SEED", 0);
    // Every failing seed, each cut down and printed, rather than the first of each way a rule broke.
    const bool everyFailure = envNumber("NORVAK_SCHEDULE_EVERY_FAILURE", 0) != 0;
    std::map<std::string, std::string> broken;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t seed = only ? only : first; seed < (only ? only + 1 : first + count); ++seed) {
        const auto steps = scheduleFor(seed, kStepsPerSchedule);
        std::vector<std::string> log;
        auto failure = runSchedule(steps, only ? &log : nullptr);
        if (only) {
            for (const auto& line : log) std::cout << line << "\n";
        }
        if (!failure || (broken.count(failure->key()) && !everyFailure)) continue;
        const auto shortest = shrink(steps, failure->key());
        std::vector<std::string> shortLog;
        const auto again = runSchedule(shortest, &shortLog);
        std::string report = "seed " + std::to_string(seed) + " breaks " + failure->key() + "; shortest schedule (" +
                             printed(shortest) + "):\n";
        for (const auto& line : shortLog) report += "    " + line + "\n";
        if (!again) report += "    (the shortest schedule no longer fails on its own)\n";
        if (everyFailure && broken.count(failure->key())) {
            std::cout << report;
            continue;
        }
        broken[failure->key()] = report;
        ADD_FAILURE() << report;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << (only ? 1 : count) << " schedules in " << seconds << " s\n";
}
