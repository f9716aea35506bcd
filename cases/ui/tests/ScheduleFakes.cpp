/*
 * Plays the case server in memory, behind a network where each request waits until the test acts
 * on it. A manager from newManager() turns a request into a HeldReply and an entry in held_;
 * apply() runs it through FakeCaseServer::handle() and keeps the answer, and deliver() hands that
 * to the reply, which then finishes. Because the two steps are separate, a write can take effect
 * although its sender timed out. The server stamps versions from a counter instead of real time,
 * so runs repeat exactly. Delivering, expiring, timing out and late applying remove their entry,
 * which shifts the indexes after it.
 */
#include "ScheduleFakes.h"

#include <algorithm>

#include <QIODevice>
#include <QNetworkRequest>

#include "records/json_read.h"

namespace norvak::schedules {

namespace {

// The server's envelope: {"msg", "code", "succeed", "data"}.
Json envelope(int code, const std::string& msg, Json data = nullptr) {
    Json j = Json::object();
    j["msg"] = msg;
    j["code"] = code;
    j["succeed"] = code == 200;
    j["data"] = std::move(data);
    return j;
}

// An answer that wrote nothing. Refusals travel this way too: HTTP status 200, with the real
// result in the envelope's code.
Answer replied(Json body) { return Answer{200, std::move(body), 0, std::nullopt}; }

// Absent, null and unreadable values all give nullopt. update() reads its expected time without
// this helper because it accepts the first two and refuses the third.
std::optional<std::int64_t> integer(const Json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) return std::nullopt;
    return records::jsonInteger(*it);
}

// A missing key or a value that is not a string reads as empty text.
std::string text(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Texts and update time come from the latest version, the rest from the case itself. The history
// must not be empty, as now() takes its last element.
records::CaseRecord StoredCase::record() const {
    records::CaseRecord r;
    r.caseId = id;
    r.userId = 1;
    r.dataType = dataType;
    r.wenShi = now().question;
    r.duanYu = now().judgement;
    r.caseInfo = caseInfo;
    r.createdTm = createdTm;
    r.updatedTm = now().tm;
    r.isFlag = 0;
    return r;
}

// Gives 0 when there is no envelope, as with the bare HTTP 401 and 404 answers of handle().
std::int64_t Answer::code() const {
    if (!body.is_object()) return 0;
    return integer(body, "code").value_or(0);
}

// Looks across all accounts, unlike mine(). The pointer holds until the case is erased.
const StoredCase* FakeCaseServer::find(std::int64_t caseId) const {
    auto it = cases_.find(caseId);
    return it == cases_.end() ? nullptr : &it->second;
}

const StoredCase* FakeCaseServer::findDeleted(std::int64_t caseId) const {
    auto it = gone_.find(caseId);
    return it == gone_.end() ? nullptr : &it->second;
}

// Another account's case gives nullptr just like a missing one, so callers answer both with code
// 404.
StoredCase* FakeCaseServer::mine(std::int64_t caseId, const std::string& account) {
    auto it = cases_.find(caseId);
    return it == cases_.end() || it->second.owner != account ? nullptr : &it->second;
}

// The case is copied to gone_ before the iterator is erased. A second deletion finds nothing and
// returns early, so deleted_ keeps who deleted it first.
void FakeCaseServer::erase(std::int64_t caseId, int by) {
    auto it = cases_.find(caseId);
    if (it == cases_.end()) return;
    gone_[caseId] = it->second;
    cases_.erase(it);
    deleted_[caseId] = by;
}

std::int64_t FakeCaseServer::seed(int dataType, const std::string& question, const std::string& judgement,
                                  const std::string& owner, const Json& chart) {
    StoredCase c;
    c.id = nextId_++;
    c.owner = owner;
    c.dataType = dataType;
    // Without a given chart, each seeded case that is not a note gets one named after its id, such
    // as "seed101" for the first, so that two cases' charts can be told apart.
    c.caseInfo = dataType == records::kNoteCode ? Json()
                 : chart.is_null()                  ? Json{{"chart", "seed" + std::to_string(c.id)}}
                                                    : chart;
    c.createdTm = tick();
    c.history.push_back(Version{c.createdTm, question, judgement, kSeed, 0});
    cases_[c.id] = c;
    return c.id;
}

// Writes without the version check of update(), so a page still holding the older time is refused
// at its next save.
void FakeCaseServer::writeDirectly(std::int64_t caseId, const std::string& question, const std::string& judgement) {
    auto it = cases_.find(caseId);
    if (it == cases_.end()) return;
    // A new version must carry a later time than the one before it, because changes are detected
    // by comparing times. A case seeded at 1001 and then written directly gets 1002, and an update
    // expecting 1001 no longer matches.
    const std::int64_t tm = std::max(tick(), it->second.now().tm + 1);
    it->second.history.push_back(Version{tm, question, judgement, kOtherDevice, 0});
}

void FakeCaseServer::deleteDirectly(std::int64_t caseId) { erase(caseId, kOtherDevice); }

Answer FakeCaseServer::handle(const std::string& path, const Json& body, int writer, std::uint64_t request,
                              const std::string& account) {
    // A request without a token gets a bare HTTP 401. An expired sign-in looks different: expire()
    // sends HTTP 200 with code 401 in the body.
    if (account.empty()) return Answer{401, Json(), 0, std::nullopt};
    if (!body.is_object()) return replied(envelope(400, "请求参数错误"));
    if (path == "/qeloCase/insertQeloCase") return insert(body, writer, request, account);
    if (path == "/qeloCase/updateQeloCase") return update(body, writer, request, account);
    if (path == "/qeloCase/getQeloCaseList") return list(body, account);
    if (path == "/qeloCase/getQeloCaseById") {
        const auto id = integer(body, "caseId");
        if (!id) return replied(envelope(400, "请求参数错误"));
        const StoredCase* c = mine(*id, account);
        if (!c) return replied(envelope(404, "案例不存在"));
        return replied(envelope(200, "ok", c->record().toJson()));
    }
    if (path == "/qeloCase/deleteQeloCaseBatch") {
        auto ids = body.find("caseIds");
        if (ids == body.end() || !ids->is_array()) return replied(envelope(400, "请求参数错误"));
        int removed = 0;
        // Unreadable ids, missing cases and other accounts' cases are skipped without failing the
        // batch. If the account owns 101 but there is no 999, [101, 101, 999] removes one case:
        // the second 101 is already gone.
        for (const auto& v : *ids)
            if (auto id = records::jsonInteger(v); id && mine(*id, account)) {
                erase(*id, writer);
                ++removed;
            }
        return replied(envelope(200, "删除成功", removed));
    }
    // An unknown route is an HTTP 404, while a missing case is code 404 inside an HTTP 200 answer.
    return Answer{404, Json(), 0, std::nullopt};
}

Answer FakeCaseServer::insert(const Json& body, int writer, std::uint64_t request, const std::string& account) {
    const auto dataType = integer(body, "dataType");
    const std::string question = text(body, "wenShi"), judgement = text(body, "duanYu");
    const std::string saveKey = text(body, records::kSaveKeyKey);
    auto info = body.find("caseInfo");
    const bool hasInfo = info != body.end();
    // Types 0 to 6 are accepted. Only type 0 may leave caseInfo out, and when the key is present
    // it must hold an object, so an explicit null is refused.
    if (!dataType || *dataType < 0 || *dataType > 6 || (hasInfo && !info->is_object()) || (!hasInfo && *dataType != 0))
        return replied(envelope(400, "请求参数错误"));
    const Json caseInfo = hasInfo ? *info : Json();
    // Without a save key repeats cannot be recognised, and each request creates a case.
    if (!saveKey.empty()) {
        // A name is the account's own: another account's case of the same name is not this one.
        auto made = std::find_if(cases_.begin(), cases_.end(), [&](const auto& c) {
            return c.second.saveKey == saveKey && c.second.owner == account;
        });
        if (made != cases_.end()) {
            // A repeat is the same save only when it carries exactly the case the creation stored and
            // nothing changed that case since; anything else is answered with the case as stored.
            const StoredCase& c = made->second;
            // saveKeyTm stays at the creation's time, so any later version counts as a change,
            // even one with the same texts. Created at 1001 and edited at 1002, the case no longer
            // matches and is sent back as stored.
            const bool unchanged = c.saveKeyTm == c.now().tm;
            if (!unchanged || c.dataType != *dataType || c.now().question != question ||
                c.now().judgement != judgement || c.caseInfo != caseInfo)
                return replied(envelope(records::kCaseChangedCode, "案例已在别处修改", c.record().toJson()));
            // The repeat gets the id and time of the first creation. It goes through replied(), so
            // it is not reported as having written anything.
            Json e = envelope(200, "保存成功", c.id);
            e[records::kUpdatedTmKey] = c.now().tm;
            return replied(e);
        }
    }
    StoredCase c;
    c.id = nextId_++;
    c.owner = account;
    c.dataType = int(*dataType);
    c.caseInfo = caseInfo;
    c.createdTm = tick();
    c.saveKey = saveKey;
    c.saveKeyTm = c.createdTm;
    c.history.push_back(Version{c.createdTm, question, judgement, writer, request});
    cases_[c.id] = c;
    Json e = envelope(200, "保存成功", c.id);
    e[records::kUpdatedTmKey] = c.createdTm;
    // The creation is always version 0 of its case.
    return Answer{200, e, c.id, 0};
}

Answer FakeCaseServer::update(const Json& body, int writer, std::uint64_t request, const std::string& account) {
    const auto caseId = integer(body, "caseId");
    if (!caseId) return replied(envelope(400, "请求参数错误"));
    std::optional<std::int64_t> expectedTm;
    // A request without a time, or with null, skips the version check and overwrites whatever is
    // stored.
    if (auto t = body.find(records::kUpdatedTmKey); t != body.end() && !t->is_null()) {
        expectedTm = records::jsonInteger(*t);
        if (!expectedTm) return replied(envelope(400, "请求参数错误"));
    }
    StoredCase* found = mine(*caseId, account);
    if (!found) return replied(envelope(404, "案例不存在"));
    StoredCase& c = *found;
    // The stored case goes back with the refusal, so the sender can see what it would have
    // overwritten.
    if (expectedTm && *expectedTm != c.now().tm)
        return replied(envelope(records::kCaseChangedCode, "案例已在别处修改", c.record().toJson()));
    const std::int64_t tm = std::max(tick(), c.now().tm + 1);
    c.history.push_back(Version{tm, text(body, "wenShi"), text(body, "duanYu"), writer, request});
    Json e = envelope(200, "保存成功", 1);
    e[records::kUpdatedTmKey] = tm;
    // The index of the version just added: 1 for the first change after the creation.
    return Answer{200, e, c.id, c.history.size() - 1};
}

Answer FakeCaseServer::list(const Json& body, const std::string& account) const {
    auto query = records::CaseListQuery::fromJson(body);
    // Both must be at least 1: the page size is a divisor below, and a page number of 0 would make
    // the start index negative.
    if (!query || query->pageNo < 1 || query->pageSize < 1) return replied(envelope(400, "请求参数错误"));
    std::vector<const StoredCase*> found;
    // Matches the search text against the current question only, not older versions; an empty
    // search text matches all.
    for (const auto& [id, c] : cases_)
        if (c.owner == account && c.dataType == query->dataType &&
            c.now().question.find(query->wenShi) != std::string::npos)
            found.push_back(&c);
    // Listing code 2: the latest saved first; otherwise by creation, the newest first.
    std::sort(found.begin(), found.end(), [&](const StoredCase* a, const StoredCase* b) {
        const auto ka = query->createdTm == 2 ? a->now().tm : a->createdTm;
        const auto kb = query->createdTm == 2 ? b->now().tm : b->createdTm;
        // Equal times fall back to the larger id, which gives one fixed order, so a case cannot
        // appear on two pages of an unchanged list.
        return ka != kb ? ka > kb : a->id > b->id;
    });
    records::CasePage page;
    page.pageNo = query->pageNo;
    page.rowCntPerPage = query->pageSize;
    page.totalRowCount = std::int64_t(found.size());
    // Division rounded up: 21 cases at 10 a page give 30 / 10 = 3 pages, and no cases give 9 / 10
    // = 0.
    page.totalPage = (page.totalRowCount + query->pageSize - 1) / query->pageSize;
    page.order = Json{{"createdTm", query->createdTm}};
    page.condition = Json{{"dataType", query->dataType}, {"wenShi", query->wenShi}};
    // Page 3 of size 10 starts at index 20. A page past the end gives an empty list, not an error.
    const std::size_t from = std::size_t((query->pageNo - 1) * query->pageSize);
    for (std::size_t i = from; i < found.size() && i < from + std::size_t(query->pageSize); ++i) {
        records::CaseRecord r = found[i]->record();
        r.pageNo = query->pageNo;
        r.pageSize = query->pageSize;
        page.list.push_back(r);
    }
    return replied(envelope(200, "ok", page.toJson()));
}

// ---------------------------------------------------------------------------------------------------------

HeldReply::HeldReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::PostOperation);
    // A device must be open before it can be read; unbuffered, reads go straight to readData().
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void HeldReply::answer(int status, const QByteArray& body) {
    // The first ending wins: an answer that comes after an abort or a timeout is dropped.
    if (isFinished()) return;
    data_ = body;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));
    setHeader(QNetworkRequest::ContentLengthHeader, qint64(body.size()));
    // All statuses from 400 up share this one error, so a reader must take the exact kind from the
    // status attribute.
    if (status >= 400) setError(QNetworkReply::ContentNotFoundError, QStringLiteral("HTTP status"));
    end();
}

