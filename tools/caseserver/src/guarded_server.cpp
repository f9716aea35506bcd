#include "guarded_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace caseserver {

using Clock = std::chrono::steady_clock;

namespace {

thread_local bool tCloseAfterReply = false;

// A head longer than this is not a request this server serves; the connection is closed.
constexpr std::size_t kMaxHead = 64 * 1024;
// How long a connection closed before its body was read drains what the peer still sends, and how
// much of it at most.
constexpr auto kLinger = std::chrono::milliseconds(500);
constexpr std::size_t kMaxDrained = std::size_t{4} << 20;
// What one connection may take in one turn of the gathering loop, so that one fast sender can't hold
// up the others.
constexpr std::size_t kMaxReadPerTurn = 256 * 1024;
// A connection's input buffer larger than this is given back once its request has been read, rather
// than kept for the next.
constexpr std::size_t kKeptBuffer = 256 * 1024;
// What the gathering thread takes on in one turn at most, so that the requests of connections that
// have been served before wait for no more than that: new connections, reports of connections never
// served yet, and deadlines come. A crowd cut and back all at once is taken in a few at a time.
constexpr std::size_t kNewPerTurn = 64;
constexpr int kUnprovenReportsPerTurn = 64;
constexpr int kDeadlinesPerTurn = 256;

void socketAddress(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (r != 0) return;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// What `HeadReader` says of a head with a line that ends in LF alone or in CR alone.
constexpr std::size_t kBareLineEnd = std::string_view::npos - 1;

// Reads the head at the start of a connection's bytes as HTTP/1.1 writes one: lines that end in CRLF,
// the first after the request line that is CRLF alone ending it. `read` gives its length; npos while
// it has not ended; kBareLineEnd as soon as a line of it ends in LF alone, or a CR in it is followed by
// anything but LF. The request line and the headers are read as written with CRLF (see
// readRequestLine and headersWellFormed), so such a head is refused at once rather than left to wait
// for a blank line that its client will never send in that form. A CR that is the last byte come so
// far may still be followed by its LF.
//
// A head comes in as many reads as its peer likes, down to a byte each. Read again from its start
// every time, a head of many short lines fed a byte at a time would cost the gathering thread, which
// serves every connection, the square of its length. So the reader keeps where the first line not yet
// ended starts, how far into it it has looked and where that line's first CR stands, and each call
// looks only at the bytes that came since: `bytes` must be what the last call was given and more.
class HeadReader {
public:
    // Adds the bytes it looks at to `examined`: at most twice each byte, however the head is split.
    std::size_t read(std::string_view bytes, std::atomic<std::uint64_t>& examined) {
        // Counted once per read, not per line: heads of the shortest lines would otherwise pay for
        // an atomic add every few bytes.
        std::size_t looked = 0;
        const std::size_t verdict = readOn(bytes, looked);
        examined.fetch_add(looked, std::memory_order_relaxed);
        return verdict;
    }
    // For a head that starts anew: the next request's, or the same bytes with what came before them
    // taken away.
    void restart() { *this = HeadReader(); }

private:
    std::size_t readOn(std::string_view bytes, std::size_t& looked) {
        constexpr auto npos = std::string_view::npos;
        for (;;) {
            const auto eol = bytes.find('\n', seen_);
            const std::size_t end = eol == npos ? bytes.size() : eol;
            looked += end - seen_ + (eol != npos);
            if (cr_ == npos) {
                cr_ = bytes.substr(0, end).find('\r', seen_);
                looked += end - seen_;
            }
            seen_ = end;
            if (eol == npos) return cr_ == npos || cr_ + 1 == bytes.size() ? npos : kBareLineEnd;
            if (eol == lineStart_ || cr_ != eol - 1) return kBareLineEnd;
            if (lineStart_ > 0 && eol == lineStart_ + 1) return eol + 1;
            lineStart_ = seen_ = eol + 1;
            cr_ = npos;
        }
    }

    std::size_t lineStart_ = 0;                // where the first line not yet ended starts
    std::size_t seen_ = 0;                     // looked at up to here: no LF from lineStart_ on
    std::size_t cr_ = std::string_view::npos;  // the first CR from lineStart_ on, if any
};

// Calls `fn(name, value)` for each header of `head` as httplib takes them: only lines that end in
// CRLF, the name up to the first colon as it stands, the value without the spaces and tabs around it,
// and no header at all for an empty value. Two readers of one head must never see two requests in it.
template <class Fn>
void forEachHeader(std::string_view head, Fn fn) {
    head.remove_prefix(std::min(head.size(), head.find('\n') + 1));  // the request line
    while (!head.empty()) {
        const auto eol = head.find('\n');
        if (eol == std::string_view::npos) return;
        std::string_view line = head.substr(0, eol + 1);
        head.remove_prefix(eol + 1);
        if (line.size() < 2 || line[line.size() - 2] != '\r') continue;
        if (line.size() == 2) return;  // the blank line
        line.remove_suffix(2);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (!value.empty()) fn(line.substr(0, colon), value);
    }
}

// A character that may stand in a header's name.
bool isNameChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Whether every line of `head` after the request line is a header as HTTP/1.1 writes it: a name of
// name characters, a colon right after it, a value without control characters but tabs, and CRLF at
// its end. httplib passes over any other line without a word, and so would the gatherer: a length
// written `Content-Length : 36`, folded onto a line of its own or with a NUL in its name would be read
// by nobody here, while a proxy on the way may take it for the length and frame the body otherwise.
// Such a head is refused instead, and so is a `Content-Length` without a value.
bool headersWellFormed(std::string_view head) {
    head.remove_prefix(std::min(head.size(), head.find('\n') + 1));  // the request line
    while (!head.empty()) {
        const auto eol = head.find('\n');
        if (eol == std::string_view::npos) return false;
        std::string_view line = head.substr(0, eol + 1);
        head.remove_prefix(eol + 1);
        if (line.size() < 2 || line[line.size() - 2] != '\r') return false;
        if (line.size() == 2) return true;  // the blank line
        line.remove_suffix(2);
        const auto colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return false;
        const std::string_view name = line.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); }))
            return false;
        const std::string_view value = line.substr(colon + 1);
        if (std::any_of(value.begin(), value.end(), [](char c) {
                const auto u = static_cast<unsigned char>(c);
                return (u < 0x20 && u != '\t') || u == 0x7f;
            }))
            return false;
        if (value.find_first_not_of(" \t") == std::string_view::npos && equalsIgnoringCase(name, "Content-Length"))
            return false;
    }
    return false;
}

// The parts of a request line that the server goes by.
struct RequestLine {
    std::string method;
    std::string path;  // percent-decoded, as the routes match it
};

