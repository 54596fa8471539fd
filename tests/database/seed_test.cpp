/*
 * Tests the first contents of a new shop database: services, garment types, prices and settings,
 * and that they are written exactly once. The simpler tests open a new database through the
 * fixture and read the seed back. The others reopen a changed database, or cut the migration off
 * at each of its statements in turn and open the same file again. Those close the fixture before
 * working on a direct connection, and reopen it only after that connection has ended.
 */
#include "database/seed.h"

#include "database/app_database.h"
#include "platform/sql/migration.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vp::db {
namespace {

using sql::Connection;

// The defaulted comparison lets whole price maps be compared in a single EXPECT_EQ.
struct NormalExpress {
    std::int64_t normal;
    std::int64_t express;
    bool operator==(const NormalExpress&) const = default;
};
// Item name -> service name -> its price.
using PriceList = std::map<std::string, std::map<std::string, NormalExpress>>;

// Keys the prices by name because the ids differ from shop to shop. A second price for the same
// item and service would overwrite the first, and a price without its item or service is dropped
// by the joins; either way the total falls below 105.
PriceList readPriceList(Connection& c)
{
    PriceList out;
    for (const auto& r : c.query("SELECT g.name, s.name, p.normal, p.express FROM prices p "
                                 "JOIN garment_types g ON g.id = p.garment_type_id "
                                 "JOIN services s ON s.id = p.service_id"))
        out[r.text(0)][r.text(1)] = {r.integer(2), r.integer(3)};
    return out;
}

// Collects 3 + 40 + 105 row ids and the device id, which is kept as the value of a setting and not
// as a row's id.
std::vector<std::string> allSeedIds(Connection& c)
{
    std::vector<std::string> ids;
    for (const char* sql : {"SELECT id FROM services", "SELECT id FROM garment_types", "SELECT id FROM prices",
                            "SELECT value FROM settings WHERE key = 'device_id'"})
        for (const auto& r : c.query(sql))
            ids.push_back(r.text(0));
    return ids;
}

bool isUuidV7Text(const std::string& id)
{
    // Comes first so that the fixed positions read below exist.
    if (id.size() != 36)
        return false;
    for (std::size_t p = 0; p < id.size(); ++p) {
        const char ch = id[p];
        if (p == 8 || p == 13 || p == 18 || p == 23) {
            if (ch != '-')
                return false;
        } else if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) {
            return false;
        }
    }
    // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits are
    // 10, which leaves only 8, 9, a and b.
    return id[14] == '7' && std::string("89ab").find(id[19]) != std::string::npos;
}

class SeedTest : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(SeedTest, ThreeServicesInOrder)
{
    const auto services = run([](Connection& c) { return c.select<Service>("ORDER BY sort"); });
    struct Expected {
        const char* name;
        std::int64_t turnaround;
        std::int64_t express;
    };
    const Expected expected[] = {{"Wash & Iron", 48, 8}, {"Dry Clean", 72, 24}, {"Iron Only", 24, 4}};
    // Stops the test here if the count is wrong, as the loop below reads three elements.
    ASSERT_EQ(services.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(services[i].name, expected[i].name);
        EXPECT_EQ(services[i].turnaroundHours, expected[i].turnaround);
        EXPECT_EQ(services[i].expressHours, expected[i].express);
        // Sort positions count from 1, without gaps.
        EXPECT_EQ(services[i].sort, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(services[i].shortCode, std::nullopt);
        EXPECT_EQ(services[i].deletedAt, std::nullopt);
    }
}

// Checks the count, the numbering and the fields all items share, then three items by name and the
// split into categories.
TEST_F(SeedTest, FortyGarmentTypesInFiveCategoryRuns)
{
    const auto items = run([](Connection& c) { return c.select<GarmentType>("ORDER BY sort"); });
    ASSERT_EQ(items.size(), 40u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].sort, static_cast<std::int64_t>(i + 1)) << items[i].name;
        EXPECT_TRUE(items[i].active) << items[i].name;
        EXPECT_FALSE(items[i].perKg) << items[i].name;
        EXPECT_TRUE(items[i].catalogCode.has_value()) << items[i].name;
    }
    EXPECT_EQ(items.front().name, "Shirt");
    EXPECT_EQ(items.front().catalogCode, "shirt");
    EXPECT_EQ(items[5].name, "Suit (2-piece)");
    EXPECT_EQ(items[5].catalogCode, "suit_2pc");
    EXPECT_EQ(items.back().name, "Sneakers (pair)");
    EXPECT_EQ(items.back().catalogCode, "sneakers");

    // Each category is one unbroken run in sort order.
    std::vector<std::pair<std::string, int>> runs;
    for (const auto& g : items) {
        // A new run starts whenever the category changes. A category that came back later would
        // get a second entry, so the comparison checks the order and the grouping as well as the
        // sizes, 17 + 9 + 4 + 7 + 3 = 40.
        if (runs.empty() || runs.back().first != g.category)
            runs.push_back({g.category, 0});
        ++runs.back().second;
    }
    const std::vector<std::pair<std::string, int>> expected{
        {"Clothes", 17}, {"Native wear", 9}, {"Kids", 4}, {"Household", 7}, {"Accessories", 3}};
    EXPECT_EQ(runs, expected);
}

