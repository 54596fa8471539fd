// Three devices with their own files edit at random, with clocks often in the same second, and
// sync in random order through a proxy that fails, loses replies after the server acted and
// sends requests twice. Synced until quiet, they hold the same shop.

#include "sync/sync_engine.h"

#include "orders/order_subtotal.h"
#include "server_test_support.h"
#include "sync/faulty_proxy.h"
#include "sync/server_membership.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

// Whole seconds, because the rows' timestamps are written in seconds while the fixture's clock
// counts milliseconds. The random edits fall between kT and kT + 20.
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

// Every row of the compared tables, by id; prices by item and service.
Json shopOf(SyncDevice& d)
{
    return d.run([](sql::Connection& c) {
        Json shop = Json::object();
        for (const char* table : {"customers", "orders", "order_items", "payments"}) {
            Json rows = Json::array();
            // Sorted by id because each device inserted the same rows in its own order, and JSON
            // arrays are equal only when their elements stand in the same order.
            for (const auto& r : c.query(std::string("SELECT id FROM ") + table + " ORDER BY id"))
                rows.push_back(test::recordOf(c, table, r.text(0)));
            shop[table] = rows;
        }
        Json prices = Json::array();
        // A price's own id and times are left out and deleted_at shrinks to 1 for live or 0 for
        // deleted, so two devices match on what they charge and not on when they learned it.
        for (const auto& r : c.query("SELECT garment_type_id, service_id, normal, express, deleted_at IS NULL FROM prices "
                                     "ORDER BY garment_type_id, service_id"))
            prices.push_back(Json::array({r.text(0), r.text(1), r.integer(2), r.integer(3), r.integer(4)}));
        shop["prices"] = prices;
        return shop;
    });
}

class Convergence : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide; the address
        // below can be built only once the server has reported it.
        server_ = std::make_unique<syncserver::test::ServerProcess>(
            std::vector<std::string>{"--db", dir_.file("sync.sqlite"), "--port", "0"}, dir_.file("server.log"));
        ASSERT_GT(server_->port(), 0) << server_->firstLine();
        direct_ = QStringLiteral("http://127.0.0.1:%1").arg(server_->port());
        for (const char* name : {"dev-a", "dev-b", "dev-c"})
            devices_.push_back(std::make_unique<SyncDevice>(name));

        // The first device has to create the shop before the others can join it, and its price
        // list becomes the common one.
        SyncDevice& a = *devices_[0];
        test::createShopOnServer(direct_, a);
        for (std::size_t i = 1; i < devices_.size(); ++i) {
            test::joinShopOnServer(direct_, a, *devices_[i]);
            // The others start from A's price list, as a device that joins without keeping its own.
            devices_[i]->run([](sql::Connection& c) {
                // Sync is switched off while the seeded price list is dropped, as this clearing is
                // not an edit to share, and on again before the device makes real ones.
                c.execute("UPDATE sync_state SET enabled = 0");
                c.execute("PRAGMA foreign_keys = OFF");
                for (const char* table : {"prices", "garment_types", "services"})
                    c.execute(std::string("DELETE FROM ") + table);
                c.execute("PRAGMA foreign_keys = ON");
                c.execute("UPDATE sync_state SET enabled = 1");
                return 0;
            });
        }
        a.run([](sql::Connection& c) {
            // The SyncDevice constructor emptied the outbox, so A's seeded price list would never
            // be sent unless it is queued by hand. Services and garment types go in before the
            // prices that refer to them.
            for (const char* table : {"services", "garment_types", "prices"})
                c.execute(std::string("INSERT INTO sync_outbox (tbl, row_id, changed_at) SELECT '") + table +
                          "', id, 0 FROM " + table);
            return 0;
        });
        // A's push must finish before the others pull, or they would start with no prices at all.
        // Both go straight to the server, so a failure here ends the set-up instead of being
        // swallowed.
        test::await(SyncEngine(a.fx.db(), SyncClient(direct_)).pushChanges(a.credentials));
        for (std::size_t i = 1; i < devices_.size(); ++i)
            test::await(SyncEngine(devices_[i]->fx.db(), SyncClient(direct_)).pullChanges(devices_[i]->credentials));
    }

    // One sync call through the proxy; what the network does to it is expected.
    void syncThrough(SyncDevice& d, const QString& url, bool pushFirst)
    {
        SyncEngine engine(d.fx.db(), SyncClient(url));
        for (int k = 0; k < 2; ++k) {
            // The try sits inside the loop so that a failed first call does not cancel the second.
            // Other exceptions still escape and fail the test.
            try {
                // With pushFirst the comparison holds at k = 0, giving push then pull; without it,
                // it holds at k = 1, giving pull then push.
                if ((k == 0) == pushFirst)
                    test::await(engine.pushChanges(d.credentials), 30000);
                else
                    test::await(engine.pullChanges(d.credentials), 30000);
            } catch (const SyncError&) {
            } catch (const SyncTimeoutError&) {
            }
        }
    }

    // Members are destroyed in reverse order, so the devices and the server go before the folder
    // that holds the server's database and log.
    syncserver::test::ScratchDir dir_;
    std::unique_ptr<syncserver::test::ServerProcess> server_;
    QString direct_;
    std::vector<std::unique_ptr<SyncDevice>> devices_;
};

