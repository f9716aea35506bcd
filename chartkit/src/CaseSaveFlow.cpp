#include "chartkit/CaseSaveFlow.h"

#include <QUuid>
#include <QWidget>

#include "cases/BijiController.h"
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

}  // namespace

CaseSaveFlow::CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases,
                           Method method)
    : QObject(page), page_(page), ctx_(ctx), fields_(fields), cases_(cases), method_(std::move(method)) {
    if (cases_) connect(cases_, &cases::BijiController::caseTextsStored, this, &CaseSaveFlow::onStoredElsewhere);
}

ui::ModalDialog* CaseSaveFlow::openDialog() const { return dialog_.data(); }

QString CaseSaveFlow::unconfirmedText() { return QStringLiteral("保存失败：服务器未返回案例编号，请稍后再试"); }

void CaseSaveFlow::toast(const QString& text) { ui::showToast(page_, text, method_.toastMs); }

std::string CaseSaveFlow::question() const { return method_.question ? method_.question() : std::string(); }
std::string CaseSaveFlow::judgement() const { return method_.judgement ? method_.judgement() : std::string(); }

void CaseSaveFlow::show(const std::string& question, const std::string& judgement) {
    if (method_.showTexts) method_.showTexts(question, judgement);
}

bool CaseSaveFlow::save() {
    // A second press while the first is on its way, or while the page asks which texts to keep, does nothing.
    if (inFlight_ || dialog_ || !cases_) return false;
    if (method_.requireSignIn && !signedInOrPrompt(page_, ctx_)) return false;
    if (fields_.caseId != 0) {
        if (const Stored* theirs = known(theirs_)) {
            const Stored stored = *theirs;
            takeStored(stored, true);
        } else {
            sendUpdate(question(), judgement());
        }
    } else if (unconfirmed_) {
        findUnconfirmed(question(), judgement());
    } else {
        sendCreation(question(), judgement());
    }
    return true;
}

CaseSaveFlow::Merged CaseSaveFlow::merge(const Stored& theirs) const {
    const Stored* base = known(base_);
    Merged m;
    auto one = [&m](const std::string& mine, const std::string& stored, const std::string* was) -> std::string {
        if (mine == stored) return mine;
        if (was && mine == *was) return stored;  // the page left it as it was: the text stored since
        if (was && stored == *was) return mine;  // changed by the page alone
        m.clash = true;
        return mine;
    };
    m.question = one(question(), theirs.question, base ? &base->question : nullptr);
    m.judgement = one(judgement(), theirs.judgement, base ? &base->judgement : nullptr);
    return m;
}

void CaseSaveFlow::takeStored(const Stored& theirs, bool asked, bool refused) {
    const Merged m = merge(theirs);
    if (m.clash) {
        theirs_ = theirs;
        if (asked) askWhichToKeep();
        return;
    }
    theirs_.reset();
    const bool changed = m.question != question() || m.judgement != judgement();
    if (changed) show(m.question, m.judgement);
    base_ = theirs;
    if (!asked) return;
    if (m.question == theirs.question && m.judgement == theirs.judgement)
        return toast(changed ? tookStoredText() : QStringLiteral("保存成功"));  // nothing of the page's own left
    sendUpdate(m.question, m.judgement, refused);
}

void CaseSaveFlow::onStoredElsewhere(const cases::StoredCaseTexts& texts) {
    if (texts.origin == this || fields_.caseId == 0 || texts.caseId != fields_.caseId) return;
    const Stored theirs{texts.caseId, texts.wenShi, texts.duanYu, texts.updatedTm};
    const Stored* base = known(base_);
    // Without the case as it was (its reopen still on its way, or failed), nothing tells what the page
    // changed: the texts wait for the next 保存, and a reopen that arrives brings them anyway.
    if (!base || dialog_) {
        theirs_ = theirs;
        return;
    }
    if (base->updatedTm && theirs.updatedTm && *theirs.updatedTm <= *base->updatedTm) return;  // older news
    takeStored(theirs, false);
}

void CaseSaveFlow::announce(std::int64_t caseId, const std::string& question, const std::string& judgement,
                            std::optional<std::int64_t> updatedTm) {
    cases_->announceStoredTexts(cases::StoredCaseTexts{caseId, question, judgement, updatedTm, this});
}

