/*
 * Drives the push half of sync: local writes queue entries in sync_outbox, readPushBatch turns
 * them into sealed items, and commitPushBatch clears those entries once a reply is in. The commit
 * also stores the sent version in sync_known, where the next read of that row finds its base, and
 * it writes conflict notes as activity_log rows, which are queued in turn. A batch therefore has
 * to be read first and then handed unchanged to the commit. The engine tests run the same cycle
 * through pushChanges against a stub server in the test process. Tests share no state, since each
 * makes its own SyncDevice with its own database.
 */
#include "sync/sync_engine.h"
#include "sync/sync_outbox.h"
#include "sync/sync_records.h"

#include "shell/activity_log.h"
#include "shell/problem_log.h"
#include "sync/stub_server.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

// In seconds, the unit of updated_at in the rows. Versions in a push item and in sync_known are in
// milliseconds, so expectations multiply by 1000: a row saved at kT + 9 goes out as (kT + 9) *
// 1000.
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;

// Gives one "table/row" string per outbox entry, oldest first. Entries are not merged here, so a
// row changed three times is listed three times.
std::vector<std::string> outboxIds(SyncDevice& d)
{
    return d.run([](sql::Connection& c) {
        std::vector<std::string> out;
        for (const auto& r : c.query("SELECT tbl || '/' || row_id FROM sync_outbox ORDER BY id"))
            out.push_back(r.text(0));
        return out;
    });
}

TEST(PushBatch, ThreeEditsOfOneOrderSendOneItemAndClearAllThree)
{
    SyncDevice a("dev-a");
    a.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "2348000000001", kT);
        test::addOrder(c, "o1", "1", "c1", kT);
        c.execute("UPDATE orders SET notes = 'one', updated_at = ? WHERE id = 'o1'", {kT + 5});
        c.execute("UPDATE orders SET notes = 'two', updated_at = ? WHERE id = 'o1'", {kT + 9});
        return 0;
    });
    // The insert and the two updates each left an entry, though the test never writes to the
    // outbox itself.
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'orders'"), 3);

    const PushBatch batch = a.run([&](sql::Connection& c) { return readPushBatch(c, a.credentials); });
    // Four entries, one for the customer and three for the order, fold into two items. The
    // customer was queued first, so the order is items[1].
    ASSERT_EQ(batch.items.size(), 2u);
    const Json& order = batch.items[1];
    EXPECT_EQ(order["t"], "orders");
    EXPECT_EQ(order["id"], "o1");
    EXPECT_EQ(order["u"], (kT + 9) * 1000);
    // A base of 0 means that sync_known has no version of this row yet.
    EXPECT_EQ(order["b"], 0);
    // The last argument names the row the record was sealed for. It has to match the table and id
    // used when sealing, or the record does not open.
    const Json sealed = Json::parse(crypto::decryptRecord(test::kShopKey, order["d"].get<std::string>(), "orders/o1"));
    EXPECT_EQ(sealed["notes"], "two");
    EXPECT_EQ(sealed["number"], "1");
    // Empty columns travel as explicit nulls. The check with contains comes first because indexing
    // a const Json with a missing key is undefined.
    EXPECT_TRUE(sealed.contains("deleted_at") && sealed["deleted_at"].is_null());

    // An empty object stands for a reply without conflicts, so this commit has nothing to note.
    a.run([&](sql::Connection& c) { return commitPushBatch(c, a.credentials, batch, Json::object()); });
    EXPECT_TRUE(outboxIds(a).empty());
    EXPECT_EQ(a.count("SELECT u FROM sync_known WHERE tbl = 'orders' AND row_id = 'o1'"), (kT + 9) * 1000);

    // The next change of the row carries the version sent as its base.
    a.run([](sql::Connection& c) {
        c.execute("UPDATE orders SET notes = 'three', updated_at = ? WHERE id = 'o1'", {kT + 20});
        return 0;
    });
    const PushBatch next = a.run([&](sql::Connection& c) { return readPushBatch(c, a.credentials); });
    ASSERT_EQ(next.items.size(), 1u);
    EXPECT_EQ(next.items[0]["b"], (kT + 9) * 1000);
    EXPECT_EQ(next.items[0]["u"], (kT + 20) * 1000);
}

