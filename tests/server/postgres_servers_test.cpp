// Several server programs on one PostgreSQL database, as a hosted service runs them: starting
// together, serving the same shop's devices at once, and one of them killed on the way.

#include "private_postgres.h"
#include "server_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace vp::syncserver::test {
namespace {

using json = nlohmann::json;
using Steady = std::chrono::steady_clock;

// How long the devices of the shared-database run push and pull. CI runs it for 10 s; a run
// by hand with VP_SYNC_SOAK_SECONDS=60 gives the longer one.
constexpr int kSoakSeconds = 10;

// Text that is not a number reads as 0 through atoi, so it falls back to the default just as zero
// and negative values do.
int soakSeconds()
{
    if (const char* given = std::getenv("VP_SYNC_SOAK_SECONDS"); given && std::atoi(given) > 0)
        return std::atoi(given);
    return kSoakSeconds;
}

// Port 0 lets the system choose a free port, so servers started at the same time cannot collide;
// callers read the chosen one from port(). Servers sharing a directory need different log names.
std::unique_ptr<ServerProcess> startServer(const ScratchDir& dir, const std::string& url, const std::string& log)
{
    return std::make_unique<ServerProcess>(std::vector<std::string>{"--db", url, "--port", "0"}, dir.file(log));
}

// A device as the test drives it: its credentials and which server it talks to.
struct Device {
    std::string id;
    std::string secret;
};

struct ShopKeys {
    std::string shop;
    std::string secret;
};

// Shop and secret travel as one bearer token joined by a dot, while the device names and proves
// itself in two headers of its own. A device that is only joining sends its secret header empty.
httplib::Headers headersOf(const ShopKeys& keys, const Device& device)
{
    return {{"authorization", "Bearer " + keys.shop + "." + keys.secret},
            {"x-vp-device", device.id},
            {"x-vp-device-secret", device.secret}};
}

// The short connection timeout of 2 s lets a device give up soon on a server that is down. The 30
// s for reading and writing leave room for requests that wait on each other in the database.
std::unique_ptr<httplib::Client> clientFor(int port)
{
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_connection_timeout(2, 0);
    client->set_read_timeout(30, 0);
    client->set_write_timeout(30, 0);
    return client;
}

// Only the first start on an empty database has its tables to set up, so each round takes a new
// database to run that race again.
TEST(PostgresqlServers, ProcessesStartingTogetherOnANewDatabaseAllServeIt)
{
    ScratchDir dir;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::string url = sharedPostgres().createDatabase();
        constexpr int kProcesses = 4;
        // Sized before the threads start, so each thread writes its own element and the vector
        // never moves; that is why no lock is needed.
        std::vector<std::unique_ptr<ServerProcess>> servers(kProcesses);
        std::vector<std::thread> starting;
        for (int p = 0; p < kProcesses; ++p)
            starting.emplace_back([&, p] {
                servers[static_cast<std::size_t>(p)] =
                    startServer(dir, url, "start-" + std::to_string(round) + "-" + std::to_string(p) + ".log");
            });
        // The joins must come before the servers are read: they make the pointers written by the
        // threads visible here, and they keep the captured locals alive long enough.
        for (auto& t : starting)
            t.join();
        for (auto& server : servers)
            ASSERT_GT(server->port(), 0) << server->stderrText();

        // A shop made through one is known to every other.
        auto first = clientFor(servers[0]->port());
        auto created = first->Post("/api/sync/create", {{"x-vp-device", "device-a"}}, R"({"name":"PC"})",
                                   "application/json");
        ASSERT_TRUE(created);
        ASSERT_EQ(created->status, 200) << created->body;
        const auto body = json::parse(created->body);
        const ShopKeys keys{body["shop"], body["secret"]};
        const Device a{"device-a", body["device_secret"]};
        // The loop includes the server that created the shop. The others can know the shop and the
        // device's secret only through the shared database, as no request has told them before.
        for (auto& server : servers) {
            auto counts = clientFor(server->port())->Get("/api/sync/counts", headersOf(keys, a));
            ASSERT_TRUE(counts);
            EXPECT_EQ(counts->status, 200) << counts->body;
        }
    }
}

