#pragma once
// The case server's rules in memory, and a network that holds every request until a schedule says what
// happens to it, for the randomised test of the save flow (save_schedules_test.cpp). Both run
// synchronously: nothing here waits, starts a socket or needs a timer.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "records/case_list.h"

namespace norvak::schedules {

using Json = records::Json;

// Who a request or a stored version comes from: a page of this program (0, 1, …), the case list, the
// other device that edits the stored cases directly, or the cases a schedule starts with.
enum : int { kList = -1, kOtherDevice = -2, kSeed = -3 };

// One state of a stored case.
struct Version {
    std::int64_t tm = 0;
    std::string question, judgement;
    int writer = kSeed;
    std::uint64_t request = 0;  // the request that wrote it; 0 for the other device and the seed
};

struct StoredCase {
    std::int64_t id = 0;
    std::string owner;  // the account whose case it is
    int dataType = 0;
    Json caseInfo;  // null for a note
    std::int64_t createdTm = 0;
    std::string saveKey;
    std::int64_t saveKeyTm = 0;  // the time the creation wrote; the case is unchanged while it is its time
    std::vector<Version> history;
    const Version& now() const { return history.back(); }
    records::CaseRecord record() const;
};

struct Answer {
    int status = 200;  // HTTP status
    Json body;
    // Written by this answer's request: the case and the index of the version it wrote, if any.
    std::int64_t wroteCase = 0;
    std::optional<std::size_t> wroteVersion;
    std::int64_t code() const;
};

// The routes of tools/caseserver that the save flow and the case list use, with its rules: versions by
// "updatedTm" (an update over an older one is refused with code 409 and the case as stored), a creation
// named by "saveKey" answered with its case when repeated, code 404 for a case that is not there, and
// every case its account's alone (another account's case is not there for it).
class FakeCaseServer {
public:
    // `account` is the token the request carried.
    Answer handle(const std::string& path, const Json& body, int writer, std::uint64_t request,
                  const std::string& account);

    // What the schedule's other device does, and the cases a schedule starts with.
    std::int64_t seed(int dataType, const std::string& question, const std::string& judgement,
                      const std::string& owner, const Json& chart = Json());
    void writeDirectly(std::int64_t caseId, const std::string& question, const std::string& judgement);
    void deleteDirectly(std::int64_t caseId);

    const StoredCase* find(std::int64_t caseId) const;
    const std::map<std::int64_t, StoredCase>& cases() const { return cases_; }
    // The cases that were deleted, by whom (kList or kOtherDevice), and as they were then.
    const std::map<std::int64_t, int>& deleted() const { return deleted_; }
    const StoredCase* findDeleted(std::int64_t caseId) const;

private:
    std::int64_t tick() { return ++clock_; }
    Answer insert(const Json& body, int writer, std::uint64_t request, const std::string& account);
    Answer update(const Json& body, int writer, std::uint64_t request, const std::string& account);
    Answer list(const Json& body, const std::string& account) const;
    StoredCase* mine(std::int64_t caseId, const std::string& account);
    void erase(std::int64_t caseId, int by);

    std::map<std::int64_t, StoredCase> cases_, gone_;
    std::map<std::int64_t, int> deleted_;
    std::int64_t nextId_ = 101;
    std::int64_t clock_ = 1000;
};

class FakeNetwork;

// A reply that the network finishes when the schedule says so.
class HeldReply : public QNetworkReply {
    Q_OBJECT
public:
    HeldReply(const QNetworkRequest& request, QObject* parent);
    void answer(int status, const QByteArray& body);
    void timeOut();
    void abort() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(data_.size()) - pos_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void end();
    QByteArray data_;
    qint64 pos_ = 0;
};

// One request on its way.
struct HeldRequest {
    std::uint64_t id = 0;
    int sender = kList;          // who was acting when it was sent
    std::uint64_t senderEpoch = 0;  // that page's count of 重置 then
    std::string path;
    Json body;
    std::string account;  // the token it carried
    QPointer<HeldReply> reply;
    std::optional<Answer> answer;  // applied at the server; waiting to be delivered
    bool repeated = false;         // its first answer was lost and the request sent again
    std::string route() const;    // the last part of the path
};

// Every request is held: the schedule applies it at the server, delivers its answer, times it out (after
// the server applied it, or before: it may still arrive), or loses its answer after the server applied it
// and repeats it once, as the HTTP stack does.
class FakeNetwork {
public:
    explicit FakeNetwork(FakeCaseServer& server) : server_(server) {}
    QNetworkAccessManager* newManager(QObject* parent);

    // Who is acting now: requests sent meanwhile are theirs.
    int actor = kList;
    // A page's count of 重置 now, kept with each request it sends, unless the next request is said to be
    // of an earlier one (a save the page left by a reset).
    std::function<std::uint64_t(int sender)> epochOf;
    std::optional<std::uint64_t> nextEpoch;
    // Sees each request as it is sent, and each answer as it is applied and as it is delivered.
    std::function<void(const HeldRequest&)> onSent;
    std::function<void(const HeldRequest&, const Answer&)> onApplied;
    std::function<void(const HeldRequest&, const Answer&)> onDelivered;
    std::function<void(const HeldRequest&)> onTimedOut;

    std::vector<HeldRequest>& held() { return held_; }
    // Requests that timed out before the server applied them: still on their way to it, and heard by
    // nobody when they arrive.
    std::vector<HeldRequest>& late() { return late_; }
    void applyLate(std::size_t i);
    bool idle() const { return held_.empty(); }
    void apply(std::size_t i);
    void deliver(std::size_t i);
    void timeOut(std::size_t i);
    void loseAnswerAndRepeat(std::size_t i);
    // The server ended the sign-in: the request (not applied) is answered with code 401.
    void expire(std::size_t i);
    void hold(const QNetworkRequest& request, const QByteArray& body, HeldReply* reply);

private:
    FakeCaseServer& server_;
    std::vector<HeldRequest> held_, late_;
    std::uint64_t nextId_ = 1;
};

}  // namespace norvak::schedules
