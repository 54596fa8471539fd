/*
 * Tests how packages and customers are read back from the app's database. Rows are written
 * straight to the tables, then read by a one-time query, by a watched query that delivers lists as
 * they change, or through the provider in the app's container. The routes must agree on order and
 * on leaving out removed packages. The damaged-file test builds its own app rather than using the
 * fixture, whose SetUp already runs a query and so would come before the file is spoiled.
 */
#include "customers/customer_records.h"
#include "customers/packages_catalogue.h"

#include "database/app_database.h"
#include "database/tables/all_tables.h"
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
using sql::DateTime;
using testing::HasSubstr;
using vp::test::pumpUntil;

using Ids = std::vector<std::string>;
constexpr std::nullopt_t none = std::nullopt;

struct StoredPackage {
    std::string id;
    std::int64_t sort;
    std::int64_t price;
    bool deleted = false;
};

// The id doubles as the name, and the contents are an empty JSON list, as these tests look at
// order and removal. A package counts as removed by having a deletedAt at all, so the field is
// left unset for the others.
db::PackagesCompanion packageRow(const StoredPackage& p)
{
    db::PackagesCompanion c;
    c.id = p.id;
    c.name = p.id;
    c.price = p.price;
    c.sort = p.sort;
    c.contents = std::string("[]");
    if (p.deleted)
        c.deletedAt = DateTime::fromSeconds(1000);
    return c;
}

Ids idsOf(const std::vector<db::Package>& rows)
{
    Ids ids;
    for (const auto& row : rows)
        ids.push_back(row.id);
    return ids;
}

class CustomerReadsTest : public ::testing::Test {
protected:
    // A new shop may come with packages of its own; these tests start from theirs.
    void SetUp() override
    {
        write([](sql::Connection& c) { c.execute("DELETE FROM packages"); });
    }

    // Runs a write through the same query call that reads use. That call is typed by its result,
    // hence the 0 that nobody reads.
    void write(std::function<void(sql::Connection&)> job)
    {
        app.query<int>([job](sql::Connection& c) {
            job(c);
            return 0;
        });
    }

    // Inserts in the order of the vector within one job. The tie-break cases depend on it, because
    // rows with equal sort and price must come back in the order stored.
    void store(const std::vector<StoredPackage>& packages)
    {
        write([packages](sql::Connection& c) {
            for (const auto& p : packages)
                c.insert(packageRow(p));
        });
    }

    const customers::PackagesValue& listed() { return app.container.read(customers::packagesProvider); }

    test::AppFixture app;
};