// Covers three starts that fail at different points and one that succeeds, since the URL could be
// written on each of these paths. The expected texts make sure the message still says which
// database was meant.
TEST(PostgresqlServers, TheUrlsPasswordIsNeverWritten)
{
    auto& cluster = sharedPostgres();
    const std::string port = std::to_string(cluster.port());
    const std::string password = "Pa55-never-shown";
    struct Case {
        const char* what;
        std::string url;
        int exitCode;                  // 0: it serves
        std::vector<std::string> says; // in its standard error
    };
    const std::vector<Case> cases = {
        {"a database that does not exist",
         "postgresql://postgres:" + password + "@127.0.0.1:" + port + "/no_such_db", 1,
         {"postgresql://127.0.0.1:" + port + "/no_such_db", "no_such_db"}},
        {"a port where nothing listens",
         "postgres://postgres:" + password + "@127.0.0.1:1/sync?connect_timeout=2", 1,
         {"postgresql://127.0.0.1:1/sync"}},
        {"a URL that cannot be read", "postgresql://postgres:" + password + "@127.0.0.1:" + port + "/x?nonsense=1", 1,
         {"cannot read the PostgreSQL URL"}},
        {"a database that serves", "postgresql://postgres:" + password + "@127.0.0.1:" + port + "/postgres", 0,
         {"op=create status=200"}},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        std::string err;
        // A failing server ends by itself, so it can be run to its end. The serving one has to be
        // stopped, and must exit with 0 on SIGTERM.
        if (c.exitCode != 0) {
            EXPECT_EQ(runToEnd({"--db", c.url, "--port", "0"}, out, err), c.exitCode) << err;
        } else {
            auto server = startServer(dir, c.url, "serves.log");
            ASSERT_GT(server->port(), 0) << server->stderrText();
            auto created = clientFor(server->port())
                               ->Post("/api/sync/create", {{"x-vp-device", "device-a"}}, "{}", "application/json");
            ASSERT_TRUE(created);
            server->kill(SIGTERM);
            EXPECT_EQ(server->wait(), 0);
            out = "";
            // Read only after wait(), when the process can write nothing more.
            err = server->stderrText();
        }
        for (const auto& text : c.says)
            EXPECT_NE(err.find(text), std::string::npos) << err;
        EXPECT_EQ(err.find(password), std::string::npos) << err;
        EXPECT_EQ(out.find(password), std::string::npos) << out;
    }
}

// What a device holds of a row, and what the server holds.
using RowKey = std::pair<std::string, std::string>;
// Equality takes all three fields, since u alone does not tell two versions apart: a device that
// takes 1100 from the clock and sets it back by 50 gets 1050, which another device may have used
// already.
struct Version {
    std::int64_t u = 0;
    std::string d;
    std::string by;
    bool operator==(const Version& other) const
    {
        return std::tie(u, d, by) == std::tie(other.u, other.d, other.by);
    }
};

// One device of the run: it pushes rows (some that other devices push too), pulls what the
// others pushed, and switches server when its own stops answering.
class SoakDevice {
public:
    // The seed depends only on the device's number, so each device draws the same random sequence
    // in every run, though the timing between devices differs. The ports belong to the caller and
    // must outlive the device.
    SoakDevice(int number, Device device, const ShopKeys& keys, std::atomic<int>* ports)
        : number_(number), device_(std::move(device)), keys_(keys), ports_(ports), random_(1234u + number)
    {
    }