// The request line at the start of `head`, read as HTTP/1.1 writes one: method SP request-target SP
// HTTP-version CRLF, the method a token, the version "HTTP/d.d", the target a path, an absolute
// address over http or https, or "*", without spaces, control characters or a fragment. Nothing for
// any other line: httplib reads two spaces, a space at the end or a "#" after the path otherwise than
// a plain reading does, and the turn a request is given must be named from the path its route is
// found by. Bytes beyond ASCII are left to the routes, as httplib leaves them.
std::optional<RequestLine> readRequestLine(std::string_view head) {
    const auto eol = head.find("\r\n");
    if (eol == std::string_view::npos) return std::nullopt;
    const std::string_view line = head.substr(0, eol);
    const auto sp1 = line.find(' ');
    if (sp1 == std::string_view::npos) return std::nullopt;
    const auto sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return std::nullopt;
    const std::string_view method = line.substr(0, sp1), target = line.substr(sp1 + 1, sp2 - sp1 - 1),
                           version = line.substr(sp2 + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || !digit(version[5]) || version[6] != '.' ||
        !digit(version[7]))
        return std::nullopt;
    if (target.empty() || std::any_of(target.begin(), target.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u == 0x7f || u == '#';
        }))
        return std::nullopt;
    std::string_view path;
    if (target.front() == '/') {
        path = target.substr(0, target.find('?'));
    } else if (target == "*") {
        path = target;
    } else {
        // An absolute address is served as its path: "http://host/p?q" as "/p?q" would be.
        const auto schemeEnd = target.find("://");
        if (schemeEnd == std::string_view::npos ||
            !(equalsIgnoringCase(target.substr(0, schemeEnd), "http") || equalsIgnoringCase(target.substr(0, schemeEnd), "https")))
            return std::nullopt;
        const std::string_view rest = target.substr(schemeEnd + 3);
        const auto authorityEnd = std::min(rest.find('/'), rest.find('?'));
        if (rest.empty() || authorityEnd == 0) return std::nullopt;
        path = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
        path = path.substr(0, path.find('?'));
        if (path.empty()) path = "/";
    }
    return RequestLine{std::string(method), httplib::detail::decode_url(std::string(path), false)};
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

// A place among the requests that wait for one turn, given up when dropped.
class WaitingPlace {
public:
    explicit WaitingPlace(std::function<void()> leave) : leave_(std::move(leave)) {}
    ~WaitingPlace() { leave_(); }
    WaitingPlace(const WaitingPlace&) = delete;
    WaitingPlace& operator=(const WaitingPlace&) = delete;

private:
    std::function<void()> leave_;
};

}  // namespace

// The connections the gatherer holds from one client address: how many, and those of each rank by
// which they are closed to make room (see Intake::cutRank), the longest waiting first.
struct AddressCount {
    int held = 0;
    std::array<std::set<std::pair<Clock::time_point, Connection*>>, 4> ofRank;
};

// One connection, plain or TLS, on a non-blocking socket. While it waits for a request, the gathering
// thread reads into its buffer; a worker then serves the request from that buffer alone and writes the
// reply, with a deadline for the reply and no single wait longer than `ioTimeout`. A worker never reads
// from the peer: what the buffer lacks reads as the end of the stream.
class Connection final : public httplib::Stream {
public:
    // More: keep gathering. Whole: a worker may serve it. AskContinue: the head waits for "100 Continue"
    // before its body comes, a worker is to judge it from the head. Refuse: answer `refusal()` and close.
    // Closed: close without a word. Ended: the last reply has gone out, the connection ends.
    enum class Gathered { More, Whole, AskContinue, Refuse, Closed, Ended };

