// Changing which shop a device syncs with: what each switch stores, that a switch cut off at any
// write leaves the device as it was, and that bad codes, bad replies and bad safety copies change
// nothing.

#include "sync/shop_membership.h"

#include "backoffice/backups.h"
#include "backoffice/gzip_files.h"
#include "database/settings_store.h"
#include "database/sync_capture.h"
#include "orders/order_creation.h"
#include "shell/shop_setup.h"
#include "platform/crypto.h"
#include "platform/record_envelope.h"
#include "sync/pairing_code.h"
#include "sync/sync_records.h"

#include "support/database_snapshot.h"
#include "sync/stub_server.h"
#include "sync/sync_device.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::sync;
using test::SyncDevice;

namespace fs = std::filesystem;

// The fixture's clock start in seconds, the unit the test rows are given. Outbox times are in
// milliseconds: the create test expects kDefaultNowMs itself in changed_at.
constexpr std::int64_t kT = test::DatabaseFixture::kDefaultNowMs / 1000;
// For switches run directly on a connection, which are handed the address as data. Tests that
// exchange requests use their stub server's own address instead.
const std::string kServer = "http://127.0.0.1:9";

// Shop, secret and device secret all differ from those of a device made by fillDevice, while the
// device id stays dev-1, so a stored value shows which membership it came from. The index is left
// to the caller because the order prefix follows from it.
SyncCredentials newShopCredentials(int index)
{
    SyncCredentials s;
    s.shop = "shop-new";
    s.secret = "secret-new";
    s.device = "dev-1";
    s.key = std::string(32, '\x33');
    s.index = index;
    s.deviceSecret = "own-secret-new";
    return s;
}

// A missing row reads as nullopt and a cleared one as an empty string. The tests depend on the
// difference: a wipe removes the shared settings, while leaving a shop blanks the membership keys.
std::optional<std::string> setting(SyncDevice& d, const std::string& key)
{
    return d.run([&](sql::Connection& c) { return db::readSetting(c, key); });
}

// Taken before and after an operation, so that one comparison shows whether a refused or
// interrupted step changed what is stored.
test::DatabaseSnapshot snapshot(SyncDevice& d)
{
    return d.run([](sql::Connection& c) { return test::snapshotDatabase(c); });
}

// A device that is a member of shop-1 and holds a bit of everything a switch touches: records,
// shop-wide and device-local settings, a draft, queued and known rows.
void fillDevice(SyncDevice& d)
{
    d.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ann", "0711", kT);
        test::addCustomer(c, "c2", "Ben", "0712", kT);
        test::addOrder(c, "o1", "0007", "c1", kT);
        // The values agree with each other: order 0007 exists, so the next number is 8, and index
        // 1 goes with an empty prefix. sync_shop is not written here because SyncDevice already
        // starts out in shop-1.
        db::writeSettings(c, {{"shop_name", "Old Shop"},
                              {"backup_folder", "/backups"},
                              {kOrderPrefixKey, ""},
                              {kNextOrderNoKey, "8"},
                              {kCursorKey, "1234"},
                              {"sync_index", "1"},
                              {kSyncServerKey, "http://old"},
                              {kDeviceSecretKey, "own-secret-old"},
                              {"sync_last_ok", "2025-12-01T10:00:00"}});
        // The draft and the known row give the wipe something to remove from these two tables.
        // Without them its zero counts would hold even if it skipped both.
        c.insert(db::OrderDraftsCompanion::insert("{}"));
        c.execute("INSERT INTO sync_known (tbl, row_id, u) VALUES ('customers', 'c1', 5)");
        return 0;
    });
}

// ---- What each step stores ----

TEST(ShopMembership, SavedCredentialsAreEveryKeyOfTheMembershipAndLoadBack)
{
    struct Case {
        int index;
        const char* prefix;
    };
    // Index 1 has no letter and later ones count from A, so 2 gives B, 3 gives C and 26 gives 'A'
    // + 25 = Z.
    for (const Case k : {Case{1, ""}, Case{2, "B"}, Case{3, "C"}, Case{26, "Z"}}) {
        SCOPED_TRACE(k.index);
        SyncDevice d("dev-1");
        const SyncCredentials saved = newShopCredentials(k.index);
        d.run([&](sql::Connection& c) {
            // An old address is planted first, so the empty value expected below proves that
            // saving clears it.
            db::writeSetting(c, kSyncMovedFromKey, "https://old.example");
            // The address goes in with a trailing slash and must be stored without it.
            saveCredentials(c, saved, "http://127.0.0.1:9/");
            return 0;
        });
        EXPECT_EQ(setting(d, kSyncServerKey), "http://127.0.0.1:9");
        EXPECT_EQ(setting(d, kSyncMovedFromKey), "");
        EXPECT_EQ(setting(d, "sync_shop"), "shop-new");
        EXPECT_EQ(setting(d, "sync_secret"), "secret-new");
        // The key is raw bytes, so it is stored as text: 32 bytes become 43 unpadded base64url
        // characters.
        EXPECT_EQ(setting(d, "sync_key"), crypto::encodeBase64UrlNoPad(saved.key));
        EXPECT_EQ(setting(d, "sync_device"), "dev-1");
        EXPECT_EQ(setting(d, "sync_index"), std::to_string(k.index));
        EXPECT_EQ(setting(d, kOrderPrefixKey), k.prefix);
        EXPECT_EQ(setting(d, kDeviceSecretKey), "own-secret-new");
        // Loading must undo that encoding and turn the index back into a number. The ASSERT guards
        // the dereferences that follow.
        const auto loaded = d.run([](sql::Connection& c) { return loadCredentials(c); });
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->shop, saved.shop);
        EXPECT_EQ(loaded->secret, saved.secret);
        EXPECT_EQ(loaded->key, saved.key);
        EXPECT_EQ(loaded->index, saved.index);
        EXPECT_EQ(loaded->deviceSecret, saved.deviceSecret);
    }
}

