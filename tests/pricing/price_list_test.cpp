/*
 * Checks which price-list rows are read, in what order, and how the providers deliver them again
 * after a write. Most database tests store the same small list with storePriceList and compare ids
 * or prices with shared constants, through the read functions and through the providers, so both
 * ways must agree. Provider values arrive later than the read that asks for them: a test reads or
 * listens first, then pumps until a value or an error is there. The functions that turn rows into
 * maps are also tested on hand-made rows without a database, and the last test starts from a file
 * that is not a database.
 */
#include "pricing/price_list_providers.h"
#include "pricing/price_list_queries.h"

#include "database/app_database.h"
#include "support/app_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using pricing::PriceKey;
using sql::DateTime;
using testing::HasSubstr;
using vp::test::pumpUntil;

using Ids = std::vector<std::string>;
constexpr std::nullopt_t none = std::nullopt;

// Keeps "no time" as no time, so the builders below can pass deletedAt straight through, with none
// meaning a live row.
std::optional<DateTime> at(std::optional<std::int64_t> seconds)
{
    if (!seconds)
        return none;
    return DateTime::fromSeconds(*seconds);
}

// The id is set by hand instead of left to the insert, because the expected lists name rows by id.
db::GarmentTypesCompanion garment(std::string id, std::string name, std::int64_t sort, bool active,
                                  std::optional<std::int64_t> deletedAt = none)
{
    auto c = db::GarmentTypesCompanion::insert(std::move(name));
    c.id = std::move(id);
    c.sort = sort;
    c.active = active;
    c.deletedAt = at(deletedAt);
    return c;
}

db::ServicesCompanion service(std::string id, std::int64_t sort, std::optional<std::int64_t> deletedAt = none)
{
    // The id doubles as the name. It has to be copied here before the next line moves it away.
    auto c = db::ServicesCompanion::insert(id);
    c.id = std::move(id);
    c.sort = sort;
    c.deletedAt = at(deletedAt);
    return c;
}

db::PackagesCompanion package(std::string id, std::optional<std::int64_t> deletedAt)
{
    db::PackagesCompanion c;
    // Copied before the move below, or the name would be taken from a moved-from string. Price and
    // contents are the same for each package, as the tests compare only ids and counts.
    c.name = id;
    c.id = std::move(id);
    c.price = 1000;
    c.contents = "[]";
    c.deletedAt = at(deletedAt);
    return c;
}

db::PricesCompanion price(std::string id, std::string garmentTypeId, std::string serviceId, std::int64_t normal,
                          std::int64_t updatedAt, std::optional<std::int64_t> deletedAt = none)
{
    // The second price is twice the normal one, so a reader that swapped the two would give
    // different numbers in the price maps.
    auto c = db::PricesCompanion::insert(std::move(garmentTypeId), std::move(serviceId), normal, normal * 2);
    c.id = std::move(id);
    // Set by hand because removed prices are listed by this time, not by deletedAt.
    c.updatedAt = DateTime::fromSeconds(updatedAt);
    c.deletedAt = at(deletedAt);
    return c;
}