TEST_F(SeedTest, PriceListHasTheStarterPrices)
{
    const auto prices = run([](Connection& c) { return readPriceList(c); });
    // The map is nested, so its own size counts items; the prices are the sum of the inner sizes.
    std::size_t count = 0;
    for (const auto& [item, byService] : prices)
        count += byService.size();
    EXPECT_EQ(count, 105u);
    EXPECT_EQ(prices.size(), 40u) << "every seed item has at least one price";

    struct Case {
        const char* item;
        std::map<std::string, NormalExpress> expected;
    };
    // Whole inner maps are compared, so a service missing here, such as Wash & Iron for the
    // two-piece suit, must have no price at all.
    const std::vector<Case> cases{
        {"Shirt", {{"Wash & Iron", {700, 1050}}, {"Dry Clean", {1200, 1800}}, {"Iron Only", {300, 450}}}},
        {"Suit (2-piece)", {{"Dry Clean", {3500, 5250}}, {"Iron Only", {1200, 1800}}}},
        {"Sneakers (pair)", {{"Wash & Iron", {2500, 3750}}}},
        {"Towel", {{"Wash & Iron", {500, 750}}}},
        {"Tie", {{"Dry Clean", {600, 900}}, {"Iron Only", {200, 300}}}},
        {"Pillowcase", {{"Wash & Iron", {300, 450}}, {"Iron Only", {150, 250}}}},
        {"Duvet", {{"Wash & Iron", {3500, 5250}}, {"Dry Clean", {5000, 7500}}}},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(prices.count(k.item)) << k.item;
        EXPECT_EQ(prices.at(k.item), k.expected) << k.item;
    }

    // Ties every stored express price to the rule that the next test checks on its own.
    for (const auto& [item, byService] : prices)
        for (const auto& [service, p] : byService)
            EXPECT_EQ(p.express, seedExpressPrice(p.normal)) << item << " / " << service;
}

TEST(SeedExpressPrice, OneAndAHalfRoundedUpToFifty)
{
    struct Case {
        std::int64_t normal;
        std::int64_t express;
    };
    // One and a half times the price, then up to the next multiple of 50: 150 gives 225 and so
    // 250, while 100 gives exactly 150 and stays. Halves count too: 33 gives 49.5 and so 50, and
    // 12345 gives 18517.5 and so 18550.
    const Case cases[] = {
        {0, 0},       {150, 250},   {200, 300},   {250, 400},  {300, 450},  {350, 550},
        {700, 1050},  {1, 50},      {34, 100},    {33, 50},    {100, 150},  {101, 200},
        {3500, 5250}, {12345, 18550},
    };
    for (const auto& k : cases)
        EXPECT_EQ(seedExpressPrice(k.normal), k.express) << "normal " << k.normal;
}

TEST_F(SeedTest, FirstSettingsOfTheShop)
{
    const auto settings = run([](Connection& c) { return readSettingsMap(c); });
    ASSERT_EQ(settings.size(), 4u);
    EXPECT_EQ(settings.at("shop_name"), "My Laundry");
    EXPECT_EQ(settings.at("next_order_no"), "1");
    EXPECT_EQ(settings.at("paper"), "roll80");
    // The device id is new for each shop, so only its form can be checked.
    EXPECT_TRUE(isUuidV7Text(settings.at("device_id"))) << settings.at("device_id");
}

// Ids fixed in the seed would make two shops collide. Each shop has 149 of them, so the set must
// end up with 298.
TEST_F(SeedTest, TwoNewShopsShareNoId)
{
    test::DatabaseFixture other;

    const auto mine = run([](Connection& c) { return allSeedIds(c); });
    const auto theirs = other.run([](Connection& c) { return allSeedIds(c); });
    ASSERT_EQ(mine.size(), 3u + 40u + 105u + 1u);
    ASSERT_EQ(theirs.size(), mine.size());

    std::set<std::string> all;
    for (const auto* ids : {&mine, &theirs})
        for (const auto& id : *ids) {
            EXPECT_TRUE(isUuidV7Text(id)) << id;
            all.insert(id);
        }
    EXPECT_EQ(all.size(), mine.size() + theirs.size()) << "an id appears twice";
}

