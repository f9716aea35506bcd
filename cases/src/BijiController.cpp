#include "cases/BijiController.h"

#include <algorithm>

#include <QTimer>

#include "client/ClientModule.h"
#include "client/UserStore.h"
#include "shell/AppContext.h"
#include "shell/AppRouter.h"
#include "shell/ui/Overlays.h"
#include "shell/ui/UserPlace.h"

namespace norvak::cases {

using records::CaseListQuery;
using records::CasePage;
using records::CaseRecord;
using client::HttpReply;
using client::Loading;

namespace {

// What a caller receives when its request ended inside the client: never code 200, no data, and the
// text that the client has already shown.
template <class T>
records::ResponseEnvelope<T> failedEnvelope(const QString& message) {
    return records::ResponseEnvelope<T>{message.toStdString(), 0, false, std::nullopt};
}

// The envelope's "code", when the body is an object that holds an integer one.
std::optional<std::int64_t> envelopeCode(const Json& body) {
    const auto c = body.is_object() ? body.find("code") : body.end();
    return c != body.end() ? records::jsonInteger(*c) : std::nullopt;
}

const QString& malformedReplyText() {
    static const QString text = QStringLiteral("数据异常");
    return text;
}

}  // namespace

BijiController::BijiController(client::ClientEnvironment& env, QObject* parent)
    : QObject(parent),
      env_(env),
      client_(new client::ApiClient(env, this)),
      endpoints_(*client_),
      quietClient_(new client::ApiClient(env, this)),
      quietEndpoints_(*quietClient_),
      currentPage_(records::emptyCasePage()),
      moduleTabs_{{"笔记", true, true}, {"梅花", false, true}, {"六壬", false, true}, {"奇门", false, true},
                  {"六爻", false, true}, {"八字", false, true}, {"金口", false, true}} {
    quietClient_->setQuiet(true);
    followAccount();
    // Signing out empties the lists at once, so the next user never sees the previous user's cases; a
    // reply still on its way for the old session is dropped.
    connect(&env_.userStore(), &client::UserStore::changed, this, [this] {
        if (env_.userStore().isSignedIn()) return followAccount();
        ++session_;
        forgetCases();
        // The account stays the one last signed in: a case of its pages still open, saved meanwhile and
        // kept for later, is its case, and comes back at its next sign-in (another account's name differs).
        if (loadingList()) {
            ++listGeneration_;
            emit listLoadingChanged();
        }
        if (currentPage_.list.empty() && shownCases_.empty()) return;
        ++listGeneration_;
        currentPage_ = records::emptyCasePage();
        shownCases_.clear();
        emit changed();
    });
}

void BijiController::onInit() {
    if (env_.userStore().isSignedIn()) fetchCasePageThrough(quietEndpoints_, CaseListQuery{false, 2, 1, 10, 1, ""}, {}, ListUse{});
    defaultCaseModuleTabs();
}

void BijiController::defaultCaseModuleTabs() {
    // Every method that saves cases has its chip, and notes theirs, so that every saved case can be found.
    moduleTabs_ = {{"六爻", true, true}, {"六壬", false, true}, {"奇门", false, true}, {"梅花", false, true},
                   {"八字", false, true}, {"金口", false, true}, {"笔记", false, true}};
}

void BijiController::markTabSelected(int index) {
    if (index < 0 || index >= int(moduleTabs_.size())) return;
    for (std::size_t i = 0; i < moduleTabs_.size(); ++i) moduleTabs_[i].isSelected = int(i) == index;
    emit changed();
}

void BijiController::setCaseDataType(int code) {
    dataType_ = code;
    emit changed();
}

void BijiController::resetCaseTabsAfterLogin() {
    // The notes listed after a sign-in are shown under their own chip.
    auto notes = std::find_if(moduleTabs_.begin(), moduleTabs_.end(), [](const CaseModuleTab& t) {
        return records::moduleRequestFlags(t.showName).dataType == records::kNoteCode;
    });
    if (notes == moduleTabs_.end()) notes = moduleTabs_.begin();
    for (auto& tab : moduleTabs_) tab.isSelected = false;
    if (notes != moduleTabs_.end()) notes->isSelected = true;
    dataType_ = 0;
    createdTm_ = 1;
    emit changed();
}

void BijiController::fetchCasePage(const CaseListQuery& query, PageDone done) {
    fetchCasePageThrough(endpoints_, query, std::move(done), ListUse{});
}

void BijiController::loadCaseList(const CaseListQuery& query, std::optional<int> tabIndex, std::function<void()> taken,
                                  PageDone done) {
    CaseListQuery first = query;
    first.pageNo = 1;
    ListUse use;
    // Until the listing is here the chip selected is the one whose rows are shown: a chip marked before
    // would stand over another method's cases for as long as the server takes, and for good if it fails.
    const bool otherChip = tabIndex && (*tabIndex < 0 || *tabIndex >= int(moduleTabs_.size()) ||
                                        !moduleTabs_[std::size_t(*tabIndex)].isSelected || first.dataType != dataType_);
    use.recordsFailure = !otherChip;
    use.taken = [this, tabIndex, code = first.dataType, taken = std::move(taken)] {
        if (tabIndex && *tabIndex >= 0 && *tabIndex < int(moduleTabs_.size())) {
            for (std::size_t i = 0; i < moduleTabs_.size(); ++i) moduleTabs_[i].isSelected = int(i) == *tabIndex;
            dataType_ = code;
        }
        if (taken) taken();
    };
    fetchCasePageThrough(endpoints_, first, std::move(done), std::move(use));
}

void BijiController::lookUpCases(const CaseListQuery& query, PageDone done) {
    fetchCasePageThrough(endpoints_, query, std::move(done), ListUse{false, false, {}});
}

void BijiController::fetchCasePageThrough(client::ApiEndpoints& endpoints, const CaseListQuery& query, PageDone done,
                                          ListUse use) {
    const bool intoLists = use.intoLists;
    const bool firstPage = intoLists && query.pageNo == 1;
    if (firstPage) ++listGeneration_;
    const std::uint64_t generation = intoLists ? listGeneration_ : 0;
    if (firstPage) {
        listing_ = generation;
        emit listLoadingChanged();
    }
    auto failed = [this, query, generation, intoLists, recordsFailure = use.recordsFailure, done](const QString& message) {
        endListing(generation);
        // The rows shown stay as they were; an empty list says why it is empty.
        if (intoLists && recordsFailure && query.pageNo == 1 && generation == listGeneration_) {
            listError_ = message;
            emit changed();
        }
        if (done) done(failedEnvelope<CasePage>(message));
    };
    endpoints.getQeloCaseList(query.toJson(), this, [this, query, generation, intoLists, taken = std::move(use.taken), done,
                                                     failed](const HttpReply& r) {
        auto e = client::readObjectEnvelope<CasePage>(env_, r, Loading::None);
        if (!e) return failed(malformedReplyText());
        endListing(generation);
        if (intoLists && generation == listGeneration_ && e->data) {
            CasePage& received = *e->data;
            amendListing(received.list, query.pageNo == 1 ? generation : 0);
            if (query.pageNo == 1) {
                if (taken) taken();
                listError_.clear();
                currentPage_ = received;
                shownCases_ = received.list;
            } else {
                currentPage_.list.insert(currentPage_.list.end(), received.list.begin(), received.list.end());
                currentPage_.pageNo = received.pageNo;
                currentPage_.totalPage = received.totalPage;
                currentPage_.rowCntPerPage = received.rowCntPerPage;
                currentPage_.totalRowCount = received.totalRowCount;
                shownCases_.insert(shownCases_.end(), received.list.begin(), received.list.end());
            }
            emit changed();
            learnFromListing(received.list);
        }
        if (done) done(*e);
    }, failed);
}

// Only the newest page 1 ends the loading: an older one that lands late was superseded, and the newer is
// still on its way.
void BijiController::endListing(std::uint64_t generation) {
    if (generation == 0 || generation != listing_) return;
    listing_ = 0;
    emit listLoadingChanged();
}

Json BijiController::caseSaveBody(int dataType, const std::string& wenShi, const std::string& duanYu,
                                  const Json& caseInfo) {
    Json body = Json::object();
    body["dataType"] = dataType;
    body["wenShi"] = wenShi;
    body["duanYu"] = duanYu;
    body["caseInfo"] = caseInfo;  // a nested object, never a text holding JSON
    return body;
}

Json BijiController::noteSaveBody(const std::string& wenShi, const std::string& duanYu) {
    Json body = Json::object();
    body["dataType"] = 0;
    body["wenShi"] = wenShi;
    body["duanYu"] = duanYu;
    return body;
}

Json BijiController::caseUpdateBody(std::int64_t caseId, const std::string& wenShi, const std::string& duanYu) {
    Json body = Json::object();
    body["caseId"] = caseId;
    body["wenShi"] = wenShi;
    body["duanYu"] = duanYu;
    return body;
}

QString BijiController::saveTimeoutText() {
    return QStringLiteral("连接超时，案例可能已经保存，再按保存不会重复保存");
}

QString BijiController::updateTimeoutText() { return QStringLiteral("连接超时，修改不一定已保存，请再按保存"); }

void BijiController::insertCase(const Json& body, WriteDone done) {
    sendCaseWrite(&client::ApiEndpoints::insertQeloCase, false, body, std::move(done));
}

void BijiController::updateCase(const Json& body, WriteDone done) {
    sendCaseWrite(&client::ApiEndpoints::updateQeloCase, true, body, std::move(done));
}

// Creating and updating a case both answer with one integer, and the case's new time beside it; a case
// that changed since the caller had it, and an update of a case that is gone, come back to the caller to
// act on. Either way the caller hears back exactly once.
void BijiController::sendCaseWrite(WriteCall call, bool update, const Json& body, WriteDone done) {
    client::RequestOptions options;
    options.passedCodes = {records::kCaseChangedCode};
    if (update) options.passedCodes.push_back(kCaseGoneCode);
    options.timeoutText = update ? updateTimeoutText() : saveTimeoutText();
    auto failed = [done](const QString& message) {
        CaseWriteResult w;
        w.msg = message.toStdString();
        if (done) done(w);
    };
    std::optional<std::int64_t> written;  // the case an update writes
    if (update && body.is_object())
        if (auto c = body.find("caseId"); c != body.end()) written = records::jsonInteger(*c);
    (endpoints_.*call)(
        body, this,
        [this, done, failed, written, update, session = session_](const HttpReply& r) {
            CaseWriteResult w;
            const Json& b = r.body;
            const auto code = envelopeCode(b);
            if (code && *code != 200) {
                auto head = records::readEnvelopeHead(b);
                w.msg = head ? head->msg : std::string();
                // Either answer to an update tells what the server holds, which the program then knows and
                // the list shows: the case gone, or its texts as stored since. An answer for an account
                // signed out since tells this one nothing.
                const bool ours = session == session_;
                if (*code == kCaseGoneCode) {
                    w.kind = CaseWriteResult::Kind::Missing;
                    if (written && ours) removeCases({*written});
                } else if (head && head->data) {
                    w.current = CaseRecord::fromJson(*head->data);
                    if (w.current) {
                        w.kind = CaseWriteResult::Kind::ChangedElsewhere;
                        if (update && ours && w.current->caseId > 0 && w.current->updatedTm > 0)
                            knownCase(w.current->caseId)
                                .advance(CaseVersion{{w.current->wenShi, w.current->duanYu}, w.current->updatedTm});
                    }
                }
                // A refusal that can't be read is said here: the client passed it on without a word.
                if (w.kind == CaseWriteResult::Kind::Failed) {
                    const QString text = w.msg.empty() ? malformedReplyText() : QString::fromStdString(w.msg);
                    env_.ui().showToast(text);
                    return failed(text);
                }
                if (done) done(w);
                return;
            }
            auto e = client::readIntegerEnvelope(env_, r, Loading::None);
            if (!e) return failed(malformedReplyText());
            w.kind = CaseWriteResult::Kind::Saved;
            w.msg = e->msg;
            w.data = e->data;
            if (auto tm = b.find(records::kUpdatedTmKey); tm != b.end())  // an object, as the envelope was
                if (auto v = records::jsonInteger(*tm); v && *v > 0) w.updatedTm = v;
            if (done) done(w);
        },
        failed, std::move(options));
}

void BijiController::getCaseById(std::int64_t caseId, RecordDone done) {
    Json body = Json::object();
    body["caseId"] = caseId;
    client::RequestOptions options;
    options.passedCodes = {kCaseGoneCode};
    endpoints_.getQeloCaseById(
        body, this,
        [this, caseId, done, session = session_](const HttpReply& r) {
            if (envelopeCode(r.body) == kCaseGoneCode) {
                if (session == session_) removeCases({caseId});
                const auto head = records::readEnvelopeHead(r.body);
                if (done) done(records::ResponseEnvelope<CaseRecord>{head ? head->msg : std::string(), kCaseGoneCode, false,
                                                                     std::nullopt});
                return;
            }
            auto e = client::readObjectEnvelope<CaseRecord>(env_, r, Loading::None);
            if (done) done(e ? *e : failedEnvelope<CaseRecord>(malformedReplyText()));
        },
        [done](const QString& message) {
            if (done) done(failedEnvelope<CaseRecord>(message));
        },
        std::move(options));
}

bool BijiController::replaceCaseAt(int index, const CaseRecord& record) {
    auto replaceIn = [&](std::vector<CaseRecord>& list) {
        auto matches = [&](const CaseRecord& c) { return c.caseId == record.caseId; };
        if (index >= 0 && index < static_cast<int>(list.size()) && matches(list[index])) {
            list[index] = record;
            return true;
        }
        auto it = std::find_if(list.begin(), list.end(), matches);
        if (it == list.end()) return false;
        *it = record;
        return true;
    };
    bool inPage = replaceIn(currentPage_.list);
    bool inShown = replaceIn(shownCases_);
    if (inPage || inShown) emit changed();
    return inPage || inShown;
}

void BijiController::announceStoredTexts(const StoredCaseTexts& texts) {
    if (knownCase(texts.caseId).advance(CaseVersion{{texts.wenShi, texts.duanYu}, texts.updatedTm.value_or(0)},
                                        texts.origin))
        return;
    emit caseTextsStored(texts);
}

void BijiController::storedTextsHeard(std::int64_t caseId, const CaseVersion& v, const QObject* origin) {
    const std::optional<std::int64_t> tm = v.tm > 0 ? std::optional<std::int64_t>(v.tm) : std::nullopt;
    takeStoredTexts(caseId, v.texts.question, v.texts.judgement, tm);
    emit caseTextsStored(StoredCaseTexts{caseId, v.texts.question, v.texts.judgement, tm, origin});
}

KnownCase* BijiController::findKnownCase(std::int64_t caseId) const {
    const auto it = known_.find(caseId);
    return it == known_.end() ? nullptr : it->second;
}

bool BijiController::knownGone(std::int64_t caseId) const {
    const KnownCase* k = findKnownCase(caseId);
    return k && k->gone();
}

KnownCase& BijiController::knownCase(std::int64_t caseId) {
    if (KnownCase* k = findKnownCase(caseId)) return *k;
    auto* k = new KnownCase(*this, caseId, std::nullopt, this);
    known_[caseId] = k;
    // Texts kept for the case in an earlier run or sign-in of the account come back with its record.
    k->loadKept();
    return *k;
}

KnownCase& BijiController::newCreation(const CaseCreation& creation) {
    auto* k = new KnownCase(*this, 0, creation, this);
    creations_.push_back(k);
    return *k;
}

void BijiController::registerCase(KnownCase* record, std::int64_t caseId) {
    std::erase(creations_, record);
    known_[caseId] = record;
}

void BijiController::retireCreation(KnownCase* record) {
    if (std::find(creations_.begin(), creations_.end(), record) == creations_.end()) return;
    std::erase(creations_, record);
    record->forget();
    record->deleteLater();
}

void BijiController::followAccount() {
    // Kept texts are filed by the account's number (its name when the number is not known); the token
    // read back after a sign-in comes before the user's record, which names the account.
    const auto& user = env_.userStore().user();
    if (!env_.userStore().isSignedIn()) return;
    if (user.userId > 0)
        account_ = "u" + std::to_string(user.userId);
    else if (!user.userName.empty())
        account_ = "n" + user.userName;
}

void BijiController::keepTextsIn(AppPreferences* prefs) {
    if (prefs)
        kept_.emplace(*prefs);
    else
        kept_.reset();
}

void BijiController::dropKeptTexts() {
    for (auto& [id, k] : known_) k->dropKept();
    if (!kept_ || account_.empty()) return;
    for (const auto& [id, saves] : kept_->all(account_)) kept_->put(account_, id, {});
}

bool BijiController::saving() const {
    for (const auto& [id, k] : known_)
        if (k->saving()) return true;
    return std::any_of(creations_.begin(), creations_.end(), [](const KnownCase* k) { return k->saving(); });
}

BijiController::Unfinished BijiController::unfinished() const {
    Unfinished u;
    std::set<std::int64_t> named;
    auto add = [](QStringList& list, const QString& name) {
        const QString quoted = QStringLiteral("「%1」").arg(name);
        if (!list.contains(quoted)) list << quoted;
    };
    for (const auto& [id, k] : known_) {
        if (k->saving()) add(u.saving, k->name());
        if (k->hasLeftover() || k->closedPageQuestion()) {
            add(u.kept, k->name());
            named.insert(id);
        }
    }
    for (const KnownCase* k : creations_)
        if (k->saving()) add(u.saving, k->name());
    // Kept in an earlier run or sign-in, not opened since.
    if (kept_)
        for (const auto& [id, saves] : kept_->all(account_)) {
            const KnownCase* k = findKnownCase(id);
            if (named.count(id) || (k && k->keptLoaded_)) continue;
            add(u.kept, KnownCase::caseName(saves.back().question, saves.back().questionName));
        }
    return u;
}

void BijiController::finishSavesThen(const QString& busyText, std::function<void(const WindDownEnd&)> then) {
    if (windingDown_ && afterWindDown_) {
        // Asked again while waiting: whoever asked first is answered; this one too, then.
        auto first = std::move(afterWindDown_);
        afterWindDown_ = [first = std::move(first), then = std::move(then)](const WindDownEnd& end) {
            if (first) first(end);
            if (then) then(end);
        };
        return;
    }
    windingDown_ = true;
    keptInWindDown_.clear();
    afterWindDown_ = std::move(then);
    if (place_ && saving())
        busy_ = place_->showBusy(QStringLiteral("正在保存"), QStringLiteral("savingBeforeLeavingDialog"), busyText);
    if (!windDownLimit_) {
        windDownLimit_ = new QTimer(this);
        windDownLimit_->setSingleShot(true);
        connect(windDownLimit_, &QTimer::timeout, this, [this] { endWindDown(); });
    }
    windDownLimit_->start(windDownMs_);
    savesMayHaveEnded();
}

void BijiController::savesMayHaveEnded() {
    if (!windingDown_ || !afterWindDown_ || saving()) return;
    // After the answer being handled now has done all it does.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (windingDown_ && afterWindDown_ && !saving()) endWindDown();
        },
        Qt::QueuedConnection);
}

