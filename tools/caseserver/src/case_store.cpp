#include "case_store.h"

#include <algorithm>

#include <openssl/evp.h>
#include <sqlite3.h>

namespace caseserver {
namespace {

using norvak::records::CaseRecord;
using norvak::records::Json;

// One prepared statement, finalized on every path.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) == SQLITE_OK; }
    ~Stmt() { sqlite3_finalize(s_); }
    bool ok() const { return ok_; }
    void reset() { sqlite3_reset(s_); }
    Stmt& bind(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); return *this; }
    Stmt& bind(int i, const std::string& v) {
        sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bindBlob(int i, const std::string& v) {
        sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool step() { return ok_ && sqlite3_step(s_) == SQLITE_ROW; }
    bool run() { return ok_ && sqlite3_step(s_) == SQLITE_DONE; }
    std::int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
    std::string text(int c) {
        auto* p = sqlite3_column_blob(s_, c);
        return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(s_, c)) : std::string();
    }
    bool isNull(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
    sqlite3_stmt* handle() { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
    bool ok_ = false;
};

std::string likePattern(const std::string& text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

// Set on every open, outside the transaction that brings the tables up to date: the journal mode
// can't change inside one.
const char* kPragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;";

const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  user_id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL,
  nick_name TEXT NOT NULL DEFAULT '', avatar TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  created_ms INTEGER NOT NULL, expires_ms INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS codes(
  email TEXT NOT NULL, opt_type INTEGER NOT NULL, address TEXT NOT NULL, code TEXT NOT NULL,
  expires_ms INTEGER NOT NULL, wrong_tries INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(email, opt_type, address));
CREATE TABLE IF NOT EXISTS code_requests(email TEXT NOT NULL, opt_type INTEGER NOT NULL, requested_ms INTEGER NOT NULL,
  address TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS code_requests_by_email ON code_requests(email, requested_ms);
CREATE INDEX IF NOT EXISTS code_requests_by_time ON code_requests(requested_ms);
CREATE INDEX IF NOT EXISTS code_requests_by_budget ON code_requests(address, requested_ms);
CREATE INDEX IF NOT EXISTS codes_by_expiry ON codes(expires_ms);
CREATE TABLE IF NOT EXISTS upload_tickets(
  ticket_key TEXT PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  expires_ms INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS cases(
  case_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE,
  data_type INTEGER NOT NULL, wen_shi TEXT NOT NULL, duan_yu TEXT NOT NULL, case_info TEXT,
  created_tm INTEGER NOT NULL, updated_tm INTEGER NOT NULL, save_key TEXT, save_key_tm INTEGER);
CREATE INDEX IF NOT EXISTS cases_by_user ON cases(user_id, data_type);
CREATE INDEX IF NOT EXISTS cases_by_created ON cases(user_id, data_type, created_tm, case_id);
CREATE INDEX IF NOT EXISTS cases_by_updated ON cases(user_id, data_type, updated_tm, case_id);
CREATE UNIQUE INDEX IF NOT EXISTS cases_by_save_key ON cases(user_id, save_key) WHERE save_key IS NOT NULL;
CREATE TABLE IF NOT EXISTS objects(key TEXT PRIMARY KEY, bytes BLOB NOT NULL, user_id INTEGER);
CREATE TABLE IF NOT EXISTS known_addresses(
  user_id INTEGER NOT NULL REFERENCES users(user_id) ON DELETE CASCADE, address TEXT NOT NULL,
  last_ms INTEGER NOT NULL, PRIMARY KEY(user_id, address));
)sql";

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    Stmt s(db, (std::string("PRAGMA table_info(") + table + ")").c_str());
    while (s.step())
        if (s.text(1) == column) return true;
    return false;
}

bool tableExists(sqlite3* db, const char* table) {
    Stmt s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bind(1, std::string(table));
    return s.step();
}

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The steps that carry a file of an earlier layout over, each one checked, each true when it was done or
// had nothing to do. They run in one transaction with the schema, and each looks at what the file has
// rather than at what it should have had: a file that an earlier server left half-way (with one of two
// columns, say) is completed.

// Tables of an earlier layout that can't be carried over: sessions kept under their plain token, and
// codes without a count of wrong tries or shared by every address. Both are short-lived, so they are
// dropped (everyone signs in again, or asks for a new code) rather than converted.
bool dropOutdatedTables(sqlite3* db) {
    if (tableExists(db, "sessions") && !hasColumn(db, "sessions", "token_hash") && !run(db, "DROP TABLE sessions"))
        return false;
    if (tableExists(db, "codes") && (!hasColumn(db, "codes", "wrong_tries") || !hasColumn(db, "codes", "address")))
        return run(db, "DROP TABLE codes");
    return true;
}

// Adds `column` (with its type and default as `definition` writes them) to `table` when the table is
// there without it.
bool addColumn(sqlite3* db, const char* table, const char* column, const char* definition) {
    if (!tableExists(db, table) || hasColumn(db, table, column)) return true;
    return run(db, (std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + definition).c_str());
}

bool upgradeColumns(sqlite3* db) {
    // Objects stored before their uploader was kept have no owner, so no user can take them as an avatar.
    return addColumn(db, "objects", "user_id", "INTEGER") &&
           // Code requests counted before addresses had budgets of their own all count as strangers'
           // (the empty text is `CaseStore::kStrangersBudget`, as in the table's default).
           addColumn(db, "code_requests", "address", "TEXT NOT NULL DEFAULT ''") &&
           // Cases stored before creations carried a key of their own have none: no repeat can name them.
           addColumn(db, "cases", "save_key", "TEXT") && addColumn(db, "cases", "save_key_tm", "INTEGER");
}

std::string tokenHash(const std::string& token) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(token.data(), token.size(), out, &len, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 15];
    }
    return hex;
}

constexpr std::int64_t kHourMs = 60 * 60 * 1000;
// Connections open at most at once for listings and for the short lookups; more readers than this
// wait for one to come free. A lookup holds its connection for a few microseconds, a listing for as
// long as its page takes to build.
constexpr int kMaxListingReaders = 16;
constexpr int kMaxLookupReaders = 8;
// An object read copies up to a few MB out of the database; more than a few at once only share the
// same disk and memory bandwidth.
constexpr int kMaxObjectReaders = CaseStore::kObjectReaders;
// A batch delete lets go of the writer between groups of this many cases.
constexpr std::size_t kDeleteGroup = 100;

bool inMemory(const std::string& path) {
    return path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0;
}

}  // namespace

std::optional<CaseStore*> CaseStore::open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "cannot open database";
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    auto* store = new CaseStore(db, path);
    // The tables are brought up to date all at once or not at all: a server stopped half-way, or a step
    // that fails, leaves the file as it was, and the next start does the whole of it again.
    const bool done = store->exec(kPragmas) && store->exec("BEGIN IMMEDIATE") && dropOutdatedTables(db) &&
                      upgradeColumns(db) && store->exec(kSchema) && store->exec("COMMIT");
    if (!done) {
        if (error) *error = std::string("could not bring its tables up to date, nothing was changed: ") + sqlite3_errmsg(db);
        if (!sqlite3_get_autocommit(db)) run(db, "ROLLBACK");
        delete store;
        return std::nullopt;
    }
    return store;
}

