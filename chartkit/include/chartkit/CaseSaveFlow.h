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
//
// What the flow guarantees: a 保存 while one is in flight sends nothing; without a case id it creates
// the case, and the id comes only from a successful creation (code 200 with an integer "data"); with one
// it updates the case's texts, and after a successful update the case list's entry with that "caseId" is
// replaced (new question, the judgement as saved) only when the page was opened from the list with a
// fetched case; a failure ends the wait, the client having shown why; a success shows the reply's message.
// A creation answered with code 200 but no case id is a failed save that may still have stored the case:
// the page keeps its texts and says so, and the next 保存 first looks for that case among the method's
// cases and updates it when found, so one 保存 never stores a case twice. A reply that arrives after the
// page closed is dropped.
//
// A retried creation never stores a second case: every creation names its case ("saveKey"), and the
// next 保存 of the same chart repeats the name until a creation succeeds, so the server answers a
// creation that timed out but was stored with that case.
//
// A page never writes its texts over texts stored after it last had them. The flow keeps the case as
// the page last had it from the server (its texts and "updatedTm"); an update carries that time, and
// texts stored elsewhere reach the page both from the other pages of this program (the case list's
// `caseTextsStored`) and from the server, which refuses an update over a newer case and answers with it.
// Those texts are merged field by field with the page's: a text the page left as it was takes the
// stored one, a text changed on one side only keeps that change, and when both sides changed a text
// differently the user chooses in a dialog which to keep. A case deleted elsewhere is offered to be
// saved as a new case.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
};

class CaseSaveFlow : public QObject {
    Q_OBJECT
public:
    struct Method {
        int dataType = 0;                          // the method code of "dataType"
        std::function<records::Json()> caseInfo;  // "caseInfo" of a creation (the chart's case record)
        std::function<std::string()> question;     // "wenShi"
        std::function<std::string()> judgement;    // "duanYu"
        // 保存 by a signed-out user opens the sign-in prompt instead of sending anything.
        bool requireSignIn = false;
        // After a successful creation, with the new case id (already in `fields.caseId`), before the
        // reply's message is shown. A note (method code 0) is created without "caseInfo".
        std::function<void(std::int64_t caseId)> created;
        // Puts texts stored elsewhere into the page: its state and its two fields.
        std::function<void(const std::string& question, const std::string& judgement)> showTexts;
        // How long the flow's toasts stay.
        int toastMs = 2000;
    };

    // `page` bounds the life of every reply and shows the toasts; `fields` belong to the page's state and
    // must live as long as the page; `cases` may be null (nothing is saved or fetched then).
    CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases, Method method);

    // 保存. False when the press did nothing (a save in flight, a choice open, no case list, the sign-in
    // prompt instead).
    bool save();
    bool inFlight() const { return inFlight_; }

    // The reopen: fetches `fields.caseId`; on success sets `fields.openedCase`, keeps the case's texts and
    // time as what the page's later saves start from, calls `recast` with the case, which gives the reason
    // when its stored inputs cannot be recast, keeps that reason in `fields.caseRefusal` and shows it, and
    // then calls `shown` — unless the page has closed. On a failed fetch the client has shown why and the
    // page keeps its chart.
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

private:
    // The texts of the case as the server holds them, as far as the page knows.
    struct Stored {
        std::int64_t caseId = 0;
        std::string question, judgement;
        std::optional<std::int64_t> updatedTm;
    };
    // The page's texts after texts stored elsewhere: `clash` when a text changed differently on both sides.
    struct Merged {
        std::string question, judgement;
        bool clash = false;
    };
    std::string question() const;
    std::string judgement() const;
    Merged merge(const Stored& theirs) const;
    const Stored* known(const std::optional<Stored>& s) const {
        return s && s->caseId == fields_.caseId && fields_.caseId != 0 ? &*s : nullptr;
    }
    void show(const std::string& question, const std::string& judgement);
    // Texts stored elsewhere: taken at once where they clash with nothing the page changed; kept for the
    // choice otherwise. With `asked` (the user pressed 保存), a clash opens the choice and what the page
    // then holds is saved; `refused` when the server has just refused the page's update over them.
    void takeStored(const Stored& theirs, bool asked, bool refused = false);
    void onStoredElsewhere(const cases::StoredCaseTexts& texts);
    // A dialog of the flow's over the page, its one open choice until it closes.
    ui::ModalDialog* newDialog(const QString& title, const QString& name, const QString& message);
    void askWhichToKeep();
    void askSaveAsNew();
    void announce(std::int64_t caseId, const std::string& question, const std::string& judgement,
                  std::optional<std::int64_t> updatedTm);

    // A creation the server answered without its case id: what it sent.
    struct Unconfirmed {
        std::string question, judgement;
        records::Json caseInfo;  // null for a note
    };
    // `resent`: the page's texts merged with a case the server refused them over, sent again.
    void sendUpdate(const std::string& question, const std::string& judgement, bool resent = false);
    void sendCreation(const std::string& question, const std::string& judgement);
    void findUnconfirmed(const std::string& question, const std::string& judgement);
    void toast(const QString& text);

    QPointer<QWidget> page_;
    AppContext& ctx_;
    CaseFields& fields_;
    cases::BijiController* cases_;
    Method method_;
    bool inFlight_ = false;
    std::optional<Unconfirmed> unconfirmed_;
    // The creation a retry repeats: its name and the chart it was for.
    struct Pending {
        std::string saveKey;
        records::Json caseInfo;
    };
    std::optional<Pending> pending_;
    std::optional<Stored> base_;    // the case as the page last had it from the server
    std::optional<Stored> theirs_;  // stored since, clashing with the page's edits
    // The texts of an update whose reply never came: the server may hold them, as the page's own.
    std::optional<Stored> unsure_;
    QPointer<ui::ModalDialog> dialog_;
};

}  // namespace norvak::chartkit
