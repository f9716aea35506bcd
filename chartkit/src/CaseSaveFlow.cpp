#include "chartkit/CaseSaveFlow.h"

#include <algorithm>

#include <QLabel>
#include <QUuid>
#include <QWidget>

#include "cases/BijiController.h"
#include "chartkit/ChartPageFrame.h"
#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"

namespace norvak::chartkit {

namespace {

using cases::CaseWriteResult;

// A name no other creation of this or any other run will use.
std::string newSaveKey() { return QUuid::createUuid().toString(QUuid::Id128).toStdString(); }

std::optional<std::int64_t> knownTime(std::int64_t updatedTm) {
    return updatedTm > 0 ? std::optional<std::int64_t>(updatedTm) : std::nullopt;
}

QString savedText() { return QStringLiteral("保存成功"); }

}  // namespace

CaseSaveFlow::CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases,
                           Method method)
    : QObject(page), page_(page), ctx_(ctx), fields_(fields), cases_(cases), method_(std::move(method)) {
    if (cases_) connect(cases_, &cases::BijiController::caseTextsStored, this, &CaseSaveFlow::onStoredElsewhere);
}

void CaseSaveFlow::showTextsIn(ChartPageFrame* frame) { frame_ = frame; }

ui::ModalDialog* CaseSaveFlow::openDialog() const { return dialog_.data(); }

QString CaseSaveFlow::unconfirmedText() { return QStringLiteral("保存失败：服务器未返回案例编号，请稍后再试"); }

void CaseSaveFlow::toast(const QString& text) { ui::showToast(page_, text, method_.toastMs); }

CaseSaveFlow::Texts CaseSaveFlow::pageTexts() const {
    return {method_.question ? method_.question() : std::string(), method_.judgement ? method_.judgement() : std::string()};
}

void CaseSaveFlow::show(const Texts& texts) {
    if (texts == pageTexts()) return;
    if (method_.showTexts)
        method_.showTexts(texts.question, texts.judgement);
    else if (frame_)
        frame_->showNotes(texts.question, texts.judgement);
}

void CaseSaveFlow::announce(const Stored& stored) {
    cases_->announceStoredTexts(
        cases::StoredCaseTexts{stored.caseId, stored.question, stored.judgement, stored.updatedTm, this});
}

std::uint64_t CaseSaveFlow::beginRequest() { return ++lastRequest_; }

bool CaseSaveFlow::isCurrent(std::uint64_t request) {
    if (request < lastAnswered_) return false;
    lastAnswered_ = request;
    return true;
}

bool CaseSaveFlow::save() {
    // While the page asks which texts to keep, the answer is the press.
    if (dialog_ || !cases_) return false;
    if (inFlight_) {
        if (method_.canSend && !method_.canSend()) return false;
        // Nothing goes at once, but the press stands: the reply decides whether anything is left to send.
        pressedAgain_ = true;
        return true;
    }
    if (method_.requireSignIn && !signedInOrPrompt(page_, ctx_)) return false;
    if (method_.canSend && !method_.canSend()) return false;
    sendPress();
    return true;
}