TEST(PushBatch, SettingsUseTheirLastChangeTimeAndMissingRowsAreDropped)
{
    SyncDevice a("dev-a");
    a.run([](sql::Connection& c) {
        db::writeSetting(c, "shop_name", "Clean Co");
        // Clears whatever the setup queued, so that the batch is built from the four entries below
        // with their known times.
        c.execute("DELETE FROM sync_outbox");
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES "
                  "('settings', 'shop_name', 1000), ('customers', 'gone', 1500), ('settings', 'shop_name', 2000), "
                  "('no_such_table', 'x', 2500)");
        return 0;
    });
    const PushBatch batch = a.run([&](sql::Connection& c) { return readPushBatch(c, a.credentials); });
    // Counts the outbox entries read, not the items made from them: four entries give one item,
    // because the two for shop_name merge and the other two have no row to send.
    EXPECT_EQ(batch.entries, 4u);
    ASSERT_EQ(batch.items.size(), 1u);
    EXPECT_EQ(batch.items[0]["id"], "shop_name");
    // The sealed setting holds just a key and a value, with no updated_at to take a version from.
    // The version is the latest changed_at of its entries, 2000 rather than 1000, already in
    // milliseconds.
    EXPECT_EQ(batch.items[0]["u"], 2000);
    const Json sealed =
        Json::parse(crypto::decryptRecord(test::kShopKey, batch.items[0]["d"].get<std::string>(), "settings/shop_name"));
    EXPECT_EQ(sealed, Json({{"key", "shop_name"}, {"value", "Clean Co"}}));
    a.run([&](sql::Connection& c) { return commitPushBatch(c, a.credentials, batch, Json::object()); });
    EXPECT_TRUE(outboxIds(a).empty()) << "entries of missing rows and unknown tables go too";
}

TEST(PushBatch, EntriesWrittenAfterTheReadStayForTheNextBatch)
{
    SyncDevice a("dev-a");
    a.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "1", kT);
        return 0;
    });
    const PushBatch batch = a.run([&](sql::Connection& c) { return readPushBatch(c, a.credentials); });
    a.run([](sql::Connection& c) {
        test::addCustomer(c, "c2", "Bea", "2", kT);
        return 0;
    });
    // The commit may remove no more than the batch covered. Emptying the whole outbox here would
    // lose c2, which was queued between the read and the commit and has not been sent.
    a.run([&](sql::Connection& c) { return commitPushBatch(c, a.credentials, batch, Json::object()); });
    EXPECT_EQ(outboxIds(a), std::vector<std::string>{"customers/c2"});
}

// ---- Conflict notes ----

struct ConflictCase {
    const char* name;
    std::string table;
    std::string id;
    // The pushing device's own record, passed in the clear; the other side's is sealed before it
    // goes into the conflict.
    Json local;
    Json theirs;
    // Seen from the pushing device: "theirs" when the other device's edit won, "yours" when its
    // own did.
    std::string kept;
    // Without a value the conflict has no "by" key, and the note says "the other device".
    std::optional<std::string> by;
    std::optional<std::string> note; // none: no note
    // The order the note is filed under: an order's own id, or the order_id of an item. None is
    // compared as an empty string.
    std::optional<std::string> orderId;
};