    // The batch number rises even when a push fails, so ids built from it are never used twice.
    // The time is checked only between rounds, so a round that has begun is finished.
    void run(Steady::time_point until, std::atomic<std::int64_t>& clock)
    {
        int batch = 0;
        while (Steady::now() < until) {
            push(batch++, clock);
            pull();
        }
    }

    // Pulls from its position to the end; false when no server answered.
    bool pull()
    {
        // Each request goes on from the last position taken, so 1,200 waiting rows come as 500,
        // 500 and 200. If a page fails, the rows already taken stay and the next pull continues
        // after them.
        for (;;) {
            auto res = client().Get("/api/sync/pull?since=" + std::to_string(position_) + "&limit=500",
                                    headersOf(keys_, device_));
            if (!res || res->status != 200) {
                failed(res);
                return false;
            }
            const auto body = json::parse(res->body);
            for (const auto& row : body["rows"]) {
                const std::int64_t s = row["s"].get<std::int64_t>();
                // Positions must strictly rise, across pages and across servers: at position 7, a
                // row with 7 or 5 is counted as an error. The count is kept rather than asserted
                // here because this runs on the device's own thread.
                if (s <= position_)
                    ++positionsBack_;
                position_ = s;
                // A later version replaces the earlier one without comparing u, so the device
                // relies on the server to send only winners. Rows enter this map only here, so a
                // device's own pushes must come back through a pull too.
                rows_[{row["t"], row["id"]}] = Version{row["u"].get<std::int64_t>(), row["d"], row["by"]};
            }
            if (!body["more"].get<bool>())
                return true;
        }
    }

    const std::map<RowKey, Version>& rows() const { return rows_; }
    const std::vector<std::pair<RowKey, Version>>& acknowledged() const { return acknowledged_; }
    int positionsBack() const { return positionsBack_; }
    int failedRequests() const { return failed_; }
    // Replies other than 200: only a request the kill cut off may fail, and that one gets none.
    const std::vector<std::string>& refusals() const { return refusals_; }

private:
    // Sends one batch of 1 to 20 rows. A failed batch is not sent again; the next call makes a new
    // one for the other server.
    void push(int batch, std::atomic<std::int64_t>& clock)
    {
        std::uniform_int_distribution<int> size(1, 20);
        std::uniform_int_distribution<int> shared(0, 29);
        std::uniform_int_distribution<int> percent(0, 99);
        json list = json::array();
        std::vector<std::pair<RowKey, Version>> sent;
        const int rows = size(random_);
        for (int i = 0; i < rows; ++i) {
            // Most rows are ones every device edits; some are this device's alone.
            const bool common = percent(random_) < 70;
            // Ten devices compete for the 30 ids shared-0 to shared-29. An id such as
            // device-3-12-4 holds device, batch and row, so it is written once by one device.
            const RowKey key{"orders", common ? "shared-" + std::to_string(shared(random_))
                                              : device_.id + "-" + std::to_string(batch) + "-" + std::to_string(i)};
            // The atomic increment gives each row of all devices its own time. Setting it back by
            // 50 can make an edit lose: 1000 becomes 950, older than a version at 980 from another
            // device.
            std::int64_t u = ++clock;
            // Now and then a device pushes an edit older than what the server may hold.
            if (common && percent(random_) < 15)
                u -= 50;
            // The base is the version this device last pulled, or 0 for a row it has not seen. Its
            // own push does not change the base until a pull brings it back.
            const auto known = rows_.find(key);
            const std::int64_t b = known == rows_.end() ? 0 : known->second.u;
            Version version{u, "sealed-" + device_.id + "-" + std::to_string(u) + "-" + std::to_string(i), device_.id};
            list.push_back({{"t", key.first}, {"id", key.second}, {"u", u}, {"b", b}, {"d", version.d}});
            // The move must come last, as the JSON row above still reads the version's text.
            sent.emplace_back(key, std::move(version));
        }
        auto res = client().Post("/api/sync/push", headersOf(keys_, device_), json{{"rows", list}}.dump(),
                                 "application/json");
        // Without a 200 the batch may or may not have been stored, as when the server dies before
        // replying, so nothing is recorded as acknowledged.
        if (!res || res->status != 200) {
            failed(res);
            return;
        }
        acknowledged_.insert(acknowledged_.end(), sent.begin(), sent.end());
    }

