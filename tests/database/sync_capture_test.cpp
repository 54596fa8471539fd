/*
 * Checks the SQLite triggers that append to sync_outbox when a row of a synced table is inserted
 * or updated, and the opening step that installs and repairs them. Helpers build the expected
 * trigger text, insert one row per synced table and read the queue back as table and row id pairs,
 * so a test can compare the whole queue in order. Whether a write is captured hangs on the single
 * row of sync_state, which starts switched off, so tests call setSyncState before the writes they
 * want queued. Other tests damage the file and reopen it to see what an opening restores, and the
 * last group watches which table-change notices listeners receive.
 */
#include "database/sync_capture.h"

#include "database/app_database.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

namespace vp::db {
namespace {

using sql::Connection;
using sql::DateTime;
using sql::TableSet;

// Spliced unchanged into the expected trigger text, so the order of the keys, the quotes and the
// single blank after each comma all count. A key added to the real trigger has to be added here at
// the same place.
const char* const kSettingsKeyList =
    "'shop_name', 'shop_branch', 'shop_address', 'shop_phone', 'shop_email', 'shop_website', "
    "'shop_social', 'shop_logo', 'receipt_footer', 'open_hour', 'close_hour', 'open_sundays', "
    "'express_enabled', 'express_label', 'express_markup', 'workflow', 'discount_presets', "
    "'packing_check', 'show_tips', 'item_categories', 'tag_style', 'tag_size', 'tag_code', "
    "'tag_logo', 'tag_shop', 'tag_customer', 'tag_due', 'tag_notes', 'auto_lock_minutes', "
    "'shop_country', 'shop_currency', 'pickup_delivery', 'order_types', 'packages_enabled', "
    "'package_carry_over', 'speeds', 'invoice_message', 'bank_details', 'customer_signature'";

// The synced tables and their key columns, in the order one row of each is inserted below.
const std::vector<std::pair<std::string, std::string>> kSynced{
    {"customers", "id"}, {"services", "id"}, {"garment_types", "id"}, {"prices", "id"},
    {"packages", "id"},  {"orders", "id"},   {"customer_packages", "id"}, {"order_items", "id"},
    {"payments", "id"},  {"users", "id"},    {"activity_log", "id"},  {"settings", "key"},
};

// A trigger as SQLite keeps it in sqlite_master: the statement from its CREATE keyword on, so
// the first line has lost its leading blanks while the other six keep theirs.
std::string storedTrigger(const std::string& table, const std::string& key, const std::string& event)
{
    // Anything other than INSERT gets the "au" suffix, so callers pass just INSERT or UPDATE.
    const std::string suffix = event == "INSERT" ? "ai" : "au";
    const std::string b10(10, ' ');
    const std::string b12(12, ' ');
    // A table other than settings still gets the condition line, as twelve blanks and a line
    // break, because the text is compared character by character. The stamp is in whole seconds
    // times 1000: second 1700000000 is stored as 1700000000000.
    return "CREATE TRIGGER sync_" + table + "_" + suffix + " AFTER " + event + " ON " + table + "\n" +
           b10 + "WHEN (SELECT enabled = 1 AND applying = 0 FROM sync_state WHERE id = 1)\n" + b12 +
           (table == "settings" ? std::string("AND NEW.key IN (") + kSettingsKeyList + ")" : "") + "\n" +
           b10 + "BEGIN\n" + b12 + "INSERT INTO sync_outbox (tbl, row_id, changed_at)\n" + b12 +
           "VALUES ('" + table + "', NEW." + key + ", CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n" +
           b10 + "END";
}

// One queue entry without its id and time, which the tests check separately. The defaulted
// comparison is what lets whole vectors of entries be compared with EXPECT_EQ.
struct Queued {
    std::string tbl;
    std::string rowId;
    bool operator==(const Queued&) const = default;
};
// GoogleTest prints a failed comparison through this operator, so a wrong entry reads as "orders/"
// and its row id.
std::ostream& operator<<(std::ostream& os, const Queued& q)
{
    return os << q.tbl << "/" << q.rowId;
}

// Ordering by id gives the entries in the order they were queued; without it SQLite promises no
// order and the vector comparisons could fail at random.
std::vector<SyncOutboxData> outbox(Connection& c)
{
    return c.select<SyncOutboxData>("ORDER BY id");
}

std::vector<Queued> queued(Connection& c)
{
    std::vector<Queued> out;
    for (const auto& r : outbox(c))
        out.push_back({r.tbl, r.rowId});
    return out;
}

// Sets both flags in one statement. The update matches nothing when the state row is missing, so
// it cannot bring that row back.
void setSyncState(Connection& c, int enabled, int applying)
{
    c.execute("UPDATE sync_state SET enabled = ?, applying = ? WHERE id = 1",
              {std::int64_t{enabled}, std::int64_t{applying}});
}

// No id is given here, so the one returned comes from the inserted row; callers need it to predict
// the queue entry.
std::string insertCustomer(Connection& c, const std::string& name)
{
    CustomersCompanion cu;
    cu.name = name;
    cu.phone = "0803 555 0101";
    return c.insertReturning(cu).id;
}

std::string insertOrder(Connection& c, const std::string& customerId)
{
    // Due 48 hours ahead: 48 * 3600 * 1000 is 172,800,000 ms, which still fits a 32-bit int.
    const auto due = DateTime::fromMs(c.clock().nowMs() + 48 * 3600 * 1000);
    return c.insertReturning(OrdersCompanion::insert("7", customerId, due, 2100, 2100)).id;
}

std::string insertLine(Connection& c, const std::string& orderId, const std::string& tag)
{
    return c.insertReturning(OrderItemsCompanion::insert(orderId, "Shirt", "Wash & Iron", 1, 700, tag)).id;
}

// One new row in every synced table, returned as the queue entries it should make.
std::vector<Queued> insertOneOfEach(Connection& c)
{
    // Parents come first because later rows carry their ids: the price needs the garment type and
    // the service, the order and the customer package need the customer, and the line and the
    // payment need the order. Entries are pushed in the order of the inserts, since the queue is
    // compared in that order.
    std::vector<Queued> rows;
    const auto customer = insertCustomer(c, "Ada Obi");
    rows.push_back({"customers", customer});
    const auto service = c.insertReturning(ServicesCompanion::insert("Starch")).id;
    rows.push_back({"services", service});
    const auto item = c.insertReturning(GarmentTypesCompanion::insert("Apron")).id;
    rows.push_back({"garment_types", item});
    rows.push_back({"prices", c.insertReturning(PricesCompanion::insert(item, service, 400, 600)).id});
    PackagesCompanion pkg;
    pkg.name = "Monthly";
    pkg.price = 15000;
    pkg.contents = "[]";
    rows.push_back({"packages", c.insertReturning(pkg).id});
    const auto order = insertOrder(c, customer);
    rows.push_back({"orders", order});
    const auto now = DateTime::fromMs(c.clock().nowMs());
    rows.push_back({"customer_packages",
                    c.insertReturning(CustomerPackagesCompanion::insert(customer, "Monthly", 15000, now, now, "[]")).id});
    rows.push_back({"order_items", insertLine(c, order, "7-1")});
    rows.push_back({"payments", c.insertReturning(PaymentsCompanion::insert(order, "cash", 700)).id});
    rows.push_back({"users", c.insertReturning(UsersCompanion::insert("Bola", "owner", "h", "s")).id});
    rows.push_back({"activity_log", c.insertReturning(ActivityLogCompanion::insert("order_created", "Order 7")).id});
    // A setting is identified by its key, so the key itself is the expected row id. This one is in
    // the captured list and not yet stored in a new shop, so the write is a true insert.
    writeSetting(c, "shop_branch", "Yaba");
    rows.push_back({"settings", "shop_branch"});
    return rows;
}

// Touches every given row with an update that changes no value.
void touchEach(Connection& c, const std::vector<Queued>& rows)
{
    // SQLite fires AFTER UPDATE triggers even when a column is set to its own value, so this
    // queues one entry per row and leaves the data as it was. Table and column names are joined
    // into the text because SQL parameters can stand for values but not for names; the row id is
    // bound.
    for (const auto& r : rows) {
        const std::string key = r.tbl == "settings" ? "key" : "id";
        const std::string column = r.tbl == "settings" ? "value" : "updated_at";
        c.execute("UPDATE " + r.tbl + " SET " + column + " = " + column + " WHERE " + key + " = ?", {r.rowId});
    }
}

// Rounds down to the second, as the trigger does: 1700000000987 becomes 1700000000000. It reads
// the system clock and not the connection's, because strftime with 'now' takes the system time.
std::int64_t wholeSecondMs()
{
    return systemClock().nowMs() / 1000 * 1000;
}

class SyncCapture : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(SyncCapture, TriggersAreStoredWithTheirExactText)
{
    // Written out by hand so that storedTrigger is itself checked against plain text before the
    // other comparisons lean on it. The third line holds twelve blanks and nothing else.
    const std::string ordersUpdate =
        "CREATE TRIGGER sync_orders_au AFTER UPDATE ON orders\n"
        "          WHEN (SELECT enabled = 1 AND applying = 0 FROM sync_state WHERE id = 1)\n"
        "            \n"
        "          BEGIN\n"
        "            INSERT INTO sync_outbox (tbl, row_id, changed_at)\n"
        "            VALUES ('orders', NEW.id, CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n"
        "          END";
    const std::string settingsInsert =
        "CREATE TRIGGER sync_settings_ai AFTER INSERT ON settings\n"
        "          WHEN (SELECT enabled = 1 AND applying = 0 FROM sync_state WHERE id = 1)\n"
        "            AND NEW.key IN ('shop_name', 'shop_branch', 'shop_address', 'shop_phone', "
        "'shop_email', 'shop_website', 'shop_social', 'shop_logo', 'receipt_footer', 'open_hour', "
        "'close_hour', 'open_sundays', 'express_enabled', 'express_label', 'express_markup', "
        "'workflow', 'discount_presets', 'packing_check', 'show_tips', 'item_categories', "
        "'tag_style', 'tag_size', 'tag_code', 'tag_logo', 'tag_shop', 'tag_customer', 'tag_due', "
        "'tag_notes', 'auto_lock_minutes', 'shop_country', 'shop_currency', 'pickup_delivery', "
        "'order_types', 'packages_enabled', 'package_carry_over', 'speeds', 'invoice_message', "
        "'bank_details', 'customer_signature')\n"
        "          BEGIN\n"
        "            INSERT INTO sync_outbox (tbl, row_id, changed_at)\n"
        "            VALUES ('settings', NEW.key, CAST(strftime('%s', 'now') AS INTEGER) * 1000);\n"
        "          END";
    // These two stop the test at once if the helper is wrong, since the full comparison at the end
    // would then prove nothing.
    ASSERT_EQ(storedTrigger("orders", "id", "UPDATE"), ordersUpdate);
    ASSERT_EQ(storedTrigger("settings", "key", "INSERT"), settingsInsert);

