// Who may act in a shop, against the real sync server: a device joins only with a code, works
// only under its own secret, and once removed stays out until the owner gives it a new code.

#include "sync/pairing_code.h"
#include "sync/pairing_invite.h"
#include "sync/sync_engine.h"

#include "server_test_support.h"
#include "sync/server_membership.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

// The status a failed call ended with; 200 when it did not fail.
int statusOf(QFuture<Json> call)
{
    try {
        test::await(call);
    } catch (const SyncError& e) {
        return e.status();
    }
    return 200;
}

template <class T>
int statusOfRun(QFuture<T> run)
{
    try {
        test::await(run);
    } catch (const SyncError& e) {
        return e.status();
    }
    return 200;
}

class SyncMembership : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<syncserver::test::ServerProcess>(
            std::vector<std::string>{"--db", dir_.file("sync.sqlite"), "--port", "0"}, dir_.file("server.log"));
        ASSERT_GT(server_->port(), 0) << server_->firstLine();
        baseUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
    }

    SyncEngine engine(SyncDevice& d) { return SyncEngine(d.fx.db(), SyncClient(baseUrl_)); }
    SyncClient client() const { return SyncClient(baseUrl_); }

    // `joiner` joins with a real code that `inviter` made, typed as a person might.
    void joinWithCode(SyncDevice& inviter, SyncDevice& joiner)
    {
        const std::string code = test::await(createPairingCode(engine(inviter)), 30000);
        std::string typed = code;
        for (char& ch : typed)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        typed.replace(4, 1, " ");
        const PairingKeys keys = test::await(derivePairingKeys(*normalizePairingCode(typed)), 30000);
        const Json claimed = test::await(
            client().callSyncApi("POST", "claim", std::nullopt, Json{{"lookup", keys.lookup}}, joiner.credentials.device));
        const PairingPayload payload = openPairingPayload(claimed["blob"].get<std::string>(), keys.blobKey);
        SyncCredentials joining;
        joining.shop = payload.shop;
        joining.secret = payload.secret;
        joining.key = payload.key;
        joining.device = joiner.credentials.device;
        const Json joined = test::await(client().callSyncApi("POST", "join", joining, Json{{"name", "Windows PC"}}));
        ASSERT_TRUE(joined.contains(kDeviceSecretMember));
        joiner.useShop(payload.shop, payload.secret, joined["index"].get<int>(),
                       joined[kDeviceSecretMember].get<std::string>());
        // A code works once.
        EXPECT_EQ(statusOf(client().callSyncApi("POST", "claim", std::nullopt, Json{{"lookup", keys.lookup}},
                                                joiner.credentials.device)),
                  404);
    }

    syncserver::test::ScratchDir dir_;
    std::unique_ptr<syncserver::test::ServerProcess> server_;
    QString baseUrl_;
    SyncDevice a_{"dev-a"};
    SyncDevice b_{"dev-b"};
    SyncDevice c_{"dev-c"};
};