    // Keeps one connection for as long as the port stays the same. The port is read anew each time
    // because the test's thread replaces it when the killed server returns on another one.
    httplib::Client& client()
    {
        const int port = ports_[serverIndex_].load();
        if (!client_ || port != clientPort_) {
            client_ = clientFor(port);
            clientPort_ = port;
        }
        return *client_;
    }

    void failed(const httplib::Result& res)
    {
        // No reply at all is expected around the kill and is only counted; a reply with another
        // status is kept, and the test then fails on it.
        if (res)
            refusals_.push_back(std::to_string(res->status) + " " + res->body);
        switchServer();
    }

    // Taking the index from 1 flips between servers 0 and 1, so a caller that tries again reaches
    // the other one. The pause keeps a device from spinning while neither answers.
    void switchServer()
    {
        ++failed_;
        serverIndex_ = 1 - serverIndex_;
        client_.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    int number_;
    Device device_;
    ShopKeys keys_;
    std::atomic<int>* ports_;
    std::mt19937 random_;
    // Even devices start on the first server and odd ones on the second. This reads number_, which
    // must therefore stay declared above it.
    int serverIndex_ = number_ % 2;
    std::unique_ptr<httplib::Client> client_;
    int clientPort_ = 0;
    std::int64_t position_ = 0;
    int positionsBack_ = 0;
    int failed_ = 0;
    std::map<RowKey, Version> rows_;
    std::vector<std::pair<RowKey, Version>> acknowledged_;
    std::vector<std::string> refusals_;
};

// Runs in stages that depend on each other: join all devices, load both servers, kill and restart
// one, let every device catch up, then compare each with a fresh pull.
TEST(PostgresqlServers, TenDevicesThroughTwoProcessesAgreeAndKeepEveryAcknowledgedPushThroughAKill)
{
    ScratchDir dir;
    const std::string url = sharedPostgres().createDatabase();
    std::unique_ptr<ServerProcess> servers[2] = {startServer(dir, url, "first.log"), startServer(dir, url, "second.log")};
    ASSERT_GT(servers[0]->port(), 0) << servers[0]->stderrText();
    ASSERT_GT(servers[1]->port(), 0) << servers[1]->stderrText();
    std::atomic<int> ports[2] = {servers[0]->port(), servers[1]->port()};

    // The shop: device 0 creates it through the first process, the others join through either.
    constexpr int kDevices = 10;
    auto first = clientFor(ports[0]);
    auto created = first->Post("/api/sync/create", {{"x-vp-device", "device-0"}}, "{}", "application/json");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200) << created->body;
    const auto shopBody = json::parse(created->body);
    const ShopKeys keys{shopBody["shop"], shopBody["secret"]};
    std::vector<Device> members{{"device-0", shopBody["device_secret"]}};
    for (int d = 1; d < kDevices; ++d) {
        const Device joining{"device-" + std::to_string(d), ""};
        // Odd devices join through the second process, while every code is made through the first,
        // so those codes must pass through the database.
        auto via = clientFor(ports[d % 2]);
        const std::string lookup = "code-" + std::to_string(d);
        // The order is fixed: a member makes the code, the joining device claims it, and only then
        // may it join. The claim carries just the device's id.
        auto paired = first->Post("/api/sync/pair", headersOf(keys, members[0]),
                                  json{{"lookup", lookup}, {"blob", "sealed"}}.dump(), "application/json");
        auto claimed = via->Post("/api/sync/claim", {{"x-vp-device", joining.id}}, json{{"lookup", lookup}}.dump(),
                                 "application/json");
        auto joined = via->Post("/api/sync/join", headersOf(keys, joining), "{}", "application/json");
        // Checking the status of the join is enough, since a join without a valid claim is
        // refused.
        ASSERT_TRUE(paired && claimed && joined);
        ASSERT_EQ(joined->status, 200) << joined->body;
        members.push_back({joining.id, json::parse(joined->body)["device_secret"]});
    }