    // The statement itself starts with ten blanks, which SQLite drops when it stores it.
    EXPECT_EQ(syncTriggerSql({"orders", "id"}, "UPDATE"), std::string(10, ' ') + ordersUpdate);
    EXPECT_EQ(syncTriggerSql({"settings", "key"}, "INSERT"), std::string(10, ' ') + settingsInsert);

    // Joins the table name to the text, so a trigger with the right name on the wrong table is
    // caught as well.
    const auto stored = run([](Connection& c) {
        std::map<std::string, std::string> out;
        for (const auto& r : c.query("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'trigger'"))
            out[r.text(0)] = r.text(1) + "|" + r.text(2);
        return out;
    });
    EXPECT_EQ(stored.at("sync_orders_au"), "orders|" + ordersUpdate);
    EXPECT_EQ(stored.at("sync_settings_ai"), "settings|" + settingsInsert);

    // Twelve tables by two events make 24 entries. Comparing the whole map also fails on a trigger
    // that should not exist, which looking up names one at a time would miss.
    std::map<std::string, std::string> expected;
    for (const auto& [table, key] : kSynced)
        for (const std::string event : {"INSERT", "UPDATE"}) {
            const std::string name = "sync_" + table + (event == "INSERT" ? "_ai" : "_au");
            expected[name] = table + "|" + storedTrigger(table, key, event);
        }
    EXPECT_EQ(stored, expected);
}

TEST_F(SyncCapture, EveryOpenPutsBackTheTriggersAndKeepsTenIndexes)
{
    run([](Connection& c) {
        // Two kinds of damage: one trigger is gone, the other keeps its name but has a different
        // body. Creating triggers only where the name is free would repair the first and leave the
        // second.
        c.execute("DROP TRIGGER sync_orders_au");
        c.execute("DROP TRIGGER sync_customers_ai");
        c.execute("CREATE TRIGGER sync_customers_ai AFTER INSERT ON customers BEGIN SELECT 1; END");
    });
    reopen();
    reopen();
    struct Objects {
        std::int64_t triggers;
        std::int64_t indexes;
        std::map<std::string, std::string> triggerText;
    };
    const auto objects = run([](Connection& c) {
        Objects o;
        o.triggers = c.query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'").at(0).integer(0);
        // Automatic indexes of primary keys have no statement text.
        o.indexes = c.query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL")
                        .at(0)
                        .integer(0);
        for (const auto& r : c.query("SELECT name, sql FROM sqlite_master "
                                     "WHERE name IN ('sync_orders_au', 'sync_customers_ai')"))
            o.triggerText[r.text(0)] = r.text(1);
        return o;
    });
    // Twelve synced tables, each with an insert and an update trigger. A count above 24 would mean
    // that reopening added triggers beside the old ones.
    EXPECT_EQ(objects.triggers, 24);
    EXPECT_EQ(objects.indexes, 10);
    const std::map<std::string, std::string> restored{
        {"sync_customers_ai", storedTrigger("customers", "id", "INSERT")},
        {"sync_orders_au", storedTrigger("orders", "id", "UPDATE")},
    };
    EXPECT_EQ(objects.triggerText, restored);
}

TEST_F(SyncCapture, AStartOnASetUpFileWritesNothing)
{
    // The first open made everything; the next ones find it all in place. While the file is
    // open, its change file holds what the opening wrote: nothing, where replacing the 24
    // triggers one commit each came to about half a megabyte.
    run([](Connection&) {});
    // Two rounds, so that an opening which follows another plain opening is measured too, not just
    // the one after the setup.
    for (int start = 0; start < 2; ++start) {
        reopen();
        // Reading a table proves the file is open and usable before its change file is measured.
        // The count also shows that the starting services were not added a second time.
        EXPECT_EQ(run([](Connection& c) { return test::rowCount(c, "services"); }), test::oneSeed().services);
        std::error_code ec;
        // With an error code passed in, a missing change file sets ec instead of throwing, and the
        // check below takes that as zero bytes. The size has to be read while the database is
        // open, because SQLite normally removes this file when the last connection closes.
        const auto walBytes = std::filesystem::file_size(databaseFile() + "-wal", ec);
        EXPECT_EQ(ec ? 0 : walBytes, 0u) << "start " << start;
    }
    // A capture cut off by a crash is still switched back on.
    run([](Connection& c) { c.execute("UPDATE sync_state SET applying = 1 WHERE id = 1"); });
    reopen();
    EXPECT_EQ(run([](Connection& c) { return c.query("SELECT applying FROM sync_state WHERE id = 1").at(0).integer(0); }),
              0);
}

TEST_F(SyncCapture, TheTriggersAreReplacedAllOrNone)
{
    // The empty job makes sure the file has been opened and set up before it is closed and handed
    // to a direct connection.
    run([](Connection&) {});
    close();
    auto c = openDirect();
    // A file from an older program: every trigger of another text.
    for (const auto& t : syncedTableKeys())
        for (const char* event : {"INSERT", "UPDATE"}) {
            const std::string name = syncTriggerName(t, event);
            c->execute("DROP TRIGGER " + name);
            c->execute("CREATE TRIGGER " + name + " AFTER " + event + " ON " + t.table + " BEGIN SELECT 1; END");
        }
    // The state that the failed attempt has to leave behind. The check on 24 makes sure that all
    // the triggers were really swapped for the dummy text.
    const auto old = storedTriggerTexts(*c);
    ASSERT_EQ(old.size(), 24u);

    // The opening stops at its fifth new trigger, as a full disk would stop it.
    int created = 0;
    // The hook sees the text of the statements. The counter moves only on a CREATE TRIGGER, so the
    // error comes at the fifth, after four have gone through. Code 13 is SQLITE_FULL.
    c->setStatementHook([&](std::string_view text) {
        if (text.find("CREATE TRIGGER") != std::string_view::npos && ++created == 5)
            throw sql::SqlError(13, "database or disk is full");
    });
    // The old texts can come back only if the drops and creates share one transaction that is
    // rolled back. With a commit for each trigger, four would be new by now and the rest old.
    EXPECT_THROW(installSyncTriggers(*c), sql::SqlError);
    EXPECT_EQ(storedTriggerTexts(*c), old) << "some triggers were replaced and others not";

    // The second attempt uses the same connection, so the failed one must not have left a
    // transaction open on it.
    c->setStatementHook({});
    installSyncTriggers(*c);
    const auto now = storedTriggerTexts(*c);
    ASSERT_EQ(now.size(), 24u);
    for (const auto& t : syncedTableKeys())
        for (const char* event : {"INSERT", "UPDATE"})
            EXPECT_EQ(now.at(syncTriggerName(t, event)), storedTrigger(t.table, t.keyColumn, event));
}

TEST_F(SyncCapture, FreshDatabaseHasNothingQueuedAndSyncOff)
{
    run([](Connection& c) {
        EXPECT_TRUE(outbox(c).empty());
        const auto state = c.select<SyncStateData>();
        // ASSERT leaves the lambda when the count is wrong, so state[0] below is not read from an
        // empty vector.
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0].id, 1);
        EXPECT_FALSE(state[0].enabled);
        EXPECT_FALSE(state[0].applying);
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM sync_known").at(0).integer(0), 0);
    });
}

