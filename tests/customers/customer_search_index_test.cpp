/*
 * Checks that customer search and the phone check give the same answers through the search index
 * as the plain statements do. The fixture stores 1,500 generated customers and waits for the
 * index. The tests built on it then change rows and end in expectSameAsPlain, which runs both ways
 * on one connection and compares them. The shop vector mirrors the table and supplies the search
 * texts and numbers, so it has to follow each write or be read back before the comparison. The
 * last two tests cover a connection without the index and the row comparison itself.
 */
#include "customers/customer_records.h"
#include "customers/customer_search_indexed.h"
#include "customers/customer_search_plain.h"

#include "customers/customer_search_shop.h"
#include "database/search_index.h"
#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"
#include "sync/sync_apply.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vp;
using test::GeneratedCustomer;
using test::sameSearchRows;

// Both searches cut their lists here, and sameSearchRows needs the same number to tell a full list
// from a short one.
constexpr std::size_t kLimit = customers::kCustomerSearchLimit;

// Each way the search may be answered, beside the plain statement's rows.
struct Plan {
    const char* name;
    std::vector<db::Customer> (*search)(sql::Connection&, std::string_view);
};

// The last argument steers searchCustomersIndexed. No test here stores more than 1,700 customers,
// so 1'000'000 lies above the number of rows a text can match and 0 is the lowest bound.
const Plan kPlans[] = {
    {"searchCustomers", [](sql::Connection& c, std::string_view t) { return customers::searchCustomers(c, t); }},
    {"names walked for every text",
     [](sql::Connection& c, std::string_view t) { return customers::searchCustomersIndexed(c, t, 0); }},
    {"candidates sorted for every text",
     [](sql::Connection& c, std::string_view t) { return customers::searchCustomersIndexed(c, t, 1'000'000); }},
};

class CustomerSearchIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Generated numbers begin with 234, so the country is set to match before they are stored
        // or looked up.
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        shop = test::generateCustomers(rng, 1500, "c");
        fx.run([this](sql::Connection& c) { test::storeCustomers(c, shop); });
        // A fatal failure in SetUp keeps the test body from running, so no test starts on a
        // half-built index.
        ASSERT_TRUE(waitUntilReady());
    }

    bool indexReady()
    {
        return fx.run([](sql::Connection& c) { return db::searchIndexReady(c); });
    }

    // The index is built in steps after the database opens; each search meanwhile is plain.
    bool waitUntilReady()
    {
        // Polls with events pumped in between, and gives up after 60 seconds with false so that a
        // stalled build fails the test instead of hanging it.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60'000) {
            if (indexReady())
                return true;
            test::pumpEvents(5);
        }
        return false;
    }

    // Every plan against the plain statement over random texts, and the phone check over the
    // numbers stored (removed holders' and shared ones included) and some nobody holds.
    void expectSameAsPlain()
    {
        // Without a ready index the searches would be plain ones, and the comparison would pass by
        // comparing plain rows with themselves.
        ASSERT_TRUE(indexReady());
        // Texts are cut from the names and numbers now in shop, so it must not be empty and should
        // hold what the table holds.
        const std::vector<std::string> texts = test::randomSearchTexts(rng, shop, 300);
        fx.run([&](sql::Connection& c) {
            for (const std::string& text : texts) {
                const auto plain = customers::searchCustomersPlain(c, text);
                for (const Plan& plan : kPlans) {
                    EXPECT_TRUE(sameSearchRows(plain, plan.search(c, text), kLimit))
                        << plan.name << ", text \"" << text << "\"";
                }
            }
            for (int i = 0; i < 150; ++i) {
                // Of the 150 rounds, the 30 where i divides by 5 use a fresh number and the rest a
                // stored one. Separately, 50 rounds exclude a customer: i = 1 is a stored number
                // with an exclusion, i = 10 a fresh one with an exclusion.
                const std::string phone = i % 5 == 0 ? test::generatedPhone(rng) : test::pickFrom(rng, shop).phone;
                std::optional<std::string> except;
                if (i % 3 == 1)
                    except = test::pickFrom(rng, shop).id;
                const auto plain = customers::findCustomerByPhonePlain(c, phone, except);
                const auto found = customers::findCustomerByPhone(c, phone, except);
                EXPECT_EQ(plain.has_value(), found.has_value()) << "phone " << phone;
                if (plain && found) {
                    // Where several customers share a number, both ways must pick the same holder.
                    EXPECT_EQ(plain->id, found->id) << "phone " << phone;
                }
            }
        });
    }

    // The reference points into shop, so an edit through it updates the mirror; it is valid until
    // shop grows or loses an element.
    GeneratedCustomer& anyCustomer() { return shop[test::pick(rng, shop.size())]; }

    // Declared first, so it is constructed before SetUp changes the country and destroyed after
    // the database fixture.
    test::KeepCurrencyAndCountry keep;
    test::DatabaseFixture fx;
    // The seed is fixed and the fixture is built anew for each test, so each starts from the same
    // shop. An added draw shifts the random choices after it.
    std::mt19937 rng{20261218};
    std::vector<GeneratedCustomer> shop;
};

