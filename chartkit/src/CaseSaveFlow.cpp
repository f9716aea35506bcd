#include "chartkit/CaseSaveFlow.h"

#include <QWidget>

#include "cases/BijiController.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"
#include "shell/ui/UserPlace.h"

namespace norvak::chartkit {

using cases::CaseTexts;

CaseSaveFlow::CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases,
                           Method method)
    : cases::CaseWriter(page), page_(page), ctx_(ctx), fields_(fields), cases_(cases), method_(std::move(method)) {}

CaseSaveFlow::~CaseSaveFlow() {
    // The page's state is gone already (the flow is a child of the page): only the side and the record are
    // touched. A save on its way goes on, and an open question moves to where the user now is.
    if (record_ && side_) {
        side_->writer = nullptr;
        record_->leave(side_);
    }
}

void CaseSaveFlow::showTextsIn(ChartPageFrame* frame) { frame_ = frame; }

ui::ModalDialog* CaseSaveFlow::openDialog() const { return dialog_.data(); }

void CaseSaveFlow::toast(const QString& text) { ui::showToast(page_, text, method_.toastMs); }

CaseTexts CaseSaveFlow::pageTexts() const {
    return {method_.question ? method_.question() : std::string(), method_.judgement ? method_.judgement() : std::string()};
}

void CaseSaveFlow::showTexts(const CaseTexts& texts) {
    if (texts == pageTexts()) return;
    if (method_.showTexts)
        method_.showTexts(texts.question, texts.judgement);
    else if (frame_)
        frame_->showNotes(texts.question, texts.judgement);
}

bool CaseSaveFlow::canSend() { return !method_.canSend || method_.canSend(); }

std::optional<cases::CaseCreation> CaseSaveFlow::creation() const {
    // A case that cannot be recast is made anew with its record as stored, never with the page's chart,
    // which is of another moment.
    if (fields_.caseRefused()) return refusedRecord_;
    // A page that never had its case (its reopen failed) shows a chart of its own, not the case's.
    if (fields_.caseId != 0 && !hadCase()) return std::nullopt;
    if (method_.dataType == records::kNoteCode) return cases::CaseCreation{records::kNoteCode, records::Json()};
    return cases::CaseCreation{method_.dataType, method_.caseInfo ? method_.caseInfo() : records::Json::object()};
}

bool CaseSaveFlow::standsFor(const cases::KnownCase& record, const cases::CaseSide& side) const {
    if (!page_ || &side != side_.get() || fields_.newCases != side.stretch) return false;
    if (record.caseId() != 0) return record.caseId() == fields_.caseId;
    if (fields_.caseId != 0 || !record.creation()) return false;
    const std::optional<cases::CaseCreation> now = creation();
    return now && *now == *record.creation();
}

cases::KnownCase* CaseSaveFlow::record() const {
    if (!cases_ || !side_ || fields_.newCases != side_->stretch) return nullptr;
    cases::KnownCase* r = fields_.caseId != 0 ? cases_->findKnownCase(fields_.caseId) : record_.data();
    if (!r || !r->holds(side_)) return nullptr;
    record_ = r;
    return r;
}