    Connection(int sock, SSL* ssl, const ConnectionLimits& limits, std::size_t maxGatheredBody,
               const GuardedServer::BodyCap& bodyCap, std::atomic<std::uint64_t>& headBytesRead)
        : sock_(sock),
          ssl_(ssl),
          limits_(limits),
          maxGatheredBody_(maxGatheredBody),
          bodyCap_(bodyCap),
          headBytesRead_(headBytesRead) {
        int port = 0;
        socketAddress(sock, true, peer_, port);
        awaitNext();
    }
    ~Connection() override {
        endOutput();
        drain(Clock::time_point{});
        if (ssl_) SSL_free(ssl_);
        ::close(sock_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& peer() const { return peer_; }
    // What the connection holds: input not yet served and reply not yet sent.
    std::size_t buffered() const { return in_.size() - pos_ + out_.size() - outPos_; }
    int fd() const { return sock_; }
    short wanted() const { return want_; }
    Clock::time_point waitingSince() const { return waitingSince_; }
    bool peerDone() const { return peerDone_; }
    int refusal() const { return head_ ? head_->refusal : refusal_; }
    // Nothing has come from the peer yet, not even the start of a TLS handshake.
    bool heardNothing() const { return served == 0 && in_.empty() && (!ssl_ || SSL_in_before(ssl_)); }
    // Between two requests of a connection that has served one.
    bool betweenRequests() const { return served > 0 && pos_ == in_.size() && !sending(); }
    // A reply (or "100 Continue") has not gone out whole yet.
    bool sending() const { return !failed_ && outPos_ < out_.size(); }
    // Once the reply has gone out, the connection ends instead of waiting for another request.
    void endAfterSending() { ending_ = true; }

    // What the gathering thread keeps of the connection while it holds it or lets it linger; no other
    // thread touches it, and a worker never sees the connection while the gatherer holds it.
    struct Watch {
        std::size_t slot = SIZE_MAX;                      // its place among those held, if held
        std::list<std::shared_ptr<Connection>>::iterator lingerAt;
        bool lingering = false;                           // among those lingering, at `lingerAt`
        std::set<std::pair<Clock::time_point, Connection*>>::iterator timer;
        bool timed = false;                               // `timer` is its deadline among the timers
        std::uint32_t events = 0;                         // what epoll watches on it for the gatherer
        int epoll = -1;                                   // the epoll set that watches it
        std::size_t counted = 0;                          // its bytes as counted in the gatherer's total
        bool waiting = false;                             // among the whole requests waiting for a turn
    } watch;

    // --- the gathering side -----------------------------------------------------------------------

    // Reads what has arrived, without waiting.
    Gathered gather() {
        if (ssl_ && !handshakeDone_) {
            ERR_clear_error();
            const int r = SSL_accept(ssl_);
            if (r != 1) return wantFromSsl(r) ? Gathered::More : Gathered::Closed;
            handshakeDone_ = true;
        }
        if (sending()) {
            if (!sendPending()) return failed_ ? Gathered::Closed : Gathered::More;
            if (ending_) return Gathered::Ended;
        }
        want_ = POLLIN;
        awaitingTurn_ = false;
        char chunk[16 * 1024];
        for (std::size_t taken = 0; taken < kMaxReadPerTurn && !peerDone_;) {
            ssize_t n;
            if (ssl_) {
                ERR_clear_error();
                const int r = SSL_read(ssl_, chunk, sizeof chunk);
                if (r <= 0) {
                    // A peer that ends its side without close_notify has still sent whole requests.
                    if (SSL_get_error(ssl_, r) == SSL_ERROR_ZERO_RETURN) n = 0;
                    else if (wantFromSsl(r)) break;
                    else return Gathered::Closed;
                } else {
                    n = r;
                }
            } else {
                n = ::recv(sock_, chunk, sizeof chunk, 0);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                    return Gathered::Closed;
                }
            }
            if (n == 0) {
                peerDone_ = true;
                break;
            }
            if (pos_ == in_.size()) firstByte_ = Clock::now();
            in_.append(chunk, static_cast<std::size_t>(n));
            quickAck();
            taken += static_cast<std::size_t>(n);
            // A body that is to be refused from its head is neither read on nor kept.
            if (!head_) {
                judge();  // reads the head once the whole of it is here
                const bool headJustArrived = head_.has_value();
                if (headJustArrived && (!head_->bodyGathered || head_->refusal)) {
                    in_.resize(pos_ + head_->length);
                    break;
                }
            }
        }
        const Gathered state = judge();
        // A peer that has ended its side will never finish what it began; what it finished is served.
        const bool waitsOnPeer = state == Gathered::More || state == Gathered::AskContinue;
        return waitsOnPeer && peerDone_ ? Gathered::Closed : state;
    }

    // What the buffered bytes hold. A request goes to a worker once its head and its body are here; a
    // body that the routes are to refuse from the head (too large, sent in chunks or encoded) is not
    // waited for, and its request goes with the head alone.
    Gathered judge() {
        if (!head_) {
            // Empty lines before a request line are passed over, as a client may end a body with one
            // more CRLF. They count as nothing sent: the connection's idle time runs on.
            std::size_t blank = pos_;
            while (in_.compare(blank, 2, "\r\n") == 0) blank += 2;
            if (blank > pos_) {
                in_.erase(pos_, blank - pos_);
                headReader_.restart();
            }
        }
        const std::string_view unread = std::string_view(in_).substr(pos_);
        if (!head_) {
            const std::size_t length = headReader_.read(unread.substr(0, kMaxHead + 1), headBytesRead_);
            if (length == kBareLineEnd) {
                refusal_ = 400;
                return Gathered::Refuse;
            }
            if (length == std::string_view::npos && unread.size() <= kMaxHead) return Gathered::More;
            if (length == std::string_view::npos || length > kMaxHead) {
                const auto requestLine = unread.find('\n');
                refusal_ = requestLine == std::string_view::npos || requestLine > CPPHTTPLIB_REQUEST_URI_MAX_LENGTH
                               ? 414
                               : 431;
                return Gathered::Refuse;
            }
            head_ = readHead(unread.substr(0, length));
            headAt_ = Clock::now();
            // Room for the whole request at once: grown step by step, a large body would be copied
            // again and again and leave a buffer up to twice its size.
            if (head_->bodyGathered && !head_->refusal) in_.reserve(pos_ + head_->length + head_->bodyLength);
        }
        if (head_->refusal) return Gathered::Refuse;
        if (!head_->bodyGathered || in_.size() - pos_ >= head_->length + head_->bodyLength) return Gathered::Whole;
        return head_->expectsContinue && !continueSent_ ? Gathered::AskContinue : Gathered::More;
    }

    // When the gathering of the current request (or the wait for the next) is over.
    Clock::time_point deadline() const {
        if (sending()) return std::min(replyStart_ + limits_.requestDeadline, lastSent_ + limits_.ioTimeout);
        if (awaitingTurn_) return Clock::time_point::max();  // whole: the wait is the server's, not the peer's
        if (pos_ == in_.size()) return waitingSince_ + limits_.idleTimeout;
        if (!head_) return firstByte_ + limits_.headTimeout;
        return headAt_ + limits_.bodyTimeout;
    }

    // Ready for the next request: what was served is dropped, what followed it is kept.
    void awaitNext() {
        // A connection kept after a large request must not keep its buffer too.
        if (in_.capacity() > kKeptBuffer) in_ = in_.substr(pos_);
        else in_.erase(0, pos_);
        pos_ = dropped_ = 0;
        head_.reset();
        headReader_.restart();
        continueSent_ = starved_ = false;
        turn_.reset();
        turnNamed_ = turnHeld_ = false;
        place_.reset();
        waitingSince_ = firstByte_ = Clock::now();
    }

    // --- closing ----------------------------------------------------------------------------------

    // Closing a socket with unread input makes the kernel reset the connection, and the peer may then
    // lose the reply it has not read yet. So the sending side is ended first and what the peer still
    // sends is read and dropped: while `until` when a body may still be on its way, by the gatherer,
    // and otherwise only what has come already.
    void linger(Clock::time_point until) {
        endOutput();
        lingerUntil_ = until;
    }
    bool lingering() const { return lingerUntil_ != Clock::time_point{}; }
    Clock::time_point lingerUntil() const { return lingerUntil_; }
    // Reads and drops what has come, without waiting; true when the connection is done with: the peer
    // has ended or failed, it sent more than any reply is worth waiting for, or `now` is past its time.
    bool drain(Clock::time_point now) {
        char buf[16 * 1024];
        while (drained_ < kMaxDrained) {
            const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
            if (n > 0) {
                drained_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || now >= lingerUntil_;
        }
        return true;
    }

    // --- the serving side -------------------------------------------------------------------------

    std::size_t served = 0;
    // The peer may still be sending a body nobody read: the socket lingers before it closes.
    bool bodyUnread_ = false;

    // The request line and headers of the request at hand, read as httplib reads them, for judging it
    // before its body has come.
    httplib::Request headRequest() const {
        httplib::Request req;
        const std::string_view head = std::string_view(in_).substr(pos_, head_ ? head_->length : 0);
        if (head_ && head_->line) {
            req.method = head_->line->method;
            req.path = head_->line->path;
        }
        forEachHeader(head, [&](std::string_view name, std::string_view value) {
            req.headers.emplace(std::string(name), httplib::detail::decode_url(std::string(value), false));
        });
        get_remote_ip_and_port(req.remote_addr, req.remote_port);
        get_local_ip_and_port(req.local_addr, req.local_port);
        return req;
    }
    // The decoded path of the request at hand.
    std::string requestPath() const { return head_ && head_->line ? head_->line->path : std::string(); }
    // The gatherer has told the peer to send its body.
    void continueSent() { continueSent_ = true; }
    bool continued() const { return continueSent_; }
    // Whether the worker read exactly the request as the gatherer framed it (head and gathered body);
    // after anything else the bytes that follow can't be trusted to start a request.
    bool readAsFramed() const {
        return head_ && head_->bodyGathered && readTo() == head_->length + head_->bodyLength && !starved_;
    }
    // Passes over a body that was gathered but refused unread, so that the next request starts after
    // it; false when the request was not read as framed up to its body.
    bool skipUnreadBody() {
        if (!arrivedWhole() || starved_ || readTo() != head_->length) return false;
        pos_ = head_->length + head_->bodyLength - dropped_;
        return true;
    }
    // A whole request waits for its turn without reading on; only the end of its peer is watched for.
    void waitForTurn() {
        awaitingTurn_ = true;
        want_ = POLLRDHUP;
    }
    bool awaitingTurn() const { return awaitingTurn_; }
    // The turn of the request at hand (see GuardedServer::Turn): named by a worker before it is served,
    // then waited for in the gatherer and held while a worker serves it.
    bool turnNamed() const { return turnNamed_; }
    void nameTurn(std::optional<GuardedServer::Turn> turn) {
        turn_ = std::move(turn);
        turnNamed_ = true;
    }
    const std::optional<GuardedServer::Turn>& turn() const { return turn_; }
    bool turnHeld() const { return turnHeld_; }
    void holdTurn() {
        turnHeld_ = true;
        place_.reset();
    }
    // Its place among the requests waiting for its turn, from when it first waits until it holds the turn.
    bool holdsPlace() const { return place_ != nullptr; }
    void takePlace(std::unique_ptr<WaitingPlace> place) { place_ = std::move(place); }
    // Its turn has as many waiting as it allows: it is answered at once that the server is busy.
    void refuseAsBusy() {
        if (head_) head_->refusal = 503;
    }
    bool large() const { return gatheredBody() >= limits_.largeBody; }
    // The length of the body gathered for the request at hand; 0 when there is none.
    std::size_t gatheredBody() const { return arrivedWhole() ? static_cast<std::size_t>(head_->bodyLength) : 0; }
    // The request's head and whole body are here: the peer owes nothing more for it.
    bool arrivedWhole() const {
        return head_ && head_->bodyGathered && dropped_ + in_.size() >= head_->length + head_->bodyLength;
    }

    bool is_readable() const override { return pos_ < in_.size(); }
    bool is_writable() const override { return !failed_; }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == in_.size()) {
            starved_ = true;
            return 0;
        }
        const size_t n = std::min(size, in_.size() - pos_);
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        // Once a large body has been read into the request, the gathered copy goes at once instead of
        // staying beside the request and what is made of it until the reply is out.
        if (pos_ == in_.size() && in_.capacity() > kKeptBuffer) {
            dropped_ += pos_;
            pos_ = 0;
            std::string().swap(in_);
        }
        return static_cast<ssize_t>(n);
    }