void BijiController::endWindDown() {
    if (!windingDown_ || !afterWindDown_) return;
    if (windDownLimit_) windDownLimit_->stop();
    if (busy_) busy_->finish(std::nullopt);
    busy_ = nullptr;
    // A creation still on its way when the time is up may or may not be made: it is named. What else is
    // still on its way is kept for the case's next opening.
    WindDownEnd end;
    for (const KnownCase* k : creations_)
        if (k->saving()) end.unconfirmed << QStringLiteral("「%1」").arg(k->name());
    for (const auto& [id, k] : known_) k->keepUnfinished();
    end.kept = keptInWindDown_;
    auto then = std::exchange(afterWindDown_, {});
    if (then) then(end);
}

void BijiController::keptDuringWindDown(const QString& name) {
    const QString quoted = QStringLiteral("「%1」").arg(name);
    if (!keptInWindDown_.contains(quoted)) keptInWindDown_ << quoted;
}

void BijiController::forgetCases() {
    // What closed pages' saves could not finish is kept for the cases' next opening, for this account.
    for (auto& [id, k] : known_) k->keepUnfinished();
    windingDown_ = false;
    afterWindDown_ = {};
    if (windDownLimit_) windDownLimit_->stop();
    if (busy_) busy_->finish(std::nullopt);
    busy_ = nullptr;
    // Replies still on their way find their record forgotten (and then gone): they reach no one.
    for (auto& [id, k] : known_) {
        k->forget();
        k->deleteLater();
    }
    for (KnownCase* k : creations_) {
        k->forget();
        k->deleteLater();
    }
    known_.clear();
    creations_.clear();
    madeListed_.clear();
}