void HeldReply::timeOut() {
    if (isFinished()) return;
    setError(QNetworkReply::TimeoutError, QStringLiteral("timed out"));
    emit errorOccurred(QNetworkReply::TimeoutError);
    end();
}

// Finishes inside the call, so directly connected handlers run before it returns. The network
// still holds the request, and the server may still apply it.
void HeldReply::abort() {
    if (isFinished()) return;
    setError(QNetworkReply::OperationCanceledError, QStringLiteral("aborted"));
    end();
}

void HeldReply::end() {
    // Marked first, so that handlers of the signal already see a finished reply; body, headers and
    // error must be set before end() is called.
    setFinished(true);
    emit finished();
}

qint64 HeldReply::readData(char* data, qint64 maxSize) {
    const qint64 n = std::min(maxSize, qint64(data_.size()) - pos_);
    // Zero means nothing to read yet, -1 the end of the data, which is known only once the reply
    // has finished.
    if (n <= 0) return isFinished() ? -1 : 0;
    std::copy_n(data_.constData() + pos_, n, data);
    pos_ += n;
    return n;
}

namespace {

class HoldingManager : public QNetworkAccessManager {
public:
    HoldingManager(FakeNetwork& net, QObject* parent) : QNetworkAccessManager(parent), net_(net) {}

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice* outgoing) override {
        auto* reply = new HeldReply(request, this);
        // The body is read now because the outgoing device belongs to the sender and need not last
        // until the request is applied. onSent runs in here, before the sender has the reply to
        // connect to, so it must not deliver the answer itself.
        net_.hold(request, outgoing ? outgoing->readAll() : QByteArray(), reply);
        return reply;
    }

private:
    FakeNetwork& net_;
};

}  // namespace

