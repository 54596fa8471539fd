/*
 * Exercises the receiving half of sync against real local databases: pulled rows are applied,
 * conflicts between local and pulled versions are settled, and the stored cursor moves on. Most
 * cases build sealed server rows, wrap them in a reply and hand that to applyPulledBatch, then
 * read the tables, the outbox, sync_known and the settings to see what was left behind. The engine
 * tests go one level higher and let SyncEngine fetch its replies from a loopback server, so the
 * cursor can be followed from one request to the next. The last tests cover loading credentials
 * from settings. Nearly every case gets a device of its own, because rows, cursor and known
 * versions would otherwise carry over and change the next result.
 */
#include "sync/sync_apply.h"
#include "sync/sync_engine.h"
#include "sync/sync_outbox.h"
#include "sync/sync_records.h"

#include "orders/order_details.h"
#include "orders/order_subtotal.h"
#include "support/console_capture.h"
#include "sync/stub_server.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::pullReply;
using test::serverRow;
using test::SyncDevice;

// Record columns such as created_at and updated_at hold seconds, while a row's envelope time u is
// in milliseconds. That is why u is written as kT * 1000 beside records stamped with plain kT.
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

// Applies one reply as the given device. since is the cursor the reply is taken to answer, so the
// reply's last position must lie above it; full switches off the skipping of the device's own
// rows.
PullStep applyBatch(SyncDevice& d, const Json& reply, std::int64_t since = 0, bool full = false)
{
    return d.run([&](sql::Connection& c) { return applyPulledBatch(c, d.credentials, reply, since, full); });
}

// Builds a customer with its nullable columns present as explicit nulls, so a case can replace a
// single column and leave the rest valid. Both times are in seconds. The phone text is fixed
// because a later test searches the console output for it.
Json customerRecord(const std::string& id, const std::string& name, std::int64_t updated)
{
    return {{"id", id},      {"created_at", updated}, {"updated_at", updated}, {"device_id", nullptr},
            {"branch_id", nullptr}, {"deleted_at", nullptr}, {"name", name}, {"phone", "234800"},
            {"email", nullptr}, {"address", nullptr},   {"notes", nullptr},    {"preferences", nullptr}};
}

// Moves every queued row of one device to another as one pulled batch.
int relay(SyncDevice& from, SyncDevice& to, std::int64_t firstS = 1)
{
    // The batch comes from the sender's outbox, so only rows whose writes were queued there can
    // travel.
    const PushBatch batch = from.run([&](sql::Connection& c) { return readPushBatch(c, from.credentials); });
    std::vector<Json> rows;
    std::int64_t s = firstS;
    for (const auto& item : batch.items) {
        // The pushed item is reused as the pulled row without opening or resealing it. Only the
        // outer members change: b goes, and the position s and the sending device by are added.
        Json row = item;
        row.erase("b");
        // Positions count up from firstS in batch order. Five rows from firstS = 1 get 1 to 5, and
        // the receiver's cursor must then end at 5.
        row["s"] = s++;
        row["by"] = from.credentials.device;
        rows.push_back(row);
    }
    // The sender commits its push before the receiver applies the rows, the same order as a push
    // that finishes before another device pulls.
    from.run([&](sql::Connection& c) { return commitPushBatch(c, from.credentials, batch, Json::object()); });
    // The cursor passed is one below the first position, which keeps even a batch of a single row
    // above it. A last position equal to the cursor would be refused.
    return applyBatch(to, pullReply(rows), firstS - 1).applied;
}