TEST_F(CustomerSearchIndexTest, ListsThePlainStatementsRowsForRandomTexts) { expectSameAsPlain(); }

TEST_F(CustomerSearchIndexTest, FollowsEditsOfNamesAndNumbers)
{
    fx.run([this](sql::Connection& c) {
        for (int i = 0; i < 300; ++i) {
            GeneratedCustomer& g = anyCustomer();
            // The remainder of i by 4 picks field and path: 0 saves a name, 1 saves a number, 2
            // writes a name directly, 3 writes a number directly. Removed customers take the
            // direct path whatever i is.
            if (i % 2 == 0)
                g.name = test::generatedName(rng);
            else
                g.phone = test::generatedPhone(rng);
            // Half through the dialog's save, half as a plain row write, as other flows do.
            if (i % 4 < 2 && !g.removed) {
                const auto saved = customers::saveCustomer(c, g.id, {.name = g.name, .phone = "+" + g.phone});
                if (!saved.saved)
                    continue; // the number is taken; the row keeps its own
            } else {
                db::CustomersCompanion change;
                // Both fields are written whichever one changed, so a number the save refused in
                // an earlier round can still reach the row here.
                change.name = g.name;
                change.phone = g.phone;
                c.update(change, "id = ?", {g.id});
            }
        }
        // The dialog's refusals left some rows as they were: read them back.
        for (GeneratedCustomer& g : shop) {
            const auto stored = customers::getCustomer(c, g.id);
            g.name = stored->name;
            g.phone = stored->phone;
        }
    });
    expectSameAsPlain();
}

