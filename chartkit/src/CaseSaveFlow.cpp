#include "chartkit/CaseSaveFlow.h"

#include <algorithm>

#include <QDateTime>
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

bool CaseSaveFlow::answered(std::uint64_t request) {
    if (!page_ || request < lastAnswered_) return false;
    lastAnswered_ = request;
    inFlight_ = false;
    return true;
}

bool CaseSaveFlow::later(const Stored& s, const Stored& than) {
    if (s.updatedTm && than.updatedTm) return *s.updatedTm > *than.updatedTm;
    return s.question != than.question || s.judgement != than.judgement;
}

void CaseSaveFlow::advanceBase(const Stored& s) {
    if (known(base_) && base_->updatedTm && s.updatedTm && *s.updatedTm < *base_->updatedTm) return;
    base_ = s;
    ownWrites_.clear();
}

CaseSaveFlow::Sent CaseSaveFlow::sentNow(std::optional<Creation> creation) const {
    return Sent{fields_.caseId, fields_.newCases, std::move(creation)};
}

bool CaseSaveFlow::stillFor(const Sent& sent) const {
    if (fields_.newCases != sent.newCases || fields_.caseId != sent.caseId) return false;
    if (!sent.creation) return true;
    const std::optional<Creation> now = creationRecord();
    return now && *now == *sent.creation;
}

bool CaseSaveFlow::ownWrite(const Stored& s) const {
    return known(s) && std::find(ownWrites_.begin(), ownWrites_.end(), s.texts()) != ownWrites_.end();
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
    if (gone_ && fields_.caseId != 0) {
        toast(caseGoneText());
        return false;
    }
    if (method_.canSend && !method_.canSend()) return false;
    sendPress();
    return true;
}

void CaseSaveFlow::sendPress() {
    // A press goes from the newest version the page heard of.
    takeHeldNews();
    // What a creation before the last reset left behind is of another chart's case.
    if (unconfirmed_ && unconfirmed_->newCases != fields_.newCases) unconfirmed_.reset();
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
    const Texts storedTexts = theirs.texts();
    // A stored text that the page itself sent (a write whose answer it never had, the other text stored
    // since by someone else) is the page's own: the page's text of now follows it, and nothing is asked.
    auto own = [this](std::string Texts::*field, const std::string& stored, const std::string* was) {
        if (was && stored == *was) return false;
        return std::any_of(ownWrites_.begin(), ownWrites_.end(), [&](const Texts& w) { return w.*field == stored; });
    };
    auto one = [&](std::string Texts::*field, const std::string* was, bool& clash) {
        const std::string& m = mine.*field;
        const std::string& stored = storedTexts.*field;
        if (m == stored) return m;
        if (own(field, stored, was)) return m;
        if (was && m == *was) return stored;  // the page left it as it was: the text stored since
        if (was && stored == *was) return m;  // changed by the page alone
        clash = true;  // changed on both sides, or nobody knows what it was
        return m;
    };
    Merged m;
    m.texts.question = one(&Texts::question, base ? &base->question : nullptr, m.questionClashes);
    m.texts.judgement = one(&Texts::judgement, base ? &base->judgement : nullptr, m.judgementClashes);
    return m;
}

CaseSaveFlow::Stored CaseSaveFlow::withHeldNews(Stored s) {
    if (known(news_)) {
        if (later(*news_, s)) s = *news_;
        news_.reset();
    }
    return s;
}

