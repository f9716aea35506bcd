#include "chartkit/CaseSaveFlow.h"

#include <QWidget>

#include "cases/BijiController.h"
#include "chartkit/FormWidgets.h"
#include "shell/AppContext.h"
#include "shell/ui/Overlays.h"

namespace norvak::chartkit {

CaseSaveFlow::CaseSaveFlow(QWidget* page, AppContext& ctx, CaseFields& fields, cases::BijiController* cases,
                           Method method)
    : QObject(page), page_(page), ctx_(ctx), fields_(fields), cases_(cases), method_(std::move(method)) {}

QString CaseSaveFlow::unconfirmedText() { return QStringLiteral("保存失败：服务器未返回案例编号，请稍后再试"); }

void CaseSaveFlow::toast(const QString& text) { ui::showToast(page_, text, method_.toastMs); }

bool CaseSaveFlow::save() {
    if (inFlight_ || !cases_) return false;  // a second press while the first is on its way sends nothing
    if (method_.requireSignIn && !signedInOrPrompt(page_, ctx_)) return false;
    const std::string question = method_.question ? method_.question() : std::string();
    const std::string judgement = method_.judgement ? method_.judgement() : std::string();
    inFlight_ = true;
    if (fields_.caseId != 0) sendUpdate(question, judgement);
    else if (unconfirmed_) findUnconfirmed(question, judgement);
    else sendCreation(question, judgement);
    return true;
}

void CaseSaveFlow::sendUpdate(const std::string& question, const std::string& judgement) {
    const std::int64_t caseId = fields_.caseId;
    const auto body = cases::BijiController::caseUpdateBody(caseId, question, judgement);
    // The case list outlives the page; `self` tells whether the page (and so this flow) is still there.
    QPointer<CaseSaveFlow> self(this);
    cases_->updateCase(body, [self, caseId, question, judgement](const records::ResponseEnvelope<std::int64_t>& e) {
        if (!self || !self->page_) return;
        self->inFlight_ = false;
        if (e.code != 200) return;  // the client has shown why; the case stays as it was
        auto& f = self->fields_;
        // Only the entry the page was opened from is patched, with the texts the server now holds; a
        // page that was never in the list (a tab host's chart) leaves the list alone.
        if (f.isNavigated && f.openedCase && f.openedCase->caseId == caseId) {
            f.openedCase->wenShi = question;
            f.openedCase->duanYu = judgement;
            self->cases_->replaceCaseAt(int(f.caseListIndex), *f.openedCase);
        }
        self->toast(QString::fromStdString(e.msg));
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
    QPointer<CaseSaveFlow> self(this);
    cases_->insertCase(body, [self, sent = Unconfirmed{question, judgement, info}](
                                 const records::ResponseEnvelope<std::int64_t>& e) {
        if (!self || !self->page_) return;
        self->inFlight_ = false;
        if (e.code != 200) return;  // the client has shown why; the next 保存 creates the case again
        if (!e.data || *e.data <= 0) {
            // Not listed and not known by id, yet perhaps stored: the texts stay, and the next 保存 looks
            // for it before it creates anything.
            self->unconfirmed_ = sent;
            return self->toast(unconfirmedText());
        }
        self->fields_.caseId = *e.data;
        if (self->method_.created) self->method_.created(*e.data);
        if (!self || !self->page_) return;
        self->toast(QString::fromStdString(e.msg));
    });
}

void CaseSaveFlow::findUnconfirmed(const std::string& question, const std::string& judgement) {
    records::CaseListQuery query;
    query.createdTm = cases_->createdTm();
    query.dataType = method_.dataType;
    query.wenShi = unconfirmed_->question;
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
        if (self->method_.created) self->method_.created(found);
        if (!self || !self->page_) return;
        self->sendUpdate(question, judgement);
    });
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