// The queue is rebuilt rather than added to: rows without an entry gain one, and entries without a
// row disappear. The data covers a live row, a soft-deleted one, a leftover entry, a shared
// setting and a setting of this device alone.
TEST(ShopMembership, RequeueQueuesEveryRowOnceWithOneTimeAndOnlyShopWideSettings)
{
    SyncDevice d("dev-1");
    // The time is passed in, so the checks can demand this exact value on the entries.
    const std::int64_t now = 1'766'000'123'456;
    d.run([](sql::Connection& c) {
        test::addCustomer(c, "c1", "Ann", "0711", kT);
        test::addCustomer(c, "c2", "Ben", "0712", kT);
        test::addCustomer(c, "c3", "Cid", "0713", kT);
        // A soft-deleted customer is still a row of its table and has to be queued too, which is
        // why 3 entries are expected below and not 2.
        c.execute("UPDATE customers SET deleted_at = updated_at WHERE id = 'c2'");
        db::writeSetting(c, "shop_name", "Corner");
        db::writeSetting(c, "backup_folder", "/backups");
        // No customer has this id. The entry must be gone afterwards, or the queue would name a
        // row that cannot be read.
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('customers', 'stale', 1)");
        return 0;
    });
    const std::int64_t queued = d.run([&](sql::Connection& c) { return requeueAllRows(c, now); });

    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'customers'"), 3);
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox WHERE row_id = 'stale'"), 0);
    // One distinct time whose minimum is `now` means that every entry carries `now`. The returned
    // number must equal the whole queue, settings included.
    EXPECT_EQ(d.count("SELECT COUNT(DISTINCT changed_at) FROM sync_outbox"), 1);
    EXPECT_EQ(d.count("SELECT MIN(changed_at) FROM sync_outbox"), now);
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox"), queued);
    // Each synced table's rows, all of them, once.
    for (const auto& t : db::syncedTableKeys()) {
        // Settings cannot be compared by table size, because only the shared keys are queued.
        // backup_folder, for example, has a row in the table but must have no entry.
        if (std::string(t.table) == "settings")
            continue;
        SCOPED_TRACE(t.table);
        EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = ?", {std::string(t.table)}),
                  d.count("SELECT COUNT(*) FROM " + std::string(t.table)));
    }
    const auto settingsQueued = d.run([](sql::Connection& c) {
        std::vector<std::string> keys;
        for (const auto& r : c.query("SELECT row_id FROM sync_outbox WHERE tbl = 'settings'"))
            keys.push_back(r.text(0));
        return keys;
    });
    // With an empty list the loop below would check nothing and pass.
    EXPECT_FALSE(settingsQueued.empty());
    const auto& shared = db::syncedSettingKeys();
    for (const auto& k : settingsQueued)
        EXPECT_NE(std::find(shared.begin(), shared.end(), k), shared.end()) << k;
    EXPECT_NE(std::find(settingsQueued.begin(), settingsQueued.end(), "shop_name"), settingsQueued.end());
}