void CaseSaveFlow::sendUpdate(const std::string& question, const std::string& judgement, bool resent) {
    const std::int64_t caseId = fields_.caseId;
    auto body = cases::BijiController::caseUpdateBody(caseId, question, judgement);
    if (const Stored* base = known(base_); base && base->updatedTm) body[records::kUpdatedTmKey] = *base->updatedTm;
    inFlight_ = true;
    // The case list outlives the page; `self` tells whether the page (and so this flow) is still there.
    QPointer<CaseSaveFlow> self(this);
    cases_->updateCase(body, [self, caseId, question, judgement, resent](const CaseWriteResult& w) {
        if (!self || !self->page_) return;
        self->inFlight_ = false;
        auto& f = self->fields_;
        const bool same = f.caseId == caseId;  // not reset in the meantime
        switch (w.kind) {
            case CaseWriteResult::Kind::Saved: break;
            case CaseWriteResult::Kind::Failed:
                // Perhaps stored all the same: if the server is found to hold these texts, they are the page's own.
                if (same) self->unsure_ = Stored{caseId, question, judgement, std::nullopt};
                return;
            case CaseWriteResult::Kind::Missing:
                if (same) self->askSaveAsNew();
                return;
            case CaseWriteResult::Kind::ChangedElsewhere: {
                if (!same || w.current->caseId != caseId) return self->toast(QString::fromStdString(w.msg));
                const Stored theirs{caseId, w.current->wenShi, w.current->duanYu, knownTime(w.current->updatedTm)};
                const Stored* unsure = self->known(self->unsure_);
                if (unsure && unsure->question == theirs.question && unsure->judgement == theirs.judgement) {
                    // The page's own earlier update, whose reply never came, was stored.
                    self->base_ = theirs;
                    self->announce(caseId, theirs.question, theirs.judgement, theirs.updatedTm);
                }
                self->unsure_.reset();
                // Merged and sent again once per press: a case that keeps changing waits for the next one.
                if (resent) {
                    self->theirs_ = theirs;
                    return self->toast(QString::fromStdString(w.msg));
                }
                return self->takeStored(theirs, true, true);
            }
        }
        self->unsure_.reset();
        if (same) self->base_ = Stored{caseId, question, judgement, w.updatedTm};
        // Only the entry the page was opened from is patched, with the texts the server now holds; a
        // page that was never in the list (a tab host's chart) leaves the list alone.
        if (f.isNavigated && f.openedCase && f.openedCase->caseId == caseId) {
            f.openedCase->wenShi = question;
            f.openedCase->duanYu = judgement;
            if (w.updatedTm) f.openedCase->updatedTm = *w.updatedTm;
            self->cases_->replaceCaseAt(int(f.caseListIndex), *f.openedCase);
        }
        self->announce(caseId, question, judgement, w.updatedTm);
        self->toast(QString::fromStdString(w.msg));
    });
}

void CaseSaveFlow::sendCreation(const std::string& question, const std::string& judgement) {
    records::Json body, info;
    if (method_.dataType == records::kNoteCode) {
        body = cases::BijiController::noteSaveBody(question, judgement);
    } else {
        info = method_.caseInfo ? method_.caseInfo() : records::Json::object();
        body = cases::BijiController::caseSaveBody(method_.dataType, question, judgement, info);
    }
    // The same chart keeps the name of its creation until one succeeds: a retry after a time-out, when
    // the server may have stored the case, is then answered with that case.
    if (!pending_ || pending_->caseInfo != info) pending_ = Pending{newSaveKey(), info};
    body[records::kSaveKeyKey] = pending_->saveKey;
    inFlight_ = true;
    QPointer<CaseSaveFlow> self(this);
    cases_->insertCase(body, [self, sent = Unconfirmed{question, judgement, info}, key = pending_->saveKey](
                                 const CaseWriteResult& w) {
        if (!self || !self->page_) return;
        self->inFlight_ = false;
        // Refused or unanswered: the client has shown why, and the next 保存 repeats this creation.
        if (w.kind == CaseWriteResult::Kind::Failed || w.kind == CaseWriteResult::Kind::Missing) return;
        auto adopt = [&](std::int64_t caseId) {
            self->fields_.caseId = caseId;
            if (self->pending_ && self->pending_->saveKey == key) self->pending_.reset();
            if (self->method_.created) self->method_.created(caseId);
            return self && self->page_;
        };
        if (w.kind == CaseWriteResult::Kind::ChangedElsewhere) {
            // An earlier try of this creation was stored, and the case changed since: the page now shows
            // that case, and what it stored first is not known, so every text that differs is the user's call.
            const auto& stored = *w.current;
            if (stored.caseId <= 0 || stored.dataType != self->method_.dataType)
                return self->toast(QString::fromStdString(w.msg));
            if (!adopt(stored.caseId)) return;
            self->base_.reset();
            return self->takeStored(Stored{stored.caseId, stored.wenShi, stored.duanYu, knownTime(stored.updatedTm)},
                                    true);
        }
        if (!w.data || *w.data <= 0) {
            // Not listed and not known by id, yet perhaps stored: the texts stay, and the next 保存 looks
            // for it before it creates anything.
            self->unconfirmed_ = sent;
            return self->toast(unconfirmedText());
        }
        self->base_ = Stored{*w.data, sent.question, sent.judgement, w.updatedTm};
        if (!adopt(*w.data)) return;
        self->toast(QString::fromStdString(w.msg));
    });
}