// One setting of the capture switch and whether writes should then be queued. The text in what
// also becomes the test's name, so two cases must still differ once blanks and signs are turned
// into underscores.
struct ConditionCase {
    const char* what;
    int enabled;
    int applying;
    bool stateRowMissing;
    bool queues;
};

class SyncCaptureCondition : public ::testing::TestWithParam<ConditionCase>, public test::DatabaseFixture {};

TEST_P(SyncCaptureCondition, QueuesInsertsAndUpdatesOnlyWhileSyncIsOnAndNotApplying)
{
    const auto& k = GetParam();
    run([&](Connection& c) {
        setSyncState(c, k.enabled, k.applying);
        // Without the row the trigger's subquery gives NULL, which SQLite does not take as true,
        // so nothing is queued. The flags are set to on first in that case, which leaves the
        // missing row as the one possible cause.
        if (k.stateRowMissing)
            c.execute("DELETE FROM sync_state");

        // The limits are taken just before and after the captured writes. Both are rounded to the
        // second, otherwise a stamp from the same second as the start would seem too early.
        const auto from = wholeSecondMs();
        const auto inserted = insertOneOfEach(c);
        touchEach(c, inserted);
        const auto to = wholeSecondMs();

        // A table that is not synced, and device-only settings, never queue.
        c.insert(OrderDraftsCompanion::insert("{}"));
        // Updates the draft as well, so both kinds of write are tried on the table that has no
        // triggers.
        c.execute("UPDATE order_drafts SET data = '{\"x\":1}'");
        writeSetting(c, "paper", "a4");
        writeSetting(c, "device_id", "someone-else");
        writeSetting(c, "last_backup", "today");

        const auto rows = outbox(c);
        if (!k.queues) {
            EXPECT_TRUE(rows.empty()) << rows.size() << " rows queued";
            return;
        }
        // The twelve inserts come first and then the twelve updates in the same table order, so
        // the queue must hold 24 entries. Repeated changes to one row are not merged.
        std::vector<Queued> expected = inserted;
        expected.insert(expected.end(), inserted.begin(), inserted.end());
        EXPECT_EQ(queued(c), expected);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].changedAt % 1000, 0) << rows[i].changedAt;
            EXPECT_GE(rows[i].changedAt, from);
            EXPECT_LE(rows[i].changedAt, to);
            // Ids must rise strictly, while the times may be equal, since many writes fall within
            // the same second.
            if (i > 0) {
                EXPECT_GT(rows[i].id, rows[i - 1].id);
                EXPECT_GE(rows[i].changedAt, rows[i - 1].changedAt);
            }
        }
    });
}