void CaseSaveFlow::sendPress() {
    if (fields_.caseId != 0) {
        if (known(theirs_)) {
            const Stored theirs = *theirs_;
            mergeStored(theirs, MergeCause::Press);
        } else if (!known(base_)) {
            fetchBeforeWriting();
        } else {
            sendUpdate(pageTexts());
        }
    } else if (unconfirmed_) {
        findUnconfirmed(pageTexts());
    } else {
        sendCreation(pageTexts());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Texts stored elsewhere

CaseSaveFlow::Merged CaseSaveFlow::merge(const Stored& theirs) const {
    const Stored* base = known(base_) ? &*base_ : nullptr;
    const Texts mine = pageTexts();
    auto one = [](const std::string& mine, const std::string& stored, const std::string* was, bool& clash) {
        if (mine == stored) return mine;
        if (was && mine == *was) return stored;  // the page left it as it was: the text stored since
        if (was && stored == *was) return mine;  // changed by the page alone
        clash = true;  // changed on both sides, or nobody knows what it was
        return mine;
    };
    Merged m;
    m.texts.question = one(mine.question, theirs.question, base ? &base->question : nullptr, m.questionClashes);
    m.texts.judgement = one(mine.judgement, theirs.judgement, base ? &base->judgement : nullptr, m.judgementClashes);
    return m;
}

void CaseSaveFlow::takeWhatDoesNotClash(const Stored& theirs, const Merged& m) {
    show(m.texts);
    if (!m.clashes()) {
        base_ = theirs;
        theirs_.reset();
        return;
    }
    theirs_ = theirs;
    // A text taken, or left alone, now starts from the stored one: the user's next edit of it is an edit
    // of that text, not a clash with it.
    if (known(base_)) {
        if (!m.questionClashes) base_->question = theirs.question;
        if (!m.judgementClashes) base_->judgement = theirs.judgement;
    }
}

void CaseSaveFlow::mergeStored(const Stored& theirs, MergeCause cause) {
    const Texts before = pageTexts();
    const Merged m = merge(theirs);
    takeWhatDoesNotClash(theirs, m);
    if (cause == MergeCause::News) return;
    if (m.clashes()) {
        pressEnded();
        return askWhichToKeep(theirs, m);
    }
    if (m.texts == Texts{theirs.question, theirs.judgement}) {  // nothing of the page's own left to store
        pressEnded();
        return toast(m.texts != before ? tookStoredText() : savedText());
    }
    sendUpdate(m.texts, cause == MergeCause::Refusal ? UpdateTry::AfterRefusal : UpdateTry::First);
}

void CaseSaveFlow::onStoredElsewhere(const cases::StoredCaseTexts& texts) {
    if (texts.origin == this || fields_.caseId == 0 || texts.caseId != fields_.caseId) return;
    const Stored theirs{texts.caseId, texts.wenShi, texts.duanYu, texts.updatedTm};
    // Without the case as it was (its reopen still on its way, or failed), nothing tells what the page
    // changed: the texts wait for the next 保存, and a reopen that arrives brings them anyway. An open
    // choice is answered first; the texts are merged after it.
    if (!known(base_) || dialog_) {
        theirs_ = theirs;
        return;
    }
    if (base_->updatedTm && theirs.updatedTm && *theirs.updatedTm <= *base_->updatedTm) return;  // older news
    mergeStored(theirs, MergeCause::News);
}

// ---------------------------------------------------------------------------------------------------------
// Updates

void CaseSaveFlow::sendUpdate(const Texts& texts, UpdateTry attempt) {
    const std::int64_t caseId = fields_.caseId;
    auto body = cases::BijiController::caseUpdateBody(caseId, texts.question, texts.judgement);
    if (known(base_) && base_->updatedTm) body[records::kUpdatedTmKey] = *base_->updatedTm;
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    // The case list outlives the page; `self` tells whether the page (and so this flow) is still there.
    QPointer<CaseSaveFlow> self(this);
    cases_->updateCase(body, [self, request, caseId, texts, attempt](const CaseWriteResult& w) {
        if (!self || !self->page_ || !self->isCurrent(request)) return;
        self->inFlight_ = false;
        const bool same = self->fields_.caseId == caseId;  // not reset in the meantime
        switch (w.kind) {
            case CaseWriteResult::Kind::Saved:
                return self->onUpdateStored(Stored{caseId, texts.question, texts.judgement, w.updatedTm}, w.msg);
            case CaseWriteResult::Kind::Failed:
                // Perhaps stored all the same: if the server is found to hold these texts, they are the page's own.
                if (same) self->unsure_ = Stored{caseId, texts.question, texts.judgement, std::nullopt};
                return self->pressEnded();
            case CaseWriteResult::Kind::Missing:
                self->pressEnded();
                if (same) self->askSaveAsNew();
                return;
            case CaseWriteResult::Kind::ChangedElsewhere:
                if (!same || !w.current || w.current->caseId != caseId) {
                    self->pressEnded();
                    return self->toast(QString::fromStdString(w.msg));
                }
                return self->onUpdateRefused(
                    Stored{caseId, w.current->wenShi, w.current->duanYu, knownTime(w.current->updatedTm)}, w.msg, attempt);
        }
    });
}

void CaseSaveFlow::onUpdateStored(const Stored& stored, const std::string& msg) {
    unsure_.reset();
    // Only the entry the page was opened from is patched, with the texts the server now holds; a page that
    // was never in the list (a tab host's chart) leaves the list alone.
    auto& f = fields_;
    if (f.isNavigated && f.openedCase && f.openedCase->caseId == stored.caseId) {
        f.openedCase->wenShi = stored.question;
        f.openedCase->duanYu = stored.judgement;
        if (stored.updatedTm) f.openedCase->updatedTm = *stored.updatedTm;
        cases_->replaceCaseAt(int(f.caseListIndex), *f.openedCase);
    }
    announce(stored);
    if (f.caseId != stored.caseId) {  // the page stands for another case now
        pressEnded();
        return toast(QString::fromStdString(msg));
    }
    pressDone(stored, QString::fromStdString(msg));
}

void CaseSaveFlow::onUpdateRefused(const Stored& theirs, const std::string& msg, UpdateTry attempt) {
    if (known(unsure_) && unsure_->question == theirs.question && unsure_->judgement == theirs.judgement) {
        // The page's own earlier update, whose reply never came, was stored.
        base_ = theirs;
        announce(theirs);
    }
    unsure_.reset();
    // Merged and sent again once per press: a case that keeps changing waits for the next one.
    if (attempt == UpdateTry::AfterRefusal) {
        theirs_ = theirs;
        pressEnded();
        return toast(QString::fromStdString(msg));
    }
    mergeStored(theirs, MergeCause::Refusal);
}

void CaseSaveFlow::pressDone(const Stored& stored, const QString& msg) {
    base_ = stored;
    const Texts now = pageTexts();
    if (now == Texts{stored.question, stored.judgement}) {
        pressEnded();
        return toast(msg);
    }
    if (pressedAgain_) {
        // Pressed again while this was on its way, with texts edited since: they are the press's.
        pressEnded();
        if (method_.canSend && !method_.canSend()) return;
        return sendPress();
    }
    // Edited after the press and not pressed again: what the page shows is not what was stored.
    toast(editedSinceText());
}

// A page that never had the case from the server (its reopen failed) knows no version to write over: it
// fetches the case and merges with it first, so that it never writes over a text it has not seen.
void CaseSaveFlow::fetchBeforeWriting() {
    const std::int64_t caseId = fields_.caseId;
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    QPointer<CaseSaveFlow> self(this);
    cases_->getCaseById(caseId, [self, request, caseId](const records::ResponseEnvelope<records::CaseRecord>& e) {
        if (!self || !self->page_ || !self->isCurrent(request)) return;
        self->inFlight_ = false;
        // On a failure the client has shown why; the next 保存 fetches again.
        if (e.code != 200 || !e.data || e.data->caseId != caseId || self->fields_.caseId != caseId)
            return self->pressEnded();
        // A reopen that arrived meanwhile gave the page a version after all: merged over it as usual.
        self->mergeStored(Stored{caseId, e.data->wenShi, e.data->duanYu, knownTime(e.data->updatedTm)},
                          MergeCause::Press);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Creations

std::optional<CaseSaveFlow::Creation> CaseSaveFlow::creationRecord() const {
    if (fields_.caseRefused()) return refusedRecord_;
    if (method_.dataType == records::kNoteCode) return Creation{records::kNoteCode, records::Json()};
    return Creation{method_.dataType, method_.caseInfo ? method_.caseInfo() : records::Json::object()};
}

bool CaseSaveFlow::adopt(std::int64_t caseId) {
    fields_.caseId = caseId;
    pending_.reset();
    QPointer<CaseSaveFlow> self(this);
    if (method_.created) method_.created(caseId);
    return self && page_;
}

void CaseSaveFlow::sendCreation(const Texts& texts) {
    const std::optional<Creation> record = creationRecord();
    if (!record) {
        pressEnded();
        return toast(noRecordText());
    }
    records::Json body = record->dataType == records::kNoteCode
                             ? cases::BijiController::noteSaveBody(texts.question, texts.judgement)
                             : cases::BijiController::caseSaveBody(record->dataType, texts.question,
                                                                   texts.judgement, record->caseInfo);
    // The same chart keeps the name of its creation until one succeeds: a retry after a time-out, when
    // the server may have stored the case, is then answered with that case.
    if (!pending_ || !(pending_->creation == *record)) pending_ = Pending{newSaveKey(), *record, {}};
    if (std::find(pending_->tries.begin(), pending_->tries.end(), texts) == pending_->tries.end())
        pending_->tries.push_back(texts);
    body[records::kSaveKeyKey] = pending_->saveKey;
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    QPointer<CaseSaveFlow> self(this);
    cases_->insertCase(body, [self, request, texts, creation = *record](const CaseWriteResult& w) {
        if (!self || !self->page_ || !self->isCurrent(request)) return;
        self->inFlight_ = false;
        switch (w.kind) {
            case CaseWriteResult::Kind::Failed:
            case CaseWriteResult::Kind::Missing:
                // Refused or unanswered: the client has shown why, and the next 保存 repeats this creation.
                return self->pressEnded();
            case CaseWriteResult::Kind::ChangedElsewhere:
                if (!w.current) return self->pressEnded();
                return self->onCreationFoundStored(*w.current, creation, w.msg);
            case CaseWriteResult::Kind::Saved:
                if (!w.data || *w.data <= 0) {
                    // Not listed and not known by id, yet perhaps stored: the texts stay, and the next 保存
                    // looks for it before it creates anything.
                    self->unconfirmed_ = Unconfirmed{texts, creation};
                    self->pressEnded();
                    return self->toast(unconfirmedText());
                }
                return self->onCreated(Stored{*w.data, texts.question, texts.judgement, w.updatedTm}, w.msg);
        }
    });
}

void CaseSaveFlow::onCreated(const Stored& stored, const std::string& msg) {
    if (!adopt(stored.caseId)) return;
    pressDone(stored, QString::fromStdString(msg));
}

// A repeat of a creation that the server had already made, and whose case is not what this try carries:
// an earlier try of the page's, held on its way, or the case changed since.
void CaseSaveFlow::onCreationFoundStored(const records::CaseRecord& stored, const Creation& sent,
                                         const std::string& msg) {
    if (stored.caseId <= 0 || stored.dataType != sent.dataType) {
        pressEnded();
        return toast(QString::fromStdString(msg));
    }
    const Texts storedTexts{stored.wenShi, stored.duanYu};
    const bool ownTry = pending_ && std::find(pending_->tries.begin(), pending_->tries.end(), storedTexts) !=
                                       pending_->tries.end();
    const Stored theirs{stored.caseId, stored.wenShi, stored.duanYu, knownTime(stored.updatedTm)};
    if (!adopt(stored.caseId)) return;
    if (ownTry) {
        // Texts of one of the page's own tries: the case is the page's, as that try left it, and what the
        // page shows now goes over it with this press.
        base_ = theirs;
        if (pageTexts() == storedTexts) {
            pressEnded();
            return toast(savedText());
        }
        return sendUpdate(pageTexts());
    }
    // Changed since by someone else: what the page stored first is not known, so every text that differs
    // is the user's call.
    base_.reset();
    mergeStored(theirs, MergeCause::Press);
}

void CaseSaveFlow::findUnconfirmed(const Texts& texts) {
    records::CaseListQuery query;
    query.createdTm = cases_->createdTm();
    query.dataType = unconfirmed_->creation.dataType;
    query.wenShi = unconfirmed_->texts.question;
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    QPointer<CaseSaveFlow> self(this);
    cases_->lookUpCases(query, [self, request, texts](const records::ResponseEnvelope<records::CasePage>& e) {
        if (!self || !self->page_ || !self->isCurrent(request)) return;
        self->inFlight_ = false;
        // On a failure the client has shown why; the next 保存 looks again.
        if (e.code != 200 || !e.data || !self->unconfirmed_) return self->pressEnded();
        const Unconfirmed u = *self->unconfirmed_;
        const records::CaseRecord* found = nullptr;
        for (const auto& r : e.data->list)
            if (r.dataType == u.creation.dataType && r.wenShi == u.texts.question && r.duanYu == u.texts.judgement &&
                r.caseInfo == u.creation.caseInfo && (!found || r.caseId > found->caseId))
                found = &r;
        self->unconfirmed_.reset();
        if (!found || found->caseId <= 0) return self->sendCreation(texts);
        // The earlier creation was stored after all: this 保存 updates that case, as it was stored.
        const Stored stored{found->caseId, found->wenShi, found->duanYu, knownTime(found->updatedTm)};
        if (!self->adopt(stored.caseId)) return;
        self->base_ = stored;
        self->sendUpdate(texts);
    });
}

// ---------------------------------------------------------------------------------------------------------
// Choices

ui::ModalDialog* CaseSaveFlow::newDialog(const QString& title, const QString& name, const QString& message) {
    auto* d = new ui::ModalDialog(page_, ctx_, title, true);
    d->setObjectName(name);
    d->addMessage(message)->setObjectName(name + QStringLiteral("Message"));
    dialog_ = d;
    // The choice is made when the dialog closes, not when it is deleted later.
    connect(d, &ui::ModalDialog::finished, this, [this] {
        dialog_ = nullptr;
        question_.reset();
    });
    return d;
}

void CaseSaveFlow::askWhichToKeep(const Stored& theirs, const Merged& m) {
    if (dialog_ || !page_) return;
    const bool both = m.questionClashes && m.judgementClashes;
    const QString names = both ? method_.questionName + QStringLiteral("和") + method_.judgementName
                               : m.questionClashes ? method_.questionName : method_.judgementName;
    const QString message =
        both ? QStringLiteral("此案例的%1在别处也改过了。保留本页的，还是采用已保存的？").arg(names)
             : QStringLiteral("此案例的%1在别处也改过了。%1保留本页的，还是采用已保存的？其他修改都会保留。").arg(names);
    auto* d = newDialog(QStringLiteral("案例已在别处修改"), QStringLiteral("caseChangedDialog"), message);
    question_ = Question{theirs, m};
    const ColorScheme& s = ctx_.theme().scheme;
    QPointer<CaseSaveFlow> self(this);
    auto choose = [self](Choice choice) {
        return [self, choice](ui::ModalDialog& dlg) {
            const std::optional<Question> asked = self ? self->question_ : std::nullopt;
            dlg.finish(choice == Choice::KeepPage);
            if (self && asked) self->answer(*asked, choice);
        };
    };
    d->addAction(takeStoredText(), s.secondary, choose(Choice::TakeStored));
    d->addAction(keepPageText(), s.primary, choose(Choice::KeepPage));
    d->show();
}

void CaseSaveFlow::answer(const Question& asked, Choice choice) {
    if (!known(asked.theirs)) return;
    // What clashes with nothing is on the page since the question opened; the answer settles the rest.
    Texts kept = pageTexts();
    if (choice == Choice::TakeStored) {
        if (asked.merged.questionClashes) kept.question = asked.theirs.question;
        if (asked.merged.judgementClashes) kept.judgement = asked.theirs.judgement;
    }
    show(kept);
    // Stored again while the question was open: the answer is merged over that, as a press.
    std::optional<Stored> newer;
    if (known(theirs_)) {
        const Stored& t = *theirs_;
        const bool later = t.updatedTm && asked.theirs.updatedTm
                               ? *t.updatedTm > *asked.theirs.updatedTm
                               : (t.question != asked.theirs.question || t.judgement != asked.theirs.judgement);
        if (later) newer = t;
    }
    // Written over the case as it is stored now, which the user has seen differ.
    base_ = asked.theirs;
    theirs_.reset();
    if (newer) return mergeStored(*newer, MergeCause::Press);
    if (kept == Texts{asked.theirs.question, asked.theirs.judgement}) return toast(tookStoredText());
    sendUpdate(kept);
}

void CaseSaveFlow::askSaveAsNew() {
    if (dialog_ || !page_) return;
    auto* d = newDialog(QStringLiteral("案例已删除"), QStringLiteral("caseDeletedDialog"),
                        QStringLiteral("此案例已在别处删除。是否将本页内容另存为新案例？"));
    const ColorScheme& s = ctx_.theme().scheme;
    QPointer<CaseSaveFlow> self(this);
    d->addAction(QStringLiteral("取消"), s.secondary, [](ui::ModalDialog& dlg) { dlg.finish(false); });
    d->addAction(saveAsNewText(), s.primary, [self](ui::ModalDialog& dlg) {
        dlg.finish(true);
        if (!self || self->inFlight_) return;
        // A case that cannot be recast is saved anew with its record as stored, never with the page's
        // chart, which is of another moment; without that record nothing is made.
        if (!self->creationRecord()) return self->toast(noRecordText());
        // The page no longer stands for a listed case: what it saves now is a case of its own.
        auto& f = self->fields_;
        f.caseId = 0;
        f.openedCase.reset();
        self->base_.reset();
        self->theirs_.reset();
        self->unsure_.reset();
        self->pending_.reset();
        self->unconfirmed_.reset();
        self->sendCreation(self->pageTexts());
    });
    d->show();
}

// ---------------------------------------------------------------------------------------------------------
// Reopen

void CaseSaveFlow::reopen(std::function<std::optional<std::string>(const records::CaseRecord&)> recast,
                          std::function<void()> shown) {
    if (!cases_ || fields_.caseId == 0) return;
    QPointer<CaseSaveFlow> self(this);
    cases_->getCaseById(fields_.caseId, [self, recast = std::move(recast), shown = std::move(shown)](
                                            const records::ResponseEnvelope<records::CaseRecord>& e) {
        if (!self || !self->page_) return;  // the page closed while the case was on its way
        // On a failure the client has shown why, and the page keeps its start chart.
        if (e.code != 200 || !e.data) return;
        auto& f = self->fields_;
        f.openedCase = *e.data;
        f.caseRefusal.clear();
        self->refusedRecord_.reset();
        self->base_ = Stored{f.caseId, e.data->wenShi, e.data->duanYu, knownTime(e.data->updatedTm)};
        self->theirs_.reset();
        self->unsure_.reset();
        if (recast) {
            // A refusal without words still refuses: the page must not pass its chart off as the case's.
            if (auto why = recast(*e.data)) f.caseRefusal = why->empty() ? std::string("案例无法重新排盘") : *why;
        }
        if (!self || !self->page_) return;
        if (f.caseRefused() && e.data->caseInfo.is_object())
            self->refusedRecord_ = Creation{e.data->dataType, e.data->caseInfo};
        if (f.caseRefused()) self->toast(QString::fromStdString(f.caseRefusal));
        if (shown) shown();
    });
}

}  // namespace norvak::chartkit
