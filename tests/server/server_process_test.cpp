// The server program itself: a child process on a free loopback port with a temporary database
// (an SQLite file, or a database of the private PostgreSQL cluster), spoken to over HTTP and
// HTTPS.

#include "private_postgres.h"
#include "server_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <thread>

namespace vp::syncserver::test {
namespace {

using json = nlohmann::json;

struct Shop {
    std::string shop;
    std::string secret;
    std::map<std::string, std::string> deviceSecrets; // what create and join gave each device
};

// The headers of a device of the shop: the bearer, its id and its own secret when it has one.
httplib::Headers headersFor(const Shop* shop, const std::string& device)
{
    httplib::Headers headers;
    if (shop)
        headers.emplace("authorization", "Bearer " + shop->shop + "." + shop->secret);
    if (!device.empty())
        headers.emplace("x-vp-device", device);
    if (shop && shop->deviceSecrets.count(device))
        headers.emplace("x-vp-device-secret", shop->deviceSecrets.at(device));
    return headers;
}

template <typename Client>
httplib::Result postJson(Client& client, const std::string& operation, const Shop* shop,
                         const std::string& device, const json& body)
{
    return client.Post(("/api/sync/" + operation).c_str(), headersFor(shop, device), body.dump(),
                       "application/json; charset=utf-8");
}

template <typename Client>
Shop createShop(Client& client, const std::string& device)
{
    auto res = postJson(client, "create", nullptr, device, {{"name", "Windows PC"}});
    EXPECT_TRUE(res);
    if (!res)
        return {};
    EXPECT_EQ(res->status, 200) << res->body;
    const auto body = json::parse(res->body);
    return Shop{body["shop"], body["secret"], {{device, body["device_secret"]}}};
}

// `inviter` makes a code, `device` claims it and joins; the join's reply.
template <typename Client>
httplib::Result joinWithCode(Client& client, Shop& shop, const std::string& inviter,
                             const std::string& device, const std::string& lookup)
{
    auto paired = postJson(client, "pair", &shop, inviter, {{"lookup", lookup}, {"blob", "sealed"}});
    EXPECT_TRUE(paired && paired->status == 200);
    auto claimed = postJson(client, "claim", nullptr, device, {{"lookup", lookup}});
    EXPECT_TRUE(claimed && claimed->status == 200);
    auto joined = postJson(client, "join", &shop, device, {{"name", "Windows PC"}});
    if (joined && joined->status == 200)
        shop.deviceSecrets[device] = json::parse(joined->body)["device_secret"];
    return joined;
}

enum class Storage { sqlite, postgresql };

std::string storageName(const ::testing::TestParamInfo<Storage>& info)
{
    return info.param == Storage::sqlite ? "Sqlite" : "Postgresql";
}

class ServerProcessTest : public ::testing::TestWithParam<Storage> {
protected:
    // The --db value: the same storage for every start within a test.
    std::string database()
    {
        if (GetParam() == Storage::sqlite)
            return dir.file("sync.db");
        if (url_.empty())
            url_ = sharedPostgres().createDatabase();
        return url_;
    }

    std::unique_ptr<ServerProcess> start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {"--db", database(), "--port", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto process = std::make_unique<ServerProcess>(arguments, dir.file("stderr.log"));
        EXPECT_GT(process->port(), 0) << process->firstLine() << process->stderrText();
        return process;
    }

    ScratchDir dir;

private:
    std::string url_;
};

// What only the program's options or its SQLite file decide.
class ServerProgramTest : public ServerProcessTest {};

TEST_P(ServerProcessTest, CreateJoinPushAndPullOverHttp)
{
    auto server = start();
    ASSERT_EQ(server->firstLine(), "listening on http://127.0.0.1:" + std::to_string(server->port()));
    httplib::Client client("127.0.0.1", server->port());

    auto shop = createShop(client, "device-a");
    auto joined = joinWithCode(client, shop, "device-a", "device-b", "code-1");
    ASSERT_TRUE(joined);
    const auto joinedBody = json::parse(joined->body);
    EXPECT_EQ(joinedBody["index"], 2);
    EXPECT_EQ(joinedBody["device_secret"].get<std::string>().size(), 43u);

    auto pushed = postJson(client, "push", &shop, "device-a",
                           {{"rows", json::array({json{{"t", "orders"}, {"id", "o1"}, {"u", 1000}, {"b", 0}, {"d", "sealed"}}})}});
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->status, 200);
    EXPECT_EQ(pushed->get_header_value("content-type"), "application/json; charset=utf-8");

