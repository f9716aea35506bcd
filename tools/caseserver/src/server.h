#pragma once
// The local case server: the account, case and upload-ticket endpoints of the remote API, plus the
// object-storage form upload, on one httplib server.
#include <functional>
#include <memory>
#include <string>

#include "case_store.h"
#include "records/stored_cipher.h"

namespace httplib {
class Server;
}

namespace caseserver {

struct ServerConfig {
    norvak::records::CipherKey emailKey;     // decrypts "emailEn"
    std::string uploadBase;                  // address of this server, for the upload ticket's host
    std::function<void(const std::string&)> log;  // one line per event; never bodies, passwords or tokens
};

void installRoutes(httplib::Server& server, CaseStore& store, const ServerConfig& config);

// PBKDF2-HMAC-SHA256 with a random salt, "pbkdf2-sha256$iterations$salt$hash" in hex.
std::string hashPassword(const std::string& password);
bool verifyPassword(const std::string& password, const std::string& stored);

}  // namespace caseserver
