// caseserver: a local stand-in for the remote API on SQLite.
//   caseserver --port 0 --db cases.sqlite [--tls-cert cert.pem --tls-key key.pem]
// Listens on 127.0.0.1 only. Port 0 picks a free port; the port in use is printed alone on the first
// line of standard output. Requests and verification codes are logged to standard error.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include <httplib.h>

#include "case_store.h"
#include "guarded_server.h"
#include "records/stored_cipher.h"
#include "records/stored_value_key.h"
#include "server.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: caseserver [--port N] [--db PATH] [--tls-cert PEM --tls-key PEM] [--codes-per-client N]\n"
                 "                  [--stranger-codes N]\n"
                 "  --port N     port on 127.0.0.1 (0, the default, picks a free one and prints it)\n"
                 "  --db PATH    SQLite database file (default caseserver.sqlite)\n"
                 "  --codes-per-client N   verification codes one client address may ask for per hour\n"
                 "               (default 20; load runs that sign up many users from one address raise it)\n"
                 "  --stranger-codes N     verification codes all addresses that no account knows may ask\n"
                 "               for together in ten minutes (default 60; load runs raise it too)\n");
}

// Every open connection takes a descriptor, and a connection that waits for its request is cheap here:
// the soft limit (often 1024) is raised to the hard one, so that a crowd of slow peers meets the
// server's own caps before the system's.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::mutex logMutex;

void logLine(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::time_t t = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    caseserver::returnLargeBlocksWhenFreed();
    int port = 0;
    int codesPerClient = caseserver::ServerConfig{}.maxCodeRequestsPerClientPerHour;
    int strangerCodes = caseserver::ServerConfig{}.maxStrangerCodeRequests;
    std::string db = "caseserver.sqlite", cert, key;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") port = std::atoi(next().c_str());
        else if (a == "--db") db = next();
        else if (a == "--tls-cert") cert = next();
        else if (a == "--tls-key") key = next();
        else if (a == "--codes-per-client") codesPerClient = std::atoi(next().c_str());
        else if (a == "--stranger-codes") strangerCodes = std::atoi(next().c_str());
        else {
            usage();
            return a == "--help" ? 0 : 2;
        }
    }
    if (port < 0 || port > 65535 || cert.empty() != key.empty() || codesPerClient < 1 || strangerCodes < 1) {
        usage();
        return 2;
    }
    std::string error;
    auto opened = caseserver::CaseStore::open(db, &error);
    if (!opened) {
        std::fprintf(stderr, "caseserver: cannot open %s: %s\n", db.c_str(), error.c_str());
        return 1;
    }
    std::unique_ptr<caseserver::CaseStore> store(*opened);

    raiseDescriptorLimit();
    auto server = std::make_unique<caseserver::GuardedServer>();
    if (!cert.empty() && !server->useTls(cert, key)) {
        std::fprintf(stderr, "caseserver: cannot load the TLS certificate or key\n");
        return 1;
    }
    const char* host = "127.0.0.1";
    int bound = port == 0 ? server->bind_to_any_port(host) : (server->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "caseserver: cannot listen on %s:%d\n", host, port);
        return 1;
    }
    caseserver::ServerConfig config;
    config.emailKey = *norvak::records::cipherKeyFromText(norvak::records::kStoredValueKeyText);
    config.uploadBase = std::string(cert.empty() ? "http" : "https") + "://" + host + ":" + std::to_string(bound);
    config.log = logLine;
    config.maxCodeRequestsPerClientPerHour = codesPerClient;
    config.maxStrangerCodeRequests = strangerCodes;
    caseserver::installRoutes(*server, *store, config);

    std::printf("%d\n", bound);
    std::fflush(stdout);
    logLine("listening on " + config.uploadBase + ", database " + db);
    return server->listen_after_bind() ? 0 : 1;
}