// The wipe is only one step of a replacing join, so the membership, the order prefix and the next
// number must survive it. The replacing switch sets those itself: the same device ends with next
// number 8 here and with 1 after the full switch.
TEST(ShopMembership, WipeEmptiesTheShopsRecordsAndKeepsWhatBelongsToTheDevice)
{
    SyncDevice d("dev-1");
    fillDevice(d);
    d.run([](sql::Connection& c) {
        wipeSyncedData(c);
        return 0;
    });
    for (const auto& t : db::syncedTableKeys()) {
        if (std::string(t.table) == "settings")
            continue;
        SCOPED_TRACE(t.table);
        EXPECT_EQ(d.count("SELECT COUNT(*) FROM " + std::string(t.table)), 0);
    }
    // The shared settings must have no row at all, not an empty value, so nothing of the old
    // shop's settings is left to read.
    for (const auto& k : db::syncedSettingKeys())
        EXPECT_EQ(setting(d, k), std::nullopt) << k;
    for (const char* table : {"order_drafts", "sync_outbox", "sync_known"})
        EXPECT_EQ(d.count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    EXPECT_EQ(setting(d, "backup_folder"), "/backups");
    EXPECT_EQ(setting(d, kOrderPrefixKey), "");
    EXPECT_EQ(setting(d, kNextOrderNoKey), "8");
    EXPECT_EQ(setting(d, "sync_shop"), "shop-1");
    EXPECT_EQ(setting(d, kDeviceSecretKey), "own-secret-old");
    // The wipe must leave neither the applying flag set nor foreign keys off. SQLite keeps
    // foreign_keys per connection, so if it stayed off, later writes would go unchecked.
    EXPECT_EQ(d.count("SELECT applying FROM sync_state WHERE id = 1"), 0);
    EXPECT_EQ(d.count("PRAGMA foreign_keys"), 1);
}

// Each switch runs on a full device with sync off and a leftover joining flag, and must itself
// bring every value to its end state. The switches differ in whether records survive, whether they
// are queued, and where prefix and next number come from.
TEST(ShopMembership, TheLocalSwitchesEndInTheirStates)
{
    struct Case {
        const char* name;
        std::function<void(sql::Connection&, const ShopSwitch&)> run;
        bool wiped;
        bool queued;
        std::optional<std::string> prefixBefore; // none: no order_prefix row before
        std::string prefixAfter;
        std::string nextOrderNo;
    };
    // All cases join with index 3, whose letter is C. Creating and replacing take that letter
    // whatever was stored; keeping records takes it only when no prefix row exists, so B and even
    // an empty prefix survive. The next number stays 8 while the orders stay, and restarts at 1
    // once they are gone.
    const std::vector<Case> cases{
        {"create", switchToCreatedShop, false, true, std::string(""), "C", "8"},
        {"keep, prefix B kept whatever the index", switchJoinKeepingRecords, false, true, std::string("B"), "B", "8"},
        {"keep, no prefix row takes the index's", switchJoinKeepingRecords, false, true, std::nullopt, "C", "8"},
        {"keep, an empty prefix stays empty", switchJoinKeepingRecords, false, true, std::string(""), "", "8"},
        {"replace", switchJoinReplacingRecords, true, false, std::string("B"), "C", "1"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-1");
        fillDevice(d);
        d.run([&](sql::Connection& c) {
            // fillDevice stores an empty prefix, so the case without a row has to delete it. A
            // keeping join treats the two differently: the empty prefix stays, the missing one
            // becomes C.
            if (k.prefixBefore)
                db::writeSetting(c, kOrderPrefixKey, *k.prefixBefore);
            else
                c.execute("DELETE FROM settings WHERE key = ?", {std::string(kOrderPrefixKey)});
            // Sync starts switched off, so the enabled flag of 1 checked below can only come from
            // the switch.
            c.execute("UPDATE sync_state SET enabled = 0, applying = 0 WHERE id = 1");
            db::writeSetting(c, shell::kJoiningShopSetting, "true"); // an earlier join that never finished
            // 777 is the time for the queued rows. Counting only entries with that time below
            // leaves out any that were queued while the device was being filled.
            k.run(c, ShopSwitch{newShopCredentials(3), kServer, 777});
            return 0;
        });
        EXPECT_EQ(setting(d, "sync_shop"), "shop-new");
        EXPECT_EQ(setting(d, kDeviceSecretKey), "own-secret-new");
        // fillDevice left 1234 here. That position belongs to the old shop, and carried over it
        // could make the device miss changes of the new one.
        EXPECT_EQ(setting(d, kCursorKey), "0");
        EXPECT_EQ(setting(d, kOrderPrefixKey), k.prefixAfter);
        EXPECT_EQ(setting(d, kNextOrderNoKey), k.nextOrderNo);
        EXPECT_EQ(d.count("SELECT enabled FROM sync_state WHERE id = 1"), 1);
        EXPECT_EQ(d.count("SELECT COUNT(*) FROM customers"), k.wiped ? 0 : 2);
        EXPECT_EQ(setting(d, "shop_name"), k.wiped ? std::nullopt : std::optional<std::string>("Old Shop"));
        EXPECT_EQ(setting(d, "backup_folder"), "/backups");
        EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'customers' AND changed_at = 777"),
                  k.queued ? 2 : 0);
        EXPECT_EQ(d.count("PRAGMA foreign_keys"), 1);
        // Only a device that gave up its records waits for the shop's.
        EXPECT_EQ(setting(d, shell::kJoiningShopSetting), k.wiped ? "true" : "");
        if (k.wiped) {
            // After a replacing join the queue must be empty for every table, settings included,
            // or something of the old shop would be sent to the new one.
            EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox"), 0);
            // Index 3 numbers its orders C0001, C0002, ...
            EXPECT_EQ(d.run([](sql::Connection& c) { return orders::nextOrderNumber(c); }), "C0001");
        }
    }
}

// Leaving is the opposite of a wipe: the membership, the queue and the known rows go, the
// customers stay. The keys are blanked rather than deleted, and loadCredentials must read those
// blanks as no membership.
TEST(ShopMembership, LeavingClearsTheMembershipAndKeepsTheRecords)
{
    SyncDevice d("dev-1");
    fillDevice(d);
    d.run([](sql::Connection& c) {
        c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) VALUES ('customers', 'c1', 1)");
        clearMembership(c);
        return 0;
    });
    EXPECT_EQ(d.count("SELECT enabled FROM sync_state WHERE id = 1"), 0);
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox"), 0);
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_known"), 0);
    for (const char* key : {"sync_server", "sync_shop", "sync_secret", "sync_key", "sync_device", "sync_index",
                            "sync_cursor", "sync_device_secret", "sync_joining"})
        EXPECT_EQ(setting(d, key), "") << key;
    // The time of the last good sync is not part of the membership and stays as it was.
    EXPECT_EQ(setting(d, "sync_last_ok"), "2025-12-01T10:00:00");
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM customers"), 2);
    EXPECT_EQ(d.run([](sql::Connection& c) { return loadCredentials(c); }), std::nullopt);
}

TEST(ShopMembership, SetSyncEnabledSetsTheFlagAndEndsApplying)
{
    SyncDevice d("dev-1");
    for (const bool on : {false, true}) {
        d.run([&](sql::Connection& c) {
            // Both flags start at the wrong value: enabled is the reverse of what will be asked
            // for and applying is 1. A call that wrote nothing would therefore fail in either
            // round.
            c.execute("UPDATE sync_state SET enabled = ?, applying = 1 WHERE id = 1", {std::int64_t(on ? 0 : 1)});
            setSyncEnabled(c, on);
            return 0;
        });
        EXPECT_EQ(d.count("SELECT enabled FROM sync_state WHERE id = 1"), on ? 1 : 0);
        EXPECT_EQ(d.count("SELECT applying FROM sync_state WHERE id = 1"), 0);
    }
}

