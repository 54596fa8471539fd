// Each device's own secret and the code a join needs: no device acts in another's name, and a
// removed device comes back only with a new code.

#include "service_fixture.h"

#include "device_secrets.h"
#include "server_crypto.h"

#include <functional>
#include <vector>

namespace vp::syncserver::test {
namespace {

constexpr std::int64_t kFifteenMinutes = 15 * 60 * 1000;
constexpr const char* kNeedsACode = "Join with a new code from a device of the shop.";

class DeviceSecretTest : public ServiceTest {
protected:
    // The stored secret hash of a device, read straight from the storage; none when the column
    // holds NULL or the row is missing.
    std::optional<std::string> storedSecretHash(const std::string& device)
    {
        const auto rows = sql("SELECT secret_hash FROM devices WHERE device = ?", {device});
        return rows.empty() ? std::nullopt : rows[0];
    }

    // What a member of the shop can see of it: rows, counts and the devices with their names.
    json shopState(const Member& who)
    {
        return json{{"rows", pullAll(who)},
                    {"counts", countsOf(who)},
                    {"devices", bodyOf(get(who, "devices"))["devices"]}};
    }

    static Member as(const Member& m, const std::string& device, std::optional<std::string> secret)
    {
        Member out = m;
        out.device = device;
        out.deviceSecret = std::move(secret);
        return out;
    }
};

TEST_P(DeviceSecretTest, CreateAndJoinHandEachDeviceASecretStoredOnlyAsItsHash)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    const auto other = createShop("device-x");
    for (const auto* m : {&a, &b, &other}) {
        ASSERT_TRUE(m->deviceSecret.has_value()) << m->device;
        // 32 bytes in unpadded Base64url.
        EXPECT_EQ(m->deviceSecret->size(), 43u) << m->device;
        EXPECT_EQ(m->deviceSecret->find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        EXPECT_NE(*m->deviceSecret, m->secret) << "the device's secret is not the shop's";
    }
    EXPECT_NE(a.deviceSecret, b.deviceSecret);
    EXPECT_NE(a.deviceSecret, other.deviceSecret);
    service.reset();
    EXPECT_EQ(storedSecretHash("device-a"), sha256(*a.deviceSecret));
    EXPECT_EQ(storedSecretHash("device-b"), sha256(*b.deviceSecret));
}

// Every operation of a member, sent as device-a: with its own secret it works; without it, or
// with any other secret, it is refused with 403 and the shop stays as it was.
TEST_P(DeviceSecretTest, AMemberCallNeedsThatDevicesOwnSecret)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    ASSERT_EQ(push(a, json::array({row("orders", "o1", 10, 0, "kept")})).status, 200);

    struct Operation {
        const char* method;
        const char* name;
        json body;
    };
    const std::vector<Operation> operations = {
        {"GET", "pull", nullptr},
        {"GET", "counts", nullptr},
        {"GET", "devices", nullptr},
        {"POST", "push", {{"rows", json::array({row("orders", "o1", 99, 10, "overwritten")})}}},
        {"POST", "pair", {{"lookup", "planted"}, {"blob", "sealed"}}},
        {"POST", "rename", {{"device", "device-b"}, {"name", "Renamed"}}},
        {"POST", "leave", {{"device", "device-b"}}},
    };
    struct Secret {
        const char* what;
        std::optional<std::string> value;
    };
    const std::vector<Secret> refused = {
        {"no secret", std::nullopt},
        {"an empty secret", std::string()},
        {"a made-up secret", std::string(43, 'A')},
        {"the shop's secret", a.secret},
        {"device-b's own secret: device-b acting in device-a's name", b.deviceSecret},
        {"device-a's secret with a space", *a.deviceSecret + " "},
        {"a secret of 10,000 characters", std::string(10000, 'x')},
    };

    const json before = shopState(a);
    for (const auto& op : operations) {
        for (const auto& secret : refused) {
            const Member sender = as(b, "device-a", secret.value);
            const auto reply = std::string(op.method) == "GET" ? get(sender, op.name) : post(sender, op.name, op.body);
            EXPECT_EQ(reply.status, 403) << op.name << " with " << secret.what << ": " << reply.body;
            EXPECT_TRUE(bodyOf(reply)["error"].is_string());
            for (const auto& leaked : {a.secret, *a.deviceSecret, *b.deviceSecret})
                EXPECT_EQ(reply.body.find(leaked), std::string::npos);
        }
    }
    EXPECT_EQ(shopState(a), before) << "a refused request changed the shop";
    EXPECT_EQ(claim("device-new", "planted").status, 404) << "a refused pair left a code";
    EXPECT_EQ(get(b, "pull").status, 200) << "a refused leave removed device-b";