void BijiController::setPlace(ui::UserPlace* place) {
    place_ = place;
    if (!place) return;
    // Torn down with the window: nothing of the closed pages' saves will be answered any more.
    connect(place, &ui::UserPlace::going, this, [this] {
        for (auto& [id, k] : known_) k->keepUnfinished();
    });
    // Closing the window waits for the saves on their way (a while at most); a second close while it
    // waits goes at once, and what has not finished is kept for the cases' next opening.
    QPointer<BijiController> list(this);
    QPointer<ui::UserPlace> at(place);
    place->addCloseHold([list, at](std::function<void()> closeAgain) {
        if (!list || list->place_ != at || list->windingDown() || !list->saving()) return false;
        list->finishSavesThen(QStringLiteral("正在保存尚未完成的案例，完成后关闭窗口…"),
                              [closeAgain](const WindDownEnd&) { closeAgain(); });
        return true;
    });
}

void BijiController::setQuestionHost(AppContext* ctx, std::function<QWidget*()> host) {
    setPlace(new ui::UserPlace(ctx, std::move(host), this));
}

ui::ModalDialog* BijiController::closedPageQuestion() const {
    for (const auto& [id, k] : known_)
        if (auto* d = k->closedPageQuestion()) return d;
    for (KnownCase* k : creations_)
        if (auto* d = k->closedPageQuestion()) return d;
    return nullptr;
}

