// The engine against the real sync server, run as a child process on a free loopback port with
// its own temporary database.

#include "sync/pairing_code.h"
#include "sync/pairing_invite.h"
#include "sync/sync_engine.h"

#include "server_test_support.h"
#include "sync/server_membership.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

class SyncWithServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<syncserver::test::ServerProcess>(
            std::vector<std::string>{"--db", dir_.file("sync.sqlite"), "--port", "0"}, dir_.file("server.log"));
        ASSERT_GT(server_->port(), 0) << server_->firstLine();
        baseUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());

        // A creates the shop; B joins it.
        test::createShopOnServer(baseUrl_, a_);
        test::joinShopOnServer(baseUrl_, a_, b_);
    }

    SyncEngine engine(SyncDevice& d) { return SyncEngine(d.fx.db(), SyncClient(baseUrl_)); }
    int push(SyncDevice& d) { return test::await(engine(d).pushChanges(d.credentials)); }
    int pull(SyncDevice& d) { return test::await(engine(d).pullChanges(d.credentials)); }

    // Ada's customer row on both devices, then her phone edited on each before either pushes:
    // to 222 on A and to 333 on B, at their own times after the first save.
    void editTheSameRowOnBoth(std::int64_t secondsLaterOnA, std::int64_t secondsLaterOnB)
    {
        a_.run([](sql::Connection& c) {
            test::addCustomer(c, "c1", "Ada", "111", kT);
            return 0;
        });
        push(a_);
        pull(b_);
        a_.run([&](sql::Connection& c) {
            c.execute("UPDATE customers SET phone = '222', updated_at = ? WHERE id = 'c1'", {kT + secondsLaterOnA});
            return 0;
        });
        b_.run([&](sql::Connection& c) {
            c.execute("UPDATE customers SET phone = '333', updated_at = ? WHERE id = 'c1'", {kT + secondsLaterOnB});
            return 0;
        });
    }

    syncserver::test::ScratchDir dir_;
    std::unique_ptr<syncserver::test::ServerProcess> server_;
    QString baseUrl_;
    SyncDevice a_{"dev-a"};
    SyncDevice b_{"dev-b"};
};

