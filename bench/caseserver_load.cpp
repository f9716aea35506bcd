// Load client for bench/caseserver_load.sh, against a running case server on this computer. Signs up
// the users (reading their codes from the server's log), then runs, one after the other:
//   1. one client in sequence: median and p99 per request;
//   2. each client count of --clients (default 50,200) sending --requests each (default 100) at once,
//      one connection per client: saving, listing, opening and changing cases; requests/s, p99, errors;
//   3. --slow connections (default 300) that send a header byte a second, each re-opened as soon as
//      the server cuts it, while one client sends requests in sequence: their latency;
//   4. --largest clients (default 8) that read the export of --largest-cases cases (default 300) as
//      large as the server keeps them, all at once, three times over: the largest reply, and the
//      server's peak memory when --server-pid names it;
//   5. --pullers connections (default 64) of that account that ask for pages of 50 of those cases
//      again as soon as each has come, while another user sends --beside requests in sequence (default
//      200, isLogin and a listing in turn): that user's median and p99; and the account's own pages/s,
//      counted over at least --page-window seconds (default 10);
//   6. --downloaders connections (default 96) without a session that fetch one avatar of 2 MB over and
//      over, while another user sends --beside requests in sequence: that user's median and p99, beside
//      the same requests without the downloads just before;
//   7. for each count of --spread-downloaders (default 96,384), that many connections without a session,
//      each from a loopback address of its own (127.4.0.1 on), that fetch the same avatar over and over,
//      while the other user sends its requests again: its median and p99 (at most --beside requests,
//      or as many as 20 s take);
//   8. another user's requests alone, then beside --head-crowd connections (default 4096, the server's
//      cap on waiting connections) from --head-crowd-addresses loopback addresses (default 8, 127.5.0.1
//      on, as many from each), each of which sends --head-crowd-bytes (default 60000) of short header
//      lines that never end and then one more byte every 100 ms, and is opened again as soon as the
//      server cuts it: the other user's median and p99 of each (--beside requests alone, then as many
//      as 12 s take beside the crowd), then that user one request at a time, --user-pause ms apart
//      (default 100), for --paced-seconds (default 20) on the connection it keeps and as long on a new
//      connection for each;
//   9. for each row of --spread-crowds (what the crowd sends, its connections, its loopback addresses
//      from 127.6.0.1 on, and the program's connections; default silent:4600:4600:4,silent:4600:4600:1,
//      heads:4600:2300:4,heads:4600:9:4), a crowd that sends nothing or begins a head and adds a byte
//      every 100 ms, opened again when cut, beside a program that holds that many keep-alive connections
//      from 127.0.0.1 and asks isLogin on them in turn, --held-pause ms apart (default 40), for
//      --held-seconds (default 12): requests lost (the connection closed under them), median and p99.
// Checks that every request was answered and none lost (a page request the server answers busy, 503
// with Retry-After, is asked again after it) and every saved case is there afterwards.
//   caseserver_load --port P --log FILE [--clients 50,200] [--requests 100] [--slow 300] [--largest 8]
//                   [--largest-cases 300] [--pullers 64] [--beside 200] [--page-window 10]
//                   [--downloaders 96] [--spread-downloaders 96,384] [--head-crowd 4096]
//                   [--head-crowd-addresses 8] [--head-crowd-bytes 60000] [--user-pause 100]
//                   [--paced-seconds 20] [--spread-crowds silent:4600:4600:4,...|0] [--held-pause 40]
//                   [--held-seconds 12] [--server-pid PID]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "records/account_text.h"
#include "records/json_read.h"
#include "records/stored_cipher.h"
#include "records/stored_value_key.h"
#include "server.h"

using norvak::records::Json;
using Clock = std::chrono::steady_clock;