void BijiController::amendListing(std::vector<CaseRecord>& list, std::uint64_t generation) const {
    std::erase_if(list, [this](const CaseRecord& c) { return knownGone(c.caseId); });
    // A first page replaces the list: cases made since it was asked for stay, at its top.
    if (generation != 0) {
        std::vector<CaseRecord> kept;
        for (const auto& [id, at] : madeListed_) {
            if (at < generation) continue;
            if (knownGone(id) ||
                std::any_of(list.begin(), list.end(), [id](const CaseRecord& c) { return c.caseId == id; }))
                continue;
            for (const auto* from : {&shownCases_, &currentPage_.list}) {
                auto it = std::find_if(from->begin(), from->end(), [id](const CaseRecord& c) { return c.caseId == id; });
                if (it == from->end()) continue;
                kept.push_back(*it);
                break;
            }
        }
        list.insert(list.begin(), kept.begin(), kept.end());
    }
    for (CaseRecord& c : list) {
        const KnownCase* k = findKnownCase(c.caseId);
        if (!k || !k->version() || k->version()->tm <= c.updatedTm) continue;
        c.wenShi = k->version()->texts.question;
        c.duanYu = k->version()->texts.judgement;
        c.updatedTm = k->version()->tm;
    }
}

// A listing newer than what the program knew of a case tells it the newer version.
void BijiController::learnFromListing(const std::vector<CaseRecord>& list) {
    for (const CaseRecord& c : list)
        if (KnownCase* k = findKnownCase(c.caseId); k && c.updatedTm > 0)
            k->advance(CaseVersion{{c.wenShi, c.duanYu}, c.updatedTm});
}