// Carries a customer, an order, two items and a payment from one device to the other and compares
// them column by column. The receiver must end with the same rows, its own computed totals and an
// empty outbox; queued copies would be sent round again.
TEST(PullApply, RowsMoveBetweenTwoDevicesWithoutBeingQueuedBack)
{
    SyncDevice a("dev-a");
    SyncDevice b("dev-b");
    a.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "2348000000001", kT);
        test::addOrder(c, "o1", "1", "c1", kT, 100);
        test::addItem(c, "i1", "o1", 1000, 2, std::nullopt, kT);
        test::addItem(c, "i2", "o1", 1, 1, 2.5, kT);
        test::addPayment(c, "p1", "o1", 700, kT);
        return 0;
    });
    // One customer, one order, two items and one payment make five rows, and each must count as
    // applied.
    EXPECT_EQ(relay(a, b), 5);
    for (const char* table : {"customers", "orders", "order_items", "payments"}) {
        SCOPED_TRACE(table);
        const auto ids = a.run([&](sql::Connection& c) {
            std::vector<std::string> out;
            for (const auto& r : c.query(std::string("SELECT id FROM ") + table + " ORDER BY id"))
                out.push_back(r.text(0));
            return out;
        });
        for (const auto& id : ids) {
            // Whole records are compared rather than chosen columns, so a column lost or altered
            // on the way shows up without being named here.
            Json mine = a.run([&](sql::Connection& c) { return test::recordOf(c, table, id); });
            Json theirs = b.run([&](sql::Connection& c) { return test::recordOf(c, table, id); });
            // Each device computes the totals from the rows it holds (checked below).
            for (const char* computed : {"paid", "subtotal", "total"}) {
                mine.erase(computed);
                theirs.erase(computed);
            }
            EXPECT_EQ(mine, theirs) << id;
        }
    }
    // Totals come from the rows: 2000 + 3 (2.5 rounds up) - 100 discount; paid 700.
    EXPECT_EQ(b.count("SELECT subtotal FROM orders WHERE id = 'o1'"), 2003);
    EXPECT_EQ(b.count("SELECT total FROM orders WHERE id = 'o1'"), 1903);
    EXPECT_EQ(b.count("SELECT paid FROM orders WHERE id = 'o1'"), 700);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_outbox"), 0) << "applied rows are not sent back";
    // Each applied row leaves its version in sync_known, which later lets the device recognise a
    // row it already holds.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_known"), 5);
    // The applying flag and foreign key enforcement are both checked after the batch, since a
    // state left switched over would affect the device's ordinary writes that follow.
    EXPECT_EQ(b.count("SELECT applying FROM sync_state"), 0);
    EXPECT_EQ(b.count("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), "5");
}

// A row is skipped as the device's own only when three things hold together: by names this device,
// sync_known has the same u, and the pull is not full. Each later case breaks one of them and must
// apply the row.
TEST(PullApply, OwnRowsAlreadyHereAreSkippedUnlessThePullIsFull)
{
    struct Case {
        const char* name;
        std::string by;
        std::optional<std::int64_t> knownU; // what this device last sent for the row
        bool full;
        bool applied;
    };
    const Case cases[] = {
        {"own row as sent", "dev-a", kT * 1000, false, false},
        {"own row in a full pull", "dev-a", kT * 1000, true, true},
        // The server kept this version over a later push of this device that it refused.
        {"own row kept over a refused push", "dev-a", kT * 1000 - 5000, false, true},
        {"own row never recorded as sent", "dev-a", std::nullopt, false, true},
        {"another device's row", "dev-b", kT * 1000, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice a("dev-a");
        a.run([&](sql::Connection& c) {
            // Only the known version is planted, not the customer itself. The customers table
            // therefore stays empty when the row is skipped, which makes a skip visible in the
            // count below.
            if (k.knownU)
                c.execute("INSERT INTO sync_known (tbl, row_id, u) VALUES ('customers', 'c1', ?)", {*k.knownU});
            return 0;
        });
        const Json reply = pullReply({serverRow("customers", "c1", kT * 1000, customerRecord("c1", "Ada", kT), 1, k.by)});
        EXPECT_EQ(applyBatch(a, reply, 0, k.full).applied, k.applied ? 1 : 0);
        EXPECT_EQ(a.count("SELECT COUNT(*) FROM customers"), k.applied ? 1 : 0);
    }
}

// The local customer is stamped kT seconds, which compares as kT * 1000 milliseconds. A pulled u
// of kT * 1000 - 1 loses by one millisecond, while kT * 1000 itself wins the tie.
TEST(PullApply, TheNewerVersionWinsAndEqualTimesGoToThePulledRow)
{
    struct Case {
        const char* name;
        std::int64_t u;
        bool applied;
    };
    const Case cases[] = {
        {"equal time overwrites", kT * 1000, true},
        {"one millisecond older is ignored", kT * 1000 - 1, false},
        {"newer overwrites", kT * 1000 + 1, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice b("dev-b");
        b.run([](sql::Connection& c) {
            test::addCustomer(c, "c1", "Local", "1", kT);
            return 0;
        });
        const auto step = applyBatch(b, pullReply({serverRow("customers", "c1", k.u, customerRecord("c1", "Pulled", kT), 7, "dev-a")}));
        EXPECT_EQ(step.applied, k.applied ? 1 : 0);
        EXPECT_EQ(b.text("SELECT name FROM customers WHERE id = 'c1'"), k.applied ? "Pulled" : "Local");
        // An ignored row must not be recorded as known, because this device does not hold that
        // version.
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_known WHERE row_id = 'c1'"), k.applied ? 1 : 0);
        // The cursor moves to 7 even when the row lost. The row has been dealt with, and a cursor
        // that waited for it would fetch it again on each pull.
        EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), "7");
    }
}

// A setting's local time is taken from its queued outbox entry. With a change queued at 5000, a
// pulled u of 4999 loses and 5000 wins; with nothing queued, even a u of 10 is written. Keys that
// belong to one device are refused whatever their time.
TEST(PullApply, SettingsFollowTheirUnsentLocalChangeAndOnlyShopWideKeys)
{
    struct Case {
        const char* name;
        std::string key;
        std::int64_t localChange; // 0: none queued
        std::int64_t u;
        bool written;
    };
    const Case cases[] = {
        {"a later local change wins", "shop_name", 5000, 4999, false},
        {"an equal local change loses", "shop_name", 5000, 5000, true},
        {"no local change", "shop_name", 0, 10, true},
        {"the cursor is the device's own", "sync_cursor", 0, 10, false},
        {"a printer is the device's own", "win_printer_receipts", 0, 10, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice b("dev-b");
        b.run([&](sql::Connection& c) {
            // Zero stands for no queued change, so no outbox row is planted and the pulled value
            // has nothing to compete with.
            if (k.localChange)
                c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('settings', ?, ?)",
                          {k.key, k.localChange});
            return 0;
        });
        const Json record = {{"key", k.key}, {"value", "999"}};
        const auto step = applyBatch(b, pullReply({serverRow("settings", k.key, k.u, record, 20, "dev-a")}));
        EXPECT_EQ(step.applied, k.written ? 1 : 0);
        const auto value = b.run([&](sql::Connection& c) { return db::readSetting(c, k.key); });
        // This key needs its own check because applying the batch writes it anyway. It must read
        // 20, the row's position, and not the 999 carried in the record; a plain test for absence
        // would fail here.
        if (k.key == "sync_cursor")
            EXPECT_EQ(value, "20") << "only the batch's position is stored";
        else
            EXPECT_EQ(value == std::optional<std::string>("999"), k.written);
    }
}

// Two devices can price the same garment type and service under different ids. The pulled price is
// then folded into the local row instead of being inserted beside it: the later time decides the
// amounts, and at equal times the greater id does.
TEST(PullApply, APriceForAnItemAndServicePricedHereMergesIntoTheLocalPrice)
{
    struct Case {
        const char* name;
        std::int64_t u;
        std::string pulledId;
        bool takesPulled;
    };
    const Case cases[] = {
        {"older keeps the local price", kT * 1000 - 1000, "p-z", false},
        {"newer gives the local price the pulled amounts", kT * 1000 + 1000, "p-a", true},
        {"equal time: the greater pulled id wins", kT * 1000, "p-z", true},
        {"equal time: the greater local id wins", kT * 1000, "p-a", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice b("dev-b");
        const auto [gt, svc] = b.run([](sql::Connection& c) {
            // A price that the new database already holds supplies a valid garment type and
            // service pair, so the pulled record is sure to collide with it.
            const auto r = c.query("SELECT garment_type_id, service_id FROM prices ORDER BY id LIMIT 1");
            // The id p-m sorts between p-a and p-z, so the tie can be tried both ways: p-z beats
            // it and p-a does not. created_at is set to 5 so that it can be told from the pulled
            // record's 1.
            c.execute("UPDATE prices SET id = 'p-m', normal = 100, express = 150, created_at = 5, updated_at = ? "
                      "WHERE garment_type_id = ? AND service_id = ?",
                      {kT, r[0].text(0), r[0].text(1)});
            return std::make_pair(r[0].text(0), r[0].text(1));
        });
        const Json record = {{"id", k.pulledId}, {"created_at", 1}, {"updated_at", k.u / 1000}, {"device_id", "dev-a"},
                             {"branch_id", nullptr}, {"deleted_at", nullptr}, {"garment_type_id", gt},
                             {"service_id", svc}, {"normal", 300}, {"express", 450}};
        const auto step = applyBatch(b, pullReply({serverRow("prices", k.pulledId, k.u, record, 3, "dev-a")}));
        // The row counts as applied even where the local amounts are kept, because it was merged
        // and not ignored.
        EXPECT_EQ(step.applied, 1);
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM prices WHERE id = ?", {k.pulledId}), 0);
        EXPECT_EQ(b.count("SELECT normal FROM prices WHERE id = 'p-m'"), k.takesPulled ? 300 : 100);
        EXPECT_EQ(b.count("SELECT express FROM prices WHERE id = 'p-m'"), k.takesPulled ? 450 : 150);
        EXPECT_EQ(b.count("SELECT created_at FROM prices WHERE id = 'p-m'"), 5) << "the local row keeps its start";
        // Even when the pulled amounts win, the sender's device id is not copied onto the local
        // row.
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM prices WHERE device_id = 'dev-a'"), 0);
        // The version is recorded under the pulled id, although no price with that id exists here.
        EXPECT_EQ(b.count("SELECT u FROM sync_known WHERE tbl = 'prices' AND row_id = ?", {k.pulledId}), k.u);
    }
}

// A payment arriving alone must still bring its order up to date: paid goes from nothing to 400 in
// the same apply, while the total stays at 1000 because the lines did not change.
TEST(PullApply, APulledPaymentUpdatesItsOrderInTheSameBatchAndIsNotQueued)
{
    SyncDevice b("dev-b");
    b.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "1", kT);
        test::addOrder(c, "o1", "1", "c1", kT);
        test::addItem(c, "i1", "o1", 500, 2, std::nullopt, kT);
        // The stored totals are set to what the item gives, 500 x 2 = 1000, so the later check on
        // the total shows that recomputing agrees with it.
        c.execute("UPDATE orders SET subtotal = 1000, total = 1000 WHERE id = 'o1'");
        // The setup writes have queued rows of their own. Clearing them first means that a count
        // of zero at the end speaks only for the pulled payment and the order update it caused.
        c.execute("DELETE FROM sync_outbox");
        return 0;
    });
    const Json payment = {{"id", "p9"}, {"created_at", kT}, {"updated_at", kT}, {"device_id", "dev-a"},
                          {"branch_id", nullptr}, {"deleted_at", nullptr}, {"order_id", "o1"}, {"method", "cash"},
                          {"amount", 400}, {"note", nullptr}, {"received_by", nullptr}, {"reverses_id", nullptr}};
    EXPECT_EQ(applyBatch(b, pullReply({serverRow("payments", "p9", kT * 1000, payment, 1, "dev-a")})).applied, 1);
    EXPECT_EQ(b.count("SELECT paid FROM orders WHERE id = 'o1'"), 400);
    EXPECT_EQ(b.count("SELECT total FROM orders WHERE id = 'o1'"), 1000);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