    // With its own secret each operation goes through.
    for (const auto& op : operations) {
        const auto reply = std::string(op.method) == "GET" ? get(a, op.name) : post(a, op.name, op.body);
        EXPECT_EQ(reply.status, 200) << op.name << ": " << reply.body;
    }
    EXPECT_EQ(stored(a, "orders", "o1")["d"], "overwritten");
    EXPECT_EQ(get(b, "pull").status, 403) << "device-a's own leave of device-b took effect";
}

TEST_P(DeviceSecretTest, JoinNeedsACodeClaimedLatelyByTheSameDeviceForThatShop)
{
    struct Case {
        const char* what;
        // Run before the join of "device-new" into shop `a`; `other` is a second shop.
        std::function<void(const Member& a, const Member& other)> before;
        int status;
    };
    const std::vector<Case> cases = {
        {"no claim at all", [](const Member&, const Member&) {}, 403},
        {"claimed just now",
         [this](const Member& a, const Member&) { claimCodeOf(a, "device-new"); }, 200},
        {"claimed 15 minutes less a millisecond ago",
         [this](const Member& a, const Member&) {
             claimCodeOf(a, "device-new");
             clock.advance(kFifteenMinutes - 1);
         },
         200},
        {"claimed 15 minutes ago",
         [this](const Member& a, const Member&) {
             claimCodeOf(a, "device-new");
             clock.advance(kFifteenMinutes);
         },
         403},
        {"the code claimed by another device",
         [this](const Member& a, const Member&) { claimCodeOf(a, "device-other"); }, 403},
        {"a code of another shop claimed",
         [this](const Member&, const Member& other) { claimCodeOf(other, "device-new"); }, 403},
        {"the claim already used by a join",
         [this](const Member& a, const Member&) {
             claimCodeOf(a, "device-new");
             ASSERT_EQ(joinRequest(a, "device-new").status, 200);
         },
         403},
        {"the code made but never claimed",
         [this](const Member& a, const Member&) {
             ASSERT_EQ(post(a, "pair", {{"lookup", "unclaimed"}, {"blob", "sealed"}}).status, 200);
         },
         403},
    };
    for (const auto& c : cases) {
        // A fresh server file for each case, so no claim is left over from the one before.
        openOn("join-" + std::to_string(&c - cases.data()));
        const auto a = createShop("device-a");
        const auto other = createShop("device-x");
        c.before(a, other);
        const bool joinedBefore = bodyOf(get(a, "devices"))["devices"].size() == 2;
        const auto reply = joinRequest(a, "device-new");
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        if (c.status == 403) {
            EXPECT_EQ(bodyOf(reply)["error"], kNeedsACode) << c.what;
            EXPECT_FALSE(bodyOf(reply).contains("device_secret")) << c.what;
            const auto listed = bodyOf(get(a, "devices"))["devices"].size();
            EXPECT_EQ(listed, joinedBefore ? 2u : 1u) << c.what << ": a refused join let the device in";
        } else {
            EXPECT_EQ(bodyOf(reply)["index"], 2) << c.what;
            Member joined{a.shop, a.secret, "device-new", 2, bodyOf(reply)["device_secret"].get<std::string>()};
            EXPECT_EQ(get(joined, "pull").status, 200) << c.what;
        }
    }
}

TEST_P(DeviceSecretTest, ARemovedDeviceComesBackOnlyWithANewCode)
{
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    ASSERT_EQ(push(b, json::array({row("orders", "o1", 10, 0, "by-b")})).status, 200);
    ASSERT_EQ(post(a, "leave", {{"device", "device-b"}}).status, 200);

    EXPECT_EQ(get(b, "pull").status, 403);
    // Its old credentials, the shop's bearer included, are not enough to join again.
    const auto again = joinRequest(b, "device-b");
    EXPECT_EQ(again.status, 403);
    EXPECT_EQ(bodyOf(again)["error"], kNeedsACode);
    EXPECT_EQ(get(b, "pull").status, 403);
    EXPECT_EQ(bodyOf(get(a, "devices"))["devices"].size(), 1u);

    // A new code from the owner's device lets it back under its own number, with a new secret;
    // the old one stays dead.
    const auto back = join(a, "device-b");
    EXPECT_EQ(back.index, 2);
    EXPECT_NE(back.deviceSecret, b.deviceSecret);
    EXPECT_EQ(get(back, "pull").status, 200);
    EXPECT_EQ(get(b, "pull").status, 403);
}

TEST_P(DeviceSecretTest, AJoinAgainEndsTheDevicesOldSecret)
{
    const auto a = createShop("device-a");
    const auto first = join(a, "device-b");
    const auto second = join(a, "device-b");
    EXPECT_EQ(second.index, first.index);
    EXPECT_EQ(get(first, "pull").status, 403);
    EXPECT_EQ(get(second, "pull").status, 200);
}

// A server file from before devices had secrets: the devices table lacks the column. Opening it
// adds the column; its devices are refused until they join again with a code. Only SQLite
// files are that old.
class OlderServerFileTest : public DeviceSecretTest {};

TEST_P(OlderServerFileTest, ADeviceFromAnOlderServerFileIsRefusedUntilItJoinsWithACode)
{
    const std::string file = dir.file("older.db");
    const std::string shopSecret = "older-shop-secret";
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        const char* schema = R"sql(
            CREATE TABLE shops (id TEXT PRIMARY KEY, secret_hash BLOB NOT NULL, created_at INTEGER NOT NULL,
                                last_s INTEGER NOT NULL DEFAULT 0, next_index INTEGER NOT NULL DEFAULT 1);
            CREATE TABLE devices (shop TEXT NOT NULL REFERENCES shops(id), device TEXT NOT NULL,
                                  idx INTEGER NOT NULL, name TEXT, removed INTEGER NOT NULL DEFAULT 0,
                                  last_seen INTEGER, PRIMARY KEY (shop, device), UNIQUE (shop, idx));
            INSERT INTO devices (shop, device, idx, name) VALUES ('oldshop', 'device-a', 1, 'Counter PC');
            INSERT INTO devices (shop, device, idx, name) VALUES ('oldshop', 'device-b', 2, NULL);
        )sql";
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO shops (id, secret_hash, created_at, next_index) "
                                         "VALUES ('oldshop', ?, 0, 3)",
                                     -1, &stmt, nullptr),
                  SQLITE_OK);
        const std::string hash = sha256(shopSecret);
        sqlite3_bind_blob(stmt, 1, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    service = std::make_unique<SyncService>(file, clock);
    const Member oldA{"oldshop", shopSecret, "device-a", 1, std::nullopt};
    for (const auto& secret : {std::optional<std::string>(), std::optional<std::string>(std::string(43, 'A'))}) {
        const Member sender = as(oldA, "device-a", secret);
        EXPECT_EQ(get(sender, "pull").status, 403);
        EXPECT_EQ(post(sender, "leave", {{"device", "device-b"}}).status, 403);
    }
    // Neither can let the other in: a code needs a member to make it, and join needs a code.
    EXPECT_EQ(joinRequest(oldA, "device-a").status, 403);

    // A shop whose every device is from the older file starts again: one device creates a new
    // shop, the others join it with codes. Here the server file reopens fine and serves both.
    service = std::make_unique<SyncService>(file, clock);
    const auto a = createShop("device-a");
    const auto b = join(a, "device-b");
    EXPECT_EQ(b.index, 2);
    EXPECT_EQ(get(b, "pull").status, 200);
    EXPECT_EQ(get(as(oldA, "device-a", a.deviceSecret), "pull").status, 403) << "the old shop stays closed";
}