void CaseSaveFlow::findUnconfirmed(const std::string& question, const std::string& judgement) {
    records::CaseListQuery query;
    query.createdTm = cases_->createdTm();
    query.dataType = method_.dataType;
    query.wenShi = unconfirmed_->question;
    inFlight_ = true;
    QPointer<CaseSaveFlow> self(this);
    cases_->lookUpCases(query, [self, question, judgement](const records::ResponseEnvelope<records::CasePage>& e) {
        if (!self || !self->page_) return;
        if (e.code != 200 || !e.data) {
            self->inFlight_ = false;  // the client has shown why; the next 保存 looks again
            return;
        }
        const Unconfirmed& u = *self->unconfirmed_;
        std::int64_t found = 0;
        for (const auto& r : e.data->list)
            if (r.dataType == self->method_.dataType && r.wenShi == u.question && r.duanYu == u.judgement &&
                r.caseInfo == u.caseInfo && r.caseId > found)
                found = r.caseId;
        self->unconfirmed_.reset();
        if (found == 0) return self->sendCreation(question, judgement);
        // The earlier creation was stored after all: this 保存 updates that case.
        self->fields_.caseId = found;
        self->pending_.reset();
        if (self->method_.created) self->method_.created(found);
        if (!self || !self->page_) return;
        self->sendUpdate(question, judgement);
    });
}

ui::ModalDialog* CaseSaveFlow::newDialog(const QString& title, const QString& name, const QString& message) {
    auto* d = new ui::ModalDialog(page_, ctx_, title, true);
    d->setObjectName(name);
    d->addMessage(message);
    dialog_ = d;
    // The choice is made when the dialog closes, not when it is deleted later.
    connect(d, &ui::ModalDialog::finished, this, [this] { dialog_ = nullptr; });
    return d;
}

void CaseSaveFlow::askWhichToKeep() {
    if (dialog_ || !page_) return;
    auto* d = newDialog(QStringLiteral("案例已在别处修改"), QStringLiteral("caseChangedDialog"),
                        QStringLiteral("此案例已在别处保存了不同的内容。保留本页的内容，还是采用已保存的内容？"));
    const ColorScheme& s = ctx_.theme().scheme;
    QPointer<CaseSaveFlow> self(this);
    d->addAction(takeStoredText(), s.secondary, [self](ui::ModalDialog& dlg) {
        dlg.finish(false);
        if (!self || !self->known(self->theirs_)) return;
        const Stored theirs = *self->theirs_;
        self->theirs_.reset();
        self->show(theirs.question, theirs.judgement);
        self->base_ = theirs;
        self->toast(tookStoredText());
    });
    d->addAction(keepPageText(), s.primary, [self](ui::ModalDialog& dlg) {
        dlg.finish(true);
        if (!self || !self->known(self->theirs_)) return;
        // Written over the case as it is stored now, which the user has seen differ.
        self->base_ = *self->theirs_;
        self->theirs_.reset();
        self->sendUpdate(self->question(), self->judgement());
    });
    d->show();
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
        // The page no longer stands for a listed case: what it saves now is a case of its own.
        auto& f = self->fields_;
        f.caseId = 0;
        f.openedCase.reset();
        self->base_.reset();
        self->theirs_.reset();
        self->unsure_.reset();
        self->pending_.reset();
        self->unconfirmed_.reset();
        self->sendCreation(self->question(), self->judgement());
    });
    d->show();
}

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
        self->base_ = Stored{f.caseId, e.data->wenShi, e.data->duanYu, knownTime(e.data->updatedTm)};
        self->theirs_.reset();
        self->unsure_.reset();
        if (recast) {
            // A refusal without words still refuses: the page must not pass its chart off as the case's.
            if (auto why = recast(*e.data)) f.caseRefusal = why->empty() ? std::string("案例无法重新排盘") : *why;
        }
        if (!self || !self->page_) return;
        if (f.caseRefused()) self->toast(QString::fromStdString(f.caseRefusal));
        if (shown) shown();
    });
}

}  // namespace norvak::chartkit