cases::KnownCase* CaseSaveFlow::ensureRecord(const std::optional<CaseTexts>& base) {
    if (!cases_) return nullptr;
    cases::KnownCase* r = record();
    if (r && standsFor(*r)) return r;
    // A side of another case or chart goes on without the page (its save, if one is on its way).
    if (side_ && side_->working()) left_ = side_;
    if (r) r->leave(side_);
    // After a sign-out the page's side of its case is still what the page last took of it.
    const bool sameStretch = side_ && fields_.newCases == side_->stretch && fields_.caseId != 0 && !r;
    const std::shared_ptr<cases::CaseSide> previous = side_;
    if (!sameStretch) {
        side_ = std::make_shared<cases::CaseSide>();
        side_->base = fields_.caseId != 0 ? base : std::nullopt;
        side_->writerId = writerId();
        side_->stretch = fields_.newCases;
    }
    // A side taken on after a sign-out keeps the texts it sent: the server may hold any of them, and then
    // they are the page's own writes, no clash.
    side_->listsItsCases = reopened_ || method_.dataType == records::kNoteCode;
    side_->questionName = method_.questionName;
    side_->judgementName = method_.judgementName;
    if (fields_.caseId != 0) {
        r = &cases_->knownCase(fields_.caseId);
    } else {
        const std::optional<cases::CaseCreation> c = creation();
        if (!c) return nullptr;
        r = &cases_->newCreation(*c);
        // The same chart's creation sent before (its record dropped with a sign-in that ended): the server
        // may have made its case, and answers the repeated name with it rather than making a second.
        // What it sent under that name is the page's own, whichever try the server kept.
        if (previous && previous != side_ && previous->stretch == fields_.newCases && previous->creation == c &&
            !previous->saveKey.empty()) {
            r->repeatCreation(previous->saveKey);
            side_->ownWrites = previous->ownWrites;
        }
    }
    r->join(this, side_);
    record_ = r;
    return r;
}

bool CaseSaveFlow::inFlight() const {
    // Also a save the page left by a reset: one save of the page's at a time is on its way.
    return (side_ && side_->saving()) || (left_ && left_->saving());
}

bool CaseSaveFlow::save() {
    // While the page asks which texts to keep, the answer is the press.
    if (dialog_ || !cases_) return false;
    // Before the case has come the page shows none of its texts: its own check waits for them, as its press
    // waits for the case.
    if (cases::KnownCase* r = record(); r && standsFor(*r) && side_->working()) {
        if (!awaitingCase_ && !canSend()) return false;
        // Nothing goes at once, but the press stands: it goes when its turn comes, with the texts of then.
        r->press(side_);
        return true;
    }
    if (method_.requireSignIn && !signedInOrPrompt(page_, ctx_)) return false;
    if (gone_ && fields_.caseId != 0) {
        toast(caseGoneText());
        return false;
    }
    if (!awaitingCase_ && !canSend()) return false;
    cases::KnownCase* r = ensureRecord(pageTexts());
    if (!r) {
        toast(noRecordText());
        return false;
    }
    r->press(side_);
    return true;
}

void CaseSaveFlow::adopt(std::int64_t caseId) {
    fields_.caseId = caseId;
    gone_ = false;
    madeHere_ = true;
    if (method_.created) method_.created(caseId);
}

// ---------------------------------------------------------------------------------------------------------
// Choices

ui::ModalDialog* CaseSaveFlow::newDialog(const QString& title, const QString& name, const QString& message) {
    auto* d = ui::openQuestion(page_, ctx_, title, name, message);
    dialog_ = d;
    return d;
}

QString CaseSaveFlow::thisCase() const {
    // A page the user does not see (a tab in the background, a page under another) is asked about over
    // whatever the user sees: the question names its case.
    ui::UserPlace* place = cases_ ? cases_->place() : nullptr;
    cases::KnownCase* r = record();
    if (!place || !r || place->shows(page_)) return QStringLiteral("此案例");
    return QStringLiteral("案例「%1」").arg(r->name());
}