// The four combinations of the two flags, then the missing row. Only enabled without applying
// queues anything.
INSTANTIATE_TEST_SUITE_P(
    SyncCapture, SyncCaptureCondition,
    ::testing::Values(ConditionCase{"sync off", 0, 0, false, false},
                      ConditionCase{"sync on", 1, 0, false, true},
                      ConditionCase{"applying pulled rows", 1, 1, false, false},
                      ConditionCase{"off and applying", 0, 1, false, false},
                      ConditionCase{"no sync_state row", 1, 0, true, false}),
    [](const auto& info) {
        // GoogleTest names may hold just letters, digits and underscores: "no sync_state row"
        // becomes "no_sync_state_row". The cast is needed because isalnum is undefined for
        // negative char values.
        std::string name = info.param.what;
        for (auto& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(SyncCapture, SettingWritesQueueOnlyShopWideKeys)
{
    struct Case {
        const char* key;
        bool queues; // one row, whether the key is new (insert) or already stored (upsert's update)
    };
    // The name "shop_names" is a captured key with one letter more, so it would be queued if keys
    // were matched by their beginning instead of as a whole.
    const Case cases[] = {
        {"shop_name", true},           // stored by the new shop: the update fires
        {"shop_branch", true},         // new key: the insert fires
        {"customer_signature", true},  // the last key of the list
        {"express_markup", true},
        {"paper", false},
        {"next_order_no", false},
        {"device_id", false},
        {"shop_names", false},
        {"custom_key", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.key);
        run([&](Connection& c) {
            // Cases share one database, so the entries of the case before have to go first.
            c.execute("DELETE FROM sync_outbox");
            setSyncState(c, 1, 0);
            // A captured key gives two entries whichever trigger fires: "shop_branch" goes through
            // the insert trigger and then the update trigger, "shop_name" through the update
            // trigger twice.
            writeSetting(c, k.key, "first");
            writeSetting(c, k.key, "second");
            std::vector<Queued> expected;
            if (k.queues)
                expected = {{"settings", k.key}, {"settings", k.key}};
            EXPECT_EQ(queued(c), expected);
        });
    }
}

TEST_F(SyncCapture, OneStatementOverSeveralRowsQueuesEachRowAndDeletesQueueNothing)
{
    run([](Connection& c) {
        // These rows are made while sync is still off, so their own inserts do not appear in the
        // queue that is counted below.
        const auto customer = insertCustomer(c, "Chidi");
        const auto order = insertOrder(c, customer);
        std::set<std::string> lines{insertLine(c, order, "7-1"), insertLine(c, order, "7-2"),
                                    insertLine(c, order, "7-3")};
        const auto note = c.insertReturning(ActivityLogCompanion::insert("note", "old entry")).id;
        setSyncState(c, 1, 0);

        c.execute("UPDATE order_items SET qty = qty + 1 WHERE order_id = ?", {order});
        // A set, because the order in which one UPDATE visits its rows is not fixed. A set would
        // hide a line queued twice, so the plain count of three is checked as well.
        std::set<std::string> queuedLines;
        for (const auto& q : queued(c)) {
            EXPECT_EQ(q.tbl, "order_items");
            queuedLines.insert(q.rowId);
        }
        EXPECT_EQ(queued(c).size(), 3u);
        EXPECT_EQ(queuedLines, lines);

        // Empties the queue so that an entry found after the two deletes could come only from
        // them. The triggers cover inserts and updates, so none is expected.
        c.execute("DELETE FROM sync_outbox");
        c.execute("DELETE FROM activity_log WHERE id = ?", {note});
        c.execute("DELETE FROM order_items WHERE order_id = ?", {order});
        EXPECT_TRUE(queued(c).empty());

        // Removing a record by marking it is an update, and travels.
        c.execute("UPDATE customers SET deleted_at = 1700000000 WHERE id = ?", {customer});
        EXPECT_EQ(queued(c), (std::vector<Queued>{{"customers", customer}}));
    });
}

TEST_F(SyncCapture, OutboxIdsNeverComeBackAfterTheQueueIsEmptied)
{
    run([](Connection& c) {
        setSyncState(c, 1, 0);
        insertCustomer(c, "A");
        insertCustomer(c, "B");
        // In a new file the first two ids are 1 and 2. A plain integer key in SQLite takes the
        // highest present id plus one, so after the delete it would start at 1 again; the third
        // entry must instead get an id above 2.
        const auto lastBefore = outbox(c).back().id;
        c.execute("DELETE FROM sync_outbox");
        insertCustomer(c, "C");
        const auto rows = outbox(c);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_GT(rows[0].id, lastBefore);
    });
}

TEST_F(SyncCapture, ReopeningEndsAnInterruptedApplyAndKeepsEnabled)
{
    // The order matters: the pass with 1 comes last and leaves sync on, which the capture check
    // after the loop relies on. The queue is still empty there, because no synced row has been
    // written.
    for (int enabled : {0, 1}) {
        SCOPED_TRACE(enabled);
        run([&](Connection& c) { setSyncState(c, enabled, 1); });
        reopen();
        run([&](Connection& c) {
            const auto state = c.select<SyncStateData>();
            ASSERT_EQ(state.size(), 1u);
            EXPECT_EQ(state[0].id, 1);
            EXPECT_EQ(state[0].enabled, enabled == 1);
            EXPECT_FALSE(state[0].applying);
        });
    }
    // Capture works again after the restart.
    run([](Connection& c) {
        const auto id = insertCustomer(c, "After restart");
        EXPECT_EQ(queued(c), (std::vector<Queued>{{"customers", id}}));
    });
}

TEST_F(SyncCapture, ReopeningAFileWithoutTheStateRowAddsItWithSyncOff)
{
    run([](Connection& c) { c.execute("DELETE FROM sync_state"); });
    reopen();
    run([](Connection& c) {
        const auto state = c.select<SyncStateData>();
        ASSERT_EQ(state.size(), 1u);
        // The id has to be 1 again, because the triggers look the row up by that number; a row
        // with another id would leave capture off for good.
        EXPECT_EQ(state[0].id, 1);
        EXPECT_FALSE(state[0].enabled);
        EXPECT_FALSE(state[0].applying);
    });
}

// ---- table-change notices ----

class SyncCaptureNotices : public SyncCapture {
protected:
    // Turns capture on before listening starts. The first listener names no table and collects the
    // notices of whatever changes; the second asks for sync_outbox alone, so its counter shows
    // whether queue writes are announced to someone who wants them.
    void SetUp() override
    {
        run([](Connection& c) { setSyncState(c, 1, 0); });
        db().db().listen(&context, {}, [this](const TableSet& t) { notices.push_back(t); });
        outboxNotices = 0;
        db().db().listen(&context, {"sync_outbox"}, [this](const TableSet&) { ++outboxNotices; });
    }

    // The notices that one job raises. A settings write afterwards marks the end: notices arrive
    // in commit order, so once its notice is here every earlier one is too.
    template <class F>
    std::vector<TableSet> noticesOf(F job)
    {
        // Drops what earlier work left behind. The job itself must not raise a notice for settings
        // alone, as that would look like the end marker and stop the wait too soon.
        notices.clear();
        run(std::move(job));
        run([](Connection& c) { writeSetting(c, "paper", "end-marker"); });
        EXPECT_TRUE(test::pumpUntil([&] { return !notices.empty() && notices.back() == TableSet{"settings"}; }));
        auto out = notices;
        // EXPECT_TRUE lets the code go on when the wait fails, so the list may be empty here, and
        // pop_back on an empty vector is undefined.
        if (!out.empty())
            out.pop_back();
        return out;
    }

    QObject context;
    std::vector<TableSet> notices;
    int outboxNotices = 0;
};

TEST_F(SyncCaptureNotices, OneTransactionIsOneNoticeWithoutTheOutbox)
{
    // Five rows go in: a customer, an order, two lines and a payment. They queue five entries but
    // give one notice with four table names, as the two lines share a table.
    const auto got = noticesOf([](Connection& c) {
        c.transaction([&] {
            const auto customer = insertCustomer(c, "Ngozi");
            const auto order = insertOrder(c, customer);
            insertLine(c, order, "7-1");
            insertLine(c, order, "7-2");
            c.insert(PaymentsCompanion::insert(order, "transfer", 1400));
        });
        // The triggers did write the queue inside that transaction.
        EXPECT_EQ(outbox(c).size(), 5u);
    });
    EXPECT_EQ(got, (std::vector<TableSet>{{"customers", "order_items", "orders", "payments"}}));
    EXPECT_EQ(outboxNotices, 0);
}

TEST_F(SyncCaptureNotices, RolledBackTransactionAndCustomStatementsRaiseNone)
{
    const auto got = noticesOf([](Connection& c) {
        // The exception must reach the caller after the rollback. The entry that the trigger
        // queued goes with the customer row, because both were written in the same transaction.
        EXPECT_THROW(c.transaction([&] {
            insertCustomer(c, "Gone");
            throw std::runtime_error("cancelled");
        }),
                     std::runtime_error);
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM customers").at(0).integer(0), 0);
        EXPECT_TRUE(outbox(c).empty());

        // Rows written through execute are captured like others but raise no notice. The four
        // entries are this customer and three services, since the update queues one for each
        // service row.
        c.execute("INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES ('c1', 0, 0, 'Raw', '1')");
        c.execute("UPDATE services SET sort = sort + 10");
        // Custom statements still fire the triggers.
        EXPECT_EQ(outbox(c).size(), 4u);
    });
    // The end marker did arrive, or noticesOf would have failed, so an empty list means no notice
    // was raised and not that one was late.
    EXPECT_TRUE(got.empty()) << got.size() << " notices";
    EXPECT_EQ(outboxNotices, 0);
}

} // namespace
} // namespace vp::db
