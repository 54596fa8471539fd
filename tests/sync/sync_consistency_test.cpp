/*
 * Checks how a device compares its row counts with the server's, and how it repairs the difference
 * in both directions. The first tests call compareAndRequeue directly on a local database:
 * markAllKnown puts the device in step, countsOf builds the server's reply, and rows written while
 * sync_state is disabled play the changes that were never sent. The engine tests run
 * checkConsistency against a StubServer and look at the requests it makes, which come in the order
 * counts, pull, push.
 */
#include "sync/sync_engine.h"
#include "sync/sync_consistency.h"
#include "sync/sync_records.h"

#include "database/sync_capture.h"
#include "sync/stub_server.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

// The fixture's clock is in milliseconds, while the rows here carry seconds.
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

// Every row the device holds counts as sent, as on a device that is in step with its shop.
void markAllKnown(sql::Connection& c)
{
    for (const auto& t : db::syncedTableKeys()) {
        if (std::string(t.table) == "settings")
            continue;
        c.execute(std::string("INSERT OR REPLACE INTO sync_known (tbl, row_id, u) SELECT '") + t.table + "', id, 1 FROM " +
                  t.table);
    }
    // Rows written during setup may be queued already. The tests expect the outbox to hold just
    // what the repair puts there.
    c.execute("DELETE FROM sync_outbox");
}

// The server's counts for a device's own tables, with changes.
Json countsOf(sql::Connection& c, const std::map<std::string, std::int64_t>& extra = {})
{
    Json counts = Json::object();
    for (const auto& t : db::syncedTableKeys()) {
        const std::string name = t.table;
        if (name == "settings")
            continue;
        counts[name] = c.query("SELECT COUNT(*) FROM " + name)[0].integer(0);
    }
    // The change may be negative, for a server that holds fewer rows. A name must be one of the
    // tables counted above, since the change is added to that entry.
    for (const auto& [name, n] : extra)
        counts[name] = counts[name].get<std::int64_t>() + n;
    return Json{{"counts", counts}};
}

TEST(ConsistencyRepair, CountsAndRequeuesWhatSlippedPast)
{
    // serverExtra is added to the counts taken before the offline writes, so the expected missing
    // number is the server's count minus the local count after those writes, and never below 0.
    // For "both", N customers in step give N + 7 on the server against N + 5 here, which leaves 2
    // missing and 5 to send.
    struct Case {
        const char* name;
        std::map<std::string, std::int64_t> serverExtra;
        int writtenWhileOff;
        int activityWhileOff;
        std::int64_t missing;
        std::int64_t requeued;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"in step", {}, 0, 0, 0, 0, std::nullopt},
        {"three customers missing", {{"customers", 3}}, 0, 0, 3, 0, "fetched 3 missing records"},
        {"one missing", {{"orders", 1}}, 0, 0, 1, 0, "fetched 1 missing record"},
        {"more here than there is no gap", {{"customers", -2}}, 0, 0, 0, 0, std::nullopt},
        {"five never sent", {}, 5, 0, 0, 5, "sent 5 records the other devices did not have"},
        {"one never sent", {}, 1, 0, 0, 1, "sent 1 record the other devices did not have"},
        // The five local rows count too: seven more on the server leave two missing here.
        {"both", {{"customers", 7}}, 5, 0, 2, 5,
         "fetched 2 missing records and sent 5 records the other devices did not have"},
        {"activity is re-queued but never counted", {{"activity_log", 40}}, 0, 3, 0, 3,
         "sent 3 records the other devices did not have"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-a");
        const Json counts = d.run([&](sql::Connection& c) {
            markAllKnown(c);
            // A cursor other than 0, so that a reset can be seen.
            db::writeSetting(c, "sync_cursor", "77");
            // Taken before the offline writes below, because the server can't have counted rows it
            // was never sent.
            const Json reply = countsOf(c, k.serverExtra);
            // While this is 0 the writes below are not queued, so these rows end up neither in the
            // outbox nor in sync_known.
            c.execute("UPDATE sync_state SET enabled = 0");
            for (int i = 0; i < k.writtenWhileOff; ++i)
                test::addCustomer(c, "off" + std::to_string(i), "Off", "1", kT);
            for (int i = 0; i < k.activityWhileOff; ++i)
                c.execute("INSERT INTO activity_log (id, created_at, updated_at, action, details) VALUES (?, 1, 1, 'x', 'y')",
                          {"a" + std::to_string(i)});
            c.execute("UPDATE sync_state SET enabled = 1");
            return reply;
        });
        const ConsistencyRepair repair = d.run([&](sql::Connection& c) { return compareAndRequeue(c, counts); });
        EXPECT_EQ(repair.missing, k.missing);
        EXPECT_EQ(repair.requeued, k.requeued);
        EXPECT_EQ(repairText(repair), k.text);
        EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox"), k.requeued);
        // Only missing rows send the cursor back to 0, which makes the next pull start from the
        // beginning. Rows that merely need sending leave it alone.
        EXPECT_EQ(d.text("SELECT value FROM settings WHERE key = 'sync_cursor'"), k.missing ? "0" : "77");
        // A second look finds them queued already.
        EXPECT_EQ(d.run([&](sql::Connection& c) { return compareAndRequeue(c, counts); }).requeued, 0);
    }
}

