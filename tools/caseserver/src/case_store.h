#pragma once
// SQLite storage of the local case server: users, sessions, verification codes, cases and uploaded
// objects. Every statement binds its values; no outside text is ever spliced into SQL.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/case_list.h"
#include "records/user_info.h"

struct sqlite3;

namespace caseserver {

struct StoredUser {
    std::int64_t userId = 0;
    std::string email;
    std::string passwordHash;
    std::string nickName;
    std::string avatar;
};

struct CaseQuery {
    std::int64_t userId = 0;
    int dataType = 0;
    std::string search;
    int order = 0;  // the listing code: 1 newest created first, 2 newest updated first, else oldest first
    std::int64_t pageNo = 1;
    std::int64_t pageSize = 10;
    // The export's listing goes by case id, newest or oldest first as `order` says, and reads on from
    // after `afterCaseId` when given: a case deleted or saved between its pages moves none of the rest.
    bool byCaseId = false;
    std::optional<std::int64_t> afterCaseId;
};

// What a listing holds beside its page.
struct CaseCounts {
    std::int64_t totalRowCount = 0;  // cases that match the query
    std::int64_t fromPageStart = 0;  // of these, the ones from the page's first place to the end
};

// One case of a listing as the store holds it. Its texts point into the store's row and last only as
// long as the call that hands it over.
struct StoredCase {
    std::int64_t caseId = 0;
    std::int64_t userId = 0;
    int dataType = 0;
    std::string_view wenShi;
    std::string_view duanYu;
    std::optional<std::string_view> caseInfo;  // the stored JSON text; none when the case has none
    std::int64_t createdTm = 0;
    std::int64_t updatedTm = 0;
};

class CaseStore {
public:
    static std::optional<CaseStore*> open(const std::string& path, std::string* error);
    ~CaseStore();
    // Connections that read uploaded objects, at most (see `object`); more reads at once wait for one.
    static constexpr int kObjectReaders = 4;
    CaseStore(const CaseStore&) = delete;
    CaseStore& operator=(const CaseStore&) = delete;

    std::optional<StoredUser> userByEmail(const std::string& email);
    std::optional<StoredUser> userById(std::int64_t id);
    std::optional<std::int64_t> createUser(const std::string& email, const std::string& passwordHash);
    bool setPassword(std::int64_t userId, const std::string& passwordHash);
    bool setAvatar(std::int64_t userId, const std::string& avatar);
    bool deleteUser(std::int64_t userId);

    // Sessions are kept under a hash of their token, so the database never holds a usable token.
    // Beyond `maxPerUser` live sessions of the user, the oldest end.
    bool addSession(const std::string& token, std::int64_t userId, std::int64_t nowMs, std::int64_t expiresMs,
                    int maxPerUser);
    // The user of a session that has not yet expired.
    std::optional<std::int64_t> sessionUser(const std::string& token, std::int64_t nowMs);
    void dropSessions(std::int64_t userId);

    // The budget of code requests that all client addresses no account knows share: stored in place of
    // an address, which is never empty.
    static inline const std::string kStrangersBudget{};
    // Records a request for a code to `email` unless one for the same purpose came less than
    // `minIntervalMs` ago or `maxPerHour` requests for the address came within the last hour, counted
    // within `budget`: a client address that has a budget of its own, or `kStrangersBudget`. Requests
    // within `kStrangersBudget` are also held, whatever their mail address, to `shared.max` in every
    // `shared.windowMs`.
    struct CodeBudget {
        int max = 0;
        std::int64_t windowMs = 0;
    };
    bool allowCodeRequest(const std::string& email, int optType, const std::string& budget, std::int64_t nowMs,
                          std::int64_t minIntervalMs, int maxPerHour, const CodeBudget& shared);
    // A code belongs to the client address that asked for it: another address's request or wrong
    // guesses never replace or spend it. Expired codes are dropped on the way.
    void putCode(const std::string& email, int optType, const std::string& address, const std::string& code,
                 std::int64_t nowMs, std::int64_t expiresMs);
    // Consumes the code when it matches and has not expired. A wrong guess counts against the code,
    // which is gone after `maxWrongTries` of them.
    bool takeCode(const std::string& email, int optType, const std::string& address, const std::string& code,
                  std::int64_t nowMs, int maxWrongTries);