// One shop's price list, stored in this order. Ids are picked so that ordering by id would give a
// different answer from ordering by when a row was stored.
void storePriceList(sql::Connection& c)
{
    // Stored before both "Shirt" rows but expected after them: the three share sort 1, and names
    // compare by character code, where "S" comes before "s".
    c.insert(garment("g-shirt-low", "shirt", 1, true));
    c.insert(garment("g-apron", "apron", 0, false));
    c.insert(garment("g-shirt-up", "Shirt", 1, true));
    c.insert(garment("g-coat", "coat", 2, true, 100));
    c.insert(garment("g-dress", "dress", 0, false, 300)); // removed and hidden
    c.insert(garment("g-a-shirt", "Shirt", 1, true));     // same sort and name as g-shirt-up
    c.insert(garment("g-0jacket", "jacket", 5, true, 300)); // removed in the same second as g-dress

    c.insert(service("s-wash", 2));
    // Stored before s-0dry, which has the same sort and would come first by id.
    c.insert(service("s-press", 1));
    c.insert(service("s-0dry", 1)); // same sort as s-press
    // The two removed services have the lowest sort, so they would head the live list if the
    // filter let them through.
    c.insert(service("s-old", 0, 100));
    c.insert(service("s-gone", 0, 200));

    c.insert(package("p-a", 100));
    c.insert(package("p-live", none));
    // p-c and p-0b are removed in the same second. p-c is stored first and so listed first, though
    // p-0b has the lower id.
    c.insert(package("p-c", 200));
    c.insert(package("p-0b", 200));

    c.insert(price("pr-1", "g-shirt-up", "s-wash", 500, 10));
    c.insert(price("pr-2", "g-shirt-low", "s-wash", 400, 10));
    c.insert(price("pr-3", "g-shirt-up", "s-press", 300, 10));
    // The removed prices tell three orders apart. By last update they run pr-6 (50), pr-5 (100),
    // pr-4 (200), which is what is expected; by removal time they would run pr-6, pr-4, pr-5, and
    // as stored pr-4, pr-5, pr-6.
    c.insert(price("pr-4", "g-coat", "s-wash", 900, 200, 150));
    c.insert(price("pr-5", "g-coat", "s-press", 800, 100, 160)); // stored later, updated earlier
    c.insert(price("pr-6", "g-apron", "s-press", 100, 50, 60));
    // Stored last with the lowest id, so it must end the list of live prices and not start it.
    c.insert(price("pr-0", "g-shirt-low", "s-press", 450, 10));
}

// Takes any row type with an id and keeps the order, so comparing the result checks the sorting as
// well as the filter.
template <class Row>
Ids idsOf(const std::vector<Row>& rows)
{
    Ids ids;
    for (const Row& row : rows)
        ids.push_back(row.id);
    return ids;
}

// Pair -> normal price, the part of a price map a mix-up would change.
std::map<PriceKey, std::int64_t> normalsOf(const pricing::PriceMap& map)
{
    std::map<PriceKey, std::int64_t> out;
    for (const auto& [key, row] : map) {
        // A map could hold the right rows under the wrong keys, so each key is checked against its
        // own row. A mismatch fails the test but the copy goes on.
        EXPECT_EQ(key, PriceKey(row.garmentTypeId, row.serviceId)) << row.id;
        out[key] = row.normal;
    }
    return out;
}

// These constants are the answers to storePriceList, so a change to its rows has to be carried
// over here. s-press and s-0dry share sort 1 and stand as stored; s-wash has sort 2.
const Ids kServices = {"s-press", "s-0dry", "s-wash"};
const Ids kDeletedServices = {"s-gone", "s-old"};
// Sorted by sort, then name, then storing order: apron and dress at 0, the three shirts at 1, coat
// at 2, jacket at 5. The two "Shirt" rows agree in sort and name, so the one stored first leads.
const Ids kAllGarmentTypes = {"g-apron", "g-dress", "g-shirt-up", "g-a-shirt", "g-shirt-low", "g-coat", "g-0jacket"};
const Ids kOrderable = {"g-shirt-up", "g-a-shirt", "g-shirt-low"};
// Differs from kOrderable only by g-apron, which is hidden but not removed.
const Ids kPriceList = {"g-apron", "g-shirt-up", "g-a-shirt", "g-shirt-low"};
// Latest removal first: g-dress and g-0jacket at 300 in storing order, then g-coat at 100.
const Ids kDeletedGarmentTypes = {"g-dress", "g-0jacket", "g-coat"};
const Ids kDeletedPackages = {"p-c", "p-0b", "p-a"};
const std::map<PriceKey, std::int64_t> kActivePrices = {
    {{"g-shirt-up", "s-wash"}, 500},
    {{"g-shirt-low", "s-wash"}, 400},
    {{"g-shirt-up", "s-press"}, 300},
    {{"g-shirt-low", "s-press"}, 450}};
