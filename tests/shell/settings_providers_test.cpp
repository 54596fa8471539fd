/*
 * Runs the settings providers over a database that the container opens with a temporary folder and
 * a manual clock. Tests write through the database and then pump events until the live settings
 * map shows the change, because a finished write and its arrival at listeners are separate
 * moments. The listeners record what they see, which shows that the globals are updated before a
 * new map is announced and that derived values change only with their own keys. The order data
 * tick and the closing of the database are checked the same way, through the container.
 */
#include "database/database_providers.h"
#include "database/tables/all_tables.h"
#include "platform/platform_services.h"
#include "shell/speeds.h"
#include "shell/country_currency.h"
#include "shell/settings_globals.h"
#include "shell/settings_providers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using namespace vp;
using vp::test::await;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

class SettingsProvidersTest : public ::testing::Test {
protected:
    SettingsProvidersTest()
    {
        // The deleter does nothing because the fixture owns these objects; the shared pointers
        // only satisfy the provider's type.
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
    }
    void write(const std::string& key, const std::string& value)
    {
        // await returns when the database job is done, which may be before the live map has the
        // new value.
        await(db().run([key, value](sql::Connection& c) { db::writeSetting(c, key, value); }));
    }
    // Writes and waits until the live map shows the write, so each write is seen on its own.
    void writeAndSettle(const std::string& key, const std::string& value)
    {
        write(key, value);
        // A value that is already there ends the wait at once. ASSERT leaves only this helper, so
        // after a timeout the calling test goes on.
        ASSERT_TRUE(pumpUntil([&] {
            const auto& v = container.read(shell::settingsProvider);
            return v.hasValue() && v.value().count(key) && v.value().at(key) == value;
        }));
    }
    db::AppDatabase& db() { return *container.read(db::databaseProvider); }

    // The container is declared after the folder and the clock and so is destroyed before them,
    // while its borrowed pointers are still valid.
    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    state::Container container;
};

TEST_F(SettingsProvidersTest, NewMapArrivesWithTheGlobalsAlreadyMatchingIt)
{
    // Each entry pairs the currency in the map with the global at that same moment. Two equal
    // halves, as in "USD=USD", show that the global was set before the listener was called.
    std::vector<std::string> currencyWhenSeen;
    auto sub = container.listen<state::AsyncValue<db::SettingsMap>>(
        shell::settingsProvider, [&](const state::AsyncValue<db::SettingsMap>& v) {
            // States without a value are skipped, so the length of the list counts the maps
            // delivered.
            if (v.hasValue())
                currencyWhenSeen.push_back(v.value().count("shop_currency")
                                               ? v.value().at("shop_currency") + "=" + shell::currentCurrency().code
                                               : "none=" + shell::currentCurrency().code);
        });
    // No events have been pumped since the subscription, so the first map cannot have arrived yet.
    EXPECT_TRUE(container.read(shell::settingsProvider).isLoading());
    ASSERT_TRUE(pumpUntil([&] { return currencyWhenSeen.size() == 1; }));
    EXPECT_EQ(currencyWhenSeen[0], "none=NGN");

    write("shop_currency", "USD");
    ASSERT_TRUE(pumpUntil([&] { return currencyWhenSeen.size() == 2; }));
    EXPECT_EQ(currencyWhenSeen[1], "USD=USD");
    // The new map still carries the settings that were not written, not just the changed key.
    EXPECT_EQ(container.read(shell::settingsProvider).value().at("shop_name"), "My Laundry");

    write("shop_currency", "GHS");
    ASSERT_TRUE(pumpUntil([&] { return currencyWhenSeen.size() == 3; }));
    EXPECT_EQ(currencyWhenSeen[2], "GHS=GHS");
}

TEST_F(SettingsProvidersTest, FingerprintChangesOnlyForItsFourKeys)
{
    EXPECT_EQ(shell::settingsFingerprint(nullptr), "null/null/null/null");
    std::vector<std::string> seen;
    auto sub = container.listen<std::string>(shell::settingsFingerprintProvider,
                                             [&](const std::string& f) { seen.push_back(f); });
    EXPECT_EQ(container.read(shell::settingsFingerprintProvider), "null/null/null/null");
    ASSERT_TRUE(pumpUntil([&] { return container.read(shell::settingsProvider).hasValue(); }));
    // The first map has arrived but leaves the fingerprint text as it was, so the listener must
    // not have been called.
    EXPECT_TRUE(seen.empty()) << "a fresh shop has none of the four keys";

    // Eight writes follow and only four may notify: three concern keys outside the fingerprint and
    // one repeats the text already stored.
    writeAndSettle("shop_name", "Sparkle");
    writeAndSettle("tag_style", "label");
    writeAndSettle("shop_currency", "NGN");
    writeAndSettle("shop_country", "NG");
    writeAndSettle("shop_currency", "NGN"); // the same text again
    // The fingerprint takes the stored text as it is, so a list that cannot be parsed still counts
    // as a change.
    writeAndSettle("order_types", "not json");
    writeAndSettle("speeds", "{broken");
    writeAndSettle("express_markup", "70"); // an older key: not part of the fingerprint
    // Gives an unwanted late notification time to arrive before the list is compared.
    pumpEvents(50);
    EXPECT_EQ(seen, (std::vector<std::string>{"NGN/null/null/null", "NGN/NG/null/null", "NGN/NG/not json/null",
                                              "NGN/NG/not json/{broken"}));
    ASSERT_FALSE(shell::currentSpeeds().empty());
    // The 70 comes from the last write, which did not change the fingerprint, so the globals must
    // be refreshed by such writes too.
    EXPECT_EQ(shell::currentSpeeds().front().percent, 70) << "an unreadable list falls back to the older keys";
}