TEST(PushConflict, NotesOnlyVisibleChangesOfNotedTables)
{
    const Json customer = {{"id", "c1"}, {"name", "Ada"}, {"phone", "2348000000001"}, {"updated_at", kT}};
    Json customerTheirs = customer;
    customerTheirs["phone"] = "2348000000002";
    customerTheirs["updated_at"] = kT + 1;
    // Differs from the local record in updated_at alone, which is no change a person would see, so
    // no note is due.
    Json onlyTime = customer;
    onlyTime["updated_at"] = kT + 7;
    const Json order = {{"id", "o1"}, {"number", "B12"}, {"notes", nullptr}, {"total", 500}, {"paid", 0}};
    Json orderTheirs = order;
    orderTheirs["notes"] = "Fold";
    orderTheirs["total"] = 900;
    const Json user = {{"id", "u1"}, {"name", "Tom"}, {"role", "cashier"}, {"pin_hash", "h1"}, {"pin_salt", "s1"}};
    Json userTheirs = user;
    userTheirs["role"] = "manager";
    userTheirs["pin_hash"] = "h2";
    userTheirs["pin_salt"] = "s2";
    const Json item = {{"id", "i1"}, {"order_id", "o1"}, {"qty", 1}};
    Json itemTheirs = item;
    itemTheirs["qty"] = 2;
    const Json payment = {{"id", "p1"}, {"amount", 100}};
    Json paymentTheirs = payment;
    paymentTheirs["amount"] = 200;

    // The expected texts put the replaced value before the kept one. When theirs wins, the phone
    // reads ours, then theirs; when ours wins, the notes read their "Fold", then our null as "".
    // The order's total also differs, 500 against 900, yet stays out of the text.
    const std::vector<ConflictCase> cases = {
        {"their phone kept", "customers", "c1", customer, customerTheirs, "theirs", "dev-b",
         "Changed on two devices at once: customer Ada. Kept the newer edit from dev-b; it replaced the edit from "
         "dev-a (phone \"2348000000001\" \u2192 \"2348000000002\").",
         std::nullopt},
        {"only the time differs", "customers", "c1", customer, onlyTime, "theirs", "dev-b", std::nullopt, std::nullopt},
        {"ours kept, a null shown as nothing, totals left out, other device unnamed", "orders", "o1", order,
         orderTheirs, "yours", std::nullopt,
         "Changed on two devices at once: order #B12. Kept the newer edit from dev-a; it replaced the edit from the "
         "other device (notes \"Fold\" \u2192 \"\").",
         "o1"},
        {"a user's PIN hash and salt stay out", "users", "u1", user, userTheirs, "theirs", "dev-b",
         "Changed on two devices at once: staff Tom. Kept the newer edit from dev-b; it replaced the edit from dev-a "
         "(role \"cashier\" \u2192 \"manager\").",
         std::nullopt},
        {"an item names its order", "order_items", "i1", item, itemTheirs, "theirs", "dev-b",
         "Changed on two devices at once: order items. Kept the newer edit from dev-b; it replaced the edit from dev-a "
         "(qty \"1\" \u2192 \"2\").",
         "o1"},
        {"payments are never noted", "payments", "p1", payment, paymentTheirs, "theirs", "dev-b", std::nullopt,
         std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new device for each case, so that notes of earlier cases do not count towards the
        // sizes checked below.
        SyncDevice a("dev-a");
        Json conflict = {{"t", k.table}, {"id", k.id}, {"kept", k.kept},
                         {"theirs", crypto::encryptRecord(test::kShopKey, k.theirs.dump(), k.table + "/" + k.id)}};
        if (k.by)
            conflict["by"] = *k.by;
        const bool noted =
            a.run([&](sql::Connection& c) { return logPushConflict(c, a.credentials, conflict, k.local); });
        EXPECT_EQ(noted, k.note.has_value());
        const auto notes = a.run([](sql::Connection& c) {
            return c.query("SELECT details, COALESCE(order_id, ''), COALESCE(user_id, ''), device_id FROM activity_log "
                           "WHERE action = 'sync_conflict'");
        });
        // Stops the case on a wrong count, because notes[0] is read next.
        ASSERT_EQ(notes.size(), k.note ? 1u : 0u);
        if (k.note) {
            EXPECT_EQ(notes[0].text(0), *k.note);
            EXPECT_EQ(notes[0].text(1), k.orderId.value_or(""));
            // The note is not credited to a staff member; it carries just the device that wrote
            // it.
            EXPECT_EQ(notes[0].text(2), "");
            EXPECT_EQ(notes[0].text(3), "dev-a");
        }
    }
}

TEST(PushConflict, NothingNotedWithoutALocalRecordOrAnOpenableOtherVersion)
{
    SyncDevice a("dev-a");
    const Json local = {{"id", "c1"}, {"name", "Ada"}, {"phone", "1"}};
    const Json theirs = {{"id", "c1"}, {"name", "Ada"}, {"phone", "2"}};
    // The phones differ, so a readable conflict would earn a note. Each entry spoils one thing:
    // the row it was sealed for, the key, the content, or the type of a field.
    const std::vector<std::pair<const char*, Json>> conflicts = {
        {"sealed for another row", {{"t", "customers"}, {"id", "c1"}, {"kept", "theirs"},
                                    {"theirs", crypto::encryptRecord(test::kShopKey, theirs.dump(), "customers/c2")}}},
        {"under another key", {{"t", "customers"}, {"id", "c1"}, {"kept", "theirs"},
                               {"theirs", crypto::encryptRecord(std::string(32, 'x'), theirs.dump(), "customers/c1")}}},
        {"not JSON inside", {{"t", "customers"}, {"id", "c1"}, {"kept", "theirs"},
                             {"theirs", crypto::encryptRecord(test::kShopKey, "nope", "customers/c1")}}},
        {"theirs of the wrong kind", {{"t", "customers"}, {"id", "c1"}, {"kept", "theirs"}, {"theirs", 12}}},
        {"t of the wrong kind", {{"t", 3}, {"id", "c1"}, {"theirs", "x"}}},
    };
    for (const auto& [name, conflict] : conflicts) {
        SCOPED_TRACE(name);
        // The result has to be false and not an exception: a version that cannot be opened is
        // passed over.
        EXPECT_FALSE(a.run([&](sql::Connection& c) { return logPushConflict(c, a.credentials, conflict, local); }));
    }
    // This conflict is sound and opens, so the missing local record is the sole reason for the
    // false result.
    const Json good = {{"t", "customers"}, {"id", "c1"}, {"kept", "theirs"},
                       {"theirs", crypto::encryptRecord(test::kShopKey, theirs.dump(), "customers/c1")}};
    EXPECT_FALSE(a.run([&](sql::Connection& c) { return logPushConflict(c, a.credentials, good, std::nullopt); }));
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM activity_log WHERE action = 'sync_conflict'"), 0);
}

TEST(PushCommit, ConflictNotesAndOutboxCommitTogether)
{
    SyncDevice a("dev-a");
    a.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "1", kT);
        return 0;
    });
    const PushBatch batch = a.run([&](sql::Connection& c) { return readPushBatch(c, a.credentials); });
    const Json theirs = {{"id", "c1"}, {"name", "Ada"}, {"phone", "2"}};
    const Json reply = {{"conflicts", Json::array({Json{{"t", "customers"}, {"id", "c1"}, {"kept", "theirs"}, {"by", "dev-b"},
        {"theirs", crypto::encryptRecord(test::kShopKey, theirs.dump(), "customers/c1")}}})}};

    // The note cannot be written: the whole commit goes, so the batch is sent again.
    a.run([](sql::Connection& c) {
        // Fails every statement that mentions activity_log, which lets the commit's other
        // statements run and breaks it at the note.
        c.setStatementHook([](std::string_view sqlText) {
            if (sqlText.find("activity_log") != std::string_view::npos)
                throw sql::SqlError(13, "database or disk is full");
        });
        return 0;
    });
    EXPECT_THROW(a.run([&](sql::Connection& c) { return commitPushBatch(c, a.credentials, batch, reply); }),
                 sql::SqlError);
    // The hook has to go before the retry and the checks below, since they use activity_log too.
    a.run([](sql::Connection& c) {
        c.setStatementHook({});
        return 0;
    });
    // The entry is still queued and no version is recorded, so the failed commit left no half-done
    // state. The same batch and reply can then be committed again.
    EXPECT_EQ(outboxIds(a), std::vector<std::string>{"customers/c1"});
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_known"), 0);

    EXPECT_EQ(a.run([&](sql::Connection& c) { return commitPushBatch(c, a.credentials, batch, reply); }), 1);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_known WHERE row_id = 'c1'"), 1);
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM activity_log WHERE action = 'sync_conflict'"), 1);
    // The note itself is a new local row, queued for the other devices (and nothing else is).
    const std::string noteId = a.text("SELECT id FROM activity_log WHERE action = 'sync_conflict'");
    const auto queued = outboxIds(a);
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(queued.empty());
    for (const auto& entry : queued)
        EXPECT_EQ(entry, "activity_log/" + noteId);
}