TEST(RecomputeOrderTotals, AgreesWithTheOrderModelAtHalves)
{
    struct Line {
        std::int64_t unitPrice;
        std::int64_t qty;
        std::optional<double> weight;
    };
    const std::vector<std::vector<Line>> orders = {
        {{1, 1, 2.5}},                 // 2.5 rounds away from zero
        {{333, 1, 0.75}, {5, 3, {}}},  // 249.75 and 15
        {{-1, 1, 2.5}},                // a negative half
        {{1001, 1, 0.5}},              // 500.5
        {{7, 1, 0.35}, {3, 1, 1.5}},   // 2.45 and 4.5
    };
    SyncDevice b("dev-b");
    std::set<std::string> ids;
    b.run([&](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "1", kT);
        for (std::size_t o = 0; o < orders.size(); ++o) {
            const std::string id = "o" + std::to_string(o);
            // The last argument gives each order a discount of 1, so subtotal and total differ and
            // cannot be mistaken for each other.
            test::addOrder(c, id, id, "c1", kT, 1);
            for (std::size_t l = 0; l < orders[o].size(); ++l)
                test::addItem(c, id + "-" + std::to_string(l), id, orders[o][l].unitPrice, orders[o][l].qty,
                              orders[o][l].weight, kT);
            ids.insert(id);
        }
        // A deleted line counts for nothing.
        test::addItem(c, "o0-x", "o0", 999, 1, std::nullopt, kT);
        c.execute("UPDATE order_items SET deleted_at = ? WHERE id = 'o0-x'", {kT});
        // All orders are recomputed in one call, so lines leaking from one order into another
        // would also show up as a wrong sum.
        orders::recomputeOrderTotals(c, ids);
        return 0;
    });
    for (std::size_t o = 0; o < orders.size(); ++o) {
        std::int64_t expected = 0;
        for (const auto& l : orders[o])
            expected += orders::lineAmount(l.unitPrice, l.qty, l.weight);
        const std::string id = "o" + std::to_string(o);
        EXPECT_EQ(b.count("SELECT subtotal FROM orders WHERE id = ?", {id}), expected) << id;
        // The total never goes below zero. The order with a unit price of -1 has a negative
        // subtotal, so its total is 0 and not the subtotal less 1.
        EXPECT_EQ(b.count("SELECT total FROM orders WHERE id = ?", {id}), std::max<std::int64_t>(expected - 1, 0)) << id;
    }
}