    // Client addresses the user signed in from or proved the mailbox at, the latest `maxPerUser`.
    void rememberAddress(std::int64_t userId, const std::string& address, std::int64_t nowMs, int maxPerUser);
    bool knowsAddress(std::int64_t userId, const std::string& address);

    // An avatar upload ticket: its key, for one upload by its user before it expires.
    bool addUploadTicket(const std::string& ticketKey, std::int64_t userId, std::int64_t expiresMs);
    enum class UploadResult { Stored, NoTicket };
    // Stores `bytes` under `objectKey` when `ticketKey` names an unused, unexpired ticket of a user who
    // still exists; the ticket is used up by the same step.
    UploadResult storeUpload(const std::string& ticketKey, const std::string& objectKey, const std::string& bytes,
                             std::int64_t nowMs);

    // What a creation or an update of a case came to.
    struct CaseWrite {
        enum class Outcome { Saved, Missing, ChangedElsewhere, Failed } outcome = Outcome::Failed;
        std::int64_t caseId = 0;
        std::int64_t updatedTm = 0;  // Saved: when the case was last changed, after this write
        std::optional<norvak::records::CaseRecord> current;  // ChangedElsewhere: the case as it is stored
    };
    // A creation with a `saveKey` (the client's name for the case it creates) is made once per user. A
    // repeat of it stores nothing: it is answered with the case it made (Saved) only when that case is
    // still exactly what the repeat carries (type, record and texts) and no write changed it since;
    // otherwise (a late first try that arrives after its retry, another record under the key, a case
    // updated since) with the case as stored (ChangedElsewhere), so that no request undoes a later one.
    CaseWrite insertCase(std::int64_t userId, int dataType, const std::string& wenShi, const std::string& duanYu,
                         const std::string& caseInfoJson, std::int64_t nowMs, const std::string& saveKey = {});
    // Missing when the case is not the user's. With `expectedTm` the texts are written only over the case
    // as it was at that "updatedTm" (ChangedElsewhere otherwise). Every write moves "updatedTm" on, by at
    // least a millisecond, so that no two states of a case share one.
    CaseWrite updateCase(std::int64_t userId, std::int64_t caseId, const std::string& wenShi,
                         const std::string& duanYu, std::int64_t nowMs,
                         std::optional<std::int64_t> expectedTm = std::nullopt);
    int deleteCases(std::int64_t userId, const std::vector<std::int64_t>& caseIds);
    std::optional<norvak::records::CaseRecord> caseById(std::int64_t userId, std::int64_t caseId);
    // Hands the listing's counts to `counted`, then the cases of the page to `take` one at a time, in
    // order, until it returns false, so that no page of cases is ever held whole; counts and cases are
    // of one moment.
    CaseCounts listCases(const CaseQuery& q, const std::function<void(const CaseCounts&)>& counted,
                         const std::function<bool(const StoredCase&)>& take);

    std::optional<std::string> object(const std::string& key);
    // True when `key` names an object uploaded with one of the user's tickets.
    bool objectOwnedBy(const std::string& key, std::int64_t userId);

private:
    CaseStore(sqlite3* db, std::string path);
    bool exec(const char* sql);

    // Reads go through connections of their own: in WAL mode they neither wait for the one writer nor
    // hold it up, so one user's long listing or batch never stalls another's sign-in check. Listings
    // read through a pool apart from the short lookups (sessions, users, single cases), so that
    // however many pages are being built, the session check every signed-in request makes first never
    // waits for a connection. Uploaded objects, which anyone may fetch without a session, are read
    // through a pool of their own too: a crowd of downloads of a large picture waits for its own
    // connections, never in front of a session check. A store in memory has no second connection and
    // reads through the writer.
    struct ReaderPool {
        explicit ReaderPool(int most) : most(most) {}
        const int most;
        std::mutex mu;
        std::condition_variable free;
        std::vector<sqlite3*> idle;
        int open = 0;
    };
    class Reader;
    sqlite3* takeReader(ReaderPool& pool);
    void returnReader(ReaderPool& pool, sqlite3* db);

    sqlite3* db_;
    std::string path_;
    std::mutex mu_;  // the writer connection
    ReaderPool lookups_;
    ReaderPool listings_;
    ReaderPool objects_;
};

}  // namespace caseserver
