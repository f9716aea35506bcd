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
// What the program knows of the case lives once, with the case list (`cases::KnownCase`, one per case for
// the signed-in account); the page holds only its texts and its side of the case (the texts it last took
// of it, and what it sent), and its 保存 asks that record to save them. So a save outlives its page: when
// the page closes (or is reset or recast) while its save is on its way, the save goes on with the texts of
// its last press, and what the answer means for the list is applied whatever became of the page. News
// between pages, the page's own writes, the known version (which only moves forward) and the list entry
// all follow from that one record.
//
// A 保存 pressed while the page's save is on its way, or while another page's save of the same case or
// the page's reopen is, is remembered, not lost: it goes when its turn comes, with the texts the page
// shows then. "保存成功" is shown only when the server holds what the page shows; a page edited after its
// press and not pressed again says that its later edits are not saved. Without a case id the page creates
// the case, and the id comes only from a successful creation (code 200 with an integer "data") of the chart
// the page still shows: a reply to a creation sent before the page was reset (`CaseFields::startNewCase`)
// or recast to another chart leaves the page as it is (the case made is listed and keeps any press made
// for it). A creation answered with code 200 but no case id is a failed save that may still have stored
// the case: the next 保存 first looks for that case among the method's cases and updates it when found. A
// retried creation repeats its name ("saveKey"), so the server answers it with the case it made.
//
// A page never writes its texts over texts stored after it last had them: an update carries the case's
// "updatedTm" as the program knows it, and texts stored elsewhere (by another page at once, by another
// copy of the program in the server's refusal) are merged text by text with the page's: a text the page
// left as it was takes the stored one, a text changed on one side only keeps that change, and a text both
// sides changed differently is the one thing the user is asked about (never a text the page itself sent).
// A case deleted elsewhere is offered to be saved as a new case, with the record as it was stored when
// the page could not recast it. A question about a save whose page has closed is asked where the user now
// is; closed unanswered, its texts come back to the next page that opens the case.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "cases/KnownCase.h"
#include "records/case_list.h"
#include "records/json_read.h"

class QWidget;

namespace norvak {
class AppContext;
}
namespace norvak::cases {
class BijiController;
class KnownCase;
struct CaseSide;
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

class CaseSaveFlow : public cases::CaseWriter {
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

    // `page` bounds the life of the page's part and shows the toasts; `fields` belong to the page's state
    // and must live as long as the page; `cases` may be null (nothing is saved or fetched then).
    CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases, Method method);
    ~CaseSaveFlow() override;

    // Texts stored elsewhere go into the frame's notes (the state it is bound to, and its fields).
    void showTextsIn(ChartPageFrame* frame);

    // 保存. A press while a save of the page is on its way sends nothing at once but is remembered. False
    // when the press did nothing (a choice open, no case list, the sign-in prompt instead, texts the page
    // refuses).
    bool save();
    // The page's 保存 is on its way or waits for its turn.
    bool inFlight() const;

    // The reopen: fetches `fields.caseId`; on success sets `fields.openedCase`, calls `recast` with the
    // case, which gives the reason when its stored inputs cannot be recast, keeps that reason in
    // `fields.caseRefusal` and shows it, and then calls `shown` — unless the page has closed or was reset
    // since. The page's texts are the case's, except where the user typed before the case came: that text
    // stays, and as it was typed without the case's text in view, the next 保存 asks about it. A 保存
    // pressed before the case came waits for it. Texts of a page of this case that closed before its save
    // could be stored or asked about come back here, as this page's edits. On a failed fetch the client
    // has shown why and the page keeps its chart; its first 保存 fetches the case before it writes. A case
    // the server no longer holds leaves the list, and the page says so (`caseGoneText`) with no chart; its
    // 保存 says the same and sends nothing.
    void reopen(std::function<std::optional<std::string>(const records::CaseRecord&)> recast,
                std::function<void()> shown);

