// One page build of the local case server, as a worker does it for one request (the session check,
// the listing, the reply's text), without a network: pages of 1, 10 and 50 cases at the caps from an
// account of 300 such cases, newest first.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <httplib.h>

#include "case_store.h"
#include "records/json_read.h"
#include "server.h"

using norvak::records::Json;

namespace {

constexpr int kAccountCases = 300;

// A database file of one account holding `kAccountCases` cases as large as the server keeps them:
// texts of control characters (six bytes each in JSON) and inputs at their cap.
class Account {
public:
    Account() {
        path_ = std::filesystem::temp_directory_path() / ("caseserver_pages_bench_" + std::to_string(::getpid()) + ".sqlite");
        remove();
        store_.reset(*caseserver::CaseStore::open(path_.string(), nullptr));
        handler_ = std::make_unique<caseserver::RequestHandler>(*store_, caseserver::ServerConfig{});
        const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
        const auto user = store_->createUser("pages@example.com", caseserver::hashPassword("abc12345"));
        store_->addSession(token_, *user, now, now + 24 * 60 * 60 * 1000, 10);
        const Json info = {{"a", std::string(caseserver::kMaxCaseInfoBytes - 8, 'x')}};
        const std::string body = Json{{"dataType", 2},
                                      {"wenShi", std::string(caseserver::kMaxQuestionChars, '\x01')},
                                      {"duanYu", std::string(caseserver::kMaxJudgementChars, '\x01')},
                                      {"caseInfo", info}}
                                     .dump();
        for (int i = 0; i < kAccountCases; ++i) {
            httplib::Response res;
            handler_->handle(request("/qeloCase/insertQeloCase", body), res);
            if (res.body.find("\"code\":200") == std::string::npos) std::fprintf(stderr, "save failed: %s\n", res.body.c_str());
        }
    }
    ~Account() {
        handler_.reset();
        store_.reset();
        remove();
    }

    httplib::Request request(const std::string& path, const std::string& body) const {
        httplib::Request req;
        req.method = "POST";
        req.path = path;
        req.headers.emplace("Authorization", token_);
        req.headers.emplace("Content-Length", std::to_string(body.size()));
        req.body = body;
        return req;
    }
    const caseserver::RequestHandler& handler() const { return *handler_; }

private:
    void remove() {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
    }

    std::filesystem::path path_;
    std::unique_ptr<caseserver::CaseStore> store_;
    std::unique_ptr<caseserver::RequestHandler> handler_;
    const std::string token_ = "bench-token-0123456789abcdef0123456789abcdef0123456789abcdef0123";
};

void BM_PageBuildAtTheCaps(benchmark::State& state) {
    static Account account;
    const auto rows = state.range(0);
    const auto req = account.request(
        "/qeloCase/getQeloCaseList",
        Json{{"createdTm", 1}, {"pageNo", 1}, {"pageSize", rows}, {"dataType", 2}, {"wenShi", ""}}.dump());
    std::size_t bytes = 0;
    for (auto _ : state) {
        httplib::Response res;
        account.handler().handle(req, res);
        bytes = res.body.size();
        benchmark::DoNotOptimize(res.body.data());
    }
    httplib::Response check;
    account.handler().handle(req, check);
    const Json page = norvak::records::parseJsonText(check.body);
    if (!page.is_object() || page["data"]["list"].size() != static_cast<std::size_t>(rows))
        state.SkipWithError("the page did not hold the cases asked for");
    state.counters["reply_MB"] = static_cast<double>(bytes) / (1 << 20);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PageBuildAtTheCaps)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