TEST(ConsistencyRepair, AMergedPriceCountsAsALocalPrice)
{
    SyncDevice d("dev-a");
    const Json counts = d.run([](sql::Connection& c) {
        markAllKnown(c);
        // With P local prices the server reports P + 1. The id added below has no row in the
        // table, yet it has to make up for that difference, or the device would pull everything
        // again for a price it has already merged.
        Json reply = countsOf(c, {{"prices", 1}});
        // The server's extra price was merged into a local one: known here only by its id.
        c.execute("INSERT INTO sync_known (tbl, row_id, u) VALUES ('prices', 'merged-away', 5)");
        return reply;
    });
    EXPECT_EQ(d.run([&](sql::Connection& c) { return compareAndRequeue(c, counts); }).missing, 0);
}

TEST(ConsistencyRepair, CountsOfTheWrongKindReadAsAbsent)
{
    SyncDevice d("dev-a");
    d.run([](sql::Connection& c) {
        markAllKnown(c);
        return 0;
    });
    // In turn: no counts at all, counts that are not an object, a number sent as text, and a null.
    // None may throw or be taken for a gap.
    for (const Json& reply : {Json::object(), Json{{"counts", "lots"}}, Json{{"counts", {{"customers", "9"}}}},
                              Json{{"counts", {{"customers", nullptr}}}}}) {
        SCOPED_TRACE(reply.dump());
        EXPECT_EQ(d.run([&](sql::Connection& c) { return compareAndRequeue(c, reply); }).missing, 0);
    }
    // The device holds no customers, so 2.9 cut to 2 leaves exactly 2 missing.
    const Json fraction = {{"counts", {{"customers", 2.9}}}};
    EXPECT_EQ(d.run([&](sql::Connection& c) { return compareAndRequeue(c, fraction); }).missing, 2)
        << "a number is cut to a whole number";
}

TEST(ConsistencyEngine, SyncOffAsksNothing)
{
    test::DatabaseFixture fx;
    // The stub is running, so a request made by mistake would be recorded and caught below.
    test::StubServer stub([](const test::StubRequest&) { return test::StubReply{}; });
    SyncEngine engine(fx.db(), SyncClient(stub.baseUrl()));
    EXPECT_EQ(test::await(engine.checkConsistency()), std::nullopt);
    EXPECT_TRUE(stub.requests().empty());
}

TEST(ConsistencyEngine, PullsInFullAndPushesWhatWasRequeued)
{
    SyncDevice d("dev-a");
    const Json counts = d.run([](sql::Connection& c) {
        markAllKnown(c);
        db::writeSetting(c, "sync_cursor", "40");
        // The server reports two customers more than the device had. The row added offline below
        // narrows the gap to one, hence one fetched and one sent.
        Json reply = countsOf(c, {{"customers", 2}});
        c.execute("UPDATE sync_state SET enabled = 0");
        test::addCustomer(c, "never-sent", "N", "1", kT);
        c.execute("UPDATE sync_state SET enabled = 1");
        return reply;
    });
    const Json server = {{"id", "from-b"}, {"created_at", kT}, {"updated_at", kT}, {"name", "B"}, {"phone", "2"}};
    test::StubServer stub([&](const test::StubRequest& r) {
        if (r.path == "/api/sync/counts")
            return test::StubReply{200, counts.dump()};
        if (r.path == "/api/sync/pull")
            return test::StubReply{200, test::pullReply({test::serverRow("customers", "from-b", kT * 1000, server, 41, "dev-b")}).dump()};
        // The push ends up here; an empty object is enough of an answer for the outbox to be
        // cleared.
        return test::StubReply{200, "{}"};
    });
    SyncEngine engine(d.fx.db(), SyncClient(stub.baseUrl()));
    EXPECT_EQ(test::await(engine.checkConsistency()),
              std::optional<std::string>("fetched 1 missing record and sent 1 record the other devices did not have"));
    // One request each for counts, pull and push. The ASSERT protects the indexing below.
    ASSERT_EQ(stub.requests().size(), 3u);
    EXPECT_EQ(stub.requests()[1].query, "limit=500&since=0") << "the pull starts again from the beginning";
    EXPECT_EQ(stub.requests()[2].path, "/api/sync/push");
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM customers WHERE id = 'from-b'"), 1);
    // Shows that the offline row has left the queue, and also that the row pulled from the other
    // device was not queued to be sent back.
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox"), 0);
}

} // namespace