// Only numbers made of this device's prefix followed by digits count. With prefix B, B0007 and
// B0003 count while BX12, 0099 and C0050 do not, so the next is 7 + 1 = 8. A higher stored value
// wins: 0010 would give 11, but 50 stays.
TEST(ShopMembership, TheNextOrderNumberGoesAboveTheHighestOfThisDevicesPrefix)
{
    struct Case {
        const char* name;
        std::string prefix;
        std::vector<std::string> numbers;
        std::string nextBefore;
        std::int64_t expected;
    };
    const std::vector<Case> cases{
        {"first device ignores lettered numbers", "", {"0001", "0042", "B0100", "C0007"}, "1", 43},
        {"a lettered device counts only its letter", "B", {"B0007", "0099", "BX12", "C0050", "B0003"}, "1", 8},
        {"no numbers of its own", "C", {"0005", "B0009"}, "1", 1},
        {"never lowers", "", {"0010"}, "50", 50},
        {"an unreadable stored value is replaced", "", {"0004"}, "abc", 5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-1");
        const std::int64_t next = d.run([&](sql::Connection& c) {
            test::addCustomer(c, "c1", "Ann", "0711", kT);
            int i = 0;
            for (const auto& n : k.numbers)
                test::addOrder(c, "o" + std::to_string(++i), n, "c1", kT);
            // Numbers of deleted orders stay taken. In the B case o1 is B0007; if it were ignored,
            // B0003 would lead to 4 and B0007 would be handed out a second time.
            c.execute("UPDATE orders SET deleted_at = updated_at WHERE id = 'o1'");
            // The joining flag is set so the test can see it end: raising the number also clears
            // it, and the check below expects an empty value.
            db::writeSettings(c, {{kOrderPrefixKey, k.prefix},
                                  {kNextOrderNoKey, k.nextBefore},
                                  {shell::kJoiningShopSetting, "true"}});
            return raiseNextOrderNumber(c);
        });
        // The returned number and the stored one must agree, also when the stored value was
        // already high enough.
        EXPECT_EQ(next, k.expected);
        EXPECT_EQ(setting(d, kNextOrderNoKey), std::to_string(k.expected));
        EXPECT_EQ(setting(d, shell::kJoiningShopSetting), "");
    }
}

// ---- A switch cut off at any write ----

TEST(ShopMembership, ASwitchCutOffAtAnyWriteLeavesTheOldState)
{
    struct Case {
        const char* name;
        std::function<void(sql::Connection&)> run;
    };
    // The cases refer to this switch instead of copying it, so it must outlive them. Index 2 and
    // the new credentials make a half-finished switch differ from the old state.
    const ShopSwitch s{newShopCredentials(2), kServer, 777};
    const std::vector<Case> cases{
        {"create", [&](sql::Connection& c) { switchToCreatedShop(c, s); }},
        {"join keeping records", [&](sql::Connection& c) { switchJoinKeepingRecords(c, s); }},
        {"join replacing records", [&](sql::Connection& c) { switchJoinReplacingRecords(c, s); }},
        {"leave", [&](sql::Connection& c) { clearMembership(c); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-1");
        fillDevice(d);
        const auto before = snapshot(d);

        // Every statement that can write, up to and including the commit: each is a fault point.
        std::vector<std::string> writes;
        {
            // A second device, filled in the same way, is used up to list the statements, so the
            // device under test stays in its old state. Equal contents matter: position `at` must
            // mean the same statement on both.
            SyncDevice probe("dev-1");
            fillDevice(probe);
            probe.run([&](sql::Connection& c) {
                // The text is copied because the hook gets only a view of it.
                c.setStatementHook([&](std::string_view text) { writes.emplace_back(text); });
                k.run(c);
                c.setStatementHook({});
                return 0;
            });
        }
        // A statement after COMMIT is no fault point, since the new state is already stored by
        // then. If COMMIT stood at position 9, points would be 10, with positions 0 to 9 each
        // failing once.
        const auto commit = std::find(writes.begin(), writes.end(), "COMMIT");
        ASSERT_NE(commit, writes.end());
        const std::size_t points = static_cast<std::size_t>(commit - writes.begin()) + 1;
        // A switch that wrote next to nothing, or a hook that missed its statements, would make
        // the loop below pass without testing much.
        ASSERT_GT(points, 3u);

        // The same device serves for all fault points. That works only because every failed
        // attempt must restore it, which the comparison at the end of each round checks.
        for (std::size_t at = 0; at < points; ++at) {
            SCOPED_TRACE("fault at " + std::to_string(at) + ": " + writes[at]);
            const bool threw = d.run([&](sql::Connection& c) {
                std::size_t seen = 0;
                c.setStatementHook([&](std::string_view) {
                    // The counter goes on after the fault, so just one statement fails and a later
                    // ROLLBACK can run. With `at` 0 the very first statement fails; the last round
                    // fails at COMMIT, where every change has been made but none is kept.
                    if (seen++ == at)
                        throw std::runtime_error("disk I/O error");
                });
                bool failed = false;
                try {
                    k.run(c);
                } catch (const std::runtime_error&) {
                    failed = true;
                }
                // The hook refers to `seen`, a local of this callback, so it has to be removed
                // before the callback returns. Catching the error above makes sure this line is
                // reached.
                c.setStatementHook({});
                return failed;
            });
            // A switch that swallowed the error would tell its caller that it had succeeded.
            EXPECT_TRUE(threw);
            EXPECT_EQ(snapshot(d), before);
            EXPECT_EQ(d.count("PRAGMA foreign_keys"), 1);
        }
    }
}

// ---- With a server ----

// A join's server: the claim hands out a blob sealed for `code`, the join an index and a device
// secret; what each answers can be replaced. The database file is read at the moment `leave`
// arrives, so a test can tell whether the old shop heard of it before the switch.
struct JoinServer {
    explicit JoinServer(std::string file) : databaseFile(std::move(file)) {}

    std::string code = "VP7K-2QXM";
    // The identity that the claim hands out. A test that wants another one must change it before
    // start(), where it is sealed.
    PairingPayload payload{"shop-new", "secret-new", std::string(32, '\x33')};
    // While this is empty the claim answers with the sealed blob; a value replaces the whole
    // reply, status included.
    std::optional<test::StubReply> claimReply;
    test::StubReply joinReply{200, R"({"index":3,"device_secret":"own-secret-new"})"};
    std::string databaseFile;
    std::optional<std::string> shopWhenLeaveArrived;

    std::string sealedBlob()
    {
        return sealPairingPayload(payload, derivePairingKey(code, "key"));
    }

    // The blob is sealed once, here, but the two replies are looked up when a request arrives. The
    // handler keeps a pointer to this object, so it must outlive the returned server; the tests
    // declare it first for that reason.
    test::StubServer start()
    {
        const std::string blob = sealedBlob();
        return test::StubServer([this, blob](const test::StubRequest& r) -> test::StubReply {
            if (r.path == "/api/sync/claim")
                return claimReply ? *claimReply : test::StubReply{200, Json{{"blob", blob}}.dump()};
            if (r.path == "/api/sync/join")
                return joinReply;
            if (r.path == "/api/sync/leave") {
                ManualClock clock;
                // A separate connection sees only committed data. Finding the new shop here
                // therefore proves that the switch had been committed, not merely begun, when the
                // leave was sent.
                const auto reader = sql::Connection::openReadOnly(databaseFile, clock);
                shopWhenLeaveArrived = db::readSetting(*reader, "sync_shop");
            }
            return {};
        });
    }
};

// Comparing this list checks at once which calls were made, in what order, and that there were no
// others.
std::vector<std::string> paths(const test::StubServer& s)
{
    std::vector<std::string> out;
    for (const auto& r : s.requests())
        out.push_back(r.path);
    return out;
}

backoffice::BackupPlace placeOf(SyncDevice& d)
{
    return {d.fx.tmp.paths().temporaryFolder(), QTimeZone::utc()};
}

SafetyCopyAction realCopy(SyncDevice& d)
{
    // The folders are read now and captured by value, so the action can run later, in the middle
    // of a join, without touching the device object.
    const std::string support = d.fx.tmp.paths().applicationSupportFolder();
    const auto place = placeOf(d);
    return [support, place](sql::Connection& c) { return backoffice::backupBeforeJoin(c, support, place); };
}

// By default the join replaces the device's records. The safety copy is a real one, which tests of
// damaged copies swap for their own.
JoinRequest joinRequest(SyncDevice& d, std::string typed, bool keep = false)
{
    JoinRequest r;
    r.typedCode = std::move(typed);
    r.safetyCopy = realCopy(d);
    r.temporaryFolder = d.fx.tmp.paths().temporaryFolder();
    r.deviceId = "dev-1";
    r.keepOwnRecords = keep;
    return r;
}

// Gives the message of a SyncError, or nullopt when the work succeeded. An exception of another
// type is not caught and fails the test, so an unexpected error cannot pass for a refusal.
template <class T>
std::optional<std::string> syncErrorOf(QFuture<T> f)
{
    try {
        test::await(f, 20000);
    } catch (const SyncError& e) {
        return e.message();
    }
    return std::nullopt;
}

// Follows a whole replacing join: claim, join, safety copy, switch, and only then the leave. The
// order matters because a join that fails before the switch must leave the old membership usable.
TEST(ShopMembershipJoin, AJoinReplacingRecordsSwitchesThenTellsTheOldShop)
{
    SyncDevice d("dev-1");
    fillDevice(d);
    JoinServer js(d.fx.databaseFile());
    auto server = js.start();
    const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));

    const SyncCredentials joined = test::await(joinWithCode(engine, joinRequest(d, "vp7k 2qxm")), 20000);

    EXPECT_EQ(joined.shop, "shop-new");
    EXPECT_EQ(joined.index, 3);
    EXPECT_EQ(joined.deviceSecret, "own-secret-new");
    EXPECT_EQ((paths(server)), (std::vector<std::string>{"/api/sync/claim", "/api/sync/join", "/api/sync/leave"}));
    // The claim names the device that will join; the join presents the new shop's bearer.
    const auto& claim = server.requests()[0];
    EXPECT_EQ(claim.headers.count("authorization"), 0u);
    EXPECT_EQ(claim.headers.at("x-vp-device"), "dev-1");
    // The typed text was lower case with a space, yet the lookup equals the one derived from
    // VP7K-2QXM, so the code is normalised before anything is derived from it.
    EXPECT_EQ(Json::parse(claim.body)["lookup"], test::await(derivePairingKeys("VP7K-2QXM"), 20000).lookup);
    EXPECT_EQ(Json::parse(server.requests()[1].body)["name"], "Windows PC");
    // The old shop heard of the leave only once the device was in the new one.
    EXPECT_EQ(js.shopWhenLeaveArrived, "shop-new");
    const auto& leave = server.requests()[2];
    EXPECT_EQ(Json::parse(leave.body)["device"], "dev-1");
    // By now the settings hold the new shop's secret. The leave still has to show the old one, so
    // the old credentials must have been read before the switch overwrote them.
    EXPECT_EQ(leave.headers.at(kDeviceSecretHeader), "own-secret-old");

    EXPECT_EQ(setting(d, "sync_shop"), "shop-new");
    EXPECT_EQ(setting(d, kDeviceSecretKey), "own-secret-new");
    EXPECT_EQ(setting(d, kSyncServerKey), server.baseUrl().toStdString());
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM customers"), 0);
    const auto copies = fs::path(d.fx.tmp.paths().applicationSupportFolder()) / "backup";
    ASSERT_TRUE(fs::is_directory(copies));
    // The backup folder holds exactly one entry: the check of the copy leaves no second file
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 1);
    // Nothing of the read-back stays in the temporary folder.
    for (const auto& e : fs::directory_iterator(d.fx.tmp.paths().temporaryFolder()))
        EXPECT_EQ(e.path().filename().string().rfind("vp-safety-check-", 0), std::string::npos) << e.path();
}