const std::map<PriceKey, std::int64_t> kDeletedPrices = {
    {{"g-coat", "s-wash"}, 900}, {{"g-coat", "s-press"}, 800}, {{"g-apron", "s-press"}, 100}};
// g-dress is both hidden and removed, and removal decides the text. The three shirts are live and
// shown, so they have no entry.
const pricing::GarmentTypeTextMap kStatuses = {{"g-apron", "hidden"},
                                              {"g-dress", "removed from price list"},
                                              {"g-coat", "removed from price list"},
                                              {"g-0jacket", "removed from price list"}};

// Each test gets its own app and database. Rows are written through app.query and read either the
// same way or from the providers in app.container.
class PriceListTest : public ::testing::Test {
protected:
    // A new shop comes with a seeded price list; these tests start from their own.
    void SetUp() override
    {
        // Prices go first because they refer to garment types and services, so no step leaves a
        // price whose item or service is gone.
        write([](sql::Connection& c) {
            for (const char* table : {"prices", "garment_types", "services", "packages"})
                c.execute(std::string("DELETE FROM ") + table);
        });
    }

    // app.query wants a result, so the job is wrapped to return a 0 that nobody reads.
    void write(std::function<void(sql::Connection&)> job)
    {
        app.query<int>([job](sql::Connection& c) {
            job(c);
            return 0;
        });
    }

    // Reading a provider also starts it if nothing has yet. The result refers to the container's
    // value, so the tests read again after pumping instead of keeping it.
    template <class T>
    const T& value(const state::Provider<T>& p)
    {
        return app.container.read(p);
    }

    // The first read inside the condition starts the load. The result is false when loading does
    // not end in time and also when it ends in an error without a value, so ASSERT_TRUE on it
    // guards a later value().
    template <class T>
    bool loaded(const state::Provider<state::AsyncValue<T>>& p)
    {
        return pumpUntil([&] { return !value(p).isLoading(); }) && value(p).hasValue();
    }

    test::AppFixture app;
};

TEST_F(PriceListTest, QueriesFilterAndOrder)
{
    write(storePriceList);
    struct Case {
        const char* what;
        std::function<Ids(sql::Connection&)> read;
        Ids expected;
    };
    // The garment type cases cover all four settings of the filter, whose two flags work
    // independently. Shown rows with removed ones included keep g-coat and g-0jacket but drop
    // g-dress, which is hidden as well; leaving includeDeleted out means false.
    const std::vector<Case> cases = {
        {"live services by sort, then as stored", [](auto& c) { return idsOf(pricing::readServices(c)); },
         kServices},
        {"garment types, defaults: live and shown",
         [](auto& c) { return idsOf(pricing::readGarmentTypes(c)); }, kOrderable},
        {"garment types, hidden too",
         [](auto& c) { return idsOf(pricing::readGarmentTypes(c, {.activeOnly = false})); }, kPriceList},
        {"garment types, every row",
         [](auto& c) { return idsOf(pricing::readGarmentTypes(c, {.activeOnly = false, .includeDeleted = true})); },
         kAllGarmentTypes},
        {"garment types, shown ones removed or not",
         [](auto& c) { return idsOf(pricing::readGarmentTypes(c, {.activeOnly = true, .includeDeleted = true})); },
         Ids{"g-shirt-up", "g-a-shirt", "g-shirt-low", "g-coat", "g-0jacket"}},
        {"live prices as stored", [](auto& c) { return idsOf(pricing::readActivePrices(c)); },
         Ids{"pr-1", "pr-2", "pr-3", "pr-0"}},
        {"removed prices by last update", [](auto& c) { return idsOf(pricing::readDeletedPrices(c)); },
         Ids{"pr-6", "pr-5", "pr-4"}},
        {"removed services, latest first", [](auto& c) { return idsOf(pricing::readDeletedServices(c)); },
         kDeletedServices},
        {"removed garment types, latest first, same second as stored",
         [](auto& c) { return idsOf(pricing::readDeletedGarmentTypes(c)); }, kDeletedGarmentTypes},
        {"removed packages, latest first, same second as stored",
         [](auto& c) { return idsOf(pricing::readDeletedPackages(c)); }, kDeletedPackages},
    };
    for (const Case& tc : cases) {
        // Copied so that the job carries its own function and not a reference into the table.
        const auto read = tc.read;
        EXPECT_EQ(app.query<Ids>([read](sql::Connection& c) { return read(c); }), tc.expected) << tc.what;
    }
}