// "/qeloCase/updateQeloCase" gives "updateQeloCase". Without a slash, npos + 1 wraps to 0 and the
// whole path is returned.
std::string HeldRequest::route() const { return path.substr(path.rfind('/') + 1); }

QNetworkAccessManager* FakeNetwork::newManager(QObject* parent) { return new HoldingManager(*this, parent); }

void FakeNetwork::hold(const QNetworkRequest& request, const QByteArray& body, HeldReply* reply) {
    HeldRequest r;
    r.id = nextId_++;
    r.sender = actor;
    // A set nextEpoch comes first, then the actor's current count, then 0. It is cleared below, so
    // it holds for a single request.
    r.senderEpoch = nextEpoch ? *nextEpoch : epochOf ? epochOf(actor) : 0;
    nextEpoch.reset();
    r.path = request.url().path().toStdString();
    r.account = request.rawHeader("Authorization").toStdString();
    r.body = records::parseJsonText(std::string_view(body.constData(), std::size_t(body.size())));
    r.reply = reply;
    held_.push_back(r);
    if (onSent) onSent(held_.back());
}

void FakeNetwork::apply(std::size_t i) {
    HeldRequest& r = held_.at(i);
    // A request already applied keeps its answer, so deliver() can call this without the server
    // handling the request twice.
    if (r.answer) return;
    r.answer = server_.handle(r.path, r.body, r.sender, r.id, r.account);
    if (onApplied) onApplied(r, *r.answer);
}