// This device deleted a garment type at kT - 100, and another device then changed one of its
// prices at kT. Applying the price must restore the type, log the conflict once and queue the
// restored type, while the price itself is not sent back.
TEST(PullApply, AGarmentTypeDeletedHereButRepricedElsewhereComesBackOnce)
{
    SyncDevice b("dev-b");
    const auto [gt, price] = b.run([](sql::Connection& c) {
        const auto r = c.query("SELECT garment_type_id, id FROM prices ORDER BY id LIMIT 1");
        c.execute("UPDATE garment_types SET deleted_at = ?, updated_at = ? WHERE id = ?", {kT - 100, kT - 100, r[0].text(0)});
        // Marking the type deleted queued a row for it. Without this clearing, the check for one
        // queued garment type could pass on the deletion alone.
        c.execute("DELETE FROM sync_outbox");
        return std::make_pair(r[0].text(0), r[0].text(1));
    });
    // The pulled record starts as a copy of the local price, so it differs only in the normal
    // amount and the later time.
    Json record = b.run([&](sql::Connection& c) { return test::recordOf(c, "prices", price); });
    record["normal"] = 777;
    record["updated_at"] = kT;
    EXPECT_EQ(applyBatch(b, pullReply({serverRow("prices", price, kT * 1000, record, 1, "dev-a")})).applied, 1);
    EXPECT_EQ(b.count("SELECT deleted_at IS NULL FROM garment_types WHERE id = ?", {gt}), 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM activity_log WHERE action = 'sync_conflict' AND details LIKE 'Kept %'"), 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'garment_types' AND row_id = ?", {gt}), 1)
        << "bringing it back is sent to the others";
    // Only the restored type is a change made here; the price came from the server and must not be
    // queued.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'prices'"), 0);
}

