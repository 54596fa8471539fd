#include "orders/order_search.h"

#include "database/stage_counts.h"
#include "support/app_fixture.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::orders {
namespace {

using sql::Connection;
using Counts = std::map<std::string, std::int64_t>;
using Numbers = std::vector<std::string>;

constexpr std::int64_t kT = 1'765'000'000;

Counts plainCount(Connection& c)
{
    Counts out;
    for (const auto& row : c.query("SELECT status, COUNT(id) FROM orders WHERE deleted_at IS NULL GROUP BY status"))
        out[row.text(0)] = row.integer(1);
    return out;
}

// The list's statement as written: the live orders of the status (every one but the cancelled
// without one) joined with their customers, newest first, at most 300.
Numbers plainList(Connection& c, const std::optional<std::string>& status)
{
    std::string sql = "SELECT orders.number FROM orders JOIN customers ON customers.id = orders.customer_id "
                      "WHERE orders.deleted_at IS NULL AND ";
    sql += status ? "orders.status = ?" : "orders.status <> ?";
    sql += status && *status == kCollectedStatus ? " ORDER BY orders.collected_at DESC"
                                                 : " ORDER BY orders.received_at DESC";
    sql += " LIMIT 300";
    Numbers out;
    for (const auto& row : c.query(sql, {status.value_or(kCancelledStatus)}))
        out.push_back(row.text(0));
    return out;
}

Numbers listed(Connection& c, const std::optional<std::string>& status)
{
    Numbers out;
    for (const auto& r : searchOrders(c, status, ""))
        out.push_back(r.order.number);
    return out;
}

// A generated shop: `total` orders of which `ofStatus` have `status` and the rest are spread
// over the other stages; every tenth of those others is removed. Reception and collection
// times are distinct and follow neither each other nor the row numbers.
void generateShop(Connection& c, int total, const std::string& status, int ofStatus)
{
    c.execute("DELETE FROM orders");
    c.execute("DELETE FROM customers");
    c.execute("INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES ('cu', ?, ?, 'Ada', '2348000')",
              {kT, kT});
    const std::vector<std::string> others = {"received", "washing", "ready", "collected", "cancelled"};
    c.transaction([&] {
        int other = 0;
        for (int i = 0; i < total; ++i) {
            // The orders of the status are scattered over the row numbers.
            const bool mine = (static_cast<std::int64_t>(i) * ofStatus) / total !=
                              (static_cast<std::int64_t>(i + 1) * ofStatus) / total;
            std::string s = status;
            if (!mine) {
                s = others[other % others.size()];
                if (s == status)
                    s = others[++other % others.size()];
                ++other;
            }
            const bool removed = !mine && i % 10 == 3;
            const std::int64_t received = kT - (static_cast<std::int64_t>(i) * 7919 % total) * 60;
            const std::int64_t collected = kT - (static_cast<std::int64_t>(i) * 104'729 % total) * 60 - 7;
            c.execute("INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, due_at, "
                      "collected_at, subtotal, total, deleted_at) VALUES (?, ?, ?, ?, 'cu', ?, ?, ?, ?, 1000, 1000, ?)",
                      {"o" + std::to_string(i), kT, kT, std::to_string(10000 + i), s, received, received + 86400,
                       s == kCollectedStatus ? sql::SqlValue(collected) : sql::SqlValue(),
                       removed ? sql::SqlValue(kT) : sql::SqlValue()});
        }
    });
}

class OrderCountsTest : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(OrderCountsTest, CountsAreThoseOfThePlainCountFilledOrNot)
{
    const auto [before, kept, after, plain, afterWrite, plainAfterWrite] = run([](Connection& c) {
        generateShop(c, 500, "ready", 120);
        auto before = orderCountsByStatus(c); // not filled: counted, and kept from then on
        auto kept = db::keptStageCounts(c);
        auto after = orderCountsByStatus(c);
        auto plain = plainCount(c);
        c.write("UPDATE orders SET status = 'collected', collected_at = ? WHERE status = 'ready' AND rowid % 3 = 0",
                {kT}, {"orders"});
        return std::tuple{before, kept, after, plain, orderCountsByStatus(c), plainCount(c)};
    });
    EXPECT_EQ(before, plain);
    EXPECT_EQ(kept, plain) << "a full count is kept";
    EXPECT_EQ(after, plain);
    EXPECT_EQ(afterWrite, plainAfterWrite);
    EXPECT_NE(afterWrite, plain);
}

// Around the switch between the two plans (a stage with at least sqrt(300 * orders) orders is
// read by walking the newest orders, a rarer one through the status index), with the kept
// counts filled and without, every chip lists exactly the plain statement's rows.
TEST_F(OrderCountsTest, EveryChipListsThePlainStatementsRows)
{
    struct Shop {
        int total;
        std::string status;
        int offset; // from the switch's bound
    };
    std::vector<Shop> shops;
    for (const std::string status : {"ready", "collected", "cancelled", "received"})
        for (const int total : {400, 3000})
            for (const int offset : {-40, -1, 0, 1, 40})
                shops.push_back({total, status, offset});
    shops.push_back({3000, "collected", 2600 - static_cast<int>(std::ceil(std::sqrt(300.0 * 3000)))});
    shops.push_back({200, "washing", 0});

    for (const auto& shop : shops) {
        const int bound = static_cast<int>(std::ceil(std::sqrt(300.0 * shop.total)));
        const int ofStatus = std::clamp(bound + shop.offset, 0, shop.total);
        SCOPED_TRACE(shop.status + " " + std::to_string(ofStatus) + " of " + std::to_string(shop.total));
        run([&](Connection& c) {
            generateShop(c, shop.total, shop.status, ofStatus);
            db::installStageCounts(c);
            return 0;
        });
        for (const int kept : {0, 1, 2}) {
            SCOPED_TRACE(kept == 0 ? "nothing kept" : kept == 1 ? "kept counts filled" : "window of collections filled");
            if (kept == 1)
                run([](Connection& c) { return db::fillStageCountsStep(c, 1'000'000); });
            if (kept == 2)
                run([](Connection& c) {
                    while (!db::checkStageCountsStep(c, 1'000'000).finished)
                        ;
                    return 0;
                });
            for (const std::optional<std::string> status :
                 {std::optional<std::string>(), std::optional<std::string>(shop.status),
                  std::optional<std::string>("washing"), std::optional<std::string>("cancelled")}) {
                SCOPED_TRACE(status.value_or("All"));
                const auto [got, plain] = run([&](Connection& c) { return std::pair{listed(c, status), plainList(c, status)}; });
                EXPECT_EQ(got, plain);
            }
        }
    }
}

// With the window of recent collections filled, the Collected chip follows the writes that
// bring orders into it and take them out: collections, undone collections, removals, a
// collection time changed, deletions, and so many of the newest undone that fewer than a list
// are left above its floor.
TEST_F(OrderCountsTest, TheCollectedChipFollowsWritesAfterItsWindowIsFilled)
{
    run([](Connection& c) {
        generateShop(c, 6000, "collected", 5000);
        db::installStageCounts(c);
        // Collections and undone ones on both sides of where the window's scan has reached.
        for (std::int64_t step = 1; !db::checkStageCountsStep(c, 700).finished; ++step)
            c.write("UPDATE orders SET status = CASE status WHEN 'collected' THEN 'ready' ELSE 'collected' END, "
                    "collected_at = ? + rowid WHERE rowid % 97 = ?",
                    {kT + step * 10'000, step % 97}, {"orders"});
        return 0;
    });
    const std::optional<std::string> collected(kCollectedStatus);
    struct Write {
        const char* name;
        const char* sql;
    };
    const std::vector<Write> writes = {
        {"older orders collected now", "UPDATE orders SET status = 'collected', collected_at = ? + rowid "
                                       "WHERE status = 'ready' AND rowid % 40 = 1"},
        {"the newest collections undone", "UPDATE orders SET status = 'ready' WHERE status = 'collected' "
                                          "AND collected_at > ? - 3000"},
        {"collected orders removed", "UPDATE orders SET deleted_at = ? WHERE status = 'collected' AND rowid % 7 = 2"},
        {"collection times moved back", "UPDATE orders SET collected_at = collected_at - ? WHERE status = 'collected' "
                                        "AND rowid % 5 = 0"},
        {"collected orders deleted", "DELETE FROM orders WHERE status = 'collected' AND rowid % 11 = 4 AND ? > 0"},
        {"most collections undone", "UPDATE orders SET status = 'washing' WHERE status = 'collected' AND rowid % 50 <> 0 "
                                    "AND ? > 0"},
        {"some collected again", "UPDATE orders SET status = 'collected', collected_at = ? + rowid % 1000 "
                                 "WHERE status = 'washing' AND rowid % 13 = 0"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        const auto [got, plain] = run([&](Connection& c) {
            c.write(w.sql, {kT}, {"orders"});
            return std::pair{listed(c, collected), plainList(c, collected)};
        });
        EXPECT_EQ(got, plain);
    }
}

class OrderCountsWatchTest : public ::testing::Test, public test::AppFixture {};

// A shop larger than one step of filling: the watch delivers nothing until the kept counts are
// filled, then the counts of the plain statement, and follows later writes from them.
TEST_F(OrderCountsWatchTest, DeliversOnceFilledThenFollowsWrites)
{
    const int total = static_cast<int>(db::kStageScanRows) * 2 + 100;
    query<int>([&](Connection& c) {
        generateShop(c, total, "ready", 5000);
        db::installStageCounts(c); // as the program's next start would find the file
        return 0;
    });
    std::vector<Counts> delivered;
    QObject context;
    auto watch = watchOrderCountsByStatus(database().db(), &context, [&](const Counts& counts) { delivered.push_back(counts); });
    ASSERT_TRUE(test::pumpUntil([&] { return !delivered.empty(); }, 60'000));
    const auto plain = query<Counts>([](Connection& c) { return plainCount(c); });
    EXPECT_EQ(delivered.front(), plain);
    EXPECT_EQ(query<std::optional<Counts>>([](Connection& c) { return db::keptStageCounts(c); }), plain);

    query<int>([](Connection& c) {
        c.write("UPDATE orders SET deleted_at = ? WHERE status = 'ready' AND rowid % 2 = 0", {kT}, {"orders"});
        return 0;
    });
    const auto plainAfter = query<Counts>([](Connection& c) { return plainCount(c); });
    ASSERT_NE(plainAfter, plain);
    ASSERT_TRUE(test::pumpUntil([&] { return delivered.back() == plainAfter; }));
    watch->stop();
}

} // namespace
} // namespace vp::orders