void FakeNetwork::loseAnswerAndRepeat(std::size_t i) {
    HeldRequest& r = held_.at(i);
    // There must be a first answer to lose, and it is lost once at most.
    if (!r.answer || r.repeated) return;
    r.repeated = true;
    // The same request reaches the server again under the same id. An insert with a save key finds
    // its own case, while an update naming a time is refused, since its first run already moved
    // that time on.
    r.answer = server_.handle(r.path, r.body, r.sender, r.id, r.account);
    if (onApplied) onApplied(r, *r.answer);
}

void FakeNetwork::applyLate(std::size_t i) {
    HeldRequest r = late_.at(i);
    // Copied and removed before the callback, which may change late_. The reply is left alone, as
    // its sender has already timed out.
    late_.erase(late_.begin() + std::ptrdiff_t(i));
    r.answer = server_.handle(r.path, r.body, r.sender, r.id, r.account);
    if (onApplied) onApplied(r, *r.answer);
}

void FakeNetwork::deliver(std::size_t i) {
    apply(i);
    HeldRequest r = held_.at(i);
    // Removed before anything is told: the handlers may send new requests, and growing held_ would
    // invalidate a reference into it.
    held_.erase(held_.begin() + std::ptrdiff_t(i));
    if (onDelivered) onDelivered(r, *r.answer);
    // The reply may have been deleted meanwhile, which its QPointer shows as null. A null body
    // goes out as no bytes, not as the text "null".
    if (r.reply)
        r.reply->answer(r.answer->status,
                        r.answer->body.is_null() ? QByteArray() : QByteArray::fromStdString(r.answer->body.dump()));
}

void FakeNetwork::expire(std::size_t i) {
    HeldRequest r = held_.at(i);
    held_.erase(held_.begin() + std::ptrdiff_t(i));
    // Built here without asking the server, so the request changes no case.
    const Answer a{200, Json{{"msg", "登录已过期"}, {"code", 401}, {"succeed", false}}, 0, std::nullopt};
    if (onDelivered) onDelivered(r, a);
    if (r.reply) r.reply->answer(a.status, QByteArray::fromStdString(a.body.dump()));
}

void FakeNetwork::timeOut(std::size_t i) {
    HeldRequest r = held_.at(i);
    held_.erase(held_.begin() + std::ptrdiff_t(i));
    // Only a request the server has not seen can still arrive later; an applied one has already
    // had its effect, and just its answer is lost.
    if (!r.answer) late_.push_back(r);
    if (onTimedOut) onTimedOut(r);
    if (r.reply) r.reply->timeOut();
}

}  // namespace norvak::schedules