CaseStore::CaseStore(sqlite3* db, std::string path)
    : db_(db), path_(std::move(path)), lookups_(kMaxLookupReaders), listings_(kMaxListingReaders),
      objects_(kMaxObjectReaders) {}

CaseStore::~CaseStore() {
    for (sqlite3* r : lookups_.idle) sqlite3_close(r);
    for (sqlite3* r : listings_.idle) sqlite3_close(r);
    for (sqlite3* r : objects_.idle) sqlite3_close(r);
    sqlite3_close(db_);
}

sqlite3* CaseStore::takeReader(ReaderPool& pool) {
    std::unique_lock lock(pool.mu);
    for (;;) {
        if (!pool.idle.empty()) {
            sqlite3* r = pool.idle.back();
            pool.idle.pop_back();
            return r;
        }
        if (pool.open < pool.most) break;
        pool.free.wait(lock);
    }
    ++pool.open;
    lock.unlock();
    sqlite3* r = nullptr;
    if (sqlite3_open_v2(path_.c_str(), &r, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(r);
        std::lock_guard again(pool.mu);
        --pool.open;
        pool.free.notify_one();
        return nullptr;
    }
    sqlite3_busy_timeout(r, 5000);
    return r;
}

void CaseStore::returnReader(ReaderPool& pool, sqlite3* r) {
    std::lock_guard lock(pool.mu);
    pool.idle.push_back(r);
    pool.free.notify_one();
}

// A connection to read through for the life of one call: a reader of the pool's when the store has
// them, else the writer under its lock.
class CaseStore::Reader {
public:
    Reader(CaseStore& store, ReaderPool& pool) : store_(store), pool_(pool) {
        if (!inMemory(store.path_)) db_ = store.takeReader(pool);
        if (!db_) {
            writerLock_ = std::unique_lock(store.mu_);
            db_ = store.db_;
        }
    }
    // The short lookups' pool.
    explicit Reader(CaseStore& store) : Reader(store, store.lookups_) {}
    ~Reader() {
        if (!writerLock_.owns_lock()) store_.returnReader(pool_, db_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    sqlite3* db() const { return db_; }

private:
    CaseStore& store_;
    ReaderPool& pool_;
    sqlite3* db_ = nullptr;
    std::unique_lock<std::mutex> writerLock_;
};

bool CaseStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<StoredUser> CaseStore::userByEmail(const std::string& email) {
    Reader reader(*this);
    Stmt s(reader.db(), "SELECT user_id, email, password_hash, nick_name, avatar FROM users WHERE email = ?");
    s.bind(1, email);
    if (!s.step()) return std::nullopt;
    return StoredUser{s.i64(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

std::optional<StoredUser> CaseStore::userById(std::int64_t id) {
    Reader reader(*this);
    Stmt s(reader.db(), "SELECT user_id, email, password_hash, nick_name, avatar FROM users WHERE user_id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return StoredUser{s.i64(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

std::optional<std::int64_t> CaseStore::createUser(const std::string& email, const std::string& hash) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "INSERT INTO users(email, password_hash) VALUES(?, ?)");
    s.bind(1, email).bind(2, hash);
    if (!s.run()) return std::nullopt;
    return sqlite3_last_insert_rowid(db_);
}

bool CaseStore::setPassword(std::int64_t userId, const std::string& hash) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "UPDATE users SET password_hash = ? WHERE user_id = ?");
    s.bind(1, hash).bind(2, userId);
    return s.run() && sqlite3_changes(db_) == 1;
}

bool CaseStore::setAvatar(std::int64_t userId, const std::string& avatar) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "UPDATE users SET avatar = ? WHERE user_id = ?");
    s.bind(1, avatar).bind(2, userId);
    return s.run() && sqlite3_changes(db_) == 1;
}

bool CaseStore::deleteUser(std::int64_t userId) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "DELETE FROM users WHERE user_id = ?");
    s.bind(1, userId);
    return s.run() && sqlite3_changes(db_) == 1;
}