TEST_F(PriceListTest, EmptyTablesGiveEmptyListsAndMaps)
{
    EXPECT_TRUE(app.query<Ids>([](sql::Connection& c) { return idsOf(pricing::readServices(c)); }).empty());
    ASSERT_TRUE(loaded(pricing::servicesProvider));
    EXPECT_TRUE(value(pricing::servicesProvider).value().empty());
    ASSERT_TRUE(loaded(pricing::pricesProvider));
    EXPECT_TRUE(value(pricing::pricesProvider).value().empty());
    // The two text maps are built from this list and are also empty while it loads. Without this
    // wait the checks below would pass before the list had been read.
    ASSERT_TRUE(loaded(pricing::allGarmentTypesProvider));
    EXPECT_TRUE(value(pricing::garmentTypeNamesProvider).empty());
    EXPECT_TRUE(value(pricing::garmentTypeStatusProvider).empty());
}

TEST_F(PriceListTest, ProvidersDeliverTheirLists)
{
    write(storePriceList);
    struct Case {
        const char* what;
        std::function<std::optional<Ids>()> ids; // none until the provider has data
        Ids expected;
    };
    // Makes one reader type out of providers with different row types. The inner lambda keeps a
    // reference, so the provider has to outlive the table, as the ones declared in pricing do.
    auto list = [this](const auto& provider) {
        return [this, &provider]() -> std::optional<Ids> {
            const auto& v = value(provider);
            if (!v.hasValue())
                return none;
            return idsOf(v.value());
        };
    };
    const std::vector<Case> cases = {
        {"servicesProvider", list(pricing::servicesProvider), kServices},
        {"allGarmentTypesProvider", list(pricing::allGarmentTypesProvider), kAllGarmentTypes},
        {"orderableGarmentTypesProvider", list(pricing::orderableGarmentTypesProvider), kOrderable},
        {"priceListGarmentTypesProvider", list(pricing::priceListGarmentTypesProvider), kPriceList},
        {"deletedServicesProvider", list(pricing::deletedServicesProvider), kDeletedServices},
        {"deletedGarmentTypesProvider", list(pricing::deletedGarmentTypesProvider), kDeletedGarmentTypes},
        {"deletedPackagesProvider", list(pricing::deletedPackagesProvider), kDeletedPackages},
    };
    for (const Case& tc : cases) {
        // The first call to ids() starts the provider. An error leaves ids() at none, so it shows
        // up here as a failed wait with the provider's name.
        ASSERT_TRUE(pumpUntil([&] { return tc.ids().has_value(); })) << tc.what;
        EXPECT_EQ(*tc.ids(), tc.expected) << tc.what;
    }
}

// The pair g-apron and s-press has only a removed price, so it must be in the second map and
// missing from the first, even though the item itself is still live.
TEST_F(PriceListTest, PriceMapsAreKeyedByGarmentTypeAndService)
{
    write(storePriceList);
    ASSERT_TRUE(loaded(pricing::pricesProvider));
    ASSERT_TRUE(loaded(pricing::deletedPricesProvider));
    EXPECT_EQ(normalsOf(value(pricing::pricesProvider).value()), kActivePrices);
    EXPECT_EQ(normalsOf(value(pricing::deletedPricesProvider).value()), kDeletedPrices);
}