TEST(ShopMembershipJoin, JoiningTheShopThisDeviceIsInSendsNoLeaveAndKeepingRecordsQueuesThem)
{
    SyncDevice d("dev-1");
    fillDevice(d);
    JoinServer js(d.fx.databaseFile());
    // Set before start(), which seals the payload. The device is already a member of shop-1, so a
    // leave sent after this join would take it out of the shop it has just joined.
    js.payload.shop = "shop-1";
    auto server = js.start();
    const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));

    test::await(joinWithCode(engine, joinRequest(d, "VPPAIR:VP7K-2QXM", true)), 20000);

    EXPECT_EQ((paths(server)), (std::vector<std::string>{"/api/sync/claim", "/api/sync/join"}));
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM customers"), 2);
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'customers'"), 2);
    // The server answered with index 3, but a stored empty prefix counts as this device's own when
    // records are kept, so it does not become C and the numbering goes on at 8.
    EXPECT_EQ(setting(d, kOrderPrefixKey), "");
    EXPECT_EQ(setting(d, kNextOrderNoKey), "8");
}

TEST(ShopMembershipJoin, CodesInACodesFormReachTheServerAndOthersSendNothing)
{
    struct Case {
        const char* typed;
        bool valid;
    };
    // The accented letter in the last entry is dropped like punctuation, which leaves VP7K2QX,
    // seven symbols, so the code is refused. The valid forms all reduce to the same eight symbols.
    const std::vector<Case> cases{
        {"VP7K-2QXM", true},          {"vp7k 2qxm", true},          {"VP7K2QXM", true},
        {"vppair:vp7k-2qxm", true},   {"  vp7k-2qxm \n", true},     {"VP7K-2QX", false},
        {"VP7K-2QXMA", false},        {"VP0K-2QXM", false},         {"VPIK-2QXM", false},
        {"", false},                  {"XVPPAIR:VP7K-2QXM", false}, {"VP7K-2QX\xC3\xA9", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        SyncDevice d("dev-1");
        fillDevice(d);
        const auto before = snapshot(d);
        // A used or expired code: the server's text, the device unchanged.
        test::StubServer server([](const test::StubRequest&) {
            return test::StubReply{404, R"({"error":"That code was already used or has expired."})"};
        });
        const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));
        const auto message = syncErrorOf(joinWithCode(engine, joinRequest(d, k.typed)));
        // A well-formed code shows the server's own error text and stops after the claim. A
        // malformed one is turned down on the device with a hint about the form, before any
        // request.
        if (k.valid) {
            EXPECT_EQ(message, "That code was already used or has expired.");
            EXPECT_EQ((paths(server)), (std::vector<std::string>{"/api/sync/claim"}));
        } else {
            EXPECT_EQ(message, "That code should look like VP7K-2QXM.");
            EXPECT_TRUE(server.requests().empty());
        }
        EXPECT_EQ(snapshot(d), before);
    }
}