TEST_P(Convergence, RandomEditsThroughAFaultyNetworkEndTheSameEverywhere)
{
    // One seed drives both the proxy and the edits, so each parameter is its own mix of faults and
    // changes.
    test::FaultyProxy proxy(static_cast<quint16>(server_->port()), GetParam());
    std::mt19937 rng(GetParam());
    // Gives 0 to n - 1, so n must be at least 1.
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int made = 0;

    for (int step = 0; step < 160; ++step) {
        // Eight steps share a base second and pick(2) adds 0 or 1: step 15 gives kT + 1 or kT + 2,
        // step 16 kT + 2 or kT + 3. Edits of one row can therefore tie, or carry an earlier time
        // than the edit before them.
        SyncDevice& d = *devices_[static_cast<std::size_t>(pick(3))];
        // Devices' clocks: often the same second, sometimes one apart.
        const std::int64_t at = kT + step / 8 + pick(2);
        // The device name and a counter that rises on every step, sync steps included, keep ids
        // unique without the devices agreeing on them, as in dev-b-7.
        const std::string fresh = d.credentials.device + "-" + std::to_string(made++);
        const int op = pick(8);
        // Two of the eight operations sync, about 40 of the 160 steps: 6 pushes first, 7 pulls
        // first.
        if (op >= 6) {
            syncThrough(d, proxy.baseUrl(), op == 6);
            continue;
        }
        d.run([&](sql::Connection& c) {
            // Picks the first column of a random row. On an empty result it gives nothing and the
            // step passes without an edit, which is usual early on.
            const auto any = [&](const char* sqlText) -> std::optional<std::string> {
                const auto rows = c.query(sqlText);
                if (rows.empty())
                    return std::nullopt;
                return rows[static_cast<std::size_t>(pick(static_cast<int>(rows.size())))].text(0);
            };
            switch (op) {
            case 0:
                test::addCustomer(c, fresh, "Customer " + fresh, std::to_string(pick(1000)), at);
                break;
            case 1:
                // The customer may have come from another device, so two devices can change the
                // same row before either has seen the other's change.
                if (auto id = any("SELECT id FROM customers"))
                    c.execute("UPDATE customers SET phone = ?, updated_at = ? WHERE id = ?",
                              {std::to_string(pick(1000)), at, *id});
                break;
            case 2:
                if (auto customer = any("SELECT id FROM customers")) {
                    test::addOrder(c, fresh, fresh, *customer, at, pick(3) * 100);
                    // The bound is drawn again on each pass: 0 <= pick(2) always holds, 1 <=
                    // pick(2) half the time and 2 <= pick(2) never, so an order gets one or two
                    // items.
                    for (int l = 0; l <= pick(2); ++l)
                        test::addItem(c, fresh + "-" + std::to_string(l), fresh, 500 + pick(5) * 100, 1 + pick(3),
                                      pick(3) == 0 ? std::optional<double>(0.5 + pick(5)) : std::nullopt, at);
                    // Runs once all items are in, so the totals cover them.
                    orders::recomputeOrderTotals(c, {fresh});
                }
                break;
            case 3:
                if (auto order = any("SELECT id FROM orders")) {
                    // Devices that are apart may each pay the same order. The payments have
                    // different ids, so both must survive and count towards it.
                    test::addPayment(c, fresh, *order, 100 * (1 + pick(9)), at);
                    orders::recomputeOrderTotals(c, {*order});
                }
                break;
            case 4:
                if (auto price = any("SELECT id FROM prices"))
                    c.execute("UPDATE prices SET normal = ?, updated_at = ? WHERE id = ?", {100 * (1 + pick(20)), at, *price});
                break;
            case 5:
                if (auto item = any("SELECT id FROM order_items WHERE deleted_at IS NULL")) {
                    // The item is marked as deleted, not removed, so the deletion travels as a
                    // changed row and its order_id can still be read below.
                    c.execute("UPDATE order_items SET deleted_at = ?, updated_at = ? WHERE id = ?", {at, at, *item});
                    const auto order = c.query("SELECT order_id FROM order_items WHERE id = ?", {*item});
                    orders::recomputeOrderTotals(c, {order.at(0).text(0)});
                }
                break;
            }
            return 0;
        });
    }
    // Without a single fault the run would say nothing about a bad network.
    EXPECT_GT(proxy.faults(), 0);

    // Quiet: every device syncs until nobody has anything left to send or fetch.
    proxy.setFaulty(false);
    bool quiet = false;
    // One round is rarely enough, since what the last device pushes reaches the first only in the
    // next. The limit of ten turns endless resending into a failure.
    for (int round = 0; round < 10 && !quiet; ++round) {
        quiet = true;
        for (auto& d : devices_) {
            SyncEngine engine(d->fx.db(), SyncClient(direct_));
            const int sent = test::await(engine.pushChanges(d->credentials), 30000);
            const int applied = test::await(engine.pullChanges(d->credentials), 30000);
            // Push and pull have already run as statements of their own, so the short circuit
            // skips no work. One device with anything moved makes the round count as not quiet.
            quiet = quiet && sent == 0 && applied == 0;
        }
    }
    EXPECT_TRUE(quiet);
    const Json a = shopOf(*devices_[0]);
    // Empty shops would also compare equal, so there must be something to compare.
    EXPECT_GT(a["orders"].size(), 0u);
    for (std::size_t i = 1; i < devices_.size(); ++i) {
        const Json other = shopOf(*devices_[i]);
        for (const char* table : {"customers", "orders", "order_items", "payments", "prices"}) {
            SCOPED_TRACE(std::string(table) + " on " + devices_[i]->credentials.device);
            EXPECT_EQ(a[table].size(), other[table].size());
            EXPECT_EQ(a[table], other[table]);
        }
    }
}

// Each seed runs as a separate test with a new server, folder and set of devices.
INSTANTIATE_TEST_SUITE_P(Seeds, Convergence, ::testing::Values(17u, 2026u, 90210u));

} // namespace
