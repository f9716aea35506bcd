#pragma once
// The local case server: the account, case and upload-ticket endpoints of the remote API, plus the
// object-storage form upload, on one httplib server.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "case_store.h"
#include "throttle.h"
#include "records/stored_cipher.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace caseserver {

struct ServerConfig {
    norvak::records::CipherKey emailKey;     // decrypts "emailEn"
    std::string uploadBase;                  // address of this server, for the upload ticket's host
    std::function<void(const std::string&)> log;  // one line per event; never bodies, passwords or tokens
    std::function<std::int64_t()> clock;     // epoch milliseconds; the system clock when empty

    std::size_t maxAvatarBytes = 2 << 20;    // the picture itself; the form around it may add a little
    std::int64_t sessionLifetimeMs = std::int64_t{30} * 24 * 60 * 60 * 1000;
    int maxWrongCodeTries = 5;               // then the code is gone and a new one must be asked for
    std::int64_t codeResendIntervalMs = 60 * 1000;  // per address and purpose, as the client counts down
    int maxCodeRequestsPerHour = 10;         // per address, all purposes together
    // Per client network address, whatever mail address: registration codes, and apart from them reset
    // codes for accounts that do not know the client's address.
    int maxCodeRequestsPerClientPerHour = 20;
    // All the codes asked for from addresses that no account knows, together: a stranger who takes a
    // new network address and a new mail address for every code still can't fill the tables, and the
    // budget frees again soon after the asking stops.
    int maxStrangerCodeRequests = 60;
    std::int64_t strangerCodeWindowMs = 10 * 60 * 1000;
    // Wrong passwords, counted only against accounts that exist. An address the account knows (it
    // signed in or reset the password from there) is held by its own count alone, so no stranger can
    // keep the owner out; all other addresses also by the account's and the client's counts.
    LockRule addressSignIn{5, 30'000, 300'000, 900'000};   // one account from one client address
    LockRule accountSignIn{5, 30'000, 300'000, 900'000};   // one account from addresses it does not know
    LockRule clientSignIn{20, 60'000, 900'000, 900'000};   // one client address against accounts not knowing it
    int maxKnownAddressesPerUser = 20;       // the latest are kept
    TableBound throttleBound;                // each of the in-memory tables of counts
    int maxSessionsPerUser = 10;             // the oldest session ends when one more begins
    std::size_t maxBatchIds = 1000;          // cases deleted by one request
};

// The longest texts a case may hold: what the app's forms let through, with the largest chart's
// casting inputs well inside the bound on "caseInfo".
inline constexpr std::size_t kMaxQuestionChars = 500;    // "wenShi", UTF-16 code units
inline constexpr std::size_t kMaxJudgementChars = 1000;  // "duanYu"
inline constexpr std::size_t kMaxCaseInfoBytes = 64 * 1024;
// The longest mail address there can be; longer account names are refused before anything counts them.
inline constexpr std::size_t kMaxAccountChars = 254;
// The largest body of each kind of route, refused from the head (413) and never read when longer. The
// account routes carry a few short fields (a mail address and its encrypted form, a password, a code),
// which fit many times over even with every character written as an escape; so do the paths that are
// no route at all.
inline constexpr std::size_t kMaxAccountBodyBytes = 8 * 1024;
// A case at its caps as any client may write it: every character of its strings as a \u escape, which
// takes six bytes for each UTF-16 unit of the texts and at most six for each byte of the compact case
// data (an ASCII character; a 2-byte character takes 6, a 3-byte one 6 and a 4-byte one 12), with
// 4 KB besides for the field names and spacing between tokens, and room for a creation's "saveKey" written
// the same way. A batch of ids fits as well.
inline constexpr std::size_t kMaxCaseBodyBytes =
    6 * (kMaxCaseInfoBytes + kMaxQuestionChars + kMaxJudgementChars) + 4 * 1024 +
    6 * (sizeof "\"saveKey\":\"\"," + norvak::records::kMaxSaveKeyChars);

// Every route of the server, callable without a network, so that tests and fuzzing reach the same code
// that a connection does.
class RequestHandler {
public:
    RequestHandler(CaseStore& store, ServerConfig config);

    // The checks that need only the request line and headers and run before any body is read: the
    // body's size and encoding, and the session of a signed-in route. True when `res` holds the answer
    // (and the connection is then closed after it, since its body was never read).
    bool refuseBeforeBody(const httplib::Request& req, httplib::Response& res) const;
    // The largest body a request for this method and path may have.
    std::size_t bodyCap(const std::string& method, const std::string& path) const;
    // Runs the route of `req`; false when there is none.
    bool route(const httplib::Request& req, httplib::Response& res) const;
    // Both steps, as a connection takes them; 404 when no route serves the request.
    void handle(const httplib::Request& req, httplib::Response& res) const;

    // Registers the routes and the early checks on `server`; the server keeps what it needs alive.
    void installOn(httplib::Server& server) const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

void installRoutes(httplib::Server& server, CaseStore& store, const ServerConfig& config);

// PBKDF2-HMAC-SHA256 with a random salt, "pbkdf2-sha256$iterations$salt$hash" in hex.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

// The type of a picture judged by its first bytes (PNG, JPEG, GIF or WebP); empty for anything else.
std::string imageContentType(const std::string& bytes);

}  // namespace caseserver