    // Never waits: what the socket does not take at once is kept, in order, for the gathering thread
    // to send, so that a peer that reads slowly or not at all holds no worker.
    ssize_t write(const char* ptr, size_t size) override {
        if (failed_) return -1;
        if (!sending()) {
            replyStart_ = lastSent_ = Clock::now();
            std::size_t sent = 0;
            if (ssl_) {
                ERR_clear_error();
                const int r = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, INT_MAX)));
                if (r > 0) return r;
                const int error = SSL_get_error(ssl_, r);
                if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return fail();
                // OpenSSL may hold part of these bytes in a record already: they are offered to it
                // again, the same and in full.
            } else {
                for (;;) {
                    const ssize_t r = ::send(sock_, ptr, size, MSG_NOSIGNAL);
                    if (r >= 0) sent = static_cast<std::size_t>(r);
                    else if (errno == EINTR) continue;
                    else if (errno != EAGAIN && errno != EWOULDBLOCK) return fail();
                    break;
                }
                if (sent == size) return static_cast<ssize_t>(size);
            }
            out_.assign(ptr + sent, size - sent);
            outPos_ = 0;
            return static_cast<ssize_t>(size);
        }
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { socketAddress(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { socketAddress(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    struct Head {
        std::size_t length = 0;  // the head's bytes, blank line included
        std::uint64_t bodyLength = 0;
        bool bodyGathered = true;
        bool expectsContinue = false;
        int refusal = 0;  // a status to refuse the request with at once
        std::optional<RequestLine> line;
    };

    // What the gatherer needs of a head. A length given twice, or in any form but plain digits, is
    // refused: httplib and the routes' early checks would each read their own.
    Head readHead(std::string_view head) const {
        Head h;
        h.length = head.size();
        int lengths = 0;
        forEachHeader(head, [&](std::string_view name, std::string_view value) {
            if (equalsIgnoringCase(name, "Content-Length")) {
                ++lengths;
                if (value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                    h.refusal = 400;
                else
                    h.bodyLength = std::stoull(std::string(value));
            } else if (equalsIgnoringCase(name, "Transfer-Encoding") ||
                       (equalsIgnoringCase(name, "Content-Encoding") && !equalsIgnoringCase(value, "identity"))) {
                h.bodyGathered = false;
            } else if (equalsIgnoringCase(name, "Expect")) {
                h.expectsContinue = true;
            }
        });
        h.line = readRequestLine(head);
        if (lengths > 1 || !headersWellFormed(head) || !h.line) h.refusal = 400;
        if (h.bodyLength > maxGatheredBody_) h.bodyGathered = false;
        if (h.bodyGathered && h.bodyLength > 0 && bodyCap_ && h.line &&
            h.bodyLength > bodyCap_(h.line->method, h.line->path))
            h.bodyGathered = false;
        return h;
    }

    // Acknowledges what came at once instead of after the delayed-ACK timer: a client that writes a
    // request's head and body apart without TCP_NODELAY (as many HTTP stacks do) holds the body back
    // until its head is acknowledged, and the request would wait some 40 ms. Linux clears the flag
    // again by itself, so it is set after every read.
    void quickAck() const {
        const int one = 1;
        ::setsockopt(sock_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }

    void endOutput() {
        if (outputEnded_) return;
        outputEnded_ = true;
        if (ssl_ && handshakeDone_ && !failed_) {
            ERR_clear_error();
            SSL_shutdown(ssl_);
        }
        // What failed with this connection must not be taken for a failure of the next one that
        // this thread serves.
        if (ssl_) ERR_clear_error();
        ::shutdown(sock_, SHUT_WR);
    }

    // The bytes the request has read, counted from the start of its head.
    std::size_t readTo() const { return dropped_ + pos_; }

    ssize_t fail() {
        failed_ = true;
        return -1;
    }

    // Sends what a worker left behind; true once all of it is out, false while the socket takes no
    // more (or for good when `failed_`).
    bool sendPending() {
        while (outPos_ < out_.size()) {
            const std::size_t left = out_.size() - outPos_;
            if (ssl_) {
                ERR_clear_error();
                const int r = SSL_write(ssl_, out_.data() + outPos_, static_cast<int>(std::min<size_t>(left, INT_MAX)));
                if (r <= 0) {
                    if (!wantFromSsl(r)) fail();
                    return false;
                }
                outPos_ += static_cast<std::size_t>(r);
            } else {
                const ssize_t r = ::send(sock_, out_.data() + outPos_, left, MSG_NOSIGNAL);
                if (r < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) want_ = POLLOUT;
                    else fail();
                    return false;
                }
                outPos_ += static_cast<std::size_t>(r);
            }
            lastSent_ = Clock::now();
        }
        std::string().swap(out_);
        outPos_ = 0;
        return true;
    }

    bool wantFromSsl(int r) {
        switch (SSL_get_error(ssl_, r)) {
            case SSL_ERROR_WANT_READ: want_ = POLLIN; return true;
            case SSL_ERROR_WANT_WRITE: want_ = POLLOUT; return true;
            default: return false;
        }
    }

    int sock_;
    SSL* ssl_;
    const ConnectionLimits& limits_;
    const std::size_t maxGatheredBody_;
    const GuardedServer::BodyCap& bodyCap_;
    std::atomic<std::uint64_t>& headBytesRead_;
    std::string peer_;
    bool handshakeDone_ = false;
    bool peerDone_ = false;
    short want_ = POLLIN;
    std::string in_;
    std::size_t pos_ = 0;
    std::size_t dropped_ = 0;  // read and given back before `in_`'s first byte, of the request at hand
    std::optional<Head> head_;
    HeadReader headReader_;  // the head at `pos_` as far as it has come, while `head_` is not known
    int refusal_ = 0;
    bool continueSent_ = false;
    bool starved_ = false;
    bool outputEnded_ = false;
    Clock::time_point lingerUntil_{};
    std::size_t drained_ = 0;
    Clock::time_point waitingSince_, firstByte_, headAt_;
    std::string out_;
    std::size_t outPos_ = 0;
    Clock::time_point replyStart_, lastSent_;
    bool failed_ = false;
    bool ending_ = false;
    bool awaitingTurn_ = false;
    std::optional<GuardedServer::Turn> turn_;
    bool turnNamed_ = false;
    bool turnHeld_ = false;
    std::unique_ptr<WaitingPlace> place_;
};

// One thread gathers requests on every open connection; whole ones go to the workers, whose served
// connections come back here to wait for their next request.
class GuardedServer::Intake {
public:
    explicit Intake(GuardedServer& server)
        : server_(server), workers_(static_cast<std::size_t>(std::max(1, server.limits_.workers))) {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        top_ = ::epoll_create1(EPOLL_CLOEXEC);
        proven_ = ::epoll_create1(EPOLL_CLOEXEC);
        unproven_ = ::epoll_create1(EPOLL_CLOEXEC);
        // The gatherer waits on the wake-up and on the two sets of connections at once, then reads each
        // set apart.
        for (const int fd : {wake_, proven_, unproven_}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ::epoll_ctl(top_, EPOLL_CTL_ADD, fd, &ev);
        }
        thread_ = std::thread([this] { run(); });
    }
    ~Intake() {
        stop_ = true;
        wake();
        thread_.join();
        workers_.shutdown();
        std::lock_guard lock(mu_);
        fresh_.clear();
        returning_.clear();
        for (const int fd : {top_, proven_, unproven_, wake_}) ::close(fd);
    }

    // A connection just accepted.
    void add(std::shared_ptr<Connection> c) { take(std::move(c), false); }

private:
    // `returning` from a worker, or new.
    void take(std::shared_ptr<Connection> c, bool returning) {
        if (stop_ || server_.svr_sock_ == INVALID_SOCKET) return;  // dropping it closes it
        {
            std::lock_guard lock(mu_);
            if (returning) returning_.push_back(std::move(c));
            else fresh_.push_back(std::move(c));
        }
        wake();
    }

    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wake_, &one, sizeof one);
    }

    // Hands `c` to a worker for what `state` asks; a connection that may serve again comes back here.
    void dispatch(std::shared_ptr<Connection> c, Connection::Gathered state) {
        const bool large = state == Connection::Gathered::Whole && c->large();
        if (large) ++largeAtWork_;
        workers_.enqueue([this, c, state, large] {
            bool again = false;
            std::optional<GuardedServer::Turn> heldTurn;
            switch (state) {
                case Connection::Gathered::Whole:
                    if (!c->turnNamed()) c->nameTurn(server_.turnOf_ ? server_.turnOf_(c->headRequest()) : std::nullopt);
                    if (!claimTurn(*c)) {
                        // Back to the gatherer, to wait whole for its turn without a worker.
                        if (large) {
                            --largeAtWork_;
                            turnsFreed_ = true;
                            wake();
                        }
                        return take(c, true);
                    }
                    heldTurn = c->turn();
                    again = server_.serveOne(*c);
                    break;
                case Connection::Gathered::AskContinue: again = server_.answerContinue(*c); break;
                default: server_.refuseHead(*c); break;
            }
            if (large) {
                --largeAtWork_;
                trimDue_ = true;
                turnsFreed_ = true;
                wake();
            }
            if (heldTurn) endTurn(*heldTurn);
            if (!again) c->endAfterSending();
            // What the socket did not take is sent by the gathering thread, which then goes on with
            // the connection as `again` says.
            if (c->sending()) return take(c, true);
            if (!again && c->bodyUnread_) c->linger(Clock::now() + kLinger);
            if (again || c->lingering()) take(c, true);
        });
    }

    // A connection whose last reply is out: it closes, after draining a body the peer may still send.
    void retire(std::shared_ptr<Connection> c) {
        if (!c->bodyUnread_) return;  // dropping it closes it
        c->linger(Clock::now() + kLinger);
        holdLingering(std::move(c));
    }

    void holdLingering(std::shared_ptr<Connection> c) {
        // Each waits half a second at most; a flood of them is bounded like the waiting ones. The one let
        // go may be among those epoll has just reported: it closes once their reports are read.
        if (static_cast<int>(lingering_.size()) >= server_.limits_.maxPending)
            closing_.push_back(unlinger(*lingering_.front()));
        Connection& conn = *c;
        lingering_.push_back(std::move(c));
        conn.watch.lingering = true;
        conn.watch.lingerAt = std::prev(lingering_.end());
        watchFor(conn, EPOLLIN);
        setTimer(conn, conn.lingerUntil());
    }

    // Lets a lingering connection go: it closes with the reference returned.
    std::shared_ptr<Connection> unlinger(Connection& c) {
        unwatch(c);
        clearTimer(c);
        c.watch.lingering = false;
        std::shared_ptr<Connection> out = std::move(*c.watch.lingerAt);
        lingering_.erase(c.watch.lingerAt);
        return out;
    }

    // Whether a whole request goes on now or waits in the gatherer for requests before it to be done: a
    // large one for the large ones at work, one whose turn is named for those holding the same turn. A
    // request that need not wait holds its turn from here on. The state to go on with: `state` when it
    // goes on, More when it waits, Closed when its peer has ended its side (the client has gone as far
    // as the server can tell, and nothing is built for nobody), Refuse when as many wait for its turn
    // as the turn allows.
    Connection::Gathered park(Connection& c, Connection::Gathered state) {
        if (state != Connection::Gathered::Whole) return state;
        const bool largeWait = c.large() && largeAtWork_ >= std::max(1, server_.limits_.maxLargeAtOnce);
        if (!largeWait && claimTurn(c)) return state;
        if (c.peerDone()) return Connection::Gathered::Closed;
        if (c.turn() && !c.turnHeld() && !c.holdsPlace() && !takePlace(c)) {
            c.refuseAsBusy();
            return Connection::Gathered::Refuse;
        }
        c.waitForTurn();
        return Connection::Gathered::More;
    }

    // Counts `c` among those waiting for its turn, and its turn among those waiting for its pool; false
    // when as many wait as the turn allows.
    bool takePlace(Connection& c) {
        const GuardedServer::Turn& turn = *c.turn();
        {
            std::lock_guard lock(turnsMu_);
            auto [it, added] = waiting_.try_emplace(turn.key, 0);
            if (it->second >= turn.maxWaiting) {
                if (added) waiting_.erase(it);
                return false;
            }
            ++it->second;
            if (!turn.pool.empty()) {
                Pool& pool = pools_[turn.pool];
                if (!pool.placeOf.count(turn.key)) pool.queue(turn.key, turn.limit);
            }
        }
        c.takePlace(std::make_unique<WaitingPlace>([this, key = turn.key, poolName = turn.pool] {
            std::lock_guard lock(turnsMu_);
            auto it = waiting_.find(key);
            if (it == waiting_.end() || --it->second > 0) return;
            waiting_.erase(it);
            if (poolName.empty()) return;
            auto p = pools_.find(poolName);
            if (p == pools_.end()) return;
            p->second.leave(key);
            if (p->second.idle()) pools_.erase(p);
        }));
        return true;
    }

    // Takes the request's turn (and its place in the turn's pool) when it has one and there is room;
    // false when it must wait.
    bool claimTurn(Connection& c) {
        if (!c.turn() || c.turnHeld()) return true;
        const GuardedServer::Turn& turn = *c.turn();
        {
            std::lock_guard lock(turnsMu_);
            if (!hasRoom(turn.key, turn.limit)) return false;
            if (!turn.pool.empty()) {
                Pool& pool = pools_[turn.pool];
                if (!pool.mayTake(turn.key, std::max(1, turn.poolLimit), [&](const std::string& key, int limit) {
                        return hasRoom(key, limit);
                    })) {
                    if (pool.idle()) pools_.erase(turn.pool);
                    return false;
                }
                ++pool.atWork;
                pool.served(turn.key);
            }
            ++turnsAtWork_[turn.key];
        }
        c.holdTurn();  // outside the lock: giving up its waiting place takes it
        return true;
    }

    // Whether fewer than `limit` requests hold the turn `key`. Under `turnsMu_`.
    bool hasRoom(const std::string& key, int limit) const {
        const auto it = turnsAtWork_.find(key);
        return it == turnsAtWork_.end() || it->second < std::max(1, limit);
    }

    // A request holding `turn` is done: the next one waiting for it, or for its pool, may go.
    void endTurn(const GuardedServer::Turn& turn) {
        {
            std::lock_guard lock(turnsMu_);
            auto it = turnsAtWork_.find(turn.key);
            if (it != turnsAtWork_.end() && --it->second <= 0) turnsAtWork_.erase(it);
            if (!turn.pool.empty()) {
                auto p = pools_.find(turn.pool);
                if (p != pools_.end() && --p->second.atWork <= 0 && p->second.idle()) pools_.erase(p);
            }
        }
        turnsFreed_ = true;
        wake();
    }

    // Turns that share a bound on how many of them are served at once, and the order in which the
    // turns that wait for it go: a ring, each turn to the back once one of its requests has gone.
    struct Pool {
        int atWork = 0;
        std::uint64_t next = 0;
        std::map<std::uint64_t, std::pair<std::string, int>> ring;  // turn and its limit, the next first
        std::unordered_map<std::string, std::uint64_t> placeOf;      // each turn's place in the ring

        bool idle() const { return atWork <= 0 && ring.empty(); }
        void queue(const std::string& key, int limit) {
            placeOf[key] = next;
            ring.emplace(next++, std::pair{key, limit});
        }
        void leave(const std::string& key) {
            auto it = placeOf.find(key);
            if (it == placeOf.end()) return;
            ring.erase(it->second);
            placeOf.erase(it);
        }
        // A request of `key` has gone on: its turn, when it still has others waiting, goes to the back.
        void served(const std::string& key) {
            auto it = placeOf.find(key);
            if (it == placeOf.end()) return;
            auto node = ring.extract(it->second);
            node.key() = it->second = next++;
            ring.insert(std::move(node));
        }
        // Whether a request of `key` may take a place of `limit` now: there is a free one, and the turns
        // waiting before it that could go now are fewer than the free places. A turn that holds its own
        // limit already is passed over; there are at most as many of those as requests at work, so the
        // look ahead is bounded by the pool's limit.
        template <class HasRoom>
        bool mayTake(const std::string& key, int limit, HasRoom hasRoom) const {
            const int free = limit - atWork;
            if (free <= 0) return false;
            int ahead = 0;
            for (const auto& [place, turn] : ring) {
                if (turn.first == key) return true;
                if (hasRoom(turn.first, turn.second) && ++ahead >= free) return false;
            }
            return true;
        }
    };

    // Gives the free pages inside the allocator's heaps back once large requests have been served, at
    // most once a second and by a worker: the many small blocks of a large parsed document are freed
    // all at once and would otherwise stay between the blocks still in use.
    void trimHeapsIfDue(Clock::time_point now) {
#ifdef __GLIBC__
        if (!trimDue_ || now - lastTrim_ < std::chrono::seconds(1)) return;
        trimDue_ = false;
        lastTrim_ = now;
        workers_.enqueue([] { ::malloc_trim(0); });
#endif
    }

    // How readily a waiting connection is closed to make room, the lowest first: one that has sent
    // nothing, then one that has never had a whole request, then one between requests, and only then
    // one with a request under way after one before it.
    static int cutRank(const Connection& c) {
        if (c.heardNothing()) return 0;
        if (c.served == 0) return 1;
        return c.betweenRequests() ? 2 : 3;
    }

    // Makes room for one more connection from `peer`: past the cap per address, one of `peer`'s own
    // goes; past the cap in all, one of any address. The lowest rank goes first (see cutRank), so that
    // a crowd that sends nothing or never finishes a request, from one address or from thousands, ends
    // with its own connections before a client's keep-alive ones. Of the cap per address, the longest
    // waiting of that rank goes; of the cap in all, one of the address holding most of that rank, the
    // longest waiting of it (of addresses holding as many, the longest waiting of theirs), so that a
    // crowd on a few addresses loses its own before a client's connection or few of the same rank.
    void makeRoom(const std::string& peer) {
        const ConnectionLimits& l = server_.limits_;
        for (auto own = addresses_.find(peer); own != addresses_.end() && own->second.held >= l.maxPendingPerAddress;
             own = addresses_.find(peer)) {
            const auto& ofRank = own->second.ofRank;
            const auto lowest = std::find_if(ofRank.begin(), ofRank.end(), [](const auto& held) { return !held.empty(); });
            if (lowest == ofRank.end()) break;
            cut(*lowest->begin()->second);
        }
        while (static_cast<int>(held_.size()) >= l.maxPending) {
            const auto lowest = std::find_if(byRank_.begin(), byRank_.end(), [](const auto& held) { return !held.empty(); });
            if (lowest == byRank_.end()) break;
            const AddressCount& address = *std::get<2>(*lowest->begin());
            cut(*address.ofRank[static_cast<std::size_t>(lowest - byRank_.begin())].begin()->second);
        }
    }

    // Closes held connection `c` to make room; but one chosen for having sent nothing when last read
    // is read first, and closed only if it still has not (a client's new connection whose request has
    // come but not been read yet is not taken for a silent one): it goes on as what it has sent makes
    // it, and the choice is made again.
    void cut(Connection& c) {
        if (held_[c.watch.slot].rank == 0) {
            const std::shared_ptr<Connection> keep = held_[c.watch.slot].c;
            step(c, true, Clock::now());
            if (c.watch.slot == SIZE_MAX || held_[c.watch.slot].rank != 0) return;
        }
        unhold(c);
    }

    // --- what the gatherer holds ------------------------------------------------------------------

    // A connection waiting for a request, with what making room goes by.
    struct Held {
        std::shared_ptr<Connection> c;
        AddressCount* address;    // its client address's
        Clock::time_point since;  // waiting since (it does not change while held)
        int rank;                 // its cutRank as last read; -1 before
    };

    // Files `h` under `rank` (-1: under none) with its address, and its address among those holding
    // connections of that rank, the one to give one up first first.
    void setRank(Held& h, int rank) {
        if (rank == h.rank) return;
        const auto refile = [&](int r, bool enter) {
            auto& own = h.address->ofRank[static_cast<std::size_t>(r)];
            auto& addresses = byRank_[static_cast<std::size_t>(r)];
            if (!own.empty()) addresses.erase({-static_cast<int>(own.size()), own.begin()->first, h.address});
            if (enter) own.emplace(h.since, h.c.get());
            else own.erase({h.since, h.c.get()});
            if (!own.empty()) addresses.emplace(-static_cast<int>(own.size()), own.begin()->first, h.address);
        };
        if (h.rank >= 0) refile(h.rank, false);
        if (rank >= 0) refile(rank, true);
        h.rank = rank;
    }

    static std::uint32_t epollEvents(short wanted) {
        return (wanted & POLLIN ? EPOLLIN : 0u) | (wanted & POLLOUT ? EPOLLOUT : 0u) | (wanted & POLLRDHUP ? EPOLLRDHUP : 0u);
    }

    // Has epoll report `events` of `c`; none stops it. A connection that has been served before is
    // watched in a set of its own, read first each turn: a client's next request is not held up by a
    // crowd of connections that have never finished one.
    void watchFor(Connection& c, std::uint32_t events) {
        if (events == c.watch.events) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.ptr = &c;
        if (c.watch.events == 0) c.watch.epoll = c.served > 0 && !c.watch.lingering ? proven_ : unproven_;
        const int op = c.watch.events == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
        // A connection that can't be watched is still closed on its deadline.
        c.watch.events = ::epoll_ctl(c.watch.epoll, op, c.fd(), &ev) == 0 ? events : 0;
    }
    void unwatch(Connection& c) { watchFor(c, 0); }

    void setTimer(Connection& c, Clock::time_point at) {
        if (c.watch.timed && c.watch.timer->first == at) return;
        clearTimer(c);
        if (at == Clock::time_point::max()) return;
        c.watch.timer = timers_.emplace(at, &c).first;
        c.watch.timed = true;
    }
    void clearTimer(Connection& c) {
        if (!c.watch.timed) return;
        timers_.erase(c.watch.timer);
        c.watch.timed = false;
    }

    void hold(std::shared_ptr<Connection> c) {
        Connection& conn = *c;
        makeRoom(conn.peer());
        AddressCount& address = addresses_[conn.peer()];
        ++address.held;
        conn.watch.slot = held_.size();
        held_.push_back(Held{std::move(c), &address, conn.waitingSince(), -1});
        rewatch(conn);
    }

    // What epoll watches on a held connection, its deadline and the bytes it holds follow what it has
    // become.
    void rewatch(Connection& c) {
        setRank(held_[c.watch.slot], cutRank(c));
        watchFor(c, epollEvents(c.wanted()));
        setTimer(c, c.deadline());
        const std::size_t bytes = c.buffered();
        heldBytes_ = heldBytes_ - c.watch.counted + bytes;
        c.watch.counted = bytes;
        if (c.awaitingTurn() && !c.watch.waiting) {
            c.watch.waiting = true;
            waiters_.push_back(&c);
        }
    }

    // Takes `c` out of those held: what the gatherer kept of it is dropped, and so is `c` itself unless
    // the reference returned is kept.
    std::shared_ptr<Connection> unhold(Connection& c) {
        unwatch(c);
        clearTimer(c);
        heldBytes_ -= c.watch.counted;
        c.watch.counted = 0;
        if (c.watch.waiting) {
            waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &c));
            c.watch.waiting = false;
            turnsFreed_ = true;  // its place in its turn's ring is given up
        }
        const std::size_t slot = c.watch.slot;
        Held& h = held_[slot];
        setRank(h, -1);
        if (--h.address->held <= 0) addresses_.erase(c.peer());
        c.watch.slot = SIZE_MAX;
        std::shared_ptr<Connection> out = std::move(h.c);
        if (slot + 1 < held_.size()) {
            h = std::move(held_.back());
            h.c->watch.slot = slot;
        }
        held_.pop_back();
        return out;
    }

    void admit(std::shared_ptr<Connection> c) {
        if (c->lingering()) return holdLingering(std::move(c));
        // A new connection may have sent its request already, and one back from a worker may hold its
        // next one (or the rest of a body it was told to send).
        const Connection::Gathered state = park(*c, c->gather());
        if (state == Connection::Gathered::Closed) return;
        if (state == Connection::Gathered::Ended) return retire(std::move(c));
        if (state != Connection::Gathered::More) return dispatch(std::move(c), state);
        hold(std::move(c));
    }

    // Goes on with a held connection: epoll has reported it (`stirred`), its deadline has come, or the
    // turn its whole request waits for may have come free.
    void step(Connection& c, bool stirred, Clock::time_point now) {
        Connection::Gathered state = Connection::Gathered::More;
        // A waiting request's peer that ends its side or fails has gone: what it asked for is not built
        // for nobody.
        if (c.awaitingTurn()) state = stirred ? Connection::Gathered::Closed : Connection::Gathered::Whole;
        else if (stirred) state = c.gather();
        state = park(c, state);
        if (state == Connection::Gathered::More && now >= c.deadline()) state = Connection::Gathered::Closed;
        if (state == Connection::Gathered::More) return rewatch(c);
        std::shared_ptr<Connection> conn = unhold(c);
        if (state == Connection::Gathered::Ended) retire(std::move(conn));
        else if (state != Connection::Gathered::Closed) dispatch(std::move(conn), state);
        // Closed: it closes with `conn`.
    }

    void letGoOfAll() {
        timers_.clear();
        waiters_.clear();
        for (auto& h : held_) unwatch(*h.c);
        for (auto& c : lingering_) unwatch(*c);
        held_.clear();
        lingering_.clear();
        closing_.clear();
        addresses_.clear();
        for (auto& addresses : byRank_) addresses.clear();
        heldBytes_ = 0;
    }

    // Only what epoll reports and the deadlines that come are looked at each time round, so a crowd of
    // connections that each add a byte now and then costs in proportion to what it sends, not to how
    // many connections there are. Each turn takes on all that connections served before have sent and
    // a bounded part of the rest (see kNewPerTurn), so that another user's request waits for one such
    // turn at most, even while a crowd is cut and comes back at once.
    void run() {
        std::vector<epoll_event> events(256);
        while (!stop_) {
            std::vector<std::shared_ptr<Connection>> returning, fresh;
            bool behind = false;
            {
                std::lock_guard lock(mu_);
                returning.swap(returning_);
                const std::size_t n = std::min(fresh_.size(), kNewPerTurn);
                fresh.assign(std::make_move_iterator(fresh_.begin()), std::make_move_iterator(fresh_.begin() + static_cast<std::ptrdiff_t>(n)));
                fresh_.erase(fresh_.begin(), fresh_.begin() + static_cast<std::ptrdiff_t>(n));
                behind = !fresh_.empty();
            }
            if (server_.svr_sock_ == INVALID_SOCKET) {  // stopped: nothing more is served
                letGoOfAll();
                returning.clear();
                fresh.clear();
            }
            for (auto& c : returning) admit(std::move(c));
            for (auto& c : fresh) admit(std::move(c));
            keepWithinBudget();
            // Whole requests waiting for their turn try again, the longest waiting first, once a turn
            // or a place for a large body may have come free.
            if (turnsFreed_.exchange(false)) {
                const std::vector<Connection*> waiting = waiters_;
                const auto now = Clock::now();
                for (Connection* c : waiting) step(*c, false, now);
            }

            const auto now = Clock::now();
            auto next = now + std::chrono::milliseconds(100);
            if (!timers_.empty()) next = std::min(next, timers_.begin()->first);
            const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            const int ready = ::epoll_wait(top_, events.data(), 3,
                                           behind || turnsFreed_ ? 0 : static_cast<int>(std::max<long long>(0, waitMs)));
            if (ready < 0 && errno != EINTR) break;
            std::uint64_t count;
            [[maybe_unused]] auto r = ::read(wake_, &count, sizeof count);
            const auto after = Clock::now();
            readReports(proven_, static_cast<int>(events.size()), events, after);
            readReports(unproven_, kUnprovenReportsPerTurn, events, after);
            // Each connection whose deadline has come is closed, or its timer moves on to its deadline.
            for (int n = 0; n < kDeadlinesPerTurn && !timers_.empty() && timers_.begin()->first <= after; ++n) {
                Connection& c = *timers_.begin()->second;
                if (c.watch.lingering) {
                    c.drain(after);
                    unlinger(c);
                } else {
                    step(c, false, after);
                }
            }
            trimHeapsIfDue(after);
            closing_.clear();
        }
        letGoOfAll();
    }

    // Goes on with up to `most` connections that epoll set `set` reports. Each is reported once at
    // most, and only the one reported is closed or handed on while its report is read, so the others
    // reported stay valid (one let go to make room for a lingering one waits in `closing_`).
    void readReports(int set, int most, std::vector<epoll_event>& events, Clock::time_point now) {
        const int ready = ::epoll_wait(set, events.data(), std::min(most, static_cast<int>(events.size())), 0);
        for (int i = 0; i < ready; ++i) {
            Connection& c = *static_cast<Connection*>(events[static_cast<std::size_t>(i)].data.ptr);
            if (c.watch.lingering) {
                if (c.drain(now)) unlinger(c);
            } else if (c.watch.slot != SIZE_MAX) {
                step(c, true, now);
            }
        }
    }

    // Many peers that each send part of a large body could together take any amount of memory: past
    // the budget, the address holding most loses its largest body, again and again, so that one
    // client's large upload does not pay for a crowd of partial bodies from elsewhere.
    void keepWithinBudget() {
        std::size_t total = heldBytes_;
        if (total <= server_.limits_.maxGatheredBytes) return;
        std::unordered_map<std::string, std::pair<std::size_t, std::vector<Connection*>>> byPeer;  // bytes, connections
        for (const Held& h : held_) {
            auto& [bytes, connections] = byPeer[h.c->peer()];
            bytes += h.c->buffered();
            connections.push_back(h.c.get());
        }
        for (auto& [peer, entry] : byPeer)
            std::sort(entry.second.begin(), entry.second.end(),
                      [](const Connection* a, const Connection* b) { return a->buffered() < b->buffered(); });
        std::vector<Connection*> cut;
        while (total > server_.limits_.maxGatheredBytes) {
            auto busiest = std::max_element(byPeer.begin(), byPeer.end(),
                                            [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
            auto& [bytes, connections] = busiest->second;
            Connection* largest = connections.back();
            connections.pop_back();
            bytes -= largest->buffered();
            total -= largest->buffered();
            cut.push_back(largest);
            if (connections.empty()) byPeer.erase(busiest);
        }
        for (Connection* c : cut) unhold(*c);
    }

    GuardedServer& server_;
    httplib::ThreadPool workers_;
    std::thread thread_;
    int wake_ = -1;
    int top_ = -1;       // waits on the wake-up and the two sets below
    int proven_ = -1;    // connections that have been served before
    int unproven_ = -1;  // the others, and lingering ones
    std::atomic<bool> stop_{false};
    std::atomic<int> largeAtWork_{0};
    std::atomic<bool> trimDue_{false};
    // A turn, or a place for a large body, may have come free: the requests waiting try again.
    std::atomic<bool> turnsFreed_{false};
    Clock::time_point lastTrim_{};
    std::mutex turnsMu_;
    std::unordered_map<std::string, int> turnsAtWork_;  // requests at work per turn
    std::unordered_map<std::string, int> waiting_;      // requests waiting per turn
    std::unordered_map<std::string, Pool> pools_;
    std::mutex mu_;
    std::deque<std::shared_ptr<Connection>> fresh_;           // accepted, the first first
    std::vector<std::shared_ptr<Connection>> returning_;      // back from a worker
    // Only the gathering thread touches these.
    std::vector<Held> held_;                          // each at its connection's `watch.slot`
    std::unordered_map<std::string, AddressCount> addresses_;
    // Of each rank, the addresses holding connections of it: the most first, then the one whose
    // longest waiting connection of it has waited longest.
    std::array<std::set<std::tuple<int, Clock::time_point, AddressCount*>>, 4> byRank_;
    std::size_t heldBytes_ = 0;                       // what the held connections hold together
    std::set<std::pair<Clock::time_point, Connection*>> timers_;  // each held or lingering one's deadline
    std::vector<Connection*> waiters_;               // held whole requests waiting for a turn, the first first
    // Closed connections that drain what their peers still send, the oldest first.
    std::list<std::shared_ptr<Connection>> lingering_;
    std::vector<std::shared_ptr<Connection>> closing_;  // let go while epoll's reports are read
};

void closeConnectionAfterReply() { tCloseAfterReply = true; }

void returnLargeBlocksWhenFreed() {
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
#endif
}

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
    // httplib's own queue only hands accepted sockets over to the intake.
    new_task_queue = [] { return new httplib::ThreadPool(2); };
    set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.ioTimeout).count());
    set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTimeout).count());
    // A connection waiting for its next request holds no worker, so it may serve many.
    set_keep_alive_max_count(1000);
    set_tcp_nodelay(true);
    intake_ = std::make_unique<Intake>(*this);
}