TEST_F(SyncWithServer, RowsPushedByOneDeviceArriveOnTheOther)
{
    EXPECT_EQ(b_.credentials.index, 2);
    a_.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "2348000000001", kT);
        test::addOrder(c, "o1", "1", "c1", kT);
        test::addItem(c, "i1", "o1", 1500, 2, std::nullopt, kT);
        test::addPayment(c, "p1", "o1", 1000, kT);
        db::writeSetting(c, "shop_name", "Clean Co");
        return 0;
    });
    EXPECT_EQ(push(a_), 5);
    EXPECT_EQ(pull(b_), 5);
    for (const auto& [table, id] : std::vector<std::pair<std::string, std::string>>{
             {"customers", "c1"}, {"order_items", "i1"}, {"payments", "p1"}, {"settings", "shop_name"}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(a_.run([&](sql::Connection& c) { return test::recordOf(c, table, id); }),
                  b_.run([&](sql::Connection& c) { return test::recordOf(c, table, id); }));
    }
    EXPECT_EQ(b_.count("SELECT subtotal FROM orders WHERE id = 'o1'"), 3000);
    EXPECT_EQ(b_.count("SELECT paid FROM orders WHERE id = 'o1'"), 1000);
    EXPECT_EQ(b_.count("SELECT COUNT(*) FROM sync_outbox"), 0);

    // Nothing new from B. A's first pull starts from nothing and takes its own rows too; later
    // pulls leave them out.
    EXPECT_EQ(push(b_), 0);
    EXPECT_EQ(pull(a_), 5);
    a_.run([](sql::Connection& c) {
        test::addCustomer(c, "c2", "Bea", "2", kT);
        return 0;
    });
    EXPECT_EQ(push(a_), 1);
    EXPECT_EQ(pull(a_), 0);
    EXPECT_EQ(pull(b_), 1);

    // The server's log lines name operations, never the secret, the key or a record.
    const std::string log = server_->stderrText();
    EXPECT_NE(log.find("push"), std::string::npos);
    for (const std::string& secret : {a_.credentials.secret, crypto::encodeBase64UrlNoPad(test::kShopKey),
                                      std::string("2348000000001"), std::string("Clean Co")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

TEST_F(SyncWithServer, AnOlderEditLosesAndIsNotedOnItsDevice)
{
    editTheSameRowOnBoth(10, 5);
    EXPECT_EQ(push(a_), 1);
    // The edit, then the note about it in a batch of its own.
    EXPECT_EQ(push(b_), 2);
    EXPECT_EQ(b_.text("SELECT details FROM activity_log WHERE action = 'sync_conflict'"),
              "Changed on two devices at once: customer Ada. Kept the newer edit from dev-a; it replaced the edit "
              "from dev-b (phone \"333\" \u2192 \"222\").");
    // The server keeps A's version and hands it to B again.
    pull(b_);
    EXPECT_EQ(b_.text("SELECT phone FROM customers WHERE id = 'c1'"), "222");
    pull(a_);
    EXPECT_EQ(a_.text("SELECT phone FROM customers WHERE id = 'c1'"), "222");
}

TEST_F(SyncWithServer, ANewerEditReplacesTheOtherDevicesAndSaysSo)
{
    editTheSameRowOnBoth(5, 10);
    push(a_);
    push(b_);
    EXPECT_EQ(b_.text("SELECT details FROM activity_log WHERE action = 'sync_conflict'"),
              "Changed on two devices at once: customer Ada. Kept the newer edit from dev-b; it replaced the edit "
              "from dev-a (phone \"222\" \u2192 \"333\").");
    pull(a_);
    EXPECT_EQ(a_.text("SELECT phone FROM customers WHERE id = 'c1'"), "333");
    // B's conflict note travels too.
    push(b_);
    pull(a_);
    EXPECT_EQ(a_.count("SELECT COUNT(*) FROM activity_log WHERE action = 'sync_conflict'"), 1);
}

TEST_F(SyncWithServer, TheCheckSendsRowsWrittenWhileSyncWasOff)
{
    a_.run([](sql::Connection& c) {
        c.execute("UPDATE sync_state SET enabled = 0");
        for (int i = 0; i < 5; ++i)
            test::addCustomer(c, "off" + std::to_string(i), "Off", "1", kT);
        c.execute("UPDATE sync_state SET enabled = 1");
        return 0;
    });
    const auto text = test::await(engine(a_).checkConsistency());
    ASSERT_TRUE(text.has_value());
    // The seed's own rows were never sent either.
    EXPECT_NE(text->find("records the other devices did not have"), std::string::npos) << *text;
    pull(b_);
    EXPECT_EQ(b_.count("SELECT COUNT(*) FROM customers WHERE id LIKE 'off%'"), 5);
}

// An invite leaves the shop's identity on the server sealed under the code: a new device that
// claims it with the code's lookup opens exactly this shop's credentials, once.
TEST_F(SyncWithServer, AnInviteCodeHandsTheShopToTheDeviceThatClaimsIt)
{
    const std::string code = test::await(createPairingCode(engine(a_)));
    ASSERT_EQ(normalizePairingCode(code), code);
    const PairingKeys keys = test::await(derivePairingKeys(*normalizePairingCode("vppair:" + code)));
    const Json claimed = test::await(
        SyncClient(baseUrl_).callSyncApi("POST", "claim", std::nullopt, Json{{"lookup", keys.lookup}}, "dev-c"));
    const PairingPayload payload = openPairingPayload(claimed["blob"].get<std::string>(), keys.blobKey);
    EXPECT_EQ(payload, (PairingPayload{a_.credentials.shop, a_.credentials.secret, a_.credentials.key}));
    // A code works once.
    try {
        test::await(SyncClient(baseUrl_).callSyncApi("POST", "claim", std::nullopt, Json{{"lookup", keys.lookup}}, "dev-c"));
        ADD_FAILURE() << "claimed twice";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.status(), 404);
    }
    // The log holds neither the code, the lookup nor the blob.
    const std::string log = server_->stderrText();
    ASSERT_NE(log.find("claim"), std::string::npos) << "the log lines are there";
    EXPECT_EQ(log.find(code), std::string::npos);
    EXPECT_EQ(log.find(keys.lookup), std::string::npos);
    EXPECT_EQ(log.find(claimed["blob"].get<std::string>()), std::string::npos);
}

TEST_F(SyncWithServer, NoInviteWhileSyncIsOff)
{
    SyncDevice off("dev-c");
    off.run([](sql::Connection& c) {
        db::writeSetting(c, "sync_shop", "");
        return 0;
    });
    EXPECT_THROW(test::await(createPairingCode(SyncEngine(off.fx.db(), SyncClient(baseUrl_)))), std::runtime_error);
}

TEST(SyncServerHttps, TheClientRefusesAnUntrustedCertificate)
{
    syncserver::test::ScratchDir dir;
    ASSERT_TRUE(syncserver::test::writeTestCertificate(dir.file("cert.pem"), dir.file("key.pem")));
    syncserver::test::ServerProcess server({"--db", dir.file("sync.sqlite"), "--port", "0", "--cert",
                                            dir.file("cert.pem"), "--key", dir.file("key.pem")},
                                           dir.file("server.log"));
    ASSERT_GT(server.port(), 0) << server.firstLine();
    const SyncClient client(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    try {
        test::await(client.callSyncApi("POST", "create", std::nullopt, Json{{"name", "Windows PC"}}, "dev-a"));
        FAIL() << "a self-signed certificate was accepted";
    } catch (const SyncError& e) {
        EXPECT_EQ(e.message(), kNoInternetMessage);
        EXPECT_EQ(e.status(), 0);
    }
}

} // namespace