TEST(PriceMapOf, LaterRowOfAPairWinsAndPairsAreOrdered)
{
    auto row = [](std::string g, std::string s, std::int64_t normal) {
        db::Price p;
        // Built before the moves below empty g and s. The price is part of the id, so two rows for
        // one pair can be told apart in a failure message.
        p.id = g + "/" + s + "/" + std::to_string(normal);
        p.garmentTypeId = std::move(g);
        p.serviceId = std::move(s);
        p.normal = normal;
        return p;
    };
    struct Case {
        const char* what;
        std::vector<db::Price> rows;
        std::map<PriceKey, std::int64_t> expected;
    };
    // In the replacing case a/b comes as 1 and later as 2 and ends at 2, while a/c, which stands
    // between them, keeps its 3.
    const std::vector<Case> cases = {
        {"none", {}, {}},
        {"swapped ids are another pair", {row("a", "b", 1), row("b", "a", 2)}, {{{"a", "b"}, 1}, {{"b", "a"}, 2}}},
        {"the later row replaces", {row("a", "b", 1), row("a", "c", 3), row("a", "b", 2)},
         {{{"a", "b"}, 2}, {{"a", "c"}, 3}}},
        // Joined texts would make these one key.
        {"no joining of texts", {row("ab", "c", 1), row("a", "bc", 2)}, {{{"ab", "c"}, 1}, {{"a", "bc"}, 2}}},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(normalsOf(pricing::priceMapOf(tc.rows)), tc.expected) << tc.what;
}

TEST(GarmentTypeTexts, StatusAndNameOfEveryKindOfRow)
{
    struct Case {
        const char* what;
        bool active;
        std::optional<std::int64_t> deletedAt;
        std::optional<std::string> status; // none: no entry
    };
    const std::vector<Case> cases = {
        {"live and shown", true, none, none},
        {"hidden", false, none, "hidden"},
        {"removed", true, 100, "removed from price list"},
        {"removed and hidden", false, 100, "removed from price list"},
    };
    // Each row goes through both functions: the status map may leave it out, but the name map must
    // hold it whatever its state, so that a removed item can still be named.
    for (const Case& tc : cases) {
        db::GarmentType row;
        row.id = "g-1";
        row.name = "Duvet";
        row.active = tc.active;
        row.deletedAt = at(tc.deletedAt);
        const auto statuses = pricing::garmentTypeStatusesOf({row});
        const auto it = statuses.find("g-1");
        // Looked up with find so that a missing entry and an entry with an empty text give
        // different results.
        EXPECT_EQ(it == statuses.end() ? none : std::optional<std::string>(it->second), tc.status) << tc.what;
        EXPECT_EQ(pricing::garmentTypeNamesOf({row}), (pricing::GarmentTypeTextMap{{"g-1", "Duvet"}})) << tc.what;
    }
}

TEST_F(PriceListTest, TextMapsNameEveryGarmentTypeAndMarkTheOnesOffTheList)
{
    write(storePriceList);
    // Nothing is pumped between these reads and the write, so the list cannot have arrived yet.
    // The maps have no loading state of their own and show it as empty.
    EXPECT_TRUE(value(pricing::garmentTypeNamesProvider).empty()) << "empty while the list loads";
    EXPECT_TRUE(value(pricing::garmentTypeStatusProvider).empty()) << "empty while the list loads";
    ASSERT_TRUE(loaded(pricing::allGarmentTypesProvider));
    // Keyed by id, so the two items called "Shirt" keep an entry each, and removed and hidden
    // items are named too.
    EXPECT_EQ(value(pricing::garmentTypeNamesProvider),
              (pricing::GarmentTypeTextMap{{"g-apron", "apron"},
                                           {"g-dress", "dress"},
                                           {"g-shirt-up", "Shirt"},
                                           {"g-a-shirt", "Shirt"},
                                           {"g-shirt-low", "shirt"},
                                           {"g-coat", "coat"},
                                           {"g-0jacket", "jacket"}}));
    EXPECT_EQ(value(pricing::garmentTypeStatusProvider), kStatuses);

    // Hiding an item gives it a status at the next delivery.
    db::GarmentTypesCompanion hide;
    // Only the field set here is written; the row's name, sort and removal time stay as they are.
    hide.active = false;
    write([hide](sql::Connection& c) { c.update(hide, "id = ?", {std::string("g-shirt-low")}); });
    // g-shirt-low had no status before the write, so the old map cannot end this wait.
    ASSERT_TRUE(pumpUntil([&] { return value(pricing::garmentTypeStatusProvider).count("g-shirt-low") == 1; }));
    EXPECT_EQ(value(pricing::garmentTypeStatusProvider).at("g-shirt-low"), "hidden");
}

TEST_F(PriceListTest, APriceWriteRedeliversThePrices)
{
    write(storePriceList);
    std::vector<std::map<PriceKey, std::int64_t>> seen;
    // Loading states are passed over, so seen grows by one for each delivery with data. The
    // subscription is held in sub to keep the listener attached for the whole test.
    auto sub = app.container.listen<pricing::PriceMapValue>(pricing::pricesProvider, [&](const auto& v) {
        if (v.hasValue())
            seen.push_back(normalsOf(v.value()));
    });
    // Waits for an exact count, here and below, so that each write is matched with one delivery
    // before the next write is made.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), kActivePrices);

    db::PricesCompanion raise;
    raise.normal = 550;
    write([raise](sql::Connection& c) { c.update(raise, "id = ?", {std::string("pr-1")}); });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));
    // Starts from the stored list and is edited along with each write, so the comparison also
    // shows that the other pairs did not change.
    auto expected = kActivePrices;
    expected[{"g-shirt-up", "s-wash"}] = 550;
    EXPECT_EQ(seen.back(), expected);

    // Restoring a removed price moves its pair from the removed map to the live one.
    ASSERT_TRUE(loaded(pricing::deletedPricesProvider));
    db::PricesCompanion restore;
    // An empty optional is a value to write, which clears the removal time. Leaving the field
    // alone would keep the price removed.
    restore.deletedAt = std::optional<DateTime>();
    write([restore](sql::Connection& c) { c.update(restore, "id = ?", {std::string("pr-6")}); });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
    expected[{"g-apron", "s-press"}] = 100;
    EXPECT_EQ(seen.back(), expected);
    // The removed map is delivered on its own and may come later than the live one, so it needs
    // its own wait.
    ASSERT_TRUE(pumpUntil([&] {
        return normalsOf(value(pricing::deletedPricesProvider).value()).count({"g-apron", "s-press"}) == 0;
    }));
}