// Changes two settings and deletes some prices, then reopens. A second seeding would bring the
// prices back or reset the settings.
TEST_F(SeedTest, RunsOnlyForANewFile)
{
    run([](Connection& c) {
        writeSetting(c, "shop_name", "Sparkle Cleaners");
        writeSetting(c, "paper", "a4");
        c.execute("DELETE FROM prices WHERE normal = 500");
    });
    const auto pricesLeft = run([](Connection& c) { return c.query("SELECT COUNT(*) FROM prices").at(0).integer(0); });
    // Makes sure the delete removed something, such as the towel's price of 500; otherwise the
    // comparison after reopening would prove nothing.
    ASSERT_LT(pricesLeft, 105);

    reopen();
    run([&](Connection& c) {
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM services").at(0).integer(0), 3);
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM garment_types").at(0).integer(0), 40);
        EXPECT_EQ(c.query("SELECT COUNT(*) FROM prices").at(0).integer(0), pricesLeft);
        EXPECT_EQ(readSetting(c, "shop_name"), "Sparkle Cleaners");
        EXPECT_EQ(readSetting(c, "paper"), "a4");
    });
}

// Every statement that the first opening of a new file sends and that can change it, in order.
std::vector<std::string> statementsOfAFirstOpening()
{
    test::DatabaseFixture fresh;
    fresh.close();
    auto c = fresh.openDirect();
    std::vector<std::string> seen;
    // The hook is set before the migration starts, so the list begins with its first statement.
    // The text is copied, as a string_view does not keep it alive.
    c->setStatementHook([&](std::string_view sql) { seen.emplace_back(sql); });
    sql::runMigrations(*c, appMigration());
    return seen;
}

// Counts the triggers stored in the file. Those that live only on a connection, like the search
// index's, are not in sqlite_master.
std::int64_t triggerCount(Connection& c)
{
    return c.query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'").at(0).integer(0);
}

// The cut-off points are shared out over a few test cases that ctest runs side by side.
constexpr std::size_t kCutOffShards = 4;

class SeedCutOff : public ::testing::TestWithParam<std::size_t> {};

// Takes each statement of a first opening as the point of failure, then opens the same file
// normally. Whatever the cut left behind, the result must be one full seed, neither partial nor
// doubled.
TEST_P(SeedCutOff, AFirstOpeningCutOffAtAnyWriteOpensNextTimeToExactlyOneSeed)
{
    // Static, so cases that run in the same process record the statements only once.
    static const auto statements = statementsOfAFirstOpening();
    // The tables, three services, forty items with their 105 prices, four settings, the version
    // and the open step's indexes and triggers.
    ASSERT_GT(statements.size(), 15u + 3u + 40u + 105u + 4u);

    // failAt counts from 1. With four shards, the first takes 1, 5, 9 and so on and the second 2,
    // 6, 10, so together they cover each statement once.
    for (std::size_t failAt = 1 + GetParam(); failAt <= statements.size(); failAt += kCutOffShards) {
        SCOPED_TRACE("cut off at statement " + std::to_string(failAt) + ": " + statements[failAt - 1].substr(0, 70));
        test::DatabaseFixture folder;
        folder.close();
        {
            auto c = folder.openDirect();
            std::size_t n = 0;
            c->setStatementHook([&](std::string_view) {
                // Acts as a disk error at the chosen statement. The count matches only once, so
                // anything sent afterwards, such as a rollback, is not stopped.
                if (++n == failAt)
                    throw sql::SqlError(SQLITE_IOERR, "disk I/O error");
            });
            EXPECT_THROW(sql::runMigrations(*c, appMigration()), sql::SqlError);
        }
        folder.reopen();
        const auto [counts, triggers] = folder.run([](Connection& c) {
            return std::make_pair(test::shopCounts(c), triggerCount(c));
        });
        EXPECT_EQ(counts, test::oneSeed());
        EXPECT_EQ(triggers, 24);
        if (HasFailure())
            break; // one cut-off that goes wrong tells the story; the rest would repeat it
    }
}

// The names count from 1 like failAt, from every4th_from_1 to every4th_from_4.
INSTANTIATE_TEST_SUITE_P(Seed, SeedCutOff, ::testing::Range<std::size_t>(0, kCutOffShards),
                         [](const auto& info) { return "every" + std::to_string(kCutOffShards) + "th_from_" +
                                                       std::to_string(info.param + 1); });

TEST_F(SeedTest, AFileThatHasServicesIsNeverSeededAgain)
{
    // A file whose first start stored the shop but not the version, as older versions could
    // leave it: it looks new, but it has its services.
    run([](Connection& c) { writeSetting(c, "shop_name", "Sparkle Cleaners"); });
    close();
    // 0 is also the user_version of a brand-new SQLite file, so the version alone can no longer
    // tell the two apart.
    openDirect()->execute("PRAGMA user_version = 0");

    reopen();
    run([](Connection& c) {
        // Seeding again would double the counts or put the default shop name back; the file must
        // also open without failing on tables that already exist.
        EXPECT_EQ(test::shopCounts(c), test::oneSeed());
        EXPECT_EQ(readSetting(c, "shop_name"), "Sparkle Cleaners");
    });
}

} // namespace
} // namespace vp::db