void BijiController::takeStoredTexts(std::int64_t caseId, const std::string& wenShi, const std::string& duanYu,
                                     std::optional<std::int64_t> updatedTm) {
    // Only the texts and their time: the entry keeps its record, its method and the rest as listed. Texts
    // older than the entry's (a reply overtaken by a listing of newer ones) change nothing.
    bool taken = false;
    for (auto* list : {&currentPage_.list, &shownCases_})
        for (CaseRecord& entry : *list) {
            if (entry.caseId != caseId) continue;
            if (updatedTm ? *updatedTm <= entry.updatedTm : entry.wenShi == wenShi && entry.duanYu == duanYu) continue;
            entry.wenShi = wenShi;
            entry.duanYu = duanYu;
            if (updatedTm) entry.updatedTm = *updatedTm;
            taken = true;
        }
    if (taken) emit changed();
}

void BijiController::insertCaseAtTop(const CaseRecord& record) {
    currentPage_.list.insert(currentPage_.list.begin(), record);
    shownCases_.insert(shownCases_.begin(), record);
    emit changed();
}

bool BijiController::lists(std::int64_t caseId) const {
    const auto in = [caseId](const std::vector<CaseRecord>& list) {
        return std::any_of(list.begin(), list.end(), [caseId](const CaseRecord& c) { return c.caseId == caseId; });
    };
    return in(shownCases_) || in(currentPage_.list);
}