TEST_F(SyncMembership, ARemovedDeviceIsShutOutAndNoDeviceActsInAnothersName)
{
    test::createShopOnServer(baseUrl_, a_);
    // The device secret came back from create and is stored on the device with the rest.
    const auto loaded = test::await(engine(a_).loadCredentials());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->deviceSecret, a_.credentials.deviceSecret);
    EXPECT_EQ(loaded->deviceSecret.size(), 43u);

    // The shop's bearer alone does not let a device in.
    SyncCredentials uninvited = a_.credentials;
    uninvited.device = "dev-b";
    uninvited.deviceSecret.clear();
    EXPECT_EQ(statusOf(client().callSyncApi("POST", "join", uninvited, Json{{"name", "Windows PC"}})), 403);

    joinWithCode(a_, b_);
    EXPECT_EQ(b_.credentials.index, 2);
    EXPECT_NE(b_.credentials.deviceSecret, a_.credentials.deviceSecret);

    // Both push and pull.
    a_.run([](sql::Connection& c) {
        test::addCustomer(c, "ca", "Ada", "1", kT);
        return 0;
    });
    b_.run([](sql::Connection& c) {
        test::addCustomer(c, "cb", "Bea", "2", kT);
        return 0;
    });
    EXPECT_EQ(test::await(engine(a_).pushChanges(a_.credentials)), 1);
    EXPECT_EQ(test::await(engine(b_).pushChanges(b_.credentials)), 1);
    test::await(engine(a_).pullChanges(a_.credentials));
    test::await(engine(b_).pullChanges(b_.credentials));
    for (auto* d : {&a_, &b_})
        EXPECT_EQ(d->count("SELECT COUNT(*) FROM customers WHERE id IN ('ca', 'cb')"), 2) << d->credentials.device;

    // A third member sends A's id with its own secret, or A's id with no secret: whatever it
    // asks, the server refuses, and A stays in.
    joinWithCode(a_, c_);
    SyncCredentials asA = c_.credentials;
    asA.device = "dev-a";
    SyncCredentials asANoSecret = asA;
    asANoSecret.deviceSecret.clear();
    for (const auto* sender : {&asA, &asANoSecret}) {
        EXPECT_EQ(statusOf(client().callSyncApi("POST", "leave", *sender, Json{{"device", "dev-b"}})), 403);
        EXPECT_EQ(statusOf(client().callSyncApi("POST", "leave", *sender, Json{{"device", "dev-a"}})), 403);
        EXPECT_EQ(statusOf(client().callSyncApi("POST", "rename", *sender, Json{{"device", "dev-a"}, {"name", "Mine"}})),
                  403);
        EXPECT_EQ(statusOf(client().callSyncApi("GET", "counts", *sender)), 403);
    }
    const Json devices = test::await(client().callSyncApi("GET", "devices", a_.credentials));
    ASSERT_EQ(devices["devices"].size(), 3u) << devices.dump();
    EXPECT_EQ(devices["devices"][0]["name"], "Windows PC");
    EXPECT_EQ(statusOfRun(engine(b_).pullChanges(b_.credentials)), 200);

    // A removes B.
    test::await(client().callSyncApi("POST", "leave", a_.credentials, Json{{"device", "dev-b"}}));
    // B's next pull is refused, and so is its join with its old credentials and no new code.
    EXPECT_EQ(statusOfRun(engine(b_).pullChanges(b_.credentials)), 403);
    b_.run([](sql::Connection& c) {
        test::addCustomer(c, "cb2", "Cid", "3", kT);
        return 0;
    });
    EXPECT_EQ(statusOfRun(engine(b_).pushChanges(b_.credentials)), 403);
    EXPECT_EQ(statusOf(client().callSyncApi("POST", "join", b_.credentials, Json{{"name", "Windows PC"}})), 403);
    SyncCredentials bWithoutSecret = b_.credentials;
    bWithoutSecret.deviceSecret.clear();
    EXPECT_EQ(statusOf(client().callSyncApi("POST", "join", bWithoutSecret, Json{{"name", "Windows PC"}})), 403);
    EXPECT_EQ(statusOfRun(engine(b_).pullChanges(b_.credentials)), 403);

    // A and C carry on.
    EXPECT_EQ(statusOfRun(engine(a_).pullChanges(a_.credentials)), 200);
    EXPECT_EQ(statusOfRun(engine(c_).pullChanges(c_.credentials)), 200);

    // With a new code from A, B is back under its own number.
    const std::string oldSecret = b_.credentials.deviceSecret;
    joinWithCode(a_, b_);
    EXPECT_EQ(b_.credentials.index, 2);
    EXPECT_NE(b_.credentials.deviceSecret, oldSecret);
    EXPECT_EQ(statusOfRun(engine(b_).pullChanges(b_.credentials)), 200);

    // No log line of the server holds a device secret.
    const std::string log = server_->stderrText();
    ASSERT_NE(log.find("op=join"), std::string::npos) << log;
    for (const auto& secret : {a_.credentials.deviceSecret, b_.credentials.deviceSecret, oldSecret,
                               c_.credentials.deviceSecret, a_.credentials.secret})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