    // Version times start at the real clock, which the servers compare them with.
    std::atomic<std::int64_t> clock{std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count()};
    // Held by pointer so that each device keeps its address while the vector grows; the threads
    // below use those addresses.
    std::vector<std::unique_ptr<SoakDevice>> devices;
    for (int d = 0; d < kDevices; ++d)
        devices.push_back(std::make_unique<SoakDevice>(d, members[static_cast<std::size_t>(d)], keys, ports));
    const int seconds = soakSeconds();
    const auto until = Steady::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (auto& device : devices)
        threads.emplace_back([&, device = device.get()] { device->run(until, clock); });

    // Halfway, the first process dies without a chance to finish anything; its devices go on
    // through the second until it is back.
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 500));
    // With the default of 10 s this comes after 5,000 ms. SIGKILL cannot be handled, so requests
    // under way are cut off and their transactions are left to the database.
    servers[0]->kill(SIGKILL);
    // A process ended by a signal gives -1 here, unlike the 0 of an orderly stop.
    EXPECT_EQ(servers[0]->wait(), -1);
    servers[0] = startServer(dir, url, "first-again.log");
    ASSERT_GT(servers[0]->port(), 0) << servers[0]->stderrText();
    // Stored only once the new process has a port. Until then devices that try the first server
    // find the dead port and switch over.
    ports[0] = servers[0]->port();
    // After the joins no other thread touches the devices, so their results can be read without
    // locks.
    for (auto& t : threads)
        t.join();

    // Every device catches up; the last state is the one a new device pulls from the start.
    for (auto& device : devices)
        ASSERT_TRUE(device->pull() || device->pull());
    // Uses device-0's credentials but starts at position 0 with no rows, so it shows what the
    // server holds without any earlier pull.
    SoakDevice fresh(0, members[0], keys, ports);
    ASSERT_TRUE(fresh.pull());
    const auto& server = fresh.rows();
    ASSERT_FALSE(server.empty());

    std::size_t acknowledged = 0;
    int failures = 0;
    for (std::size_t d = 0; d < devices.size(); ++d) {
        SCOPED_TRACE(members[d].id);
        const auto& device = *devices[d];
        EXPECT_EQ(device.positionsBack(), 0) << "a position came twice or went back";
        EXPECT_EQ(device.refusals(), std::vector<std::string>());
        EXPECT_TRUE(device.rows() == server) << "the device ended with other rows than the server's";
        for (const auto& [key, version] : device.acknowledged()) {
            const auto kept = server.find(key);
            // Stops the test here, as the checks below read through the iterator.
            ASSERT_NE(kept, server.end()) << key.second << " was acknowledged but is gone";
            // The newest version wins: what stays is at least as new as anything acknowledged.
            EXPECT_GE(kept->second.u, version.u) << key.second;
            // Nobody else writes a device's own rows, so these must match exactly, payload and
            // author included. A shared row may rightly have been replaced by a newer edit.
            if (key.second.rfind("shared-", 0) != 0) {
                EXPECT_EQ(kept->second, version) << key.second;
            }
        }
        acknowledged += device.acknowledged().size();
        failures += device.failedRequests();
    }
    // Without this the run would pass even if every push had failed, as there would be nothing to
    // compare.
    EXPECT_GT(acknowledged, 0u);
    std::printf("%d s: %zu rows acknowledged, %zu rows on the server, %d requests failed over\n", seconds,
                acknowledged, server.size(), failures);
}

} // namespace
} // namespace vp::syncserver::test