bool CaseStore::addSession(const std::string& token, std::int64_t userId, std::int64_t nowMs, std::int64_t expiresMs,
                           int maxPerUser) {
    std::lock_guard lock(mu_);
    Stmt purge(db_, "DELETE FROM sessions WHERE expires_ms <= ?");
    purge.bind(1, nowMs).run();
    Stmt s(db_, "INSERT INTO sessions(token_hash, user_id, created_ms, expires_ms) VALUES(?, ?, ?, ?)");
    s.bind(1, tokenHash(token)).bind(2, userId).bind(3, nowMs).bind(4, expiresMs);
    if (!s.run()) return false;
    Stmt trim(db_, "DELETE FROM sessions WHERE user_id = ? AND rowid NOT IN "
                   "(SELECT rowid FROM sessions WHERE user_id = ? ORDER BY created_ms DESC, rowid DESC LIMIT ?)");
    trim.bind(1, userId).bind(2, userId).bind(3, std::int64_t{std::max(1, maxPerUser)}).run();
    return true;
}

std::optional<std::int64_t> CaseStore::sessionUser(const std::string& token, std::int64_t nowMs) {
    Reader reader(*this);
    Stmt s(reader.db(), "SELECT user_id FROM sessions WHERE token_hash = ? AND expires_ms > ?");
    s.bind(1, tokenHash(token)).bind(2, nowMs);
    if (!s.step()) return std::nullopt;
    return s.i64(0);
}

void CaseStore::dropSessions(std::int64_t userId) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "DELETE FROM sessions WHERE user_id = ?");
    s.bind(1, userId);
    s.run();
}