void BijiController::listNewCase(const CaseRecord& record) {
    if (knownGone(record.caseId) || lists(record.caseId)) return;
    madeListed_[record.caseId] = listGeneration_;
    insertCaseAtTop(record);
}

void BijiController::removeCases(const std::set<std::int64_t>& ids) {
    for (const std::int64_t id : ids) knownCase(id).markGone();
    auto gone = [&](const CaseRecord& c) { return ids.count(c.caseId) > 0; };
    std::erase_if(currentPage_.list, gone);
    std::erase_if(shownCases_, gone);
    emit changed();
}

void BijiController::deleteSelectedCases(const std::set<std::int64_t>& caseIds, std::function<void(bool)> done) {
    client::beginLoading(env_, Loading::ShowWithSafetyDismiss);
    Json ids = Json::array();
    for (auto id : caseIds) ids.push_back(id);
    Json body = Json::object();
    body["caseIds"] = std::move(ids);
    endpoints_.deleteQeloCaseBatch(
        body, this,
        [this, caseIds, done, session = session_](const HttpReply& r) {
            auto e = client::readIntegerEnvelope(env_, r, Loading::ShowWithSafetyDismiss);
            // The cases of an account signed out since are nothing of this one's.
            if (session != session_) {
                if (e) env_.ui().dismissLoading();
                if (done) done(false);
                return;
            }
            if (!e) {
                dropCasesGoneFromServer(caseIds);
                if (done) done(false);
                return;
            }
            removeCases(caseIds);
            env_.ui().dismissLoading();
            if (done) done(true);
        },
        // A refusal comes here too; its look-ups then find every case where it was.
        [this, caseIds, done, session = session_](const QString&) {
            if (session == session_) dropCasesGoneFromServer(caseIds);
            if (done) done(false);
        });
}