// Eight bad entries sit between two good ones, each broken in its own way. They must be passed
// over without an error, since one that stopped the batch would block every row after it.
TEST(PullApply, UnreadableRowsAreSkippedAndTheCursorEndsAtTheLastRow)
{
    SyncDevice b("dev-b");
    Json broken = serverRow("customers", "c2", kT * 1000, customerRecord("c2", "Two", kT), 2, "dev-a");
    // Cutting the sealed text to 50 characters leaves the envelope well formed but its content
    // impossible to open.
    broken["d"] = broken["d"].get<std::string>().substr(0, 50);
    Json movedEnvelope = serverRow("customers", "c3", kT * 1000, customerRecord("c3", "Three", kT), 3, "dev-a");
    movedEnvelope["id"] = "c4"; // sealed for c3
    // Here the sealing matches the envelope, but the record inside names c6 while the envelope
    // says c5. Neither customer may be written.
    Json ownKeyDiffers = serverRow("customers", "c5", kT * 1000, customerRecord("c6", "Six", kT), 4, "dev-a");
    Json noTextId = serverRow("customers", "c7", kT * 1000, customerRecord("c7", "Seven", kT), 5, "dev-a");
    noTextId["id"] = 7;
    Json textU = serverRow("customers", "c8", kT * 1000, customerRecord("c8", "Eight", kT), 6, "dev-a");
    textU["u"] = "1765000000000";
    Json unknownTable = serverRow("order_drafts", "x", kT * 1000, Json{{"id", "x"}}, 7, "dev-a");
    Json notAnObject = serverRow("customers", "c9", kT * 1000, Json::array({1, 2}), 8, "dev-a");
    const Json reply = pullReply({serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 1, "dev-a"),
                                  broken, movedEnvelope, ownKeyDiffers, noTextId, textU, unknownTable, notAnObject,
                                  Json("not a row"),
                                  serverRow("customers", "c10", kT * 1000, customerRecord("c10", "Ten", kT), 9, "dev-a")});
    EXPECT_EQ(applyBatch(b, reply).applied, 2);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers"), 2);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers WHERE id IN ('c1', 'c10')"), 2);
    // The cursor takes the position of the last entry, 9, and does not stop at the last good row
    // before the bad ones.
    EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), "9");
}

// These rows open correctly but hold a value their column cannot take. Unlike a failure of the
// database itself, this costs only the one row: its neighbours are stored and the batch goes
// through.
TEST(PullApply, AValueOfTheWrongKindFailsOnlyItsRow)
{
    struct Case {
        const char* name;
        const char* column;
        Json value;
    };
    const Case cases[] = {
        {"an array", "name", Json::array({"A"})},
        {"an object", "phone", Json{{"x", 1}}},
        {"a number for text", "name", 12},
        {"text for a time", "updated_at", "yesterday"},
        {"a fraction for a time", "created_at", 1.5},
        {"a null where one is required", "name", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice b("dev-b");
        Json bad = customerRecord("c2", "Two", kT);
        bad[k.column] = k.value;
        // The bad row stands between two good ones, so c3 being stored shows that applying went on
        // after the failure and c1 shows that earlier work was kept.
        const Json reply = pullReply({serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 1, "dev-a"),
                                      serverRow("customers", "c2", kT * 1000, bad, 2, "dev-a"),
                                      serverRow("customers", "c3", kT * 1000, customerRecord("c3", "Three", kT), 3, "dev-a")});
        // The capture has to be in place before the batch is applied, because the line about the
        // failed row is written during that call.
        test::ConsoleCapture console;
        EXPECT_EQ(applyBatch(b, reply).applied, 2);
        // One line names the row; none holds its values or the key.
        int named = 0;
        for (const auto& line : console.lines()) {
            named += line.find("[sync apply customers/c2]") != std::string::npos;
            EXPECT_EQ(line.find("Two"), std::string::npos) << line;
            EXPECT_EQ(line.find("234800"), std::string::npos) << line;
            EXPECT_EQ(line.find(crypto::encodeBase64UrlNoPad(test::kShopKey)), std::string::npos) << line;
        }
        EXPECT_EQ(named, 1);
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers WHERE id = 'c2'"), 0);
        // A failed row must not be recorded as known, or the device would claim a version it never
        // stored.
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_known WHERE row_id = 'c2'"), 0);
        EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers"), 2);
    }
}