namespace {

// A crowd spread over loopback addresses of their own beside a program's held connections (phase 9).
struct SpreadCrowd {
    int count = 0;
    int addresses = 1;
    bool heads = false;  // begins a head and adds a byte every 100 ms; else sends nothing
    int held = 4;        // the program's connections
};

struct Options {
    int port = 0;
    std::string log;
    std::vector<int> clients = {50, 200};
    int requests = 100;
    int sequential = 500;
    int slow = 300;
    int largest = 8;
    int largestCases = 300;
    int pullers = 64;
    int beside = 200;
    int pageWindow = 10;
    int downloaders = 96;
    std::vector<int> spreadDownloaders = {96, 384};
    int headCrowd = 4096;
    int headCrowdAddresses = 8;
    int headCrowdBytes = 60000;
    int userPause = 100;
    int pacedSeconds = 20;
    std::vector<SpreadCrowd> spreadCrowds = {{4600, 4600, false, 4}, {4600, 4600, false, 1}, {4600, 2300, true, 4},
                                             {4600, 9, true, 4}};
    int heldPause = 40;
    int heldSeconds = 12;
    int serverPid = 0;
};

std::string codeFromLog(const std::string& logPath, const std::string& email) {
    const std::regex re("verification code (\\d{4}) for " +
                        std::regex_replace(norvak::records::maskAccountForLog(email), std::regex(R"([.*+?^${}()|\[\]\\])"),
                                           R"(\$&)") +
                        " ");
    for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        std::string code;
        for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
            code = (*it)[1];
        if (!code.empty()) return code;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

std::mutex failureMu;
std::map<std::string, int> failureReasons;

void noteFailure(const std::string& why) {
    std::lock_guard lock(failureMu);
    ++failureReasons[why];
}

class User {
public:
    static constexpr int kBusy = -2;

    User(const Options& o, int index) : options_(o), client_("127.0.0.1", o.port) {
        char name[64];
        std::snprintf(name, sizeof name, "%03dload@example.com", index);
        email_ = name;
        client_.set_keep_alive(true);
        client_.set_read_timeout(30, 0);
    }

    bool signUp() {
        const auto key = *norvak::records::cipherKeyFromText(norvak::records::kStoredValueKeyText);
        if (call("/userCenter/sendEmailCode",
                 {{"email", email_}, {"emailEn", norvak::records::encryptStoredValue(email_, key)}, {"optType", 1}})
                .is_discarded())
            return false;
        const std::string code = codeFromLog(options_.log, email_);
        Json reg = call("/userCenter/emailCodePwdReg",
                        {{"flag", 1}, {"password", "abc12345"}, {"email", email_}, {"emailCode", code}});
        if (reg.is_discarded()) return false;
        token_ = reg["data"]["token"].get<std::string>();
        return true;
    }

    // The i-th request of the mix; its latency goes to `latencies`, a failure to `failures`.
    void request(int i, std::vector<double>& latencies, std::atomic<int>& failures) {
        const auto t0 = Clock::now();
        Json r;
        switch (i % 4) {
            case 0:
                r = call("/qeloCase/insertQeloCase",
                         {{"dataType", 2},
                          {"wenShi", "问事 " + std::to_string(i)},
                          {"duanYu", ""},
                          {"caseInfo", {{"id", 0}, {"dry", {1, 2, 3, 4, 5}}, {"shi", ""}, {"time", 1720615980000}}}});
                if (!r.is_discarded()) ids_.push_back(r["data"].get<std::int64_t>());
                break;
            case 1:
                r = call("/qeloCase/getQeloCaseList",
                         {{"createdTm", 2}, {"pageNo", 1}, {"pageSize", 10}, {"dataType", 2}, {"wenShi", ""}});
                break;
            case 2: r = call("/qeloCase/getQeloCaseById", {{"caseId", ids_.empty() ? 0 : ids_.back()}}); break;
            default:
                r = call("/qeloCase/updateQeloCase",
                         {{"caseId", ids_.empty() ? 0 : ids_.back()}, {"wenShi", "改 " + std::to_string(i)}, {"duanYu", "断"}});
                break;
        }
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (r.is_discarded()) ++failures;
    }

    // Every case this user saved is listed.
    bool nothingLost() {
        Json r = call("/qeloCase/getQeloCaseList",
                      {{"createdTm", 2}, {"pageNo", 1}, {"pageSize", 10}, {"dataType", 2}, {"wenShi", ""}});
        return !r.is_discarded() && r["data"]["totalRowCount"].get<std::size_t>() == ids_.size();
    }

    std::size_t saved() const { return ids_.size(); }
    const std::string& email() const { return email_; }
    void shareSessionOf(const User& other) { token_ = other.token_; }
    const std::string& token() const { return token_; }
    // Each request on a connection of its own, as a program asks after the server closed the last.
    void newConnectionEach() { client_.set_keep_alive(false); }

    // Saves `count` cases as large as the server keeps them: texts of control characters (six bytes
    // each in JSON) and inputs at their cap. They are not counted among the saved cases of the mix.
    bool saveLargest(int count) {
        const Json info = {{"a", std::string(caseserver::kMaxCaseInfoBytes - 8, 'x')}};
        const Json body = {{"dataType", 4},
                           {"wenShi", std::string(caseserver::kMaxQuestionChars, '\x01')},
                           {"duanYu", std::string(caseserver::kMaxJudgementChars, '\x01')},
                           {"caseInfo", info}};
        for (int i = 0; i < count; ++i)
            if (call("/qeloCase/insertQeloCase", body).is_discarded()) return false;
        return true;
    }

    // Asks for page `pageNo` of 50 of those cases, as the case list does; the cases it held, -1 on a
    // failure, or kBusy when the server had too many of the account's page requests waiting. The reply
    // is counted, not read into a tree: reading pages of megabytes on the clients'
    // side would take more of the machine than building them and hide the server's own rate.
    int readPage(int pageNo) {
        const std::string path = "/qeloCase/getQeloCaseList";
        const Json q = {{"createdTm", 1}, {"pageNo", pageNo}, {"pageSize", 50}, {"dataType", 4}, {"wenShi", ""}};
        auto res = client_.Post(path, {{"Authorization", token_}}, q.dump(), "application/json");
        if (!res) return failed(path + ": no reply (" + httplib::to_string(res.error()) + ")"), -1;
        if (res->status == 503 && res->has_header("Retry-After")) return kBusy;
        if (res->status != 200) return failed(path + ": HTTP " + std::to_string(res->status)), -1;
        const std::string_view body = res->body;
        if (body.rfind(R"({"msg":"ok","code":200,)", 0) != 0 || body.substr(body.size() - 2) != "}}")
            return failed(path + ": not a page"), -1;
        int cases = 0;
        for (auto at = body.find(R"("caseId":)"); at != std::string_view::npos; at = body.find(R"("caseId":)", at + 1))
            ++cases;
        return cases;
    }

    // isLogin or a page of this user's own cases, in turn; its latency goes to `latencies`.
    void signedInRequest(int i, std::vector<double>& latencies, std::atomic<int>& failures) {
        const auto t0 = Clock::now();
        Json r = i % 2 == 0 ? call("/userCenter/isLogin", Json::object())
                            : call("/qeloCase/getQeloCaseList",
                                   {{"createdTm", 2}, {"pageNo", 1}, {"pageSize", 10}, {"dataType", 2}, {"wenShi", ""}});
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (r.is_discarded()) ++failures;
    }

    // Reads the export of those cases as the app does, each page from the last case of the one before,
    // asking for pages of 1000; the largest reply in bytes and the cases read, or zeros on a failure.
    std::pair<std::size_t, std::size_t> readExport() {
        std::size_t largest = 0, cases = 0;
        std::int64_t last = 0;
        for (int pageNo = 1; pageNo <= 100000; ++pageNo) {
            Json q = {{"isExport", 1}, {"createdTm", 1}, {"pageNo", pageNo}, {"pageSize", 1000}, {"dataType", 4},
                      {"wenShi", ""}};
            if (pageNo > 1) q["lastCaseId"] = last;
            Json r = call("/qeloCase/getQeloCaseList", q);
            if (r.is_discarded()) return {0, 0};
            largest = std::max(largest, lastReplyBytes_);
            const Json& list = r["data"]["list"];
            cases += list.size();
            if (list.empty() || pageNo >= r["data"]["totalPage"].get<std::int64_t>()) break;
            last = list.back()["caseId"].get<std::int64_t>();
        }
        return {largest, cases};
    }

    // Uploads `bytes` as a picture with a ticket of this user, as the app uploads an avatar; the object's
    // key, or empty on a failure.
    std::string uploadPicture(const std::string& bytes) {
        const Json t = call("/config/getOssTicker", {{"dir", "user/avatar/"}});
        if (t.is_discarded()) return "";
        const Json& ticket = t["data"];
        const std::string key = ticket["dir"].get<std::string>() + ticket["keys"][0].get<std::string>() + ".png";
        const httplib::MultipartFormDataItems form = {{"key", key, "", ""},
                                                      {"policy", ticket["policy"], "", ""},
                                                      {"OSSAccessKeyId", ticket["accessId"], "", ""},
                                                      {"success_action_status", "200", "", ""},
                                                      {"signature", ticket["signature"], "", ""},
                                                      {"file", bytes, "avatar.png", "image/png"}};
        auto res = client_.Post("/oss", form);
        if (!res || res->status != 200) {
            failed("/oss: " + (res ? "HTTP " + std::to_string(res->status) : std::string("no reply")));
            return "";
        }
        return key;
    }

private:
    // The reply's envelope, or a discarded value for no reply, a bad status or a code other than 200.
    Json call(const std::string& path, const Json& body) {
        httplib::Headers h;
        if (!token_.empty()) h.emplace("Authorization", token_);
        auto res = client_.Post(path, h, body.dump(), "application/json");
        if (!res) return failed(path + ": no reply (" + httplib::to_string(res.error()) + ")");
        if (res->status != 200) return failed(path + ": HTTP " + std::to_string(res->status));
        lastReplyBytes_ = res->body.size();
        Json j = norvak::records::parseJsonText(res->body);
        if (!j.is_object() || j.value("code", 0) != 200)
            return failed(path + ": " + (j.is_object() ? j.value("msg", std::string("?")) : std::string("not JSON")));
        return j;
    }

    Json failed(const std::string& why) {
        noteFailure(why);
        return Json(Json::value_t::discarded);
    }

    const Options& options_;
    httplib::Client client_;
    std::string email_, token_;
    std::vector<std::int64_t> ids_;
    std::size_t lastReplyBytes_ = 0;
};

// A line of /proc/<pid>/status ("VmHWM", "VmRSS") in MB; -1 when it can't be read.
long procStatusMb(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1) / 1024;
    return -1;
}

double percentile(std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    const std::size_t at = static_cast<std::size_t>(p / 100.0 * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

// Latencies of one phase, with how many requests failed.
struct Tally {
    std::vector<double> ms;
    int failures = 0;
    double seconds = 0;
};

// Every user of `users` sends `requests` requests at once, each over its own connection.
Tally runClients(std::vector<std::unique_ptr<User>>& users, int requests) {
    std::vector<std::vector<double>> latencies(users.size());
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (std::size_t u = 0; u < users.size(); ++u)
        threads.emplace_back([&, u] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < requests; ++i) users[u]->request(i, latencies[u], failures);
        });
    const auto t0 = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    Tally out;
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& l : latencies) out.ms.insert(out.ms.end(), l.begin(), l.end());
    std::sort(out.ms.begin(), out.ms.end());
    out.failures = failures;
    return out;
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);  // completes in the background
    return fd;
}