bool CaseStore::allowCodeRequest(const std::string& email, int optType, const std::string& budget, std::int64_t nowMs,
                                 std::int64_t minIntervalMs, int maxPerHour, const CodeBudget& shared) {
    std::lock_guard lock(mu_);
    Stmt purge(db_, "DELETE FROM code_requests WHERE requested_ms <= ?");
    purge.bind(1, nowMs - kHourMs).run();
    if (budget == kStrangersBudget) {
        Stmt all(db_, "SELECT COUNT(*) FROM code_requests WHERE address = ? AND requested_ms > ?");
        all.bind(1, kStrangersBudget).bind(2, nowMs - shared.windowMs);
        if (!all.step() || all.i64(0) >= shared.max) return false;
    }
    Stmt recent(db_, "SELECT COUNT(*) FROM code_requests WHERE email = ? AND address = ? AND opt_type = ? "
                     "AND requested_ms > ?");
    recent.bind(1, email).bind(2, budget).bind(3, optType).bind(4, nowMs - minIntervalMs);
    if (!recent.step() || recent.i64(0) > 0) return false;
    Stmt hour(db_, "SELECT COUNT(*) FROM code_requests WHERE email = ? AND address = ?");
    hour.bind(1, email).bind(2, budget);
    if (!hour.step() || hour.i64(0) >= maxPerHour) return false;
    Stmt add(db_, "INSERT INTO code_requests(email, opt_type, requested_ms, address) VALUES(?, ?, ?, ?)");
    add.bind(1, email).bind(2, optType).bind(3, nowMs).bind(4, budget);
    return add.run();
}

void CaseStore::putCode(const std::string& email, int optType, const std::string& address, const std::string& code,
                        std::int64_t nowMs, std::int64_t expiresMs) {
    std::lock_guard lock(mu_);
    Stmt purge(db_, "DELETE FROM codes WHERE expires_ms <= ?");
    purge.bind(1, nowMs).run();
    Stmt s(db_, "INSERT OR REPLACE INTO codes(email, opt_type, address, code, expires_ms, wrong_tries) "
                "VALUES(?, ?, ?, ?, ?, 0)");
    s.bind(1, email).bind(2, optType).bind(3, address).bind(4, code).bind(5, expiresMs);
    s.run();
}

bool CaseStore::takeCode(const std::string& email, int optType, const std::string& address, const std::string& code,
                         std::int64_t nowMs, int maxWrongTries) {
    std::lock_guard lock(mu_);
    Stmt find(db_, "SELECT code, expires_ms, wrong_tries FROM codes WHERE email = ? AND opt_type = ? AND address = ?");
    find.bind(1, email).bind(2, optType).bind(3, address);
    if (!find.step()) return false;
    const bool matches = find.text(0) == code && find.i64(1) > nowMs;
    const bool spent = matches || find.i64(1) <= nowMs || find.i64(2) + 1 >= maxWrongTries;
    if (spent) {
        Stmt drop(db_, "DELETE FROM codes WHERE email = ? AND opt_type = ? AND address = ?");
        drop.bind(1, email).bind(2, optType).bind(3, address).run();
    } else {
        Stmt count(db_, "UPDATE codes SET wrong_tries = wrong_tries + 1 WHERE email = ? AND opt_type = ? AND address = ?");
        count.bind(1, email).bind(2, optType).bind(3, address).run();
    }
    return matches;
}

void CaseStore::rememberAddress(std::int64_t userId, const std::string& address, std::int64_t nowMs, int maxPerUser) {
    std::lock_guard lock(mu_);
    Stmt s(db_, "INSERT OR REPLACE INTO known_addresses(user_id, address, last_ms) VALUES(?, ?, ?)");
    s.bind(1, userId).bind(2, address).bind(3, nowMs);
    if (!s.run()) return;
    Stmt trim(db_, "DELETE FROM known_addresses WHERE user_id = ? AND rowid NOT IN "
                   "(SELECT rowid FROM known_addresses WHERE user_id = ? ORDER BY last_ms DESC, rowid DESC LIMIT ?)");
    trim.bind(1, userId).bind(2, userId).bind(3, std::int64_t{std::max(1, maxPerUser)}).run();
}

bool CaseStore::knowsAddress(std::int64_t userId, const std::string& address) {
    Reader reader(*this);
    Stmt s(reader.db(), "SELECT 1 FROM known_addresses WHERE user_id = ? AND address = ?");
    s.bind(1, userId).bind(2, address);
    return s.step();
}