INSTANTIATE_TEST_SUITE_P(Storages, DeviceSecretTest, bothStorages(), storageName);
INSTANTIATE_TEST_SUITE_P(Storages, OlderServerFileTest, ::testing::Values(StorageKind::sqlite), storageName);

TEST(DeviceSecrets, MatchOnlyTheirOwnHashComparedInConstantTime)
{
    const std::string secret = newDeviceSecret();
    const std::string hash = deviceSecretHash(secret);
    EXPECT_EQ(hash, sha256(secret));
    EXPECT_NE(newDeviceSecret(), secret);
    struct Case {
        const char* what;
        std::optional<std::string> presented;
        std::optional<std::string> stored;
        bool matches;
    };
    std::string lastByteOff = secret;
    lastByteOff.back() = lastByteOff.back() == 'A' ? 'B' : 'A';
    const std::vector<Case> cases = {
        {"its own secret", secret, hash, true},
        {"another secret", newDeviceSecret(), hash, false},
        {"its last character changed", lastByteOff, hash, false},
        {"the hash itself presented", hash, hash, false},
        {"nothing presented", std::nullopt, hash, false},
        {"an empty secret", std::string(), deviceSecretHash(""), false},
        {"no stored hash", secret, std::nullopt, false},
        {"a stored hash of another length", secret, hash.substr(0, 16), false},
        {"nothing at all", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deviceSecretMatches(c.presented, c.stored), c.matches) << c.what;

    // The comparison underneath: equal only for equal bytes of equal length.
    const std::vector<std::tuple<std::string, std::string, bool>> bytes = {
        {hash, hash, true},
        {hash, std::string(hash.size(), '\0'), false},
        {hash, hash.substr(0, hash.size() - 1) + char(hash.back() ^ 1), false},
        {hash, char(hash.front() ^ 1) + hash.substr(1), false},
        {hash, hash + '\0', false},
        {"", "", true},
    };
    for (const auto& [x, y, equal] : bytes)
        EXPECT_EQ(constantTimeEqual(x, y), equal);
}

} // namespace
} // namespace vp::syncserver::test
