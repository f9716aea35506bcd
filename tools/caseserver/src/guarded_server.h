#pragma once
// The case server's HTTP server: httplib's request handling over connections that are read and written
// here. A connection is only handed to a worker once a whole request has arrived: until then one thread
// gathers the bytes of every open connection without blocking (those epoll reports ready), so peers
// that send a byte now and then cost a socket and a little memory each, never a worker, and each has a
// deadline for its head and body.
// A worker reads only what was gathered, never from the peer.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <httplib.h>

namespace caseserver {

class Connection;

struct ConnectionLimits {
    // From the first byte of a request to the end of its head, and from there to the end of its body.
    std::chrono::milliseconds headTimeout{5000};
    std::chrono::milliseconds bodyTimeout{10000};
    // A reply's (or a "100 Continue"'s) time to go out. What the peer's socket does not take at once
    // is sent by the gathering thread, never by a waiting worker.
    std::chrono::milliseconds requestDeadline{15000};
    // The longest a reply waits for the peer to take any more of it.
    std::chrono::milliseconds ioTimeout{5000};
    // How long a connection may wait for its first or next request.
    std::chrono::milliseconds idleTimeout{5000};
    int workers = 64;
    // Connections still gathering a request, per client address and in all: beyond either, one is
    // closed to make room, beyond the first one of the same address, beyond the second one of any:
    // one that has sent nothing before one that has never had a whole request, that before one
    // between requests, and that before one with a later request under way; of these, beyond the
    // first the longest waiting, beyond the second one of the address holding most of them, its
    // longest waiting. So a flood of idle or slow peers that never finish a request ends with their
    // own connections however many addresses it comes from, a client's kept-alive connections stay,
    // and a normal request that arrives whole is still taken.
    int maxPendingPerAddress = 512;
    int maxPending = 4096;
    // A body up to this size (and up to the server's payload limit) is gathered before a worker sees
    // the request; a larger one is for the routes to refuse from the head alone, and is never read.
    std::size_t maxGatheredBody = std::size_t{8} << 20;
    // All that the waiting connections hold together: beyond it, the largest bodies of the address
    // holding most are closed first.
    std::size_t maxGatheredBytes = std::size_t{256} << 20;
    // Requests with a body of at least `largeBody` are served this many at a time, the others wait
    // whole in the gatherer: each costs a few times its body in a worker (the request, the parsed
    // document and the parser's own copies), and a crowd of them at once would take that many times
    // over.
    std::size_t largeBody = std::size_t{1} << 20;
    int maxLargeAtOnce = 4;
};

class GuardedServer : public httplib::Server {
public:
    explicit GuardedServer(ConnectionLimits limits = {});
    ~GuardedServer() override;
    GuardedServer(const GuardedServer&) = delete;
    GuardedServer& operator=(const GuardedServer&) = delete;

    // Serves HTTPS with the certificate chain and private key of these PEM files; false when they
    // can't be loaded or don't belong together.
    bool useTls(const std::string& certChainPath, const std::string& keyPath);

    // As httplib's, with a listen queue long enough for a burst of clients: httplib's own is so short
    // that connections beyond a handful wait a second or more for the kernel to retry them.
    bool bind_to_port(const std::string& host, int port, int socketFlags = 0);
    int bind_to_any_port(const std::string& host, int socketFlags = 0);

    class Intake;  // the gathering thread and the workers

    // How a head that waits for "100 Continue" is judged before its body comes: 100 lets the body come
    // (the gatherer answers "100 Continue" and gathers it), anything else has httplib refuse the
    // request. Without it, every such head is let through.
    void setContinueCheck(Expect100ContinueHandler check);

    // The largest body a request for this method and path may have. A longer one is neither gathered
    // nor kept, from the moment its head has come: the request goes to a worker with its head alone,
    // for the routes to refuse. Without it, only the payload limit bounds a body.
    using BodyCap = std::function<std::size_t(const std::string& method, const std::string& path)>;
    void setBodyCap(BodyCap cap);

    // Requests that share a key are served at most `limit` at a time, so that one client's costly
    // requests can't take every worker: the others wait whole in the gatherer, holding no worker, and
    // go on as the ones before them end.
    struct Turn {
        std::string key;
        int limit = 1;
        // How many may wait for it besides; one more is answered at once with the busy reply.
        int maxWaiting = INT_MAX;
        // Turns that name the same pool are served at most `poolLimit` at a time together, each within
        // its own `limit` besides: a request waits whole for both. A crowd of turns (one per client
        // address, say) then holds a bounded share of the workers however many there are. As places in
        // the pool come free they go round the turns with requests waiting, one turn after the other,
        // so that a turn with many requests waiting takes no more places than one with a few.
        std::string pool;
        int poolLimit = INT_MAX;
    };
    // Names the turn a whole request is to wait for, if any. It runs on a worker (it may look things
    // up), once for each request.
    using TurnOf = std::function<std::optional<Turn>(const httplib::Request& head)>;
    void setTurns(TurnOf turnOf);
    // The reply to a request whose turn has as many waiting as it allows: 503, with "Retry-After" and
    // this JSON body.
    void setBusyReply(std::string jsonBody, std::chrono::seconds retryAfter);

    // How many bytes the gatherer has looked at so far to find where request heads end. Each byte of a
    // head is looked at once or twice, however many reads it comes in, so this grows with the bytes
    // received and not with their square.
    std::uint64_t headBytesRead() const;

private:
    bool process_and_close_socket(socket_t sock) override;
    // Serves the one whole request at the head of `conn`'s bytes; true when the connection may stay.
    bool serveOne(Connection& conn);
    // Judges a head that waits for "100 Continue"; true when the body is to be gathered now.
    bool answerContinue(Connection& conn);
    // Answers a head refused by the gatherer itself with its status line.
    void refuseHead(Connection& conn);

    ConnectionLimits limits_;
    SSL_CTX* tls_ = nullptr;
    Expect100ContinueHandler continueCheck_;
    BodyCap bodyCap_;
    TurnOf turnOf_;
    std::string busyBody_;
    std::chrono::seconds busyRetryAfter_{1};
    std::atomic<std::uint64_t> headBytesRead_{0};
    std::unique_ptr<Intake> intake_;
};

// Asks the connection serving the current request to close once the reply is out. Used when a request
// is refused before its body was read, so that the unread body is never taken for the next request; a
// body that was gathered already is passed over instead and the connection stays. Does nothing
// outside a connection.
void closeConnectionAfterReply();

// glibc's own thresholds follow the largest block freed: after one large body, blocks up to 32 MB come
// from its heaps, and a heap of a worker's keeps up to twice that free at its top, which no trim gives
// back. After a burst of large bodies the server would hold hundreds of MB until it ends. This fixes
// them for the whole process: a block from 256 kB on is mapped by itself and goes back to the system
// when freed, and a heap gives back what it has free at its top beyond 1 MB (below that, shrinking and
// growing again on every request would cost more than it saves). The server program calls it first
// thing; a program that only embeds a server keeps its allocator as it was.
void returnLargeBlocksWhenFreed();

}  // namespace caseserver