TEST_F(PriceListTest, ARemovedServiceLeavesTheListAndComesFirstInTheRemovedOnes)
{
    write(storePriceList);
    ASSERT_TRUE(loaded(pricing::servicesProvider));
    ASSERT_TRUE(loaded(pricing::deletedServicesProvider));
    db::ServicesCompanion remove;
    // 500 is later than the 200 and 100 of the services already removed, which puts s-wash at the
    // head of that list.
    remove.deletedAt = DateTime::fromSeconds(500);
    write([remove](sql::Connection& c) { c.update(remove, "id = ?", {std::string("s-wash")}); });
    // The live list goes from three to two and the removed one from two to three. Waiting for the
    // new size keeps the old list from being compared, and each list is waited for separately.
    ASSERT_TRUE(pumpUntil([&] { return idsOf(value(pricing::servicesProvider).value()).size() == 2; }));
    EXPECT_EQ(idsOf(value(pricing::servicesProvider).value()), (Ids{"s-press", "s-0dry"}));
    ASSERT_TRUE(pumpUntil([&] { return idsOf(value(pricing::deletedServicesProvider).value()).size() == 3; }));
    EXPECT_EQ(idsOf(value(pricing::deletedServicesProvider).value()), (Ids{"s-wash", "s-gone", "s-old"}));
}