bool CaseStore::addUploadTicket(const std::string& ticketKey, std::int64_t userId, std::int64_t expiresMs) {
    std::lock_guard lock(mu_);
    Stmt purge(db_, "DELETE FROM upload_tickets WHERE expires_ms <= ?");
    purge.bind(1, expiresMs - kHourMs).run();
    Stmt s(db_, "INSERT INTO upload_tickets(ticket_key, user_id, expires_ms) VALUES(?, ?, ?)");
    s.bind(1, ticketKey).bind(2, userId).bind(3, expiresMs);
    return s.run();
}

CaseStore::UploadResult CaseStore::storeUpload(const std::string& ticketKey, const std::string& objectKey,
                                               const std::string& bytes, std::int64_t nowMs) {
    std::lock_guard lock(mu_);
    exec("BEGIN IMMEDIATE");
    // The ticket's user must still exist (deleting a user removes its tickets), and the object key must
    // be new: a used key is never written over.
    Stmt claim(db_, "UPDATE upload_tickets SET used = 1 WHERE ticket_key = ? AND used = 0 AND expires_ms > ? "
                    "AND NOT EXISTS (SELECT 1 FROM objects WHERE key = ?)");
    claim.bind(1, ticketKey).bind(2, nowMs).bind(3, objectKey);
    if (!claim.run() || sqlite3_changes(db_) != 1) {
        exec("ROLLBACK");
        return UploadResult::NoTicket;
    }
    Stmt put(db_, "INSERT INTO objects(key, bytes, user_id) "
                  "SELECT ?, ?, user_id FROM upload_tickets WHERE ticket_key = ?");
    put.bind(1, objectKey).bindBlob(2, bytes).bind(3, ticketKey);
    if (!put.run()) {
        exec("ROLLBACK");
        return UploadResult::NoTicket;
    }
    exec("COMMIT");
    return UploadResult::Stored;
}

namespace {

CaseRecord rowToRecord(Stmt& s, std::int64_t pageNo, std::int64_t pageSize) {
    CaseRecord r;
    r.pageNo = pageNo;
    r.pageSize = pageSize;
    r.caseId = s.i64(0);
    r.userId = s.i64(1);
    r.dataType = static_cast<int>(s.i64(2));
    r.wenShi = s.text(3);
    r.duanYu = s.text(4);
    if (!s.isNull(5)) {
        Json info = norvak::records::parseJsonText(s.text(5));
        r.caseInfo = info.is_discarded() ? Json() : info;
    }
    r.createdTm = s.i64(6);
    r.updatedTm = s.i64(7);
    r.isFlag = 0;
    return r;
}

constexpr const char* kCaseColumns =
    "SELECT case_id, user_id, data_type, wen_shi, duan_yu, case_info, created_tm, updated_tm FROM cases ";

// The record of a case: the "caseInfo" stored for it as the creation carried it. A creation stores its
// own JSON text, so a repeat of it has the same text; a text stored in another spelling of the same
// JSON (by an earlier server) is compared as JSON.
bool sameCaseInfo(Stmt& row, int column, const std::string& caseInfoJson) {
    if (row.isNull(column) || caseInfoJson.empty()) return row.isNull(column) && caseInfoJson.empty();
    const std::string stored = row.text(column);
    if (stored == caseInfoJson) return true;
    const Json storedInfo = norvak::records::parseJsonText(stored);
    return !storedInfo.is_discarded() && storedInfo == norvak::records::parseJsonText(caseInfoJson);
}

}  // namespace