void BijiController::dropCasesGoneFromServer(const std::set<std::int64_t>& ids) {
    if (!env_.userStore().isSignedIn()) return;
    client::RequestOptions options;
    options.passedCodes = {kCaseGoneCode};  // the server's word that the case is not there
    for (const std::int64_t id : ids) {
        if (!lists(id)) continue;
        Json body = Json::object();
        body["caseId"] = id;
        // Quietly: the user was told of the failed deletion already. Only a clear "not there" removes a row;
        // a failed look-up leaves it, since the case may well be on the server.
        ++lookUpsOnTheirWay_;
        quietClient_->postRequest(
            QString::fromLatin1(client::paths::kGetCaseById), body, this,
            [this, id, session = session_](const HttpReply& r) {
                --lookUpsOnTheirWay_;
                if (session == session_ && envelopeCode(r.body) == kCaseGoneCode) removeCases({id});
            },
            [this](const QString&) { --lookUpsOnTheirWay_; }, options);
    }
}

BijiController& sharedBijiController(AppContext& ctx) {
    if (auto* existing = ctx.find<BijiController>()) return *existing;
    auto& env = client::ensureServerServices(ctx);
    auto& controller = ctx.put(std::make_shared<BijiController>(*env.environment));
    controller.setPlace(&ui::userPlace(ctx));
    controller.keepTextsIn(&ctx.preferences());
    controller.onInit();
    return controller;
}

}  // namespace norvak::cases