// A full disk is not the fault of one row, so the error must leave applyPulledBatch and undo
// everything, the cursor included. The next pull then starts from the same place and receives the
// same rows.
TEST(PullApply, AnyOtherFailureRollsTheWholeBatchBack)
{
    SyncDevice b("dev-b");
    b.run([](sql::Connection& c) {
        // The hook makes the customer insert fail as SQLite does when the disk is full, code 13.
        // The order's insert does not match the text and goes through.
        c.setStatementHook([](std::string_view sqlText) {
            if (sqlText.find("INSERT INTO \"customers\"") != std::string_view::npos)
                throw sql::SqlError(13, "database or disk is full");
        });
        return 0;
    });
    // The order is placed ahead of its customer, so there is work to roll back when the customer
    // fails, and the order refers to a customer that is not there yet.
    const Json reply = pullReply({serverRow("orders", "o1", kT * 1000,
                                            Json{{"id", "o1"}, {"number", "1"}, {"customer_id", "c1"}, {"due_at", kT},
                                                 {"received_at", kT}, {"created_at", kT}, {"updated_at", kT},
                                                 {"subtotal", 0}, {"total", 0}},
                                            1, "dev-a"),
                                  serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 2, "dev-a")});
    EXPECT_THROW(applyBatch(b, reply), sql::SqlError);
    b.run([](sql::Connection& c) {
        // The hook must be removed before the batch is tried again, or the customer insert would
        // fail a second time.
        c.setStatementHook({});
        return 0;
    });
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM orders"), 0) << "the order went with the batch";
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM sync_known"), 0);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM settings WHERE key = 'sync_cursor'"), 0);
    EXPECT_EQ(b.count("SELECT applying FROM sync_state"), 0);
    EXPECT_EQ(b.count("PRAGMA foreign_keys"), 1) << "foreign keys are on again after the failure";

    // The same batch applies in full next time, the item before its order included.
    EXPECT_EQ(applyBatch(b, reply).applied, 2);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM orders"), 1);
    EXPECT_EQ(b.count("PRAGMA foreign_keys"), 1);
}

// Positions do not promise that a parent row comes first. An item whose order has not arrived is
// stored as it is, and working out totals for an order that is missing must not fail the batch.
TEST(PullApply, AnItemBeforeItsOrderIsKept)
{
    SyncDevice b("dev-b");
    const Json item = {{"id", "i1"}, {"created_at", kT}, {"updated_at", kT}, {"order_id", "o-later"},
                       {"item_name", "Shirt"}, {"service_name", "Wash"}, {"qty", 2}, {"unit_price", 300},
                       {"weight_kg", nullptr}, {"tag_no", "1"}};
    EXPECT_EQ(applyBatch(b, pullReply({serverRow("order_items", "i1", kT * 1000, item, 1, "dev-a")})).applied, 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM order_items"), 1);
}

// With the cursor at 10, positions 11 and "11" are taken, while 10, 9, -11, 11.5 and unreadable or
// absent ones are refused. A position that does not pass the cursor would make the next request
// ask for the same rows again.
TEST(PullBatch, TheLastPositionMustBeAWholeNumberAboveTheCursor)
{
    struct Case {
        const char* name;
        Json s;
        bool ok;
    };
    const Case cases[] = {
        {"a text number above", "11", true},    {"a number above", 11, true},     {"equal", "10", false},
        {"below", 9, false},                    {"not a number", "abc", false},   {"negative", -11, false},
        {"a fraction", 11.5, false},            {"absent", nullptr, false},       {"blank", "", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice b("dev-b");
        Json row = serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 0, "dev-a");
        // A null in the table of cases means that the member is left out altogether, not sent as
        // null.
        if (k.s.is_null())
            row.erase("s");
        else
            row["s"] = k.s;
        if (k.ok) {
            EXPECT_EQ(applyBatch(b, pullReply({row}), 10).applied, 1);
            EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), "11");
        } else {
            // A try block is used in place of EXPECT_THROW so that the error's message can be
            // checked as well; it must not be empty.
            try {
                applyBatch(b, pullReply({row}), 10);
                ADD_FAILURE() << "the batch was taken";
            } catch (const SyncError& e) {
                EXPECT_FALSE(e.message().empty());
            }
            // The refusal comes with nothing stored: neither the otherwise valid customer nor a
            // cursor.
            EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers"), 0);
            EXPECT_EQ(b.count("SELECT COUNT(*) FROM settings WHERE key = 'sync_cursor'"), 0);
        }
    }
}