    auto pulled = client.Get("/api/sync/pull?since=0&limit=500", headersFor(&shop, "device-b"));
    ASSERT_TRUE(pulled);
    ASSERT_EQ(pulled->status, 200);
    const auto body = json::parse(pulled->body);
    EXPECT_FALSE(body["more"].get<bool>());
    ASSERT_EQ(body["rows"].size(), 1u);
    EXPECT_EQ(body["rows"][0]["by"], "device-a");
    EXPECT_EQ(body["rows"][0]["d"], "sealed");

    auto counts = client.Get("/api/sync/counts", headersFor(&shop, "device-b"));
    ASSERT_TRUE(counts);
    EXPECT_EQ(json::parse(counts->body), json({{"counts", {{"orders", 1}}}}));

    // The device secret travels in its own header: device-b's id with device-a's secret is
    // refused, and so is device-b without one.
    Shop borrowed = shop;
    borrowed.deviceSecrets["device-b"] = shop.deviceSecrets["device-a"];
    Shop without = shop;
    without.deviceSecrets.erase("device-b");
    for (const Shop* sender : {&borrowed, &without}) {
        auto refused = client.Get("/api/sync/counts", headersFor(sender, "device-b"));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 403) << refused->body;
    }
}

TEST_P(ServerProcessTest, EveryErrorIsAJsonObjectWithAReadableError)
{
    auto server = start();
    httplib::Client client("127.0.0.1", server->port());
    const auto shop = createShop(client, "device-a");
    const Shop wrong{shop.shop, "not-the-secret", shop.deviceSecrets};
    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
    };
    const std::vector<Case> cases = {
        {"no bearer", [&] { return client.Get("/api/sync/devices", headersFor(nullptr, "device-a")); }, 401},
        {"wrong secret", [&] { return client.Get("/api/sync/devices", headersFor(&wrong, "device-a")); }, 401},
        {"unknown device", [&] { return client.Get("/api/sync/devices", headersFor(&shop, "device-z")); }, 403},
        {"unknown operation", [&] { return client.Get("/api/sync/everything", headersFor(&shop, "device-a")); }, 404},
        {"outside the API", [&] { return client.Get("/"); }, 404},
        {"wrong method", [&] { return client.Get("/api/sync/push", headersFor(&shop, "device-a")); }, 405},
        {"not JSON", [&] { return client.Post("/api/sync/push", headersFor(&shop, "device-a"), "<html>", "text/html"); }, 400},
        {"device without its secret", [&] {
             httplib::Headers headers = headersFor(&shop, "device-a");
             headers.erase("x-vp-device-secret");
             return client.Get("/api/sync/devices", headers);
         }, 403},
        {"join without a code", [&] { return postJson(client, "join", &shop, "device-n", {{"name", "N"}}); }, 403},
        {"claim of nothing", [&] { return postJson(client, "claim", nullptr, "device-n", {{"lookup", "x"}}); }, 404},
        {"claim naming no device", [&] { return postJson(client, "claim", nullptr, "", {{"lookup", "x"}}); }, 400},
        {"body over 32 MB", [&] {
             return client.Post("/api/sync/push", headersFor(&shop, "device-a"),
                                std::string(32 * 1024 * 1024 + 1, ' '), "application/json");
         }, 413},
    };
    for (const auto& c : cases) {
        auto res = c.send();
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
        const auto body = json::parse(res->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.what << ": " << res->body;
        ASSERT_TRUE(body["error"].is_string()) << c.what;
        EXPECT_FALSE(body["error"].get<std::string>().empty());
        EXPECT_EQ(res->body.find('<'), std::string::npos) << c.what;
        EXPECT_EQ(res->body.find(shop.secret), std::string::npos) << c.what;
    }
}

