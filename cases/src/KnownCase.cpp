#include "cases/KnownCase.h"

#include <algorithm>
#include <utility>

#include <QDateTime>
#include <QLabel>
#include <QUuid>
#include <QWidget>

#include "cases/BijiController.h"
#include "shell/AppContext.h"
#include "shell/Theme.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UiKit.h"
#include "shell/ui/UserPlace.h"

namespace norvak::cases {

namespace {

// A name no other creation of this or any other run will use.
std::string newSaveKey() { return QUuid::createUuid().toString(QUuid::Id128).toStdString(); }

CaseVersion versionOf(const records::CaseRecord& r) {
    return CaseVersion{{r.wenShi, r.duanYu}, r.updatedTm > 0 ? r.updatedTm : 0};
}

bool contains(const std::vector<CaseTexts>& all, const CaseTexts& t) {
    return std::find(all.begin(), all.end(), t) != all.end();
}

std::pair<std::string, std::string> pairOf(const CaseTexts& t) { return {t.question, t.judgement}; }
CaseTexts fromPair(const std::pair<std::string, std::string>& p) { return {p.first, p.second}; }

}  // namespace

QString KnownCase::caseName(const std::string& question, const QString& questionName) {
    QString q = QString::fromStdString(question).simplified();
    if (q.isEmpty()) return QStringLiteral("（未填%1）").arg(questionName);
    constexpr int kShown = 12;
    if (q.size() > kShown) q = q.left(kShown) + QStringLiteral("…");
    return q;
}

CaseWriter::CaseWriter(QObject* parent) : QObject(parent) {
    static std::uint64_t writers = 0;
    writerId_ = ++writers;
}

KnownCase::KnownCase(BijiController& list, std::int64_t caseId, std::optional<CaseCreation> creation,
                     QObject* parent)
    : QObject(parent), list_(list), caseId_(caseId), creation_(std::move(creation)), account_(list.account()) {}

KnownCase::~KnownCase() = default;

bool KnownCase::later(const CaseVersion& a, const CaseVersion& b) {
    if (a.tm > 0 && b.tm > 0) return a.tm > b.tm;
    return a.texts != b.texts;
}

bool KnownCase::holds(const SidePtr& side) const {
    return side && std::find(sides_.begin(), sides_.end(), side) != sides_.end();
}

void KnownCase::join(CaseWriter* page, const SidePtr& side) {
    if (forgotten_ || !side) return;
    side->page = page;
    side->writer = page;
    if (!holds(side)) sides_.push_back(side);
}

void KnownCase::leave(const SidePtr& side) {
    // Its save cut short by the end of the sign-in, the page now closes too: its texts are kept.
    if (forgotten_ && std::find(cutShort_.begin(), cutShort_.end(), side) != cutShort_.end()) {
        std::erase(cutShort_, side);
        side->page = nullptr;
        return keepForLater(side);
    }
    if (!holds(side)) return;
    side->page = nullptr;
    // Closed with the window: nothing of its save will be answered any more, and nothing asked.
    if (ui::UserPlace* p = place(); p && p->windowGoing() && (side->working() || side->asked))
        return keepForLater(side);
    // The page's question goes on where the user now is.
    if (side->asked && !side->askedClosed) return askClosedPage(side);
    dropIfIdle(side);
}

ui::UserPlace* KnownCase::place() const { return list_.place(); }

QString KnownCase::name() const {
    QString questionName = QStringLiteral("占问");
    for (const auto* all : {&sides_, &leftovers_})
        if (!all->empty()) questionName = all->front()->questionName;
    if (version_) return caseName(version_->texts.question, questionName);
    for (const auto* all : {&sides_, &leftovers_})
        for (const auto& s : *all) return caseName(s->pressedTexts.question, s->questionName);
    return caseName(std::string(), questionName);
}

bool KnownCase::saving() const {
    return std::any_of(sides_.begin(), sides_.end(), [](const SidePtr& s) { return s->saving(); });
}

bool KnownCase::attached(const SidePtr& s) {
    if (!s->page) return false;
    if (!s->page->standsFor(*this, *s)) {
        s->page = nullptr;
        return false;
    }
    return true;
}

CaseTexts KnownCase::textsOf(const SidePtr& s) { return attached(s) ? s->page->pageTexts() : s->pressedTexts; }

void KnownCase::capture(const SidePtr& s) {
    if (!attached(s)) return;
    s->pressedTexts = s->page->pageTexts();
    s->creation = s->page->creation();
}

// ---------------------------------------------------------------------------------------------------------
// Merging

KnownCase::Merged KnownCase::merge(const SidePtr& s, const CaseTexts& texts) const {
    const CaseTexts& stored = version_->texts;
    const CaseTexts* base = s->base ? &*s->base : nullptr;
    auto one = [&](std::string CaseTexts::*field, bool& clash) {
        const std::string& mine = texts.*field;
        const std::string& theirs = stored.*field;
        if (mine == theirs) return mine;
        const std::string* was = base ? &(base->*field) : nullptr;
        // A stored text that the page itself sent (a write whose answer it never had, the other text
        // stored since by someone else) is the page's own: the page's text of now follows it.
        const bool own = !(was && theirs == *was) &&
                         std::any_of(s->ownWrites.begin(), s->ownWrites.end(),
                                     [&](const CaseTexts& w) { return w.*field == theirs; });
        if (own) return mine;
        if (was && mine == *was) return theirs;  // the page left it as it was: the text stored since
        if (was && theirs == *was) return mine;  // changed by the page alone
        clash = true;  // changed on both sides, or nobody knows what it was
        return mine;
    };
    Merged m;
    m.texts.question = one(&CaseTexts::question, m.question);
    m.texts.judgement = one(&CaseTexts::judgement, m.judgement);
    return m;
}

void KnownCase::take(const SidePtr& s, const Merged& m) {
    if (attached(s)) {
        // The texts of a press still waiting move on with the page's (before the base does).
        if (s->working()) s->pressedTexts = merge(s, s->pressedTexts).texts;
        s->page->showTexts(m.texts);
    } else {
        s->pressedTexts = m.texts;
    }
    // Texts the page sent and never heard back of may still be what the server holds, until a later
    // version than they were written over is known: only news retires them.
    const bool news = s->seen != serial_;
    s->seen = serial_;
    if (!m.clashes()) {
        s->base = version_->texts;
        if (news) s->ownWrites.clear();
        return;
    }
    // A text taken, or left alone, now starts from the stored one: the user's next edit of it is an edit
    // of that text, not a clash with it.
    if (s->base) {
        if (!m.question) s->base->question = version_->texts.question;
        if (!m.judgement) s->base->judgement = version_->texts.judgement;
    }
}

void KnownCase::catchUp(const SidePtr& s) {
    if (!version_ || s->seen == serial_ || s->onItsWay || s->asked || !attached(s)) return;
    take(s, merge(s, s->page->pageTexts()));
}

bool KnownCase::advance(const CaseVersion& v, const QObject* origin) {
    if (forgotten_) return false;
    if (version_ && !later(v, *version_)) return false;
    CaseVersion next = v;
    if (next.tm == 0 && version_) next.tm = version_->tm;  // a time not told keeps the one known
    version_ = next;
    ++serial_;
    if (caseId_ != 0) list_.storedTextsHeard(caseId_, v, origin);
    const auto sides = sides_;
    for (const auto& s : sides) catchUp(s);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Presses

void KnownCase::press(const SidePtr& s) {
    if (forgotten_ || !holds(s)) return;
    capture(s);
    s->confirm = !s->working();
    s->pressed = true;
    s->refusedOnce = false;
    if (std::find(queue_.begin(), queue_.end(), s) == queue_.end()) queue_.push_back(s);
    pump();
}

void KnownCase::pressAgain(const SidePtr& s) {
    s->pressed = true;
    if (std::find(queue_.begin(), queue_.end(), s) == queue_.end()) queue_.push_back(s);
    pump();
}

void KnownCase::pump() {
    if (pumping_ || forgotten_) return;
    pumping_ = true;
    QPointer<KnownCase> self(this);
    while (self && !forgotten_ && !busy() && !queue_.empty()) {
        const SidePtr s = queue_.front();
        queue_.pop_front();
        if (!s->pressed || s->asked) continue;
        s->pressed = false;
        carry(s);
    }
    if (!self) return;
    pumping_ = false;
    list_.savesMayHaveEnded();
}

void KnownCase::carry(const SidePtr& s) {
    const bool confirm = std::exchange(s->confirm, false);
    if (attached(s)) {
        // The page's texts of now are what it saves, once the page lets them go.
        if (!s->page->canSend()) return endPress(s);
        capture(s);
    }
    if (caseId_ == 0) {
        if (unconfirmed_) return findUnconfirmed(s);
        return sendCreation(s);
    }
    if (gone_) return foundGone(s);
    // Without the case as the server holds it nothing tells whether a text changed elsewhere: fetched first.
    if (!version_) return fetchBeforeWriting(s);
    mergeAndSend(s, confirm);
}

void KnownCase::foundGone(const SidePtr& s) {
    markGone();
    s->pressed = false;
    s->refusedOnce = false;
    // What is saved anew carries the newest texts heard of the case where the side left them as they were,
    // as an update would have: not an older state the side took before.
    if (version_ && s->seen != serial_) take(s, merge(s, textsOf(s)));
    if (attached(s)) return s->page->caseFoundGone();
    offerSaveAsNew(s);
}

void KnownCase::mergeAndSend(const SidePtr& s, bool confirm) {
    // Deleted while the press was under way (the list's deletion answered meanwhile): nothing is stored or
    // called saved.
    if (gone_) return foundGone(s);
    const CaseTexts before = textsOf(s);
    const Merged m = merge(s, before);
    take(s, m);
    if (m.clashes()) return ask(s, m);
    // Nothing of the page's own left to store: said without a request, unless the user's press found the
    // page as it was, whose texts then go to learn how the case stands.
    if (m.texts == version_->texts && !(confirm && m.texts == before))
        return endPress(s, m.texts != before ? tookStoredText() : savedText());
    // The page's own check holds for every write of its texts, also one sent again after a refusal.
    if (attached(s) && !s->page->canSend()) return givePressUp(s);
    sendUpdate(s, m.texts);
}

void KnownCase::endPress(const SidePtr& s, const QString& toast, bool givenUp) {
    s->pressed = false;
    s->refusedOnce = false;
    if (attached(s)) {
        if (!toast.isEmpty()) s->page->toast(toast);
        return catchUp(s);
    }
    if (givenUp) return keepForLater(s);
    if (!toast.isEmpty()) reportClosedPage(s, toast);
    dropIfIdle(s);
}

// A closed page's save that the user decided over the page they went to: its end is said there, naming
// the case, since that page is not the case's.
void KnownCase::reportClosedPage(const SidePtr& s, const QString& text) {
    if (!std::exchange(s->reportWhereAsked, false)) return;
    if (ui::UserPlace* p = place()) p->tell(aboutCase(name(), text));
}

void KnownCase::dropIfIdle(const SidePtr& s) {
    if (s->page || s->working() || s->asked) return;
    std::erase(sides_, s);
    std::erase(queue_, s);
    if (caseId_ == 0 && sides_.empty() && !busy()) list_.retireCreation(this);
    list_.savesMayHaveEnded();
}

void KnownCase::keepForLater(const SidePtr& s) {
    s->pressed = false;
    s->asked.reset();
    s->askedClosed = false;
    s->page = nullptr;
    std::erase(sides_, s);
    std::erase(queue_, s);
    // A case not made yet, or gone, is nowhere to be found again; texts stored already are nothing to keep.
    const bool nothingLeft = version_ && merge(s, s->pressedTexts).texts == version_->texts;
    if (caseId_ != 0 && !gone_ && !nothingLeft) {
        loadKept();
        leftovers_.push_back(s);
        storeKept();
        if (list_.windingDown()) list_.keptDuringWindDown(name());
    }
    if (caseId_ == 0 && sides_.empty() && !busy()) list_.retireCreation(this);
    list_.savesMayHaveEnded();
}

std::shared_ptr<CaseSide> KnownCase::takeLeftover() {
    loadKept();
    if (leftovers_.empty()) return nullptr;
    SidePtr s = leftovers_.back();
    leftovers_.pop_back();
    storeKept();
    return s;
}

void KnownCase::storeKept() {
    KeptCaseTexts* store = list_.keptTexts();
    if (!store || account_.empty() || caseId_ <= 0) return;
    std::vector<KeptSave> saves;
    for (const auto& s : leftovers_) {
        KeptSave k;
        k.question = s->pressedTexts.question;
        k.judgement = s->pressedTexts.judgement;
        if (s->base) k.base = pairOf(*s->base);
        for (const auto& w : s->ownWrites) k.sent.push_back(pairOf(w));
        k.questionName = s->questionName;
        k.judgementName = s->judgementName;
        saves.push_back(std::move(k));
    }
    store->put(account_, caseId_, saves);
}

void KnownCase::loadKept() {
    if (keptLoaded_ || caseId_ <= 0 || forgotten_) return;
    KeptCaseTexts* store = list_.keptTexts();
    if (account_.empty()) account_ = list_.account();
    if (!store || account_.empty()) return;
    keptLoaded_ = true;
    std::vector<SidePtr> stored;
    for (const KeptSave& k : store->of(account_, caseId_)) {
        auto s = std::make_shared<CaseSide>();
        s->pressedTexts = {k.question, k.judgement};
        if (k.base) s->base = fromPair(*k.base);
        for (const auto& w : k.sent) s->ownWrites.push_back(fromPair(w));
        s->questionName = k.questionName;
        s->judgementName = k.judgementName;
        s->listsItsCases = true;
        stored.push_back(std::move(s));
    }
    // Kept in an earlier run or sign-in: older than anything kept since.
    leftovers_.insert(leftovers_.begin(), stored.begin(), stored.end());
}

void KnownCase::keepUnfinished() {
    if (forgotten_) return;
    const auto sides = sides_;
    for (const auto& s : sides) {
        if (attached(s) || !(s->working() || s->asked)) continue;
        keepForLater(s);
    }
    // Their questions are answered by no one now: closed quietly.
    for (const auto& d : closedQuestions_)
        if (d) {
            d->hide();
            d->deleteLater();
        }
    closedQuestions_.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Questions

void KnownCase::ask(const SidePtr& s, const Merged& m) {
    s->asked = CaseClash{*version_, m.question, m.judgement};
    s->askedAt = serial_;
    s->askedClosed = false;
    if (attached(s)) {
        // A sign-out or the program's end under way: nobody is asked over its notice. The press waits,
        // undecided, with its texts: kept if the page goes with the window, dropped with the sign-in's
        // records (the page keeps its texts) when the sign-out comes.
        s->pressedTexts = s->page->pageTexts();
        if (list_.windingDown()) return list_.savesMayHaveEnded();
        return s->page->askWhichToKeep(*s->asked);
    }
    askClosedPage(s);
}

void KnownCase::answer(const SidePtr& s, std::optional<ClashChoice> choice) {
    if (forgotten_ || !s->asked) return;
    const CaseClash asked = *s->asked;
    const std::uint64_t askedAt = s->askedAt;
    s->asked.reset();
    s->askedClosed = false;
    if (!choice) {
        // Closed unanswered: a page keeps its texts, and its next 保存 asks again; a closed page's texts
        // are kept for the next page that opens the case.
        if (attached(s)) return catchUp(s);
        return keepForLater(s);
    }
    CaseTexts kept = textsOf(s);
    if (*choice == ClashChoice::TakeStored) {
        if (asked.question) kept.question = asked.theirs.texts.question;
        if (asked.judgement) kept.judgement = asked.theirs.texts.judgement;
    }
    if (attached(s)) {
        s->page->showTexts(kept);
    } else {
        s->pressedTexts = kept;
        s->reportWhereAsked = true;
    }
    // Written over the case as it was stored when asked, which the user has seen differ.
    s->base = asked.theirs.texts;
    s->ownWrites.clear();
    s->seen = askedAt;
    // Stored again while the question was open: the answer is merged over that, as a press.
    if (askedAt == serial_ && kept == asked.theirs.texts) return endPress(s, tookStoredText());
    s->refusedOnce = false;
    pressAgain(s);
}

void KnownCase::askClosedPage(const SidePtr& s) {
    ui::UserPlace* p = place();
    // Nowhere to ask, or a sign-out or the program's end under way: the texts are kept for later.
    if (!p || !p->context() || !s->asked || list_.windingDown()) return keepForLater(s);
    const CaseClash& c = *s->asked;
    const bool both = c.question && c.judgement;
    const QString names = both ? s->questionName + QStringLiteral("和") + s->judgementName
                               : c.question ? s->questionName : s->judgementName;
    const QString name = caseName(version_ ? version_->texts.question : s->pressedTexts.question, s->questionName);
    // Its page reset or recast (still open, showing another chart), or closed.
    const QString whose = writerOpen(s) ? QStringLiteral("本页之前") : QStringLiteral("你离开的页面");
    const QString message =
        both ? QStringLiteral("%3正在保存案例「%1」，它的%2在别处也改过了。保留你的修改，还是采用已保存的？")
                   .arg(name, names, whose)
             : QStringLiteral("%3正在保存案例「%1」，它的%2在别处也改过了。%2保留你的修改，还是采用已保存的？"
                              "无论选哪一项，其他修改都会一并保存。")
                   .arg(name, names, whose);
    ui::ModalDialog* d = p->ask(QStringLiteral("案例已在别处修改"), QStringLiteral("closedPageChangedDialog"), message);
    if (!d) return keepForLater(s);
    s->askedClosed = true;
    keepQuestion(d, s);
    const ColorScheme& scheme = p->context()->theme().scheme;
    QPointer<KnownCase> self(this);
    auto answered = std::make_shared<bool>(false);
    auto choose = [self, s, answered](ClashChoice choice) {
        return [self, s, answered, choice](ui::ModalDialog& dlg) {
            *answered = true;
            dlg.finish(choice == ClashChoice::KeepPage);
            if (self) self->answer(s, choice);
        };
    };
    d->addAction(takeStoredText(), scheme.secondary, choose(ClashChoice::TakeStored));
    d->addAction(keepMineText(), scheme.primary, choose(ClashChoice::KeepPage));
    // Closed unanswered, by Escape or with the page it was shown over: the texts are kept for later, and
    // the user hears so where they are now (nowhere, when the window is going).
    auto unanswered = [self, s, answered] {
        if (*answered || !self || self->forgotten_) return;
        *answered = true;
        self->answer(s, std::nullopt);
        if (ui::UserPlace* where = self->place()) where->tell(aboutCase(self->name(), keptForLaterText()));
    };
    connect(d, &ui::ModalDialog::finished, this, unanswered);
    connect(d, &ui::Overlay::closed, this, unanswered);
    // Deleted with the window it covers, without closing: the same.
    connect(d, &QObject::destroyed, this, unanswered);
    d->show();
}

void KnownCase::offerSaveAsNew(const SidePtr& s) {
    s->pressed = false;
    ui::UserPlace* p = place();
    const QString name = caseName(version_ ? version_->texts.question : s->pressedTexts.question, s->questionName);
    std::erase(sides_, s);
    std::erase(queue_, s);
    list_.savesMayHaveEnded();
    // Its page reset or recast (still open, showing another chart), or closed.
    const bool open = writerOpen(s);
    const QString whose = open ? QStringLiteral("本页之前") : QStringLiteral("你离开的页面");
    // Nothing to make anew with, or nobody to ask (a sign-out or the program's end under way): said.
    if (!s->creation || list_.windingDown()) {
        if (p) p->tell(QStringLiteral("案例「%1」已在别处删除，%2的修改未能保存").arg(name, whose));
        return;
    }
    ui::ModalDialog* d =
        p ? p->ask(QStringLiteral("案例已删除"), QStringLiteral("closedPageDeletedDialog"),
                     QStringLiteral("%2正在保存案例「%1」，此案例已在别处删除。是否将%3的内容另存为新案例？")
                         .arg(name, whose, open ? QStringLiteral("之前") : QStringLiteral("那一页")))
            : nullptr;
    if (!d) return;
    keepQuestion(d, s);
    const ColorScheme& scheme = p->context()->theme().scheme;
    BijiController* list = &list_;
    QPointer<KnownCase> self(this);
    d->addAction(QStringLiteral("取消"), scheme.secondary, [](ui::ModalDialog& dlg) { dlg.finish(false); });
    d->addAction(saveAsNewText(), scheme.primary, [self, list, s](ui::ModalDialog& dlg) {
        dlg.finish(true);
        if (!self || self->forgotten_) return;
        // A case of its own, made with the texts and the record of the closed page's last press.
        KnownCase& made = list->newCreation(*s->creation);
        auto side = std::make_shared<CaseSide>();
        side->writerId = s->writerId;
        side->stretch = s->stretch;
        side->pressedTexts = s->pressedTexts;
        side->creation = s->creation;
        side->listsItsCases = s->listsItsCases;
        side->questionName = s->questionName;
        side->judgementName = s->judgementName;
        // Decided over the page the user went to: how the new case's save ends is said there.
        side->reportWhereAsked = true;
        made.sides_.push_back(side);
        made.pressAgain(side);
    });
    d->show();
}

void KnownCase::keepQuestion(ui::ModalDialog* d, const SidePtr& s) {
    // Whose question it is, for whoever looks at it from outside: the case and the page's side.
    d->setProperty("caseId", qlonglong(caseId_));
    d->setProperty("writerId", qulonglong(s->writerId));
    d->setProperty("stretch", qulonglong(s->stretch));
    closedQuestions_.push_back(d);
    connect(d, &ui::ModalDialog::finished, this, [this, d] { std::erase(closedQuestions_, d); });
}

ui::ModalDialog* KnownCase::closedPageQuestion() const {
    for (const auto& d : closedQuestions_)
        if (d) return d;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Updates

void KnownCase::sending(const SidePtr& s) {
    onItsWay_ = s->onItsWay = true;
    emit list_.writing(s->writerId, s->stretch);
}

bool KnownCase::answered(const QPointer<KnownCase>& self, const SidePtr& s) {
    if (!self || self->forgotten_) return false;
    self->onItsWay_ = s->onItsWay = false;
    // Kept for the case's next opening meanwhile (the program ending): its texts wait there, and the case
    // is free for what else waits.
    if (self->holds(s)) return true;
    QMetaObject::invokeMethod(self.data(), [self] { if (self) self->pump(); }, Qt::QueuedConnection);
    return false;
}

void KnownCase::sendUpdate(const SidePtr& s, const CaseTexts& texts) {
    Json body = BijiController::caseUpdateBody(caseId_, texts.question, texts.judgement);
    if (version_->tm > 0) body[records::kUpdatedTmKey] = version_->tm;
    if (!contains(s->ownWrites, texts)) s->ownWrites.push_back(texts);
    // What the press carries on with from now, whatever becomes of its page: the texts on their way.
    s->pressedTexts = texts;
    QPointer<KnownCase> self(this);
    sending(s);
    list_.updateCase(body, [self, s, texts](const CaseWriteResult& w) {
        if (!answered(self, s)) return;
        const QString msg = QString::fromStdString(w.msg);
        switch (w.kind) {
            case CaseWriteResult::Kind::Saved:
                self->onStored(s, CaseVersion{texts, w.updatedTm.value_or(0)}, msg);
                break;
            case CaseWriteResult::Kind::Failed:
                // Perhaps stored all the same: if the server is found to hold these texts, they are the
                // page's own (they stay among its writes). The client has said why.
                self->givePressUp(s);
                break;
            case CaseWriteResult::Kind::Missing:
                self->onMissing(s);
                break;
            case CaseWriteResult::Kind::ChangedElsewhere:
                if (!w.current || w.current->caseId != self->caseId_) {
                    self->givePressUp(s, msg);
                    break;
                }
                self->onRefused(s, versionOf(*w.current), texts, msg);
                break;
        }
        if (self) self->pump();
    });
}

void KnownCase::onStored(const SidePtr& s, const CaseVersion& v, const QString& msg) {
    // The side's own write is no news to it: its base is what it wrote, and news heard while the write
    // was on its way (a later version) is merged over it below.
    s->base = v.texts;
    s->ownWrites.clear();
    s->refusedOnce = false;
    advance(v, s->writer.data());
    // Stored, and deleted since (the list's deletion answered meanwhile): what the page shows is stored
    // nowhere now, and the page offers to save it anew.
    if (gone_) {
        if (attached(s)) return foundGone(s);
        s->pressed = false;
        return dropIfIdle(s);
    }
    if (!attached(s)) {
        // A closed page pressed again before it closed: that press goes next, with its texts.
        if (s->pressed) return;
        reportClosedPage(s, msg);
        return dropIfIdle(s);
    }
    const CaseTexts shownBefore = s->page->pageTexts();
    catchUp(s);
    const CaseTexts now = s->page->pageTexts();
    // What the page shows now is what the server holds: the press is done, also when it was pressed again.
    if (now == version_->texts) return endPress(s, now != shownBefore ? tookStoredText() : msg);
    // Pressed again while this was on its way, with texts edited since: they go next.
    if (s->pressed) return;
    // Edited after the press and not pressed again: what the page shows is not what was stored.
    s->page->toast(editedSinceText());
}

void KnownCase::onRefused(const SidePtr& s, const CaseVersion& theirs, const CaseTexts& sent, const QString& msg) {
    // The very texts this request carried: the server stored them from an earlier copy of the request (its
    // answer lost, the copy repeated by the network) and refused the repeat. That is this save, stored.
    if (theirs.texts == sent) return onStored(s, theirs, savedText());
    if (contains(s->ownWrites, theirs.texts)) {
        // An earlier update of the page's, whose reply never came, was stored: the version it starts from.
        s->base = theirs.texts;
        s->ownWrites.clear();
    }
    advance(theirs);
    // Merged and sent again once per press: a case that keeps changing waits for the next one.
    if (s->refusedOnce) return givePressUp(s, msg);
    s->refusedOnce = true;
    mergeAndSend(s);
}

void KnownCase::onMissing(const SidePtr& s) { foundGone(s); }

void KnownCase::fetchBeforeWriting(const SidePtr& s) {
    QPointer<KnownCase> self(this);
    sending(s);
    list_.getCaseById(caseId_, [self, s](const records::ResponseEnvelope<records::CaseRecord>& e) {
        if (!answered(self, s)) return;
        if (e.code == BijiController::kCaseGoneCode) {
            self->foundGone(s);
        } else if (e.code != 200 || !e.data || e.data->caseId != self->caseId_) {
            // The client has said why; the next 保存 fetches again.
            self->givePressUp(s);
        } else {
            self->advance(versionOf(*e.data));
            self->mergeAndSend(s);
        }
        if (self) self->pump();
    });
}

void KnownCase::reopen(std::function<void(const records::ResponseEnvelope<records::CaseRecord>&)> done) {
    if (forgotten_ || caseId_ == 0) return;
    ++fetches_;
    QPointer<KnownCase> self(this);
    list_.getCaseById(caseId_, [self, done](const records::ResponseEnvelope<records::CaseRecord>& e) {
        // Signed out meanwhile: the case is another account's, and its page hears nothing of it.
        if (!self || self->forgotten_) return;
        --self->fetches_;
        if (e.code == BijiController::kCaseGoneCode) self->markGone();
        if (e.code == 200 && e.data && e.data->caseId == self->caseId_) {
            self->advance(versionOf(*e.data));
        }
        if (done) done(e);
        if (self) self->pump();
    });
}

// ---------------------------------------------------------------------------------------------------------
// Creations

void KnownCase::sendCreation(const SidePtr& s) {
    if (!creation_) return givePressUp(s, noRecordText());
    const CaseTexts texts = textsOf(s);
    Json body = creation_->dataType == records::kNoteCode
                    ? BijiController::noteSaveBody(texts.question, texts.judgement)
                    : BijiController::caseSaveBody(creation_->dataType, texts.question, texts.judgement,
                                                   creation_->caseInfo);
    // The same chart keeps the name of its creation until one succeeds: a retry after a time-out, when the
    // server may have stored the case, is then answered with that case.
    if (saveKey_.empty()) saveKey_ = newSaveKey();
    body[records::kSaveKeyKey] = saveKey_;
    s->saveKey = saveKey_;
    // Every pair of texts sent under that name may be what the server kept (a late try).
    if (!contains(s->ownWrites, texts)) s->ownWrites.push_back(texts);
    s->pressedTexts = texts;
    QPointer<KnownCase> self(this);
    sending(s);
    list_.insertCase(body, [self, s, texts](const CaseWriteResult& w) {
        if (!answered(self, s)) return;
        const QString msg = QString::fromStdString(w.msg);
        const bool made = w.kind == CaseWriteResult::Kind::Saved && w.data && *w.data > 0;
        QPointer<KnownCase> next = self;
        switch (w.kind) {
            case CaseWriteResult::Kind::Failed:
            case CaseWriteResult::Kind::Missing:
                // Refused or unanswered: the client has shown why, and the next 保存 repeats this creation.
                self->givePressUp(s);
                break;
            case CaseWriteResult::Kind::ChangedElsewhere:
                if (!w.current) {
                    self->givePressUp(s);
                    break;
                }
                next = self->onMadeBefore(s, *w.current, msg);
                break;
            case CaseWriteResult::Kind::Saved:
                if (!made) {
                    // Not known by id, yet perhaps stored: the texts stay, and the next 保存 looks for it
                    // before it creates anything.
                    self->unconfirmed_ = texts;
                    self->givePressUp(s, unconfirmedText());
                    break;
                }
                next = self->onMade(s, *w.data, CaseVersion{texts, w.updatedTm.value_or(0)}, msg);
                break;
        }
        if (self) self->pump();
        if (next && next != self) next->pump();
    });
}

KnownCase* KnownCase::becomeCase(std::int64_t caseId) {
    creation_.reset();
    saveKey_.clear();
    // Made: a later creation of the same chart is another case, with a name of its own.
    for (const auto& s : sides_) s->saveKey.clear();
    unconfirmed_.reset();
    KnownCase* existing = list_.findKnownCase(caseId);
    caseId_ = caseId;
    if (!existing || existing == this) {
        list_.registerCase(this, caseId);
        return this;
    }
    // The list knew the case already (a listing brought it and a page opened it before this answer): one
    // record holds what the program knows of it.
    for (const auto& s : sides_) existing->sides_.push_back(s);
    for (const auto& s : queue_) existing->queue_.push_back(s);
    sides_.clear();
    queue_.clear();
    list_.retireCreation(this);
    return existing;
}

KnownCase* KnownCase::made(const SidePtr& s, std::int64_t caseId) {
    // Whether the page still stands for the chart this creation was sent for is decided before the record
    // becomes the case: a page reset or recast since stands for another, and is told so.
    const bool stands = attached(s);
    QPointer<KnownCase> rec = becomeCase(caseId);
    if (stands) {
        s->page->adopt(caseId);
    } else if (s->writer) {
        s->writer->toast(earlierChartSavedText());
    }
    return rec;
}

void KnownCase::listMade(const SidePtr& s, const records::CaseRecord& r) {
    // A case made by a page opened on a listed case (saved anew) or by the note editor belongs in the list
    // at once, whatever becomes of the page.
    if (s->listsItsCases) list_.listNewCase(r);
}

KnownCase* KnownCase::onMade(const SidePtr& s, std::int64_t caseId, const CaseVersion& v, const QString& msg) {
    const std::optional<CaseCreation> creation = creation_;
    KnownCase* rec = made(s, caseId);
    if (!rec) return nullptr;
    records::CaseRecord r;
    r.caseId = caseId;
    r.dataType = creation ? creation->dataType : 0;
    r.wenShi = v.texts.question;
    r.duanYu = v.texts.judgement;
    r.caseInfo = creation ? creation->caseInfo : Json();
    r.createdTm = QDateTime::currentMSecsSinceEpoch();
    r.updatedTm = v.tm;
    rec->listMade(s, r);
    rec->onStored(s, v, msg);
    return rec;
}

// A repeat of a creation that the server had already made, and whose case is not what this try carries: an
// earlier try of the page's, held on its way, or the case changed since.
KnownCase* KnownCase::onMadeBefore(const SidePtr& s, const records::CaseRecord& stored, const QString& msg) {
    if (stored.caseId <= 0 || !creation_ || stored.dataType != creation_->dataType) {
        givePressUp(s, msg);
        return this;
    }
    const CaseTexts storedTexts{stored.wenShi, stored.duanYu};
    // Texts of one of the page's own tries: the case is the page's, as that try left it, and what the page
    // shows now goes over it. Changed since by someone else: what the page stored first is not known, so
    // every text that differs is the user's call (a stored text among its tries still is its own).
    const bool ownTry = contains(s->ownWrites, storedTexts);
    KnownCase* rec = made(s, stored.caseId);
    if (!rec) return nullptr;
    rec->listMade(s, stored);
    s->base = ownTry ? std::optional<CaseTexts>(storedTexts) : std::nullopt;
    rec->advance(versionOf(stored));
    rec->pressAgain(s);
    return rec;
}

void KnownCase::findUnconfirmed(const SidePtr& s) {
    records::CaseListQuery query;
    query.createdTm = list_.createdTm();
    query.dataType = creation_ ? creation_->dataType : 0;
    query.wenShi = unconfirmed_->question;
    QPointer<KnownCase> self(this);
    sending(s);
    list_.lookUpCases(query, [self, s](const records::ResponseEnvelope<records::CasePage>& e) {
        if (!answered(self, s)) return;
        // On a failure the client has shown why; the next 保存 looks again.
        if (e.code != 200 || !e.data || !self->unconfirmed_ || !self->creation_) {
            self->givePressUp(s);
            if (self) self->pump();
            return;
        }
        const CaseTexts u = *self->unconfirmed_;
        const CaseCreation c = *self->creation_;
        const records::CaseRecord* found = nullptr;
        for (const auto& r : e.data->list)
            if (r.dataType == c.dataType && r.wenShi == u.question && r.duanYu == u.judgement &&
                r.caseInfo == c.caseInfo && (!found || r.caseId > found->caseId))
                found = &r;
        self->unconfirmed_.reset();
        if (!found || found->caseId <= 0) {
            self->sendCreation(s);
            return;
        }
        // The earlier creation was stored after all: this 保存 goes over that case, as it was stored.
        const records::CaseRecord record = *found;
        QPointer<KnownCase> rec = self->made(s, record.caseId);
        if (!rec) return;
        rec->listMade(s, record);
        s->base = CaseTexts{record.wenShi, record.duanYu};
        rec->advance(versionOf(record));
        // The user's press goes on: the page's texts go over the case as stored.
        s->confirm = true;
        if (rec) rec->pressAgain(s);
        if (self && self != rec) self->pump();
    });
}

void KnownCase::forget() {
    forgotten_ = true;
    for (const auto& d : closedQuestions_)
        if (d) {
            d->hide();
            d->deleteLater();
        }
    closedQuestions_.clear();
    for (const auto& s : sides_) {
        // A page that stays open keeps its texts; what this record asked of it is of the sign-in that ended.
        const bool asked = s->asked.has_value();
        if (s->page && (s->working() || asked)) cutShort_.push_back(s);
        s->onItsWay = s->pressed = s->confirm = s->refusedOnce = false;
        s->asked.reset();
        s->askedClosed = false;
        if (asked && s->page) s->page->withdrawQuestion();
    }
    sides_.clear();
    queue_.clear();
    // The kept texts stay as stored for the account; a page that closes with the sign-out adds its own.
}

}  // namespace norvak::cases