TEST(ShopMembershipJoin, ARepliesMissingOrWrongMemberStoresNothingAndSendsNoLeave)
{
    // Sealed with the right key, so it opens, and only the 16-byte key inside can be the cause of
    // the refusal.
    const std::string tooShortKeyBlob = [] {
        PairingPayload p{"shop-new", "secret-new", std::string(16, '\x33')};
        return sealPairingPayload(p, derivePairingKey("VP7K-2QXM", "key"));
    }();
    // The reverse case: the contents are well formed, but the blob is sealed under another code's
    // key and cannot be opened.
    const std::string otherCodesBlob = [] {
        PairingPayload p{"shop-new", "secret-new", std::string(32, '\x33')};
        return sealPairingPayload(p, derivePairingKey("AAAA-BBBB", "key"));
    }();
    struct Case {
        const char* name;
        std::optional<test::StubReply> claim;
        std::optional<test::StubReply> join;
        std::string message;
    };
    const std::string unreadable = kPairingBlobUnreadableMessage;
    const std::string incomplete = "The sync server's answer was incomplete. Try again in a minute.";
    // Each row spoils one reply and leaves the other at the stub's default. Failures of the claim
    // share one message and incomplete join replies another, while a refusal by the server keeps
    // the server's own words.
    const std::vector<Case> cases{
        {"claim without blob", test::StubReply{200, "{}"}, std::nullopt, unreadable},
        {"blob not a text", test::StubReply{200, R"({"blob":5})"}, std::nullopt, unreadable},
        {"blob of another code", test::StubReply{200, Json{{"blob", otherCodesBlob}}.dump()}, std::nullopt, unreadable},
        {"key not 32 bytes", test::StubReply{200, Json{{"blob", tooShortKeyBlob}}.dump()}, std::nullopt, unreadable},
        {"join without index", std::nullopt, test::StubReply{200, R"({"device_secret":"s"})"}, incomplete},
        {"index a text", std::nullopt, test::StubReply{200, R"({"index":"x","device_secret":"s"})"}, incomplete},
        {"join without device secret", std::nullopt, test::StubReply{200, R"({"index":2})"}, incomplete},
        {"device secret a number", std::nullopt, test::StubReply{200, R"({"index":2,"device_secret":7})"},
         incomplete},
        {"join refused", std::nullopt, test::StubReply{403, R"({"error":"Claim the code first."})"},
         "Claim the code first."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-1");
        fillDevice(d);
        const auto before = snapshot(d);
        JoinServer js(d.fx.databaseFile());
        js.claimReply = k.claim;
        if (k.join)
            js.joinReply = *k.join;
        auto server = js.start();
        const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));
        EXPECT_EQ(syncErrorOf(joinWithCode(engine, joinRequest(d, "VP7K-2QXM"))), k.message);
        EXPECT_EQ(snapshot(d), before);
        for (const auto& p : paths(server))
            EXPECT_NE(p, "/api/sync/leave");
        // No backup folder exists, so both replies must have been checked before a safety copy is
        // made.
        EXPECT_FALSE(fs::exists(fs::path(d.fx.tmp.paths().applicationSupportFolder()) / "backup"));
    }
}