TEST_F(CustomerSearchIndexTest, FollowsRemovalsAndCustomersBroughtBack)
{
    fx.run([this](sql::Connection& c) {
        for (int i = 0; i < 300; ++i) {
            GeneratedCustomer& g = anyCustomer();
            // A customer drawn twice is removed and brought back, and those generated as removed
            // start from the other side.
            g.removed = !g.removed;
            c.execute("UPDATE customers SET deleted_at = ? WHERE id = ?",
                      {g.removed ? sql::SqlValue{std::int64_t{1'765'000'000}} : sql::SqlValue{}, g.id});
        }
        // A row taken out altogether leaves the lists too.
        for (int i = 0; i < 20; ++i) {
            const std::size_t at = test::pick(rng, shop.size());
            // The row is deleted before the erase because the id is read from shop, and the
            // position is drawn anew each round because erasing shifts later elements.
            c.execute("DELETE FROM customers WHERE id = ?", {shop[at].id});
            shop.erase(shop.begin() + static_cast<std::ptrdiff_t>(at));
        }
    });
    expectSameAsPlain();
}

// Builds a whole customer row as another device would send it, with times in seconds and explicit
// nulls for the columns left blank.
sync::Json pulledCustomer(const GeneratedCustomer& g, std::int64_t seconds)
{
    return {{"id", g.id},          {"created_at", seconds},
            {"updated_at", seconds}, {"device_id", "dev-b"},
            {"branch_id", nullptr},  {"deleted_at", g.removed ? sync::Json(seconds) : sync::Json(nullptr)},
            {"name", g.name},        {"phone", g.phone},
            {"email", nullptr},      {"address", nullptr},
            {"notes", nullptr},      {"preferences", nullptr}};
}

TEST_F(CustomerSearchIndexTest, FollowsRowsAppliedFromSync)
{
    // Another device's new customers, and its changes to names, numbers and removals of ours.
    std::vector<sync::PulledRow> rows;
    // One minute past the fixture's default time, so pulled rows carry a later time than rows
    // stored at that time.
    const std::int64_t seconds = test::DatabaseFixture::kDefaultNowMs / 1000 + 60;
    for (GeneratedCustomer& g : test::generateCustomers(rng, 200, "b")) {
        rows.push_back({"customers", g.id, seconds * 1000, pulledCustomer(g, seconds), "dev-b"});
        shop.push_back(g);
    }
    // The new customers are already in shop, so they can be changed too. Each pulled row holds the
    // customer as it stood at that step.
    for (int i = 0; i < 200; ++i) {
        GeneratedCustomer& g = anyCustomer();
        switch (i % 3) {
        case 0: g.name = test::generatedName(rng); break;
        case 1: g.phone = test::generatedPhone(rng); break;
        default: g.removed = !g.removed; break;
        }
        // The row times rise from 1 to 200 ms past those of the new customers, so repeated changes
        // to one customer have a clear order.
        rows.push_back({"customers", g.id, seconds * 1000 + i + 1, pulledCustomer(g, seconds), "dev-b"});
    }
    const int applied = fx.run([&](sql::Connection& c) { return sync::applyPulledRows(c, rows); });
    // If nothing were applied, the read-back would restore the old shop and the comparison would
    // pass without testing sync.
    ASSERT_GT(applied, 0);
    // What the apply kept is what the lists must show.
    fx.run([this](sql::Connection& c) {
        for (GeneratedCustomer& g : shop) {
            const auto stored = customers::getCustomer(c, g.id);
            g.name = stored->name;
            g.phone = stored->phone;
            g.removed = stored->deletedAt.has_value();
        }
    });
    expectSameAsPlain();
}

TEST_F(CustomerSearchIndexTest, ADeletedIndexFileIsBuiltAgainAndSearchesStayRightMeanwhile)
{
    // The index is deleted while the database is closed, and reopening starts the build again.
    // Readiness is not asserted before the first searches, since their rows must agree in either
    // state.
    fx.close();
    db::removeSearchIndexFiles(std::filesystem::path(fx.databaseFile()).parent_path().string());
    fx.reopen();
    const std::vector<std::string> texts = test::randomSearchTexts(rng, shop, 100);
    fx.run([&](sql::Connection& c) {
        for (const std::string& text : texts)
            EXPECT_TRUE(sameSearchRows(customers::searchCustomersPlain(c, text), customers::searchCustomers(c, text),
                                       kLimit))
                << "text \"" << text << "\"";
    });
    ASSERT_TRUE(waitUntilReady());
    expectSameAsPlain();
}

TEST(CustomerSearchWithoutIndex, AConnectionWithoutTheIndexListsThePlainStatementsRows)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCountry(shell::findCountry(std::string("NG")));
    test::DatabaseFixture fx;
    std::mt19937 rng{33};
    const auto shop = test::generateCustomers(rng, 400, "c");
    fx.run([&](sql::Connection& c) { test::storeCustomers(c, shop); });
    fx.close();
    const auto direct = fx.openDirect();
    // Confirms that this connection has no index, so the searches below exercise the fallback.
    EXPECT_FALSE(db::searchIndexReady(*direct));
    for (const std::string& text : test::randomSearchTexts(rng, shop, 100))
        EXPECT_TRUE(sameSearchRows(customers::searchCustomersPlain(*direct, text),
                                   customers::searchCustomers(*direct, text), kLimit))
            << "text \"" << text << "\"";
    for (const GeneratedCustomer& g : shop) {
        const auto found = customers::findCustomerByPhone(*direct, g.phone);
        const auto plain = customers::findCustomerByPhonePlain(*direct, g.phone, std::nullopt);
        EXPECT_EQ(found.has_value(), plain.has_value());
        if (found && plain) {
            EXPECT_EQ(found->id, plain->id);
        }
    }
}

// Sets the two fields sameSearchRows reads and leaves the rest at their defaults.
db::Customer named(const std::string& id, const std::string& name)
{
    db::Customer row;
    row.id = id;
    row.name = name;
    return row;
}

TEST(SameSearchRows, TellsListsApartExceptForTheOrderOfEqualNames)
{
    using Rows = std::vector<db::Customer>;
    const Rows expected{named("1", "Ada"), named("2", "Ada"), named("3", "Bola"), named("4", "Bola")};
    struct Case {
        const char* what;
        Rows actual;
        std::size_t limit;
        bool same;
    };
    // With limit 4 the four rows fill the list, so id 9 may replace 4 under the last name, Bola,
    // but not 2 under Ada. With limit 200 the list is short and the ids of both names must match.
    const Case cases[] = {
        {"the same rows", expected, 200, true},
        {"equal names the other way round", {named("2", "Ada"), named("1", "Ada"), named("4", "Bola"), named("3", "Bola")}, 200, true},
        {"another row of an equal name at the end of a full list", {named("1", "Ada"), named("2", "Ada"), named("3", "Bola"), named("9", "Bola")}, 4, true},
        {"another row of an equal name at the end of a short list", {named("1", "Ada"), named("2", "Ada"), named("3", "Bola"), named("9", "Bola")}, 200, false},
        {"another row of an equal name inside a full list", {named("1", "Ada"), named("9", "Ada"), named("3", "Bola"), named("4", "Bola")}, 4, false},
        {"names in another order", {named("3", "Bola"), named("1", "Ada"), named("2", "Ada"), named("4", "Bola")}, 200, false},
        {"a row missing", {named("1", "Ada"), named("2", "Ada"), named("3", "Bola")}, 200, false},
        {"a name differing in case", {named("1", "Ada"), named("2", "ADA"), named("3", "Bola"), named("4", "Bola")}, 200, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(static_cast<bool>(sameSearchRows(expected, k.actual, k.limit)), k.same) << k.what;
}

} // namespace
