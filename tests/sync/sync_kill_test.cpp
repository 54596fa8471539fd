// A device killed at random while it edits and syncs against the real server, also just
// before a push's result is recorded and just after an apply's commit: restarted each time, it
// loses nothing, applies nothing twice and notes no conflict twice.

#include "sync/sync_engine.h"

#include "server_test_support.h"
#include "sync/server_membership.h"
#include "sync/sync_device.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

Json rowsOf(sql::Connection& c, const char* table)
{
    Json rows = Json::array();
    for (const auto& r : c.query(std::string("SELECT id FROM ") + table + " ORDER BY id"))
        rows.push_back(test::recordOf(c, table, r.text(0)));
    return rows;
}

// Conflicts some device noted more than once. The two devices of one conflict may each note it
// (a push whose reply was lost is refused when sent again, after the other device's newer push
// had already replaced it), so notes count per device.
std::int64_t repeatedNotes(sql::Connection& c)
{
    return c.query("SELECT COUNT(*) FROM (SELECT details FROM activity_log WHERE action = 'sync_conflict' "
                   "GROUP BY details, device_id HAVING COUNT(*) > 1)")[0]
        .integer(0);
}

TEST(SyncKilled, ARestartedDeviceLosesNothingAndRepeatsNothing)
{
    syncserver::test::ScratchDir dir;
    syncserver::test::ServerProcess server({"--db", dir.file("sync.sqlite"), "--port", "0"}, dir.file("server.log"));
    ASSERT_GT(server.port(), 0) << server.firstLine();
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    // The shop is made by a stand-in for device A, whose credentials the driver takes over.
    SyncDevice creator("dev-a");
    test::createShopOnServer(url, creator);
    const std::string shop = creator.credentials.shop;
    const std::string secret = creator.credentials.secret;
    const std::string deviceSecret = creator.credentials.deviceSecret;
    SyncDevice b("dev-b");
    test::joinShopOnServer(url, creator, b);
    SyncEngine bEngine(b.fx.db(), SyncClient(url));

    const std::string folder = dir.file("device-a");
    std::set<std::string> made;
    int killed = 0;
    std::mt19937 rng(4242);
    for (int run = 0; run < 14; ++run) {
        QProcess driver;
        driver.start(QStringLiteral(VP_SYNC_KILL_DRIVER),
                     {QString::fromStdString(folder), url, QString::fromStdString(shop), QString::fromStdString(secret),
                      "dev-a", QString::fromStdString(deviceSecret), QString::number(run + 1), "8"});
        ASSERT_TRUE(driver.waitForStarted(5000));
        if (run % 3 == 2) {
            // Killed by its parent at any moment.
            if (!driver.waitForFinished(std::uniform_int_distribution<int>(100, 600)(rng)))
                driver.kill();
        }
        if (driver.state() != QProcess::NotRunning) {
            ASSERT_TRUE(driver.waitForFinished(60000));
        }
        killed += driver.exitStatus() == QProcess::CrashExit;
        for (const QByteArray& line : driver.readAllStandardOutput().split('\n'))
            if (line.startsWith("made "))
                made.insert(line.mid(5).toStdString());

        // Meanwhile the other device takes what arrived and changes some of the same customers.
        test::await(bEngine.pullChanges(b.credentials), 30000);
        b.run([&](sql::Connection& c) {
            const auto customers = c.query("SELECT id FROM customers ORDER BY id");
            for (std::size_t k = 0; k < customers.size(); k += 3)
                c.execute("UPDATE customers SET phone = ?, updated_at = ? WHERE id = ?",
                          {"b" + std::to_string(run) + "-" + std::to_string(k), kT + run, customers[k].text(0)});
            return 0;
        });
        test::await(bEngine.pushChanges(b.credentials), 30000);
    }
    EXPECT_GT(killed, 3);
    EXPECT_GT(made.size(), 10u);

    // The device starts once more, here, and both sync until quiet.
    const FixedPaths paths(folder, folder + "/tmp");
    db::AppDatabase aDatabase(paths);
    SyncEngine aEngine(aDatabase, SyncClient(url));
    const auto aCredentials = test::await(aEngine.loadCredentials());
    ASSERT_TRUE(aCredentials.has_value());
    bool quiet = false;
    for (int round = 0; round < 10 && !quiet; ++round) {
        const int moved = test::await(aEngine.pushChanges(*aCredentials), 30000) +
                          test::await(aEngine.pullChanges(*aCredentials), 30000) +
                          test::await(bEngine.pushChanges(b.credentials), 30000) +
                          test::await(bEngine.pullChanges(b.credentials), 30000);
        quiet = moved == 0;
    }
    EXPECT_TRUE(quiet);

    const auto aShop = test::await(aDatabase.run([](sql::Connection& c) {
        return Json{{"customers", rowsOf(c, "customers")}, {"orders", rowsOf(c, "orders")},
                    {"payments", rowsOf(c, "payments")}, {"repeated", repeatedNotes(c)}};
    }));
    const auto bShop = b.run([](sql::Connection& c) {
        return Json{{"customers", rowsOf(c, "customers")}, {"orders", rowsOf(c, "orders")},
                    {"payments", rowsOf(c, "payments")}, {"repeated", repeatedNotes(c)}};
    });
    for (const char* table : {"customers", "orders", "payments"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(aShop[table], bShop[table]);
    }
    EXPECT_EQ(aShop["repeated"], 0);
    EXPECT_EQ(bShop["repeated"], 0);

    // Every edit the device reported as made reached the other device.
    for (const auto& entry : made) {
        const auto space = entry.find(' ');
        const std::string table = entry.substr(0, space);
        const std::string id = entry.substr(space + 1);
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM " + table + " WHERE id = ?", {id}), 1) << entry;
    }
    // One payment per order, and each order's paid is that payment once.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM orders o WHERE paid <> (SELECT COALESCE(SUM(amount), 0) FROM payments "
                      "WHERE order_id = o.id)"),
              0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payments p JOIN orders o ON o.id = p.order_id"),
              b.count("SELECT COUNT(*) FROM orders"));
}

} // namespace