GuardedServer::~GuardedServer() {
    intake_.reset();
    if (tls_) SSL_CTX_free(tls_);
}

bool GuardedServer::bind_to_port(const std::string& host, int port, int socketFlags) {
    if (!httplib::Server::bind_to_port(host, port, socketFlags)) return false;
    return ::listen(svr_sock_, SOMAXCONN) == 0;
}

int GuardedServer::bind_to_any_port(const std::string& host, int socketFlags) {
    const int port = httplib::Server::bind_to_any_port(host, socketFlags);
    return port > 0 && ::listen(svr_sock_, SOMAXCONN) == 0 ? port : -1;
}

bool GuardedServer::useTls(const std::string& certChainPath, const std::string& keyPath) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return false;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // Many clients end with a plain FIN, without close_notify: that ends their side as it does over
    // plain HTTP, and the whole requests before it are answered. A request cut short by it never is.
#ifdef SSL_OP_IGNORE_UNEXPECTED_EOF
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
#endif
    if (SSL_CTX_use_certificate_chain_file(ctx, certChainPath.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, keyPath.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1) {
        SSL_CTX_free(ctx);
        return false;
    }
    // OpenSSL writes to the socket itself, without MSG_NOSIGNAL: a peer that went away must end its
    // connection, not the server.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls_) SSL_CTX_free(tls_);
    tls_ = ctx;
    return true;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    // A reply goes out in pieces (head, then body); held back for the peer's delayed ACK, each
    // request would wait tens of milliseconds.
    const int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_);
        if (!ssl || SSL_set_fd(ssl, sock) != 1) {
            if (ssl) SSL_free(ssl);
            ::close(sock);
            return false;
        }
    }
    intake_->add(std::make_shared<Connection>(sock, ssl, limits_, std::min(limits_.maxGatheredBody, payload_max_length_),
                                              bodyCap_, headBytesRead_));
    return true;
}