TEST(ShopMembershipJoin, AJoinWhoseSafetyCopyIsNotWholeChangesNothingAndSendsNoLeave)
{
    struct Case {
        const char* name;
        // Makes the copy (or fails to) given the device and a good copy's maker.
        std::function<std::string(sql::Connection&, const SafetyCopyAction&, const std::string& folder)> copy;
    };
    // The cases fail at successive depths: no file written, none found, not gzip, gzip cut short,
    // whole gzip around plain text, and whole gzip around a broken database. Checking only that
    // the file exists, or that it unpacks, would let the later ones through.
    const std::vector<Case> cases{
        {"the copy cannot be written",
         [](sql::Connection&, const SafetyCopyAction&, const std::string&) -> std::string {
             throw std::runtime_error("No space left on device");
         }},
        {"the copy is missing",
         [](sql::Connection&, const SafetyCopyAction&, const std::string& folder) { return folder + "/gone.sqlite.gz"; }},
        {"the copy is not compressed",
         [](sql::Connection& c, const SafetyCopyAction&, const std::string& folder) {
             const std::string plain = folder + "/plain.sqlite";
             backoffice::vacuumInto(c, plain);
             return plain;
         }},
        {"the copy is cut short",
         [](sql::Connection& c, const SafetyCopyAction& good, const std::string&) {
             const std::string path = good(c);
             // Half of a gzip file still begins correctly but lacks its end, so the cut shows only
             // when the file is read right through.
             fs::resize_file(path, fs::file_size(path) / 2);
             return path;
         }},
        {"the copy holds no database",
         [](sql::Connection&, const SafetyCopyAction&, const std::string& folder) {
             const std::string text = folder + "/notes.txt";
             // The stream is a temporary, closed at the end of this statement, so the text is on
             // disk before gzipInto reads it.
             std::ofstream(text) << std::string(8192, 'x');
             backoffice::gzipInto(text, folder + "/notes.sqlite.gz");
             return folder + "/notes.sqlite.gz";
         }},
        {"the copy's database is damaged",
         [](sql::Connection& c, const SafetyCopyAction&, const std::string& folder) {
             const std::string plain = folder + "/damaged.sqlite";
             backoffice::vacuumInto(c, plain);
             {
                 // Garbage over the middle pages: the header still opens, the tree does not hold.
                 std::fstream f(plain, std::ios::in | std::ios::out | std::ios::binary);
                 const auto size = static_cast<std::streamoff>(fs::file_size(plain));
                 // Overwrites the third quarter of the file: with 80,000 bytes, those from 40,000
                 // up to 60,000. The size stays the same, and the stream closes with the inner
                 // block, before the file is compressed.
                 f.seekp(size / 2);
                 f << std::string(static_cast<std::size_t>(size / 4), '\x7f');
             }
             backoffice::gzipInto(plain, plain + ".gz");
             return plain + ".gz";
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-1");
        fillDevice(d);
        d.run([](sql::Connection& c) {
            // Enough rows for the copy to span many pages.
            for (int i = 0; i < 300; ++i)
                test::addCustomer(c, "bulk" + std::to_string(i), std::string(200, 'n'), "07" + std::to_string(i), kT);
            return 0;
        });
        const auto before = snapshot(d);
        JoinServer js(d.fx.databaseFile());
        auto server = js.start();
        const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));
        JoinRequest r = joinRequest(d, "VP7K-2QXM");
        // Copied out first, because the request's own action is replaced below and some cases
        // still need a good copy to spoil.
        const SafetyCopyAction good = r.safetyCopy;
        const std::string folder = d.fx.tmp.path();
        r.safetyCopy = [&k, good, folder](sql::Connection& c) { return k.copy(c, good, folder); };
        // Every cause gives the same message, including the exception about the full disk, whose
        // own text must not come through.
        EXPECT_EQ(syncErrorOf(joinWithCode(engine, std::move(r))), kSafetyCopyFailedMessage);
        EXPECT_EQ(snapshot(d), before);
        // The server has already accepted the join when the copy fails. Without a leave, the old
        // shop still counts this device as a member, which matches its unchanged database.
        EXPECT_EQ((paths(server)), (std::vector<std::string>{"/api/sync/claim", "/api/sync/join"}));
    }
}

// Starts from a device that has left its shop but kept its records, the state in which every
// existing row has to be offered to the new shop.
TEST(ShopMembershipJoin, CreatingAShopStoresItsMembershipAndQueuesEveryRow)
{
    SyncDevice d("dev-1");
    fillDevice(d);
    d.run([](sql::Connection& c) {
        clearMembership(c);
        return 0;
    });
    test::StubServer server([](const test::StubRequest&) {
        return test::StubReply{200, R"({"shop":"shop-made","secret":"sec-made","index":1,"device_secret":"own-made"})"};
    });
    const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));
    const SyncCredentials made = test::await(createShop(engine, "dev-1"));

    ASSERT_EQ((paths(server)), (std::vector<std::string>{"/api/sync/create"}));
    // There is no shop yet whose secret could be shown, so the device names itself in a header
    // only.
    EXPECT_EQ(server.requests()[0].headers.count("authorization"), 0u);
    EXPECT_EQ(server.requests()[0].headers.at("x-vp-device"), "dev-1");
    EXPECT_EQ(Json::parse(server.requests()[0].body)["name"], "Windows PC");
    // The reply contains no key: the 32 bytes are made on the device, and loading them back below
    // shows that they were stored.
    EXPECT_EQ(made.key.size(), 32u);
    const auto loaded = d.run([](sql::Connection& c) { return loadCredentials(c); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->shop, "shop-made");
    EXPECT_EQ(loaded->key, made.key);
    EXPECT_EQ(loaded->deviceSecret, "own-made");
    EXPECT_EQ(setting(d, kCursorKey), "0");
    EXPECT_EQ(d.count("SELECT enabled FROM sync_state WHERE id = 1"), 1);
    EXPECT_EQ(d.count("SELECT COUNT(*) FROM sync_outbox WHERE tbl = 'customers'"), 2);
    EXPECT_EQ(d.count("SELECT COUNT(DISTINCT changed_at) FROM sync_outbox"), 1);
    EXPECT_EQ(d.count("SELECT MIN(changed_at) FROM sync_outbox"), test::DatabaseFixture::kDefaultNowMs);

    // A second shop's key is a fresh one.
    SyncDevice other("dev-2");
    other.run([](sql::Connection& c) {
        clearMembership(c);
        return 0;
    });
    // Both devices get the same reply, so shop and secret are equal and only the key made on the
    // device can differ. A repeated key would let one shop's data be opened with another's.
    EXPECT_NE(test::await(createShop(SyncEngine(other.fx.db(), SyncClient(server.baseUrl())), "dev-2")).key, made.key);
}