CaseStore::CaseWrite CaseStore::insertCase(std::int64_t userId, int dataType, const std::string& wenShi,
                                           const std::string& duanYu, const std::string& caseInfoJson,
                                           std::int64_t nowMs, const std::string& saveKey) {
    std::lock_guard lock(mu_);
    // The look-up of the key and the insert are one transaction, so that no other writer (another
    // server on the same file) comes between them.
    if (!exec("BEGIN IMMEDIATE")) return CaseWrite{};
    const auto end = [this](CaseWrite w) {
        if (!exec("COMMIT")) {
            exec("ROLLBACK");
            return CaseWrite{};
        }
        return w;
    };
    if (!saveKey.empty()) {
        // The columns of a listed case (`rowToRecord`), then the time the creation wrote it.
        Stmt made(db_, "SELECT case_id, user_id, data_type, wen_shi, duan_yu, case_info, created_tm, updated_tm, "
                       "save_key_tm FROM cases WHERE user_id = ? AND save_key = ?");
        made.bind(1, userId).bind(2, saveKey);
        if (made.step()) {
            // A repeat is the same save only when it carries exactly the case the creation stored and
            // nothing changed that case since. Anything else (a late first try arriving after a retry
            // with newer texts, another record under the same key, a case updated since) must store
            // nothing: it is answered with the case as stored, for the client to decide.
            const std::int64_t updatedTm = made.i64(7);
            const bool unchanged = !made.isNull(8) && made.i64(8) == updatedTm;
            CaseWrite w{CaseWrite::Outcome::Saved, made.i64(0), updatedTm, std::nullopt};
            if (!unchanged || made.i64(2) != dataType || made.text(3) != wenShi || made.text(4) != duanYu ||
                !sameCaseInfo(made, 5, caseInfoJson)) {
                w.outcome = CaseWrite::Outcome::ChangedElsewhere;
                w.current = rowToRecord(made, 0, 0);
            }
            made.reset();
            return end(std::move(w));
        }
    }
    Stmt s(db_, "INSERT INTO cases(user_id, data_type, wen_shi, duan_yu, case_info, created_tm, updated_tm, "
                "save_key, save_key_tm) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, userId).bind(2, dataType).bind(3, wenShi).bind(4, duanYu);
    if (!caseInfoJson.empty()) s.bind(5, caseInfoJson);
    s.bind(6, nowMs).bind(7, nowMs);
    if (!saveKey.empty()) s.bind(8, saveKey).bind(9, nowMs);
    if (!s.run()) {
        exec("ROLLBACK");
        return CaseWrite{};
    }
    return end(CaseWrite{CaseWrite::Outcome::Saved, sqlite3_last_insert_rowid(db_), nowMs, std::nullopt});
}

CaseStore::CaseWrite CaseStore::updateCase(std::int64_t userId, std::int64_t caseId, const std::string& wenShi,
                                           const std::string& duanYu, std::int64_t nowMs,
                                           std::optional<std::int64_t> expectedTm) {
    CaseWrite w;
    w.caseId = caseId;
    {
        std::lock_guard lock(mu_);
        Stmt s(db_, expectedTm ? "UPDATE cases SET wen_shi = ?, duan_yu = ?, updated_tm = MAX(?, updated_tm + 1) "
                                 "WHERE case_id = ? AND user_id = ? AND updated_tm = ?"
                               : "UPDATE cases SET wen_shi = ?, duan_yu = ?, updated_tm = MAX(?, updated_tm + 1) "
                                 "WHERE case_id = ? AND user_id = ?");
        s.bind(1, wenShi).bind(2, duanYu).bind(3, nowMs).bind(4, caseId).bind(5, userId);
        if (expectedTm) s.bind(6, *expectedTm);
        if (!s.run()) return w;
        if (sqlite3_changes(db_) == 1) {
            Stmt tm(db_, "SELECT updated_tm FROM cases WHERE case_id = ?");
            tm.bind(1, caseId);
            if (!tm.step()) return w;
            w.updatedTm = tm.i64(0);
            w.outcome = CaseWrite::Outcome::Saved;
            return w;
        }
    }
    // Not written: either there is no such case of the user's, or it has changed since `expectedTm`.
    w.current = expectedTm ? caseById(userId, caseId) : std::nullopt;
    w.outcome = w.current ? CaseWrite::Outcome::ChangedElsewhere : CaseWrite::Outcome::Missing;
    return w;
}

int CaseStore::deleteCases(std::int64_t userId, const std::vector<std::int64_t>& caseIds) {
    int removed = 0;
    // In groups, letting go of the writer between them, so that other users' writes wait for one
    // group at most, never for the whole batch.
    for (std::size_t from = 0; from < caseIds.size(); from += kDeleteGroup) {
        std::lock_guard lock(mu_);
        exec("BEGIN");
        Stmt one(db_, "DELETE FROM cases WHERE case_id = ? AND user_id = ?");
        for (std::size_t i = from; i < std::min(caseIds.size(), from + kDeleteGroup); ++i) {
            one.reset();
            one.bind(1, caseIds[i]).bind(2, userId);
            if (one.run()) removed += sqlite3_changes(db_);
        }
        exec("COMMIT");
    }
    return removed;
}

std::optional<CaseRecord> CaseStore::caseById(std::int64_t userId, std::int64_t caseId) {
    Reader reader(*this);
    Stmt s(reader.db(), (std::string(kCaseColumns) + "WHERE case_id = ? AND user_id = ?").c_str());
    s.bind(1, caseId).bind(2, userId);
    if (!s.step()) return std::nullopt;
    return rowToRecord(s, 0, 0);
}

namespace {

std::string_view columnText(sqlite3_stmt* s, int c) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, c));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, c))) : std::string_view();
}

}  // namespace