bool GuardedServer::serveOne(Connection& conn) {
    tCloseAfterReply = false;
    bool closed = false;
    ++conn.served;
    const bool continued = conn.continued();
    const std::size_t body = conn.gatheredBody();
    std::string path = conn.requestPath();
    const bool ok = process_request(conn, conn.served >= keep_alive_max_count_, closed, [&](httplib::Request& req) {
        // The route is found by the path that named the request's turn (httplib would take an
        // absolute address for a path of its own).
        req.path = std::move(path);
        // The gatherer has answered "100 Continue" already.
        if (continued) req.headers.erase("Expect");
        // The body is read in small pieces: grown piece by piece, its buffer would be copied again
        // and again and end up to twice its size.
        req.body.reserve(body);
    });
    // A refusal before the body closes the connection, unless the body is here already to be passed over.
    const bool refused = tCloseAfterReply && !conn.skipUnreadBody();
    tCloseAfterReply = false;
    // A body the request came without may still be on its way, and is drained a while if the
    // connection closes.
    conn.bodyUnread_ = !conn.arrivedWhole();
    const bool framed = conn.readAsFramed();
    conn.awaitNext();
    return ok && !closed && !refused && framed;
}

bool GuardedServer::answerContinue(Connection& conn) {
    const httplib::Request req = conn.headRequest();
    httplib::Response res;
    if (continueCheck_ && continueCheck_(req, res) != 100) {
        // httplib asks the same check again and sends its refusal, without reading the body.
        serveOne(conn);
        return false;
    }
    if (!conn.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return false;
    conn.continueSent();
    return true;
}

void GuardedServer::refuseHead(Connection& conn) {
    const int status = conn.refusal();
    // A busy server says so in the form its clients read, and when to ask again.
    const std::string body = status == 503 ? busyBody_ : std::string();
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    if (status == 503) head += "Retry-After: " + std::to_string(busyRetryAfter_.count()) + "\r\n";
    if (!body.empty()) head += "Content-Type: application/json; charset=utf-8\r\n";
    conn.writeAll(head + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    conn.bodyUnread_ = true;
}

void GuardedServer::setContinueCheck(httplib::Server::Expect100ContinueHandler check) {
    continueCheck_ = std::move(check);
}

void GuardedServer::setBodyCap(BodyCap cap) { bodyCap_ = std::move(cap); }

std::uint64_t GuardedServer::headBytesRead() const { return headBytesRead_.load(std::memory_order_relaxed); }

void GuardedServer::setTurns(TurnOf turnOf) { turnOf_ = std::move(turnOf); }

void GuardedServer::setBusyReply(std::string jsonBody, std::chrono::seconds retryAfter) {
    busyBody_ = std::move(jsonBody);
    busyRetryAfter_ = retryAfter;
}

}  // namespace caseserver