// A rows member that is text counts as no rows, which ends the pull even though more is true. In
// the same way the text "true" is not taken as a boolean, so more reads as false while the row is
// still applied.
TEST(PullBatch, ReplyMembersOfTheWrongKindReadAsAbsent)
{
    SyncDevice b("dev-b");
    EXPECT_TRUE(applyBatch(b, Json{{"rows", "many"}, {"more", true}}).ended);
    EXPECT_TRUE(applyBatch(b, Json{{"more", true}}).ended);
    Json reply = pullReply({serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 1, "dev-a")});
    reply["more"] = "true";
    const PullStep step = applyBatch(b, reply);
    EXPECT_EQ(step.applied, 1);
    EXPECT_FALSE(step.more);
}

// applyPulledRows takes records that are already opened, so no server is needed. Listeners must
// get one notice for the whole batch, not one for each row.
TEST(PullEngine, AnAppliedBatchTellsEveryTableOnce)
{
    SyncDevice b("dev-b");
    std::vector<sql::TableSet> notices;
    QObject context;
    b.fx.db().db().listen(&context, {}, [&](const sql::TableSet& tables) { notices.push_back(tables); });
    SyncEngine engine(b.fx.db(), SyncClient(QStringLiteral("http://127.0.0.1:9")));
    std::vector<PulledRow> rows{PulledRow{"customers", "c1", kT * 1000, customerRecord("c1", "One", kT), "dev-a"},
                                PulledRow{"customers", "c2", kT * 1000, customerRecord("c2", "Two", kT), "dev-a"},
                                // A record of another row under this one's key is not written.
                                PulledRow{"customers", "c3", kT * 1000, customerRecord("c4", "Four", kT), "dev-a"}};
    EXPECT_EQ(test::await(engine.applyPulledRows(rows)), 2);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers WHERE id IN ('c3', 'c4')"), 0);
    ASSERT_TRUE(test::pumpUntil([&] { return !notices.empty(); }));
    // The first notice has arrived by now. Running the event loop once more gives a second one the
    // chance to turn up before they are counted.
    test::pumpEvents();
    ASSERT_EQ(notices.size(), 1u);
    // Only customers changed, yet the notice must name every table, so whoever listens for any of
    // them is told to read again.
    for (const sql::TableDef* t : db::allTables())
        EXPECT_TRUE(std::find(notices[0].begin(), notices[0].end(), t->name) != notices[0].end()) << t->name;
}

// ---- The engine against a loopback stub ----

TEST(PullEngine, FollowsMoreAndSendsTheCursorBack)
{
    // Follows one pull over two replies and then starts a second one. The position of the last row
    // in each reply, 4 and then 9, must come back as since in the following request, first within
    // the pull and then from the stored setting.
    SyncDevice b("dev-b");
    std::vector<Json> replies = {
        pullReply({serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 4, "dev-b")}, true),
        pullReply({serverRow("customers", "c2", kT * 1000, customerRecord("c2", "Two", kT), 9, "dev-a")}, false),
    };
    std::size_t next = 0;
    test::StubServer stub([&](const test::StubRequest&) {
        // Replies are handed out in order, and an empty one is given once they run out. The list
        // is captured by reference, so a reply added later in the test is the next to be served.
        return test::StubReply{200, next < replies.size() ? replies[next++].dump() : pullReply({}).dump()};
    });
    SyncEngine engine(b.fx.db(), SyncClient(stub.baseUrl()));
    // The cursor is 0: a full pull takes this device's own row too.
    EXPECT_EQ(test::await(engine.pullChanges(b.credentials)), 2);
    ASSERT_EQ(stub.requests().size(), 2u);
    EXPECT_EQ(stub.requests()[0].query, "limit=500&since=0");
    EXPECT_EQ(stub.requests()[1].query, "limit=500&since=4");
    EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), "9");

    // Later pulls skip this device's own rows that it holds as sent.
    b.run([](sql::Connection& c) {
        // The planted version equals the u of the row served next. With the cursor no longer 0,
        // that row is skipped as the device's own.
        c.execute("INSERT INTO sync_known (tbl, row_id, u) VALUES ('customers', 'c3', ?)", {kT * 1000});
        return 0;
    });
    replies.push_back(pullReply({serverRow("customers", "c3", kT * 1000, customerRecord("c3", "Three", kT), 12, "dev-b")}));
    EXPECT_EQ(test::await(engine.pullChanges(b.credentials)), 0);
    EXPECT_EQ(stub.requests().back().query, "limit=500&since=9");
    // The cursor moves to 12 although nothing was applied, so a reply made up only of skipped rows
    // still counts as progress.
    EXPECT_EQ(b.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), "12");
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM customers WHERE id = 'c3'"), 0);
}

