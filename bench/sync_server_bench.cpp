// What the sync server carries: ten devices of one shop pushing, then pulling, 500-row batches
// at the same time over loopback HTTP, each with its own connection. The figure that matters is
// rows per second through the server (reported as rows_per_s), durable commits included.

#include "http_server.h"
#include "sync_service.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using json = nlohmann::json;
using vp::syncserver::HttpSyncServer;
using vp::syncserver::ListenOptions;
using vp::syncserver::SyncService;
using vp::syncserver::SystemClock;

constexpr int kDevices = 10;
constexpr int kBatchRows = 500;
constexpr int kBatchesPerDevice = 10;
// About the size of a sealed order row.
const std::string kRecord(400, 'x');

// A server on a free loopback port with a database in a private temporary folder, and one shop
// with ten devices.
class BenchServer {
public:
    BenchServer()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vp-sync-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary folder");
        folder_ = pattern;
        service_ = std::make_unique<SyncService>(folder_ + "/sync.db", clock_);
        server_ = std::make_unique<HttpSyncServer>(*service_, ListenOptions{}, nullptr);
        port_ = server_->bind();
        thread_ = std::thread([this] { server_->serve(); });

        httplib::Client client("127.0.0.1", port_);
        auto created = client.Post("/api/sync/create", {{"x-vp-device", device(0)}},
                                   R"({"name":"Windows PC"})", "application/json");
        if (!created || created->status != 200)
            throw std::runtime_error("create failed");
        const auto body = json::parse(created->body);
        bearer_ = "Bearer " + body["shop"].get<std::string>() + "." + body["secret"].get<std::string>();
        deviceSecrets_.assign(kDevices, std::string());
        deviceSecrets_[0] = body["device_secret"].get<std::string>();
        // Each of the others joins as a device does: device 0 leaves a code, it claims and joins.
        for (int d = 1; d < kDevices; ++d) {
            const std::string lookup = json("bench-code-" + std::to_string(d)).dump();
            auto paired = client.Post("/api/sync/pair", headers(0), R"({"lookup":)" + lookup + R"(,"blob":"sealed"})",
                                      "application/json");
            auto claimed = client.Post("/api/sync/claim", {{"x-vp-device", device(d)}}, R"({"lookup":)" + lookup + "}",
                                       "application/json");
            auto joined = client.Post("/api/sync/join", headers(d), R"({"name":"Windows PC"})",
                                      "application/json");
            if (!paired || paired->status != 200 || !claimed || claimed->status != 200 || !joined
                || joined->status != 200)
                throw std::runtime_error("join failed");
            deviceSecrets_[static_cast<std::size_t>(d)] = json::parse(joined->body)["device_secret"].get<std::string>();
        }
    }

    ~BenchServer()
    {
        server_->stop();
        thread_.join();
        server_.reset();
        service_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    static std::string device(int d) { return "bench-device-" + std::to_string(d); }
    httplib::Headers headers(int d) const
    {
        httplib::Headers out{{"authorization", bearer_}, {"x-vp-device", device(d)}};
        const auto& secret = deviceSecrets_[static_cast<std::size_t>(d)];
        if (!secret.empty())
            out.emplace("x-vp-device-secret", secret);
        return out;
    }
    int port() const { return port_; }

    // Each device pushes its batches at the same time as the others; returns the rows sent.
    std::int64_t pushFromAllDevices(int round)
    {
        return onAllDevicesAtOnce("a push failed", [&](int d, httplib::Client& client, std::atomic<std::int64_t>& rows) {
            bool ok = true;
            for (int batch = 0; batch < kBatchesPerDevice; ++batch) {
                json list = json::array();
                for (int i = 0; i < kBatchRows; ++i)
                    list.push_back({{"t", "orders"},
                                    {"id", device(d) + "-" + std::to_string(round) + "-" + std::to_string(batch)
                                               + "-" + std::to_string(i)},
                                    {"u", 1'765'000'000'000 + i},
                                    {"b", 0},
                                    {"d", kRecord}});
                auto res = client.Post("/api/sync/push", headers(d), json{{"rows", list}}.dump(), "application/json");
                if (!res || res->status != 200)
                    ok = false;
                else
                    rows += kBatchRows;
            }
            return ok;
        });
    }

    // Each device pulls the whole shop from position 0 at the same time; returns the rows read.
    std::int64_t pullToAllDevices()
    {
        return onAllDevicesAtOnce("a pull failed", [&](int d, httplib::Client& client, std::atomic<std::int64_t>& rows) {
            std::string since = "0";
            for (;;) {
                auto res = client.Get(("/api/sync/pull?since=" + since + "&limit=500").c_str(), headers(d));
                if (!res || res->status != 200)
                    return false;
                const auto body = json::parse(res->body);
                const auto& list = body["rows"];
                rows += static_cast<std::int64_t>(list.size());
                if (!list.empty())
                    since = std::to_string(list.back()["s"].get<std::int64_t>());
                if (!body["more"].get<bool>())
                    return true;
            }
        });
    }

private:
    // Runs `exchange` for every device at the same time, each on a kept-alive connection of its
    // own, adding the rows it moves to `rows`; false from any of them throws `failure`.
    std::int64_t onAllDevicesAtOnce(
        const char* failure,
        const std::function<bool(int d, httplib::Client& client, std::atomic<std::int64_t>& rows)>& exchange)
    {
        std::atomic<std::int64_t> rows{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> threads;
        for (int d = 0; d < kDevices; ++d)
            threads.emplace_back([&, d] {
                httplib::Client client("127.0.0.1", port_);
                client.set_keep_alive(true);
                if (!exchange(d, client, rows))
                    failed = true;
            });
        for (auto& t : threads)
            t.join();
        if (failed)
            throw std::runtime_error(failure);
        return rows;
    }

    SystemClock clock_;
    std::string folder_;
    std::unique_ptr<SyncService> service_;
    std::unique_ptr<HttpSyncServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::string bearer_;
    std::vector<std::string> deviceSecrets_; // each device's own, from create or join
};

void BM_PushTenDevices(benchmark::State& state)
{
    BenchServer server;
    std::int64_t rows = 0;
    int round = 0;
    for (auto _ : state)
        rows += server.pushFromAllDevices(round++);
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PushTenDevices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PullTenDevices(benchmark::State& state)
{
    BenchServer server;
    server.pushFromAllDevices(0); // 50,000 rows in the shop
    std::int64_t rows = 0;
    for (auto _ : state)
        rows += server.pullToAllDevices();
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PullTenDevices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