// ---- The engine against a loopback stub ----

TEST(PushEngine, SendsBatchesOf500InOutboxOrder)
{
    SyncDevice a("dev-a");
    a.run([](sql::Connection& c) {
        // One transaction spares a separate commit for each of the 1200 inserts.
        c.transaction([&] {
            for (int i = 0; i < 1200; ++i) {
                char id[16];
                // Zero padding keeps the ids the same length, and they are inserted in counting
                // order, so the first and last id of a batch show which stretch of the outbox it
                // took.
                std::snprintf(id, sizeof id, "c%04d", i);
                test::addCustomer(c, id, "N", "1", kT);
            }
        });
        return 0;
    });
    std::vector<std::vector<std::string>> sent;
    test::StubServer stub([&](const test::StubRequest& r) {
        std::vector<std::string> ids;
        const Json body = Json::parse(r.body);
        for (const auto& row : body["rows"])
            ids.push_back(row["id"].get<std::string>());
        sent.push_back(ids);
        // The default reply counts as success, so the engine goes on to the next batch.
        return test::StubReply{};
    });
    SyncEngine engine(a.fx.db(), SyncClient(stub.baseUrl()));
    // The result is the total over all requests: 500 + 500 + 200 = 1200.
    EXPECT_EQ(test::await(engine.pushChanges(a.credentials)), 1200);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].size(), 500u);
    EXPECT_EQ(sent[1].size(), 500u);
    EXPECT_EQ(sent[2].size(), 200u);
    EXPECT_EQ(sent[0].front(), "c0000");
    // The second batch starts right after c0499, so no row is skipped or sent twice at the
    // boundary.
    EXPECT_EQ(sent[1].front(), "c0500");
    EXPECT_EQ(sent[2].back(), "c1199");
    EXPECT_EQ(stub.requests()[0].path, "/api/sync/push");
    EXPECT_EQ(stub.requests()[0].method, "POST");
    EXPECT_TRUE(outboxIds(a).empty());
}

