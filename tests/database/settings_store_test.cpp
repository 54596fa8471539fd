/*
 * Runs the key/value settings helpers against a database supplied by the fixture, then checks the
 * text form and the ordering of the ids from newId. The database tests work in callbacks handed to
 * run, which receive the connection, so a write and the reads that judge it sit together in one
 * callback. Several expectations rest on the four rows a new shop starts with, among them
 * shop_name set to "My Laundry". The watch test commits one change at a time and pumps until its
 * delivery arrives. The id tests need no database, and they set a ManualClock where the time
 * matters.
 */
#include "database/settings_store.h"

#include "database/app_database.h"
#include "database/ids.h"
#include "database/tables/services.h"
#include "database/tables/settings.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QObject>

#include <cstdio>
#include <set>

namespace vp::db {
namespace {

using sql::Connection;

// The row counts go straight to SQL instead of through readSetting, so a stray or doubled row
// shows up even when the value read back looks right.
class SettingsStore : public ::testing::Test, public test::DatabaseFixture {
protected:
    // COUNT(*) yields one row even when nothing matches, so at(0) is valid and a missing key gives
    // 0.
    static std::int64_t rowsWithKey(Connection& c, const std::string& key)
    {
        return c.query("SELECT COUNT(*) FROM settings WHERE \"key\" = ?", {key}).at(0).integer(0);
    }
    static std::int64_t rowCount(Connection& c)
    {
        return c.query("SELECT COUNT(*) FROM settings").at(0).integer(0);
    }

};

TEST_F(SettingsStore, WriteAddsANewKeyAndReplacesAnExistingOne)
{
    run([](Connection& c) {
        // Later counts are compared with this one, so the test does not depend on how many rows a
        // new shop begins with.
        const auto before = rowCount(c);

        writeSetting(c, "receipt_footer", "Thank you");
        EXPECT_EQ(rowCount(c), before + 1);
        EXPECT_EQ(rowsWithKey(c, "receipt_footer"), 1);
        EXPECT_EQ(readSetting(c, "receipt_footer"), "Thank you");

        writeSetting(c, "receipt_footer", "Come again");
        EXPECT_EQ(rowCount(c), before + 1);
        EXPECT_EQ(rowsWithKey(c, "receipt_footer"), 1);
        EXPECT_EQ(readSetting(c, "receipt_footer"), "Come again");

        // A key that came with the new shop is replaced in place as well.
        writeSetting(c, "shop_name", "Sparkle Cleaners");
        EXPECT_EQ(rowsWithKey(c, "shop_name"), 1);
        EXPECT_EQ(readSetting(c, "shop_name"), "Sparkle Cleaners");
        // Still only one more than at the start: receipt_footer is the one added row, since
        // shop_name was there already.
        EXPECT_EQ(rowCount(c), before + 1);
    });
}

TEST_F(SettingsStore, ValuesComeBackExactlyAsWritten)
{
    struct Case {
        const char* key;
        std::string value;
    };
    // Each value would be changed by some form of tidying: dropping empties, trimming, narrowing
    // to ASCII, parsing JSON, or pasting quotes into SQL text. The last case has quotes in the key
    // as well as in the value.
    const std::vector<Case> cases{
        {"shop_branch", ""},
        {"shop_address", "  12 Allen Avenue, Ikeja  "},
        {"invoice_message", "Ẹ ṣé o!\nSee you soon"},
        {"discount_presets", "[5,10,15]"},
        {"odd'key\"", "it's \"quoted\""},
    };
    run([&](Connection& c) {
        // Everything is written before anything is read, so a write that spilled over into another
        // key would be noticed.
        for (const auto& k : cases)
            writeSetting(c, k.key, k.value);
        for (const auto& k : cases) {
            const auto got = readSetting(c, k.key);
            ASSERT_TRUE(got.has_value()) << k.key;
            EXPECT_EQ(*got, k.value) << k.key;
        }
        // An empty value is a value: only a missing row reads as nothing.
        EXPECT_EQ(readSetting(c, "shop_branch"), std::optional<std::string>(""));
        EXPECT_EQ(readSetting(c, "no_such_key"), std::nullopt);
        // The new shop has shop_name, so finding nothing under the same letters in capitals shows
        // that keys are matched by case.
        EXPECT_EQ(readSetting(c, "SHOP_NAME"), std::nullopt);
    });
}

TEST_F(SettingsStore, SettingsMapHoldsEveryRow)
{
    run([](Connection& c) {
        writeSetting(c, "tag_style", "compact");
        writeSetting(c, "shop_phone", "");
        // The device id is read from its row so that the expected map need not fix its value. The
        // row must exist already, or at(0) has nothing to return.
        const auto deviceId = c.query("SELECT value FROM settings WHERE key = 'device_id'").at(0).text(0);

        // Comparing whole maps fails on an extra row as well as on a missing one. Four rows came
        // with the shop and two were written above, and shop_phone must appear although its value
        // is empty.
        const SettingsMap expected{
            {"device_id", deviceId},
            {"next_order_no", "1"},
            {"paper", "roll80"},
            {"shop_name", "My Laundry"},
            {"shop_phone", ""},
            {"tag_style", "compact"},
        };
        EXPECT_EQ(readSettingsMap(c), expected);
    });
}

TEST_F(SettingsStore, PlainInsertOfAnExistingKeyFailsAndChangesNothing)
{
    run([](Connection& c) {
        const auto before = readSettingsMap(c);
        try {
            c.insert(SettingsCompanion::insert("shop_name", "Second shop"));
            // FAIL returns from the lambda, so the comparisons after the catch run only when the
            // insert has thrown.
            FAIL() << "a second row with one key was stored";
        } catch (const sql::SqlError& e) {
            // The extended result code names the primary key, while SQLite's message for the same
            // clash speaks of a UNIQUE constraint. Both are pinned down.
            EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
            EXPECT_STREQ(e.what(), "UNIQUE constraint failed: settings.key");
        }
        EXPECT_EQ(readSettingsMap(c), before);
        EXPECT_EQ(rowsWithKey(c, "shop_name"), 1);
    });
}

TEST_F(SettingsStore, NullValueIsRefusedBeforeItReachesTheDatabase)
{
    // The companion's value slot cannot even hold a null: the column is NOT NULL without a default.
    static_assert(!std::is_constructible_v<decltype(SettingsCompanion::value), std::nullopt_t>);
    static_assert(!std::is_constructible_v<decltype(SettingsCompanion::value), std::optional<std::string>>);

    // A null that reaches the write path anyway (raw column values) is caught by the check that
    // every write of the table runs, on insert and on update alike.
    const auto& table = Setting::table();
    const sql::ColumnDef* keyCol = table.column("key");
    const sql::ColumnDef* valueCol = table.column("value");
    ASSERT_NE(keyCol, nullptr);
    ASSERT_NE(valueCol, nullptr);
    // A default-constructed SqlValue is the null here. The key gets a proper value, so the check
    // has just one column to complain about.
    const sql::ColumnValues values{{keyCol, std::string("shop_name")}, {valueCol, sql::SqlValue{}}};
    for (bool inserting : {true, false}) {
        // The flag tells an insert from an update; both must give exactly one failure, on value.
        const auto failures = sql::checkIntegrity(table, values, inserting);
        ASSERT_EQ(failures.size(), 1u) << "inserting=" << inserting;
        EXPECT_EQ(failures[0].field, "value");
        // The companion serves only as the row's description in the message, and it holds an empty
        // string because it cannot hold a null. The null itself is reported through failures.
        const sql::InvalidDataError error(sql::toText(SettingsCompanion::insert("shop_name", "")), failures);
        EXPECT_NE(std::string(error.what())
                      .find("\u2022 value: This column is not nullable and doesn't have a default value. "
                            "Null fields thus can't be inserted."),
                  std::string::npos)
            << error.what();
    }

    // SQLite itself refuses it too and keeps the stored value.
    run([](Connection& c) {
        EXPECT_THROW(c.execute("UPDATE settings SET value = NULL WHERE key = 'shop_name'"), sql::SqlError);
        EXPECT_EQ(readSetting(c, "shop_name"), "My Laundry");
    });
}

TEST_F(SettingsStore, WatchedSettingsDeliverAtOnceAndAfterEveryCommit)
{
    QObject context;
    // Both this and context are declared before handle, so they are destroyed after it, and the
    // callback's reference to maps stays valid while the watch lives.
    std::vector<SettingsMap> maps;
    auto handle = db().db().watch<SettingsMap>(
        {"settings"}, readSettingsMap, &context, [&](const SettingsMap& m) { maps.push_back(m); },
        [](std::exception_ptr) { ADD_FAILURE() << "the settings query failed"; });

    // Nothing has been written yet, so this first map comes from starting the watch and shows the
    // new shop's rows.
    ASSERT_TRUE(test::pumpUntil([&] { return maps.size() == 1; }));
    EXPECT_EQ(maps[0].at("shop_name"), "My Laundry");
    EXPECT_EQ(maps[0].size(), 4u);

    run([](Connection& c) { writeSetting(c, "shop_name", "Fresh Folds"); });
    // Waiting here before the next write ties each delivery to one commit, so maps[1] can only be
    // the result of the write above.
    ASSERT_TRUE(test::pumpUntil([&] { return maps.size() == 2; }));
    EXPECT_EQ(maps[1].at("shop_name"), "Fresh Folds");

    // Several writes committed together are one change.
    run([](Connection& c) {
        c.transaction([&] {
            writeSetting(c, "shop_name", "Fresh Folds Ltd");
            writeSetting(c, "shop_phone", "0803 000 0000");
            writeSetting(c, "paper", "a4");
        });
    });
    // A delivery for each of the three writes would bring more than one new map. One that arrived
    // after this wait would still be caught by the last expectation of the test.
    ASSERT_TRUE(test::pumpUntil([&] { return maps.size() == 3; }));
    EXPECT_EQ(maps[2].at("shop_name"), "Fresh Folds Ltd");
    EXPECT_EQ(maps[2].at("shop_phone"), "0803 000 0000");
    EXPECT_EQ(maps[2].at("paper"), "a4");

    // Writes to other tables do not wake it.
    run([](Connection& c) { c.insert(ServicesCompanion::insert("Starch")); });
    // That something does not happen can only be shown by waiting: the condition must still be
    // unmet when the wait gives up.
    EXPECT_FALSE(test::pumpUntil([&] { return maps.size() > 3; }, 300));
}

// ---- record ids ----

bool isLowerHex(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
}

TEST(SettingsStoreNewId, HasTheVersion7TextForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string id = newId();
        // 32 hex digits and four dashes make 36 characters, with the dashes at 8, 13, 18 and 23.
        ASSERT_EQ(id.size(), 36u) << id;
        for (std::size_t p = 0; p < id.size(); ++p) {
            if (p == 8 || p == 13 || p == 18 || p == 23)
                ASSERT_EQ(id[p], '-') << id;
            else
                ASSERT_TRUE(isLowerHex(id[p])) << id;
        }
        // Index 14 opens the third group and holds the UUID version.
        ASSERT_EQ(id[14], '7') << id;
        // Index 19 opens the fourth group. Its top two bits are the variant, 10 in binary, which
        // leaves 8, 9, a or b as the digit.
        ASSERT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so 500 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 500u);
}

TEST(SettingsStoreNewId, StartsWithTheMillisecondsMostSignificantFirst)
{
    const std::int64_t ms = 0x0190f3a1b2c4;
    ManualClock clock(ms);
    const std::string a = newId(clock);
    const std::string b = newId(clock);
    EXPECT_NE(a, b);
    // The time fills the first 12 hex digits, with a dash after the eighth, so 0x0190f3a1b2c4
    // reads 0190f3a1-b2c4 in the first 13 characters.
    EXPECT_EQ(a.substr(0, 13), "0190f3a1-b2c4");
    EXPECT_EQ(b.substr(0, 13), "0190f3a1-b2c4");
    // Only the random tail tells them apart.
    EXPECT_NE(a.substr(14), b.substr(14));
}

TEST(SettingsStoreNewId, LaterMillisecondsSortLaterAsText)
{
    // Steps across byte boundaries, where a little-endian or truncated time would misorder.
    const std::vector<std::int64_t> times{
        0, 1, 255, 256, 65535, 65536, 0xffffffffff, 0x10000000000, 1'700'000'000'000,
        1'700'000'000'001, 1'700'000'001'000, 0xfffffffffffe, 0xffffffffffff,
    };
    ManualClock clock;
    std::string previous;
    // The times must stay in ascending order, because each id is compared with the one made just
    // before it. The last, 0xffffffffffff, is the largest that 48 bits can hold.
    for (auto t : times) {
        clock.set(t);
        // Twelve digits and the terminating zero. Padding with zeros matters: 256 becomes
        // 000000000100, and without it the text order would not follow the time.
        char hex[13];
        std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(t));
        const std::string id = newId(clock);
        // The two pieces leave out the dash at index 8.
        EXPECT_EQ(id.substr(0, 8) + id.substr(9, 4), hex) << t;
        if (!previous.empty()) {
            EXPECT_LT(previous, id) << t;
        }
        previous = id;
    }
}

} // namespace
} // namespace vp::db