// `count` connections that each send a request head one byte a second and never finish it; any the
// server cuts is opened again at once, as an attacker would. Runs until `stop`.
class SlowPeers {
public:
    SlowPeers(int port, int count) : port_(port) {
        for (int i = 0; i < count; ++i) fds_.push_back(connectLoopback(port));
        thread_ = std::thread([this] { run(); });
    }
    ~SlowPeers() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_) ::close(fd);
    }
    int reopened() const { return reopened_; }

private:
    void run() {
        const std::string head = "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        std::vector<std::size_t> sent(fds_.size(), 0);
        while (!stop_) {
            for (std::size_t i = 0; i < fds_.size() && !stop_; ++i) {
                char c;
                const ssize_t r = ::recv(fds_[i], &c, 1, MSG_DONTWAIT);
                bool cut = r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
                if (!cut) {
                    const char* next = sent[i] < head.size() ? &head[sent[i]] : "a";
                    if (::send(fds_[i], next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++sent[i];
                    else cut = errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN;
                }
                if (cut) {
                    ::close(fds_[i]);
                    fds_[i] = connectLoopback(port_);
                    sent[i] = 0;
                    ++reopened_;
                }
            }
            for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    int port_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

// A crowd of `count` connections from `addresses` loopback addresses (`from(i)` names the i-th), as many
// from each, each of which sends `head` as fast as the server takes it and then, when `trickle`, one
// byte more of short header lines every 100 ms, and never ends it; an empty head without trickle sends
// nothing at all. Any the server cuts (or answers) is opened again at once, as an attacker would. Runs
// on at most 16 threads until destroyed.
class Crowd {
public:
    Crowd(int port, int count, int addresses, std::function<std::string(int)> from, std::string head, bool trickle)
        : head_(std::move(head)), trickle_(trickle) {
        const int threads = std::min(addresses, 16);
        for (int t = 0; t < threads; ++t) {
            std::vector<std::string> mine;
            for (int i = t; i < count; i += threads) mine.push_back(from(i % addresses));
            threads_.emplace_back([this, port, mine = std::move(mine)] { run(port, mine); });
        }
    }
    ~Crowd() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    // Connections that have sent their whole head (all that are open, for a crowd that sends nothing).
    int dribbling() const { return dribbling_; }
    int reopened() const { return reopened_; }
    long dribbled() const { return dribbled_; }
    // Opening a connection failed this often (no descriptor or port left).
    long failedOpens() const { return failedOpens_; }

    // 60 kB (`bytes`) of short header lines, the last one padded to make up `bytes`: the bytes added
    // every 100 ms end it and go on with short lines.
    static std::string longHead(std::size_t bytes) {
        std::string head = "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\n";
        while (head.size() + 5 + 9 <= bytes) head += "a:b\r\n";
        head += "X-Last: ";
        head.resize(std::max(bytes, head.size() + 1), 'v');
        return head;
    }

private:
    struct Peer {
        int fd = -1;
        std::size_t sent = 0;
        Clock::time_point next{};
    };

    static int connectFrom(int port, const std::string& from) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) return -1;
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    void run(int port, const std::vector<std::string>& from) {
        using namespace std::chrono_literals;
        const std::string more = "\r\na:b";
        std::vector<Peer> peers(from.size());
        const auto open = [&](std::size_t i) {
            Peer& p = peers[i];
            p = Peer{};
            p.fd = connectFrom(port, from[i]);
            if (p.fd < 0) ++failedOpens_;
            else if (head_.empty()) ++dribbling_;
        };
        for (std::size_t i = 0; i < peers.size(); ++i) open(i);
        std::vector<pollfd> fds;
        while (!stop_) {
            fds.clear();
            for (const auto& p : peers)
                fds.push_back(pollfd{p.fd, static_cast<short>(POLLIN | (p.sent < head_.size() ? POLLOUT : 0)), 0});
            ::poll(fds.data(), fds.size(), 10);
            const auto now = Clock::now();
            for (std::size_t i = 0; i < peers.size() && !stop_; ++i) {
                Peer& p = peers[i];
                if (p.fd < 0) {
                    open(i);
                    continue;
                }
                const short ev = fds[i].revents;
                bool cut = ev & (POLLERR | POLLHUP);
                if (!cut && (ev & POLLIN)) {
                    char buf[512];
                    const ssize_t r = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
                    // A reply ends the head as surely as a close: the server refused it.
                    cut = r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                }
                if (!cut && p.sent < head_.size() && (ev & POLLOUT)) {
                    const ssize_t r = ::send(p.fd, head_.data() + p.sent, head_.size() - p.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (r > 0) p.sent += static_cast<std::size_t>(r);
                    else cut = r < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
                    if (p.sent == head_.size()) {
                        ++dribbling_;
                        p.next = now + 100ms;
                    }
                } else if (!cut && trickle_ && p.sent >= head_.size() && now >= p.next) {
                    const char c = more[(p.sent - head_.size()) % more.size()];
                    if (::send(p.fd, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                        ++p.sent;
                        ++dribbled_;
                    } else {
                        cut = errno != EAGAIN && errno != EWOULDBLOCK;
                    }
                    p.next = now + 100ms;
                }
                if (cut) {
                    if (p.sent >= head_.size()) --dribbling_;
                    ::close(p.fd);
                    ++reopened_;
                    open(i);
                }
            }
        }
        for (auto& p : peers)
            if (p.fd >= 0) ::close(p.fd);
    }

    const std::string head_;
    const bool trickle_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<int> dribbling_{0}, reopened_{0};
    std::atomic<long> dribbled_{0}, failedOpens_{0};
};

// The loopback address of its own of the i-th peer of a crowd spread over many (`second` 4: 127.4.0.1
// on): 250 to each third byte.
std::string spreadAddress(int second, int i) {
    return "127." + std::to_string(second) + "." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}

// `count` keep-alive connections of one signed-in user from 127.0.0.1, as a program holds them, each
// asked isLogin in turn, one request at a time with `pause` after each. A request that gets no whole
// reply (its connection was closed under it) is lost; that connection is opened again with the next
// request on it. Runs for `seconds`.
struct HeldTally {
    Tally t;
    int lost = 0;
    int wrong = 0;  // a reply other than 200 with code 200
};

HeldTally askOnHeldConnections(int port, const std::string& token, int count, std::chrono::milliseconds pause,
                               std::chrono::seconds seconds) {
    const auto open = [&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    const std::string ask = "POST /userCenter/isLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + token +
                            "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    // The reply's status and body once it is whole; status 0 when the connection ends first or 10 s pass.
    const auto reply = [](int fd) -> std::pair<int, std::string> {
        std::string got;
        char buf[4096];
        for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
            const auto end = got.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto at = got.find("Content-Length: ");
                const std::size_t length = at < end ? std::strtoul(got.c_str() + at + 16, nullptr, 10) : 0;
                if (got.size() >= end + 4 + length)
                    return {std::atoi(got.c_str() + 9), got.substr(end + 4, length)};
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return {0, ""};
    };
    // Each opened as its first request goes, as a program opens one when it has something to ask.
    std::vector<int> fds(static_cast<std::size_t>(count), -1);
    HeldTally out;
    const auto t0 = Clock::now();
    for (std::size_t i = 0; Clock::now() - t0 < seconds; i = (i + 1) % fds.size()) {
        int& fd = fds[i];
        if (fd < 0) fd = open();
        const auto r0 = Clock::now();
        const bool sent = fd >= 0 && ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size());
        const auto [status, body] = sent ? reply(fd) : std::pair<int, std::string>{0, ""};
        if (status == 0) {
            ++out.lost;
            if (fd >= 0) ::close(fd);
            fd = -1;
        } else {
            out.t.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - r0).count());
            if (status != 200 || body.find(R"("code":200)") == std::string::npos) ++out.wrong;
        }
        std::this_thread::sleep_for(pause);
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
    std::sort(out.t.ms.begin(), out.t.ms.end());
    return out;
}

std::vector<int> numberList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) out.push_back(std::atoi(part.c_str()));
    return out;
}

// "silent:4600:4600:4,heads:4600:9:4" (what the crowd sends, its connections, its addresses, the
// program's connections); "0" for none. A row that does not read so is left out.
std::vector<SpreadCrowd> spreadCrowdList(const std::string& text) {
    std::vector<SpreadCrowd> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        char kind[16] = {};
        SpreadCrowd row;
        if (std::sscanf(part.c_str(), "%15[a-z]:%d:%d:%d", kind, &row.count, &row.addresses, &row.held) != 4) continue;
        row.heads = std::string(kind) == "heads";
        if ((row.heads || std::string(kind) == "silent") && row.count > 0 && row.count <= 20000 && row.addresses > 0 &&
            row.addresses <= std::min(row.count, 62500) && row.held > 0 && row.held <= 64)
            out.push_back(row);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--port") o.port = std::atoi(v.c_str());
        else if (a == "--log") o.log = v;
        else if (a == "--clients") o.clients = numberList(v);
        else if (a == "--requests") o.requests = std::atoi(v.c_str());
        else if (a == "--sequential") o.sequential = std::atoi(v.c_str());
        else if (a == "--slow") o.slow = std::atoi(v.c_str());
        else if (a == "--largest") o.largest = std::atoi(v.c_str());
        else if (a == "--largest-cases") o.largestCases = std::atoi(v.c_str());
        else if (a == "--pullers") o.pullers = std::atoi(v.c_str());
        else if (a == "--beside") o.beside = std::atoi(v.c_str());
        else if (a == "--page-window") o.pageWindow = std::atoi(v.c_str());
        else if (a == "--downloaders") o.downloaders = std::atoi(v.c_str());
        else if (a == "--spread-downloaders") o.spreadDownloaders = v == "0" ? std::vector<int>{} : numberList(v);
        else if (a == "--head-crowd") o.headCrowd = std::atoi(v.c_str());
        else if (a == "--head-crowd-addresses") o.headCrowdAddresses = std::atoi(v.c_str());
        else if (a == "--head-crowd-bytes") o.headCrowdBytes = std::atoi(v.c_str());
        else if (a == "--user-pause") o.userPause = std::atoi(v.c_str());
        else if (a == "--paced-seconds") o.pacedSeconds = std::atoi(v.c_str());
        else if (a == "--spread-crowds") o.spreadCrowds = spreadCrowdList(v);
        else if (a == "--held-pause") o.heldPause = std::atoi(v.c_str());
        else if (a == "--held-seconds") o.heldSeconds = std::atoi(v.c_str());
        else if (a == "--server-pid") o.serverPid = std::atoi(v.c_str());
    }
    const bool sane = std::all_of(o.clients.begin(), o.clients.end(), [](int n) { return n > 0 && n <= 1000; }) &&
                      std::all_of(o.spreadDownloaders.begin(), o.spreadDownloaders.end(),
                                  [](int n) { return n > 0 && n <= 1000; });
    if (o.port <= 0 || o.log.empty() || o.clients.empty() || !sane || o.requests <= 0 || o.sequential <= 0 ||
        o.slow < 0 || o.slow > 5000 || o.largest < 0 || o.largest > 64 || o.largestCases < 1 ||
        o.largestCases > 5000 || o.pullers < 0 || o.pullers > 1000 || o.beside < 1 || o.beside > 100000 || o.pageWindow < 1 ||
        o.pageWindow > 600 || o.downloaders < 0 || o.downloaders > 1000 || o.headCrowd < 0 || o.headCrowd > 20000 ||
        o.headCrowdAddresses < 1 || o.headCrowdAddresses > 250 || o.headCrowdBytes < 64 || o.headCrowdBytes > 65000 || o.userPause < 0 || o.userPause > 60000 ||
        o.pacedSeconds < 0 || o.pacedSeconds > 600 || o.heldPause < 0 || o.heldPause > 60000 || o.heldSeconds < 1 ||
        o.heldSeconds > 600) {
        std::fprintf(stderr, "usage: caseserver_load --port P --log FILE [--clients 50,200] [--requests 100] "
                             "[--sequential 500] [--slow 300] [--largest 8] [--largest-cases 300] "
                             "[--pullers 64] [--beside 200] [--page-window 10] [--downloaders 96] "
                             "[--spread-downloaders 96,384] [--head-crowd 4096] [--head-crowd-addresses 8] "
                             "[--head-crowd-bytes 60000] [--user-pause 100] [--paced-seconds 20] "
                             "[--spread-crowds silent:4600:4600:4,...|0] [--held-pause 40] [--held-seconds 12] "
                             "[--server-pid PID]\n");
        return 2;
    }

    const int most = *std::max_element(o.clients.begin(), o.clients.end());
    std::vector<std::unique_ptr<User>> users;
    for (int i = 0; i < most; ++i) users.push_back(std::make_unique<User>(o, i));
    std::atomic<int> signUpFailures{0};
    {
        std::vector<std::thread> threads;
        for (auto& u : users)
            threads.emplace_back([&] {
                if (!u->signUp()) {
                    ++signUpFailures;
                    std::fprintf(stderr, "sign-up of %s failed\n", u->email().c_str());
                }
            });
        for (auto& t : threads) t.join();
    }
    std::printf("signed up %d users, %d failed\n", most, signUpFailures.load());
    bool good = signUpFailures == 0;

    // 1. One client in sequence.
    {
        std::vector<std::unique_ptr<User>> one;
        one.push_back(std::move(users[0]));
        Tally t = runClients(one, o.sequential);
        users[0] = std::move(one[0]);
        std::printf("1 client x %d requests in sequence: median %.2f ms  p99 %.2f ms  max %.1f ms  errors %d\n",
                    o.sequential, percentile(t.ms, 50), percentile(t.ms, 99), t.ms.empty() ? 0.0 : t.ms.back(),
                    t.failures);
        good = good && t.failures == 0;
    }

    // 2. Many clients at once.
    for (int n : o.clients) {
        std::vector<std::unique_ptr<User>> some;
        for (int i = 0; i < n; ++i) some.push_back(std::move(users[static_cast<std::size_t>(i)]));
        Tally t = runClients(some, o.requests);
        for (int i = 0; i < n; ++i) users[static_cast<std::size_t>(i)] = std::move(some[static_cast<std::size_t>(i)]);
        std::printf("%d clients x %d requests: %.0f requests/s  p50 %.1f ms  p99 %.1f ms  max %.1f ms  errors %d\n", n,
                    o.requests, static_cast<double>(t.ms.size()) / t.seconds, percentile(t.ms, 50),
                    percentile(t.ms, 99), t.ms.empty() ? 0.0 : t.ms.back(), t.failures);
        good = good && t.failures == 0;
    }

    // 3. A normal client beside slow connections.
    if (o.slow > 0) {
        SlowPeers slow(o.port, o.slow);
        std::this_thread::sleep_for(std::chrono::seconds(3));  // all of them open and dribbling
        std::vector<std::unique_ptr<User>> one;
        one.push_back(std::move(users[0]));
        Tally t;
        for (int round = 0; round < 8; ++round) {  // over several of the server's head deadlines
            Tally r = runClients(one, 10);
            t.ms.insert(t.ms.end(), r.ms.begin(), r.ms.end());
            t.failures += r.failures;
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        users[0] = std::move(one[0]);
        std::sort(t.ms.begin(), t.ms.end());
        std::printf("beside %d slow connections (%d re-opened after a cut): %zu requests, median %.1f ms  "
                    "max %.1f ms  errors %d\n",
                    o.slow, slow.reopened(), t.ms.size(), percentile(t.ms, 50), t.ms.empty() ? 0.0 : t.ms.back(),
                    t.failures);
        good = good && t.failures == 0;
    }

    // 4. The largest pages, several at once.
    if (o.largest > 0) {
        User owner(o, most);
        bool ok = owner.signUp() && owner.saveLargest(o.largestCases);
        const long before = o.serverPid > 0 ? procStatusMb(o.serverPid, "VmHWM") : -1;
        std::vector<std::unique_ptr<User>> readers;
        for (int i = 0; i < o.largest; ++i) {
            readers.push_back(std::make_unique<User>(o, most + 1 + i));
            readers.back()->shareSessionOf(owner);
        }
        std::atomic<std::size_t> largestReply{0};
        std::atomic<int> incomplete{0};
        const auto t0 = Clock::now();
        std::vector<std::thread> threads;
        for (auto& r : readers)
            threads.emplace_back([&, reader = r.get()] {
                for (int round = 0; round < 3; ++round) {
                    const auto [bytes, cases] = reader->readExport();
                    if (cases != static_cast<std::size_t>(o.largestCases)) ++incomplete;
                    for (std::size_t seen = largestReply; bytes > seen && !largestReply.compare_exchange_weak(seen, bytes);) {
                    }
                }
            });
        for (auto& t : threads) t.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("%d clients x 3 exports of %d cases at the caps: %.1f s  largest reply %.1f MB  incomplete %d",
                    o.largest, o.largestCases, seconds, static_cast<double>(largestReply) / (1 << 20),
                    incomplete.load());
        if (o.serverPid > 0)
            std::printf("  server peak memory %ld MB (%ld MB before)", procStatusMb(o.serverPid, "VmHWM"), before);
        std::printf("\n");
        good = good && ok && incomplete == 0 && largestReply < (std::size_t{32} << 20);

        // 5. Another user's requests while that account pulls pages of 50 of its cases flat out.
        if (o.pullers > 0) {
            std::vector<std::unique_ptr<User>> pullers;
            for (int i = 0; i < o.pullers; ++i) {
                pullers.push_back(std::make_unique<User>(o, most + 1 + i));
                pullers.back()->shareSessionOf(owner);
            }
            std::atomic<bool> stop{false};
            std::atomic<int> pages{0}, shortPages{0}, busy{0};
            std::vector<std::thread> pulling;
            for (int i = 0; i < o.pullers; ++i)
                pulling.emplace_back([&, i] {
                    const int pageCount = std::max(1, o.largestCases / 50);
                    for (int n = i; !stop; ++n) {
                        const int cases = pullers[static_cast<std::size_t>(i)]->readPage(1 + n % pageCount);
                        // Past the requests an account may have waiting, the server says when to come
                        // back (a second), as the app's own retry would.
                        if (cases == User::kBusy) {
                            ++busy;
                            for (int w = 0; w < 10 && !stop; ++w) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            continue;
                        }
                        if (cases != std::min(50, o.largestCases)) ++shortPages;
                        ++pages;
                    }
                });
            std::this_thread::sleep_for(std::chrono::seconds(1));  // all of them at it
            const int pagesBefore = pages;
            const auto p0 = Clock::now();
            std::vector<double> ms;
            std::atomic<int> failures{0};
            User& other = *users[users.size() > 1 ? 1 : 0];
            for (int i = 0; i < o.beside; ++i) other.signedInRequest(i, ms, failures);
            // A page takes up to tenths of a second and many wait their turn: the rate is counted over a
            // window that holds many of them.
            const auto windowEnd = p0 + std::chrono::seconds(o.pageWindow);
            while (Clock::now() < windowEnd) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int pulledPages = pages - pagesBefore;
            const double window = std::chrono::duration<double>(Clock::now() - p0).count();
            const double pulled = pulledPages / window;
            stop = true;
            for (auto& t : pulling) t.join();
            std::sort(ms.begin(), ms.end());
            std::printf("another user's %d requests beside %d connections of one account pulling pages of 50 cases "
                        "at the caps: median %.1f ms  p99 %.1f ms  max %.1f ms  errors %d\n",
                        o.beside, o.pullers, percentile(ms, 50), percentile(ms, 99), ms.empty() ? 0.0 : ms.back(),
                        failures.load());
            std::printf("that account's own pages of 50 cases at the caps: %d in %.1f s (%.1f pages/s)  short or "
                        "failed %d  answered busy %d\n",
                        pulledPages, window, pulled, shortPages.load(), busy.load());
            good = good && failures == 0 && shortPages == 0;
        }
    }

    // 6. Another user's requests while connections without a session download a large avatar, all from
    // one address; 7. the same from many addresses, one connection each.
    if (o.downloaders > 0 || !o.spreadDownloaders.empty()) {
        User owner(o, most + 1 + std::max(o.largest, o.pullers));
        // A PNG signature and then bytes up to the largest picture the server takes.
        std::string picture = "\x89PNG\r\n\x1a\n";
        picture.resize(std::size_t{2} << 20, 'p');
        const std::string key = owner.signUp() ? owner.uploadPicture(picture) : "";
        User& other = *users[users.size() > 1 ? 1 : 0];
        std::vector<double> alone;
        std::atomic<int> aloneFailures{0};
        for (int i = 0; i < o.beside; ++i) other.signedInRequest(i, alone, aloneFailures);
        std::sort(alone.begin(), alone.end());
        std::printf("another user's %d requests alone: median %.1f ms  p99 %.1f ms  max %.1f ms  errors %d\n",
                    o.beside, percentile(alone, 50), percentile(alone, 99), alone.empty() ? 0.0 : alone.back(),
                    aloneFailures.load());
        good = good && !key.empty() && aloneFailures == 0;
        // `count` connections downloading, the i-th from `from(i)` (none: 127.0.0.1), beside the other
        // user's requests: at most --beside of them, or as many as 20 s take.
        const auto beside = [&](int count, const std::function<std::string(int)>& from, const std::string& who) {
            std::vector<double> ms;
            std::atomic<int> failures{0};
            std::atomic<bool> stop{false};
            std::atomic<long> downloads{0}, refused{0}, broken{0};
            std::vector<std::thread> fetching;
            for (int i = 0; i < count && !key.empty(); ++i)
                fetching.emplace_back([&, i] {
                    httplib::Client c("127.0.0.1", o.port);
                    if (from) c.set_interface(from(i));
                    c.set_keep_alive(true);
                    c.set_read_timeout(30, 0);
                    while (!stop) {
                        auto res = c.Get("/oss/" + key);
                        if (res && res->status == 200 && res->body.size() == picture.size()) ++downloads;
                        else if (res && res->status != 200) ++refused;  // a bound on downloads may answer so
                        else ++broken;
                    }
                });
            std::this_thread::sleep_for(std::chrono::seconds(1));  // all of them at it
            const long downloadsBefore = downloads;
            const auto d0 = Clock::now();
            for (int i = 0; i < o.beside && Clock::now() - d0 < std::chrono::seconds(20); ++i)
                other.signedInRequest(i, ms, failures);
            const double seconds = std::chrono::duration<double>(Clock::now() - d0).count();
            const double rate = static_cast<double>(downloads - downloadsBefore) / seconds;
            stop = true;
            for (auto& t : fetching) t.join();
            std::sort(ms.begin(), ms.end());
            std::printf("the same (%zu) beside %d connections without a session %s, downloading a 2 MB avatar "
                        "(%.0f downloads/s, %ld refused, %ld cut): median %.1f ms  p99 %.1f ms  max %.1f ms  errors %d\n",
                        ms.size(), count, who.c_str(), rate, refused.load(), broken.load(), percentile(ms, 50),
                        percentile(ms, 99), ms.empty() ? 0.0 : ms.back(), failures.load());
            good = good && failures == 0;
        };
        if (o.downloaders > 0) beside(o.downloaders, {}, "from one address");
        for (int n : o.spreadDownloaders)
            beside(n, [](int i) { return spreadAddress(4, i); }, "each from an address of its own");
    }

    // 8. Another user's requests beside a crowd of heads that never end, as large as the server takes.
    const auto enoughDescriptors = [&](int crowd, const char* what) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        const rlim_t needed = static_cast<rlim_t>(crowd) + 1024;
        if (files.rlim_cur >= needed) return true;
        std::printf("%s needs %llu descriptors, this process may open %llu (raise ulimit -n)\n", what,
                    static_cast<unsigned long long>(needed), static_cast<unsigned long long>(files.rlim_cur));
        return false;
    };
    // Median, p99 and max of `ms` (sorted), as the lines below print them.
    const auto spread = [](std::vector<double>& ms) {
        char text[128];
        std::snprintf(text, sizeof text, "median %.1f ms  p99 %.1f ms  max %.1f ms", percentile(ms, 50),
                      percentile(ms, 99), ms.empty() ? 0.0 : ms.back());
        return std::string(text);
    };
    if (o.headCrowd > 0 && !enoughDescriptors(o.headCrowd, "the head crowd")) good = false;
    else if (o.headCrowd > 0) {
        User& other = *users[users.size() > 1 ? 1 : 0];
        // The same user as a program asks: one request, its answer, a pause, the next; once on the
        // connection it keeps and once on a new connection for each (as after the server closed it).
        User fresh(o, 0);
        fresh.shareSessionOf(other);
        fresh.newConnectionEach();
        const auto paced = [&](User& who, std::chrono::seconds seconds, std::vector<double>& ms, std::atomic<int>& failures) {
            const auto p0 = Clock::now();
            for (int i = 0; Clock::now() - p0 < seconds; ++i) {
                who.signedInRequest(i, ms, failures);
                std::this_thread::sleep_for(std::chrono::milliseconds(o.userPause));
            }
        };
        // The controls, on the same server in the same run just before.
        std::vector<double> alone, aloneKept, aloneFresh, ms;
        std::atomic<int> aloneFailures{0}, failures{0};
        for (int i = 0; i < o.beside; ++i) other.signedInRequest(i, alone, aloneFailures);
        std::sort(alone.begin(), alone.end());
        std::printf("another user's %d requests alone: %s  errors %d\n", o.beside, spread(alone).c_str(),
                    aloneFailures.load());
        if (o.pacedSeconds > 0) {
            paced(other, std::chrono::seconds(2), aloneKept, aloneFailures);
            paced(fresh, std::chrono::seconds(2), aloneFresh, aloneFailures);
            std::sort(aloneKept.begin(), aloneKept.end());
            std::sort(aloneFresh.begin(), aloneFresh.end());
            std::printf("the same alone one at a time, %d ms apart: on the connection it keeps (%zu) %s; on a new "
                        "connection each (%zu) %s  errors %d\n",
                        o.userPause, aloneKept.size(), spread(aloneKept).c_str(), aloneFresh.size(),
                        spread(aloneFresh).c_str(), aloneFailures.load());
        }
        Crowd crowd(o.port, o.headCrowd, o.headCrowdAddresses, [](int i) { return "127.5.0." + std::to_string(i + 1); },
                    Crowd::longHead(static_cast<std::size_t>(o.headCrowdBytes)), true);
        // Until every connection has sent its head and is adding to it (or 20 s), and a second more.
        const auto c0 = Clock::now();
        while (crowd.dribbling() < o.headCrowd && Clock::now() - c0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double filled = std::chrono::duration<double>(Clock::now() - c0).count();
        const int ready = crowd.dribbling();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int reopenedBefore = crowd.reopened();
        const long dribbledBefore = crowd.dribbled();
        // For 12 s, over two of the server's 5 s head time-outs: the whole crowd is cut and comes
        // back with its heads again.
        const auto d0 = Clock::now();
        for (int i = 0; Clock::now() - d0 < std::chrono::seconds(12); ++i) other.signedInRequest(i, ms, failures);
        const double seconds = std::chrono::duration<double>(Clock::now() - d0).count();
        const int reopened = crowd.reopened() - reopenedBefore;
        const double bytesPerSecond = static_cast<double>(crowd.dribbled() - dribbledBefore) / seconds;
        std::sort(ms.begin(), ms.end());
        std::printf("the same (%zu in %.1f s) beside %d connections from %d addresses, each with %d bytes of short "
                    "header lines that never end and a byte more every 100 ms (%d of them sent after %.1f s; %.0f bytes/s "
                    "added, %d re-opened after a cut, %ld failed to open): %s  errors %d\n",
                    ms.size(), seconds, o.headCrowd, o.headCrowdAddresses, o.headCrowdBytes, ready, filled, bytesPerSecond,
                    reopened, crowd.failedOpens(), spread(ms).c_str(), failures.load());
        good = good && aloneFailures == 0 && failures == 0;
        // At a user's pace, over several times the whole crowd is cut and comes back.
        if (o.pacedSeconds > 0) {
            std::vector<double> kept, renewed;
            const int reopenedBeforePaced = crowd.reopened();
            paced(other, std::chrono::seconds(o.pacedSeconds), kept, failures);
            paced(fresh, std::chrono::seconds(o.pacedSeconds), renewed, failures);
            std::sort(kept.begin(), kept.end());
            std::sort(renewed.begin(), renewed.end());
            std::printf("the same beside that crowd one at a time, %d ms apart, %d s each (%d re-opened after a cut): "
                        "on the connection it keeps (%zu) %s; on a new connection each (%zu) %s  errors %d\n",
                        o.userPause, o.pacedSeconds, crowd.reopened() - reopenedBeforePaced, kept.size(),
                        spread(kept).c_str(), renewed.size(), spread(renewed).c_str(), failures.load());
            good = good && failures == 0;
        }
    }

    // 9. A user's program that holds keep-alive connections and asks on them, beside crowds spread one
    // connection or a few per loopback address, that send nothing or begin a head and add a byte every
    // 100 ms; every request lost (its connection closed under it) is counted.
    for (const SpreadCrowd& row : o.spreadCrowds) {
        if (!enoughDescriptors(row.count, "the spread crowd")) {
            good = false;
            break;
        }
        User& other = *users[users.size() > 1 ? 1 : 0];
        const std::string head = row.heads ? "POST /userCenter/isLogin HTTP/1.1\r\nHost: x\r\nX-Slow: v" : "";
        Crowd crowd(o.port, row.count, row.addresses, [](int i) { return spreadAddress(6, i); }, head, row.heads);
        const auto c0 = Clock::now();
        while (crowd.dribbling() < row.count && Clock::now() - c0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int reopenedBefore = crowd.reopened();
        HeldTally held = askOnHeldConnections(o.port, other.token(), row.held, std::chrono::milliseconds(o.heldPause),
                                              std::chrono::seconds(o.heldSeconds));
        const std::size_t asked = held.t.ms.size() + static_cast<std::size_t>(held.lost);
        std::printf("a program's %d keep-alive connections asked in turn, %d ms apart, %d s, beside %d connections "
                    "from %d addresses %s (%d re-opened after a cut): %zu requests, lost %d (%.1f %%), other than "
                    "200 %d; %s\n",
                    row.held, o.heldPause, o.heldSeconds, row.count, row.addresses,
                    row.heads ? "that begin a head and add a byte every 100 ms" : "that send nothing",
                    crowd.reopened() - reopenedBefore, asked, held.lost,
                    asked ? 100.0 * held.lost / static_cast<double>(asked) : 0.0, held.wrong, spread(held.t.ms).c_str());
        good = good && held.lost == 0 && held.wrong == 0;
    }

    int lost = 0;
    std::size_t saved = 0;
    for (auto& u : users) {
        lost += !u->nothingLost();
        saved += u->saved();
    }
    std::printf("cases saved %zu; users missing a saved case %d\n", saved, lost);
    for (const auto& [why, n] : failureReasons) std::printf("failed %dx: %s\n", n, why.c_str());
    return good && lost == 0 ? 0 : 1;
}