// The stub always answers with position 4 and more set, while the stored cursor is already 4.
// Without the check on the position the engine would ask without end; it must throw after the
// first request.
TEST(PullEngine, ARepeatedPositionEndsThePullInsteadOfLooping)
{
    SyncDevice b("dev-b");
    b.run([](sql::Connection& c) {
        db::writeSetting(c, "sync_cursor", "4");
        return 0;
    });
    test::StubServer stub([&](const test::StubRequest&) {
        return test::StubReply{
            200, pullReply({serverRow("customers", "c1", kT * 1000, customerRecord("c1", "One", kT), 4, "dev-a")}, true).dump()};
    });
    SyncEngine engine(b.fx.db(), SyncClient(stub.baseUrl()));
    EXPECT_THROW(test::await(engine.pullChanges(b.credentials)), SyncError);
    EXPECT_EQ(stub.requests().size(), 1u);
}

// Settings lead to one of three results: credentials, none at all, or a SyncError. A blank shop
// means the device has not joined and gives none, while a key that cannot be decoded or has the
// wrong length is an error, so damage is not mistaken for sync being off.
TEST(SyncCredentialsLoad, ReadsTheSettingsAndRefusesADamagedKey)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        bool loaded;
        int index;
        bool damaged;
        std::string deviceSecret = "own";
    };
    const std::string goodKey = crypto::encodeBase64UrlNoPad(test::kShopKey);
    // The device secret is kept as the last pair because one case removes it with pop_back.
    const auto base = [&](std::string index, std::string key, std::string shop = "s1") {
        return std::vector<std::pair<std::string, std::string>>{{"sync_shop", shop},   {"sync_secret", "x"},
                                                                {"sync_key", key},     {"sync_device", "d"},
                                                                {"sync_index", index}, {"sync_device_secret", "own"}};
    };
    // Credentials stored before devices had secrets of their own still load (sync stays on);
    // the server turns the device away until it joins again.
    auto withoutDeviceSecret = base("2", goodKey);
    withoutDeviceSecret.pop_back();
    // An index that is blank or not a number falls back to 1 and does not stop the load. Base64
    // padding on the key is accepted and must give the same key bytes.
    const Case cases[] = {
        {"index 2", base("2", goodKey), true, 2, false},
        {"blank index", base("", goodKey), true, 1, false},
        {"index abc", base("abc", goodKey), true, 1, false},
        {"padded key", base("3", goodKey + "="), true, 3, false},
        {"blank shop", base("2", goodKey, ""), false, 0, false},
        {"key of 16 bytes", base("2", crypto::encodeBase64UrlNoPad(std::string(16, 'k'))), false, 0, true},
        {"key not Base64", base("2", "%%%"), false, 0, true},
        {"no device secret stored", withoutDeviceSecret, true, 2, false, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::DatabaseFixture fx;
        fx.run([&](sql::Connection& c) {
            db::writeSettings(c, k.settings);
            return 0;
        });
        // Loading throws in these cases, so there are no credentials to compare and the loop moves
        // on.
        if (k.damaged) {
            EXPECT_THROW(fx.run([](sql::Connection& c) { return loadCredentials(c); }), SyncError);
            continue;
        }
        const auto creds = fx.run([](sql::Connection& c) { return loadCredentials(c); });
        ASSERT_EQ(creds.has_value(), k.loaded);
        if (creds) {
            EXPECT_EQ(creds->index, k.index);
            EXPECT_EQ(creds->key, test::kShopKey);
            EXPECT_EQ(creds->deviceSecret, k.deviceSecret);
        }
    }
    // A database with none of these settings gives no credentials and no error, the ordinary state
    // of a device that never joined.
    test::DatabaseFixture none;
    EXPECT_FALSE(none.run([](sql::Connection& c) { return loadCredentials(c); }).has_value());
}

// The device's own secret is its alone: writing it while sync is on queues nothing for the
// other devices.
TEST(SyncCredentialsLoad, TheDeviceSecretStaysOnTheDevice)
{
    EXPECT_EQ(std::string(kDeviceSecretKey), "sync_device_secret");
    // The list of shop-wide keys decides which settings are shared, so the secret must be missing
    // from it as well as from the outbox checked below.
    const auto& shopWide = db::syncedSettingKeys();
    EXPECT_EQ(std::find(shopWide.begin(), shopWide.end(), kDeviceSecretKey), shopWide.end());

    test::SyncDevice device("dev-a");
    device.run([](sql::Connection& c) {
        db::writeSetting(c, kDeviceSecretKey, "own");
        db::writeSetting(c, "shop_name", "Clean Co");
        return 0;
    });
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'settings' AND row_id = ?", {kDeviceSecretKey}),
              0);
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'settings' AND row_id = 'shop_name'"), 1)
        << "the triggers are on, so the check above can fail";
}

} // namespace