// Rows are stored in the order given. Ids run against the expected order wherever they could,
// so that an order by id, or by the insertion order alone, gives a different list.
TEST_F(CustomerReadsTest, PackagesComeBySortThenPriceThenTheOrderStored)
{
    struct Case {
        const char* what;
        std::vector<StoredPackage> stored;
        Ids expected;
    };
    // In "sort goes before price", p-d leads on sort 0 although it costs 99999. Within sort 1, p-c
    // at 500 comes before p-b at 9000, and p-a, the cheapest at 100, is last because its sort is
    // 2.
    const std::vector<Case> cases = {
        {"none stored", {}, {}},
        {"only removed ones", {{"p-a", 0, 100, true}}, {}},
        {"price orders within one sort",
         {{"p-a", 0, 3000}, {"p-b", 0, 1000}, {"p-c", 0, 2000}},
         {"p-b", "p-c", "p-a"}},
        {"sort goes before price",
         {{"p-a", 2, 100}, {"p-b", 1, 9000}, {"p-c", 1, 500}, {"p-d", 0, 99999}},
         {"p-d", "p-c", "p-b", "p-a"}},
        {"same sort and price: the order stored, not the id",
         {{"p-z", 0, 1000}, {"p-a", 0, 1000}, {"p-m", 0, 1000}, {"p-0", 0, 500}},
         {"p-0", "p-z", "p-a", "p-m"}},
        {"removed ones are left out wherever they would sort",
         {{"p-c", 0, 100, true}, {"p-b", 0, 200}, {"p-a", 0, 200, true}, {"p-0", 1, 50}, {"p-9", 1, 50, true}},
         {"p-b", "p-0"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        // The cases share one database and reuse ids such as p-a, so each starts by emptying the
        // table. SetUp runs once for the whole test, not once for each case.
        write([](sql::Connection& c) { c.execute("DELETE FROM packages"); });
        store(tc.stored);
        EXPECT_EQ(idsOf(app.query<std::vector<db::Package>>(customers::readPackages)), tc.expected);

        // The watched query and its first delivery, as a one-time reader takes it.
        std::optional<Ids> first;
        QObject context;
        // The callback writes to first by reference. As first is declared before the watch, it
        // outlives it, even when the assertion below leaves the test early.
        auto watch = customers::watchPackages(app.database().db(), &context,
                                              [&first](const std::vector<db::Package>& rows) {
                                                  if (!first)
                                                      first = idsOf(rows);
                                              });
        // Waits on the optional, not on a list with rows in it: the cases that expect an empty
        // list still need a delivery, and an empty list is a valid one.
        ASSERT_TRUE(pumpUntil([&] { return first.has_value(); }));
        watch->stop();
        EXPECT_EQ(*first, tc.expected);
    }
}

TEST_F(CustomerReadsTest, APackageWriteRedeliversThePackages)
{
    store({{"p-month", 0, 3000}, {"p-week", 0, 1000}});
    std::vector<Ids> seen;
    // States without a value, such as loading, are passed over, so the size of seen equals the
    // number of lists delivered.
    auto sub = app.container.listen<customers::PackagesValue>(customers::packagesProvider, [&](const auto& v) {
        if (v.hasValue())
            seen.push_back(idsOf(v.value()));
    });
    // The first list must be in before any step writes. Otherwise it could be taken for the answer
    // to the first step.
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen.back(), (Ids{"p-week", "p-month"}));

    struct Step {
        const char* what;
        std::function<void(sql::Connection&)> write;
        Ids expected;
    };
    const std::vector<Step> steps = {
        {"a new package", [](sql::Connection& c) { c.insert(packageRow({"p-day", 0, 200})); },
         {"p-day", "p-week", "p-month"}},
        {"a price change moves it",
         [](sql::Connection& c) {
             // The companion carries the new price and nothing else. At 5000, p-week falls behind
             // p-month at 3000, while p-day stays first at 200.
             db::PackagesCompanion change;
             change.price = 5000;
             c.update(change, "id = ?", {std::string("p-week")});
         },
         {"p-day", "p-month", "p-week"}},
        {"a removal drops it",
         [](sql::Connection& c) {
             db::PackagesCompanion change;
             change.deletedAt = DateTime::fromSeconds(2000);
             c.update(change, "id = ?", {std::string("p-day")});
         },
         {"p-month", "p-week"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = seen.size();
        write(step.write);
        // Waits for exactly one more delivery than before the write, so every step is matched with
        // its own list and not with the one left by the step before.
        ASSERT_TRUE(pumpUntil([&] { return seen.size() == before + 1; }));
        EXPECT_EQ(seen.back(), step.expected);
        // Reading the provider directly must give the same list that the listener was handed.
        EXPECT_EQ(idsOf(listed().value()), step.expected);
    }
}

TEST(PackagesProvider, ADatabaseErrorShowsTheErrorState)
{
    test::AppFixture app;
    {
        // An output stream doesn't create folders, so the parent folder has to exist before the
        // file can be opened.
        std::filesystem::create_directories(std::filesystem::path(db::resolveDatabaseFile(app.tmp.paths())).parent_path());
        // Writes 256 × 20 = 5,120 bytes of plain text where the database is expected. The
        // enclosing block closes the stream, and so flushes it, before the provider is first read.
        std::ofstream out(db::resolveDatabaseFile(app.tmp.paths()), std::ios::binary);
        for (int i = 0; i < 256; ++i)
            out << "not a shop database ";
    }
    // A function rather than a stored value, so that every check below reads the provider's state
    // at that moment.
    const auto& value = [&app]() -> const customers::PackagesValue& {
        return app.container.read(customers::packagesProvider);
    };
    // Checked before any events are pumped: the first read reports loading, and the error arrives
    // later.
    EXPECT_TRUE(value().isLoading());
    ASSERT_TRUE(pumpUntil([&] { return value().hasError(); }));
    EXPECT_FALSE(value().hasValue());
    EXPECT_THAT(value().errorText(), HasSubstr("file is not a database"));
}

TEST_F(CustomerReadsTest, GetCustomerReadsLiveAndRemovedCustomersByIdAlone)
{
    const auto ids = app.query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        db::CustomersCompanion live;
        live.name = std::string("Ada Obi");
        live.phone = std::string("2348011111111");
        live.email = std::string("ada@example.com");
        db::CustomersCompanion removed;
        removed.name = std::string("Bayo Ade");
        removed.phone = std::string("2348022222222");
        removed.deletedAt = DateTime::fromSeconds(1'700'000'000);
        // The braces evaluate from left to right, so the live customer is inserted first and its
        // id is the first of the pair.
        return std::pair{c.insertReturning(live).id, c.insertReturning(removed).id};
    });

    struct Case {
        const char* what;
        std::string id;
        std::optional<std::string> name; // none: no customer
        std::optional<std::string> phone;
        bool removed;
    };
    // The lookup doesn't filter on removal: a removed customer comes back with deletedAt set, and
    // it is for the caller to look at it. An unknown or empty id gives no customer rather than an
    // error.
    const std::vector<Case> cases = {
        {"live", ids.first, "Ada Obi", "2348011111111", false},
        {"removed", ids.second, "Bayo Ade", "2348022222222", true},
        {"missing", "no-such-customer", none, none, false},
        {"empty id", "", none, none, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        const auto id = tc.id;
        const auto customer =
            app.query<std::optional<db::Customer>>([id](sql::Connection& c) { return customers::getCustomer(c, id); });
        // Stops the test on a mismatch, so past the check for no customer below, the expected name
        // and phone are known to be set and can be dereferenced.
        ASSERT_EQ(customer.has_value(), tc.name.has_value());
        if (!customer)
            continue;
        EXPECT_EQ(customer->id, tc.id);
        EXPECT_EQ(customer->name, *tc.name);
        EXPECT_EQ(customer->phone, *tc.phone);
        EXPECT_EQ(customer->deletedAt.has_value(), tc.removed);
    }
}

} // namespace