TEST_F(SettingsProvidersTest, OrderDataTickMovesOncePerCommitOfOrderData)
{
    std::vector<std::int64_t> ticks;
    auto sub = container.listen<state::AsyncValue<std::int64_t>>(
        db::orderDataTickProvider, [&](const state::AsyncValue<std::int64_t>& v) { ticks.push_back(v.value()); });
    EXPECT_FALSE(container.read(db::orderDataTickProvider).hasValue());

    // A customer counts as order data, so this insert on its own gives the first tick.
    const std::string customerId = await(db().run([](sql::Connection& c) {
        db::CustomersCompanion cu;
        cu.name = std::string("Ada");
        cu.phone = std::string("2348000000000");
        return c.insertReturning(cu).id;
    }));
    ASSERT_TRUE(pumpUntil([&] { return ticks.size() == 1; }));

    await(db().run([customerId](sql::Connection& c) {
        // The transaction joins four inserts into one commit, so they may move the tick by one and
        // not by four. The order goes first because the other rows need its id.
        c.transaction([&] {
            auto order = c.insertReturning(db::OrdersCompanion::insert("0001", customerId, sql::DateTime::fromSeconds(1'765'100'000), 1400, 1400));
            c.insert(db::OrderItemsCompanion::insert(order.id, "Shirt", "Wash & Iron", 1, 700, "0001-1"));
            c.insert(db::OrderItemsCompanion::insert(order.id, "Trouser", "Wash & Iron", 1, 700, "0001-2"));
            c.insert(db::PaymentsCompanion::insert(order.id, "cash", 1000));
        });
        // These writes are outside the transaction and touch settings, garment types and prices,
        // none of which may move the tick.
        db::writeSetting(c, "shop_name", "Not order data");
        const auto item = c.insertReturning(db::GarmentTypesCompanion::insert("Lab coat"));
        c.insert(db::PricesCompanion::insert(item.id, c.select<db::Service>()[0].id, 1, 50));
    }));
    // Something that must not happen cannot be waited for, so events are pumped for a fixed time
    // before the count is checked.
    pumpEvents(80);
    EXPECT_EQ(ticks, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(SettingsProvidersTest, DisposingTheContainerClosesTheDatabase)
{
    // The local db hides the fixture's db() from here on. The name before :: is looked up among
    // namespaces and types only, so db::databaseProvider still means the namespace.
    auto db = container.read(db::databaseProvider);
    // An empty job that has finished shows the database was working before the container is
    // disposed.
    await(db->run([](sql::Connection&) {}));
    EXPECT_FALSE(db->isClosed());
    container.dispose();
    EXPECT_TRUE(db->isClosed());
}

TEST_F(SettingsProvidersTest, DerivedValuesFollowTheirKeysOnly)
{
    int typeChanges = 0;
    auto sub = container.listen<shell::OrderTypes>(shell::orderTypesProvider, [&](const shell::OrderTypes&) { ++typeChanges; });
    EXPECT_EQ(container.read(shell::orderTypesProvider), shell::builtInOrderTypes()) << "the default while loading";
    EXPECT_FALSE(container.read(shell::orderTypesEnabledProvider));
    EXPECT_EQ(container.read(shell::workflowProvider), shell::defaultWorkflow());
    ASSERT_TRUE(pumpUntil([&] { return container.read(shell::settingsProvider).hasValue(); }));

    writeAndSettle("pickup_delivery", "true");
    writeAndSettle("workflow",
                   R"([{"id":"received","name":"Received"},{"id":"washing","name":"Washing"},{"id":"ready","name":"Ready"},{"id":"collected","name":"Collected"}])");
    // No "speeds" key is stored in this test, so the first speed takes its percentage from this
    // older key.
    writeAndSettle("express_markup", "80");
    EXPECT_TRUE(container.read(shell::orderTypesEnabledProvider));
    EXPECT_EQ(container.read(shell::workflowProvider).stages.size(), 4u);
    EXPECT_EQ(container.read(shell::speedsProvider).front().percent, 80);
    // Three writes to other keys have passed by now, and the arrival of the first map as well.
    EXPECT_EQ(typeChanges, 0) << "other keys leave the order types alone";

    // The new type is added to the built-in ones and goes through JSON text and back. Its place at
    // the end below shows that the order is kept.
    writeAndSettle("order_types", shell::orderTypesToJson(shell::addOrderType(shell::builtInOrderTypes(), "Hotel run", true, false)));
    EXPECT_EQ(typeChanges, 1);
    EXPECT_EQ(container.read(shell::orderTypesProvider).entries.back().name, "Hotel run");
}

} // namespace
