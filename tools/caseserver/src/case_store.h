#pragma once
// SQLite storage of the local case server: users, sessions, verification codes, cases and uploaded
// objects. Every statement binds its values; no outside text is ever spliced into SQL.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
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
};

class CaseStore {
public:
    static std::optional<CaseStore*> open(const std::string& path, std::string* error);
    ~CaseStore();
    CaseStore(const CaseStore&) = delete;
    CaseStore& operator=(const CaseStore&) = delete;

    std::optional<StoredUser> userByEmail(const std::string& email);
    std::optional<StoredUser> userById(std::int64_t id);
    std::optional<std::int64_t> createUser(const std::string& email, const std::string& passwordHash);
    bool setPassword(std::int64_t userId, const std::string& passwordHash);
    bool setAvatar(std::int64_t userId, const std::string& avatar);
    bool deleteUser(std::int64_t userId);

    bool addSession(const std::string& token, std::int64_t userId, std::int64_t nowMs);
    std::optional<std::int64_t> sessionUser(const std::string& token);
    void dropSessions(std::int64_t userId);

    void putCode(const std::string& email, int optType, const std::string& code, std::int64_t expiresMs);
    // Consumes the code when it matches and has not expired.
    bool takeCode(const std::string& email, int optType, const std::string& code, std::int64_t nowMs);

    std::optional<std::int64_t> insertCase(std::int64_t userId, int dataType, const std::string& wenShi,
                                           const std::string& duanYu, const std::string& caseInfoJson,
                                           std::int64_t nowMs);
    // Rows changed: 0 when the case is not the user's.
    int updateCase(std::int64_t userId, std::int64_t caseId, const std::string& wenShi, const std::string& duanYu,
                   std::int64_t nowMs);
    int deleteCases(std::int64_t userId, const std::vector<std::int64_t>& caseIds);
    std::optional<norvak::records::CaseRecord> caseById(std::int64_t userId, std::int64_t caseId);
    norvak::records::CasePage listCases(const CaseQuery& q);

    void putObject(const std::string& key, const std::string& bytes);
    std::optional<std::string> object(const std::string& key);

private:
    explicit CaseStore(sqlite3* db) : db_(db) {}
    bool exec(const char* sql);
    sqlite3* db_;
    std::mutex mu_;
};

}  // namespace caseserver