void CaseSaveFlow::askWhichToKeep(const cases::CaseClash& clash) {
    if (dialog_ || !page_) return;
    const bool both = clash.question && clash.judgement;
    const QString names = both ? method_.questionName + QStringLiteral("和") + method_.judgementName
                          : clash.question ? method_.questionName
                                           : method_.judgementName;
    // Closed unanswered, the press ends undecided: the other changes wait on the page for its next 保存.
    const QString message =
        both ? QStringLiteral("%2的%1在别处也改过了。保留本页的，还是采用已保存的？").arg(names, thisCase())
             : QStringLiteral("%2的%1在别处也改过了。%1保留本页的，还是采用已保存的？无论选哪一项，其他修改都会一并保存。")
                   .arg(names, thisCase());
    auto* d = newDialog(QStringLiteral("案例已在别处修改"), QStringLiteral("caseChangedDialog"), message);
    const ColorScheme& s = ctx_.theme().scheme;
    QPointer<CaseSaveFlow> self(this);
    const std::shared_ptr<cases::CaseSide> side = side_;
    auto answered = std::make_shared<bool>(false);
    auto choose = [self, side, answered](cases::ClashChoice choice) {
        return [self, side, answered, choice](ui::ModalDialog& dlg) {
            *answered = true;
            dlg.finish(choice == cases::ClashChoice::KeepPage);
            if (!self) return;
            if (cases::KnownCase* r = self->record(); r && self->side_ == side) r->answer(side, choice);
        };
    };
    d->addAction(takeStoredText(), s.secondary, choose(cases::ClashChoice::TakeStored));
    d->addAction(keepPageText(), s.primary, choose(cases::ClashChoice::KeepPage));
    // Closed without an answer (Escape): the page keeps its texts, and its next 保存 asks again.
    connect(d, &ui::ModalDialog::finished, this, [this, side, answered] {
        dialog_ = nullptr;
        if (*answered) return;
        if (cases::KnownCase* r = record(); r && side_ == side) r->answer(side, std::nullopt);
    });
    d->show();
}

void CaseSaveFlow::withdrawQuestion() {
    // The sign-in it belonged to ended: closed as if unanswered, and the page keeps its texts; the next
    // 保存 starts afresh for whoever is signed in then.
    if (dialog_) dialog_->finish(std::nullopt);
}

void CaseSaveFlow::caseFoundGone() {
    // A page that never had the case shows no chart of it, whatever it heard of the case's texts: there is
    // nothing of it to save anew, and the page says it is gone as its reopen would have.
    if (hadCase()) return askSaveAsNew();
    caseGone();
}

void CaseSaveFlow::askSaveAsNew() {
    if (dialog_ || !page_) return;
    auto* d = newDialog(QStringLiteral("案例已删除"), QStringLiteral("caseDeletedDialog"),
                        QStringLiteral("此案例已在别处删除。是否将本页内容另存为新案例？"));
    const ColorScheme& s = ctx_.theme().scheme;
    QPointer<CaseSaveFlow> self(this);
    connect(d, &ui::ModalDialog::finished, this, [this] { dialog_ = nullptr; });
    d->addAction(QStringLiteral("取消"), s.secondary, [](ui::ModalDialog& dlg) { dlg.finish(false); });
    d->addAction(saveAsNewText(), s.primary, [self](ui::ModalDialog& dlg) {
        dlg.finish(true);
        if (!self || self->inFlight()) return;
        // A case that cannot be recast is saved anew with its record as stored, never with the page's
        // chart; without that record nothing is made.
        if (!self->creation()) return self->toast(noRecordText());
        // The page no longer stands for a listed case: what it saves now is a case of its own.
        auto& f = self->fields_;
        if (cases::KnownCase* r = self->record()) r->leave(self->side_);
        f.caseId = 0;
        f.openedCase.reset();
        self->gone_ = false;
        self->side_.reset();
        self->record_ = nullptr;
        if (cases::KnownCase* r = self->ensureRecord(std::nullopt)) r->press(self->side_);
    });
    d->show();
}

// ---------------------------------------------------------------------------------------------------------
// Reopen

// Deleted where this program did not see it (its list has let the row go): the page says so, once, and
// shows no chart of its own as if it were the case's.
void CaseSaveFlow::caseGone() {
    if (gone_) return;
    gone_ = true;
    fields_.caseRefusal = caseGoneText().toStdString();
    toast(caseGoneText());
    redraw();
}

void CaseSaveFlow::redraw() {
    // A copy: the page's redraw may end the page, and this flow with it.
    const auto shown = reopenShown_;
    if (shown) shown();
}