// The Trash's lists: their query runs while something watches them and stops with the last
// watcher; the next watch starts a fresh one that sees what changed in between.
template <class Value>
void expectQueryOnlyWhileWatched(test::AppFixture& app, const state::Provider<Value>& provider,
                                 std::function<void()> changeWhileReleased, std::size_t rowsAfter)
{
    // The listener does nothing; holding its subscription is what keeps the provider alive.
    auto watching = app.container.listen<Value>(provider, [](const Value&) {});
    ASSERT_TRUE(pumpUntil([&] { return app.container.read(provider).hasValue(); }));
    // Taken as a number now, because the list goes away with the provider.
    const std::size_t rowsBefore = app.container.read(provider).value().size();
    // Drops the only watcher. The next line asks exists() and does not read, since reading would
    // start the provider again.
    watching.reset();
    EXPECT_FALSE(app.container.exists(&provider)) << "released with its last watcher";

    // Made while no query runs, so only a query started afterwards can show it.
    changeWhileReleased();
    auto again = app.container.listen<Value>(provider, [](const Value&) {});
    // Checked before any pumping: a list kept from the first watch would have a value at once.
    EXPECT_TRUE(app.container.read(provider).isLoading()) << "made afresh at the next watch";
    ASSERT_TRUE(pumpUntil([&] { return app.container.read(provider).hasValue(); }));
    EXPECT_EQ(app.container.read(provider).value().size(), rowsAfter);
    // With equal counts an old list would pass the check above, so the caller has to pick a change
    // that alters the size.
    EXPECT_NE(rowsAfter, rowsBefore) << "the case must change the list while it is released";
}

TEST_F(PriceListTest, TheRemovedListsQueryOnlyWhileWatched)
{
    write(storePriceList);
    // Returns a job to be run later that holds only the two pointers, so the texts must still
    // exist by then; literals and the constant kOrderable do. The table name is joined into the
    // SQL because a parameter can stand only for a value.
    auto removeWhere = [this](const char* table, const char* id) {
        return [this, table, id] {
            write([table, id](sql::Connection& c) {
                c.execute(std::string("UPDATE ") + table + " SET deleted_at = 900, updated_at = 900 WHERE id = ?",
                          {std::string(id)});
            });
        };
    };
    {
        SCOPED_TRACE("services");
        expectQueryOnlyWhileWatched(app, pricing::deletedServicesProvider, removeWhere("services", "s-wash"),
                                    kDeletedServices.size() + 1);
    }
    {
        SCOPED_TRACE("garment types");
        // The first orderable item is g-shirt-up, a live one, so the removed list grows from three
        // to four.
        expectQueryOnlyWhileWatched(app, pricing::deletedGarmentTypesProvider,
                                    removeWhere("garment_types", kOrderable.front().c_str()),
                                    kDeletedGarmentTypes.size() + 1);
    }
    {
        SCOPED_TRACE("packages");
        expectQueryOnlyWhileWatched(
            app, pricing::deletedPackagesProvider,
            [this] {
                // Goes the other way from the two cases above: all three removed packages are
                // restored, so the fresh list must be empty where the old one had three.
                write([](sql::Connection& c) {
                    c.execute("UPDATE packages SET deleted_at = NULL, updated_at = 900 WHERE deleted_at IS NOT NULL");
                });
            },
            0);
    }
}