    // The message of a creation answered without a case id.
    static QString unconfirmedText() { return cases::KnownCase::unconfirmedText(); }
    // The dialog that asks which texts to keep, and the one that offers to save a deleted case anew
    // (open while it is shown, else null).
    ui::ModalDialog* openDialog() const;
    static QString keepPageText() { return QStringLiteral("保留本页内容"); }
    static QString takeStoredText() { return cases::KnownCase::takeStoredText(); }
    static QString saveAsNewText() { return cases::KnownCase::saveAsNewText(); }
    // The toast after the page took texts stored elsewhere on its 保存.
    static QString tookStoredText() { return cases::KnownCase::tookStoredText(); }
    // The toast of a save whose texts were stored while the page's texts changed again after the press.
    static QString editedSinceText() { return cases::KnownCase::editedSinceText(); }
    // A refused case whose stored record is not known cannot be saved anew: the page's chart is not its.
    static QString noRecordText() { return cases::KnownCase::noRecordText(); }
    // The toast of a save that stored the chart the page showed before it was reset or recast: the page
    // itself now shows another chart, which is not stored.
    static QString earlierChartSavedText() { return cases::KnownCase::earlierChartSavedText(); }
    // Why a page opened on a case that the server no longer holds shows no chart, and what its 保存 says.
    static QString caseGoneText() { return QStringLiteral("此案例已在别处删除"); }

    // The page's part, as the case's record asks it.
    cases::CaseTexts pageTexts() const override;
    void showTexts(const cases::CaseTexts& texts) override;
    bool standsFor(const cases::KnownCase& record, const cases::CaseSide& side) const override;
    bool canSend() override;
    std::optional<cases::CaseCreation> creation() const override;
    void adopt(std::int64_t caseId) override;
    void toast(const QString& text) override;
    void askWhichToKeep(const cases::CaseClash& clash) override;
    void caseFoundGone() override;
    void withdrawQuestion() override;

private:
    // The record the page stands for now, with its side; null before its first 保存 or reopen, and after a
    // reset or a sign-out until then.
    cases::KnownCase* record() const;
    // That record, made or found when the page has none: `base` is what a new side of a stored case
    // starts from (what the page shows as it opens).
    cases::KnownCase* ensureRecord(const std::optional<cases::CaseTexts>& base);
    void reopened(const records::ResponseEnvelope<records::CaseRecord>& e,
                  const std::function<std::optional<std::string>(const records::CaseRecord&)>& recast);
    // A dialog of the flow's over the page, its one open choice until it closes.
    ui::ModalDialog* newDialog(const QString& title, const QString& name, const QString& message);
    void askSaveAsNew();
    // How the page's question names its case: "此案例" on the page the user sees, its name elsewhere.
    QString thisCase() const;
    // The server no longer holds the case the page was opened on, and the page never had it.
    void caseGone();
    void redraw();

    QPointer<QWidget> page_;
    AppContext& ctx_;
    CaseFields& fields_;
    cases::BijiController* cases_;
    Method method_;
    QPointer<ChartPageFrame> frame_;
    bool standsFor(const cases::KnownCase& record) const { return side_ && standsFor(record, *side_); }
    std::shared_ptr<cases::CaseSide> side_;
    mutable QPointer<cases::KnownCase> record_;  // the record holding `side_`
    // The side the page left by a reset or recast while its save was on its way: the page waits for it as
    // it waits for its own, one save at a time.
    std::shared_ptr<cases::CaseSide> left_;
    bool gone_ = false;       // the page said that its case is gone
    bool madeHere_ = false;   // the page's own creation made its case
    // Whether the page shows its case's chart: opened on it, or made it.
    bool hadCase() const { return fields_.openedCase.has_value() || madeHere_; }
    bool reopened_ = false;   // the page was opened on a stored case
    bool awaitingCase_ = false;  // its reopen is on its way: the page shows none of the case's texts yet
    cases::CaseTexts opening_;   // what the page showed as it opened on the case
    std::function<void()> reopenShown_;  // redraws the page after its reopen
    // The record of a reopened case that could not be recast, as it was stored.
    std::optional<cases::CaseCreation> refusedRecord_;
    QPointer<ui::ModalDialog> dialog_;
};

}  // namespace norvak::chartkit