TEST_P(ServerProcessTest, LogLinesNameTheRequestButNoSecretOrData)
{
    auto server = start();
    httplib::Client client("127.0.0.1", server->port());
    const auto shop = createShop(client, "device-a");
    ASSERT_TRUE(postJson(client, "push", &shop, "device-a",
                         {{"rows", json::array({json{{"t", "orders"}, {"id", "o1"}, {"u", 1}, {"b", 0}, {"d", "SEALED-RECORD"}}})}}));
    ASSERT_TRUE(postJson(client, "pair", &shop, "device-a", {{"lookup", "LOOKUP-VALUE"}, {"blob", "PAIRING-BLOB"}}));
    ASSERT_TRUE(postJson(client, "claim", nullptr, "device-n", {{"lookup", "LOOKUP-VALUE"}}));
    ASSERT_TRUE(client.Get("/api/sync/pull?since=0", headersFor(&shop, "device-a")));
    server->kill(SIGTERM);
    EXPECT_EQ(server->wait(), 0);

    const auto log = server->stderrText();
    EXPECT_NE(log.find("op=create status=200 shop=" + shop.shop + " device=device-a rows=0 ms="), std::string::npos) << log;
    EXPECT_NE(log.find("op=push status=200 shop=" + shop.shop + " device=device-a rows=1 ms="), std::string::npos) << log;
    EXPECT_NE(log.find("op=claim status=200 shop=" + shop.shop), std::string::npos) << log;
    EXPECT_NE(log.find("op=pull status=200 shop=" + shop.shop + " device=device-a rows=1 ms="), std::string::npos) << log;
    for (const auto& secret : {shop.secret, shop.deviceSecrets.at("device-a"), std::string("SEALED-RECORD"),
                               std::string("PAIRING-BLOB"), std::string("LOOKUP-VALUE")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // One line per request.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);
}

TEST_P(ServerProcessTest, AKilledServerKeepsEverythingItAnswered)
{
    Shop shop;
    {
        auto server = start();
        httplib::Client client("127.0.0.1", server->port());
        shop = createShop(client, "device-a");
        ASSERT_TRUE(joinWithCode(client, shop, "device-a", "device-b", "code-b"));
        json rows = json::array();
        for (int i = 0; i < 500; ++i)
            rows.push_back({{"t", "orders"}, {"id", "o" + std::to_string(i)}, {"u", i}, {"b", 0}, {"d", "sealed"}});
        auto pushed = postJson(client, "push", &shop, "device-a", {{"rows", rows}});
        ASSERT_TRUE(pushed);
        ASSERT_EQ(pushed->status, 200);
        ASSERT_TRUE(postJson(client, "pair", &shop, "device-a", {{"lookup", "l1"}, {"blob", "b1"}}));
        server->kill(SIGKILL);
        EXPECT_EQ(server->wait(), -1);
    }
    auto server = start();
    httplib::Client client("127.0.0.1", server->port());
    auto counts = client.Get("/api/sync/counts", headersFor(&shop, "device-b"));
    ASSERT_TRUE(counts);
    ASSERT_EQ(counts->status, 200) << counts->body;
    EXPECT_EQ(json::parse(counts->body), json({{"counts", {{"orders", 500}}}}));
    auto claimed = postJson(client, "claim", nullptr, "device-c", {{"lookup", "l1"}});
    ASSERT_TRUE(claimed);
    EXPECT_EQ(json::parse(claimed->body), json({{"blob", "b1"}}));
    auto joined = postJson(client, "join", &shop, "device-c", {{"name", "Windows PC"}});
    ASSERT_TRUE(joined);
    EXPECT_EQ(json::parse(joined->body)["index"], 3);
}

TEST_P(ServerProgramTest, HelpAndRefusedOptions)
{
    std::string out;
    std::string err;
    EXPECT_EQ(runToEnd({"--help"}, out, err), 0);
    for (const char* option : {"--listen", "--port", "--db", "--cert", "--key", "--help", "postgresql://",
                               "--creates-per-address", "--claims-per-address", "--refused-keys-per-address",
                               "--address-window"})
        EXPECT_NE(out.find(option), std::string::npos) << option;

    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--db", dir.file("a.db"), "--listen", "0.0.0.0"}, "loopback"},
        {{"--db", dir.file("a.db"), "--listen", "192.168.1.10"}, "loopback"},
        {{"--db", dir.file("a.db"), "--cert", dir.file("only-cert.pem")}, "--cert and --key"},
        {{"--db", dir.file("a.db"), "--port", "70000"}, "--port"},
        {{"--db", dir.file("a.db"), "--port", "x"}, "--port"},
        {{"--port", "0"}, "--db"},
        {{"--db"}, "needs a value"},
        {{"--verbose"}, "unknown option"},
        {{"--db", dir.file("a.db"), "--creates-per-address", "0"}, "--creates-per-address takes a whole number"},
        {{"--db", dir.file("a.db"), "--claims-per-address", "-3"}, "--claims-per-address takes a whole number"},
        {{"--db", dir.file("a.db"), "--refused-keys-per-address", " 5"}, "--refused-keys-per-address takes"},
        {{"--db", dir.file("a.db"), "--address-window", "10s"}, "--address-window takes a whole number"},
        {{"--db", dir.file("a.db"), "--address-window", "99999999999999999999"}, "--address-window takes"},
        {{"--db", dir.file("a.db"), "--creates-per-address"}, "needs a value"},
        {{"--db", "postgressql://postgres:Pa55@127.0.0.1/sync"}, "postgresql:// or postgres://"},
        {{"--db", dir.file("a.db"), "--cert", dir.file("missing.pem"), "--key", dir.file("missing.key")}, "certificate"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runToEnd(c.arguments, out, err), 2) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(err.find("Pa55"), std::string::npos) << err;
        // Options are checked before the database file is made.
        EXPECT_FALSE(std::filesystem::exists(dir.file("a.db"))) << c.says;
    }
}

TEST_P(ServerProcessTest, CreatesFromOneAddressAreLimitedWithAJson429)
{
    auto server = start();
    httplib::Client client("127.0.0.1", server->port());
    // The program's own limit: ten shops per address in ten minutes.
    for (int i = 0; i < 10; ++i)
        ASSERT_FALSE(createShop(client, "device-" + std::to_string(i)).shop.empty()) << i;
    auto refused = postJson(client, "create", nullptr, "device-x", {{"name", "Windows PC"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    const auto body = json::parse(refused->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << refused->body;
    EXPECT_TRUE(body.contains("error") && body["error"].is_string()) << refused->body;
}

TEST_P(ServerProgramTest, ThePerAddressLimitsAreSetByOptions)
{
    struct Case {
        const char* option;
        // One request of the limited kind from this address, and its status within the limit.
        std::function<httplib::Result(httplib::Client&, const Shop&, int n)> send;
        int status;
    };
    const Shop* none = nullptr;
    const std::vector<Case> cases = {
        {"--creates-per-address",
         [&](httplib::Client& client, const Shop&, int n) {
             return postJson(client, "create", none, "device-" + std::to_string(n), {{"name", "PC"}});
         },
         200},
        {"--claims-per-address",
         [&](httplib::Client& client, const Shop&, int) {
             return postJson(client, "claim", none, "device-n", {{"lookup", "guess"}});
         },
         404},
        {"--refused-keys-per-address",
         [&](httplib::Client& client, const Shop& shop, int) {
             const Shop wrong{shop.shop, "not-the-secret", shop.deviceSecrets};
             return client.Get("/api/sync/counts", headersFor(&wrong, "device-a"));
         },
         401},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::filesystem::remove(dir.file("sync.db"));
        auto server = start({c.option, "2", "--address-window", "1"});
        httplib::Client client("127.0.0.1", server->port());
        const auto shop = createShop(client, "device-a");
        // The shop above counts as a create.
        const int within = std::string(c.option) == "--creates-per-address" ? 1 : 2;
        for (int n = 0; n < within; ++n) {
            auto res = c.send(client, shop, n);
            ASSERT_TRUE(res);
            EXPECT_EQ(res->status, c.status) << n << ": " << res->body;
        }
        auto refused = c.send(client, shop, 10);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 429) << refused->body;
        // The window is a second long: after it the address may try again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        auto again = c.send(client, shop, 11);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, c.status) << again->body;
    }
}

TEST_P(ServerProgramTest, TheDatabaseFilesAreReadableOnlyByTheServersUser)
{
    // The usual umask would leave a new file readable by everyone.
    const mode_t previous = ::umask(022);
    auto server = start();
    ::umask(previous);
    httplib::Client client("127.0.0.1", server->port());
    const auto shop = createShop(client, "device-a");
    ASSERT_FALSE(shop.shop.empty());
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const auto path = dir.file(std::string("sync.db") + suffix);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
}

TEST_P(ServerProgramTest, HttpsWorksForAClientThatTrustsTheCertificate)
{
    const auto cert = dir.file("cert.pem");
    const auto key = dir.file("key.pem");
    ASSERT_TRUE(writeTestCertificate(cert, key));
    auto server = start({"--cert", cert, "--key", key});
    ASSERT_EQ(server->firstLine(), "listening on https://127.0.0.1:" + std::to_string(server->port()));

    httplib::SSLClient trusting("127.0.0.1", server->port());
    trusting.set_ca_cert_path(cert.c_str());
    trusting.enable_server_certificate_verification(true);
    const auto shop = createShop(trusting, "device-a");
    auto devices = trusting.Get("/api/sync/devices", headersFor(&shop, "device-a"));
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->status, 200);
    EXPECT_EQ(json::parse(devices->body)["devices"][0]["idx"], 1);

    // A client that checks certificates against nothing it trusts gets no reply.
    httplib::SSLClient doubting("127.0.0.1", server->port());
    doubting.set_ca_cert_path(dir.file("no-such-ca.pem").c_str());
    doubting.enable_server_certificate_verification(true);
    EXPECT_FALSE(doubting.Get("/api/sync/devices", headersFor(&shop, "device-a")));

    // Plain HTTP to the TLS port gets no reply either.
    httplib::Client plain("127.0.0.1", server->port());
    EXPECT_FALSE(plain.Get("/api/sync/devices", headersFor(&shop, "device-a")));
}

INSTANTIATE_TEST_SUITE_P(Storages, ServerProcessTest, ::testing::Values(Storage::sqlite, Storage::postgresql),
                         storageName);
INSTANTIATE_TEST_SUITE_P(File, ServerProgramTest, ::testing::Values(Storage::sqlite), storageName);

} // namespace
} // namespace vp::syncserver::test