void CaseSaveFlow::reopen(std::function<std::optional<std::string>(const records::CaseRecord&)> recast,
                          std::function<void()> shown) {
    if (!cases_ || fields_.caseId == 0) return;
    reopened_ = true;
    reopenShown_ = std::move(shown);
    // What the page shows as it opens is what its edits are told from.
    opening_ = pageTexts();
    cases::KnownCase* r = ensureRecord(opening_);
    if (!r) return;
    awaitingCase_ = true;
    const std::uint64_t epoch = fields_.newCases;
    const std::int64_t caseId = fields_.caseId;
    QPointer<CaseSaveFlow> self(this);
    r->reopen([self, epoch, caseId, recast = std::move(recast)](const records::ResponseEnvelope<records::CaseRecord>& e) {
        // Closed, or reset since (重置): the page shows a new chart of its own, which the case must not
        // replace.
        if (!self) return;
        self->awaitingCase_ = false;
        if (!self->page_ || self->fields_.newCases != epoch || self->fields_.caseId != caseId) return;
        self->reopened(e, recast);
    });
}

void CaseSaveFlow::reopened(const records::ResponseEnvelope<records::CaseRecord>& e,
                            const std::function<std::optional<std::string>(const records::CaseRecord&)>& recast) {
    auto& f = fields_;
    if (e.code == cases::BijiController::kCaseGoneCode) return caseGone();
    // On a failure the client has shown why, and the page keeps its start chart.
    if (e.code != 200 || !e.data) return;
    cases::KnownCase* r = record();
    if (!r) return;
    // Texts of a page of this case that closed before they could be stored or asked about: this page takes
    // them, with what that page had taken of the case, as its own edits.
    // A press of this page's own made before the case came goes first; the texts wait for the next page.
    std::shared_ptr<cases::CaseSide> left = side_->working() ? nullptr : r->takeLeftover();
    CaseTexts kept;
    QStringList keptAsTyped;
    if (left) {
        // A text the user typed before the case came is the newest edit of it: it stays, told from what the
        // page's side had of it (what the page showed as it opened, so that the next 保存 asks about it
        // where the case holds another, unless the case's text was that). The restore fills the other.
        const CaseTexts typed = pageTexts();
        const CaseTexts had = side_->base.value_or(opening_);
        kept = left->pressedTexts;
        auto typedOver = [&](std::string CaseTexts::*field, const QString& name) {
            if (typed.*field == had.*field) return;
            const bool changedThere = !left->base || kept.*field != left->base.value().*field;
            if (changedThere && kept.*field != typed.*field) keptAsTyped << name;
            kept.*field = typed.*field;
            if (left->base) left->base.value().*field = had.*field;
        };
        typedOver(&CaseTexts::question, method_.questionName);
        typedOver(&CaseTexts::judgement, method_.judgementName);
        r->leave(side_);
        side_ = left;
        side_->listsItsCases = true;
        side_->writerId = writerId();
        side_->stretch = fields_.newCases;
        r->join(this, side_);
    } else {
        // The case's texts fill the page where the user typed nothing since it opened.
        r->catchUp(side_);
        kept = pageTexts();
    }
    f.openedCase = *e.data;
    f.caseRefusal.clear();
    refusedRecord_.reset();
    QPointer<CaseSaveFlow> self(this);
    if (recast) {
        // A refusal without words still refuses: the page must not pass its chart off as the case's.
        if (auto why = recast(*e.data)) f.caseRefusal = why->empty() ? std::string("案例无法重新排盘") : *why;
    }
    if (!self || !page_) return;
    showTexts(kept);
    if (left) {
        if (cases::KnownCase* now = record()) now->catchUp(side_);
        toast(keptAsTyped.isEmpty() ? cases::KnownCase::restoredText()
                                    : cases::KnownCase::restoredButTypedText(keptAsTyped.join(QStringLiteral("和"))));
    }
    if (f.caseRefused() && e.data->caseInfo.is_object())
        refusedRecord_ = cases::CaseCreation{e.data->dataType, e.data->caseInfo};
    if (f.caseRefused()) toast(QString::fromStdString(f.caseRefusal));
    redraw();
}

}  // namespace norvak::chartkit