TEST(ShopMembershipJoin, ACreateReplyMissingAMemberStoresNothing)
{
    // Each body lacks one of the four members, except the last, where the shop is a number. A
    // partly stored membership would look valid but could not be used.
    for (const char* body : {R"({"secret":"s","index":1,"device_secret":"d"})",
                             R"({"shop":"x","index":1,"device_secret":"d"})", R"({"shop":"x","secret":"s","device_secret":"d"})",
                             R"({"shop":"x","secret":"s","index":1})", R"({"shop":5,"secret":"s","index":1,"device_secret":"d"})"}) {
        SCOPED_TRACE(body);
        SyncDevice d("dev-1");
        d.run([](sql::Connection& c) {
            clearMembership(c);
            return 0;
        });
        const auto before = snapshot(d);
        test::StubServer server([body](const test::StubRequest&) { return test::StubReply{200, body}; });
        // The temporary engine lives until this whole expression ends, and syncErrorOf waits
        // inside it, so the work never outlasts its engine.
        EXPECT_EQ(syncErrorOf(createShop(SyncEngine(d.fx.db(), SyncClient(server.baseUrl())), "dev-1")),
                  "The sync server's answer was incomplete. Try again in a minute.");
        EXPECT_EQ(snapshot(d), before);
    }
}

// The local membership ends in all three cases. The call to the server is a courtesy: a 500 is
// counted as sent but must not keep the device in the shop, and with notify off nothing is sent.
TEST(ShopMembershipJoin, LeavingTellsTheServerWhenAskedAndGoesOnWhenItCannot)
{
    struct Case {
        const char* name;
        bool notify;
        int status;
        std::size_t requests;
    };
    for (const Case k : {Case{"told", true, 200, 1}, Case{"server refuses", true, 500, 1}, Case{"not told", false, 200, 0}}) {
        SCOPED_TRACE(k.name);
        SyncDevice d("dev-1");
        fillDevice(d);
        test::StubServer server([&](const test::StubRequest&) { return test::StubReply{k.status, R"({"error":"x"})"}; });
        test::await(leaveShop(SyncEngine(d.fx.db(), SyncClient(server.baseUrl())), LeaveOptions{k.notify}));
        // An ASSERT, because the checks below read the first request.
        ASSERT_EQ(server.requests().size(), k.requests);
        if (k.requests == 1) {
            EXPECT_EQ(server.requests()[0].path, "/api/sync/leave");
            EXPECT_EQ(Json::parse(server.requests()[0].body)["device"], "dev-1");
        }
        EXPECT_EQ(setting(d, "sync_shop"), "");
        EXPECT_EQ(d.count("SELECT enabled FROM sync_state WHERE id = 1"), 0);
        EXPECT_EQ(d.count("SELECT COUNT(*) FROM customers"), 2);
    }
}

// Removing another device uses the same leave call as leaving oneself. Only the body names the
// device to go; the header still names the caller, whose own membership must stay.
TEST(ShopMembershipJoin, RemovingAndRenamingActOnTheOtherDeviceOnly)
{
    SyncDevice d("dev-1");
    fillDevice(d);
    const auto before = snapshot(d);
    test::StubServer server([](const test::StubRequest&) { return test::StubReply{}; });
    const SyncEngine engine(d.fx.db(), SyncClient(server.baseUrl()));
    test::await(renameDevice(engine, "dev-2", "Back room"));
    test::await(removeDevice(engine, "dev-2"));
    ASSERT_EQ((paths(server)), (std::vector<std::string>{"/api/sync/rename", "/api/sync/leave"}));
    EXPECT_EQ(Json::parse(server.requests()[0].body), (Json{{"device", "dev-2"}, {"name", "Back room"}}));
    EXPECT_EQ(Json::parse(server.requests()[1].body), (Json{{"device", "dev-2"}}));
    EXPECT_EQ(server.requests()[1].headers.at("x-vp-device"), "dev-1");
    // A removal that also cleared the local membership, as leaving does, would show up here.
    EXPECT_EQ(snapshot(d), before);

    // Without a membership nothing is sent.
    d.run([](sql::Connection& c) {
        clearMembership(c);
        return 0;
    });
    // Once the membership is cleared there are no credentials to send, so both calls fail on the
    // device. The total of 2 requests is the pair from before.
    EXPECT_EQ(syncErrorOf(removeDevice(engine, "dev-2")), "Sync is off");
    EXPECT_EQ(syncErrorOf(renameDevice(engine, "dev-2", "x")), "Sync is off");
    EXPECT_EQ(server.requests().size(), 2u);
}

} // namespace