// The text maps stay as built from the last list while the list shows an error.
TEST(PriceListTextMaps, KeepTheLastListThroughAnError)
{
    state::Container container;
    state::Ref<pricing::GarmentTypesValue>* source = nullptr;
    // Replaces the list's provider, so no database is needed. The builder passes its ref out
    // through source, which lets the test set list states by hand.
    container.overrideWith(pricing::allGarmentTypesProvider, [&source](state::Ref<pricing::GarmentTypesValue>& ref) {
        source = &ref;
        return pricing::GarmentTypesValue::loading();
    });
    EXPECT_TRUE(container.read(pricing::garmentTypeNamesProvider).empty());
    EXPECT_TRUE(container.read(pricing::garmentTypeStatusProvider).empty());
    // source is filled only once the builder has run, which the reads above cause because the maps
    // are built from this list.
    ASSERT_NE(source, nullptr);

    db::GarmentType hidden;
    hidden.id = "g-1";
    hidden.name = "Duvet";
    hidden.active = false;
    source->set(pricing::GarmentTypesValue::data({hidden}));
    const pricing::GarmentTypeTextMap names = {{"g-1", "Duvet"}};
    const pricing::GarmentTypeTextMap statuses = {{"g-1", "hidden"}};
    // No pumping is needed: the maps follow a state set by hand at the next read.
    EXPECT_EQ(container.read(pricing::garmentTypeNamesProvider), names);
    EXPECT_EQ(container.read(pricing::garmentTypeStatusProvider), statuses);

    // The error state carries no rows. Maps rebuilt from it alone would be empty, and a screen
    // showing the names would lose them.
    source->set(pricing::GarmentTypesValue::error(std::make_exception_ptr(std::runtime_error("disk I/O error"))));
    EXPECT_EQ(container.read(pricing::garmentTypeNamesProvider), names);
    EXPECT_EQ(container.read(pricing::garmentTypeStatusProvider), statuses);
}

TEST(PriceListProviders, ADatabaseErrorPutsEveryStreamProviderInItsErrorState)
{
    // Made here and not taken from PriceListTest, whose SetUp runs statements and would open the
    // database before the file below is in place.
    test::AppFixture app;
    {
        std::filesystem::create_directories(std::filesystem::path(db::resolveDatabaseFile(app.tmp.paths())).parent_path());
        std::ofstream out(db::resolveDatabaseFile(app.tmp.paths()), std::ios::binary);
        // Writes 256 times 20 characters, 5120 bytes, so SQLite finds a full header that is not
        // its own. An empty file would not do, as SQLite takes that for a new database.
        for (int i = 0; i < 256; ++i)
            out << "not a shop database ";
    }
    struct Case {
        const char* what;
        std::function<const void*()> start; // reads the provider
        std::function<std::optional<std::string>()> errorText; // none while not failed
    };
    // Builds a case for a provider of any value type. The address start returns goes unused; it
    // only gives the different providers one signature. The name stays empty because the table
    // pairs each case with its own.
    auto errorOf = [&app](const auto& provider) {
        return Case{"", [&app, &provider]() -> const void* { return &app.container.read(provider); },
                    [&app, &provider]() -> std::optional<std::string> {
                        const auto& v = app.container.read(provider);
                        if (!v.hasError())
                            return none;
                        return v.errorText();
                    }};
    };
    std::vector<std::pair<const char*, Case>> cases = {
        {"servicesProvider", errorOf(pricing::servicesProvider)},
        {"allGarmentTypesProvider", errorOf(pricing::allGarmentTypesProvider)},
        {"orderableGarmentTypesProvider", errorOf(pricing::orderableGarmentTypesProvider)},
        {"priceListGarmentTypesProvider", errorOf(pricing::priceListGarmentTypesProvider)},
        {"pricesProvider", errorOf(pricing::pricesProvider)},
        {"deletedPricesProvider", errorOf(pricing::deletedPricesProvider)},
        {"deletedServicesProvider", errorOf(pricing::deletedServicesProvider)},
        {"deletedGarmentTypesProvider", errorOf(pricing::deletedGarmentTypesProvider)},
        {"deletedPackagesProvider", errorOf(pricing::deletedPackagesProvider)},
    };
    for (auto& [what, tc] : cases) {
        // Each provider is started and waited for in turn, so a failure names the one that did not
        // reach its error state.
        tc.start();
        ASSERT_TRUE(pumpUntil([&] { return tc.errorText().has_value(); })) << what;
        EXPECT_THAT(*tc.errorText(), HasSubstr("file is not a database")) << what;
    }
    // No list ever arrived, so there is nothing to keep and the maps stay empty, unlike after an
    // error that follows a good list.
    EXPECT_TRUE(app.container.read(pricing::garmentTypeNamesProvider).empty());
    EXPECT_TRUE(app.container.read(pricing::garmentTypeStatusProvider).empty());
}

} // namespace