CaseCounts CaseStore::listCases(const CaseQuery& q, const std::function<void(const CaseCounts&)>& counted,
                                const std::function<bool(const StoredCase&)>& take) {
    Reader reader(*this, listings_);
    sqlite3* db = reader.db();
    // The counts and the rows from one snapshot.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Every case matches an empty search, and leaving its test out lets the counts and the rows skipped
    // before the page come from the indexes alone, without reading a case.
    const bool search = !q.search.empty();
    const std::string where =
        std::string("WHERE user_id = ? AND data_type = ? ") + (search ? "AND wen_shi LIKE ? ESCAPE '\\' " : "");
    const std::string pattern = likePattern(q.search);
    const bool newestFirst = q.order == 1 || q.order == 2;
    const std::string after = q.byCaseId && q.afterCaseId ? (newestFirst ? "AND case_id < ? " : "AND case_id > ? ") : "";
    const std::int64_t offset = after.empty() ? (q.pageNo - 1) * q.pageSize : 0;
    // Binds the filters in the order `where` and `after` name them; the next free place.
    const auto bindFilters = [&](Stmt& s) {
        s.bind(1, q.userId).bind(2, q.dataType);
        int at = 3;
        if (search) s.bind(at++, pattern);
        if (!after.empty()) s.bind(at++, *q.afterCaseId);
        return at;
    };
    CaseCounts counts;
    {
        Stmt c(db, ("SELECT COUNT(*) FROM cases " + where).c_str());
        bindFilters(c);
        counts.totalRowCount = c.step() ? c.i64(0) : 0;
    }
    counts.fromPageStart = std::max<std::int64_t>(0, counts.totalRowCount - offset);
    if (!after.empty()) {
        Stmt c(db, ("SELECT COUNT(*) FROM cases " + where + after).c_str());
        bindFilters(c);
        counts.fromPageStart = c.step() ? c.i64(0) : 0;
    }
    counted(counts);
    // Each order has an index that holds the account's cases of a method in that order (the case id
    // is the table's own key), so a page reads its cases and the ones before it in order and sorts none.
    const char* order = q.byCaseId ? (newestFirst ? "ORDER BY case_id DESC " : "ORDER BY case_id ASC ")
                        : q.order == 1 ? "ORDER BY created_tm DESC, case_id DESC "
                        : q.order == 2 ? "ORDER BY updated_tm DESC, case_id DESC "
                                       : "ORDER BY created_tm ASC, case_id ASC ";
    {
        Stmt s(db, (std::string(kCaseColumns) + where + after + order + "LIMIT ? OFFSET ?").c_str());
        const int next = bindFilters(s);
        s.bind(next, q.pageSize).bind(next + 1, offset);
        while (s.step()) {
            sqlite3_stmt* row = s.handle();
            StoredCase c;
            c.caseId = s.i64(0);
            c.userId = s.i64(1);
            c.dataType = static_cast<int>(s.i64(2));
            c.wenShi = columnText(row, 3);
            c.duanYu = columnText(row, 4);
            if (!s.isNull(5)) c.caseInfo = columnText(row, 5);
            c.createdTm = s.i64(6);
            c.updatedTm = s.i64(7);
            if (!take(c)) break;
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return counts;
}

std::optional<std::string> CaseStore::object(const std::string& key) {
    Reader reader(*this, objects_);
    Stmt s(reader.db(), "SELECT bytes FROM objects WHERE key = ?");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

bool CaseStore::objectOwnedBy(const std::string& key, std::int64_t userId) {
    Reader reader(*this);
    Stmt s(reader.db(), "SELECT 1 FROM objects WHERE key = ? AND user_id = ?");
    s.bind(1, key).bind(2, userId);
    return s.step();
}

}  // namespace caseserver