TEST(PushEngine, ABatchOfVanishedRowsSendsNothingAndAFailedRequestKeepsTheOutbox)
{
    SyncDevice a("dev-a");
    a.run([](sql::Connection& c) {
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('customers', 'gone', 1)");
        return 0;
    });
    // The stub's handler captures this by reference, so changing it later makes the same server
    // fail.
    int status = 200;
    test::StubServer stub([&](const test::StubRequest&) { return test::StubReply{status, "{\"error\":\"Nope\"}"}; });
    SyncEngine engine(a.fx.db(), SyncClient(stub.baseUrl()));
    // The entry's row does not exist, so there is no item to send. The entry is still cleared
    // without a request; otherwise it would be read again on every push.
    EXPECT_EQ(test::await(engine.pushChanges(a.credentials)), 0);
    EXPECT_TRUE(stub.requests().empty());
    EXPECT_TRUE(outboxIds(a).empty());

    a.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ada", "1", kT);
        return 0;
    });
    status = 500;
    try {
        test::await(engine.pushChanges(a.credentials));
        FAIL() << "the push succeeded";
    } catch (const SyncError& e) {
        // The message comes from the "error" field of the reply body, the status from the HTTP
        // response.
        EXPECT_EQ(e.message(), "Nope");
        EXPECT_EQ(e.status(), 500);
    }
    // A refused push commits nothing: the entry waits for the next attempt, and with no version
    // recorded the row will again go out with base 0.
    EXPECT_EQ(outboxIds(a), std::vector<std::string>{"customers/c1"});
    EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_known"), 0);
}

} // namespace

TEST(PushEngine, ARowWithTextThatIsNotUtf8GoesOutReplacedAndDoesNotStopThePush)
{
    SyncDevice a("dev-a");
    // Opened before the push so that the warning about the bad row lands in a file in this
    // device's temporary folder.
    shell::openProblemLog(a.fx.tmp.paths());
    a.run([](sql::Connection& c) {
        // The literal is split because a hex escape takes in every hex digit that follows, and "a"
        // is one.
        test::addCustomer(c, "c1", std::string("Ad\xFF\xFE" "a"), "2348000000001", kT);
        test::addCustomer(c, "c2", "Bola", "2348000000002", kT);
        return 0;
    });
    std::map<std::string, std::string> sealed;
    test::StubServer stub([&](const test::StubRequest& r) {
        const Json body = Json::parse(r.body);
        for (const auto& row : body["rows"])
            sealed[row["id"].get<std::string>()] = row["d"].get<std::string>();
        return test::StubReply{};
    });
    SyncEngine engine(a.fx.db(), SyncClient(stub.baseUrl()));
    EXPECT_EQ(test::await(engine.pushChanges(a.credentials)), 2);
    ASSERT_EQ(sealed.size(), 2u);
    const Json first = Json::parse(crypto::decryptRecord(test::kShopKey, sealed["c1"], "customers/c1"));
    // Each of the two invalid bytes becomes its own U+FFFD, which is EF BF BD in UTF-8; the valid
    // letters around them stay.
    EXPECT_EQ(first["name"], "Ad\xEF\xBF\xBD\xEF\xBF\xBD" "a");
    // The row queued after the bad one arrives unchanged.
    const Json second = Json::parse(crypto::decryptRecord(test::kShopKey, sealed["c2"], "customers/c2"));
    EXPECT_EQ(second["name"], "Bola");
    EXPECT_TRUE(outboxIds(a).empty());

    const auto logFile = shell::problemLogPath();
    ASSERT_TRUE(logFile);
    std::ifstream in(*logFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[sync] Row customers/c1 holds text that is not valid UTF-8"), std::string::npos)
        << text.str();
    // The warning names just the row that needed replacing.
    EXPECT_EQ(text.str().find("customers/c2"), std::string::npos);
}