void CaseSaveFlow::takeWhatDoesNotClash(const Stored& theirs, const Merged& m) {
    show(m.texts);
    if (!m.clashes()) {
        advanceBase(theirs);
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

void CaseSaveFlow::mergeStored(const Stored& answered, MergeCause cause) {
    // A version older than the one the page knows (a fetch or a refusal overtaken by a reopen or news) is
    // not merged: the page goes on from the newest it knows, and a clash it holds is still the question.
    Stored theirs = answered;
    if (known(base_) && base_->updatedTm && theirs.updatedTm && *theirs.updatedTm < *base_->updatedTm)
        theirs = known(theirs_) && later(*theirs_, *base_) ? *theirs_ : *base_;
    const Texts before = pageTexts();
    const Merged m = merge(theirs);
    takeWhatDoesNotClash(theirs, m);
    if (cause == MergeCause::News) return;
    if (m.clashes()) {
        pressEnded();
        return askWhichToKeep(theirs, m);
    }
    if (m.texts == theirs.texts()) {  // nothing of the page's own left to store
        pressEnded();
        return toast(m.texts != before ? tookStoredText() : savedText());
    }
    sendUpdate(m.texts, cause == MergeCause::Refusal ? UpdateTry::AfterRefusal : UpdateTry::First);
}

void CaseSaveFlow::onStoredElsewhere(const cases::StoredCaseTexts& texts) {
    if (texts.origin == this || fields_.caseId == 0 || texts.caseId != fields_.caseId) return;
    const Stored theirs{texts.caseId, texts.wenShi, texts.duanYu, texts.updatedTm};
    if (known(base_) && base_->updatedTm && theirs.updatedTm && *theirs.updatedTm <= *base_->updatedTm) return;
    if (known(news_) && news_->updatedTm && theirs.updatedTm && *theirs.updatedTm <= *news_->updatedTm) return;
    // Without the case as it was (its reopen still on its way, or failed), nothing tells what the page
    // changed; while the page's own request is on its way, its outcome is the version the news is merged
    // over (the page's own write may be the one the news was written over); an open choice is answered
    // first. The news waits for each of them.
    if (!known(base_) || dialog_ || inFlight_) {
        news_ = theirs;
        return;
    }
    mergeStored(theirs, MergeCause::News);
}

void CaseSaveFlow::takeHeldNews() {
    if (!known(news_) || !known(base_) || dialog_ || inFlight_) return;
    const Stored news = *news_;
    news_.reset();
    if (later(news, *base_)) mergeStored(news, MergeCause::News);
}

// ---------------------------------------------------------------------------------------------------------
// Updates

void CaseSaveFlow::sendUpdate(const Texts& texts, UpdateTry attempt) {
    const Sent sent = sentNow();
    const std::int64_t caseId = sent.caseId;
    auto body = cases::BijiController::caseUpdateBody(caseId, texts.question, texts.judgement);
    if (known(base_) && base_->updatedTm) body[records::kUpdatedTmKey] = *base_->updatedTm;
    if (std::find(ownWrites_.begin(), ownWrites_.end(), texts) == ownWrites_.end()) ownWrites_.push_back(texts);
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    // The case list outlives the page; `self` tells whether the page (and so this flow) is still there.
    QPointer<CaseSaveFlow> self(this);
    cases::BijiController* cases = cases_;
    cases_->updateCase(body, [self, cases, request, sent, texts, attempt](const CaseWriteResult& w) {
        // What the server now holds reaches the list and the other pages whatever became of this one.
        const std::optional<Stored> stored =
            w.kind == CaseWriteResult::Kind::Saved
                ? std::optional<Stored>(Stored{sent.caseId, texts.question, texts.judgement, w.updatedTm})
                : std::nullopt;
        if (stored)
            cases->announceStoredTexts(cases::StoredCaseTexts{stored->caseId, stored->question, stored->judgement,
                                                              stored->updatedTm, self.data()});
        if (!self || !self->answered(request)) return;
        const bool same = self->stillFor(sent);
        switch (w.kind) {
            case CaseWriteResult::Kind::Saved:
                if (!same) return self->forOtherChart(earlierChartSavedText());
                return self->onUpdateStored(*stored, w.msg);
            case CaseWriteResult::Kind::Failed:
                // Perhaps stored all the same: if the server is found to hold these texts, they are the
                // page's own (they stay among its writes).
                self->pressEnded();
                return self->takeHeldNews();
            case CaseWriteResult::Kind::Missing:
                if (!same) return self->forOtherChart(QString());
                self->pressEnded();
                return self->askSaveAsNew();
            case CaseWriteResult::Kind::ChangedElsewhere:
                if (!same || !w.current || w.current->caseId != sent.caseId) {
                    if (!same) return self->forOtherChart(QString::fromStdString(w.msg));
                    self->pressEnded();
                    return self->toast(QString::fromStdString(w.msg));
                }
                return self->onUpdateRefused(
                    Stored{sent.caseId, w.current->wenShi, w.current->duanYu, knownTime(w.current->updatedTm)}, texts,
                    w.msg, attempt);
        }
    });
}

void CaseSaveFlow::forOtherChart(const QString& toastText) {
    if (!toastText.isEmpty()) toast(toastText);
    if (!pressedAgain_) return takeHeldNews();
    sendRemembered();
}

void CaseSaveFlow::sendRemembered() {
    pressEnded();
    if (method_.canSend && !method_.canSend()) return;
    sendPress();
}

void CaseSaveFlow::onUpdateStored(const Stored& stored, const std::string& msg) {
    // The page's own copy of the case it was opened with follows what the server holds.
    auto& f = fields_;
    if (f.openedCase && f.openedCase->caseId == stored.caseId &&
        (!stored.updatedTm || *stored.updatedTm >= f.openedCase->updatedTm)) {
        f.openedCase->wenShi = stored.question;
        f.openedCase->duanYu = stored.judgement;
        if (stored.updatedTm) f.openedCase->updatedTm = *stored.updatedTm;
    }
    pressDone(stored, QString::fromStdString(msg));
}

void CaseSaveFlow::onUpdateRefused(const Stored& theirs, const Texts& sent, const std::string& msg,
                                   UpdateTry attempt) {
    // The very texts this request carried: the server stored them from an earlier copy of the request (its
    // answer lost, the copy repeated by the network) and refused the repeat. That is this save, stored.
    if (theirs.texts() == sent) {
        announce(theirs);
        return pressDone(theirs, savedText());
    }
    if (ownWrite(theirs)) {
        // An earlier update of the page's, whose reply never came, was stored.
        advanceBase(theirs);
        announce(theirs);
    }
    // Another page's news heard while this was on its way may be newer still: the page goes on from the
    // newest version it knows of, never an older one.
    const Stored current = withHeldNews(theirs);
    // Merged and sent again once per press: a case that keeps changing waits for the next one.
    if (attempt == UpdateTry::AfterRefusal) {
        if (!known(base_) || later(current, *base_)) theirs_ = current;
        pressEnded();
        return toast(QString::fromStdString(msg));
    }
    mergeStored(current, MergeCause::Refusal);
}

void CaseSaveFlow::pressDone(const Stored& stored, const QString& msg) {
    advanceBase(stored);
    // News heard while the request was on its way is merged over its outcome: what the page shows now is
    // what the server holds, unless a text clashes or the page changed since its press.
    const Texts before = pageTexts();
    takeHeldNews();
    const Texts now = pageTexts();
    if (!known(theirs_) && known(base_) && now == base_->texts()) {
        pressEnded();
        return toast(now != before ? tookStoredText() : msg);
    }
    // Pressed again while this was on its way, with texts edited since: they are the press's.
    if (pressedAgain_) return sendRemembered();
    // Edited after the press and not pressed again: what the page shows is not what was stored.
    toast(editedSinceText());
}

// A page that never had the case from the server (its reopen failed) knows no version to write over: it
// fetches the case and merges with it first, so that it never writes over a text it has not seen.
void CaseSaveFlow::fetchBeforeWriting() {
    const Sent sent = sentNow();
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    QPointer<CaseSaveFlow> self(this);
    cases_->getCaseById(sent.caseId, [self, request, sent](const records::ResponseEnvelope<records::CaseRecord>& e) {
        if (!self || !self->answered(request)) return;
        if (!self->stillFor(sent)) return self->forOtherChart(QString());
        if (e.code == cases::BijiController::kCaseGoneCode) {
            self->pressEnded();
            // A page that never had the case shows no chart or texts of it: there is nothing of it to save
            // anew, and the page says it is gone as its reopen would have.
            if (!self->fields_.openedCase) return self->caseGone();
            return self->askSaveAsNew();
        }
        // On a failure the client has shown why; the next 保存 fetches again.
        if (e.code != 200 || !e.data || e.data->caseId != sent.caseId) {
            self->pressEnded();
            return self->takeHeldNews();
        }
        // A reopen that arrived meanwhile gave the page a version after all: merged over it as usual, and
        // news newer than the fetched case goes in its place.
        self->mergeStored(
            self->withHeldNews(Stored{sent.caseId, e.data->wenShi, e.data->duanYu, knownTime(e.data->updatedTm)}),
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

bool CaseSaveFlow::listsItsCases() const {
    return reopened_ || method_.dataType == records::kNoteCode;
}

bool CaseSaveFlow::adopt(std::int64_t caseId) {
    fields_.caseId = caseId;
    pending_.reset();
    ownWrites_.clear();
    gone_ = false;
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
    // the server may have stored the case, is then answered with that case. A reset starts a new case even
    // for the same chart.
    if (!pending_ || !(pending_->creation == *record) || pending_->newCases != fields_.newCases)
        pending_ = Pending{newSaveKey(), *record, fields_.newCases, {}};
    if (std::find(pending_->tries.begin(), pending_->tries.end(), texts) == pending_->tries.end())
        pending_->tries.push_back(texts);
    body[records::kSaveKeyKey] = pending_->saveKey;
    inFlight_ = true;
    const std::uint64_t request = beginRequest();
    const Sent sent = sentNow(*record);
    // A case made by a page opened from the list (saved anew, a new note) belongs in the list at once,
    // whatever becomes of the page.
    const bool listed = listsItsCases();
    QPointer<CaseSaveFlow> self(this);
    cases::BijiController* cases = cases_;
    cases_->insertCase(body, [self, cases, request, texts, sent, listed](const CaseWriteResult& w) {
        const bool made = w.kind == CaseWriteResult::Kind::Saved && w.data && *w.data > 0;
        if (made && listed) {
            records::CaseRecord r;
            r.caseId = *w.data;
            r.dataType = sent.creation->dataType;
            r.wenShi = texts.question;
            r.duanYu = texts.judgement;
            r.caseInfo = sent.creation->caseInfo;
            r.createdTm = QDateTime::currentMSecsSinceEpoch();
            r.updatedTm = w.updatedTm.value_or(0);
            cases->listNewCase(r);
        }
        if (!self || !self->answered(request)) return;
        // Sent for a chart the page no longer shows: the case is that chart's, never the page's of now.
        if (!self->stillFor(sent)) {
            if (self->pending_ && self->pending_->newCases == sent.newCases &&
                self->pending_->creation == *sent.creation && made)
                self->pending_.reset();
            return self->forOtherChart(made ? earlierChartSavedText() : QString());
        }
        switch (w.kind) {
            case CaseWriteResult::Kind::Failed:
            case CaseWriteResult::Kind::Missing:
                // Refused or unanswered: the client has shown why, and the next 保存 repeats this creation.
                return self->pressEnded();
            case CaseWriteResult::Kind::ChangedElsewhere:
                if (!w.current) return self->pressEnded();
                return self->onCreationFoundStored(*w.current, *sent.creation, w.msg);
            case CaseWriteResult::Kind::Saved:
                if (!made) {
                    // Not listed and not known by id, yet perhaps stored: the texts stay, and the next 保存
                    // looks for it before it creates anything.
                    self->unconfirmed_ = Unconfirmed{texts, *sent.creation, sent.newCases};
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
    if (listsItsCases()) cases_->listNewCase(stored);
    const std::vector<Texts> tries = pending_ ? pending_->tries : std::vector<Texts>{};
    if (!adopt(stored.caseId)) return;
    // Every text the page sent under this name may be what the server kept: a stored text among them is
    // the page's own, never a question.
    ownWrites_ = tries;
    if (ownTry) {
        // Texts of one of the page's own tries: the case is the page's, as that try left it, and what the
        // page shows now goes over it with this press.
        advanceBase(theirs);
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
    const Sent sent = sentNow(unconfirmed_->creation);
    QPointer<CaseSaveFlow> self(this);
    cases_->lookUpCases(query, [self, request, texts, sent](const records::ResponseEnvelope<records::CasePage>& e) {
        if (!self || !self->answered(request)) return;
        // The page reset or recast since: what it looks for is another chart's case.
        if (!self->stillFor(sent)) {
            self->unconfirmed_.reset();
            return self->forOtherChart(QString());
        }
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
        if (self->listsItsCases()) self->cases_->listNewCase(*found);
        if (!self->adopt(stored.caseId)) return;
        self->advanceBase(stored);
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
        // Closed without an answer (Escape): news held while it was open is merged now. An answer merges
        // it itself, over what it keeps.
        if (!answering_) takeHeldNews();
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
            if (self) self->answering_ = true;
            dlg.finish(choice == Choice::KeepPage);
            if (!self) return;
            self->answering_ = false;
            if (asked) self->answer(*asked, choice);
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
    if (known(news_) && later(*news_, asked.theirs)) newer = news_;
    news_.reset();
    // Written over the case as it is stored now, which the user has seen differ.
    advanceBase(asked.theirs);
    theirs_.reset();
    if (newer) return mergeStored(*newer, MergeCause::Press);
    if (kept == asked.theirs.texts()) return toast(tookStoredText());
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
        self->news_.reset();
        self->ownWrites_.clear();
        self->gone_ = false;
        self->pending_.reset();
        self->unconfirmed_.reset();
        self->sendCreation(self->pageTexts());
    });
    d->show();
}

// ---------------------------------------------------------------------------------------------------------
// Reopen

// Deleted where this program did not see it (its list has let the row go): the page says so and shows no
// chart of its own as if it were the case's.
void CaseSaveFlow::caseGone() {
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
    startTexts_ = pageTexts();
    const Sent sent = sentNow();
    QPointer<CaseSaveFlow> self(this);
    cases_->getCaseById(fields_.caseId, [self, sent, recast = std::move(recast)](
                                            const records::ResponseEnvelope<records::CaseRecord>& e) {
        if (!self || !self->page_) return;  // the page closed while the case was on its way
        // Reset since (重置): the page shows a new chart of its own, which the case must not replace.
        if (!self->stillFor(sent)) return;
        auto& f = self->fields_;
        if (e.code == cases::BijiController::kCaseGoneCode) return self->caseGone();
        // On a failure the client has shown why, and the page keeps its start chart.
        if (e.code != 200 || !e.data) return;
        const Stored fetched{f.caseId, e.data->wenShi, e.data->duanYu, knownTime(e.data->updatedTm)};
        // A page that came to know the case before this answer (a 保存 that fetched it first, a save of its
        // own), or that asks about it now, keeps its texts: they are newer than these, merged with them
        // already, or what the open question is about. The case as fetched is then news to merge.
        const bool knewCase = self->known(self->base_) || self->dialog_;
        const Texts kept = self->pageTexts();
        f.openedCase = *e.data;
        f.caseRefusal.clear();
        self->refusedRecord_.reset();
        if (recast) {
            // A refusal without words still refuses: the page must not pass its chart off as the case's.
            if (auto why = recast(*e.data)) f.caseRefusal = why->empty() ? std::string("案例无法重新排盘") : *why;
        }
        if (!self || !self->page_) return;
        if (knewCase) {
            self->show(kept);
            // A later version than the page knows is news, merged as any other.
            const bool newer = !self->known(self->base_) || later(fetched, *self->base_);
            if (newer && !(self->known(self->news_) && !later(fetched, *self->news_))) self->news_ = fetched;
        } else {
            // The case's texts fill the page, except where the user typed before they came: that text stays,
            // and as it was typed without the case's in view, the next 保存 asks about it.
            const Texts& start = self->startTexts_;
            Stored base = fetched;
            Texts shownTexts = fetched.texts();
            bool typed = false;
            if (kept.question != start.question && kept.question != fetched.question) {
                base.question = start.question;
                shownTexts.question = kept.question;
                typed = true;
            }
            if (kept.judgement != start.judgement && kept.judgement != fetched.judgement) {
                base.judgement = start.judgement;
                shownTexts.judgement = kept.judgement;
                typed = true;
            }
            self->advanceBase(base);
            if (typed) {
                self->show(shownTexts);
                self->theirs_ = fetched;
            } else {
                self->theirs_.reset();
            }
        }
        if (f.caseRefused() && e.data->caseInfo.is_object())
            self->refusedRecord_ = Creation{e.data->dataType, e.data->caseInfo};
        if (f.caseRefused()) self->toast(QString::fromStdString(f.caseRefusal));
        self->redraw();
        if (self) self->takeHeldNews();
    });
}

}  // namespace norvak::chartkit
