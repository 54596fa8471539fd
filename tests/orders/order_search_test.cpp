/*
 * Seeds a database with orders whose numbers, names and phones overlap, then checks which orders
 * searchOrders returns for a status and a text, and in what order. The first fixture calls the
 * query functions directly on a connection and reduces the rows to order numbers, so that one
 * vector comparison covers both membership and sequence. The second fixture reaches the same data
 * through providers in a container: a test listens, pumps until a value arrives, writes to a table
 * and pumps again until the lists have followed. Ages are counted back from one fixed moment,
 * which makes the expected sequences independent of the real clock.
 */
#include "orders/order_search.h"

#include "database/tables/all_tables.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using Numbers = std::vector<std::string>;

constexpr std::nullopt_t none = std::nullopt;
// The fixture gives its default time in milliseconds, while the timestamps here are built from
// seconds, hence the division.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;
constexpr std::int64_t kHour = 3600;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// Returns the id of the inserted row. A customer has to be inserted before the orders that refer
// to it by that id.
std::string addCustomer(sql::Connection& c, const std::string& name, const std::string& phone)
{
    db::CustomersCompanion set;
    set.name = name;
    set.phone = phone;
    return c.insertReturning(set).id;
}

// Times are ages in hours before kNow, so a larger number means an older order: receivedHoursAgo 7
// sorts below receivedHoursAgo 1 when the newest come first.
struct OrderSpec {
    std::string number;
    // Read only when the small shop is seeded. addOrder takes the customer's id as an argument and
    // ignores this key, so tests with a customer of their own leave it empty.
    std::string customer; // the key of the customer in the shop below
    std::string status;
    std::int64_t receivedHoursAgo;
    std::optional<std::int64_t> collectedHoursAgo = none;
    bool removed = false;
};

// Turns the ages of the spec into absolute times and inserts the row. The collection and deletion
// times are set only when the spec asks for them, which lets a case store a collected order
// without a collection time.
std::string addOrder(sql::Connection& c, const std::string& customerId, const OrderSpec& spec)
{
    auto set = db::OrdersCompanion::insert(spec.number, customerId, at(kNow + 24 * kHour), 1000, 1000);
    set.status = spec.status;
    set.receivedAt = at(kNow - spec.receivedHoursAgo * kHour);
    if (spec.collectedHoursAgo)
        set.collectedAt = at(kNow - *spec.collectedHoursAgo * kHour);
    // Removal is a mark on the row: the order stays in the table with a deletion time, and the
    // queries have to leave it out themselves.
    if (spec.removed)
        set.deletedAt = at(kNow);
    return c.insertReturning(set).id;
}

// Both the seeding and the busy shop test read this list. The busy shop test needs it because
// these orders are already stored and belong in its expected lists and counts.
const std::vector<OrderSpec>& smallShopOrders()
{
    // From newest to oldest reception the live orders are 0042, 10042, 00421, 0007, 0009, 1234 and
    // 0008. 0010 is removed. The two collected orders swap places when sorted by collection: 0008
    // was received first (9 hours ago) but collected last (1 hour ago).
    static const std::vector<OrderSpec> orders = {
        {"0042", "ada", "received", 1},
        {"10042", "bola", "ready", 2},
        {"00421", "chidi", "washing", 3},
        {"0007", "ada", "cancelled", 4},
        {"0008", "bola", "collected", 9, 1},
        {"0009", "chidi", "collected", 5, 3},
        {"0010", "ada", "received", 6, none, true},
        {"1234", "chidi", "ready", 7},
    };
    return orders;
}

// A small shop whose numbers, names and phones overlap on purpose: "0042" is inside three
// order numbers, "12345" inside Ada's phone, "100%" inside one name.
class OrderSearchTest : public ::testing::Test, public test::DatabaseFixture {
protected:
    void SetUp() override
    {
        // The country decides how a typed phone number is read. With NG, the trunk zero of "0803
        // 123 45" stands for 234, giving 23480312345, which is the start of Ada's stored number.
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        orderIds = run([](sql::Connection& c) {
            const std::map<std::string, std::string> customers = {
                {"ada", addCustomer(c, "Ada Obi", "2348031234567")},
                {"bola", addCustomer(c, "Bola 100% Clean", "2348059998888")},
                {"chidi", addCustomer(c, "Chidi Eze", "447700900123")},
            };
            // The ids are kept by order number, so later code can attach rows to an order by the
            // number a reader sees. An unknown customer key would make at() throw instead of
            // storing an order without an owner.
            std::map<std::string, std::string> ids;
            for (const auto& o : smallShopOrders())
                ids[o.number] = addOrder(c, customers.at(o.customer), o);
            return ids;
        });
    }

    // Runs one search and keeps the order numbers in the sequence returned. On the way it checks
    // that each row carries the customer its order refers to, so every search in these tests also
    // verifies that pairing.
    Numbers numbers(const std::optional<std::string>& status, const std::string& query)
    {
        const auto rows = run([&](sql::Connection& c) { return searchOrders(c, status, query); });
        Numbers out;
        for (const auto& r : rows) {
            EXPECT_EQ(r.customer.id, r.order.customerId) << r.order.number;
            out.push_back(r.order.number);
        }
        return out;
    }

    // As a member it is constructed before SetUp changes the country and destroyed after the test
    // body has run, so its lifetime encloses the change.
    test::KeepCurrencyAndCountry keep;
    std::map<std::string, std::string> orderIds;
};

TEST_F(OrderSearchTest, FindsByNumberTagNameAndPhone)
{
    struct Case {
        const char* name;
        std::string query;
        Numbers found;
    };
    // The near misses matter as much as the hits. Ada's phone 2348031234567 contains 1234, yet
    // four digits find only the order of that number, while 12345 reaches the phone and lists her
    // one live order that is not cancelled. "0042-3" names a tag, so 10042 and 00421 drop out
    // although they contain 0042. "%" and "_" are wildcards in SQL LIKE: taken as such, "_" would
    // match any text that is not empty, but here it must find nothing.
    const std::vector<Case> cases = {
        {"blank lists every live order but the cancelled, newest first", "  ",
         {"0042", "10042", "00421", "0009", "1234", "0008"}},
        {"digits inside order numbers", "0042", {"0042", "10042", "00421"}},
        {"four digits never look into phones", "1234", {"1234"}},
        {"five digits also find phones", "12345", {"0042"}},
        {"a phone typed with a trunk zero", "0803 123 45", {"0042"}},
        {"a phone typed with the dialling code", "+234 803 123 4567", {"0042"}},
        {"a tag code finds exactly its order", "0042-3", {"0042"}},
        {"a scanned tag with its prefix", " vp:0042-1 ", {"0042"}},
        {"a tag of an order that does not exist", "4242-1", {}},
        {"a tag of a cancelled order is not listed without its status", "0007-1", {}},
        {"a name in any case", "CHIDI", {"00421", "0009", "1234"}},
        {"a part of a name", "obi", {"0042"}},
        {"a percent sign matches itself", "100%", {"10042", "0008"}},
        {"an underscore matches itself", "_", {}},
        {"a cancelled order's number", "0007", {}},
        {"a removed order's number", "0010", {}},
        {"nothing matches", "zzz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbers(none, c.query), c.found);
    }
}

TEST_F(OrderSearchTest, AStatusNarrowsAndOrdersTheList)
{
    struct Case {
        std::string status;
        std::string query;
        Numbers found;
    };
    // A cancelled order appears once its status is asked for, by list or by tag. Status and text
    // must both hold: "0042" is inside three numbers, but only 00421 is washing. The removed order
    // 0010 is also "received", so that list holds 0042 alone. An unknown status gives an empty
    // list.
    const std::vector<Case> cases = {
        {"cancelled", "", {"0007"}},
        {"cancelled", "0007-2", {"0007"}},
        {"ready", "", {"10042", "1234"}},
        {"ready", "chidi", {"1234"}},
        // By collection time: 0009 was received later but collected earlier.
        {"collected", "", {"0008", "0009"}},
        {"collected", "chidi", {"0009"}},
        {"received", "", {"0042"}},
        {"washing", "0042", {"00421"}},
        {"nobody's stage", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " / " + c.query);
        EXPECT_EQ(numbers(c.status, c.query), c.found);
    }
}

TEST_F(OrderSearchTest, ListsAtMostThreeHundredOfTheNewest)
{
    run([](sql::Connection& c) {
        const auto customer = addCustomer(c, "Many Orders", "2348000000001");
        // Order i is received 10 + i hours ago, so 91000 is the newest and 91319 the oldest. The
        // 300 newest therefore end at 91299, and the last 20 fall away. The small shop's orders
        // are newer still but do not match "many".
        for (int i = 0; i < 320; ++i)
            addOrder(c, customer, {"9" + std::to_string(1000 + i), "", "received", 10 + i});
        return 0;
    });
    const auto found = numbers(none, "many");
    // The size is asserted, not just expected, because front() and back() on an empty vector are
    // undefined.
    ASSERT_EQ(found.size(), 300u);
    EXPECT_EQ(found.front(), "91000");
    EXPECT_EQ(found.back(), "91299");
}

// A shop busy enough that the collected and ready orders are read by walking every order
// rather than through the status index, while the quieter stages still are: each list must be
// the one a plain sort of the live orders gives. Collection times do not follow reception
// times (each a different hour), and the most recently collected order was received long ago.
TEST_F(OrderSearchTest, BusyAndQuietStagesListTheNewestLiveOrders)
{
    // Keeps what was stored in plain values, with times already in seconds, so the expected lists
    // can be worked out without asking the database.
    struct Placed {
        std::string number, status;
        std::int64_t received;
        std::optional<std::int64_t> collected;
        bool removed;
    };
    const auto placed = run([](sql::Connection& c) {
        const auto customer = addCustomer(c, "Busy Shop", "2348000000002");
        std::vector<Placed> out;
        auto note = [&](const OrderSpec& o) {
            out.push_back({o.number, o.status, kNow - o.receivedHoursAgo * kHour,
                           o.collectedHoursAgo ? std::optional(kNow - *o.collectedHoursAgo * kHour) : std::nullopt,
                           o.removed});
        };
        // SetUp has already inserted these orders, so they are noted and not placed again.
        for (const auto& o : smallShopOrders())
            note(o);
        auto place = [&](const std::string& status, std::int64_t receivedHoursAgo,
                         std::optional<std::int64_t> collectedHoursAgo, bool removed) {
            // place() notes each order it adds, so out.size() grows by one per call and the
            // numbers stay distinct. The first is 50008, after the eight orders of the small shop.
            const OrderSpec o{std::to_string(50000 + out.size()), "", status, receivedHoursAgo, collectedHoursAgo,
                              removed};
            addOrder(c, customer, o);
            note(o);
        };
        // Each run of 20 gives 9 collected, 8 ready, 2 received and 1 washing, so 2000 rounds
        // place 900, 800, 200 and 100. The first two stages exceed the limit of 300 even without
        // their removed orders, and the other two stay below it.
        for (int i = 0; i < 2000; ++i) {
            const std::int64_t received = 20 + 3 * i;
            if (i % 20 < 9)
                place("collected", received, 1 + (i * 7919) % 2000, i % 97 == 5);
            else if (i % 20 < 17)
                place("ready", received, none, i % 89 == 3);
            else if (i % 20 < 19)
                place("received", received, none, false);
            else
                place("washing", received, none, false);
        }
        place("collected", 9000, 0, false); // received long ago, collected just now
        place("collected", 10, 1, true);    // removed: never listed
        // Collected but without a collection time: it must sort behind the dated ones, not at the
        // top.
        place("collected", 9500, none, false);
        place("spare stage", 30, none, true); // its only order is removed
        return out;
    });

    for (const std::string status : {"collected", "ready", "received", "washing", "spare stage"}) {
        SCOPED_TRACE(status);
        std::vector<const Placed*> live;
        for (const auto& p : placed)
            if (p.status == status && !p.removed)
                live.push_back(&p);
        const bool byCollection = status == "collected";
        // The sort is stable because there is one tie: 0008 and the first order placed by the loop
        // were both collected 1 hour ago, and 0008, noted earlier, stays in front. A missing
        // collection time counts as -1 and goes to the end.
        std::stable_sort(live.begin(), live.end(), [&](const Placed* a, const Placed* b) {
            return byCollection ? a->collected.value_or(-1) > b->collected.value_or(-1) : a->received > b->received;
        });
        Numbers expected;
        for (std::size_t i = 0; i < live.size() && i < 300; ++i)
            expected.push_back(live[i]->number);
        EXPECT_EQ(numbers(status, ""), expected);
    }

    const auto counts = run([](sql::Connection& c) { return orderCountsByStatus(c); });
    // Counts have no limit of 300. A key is created only by a live order, so "spare stage", whose
    // one order is removed, must be absent and not present with zero.
    std::map<std::string, std::int64_t> expectedCounts;
    for (const auto& p : placed)
        if (!p.removed)
            ++expectedCounts[p.status];
    EXPECT_EQ(counts, expectedCounts);
    EXPECT_EQ(counts.count("spare stage"), 0u);
}

TEST_F(OrderSearchTest, CountsEveryStatusOfTheLiveOrders)
{
    const auto counts = run([](sql::Connection& c) { return orderCountsByStatus(c); });
    // Unlike a search without a status, the counts include cancelled orders. The removed 0010 is
    // left out, which leaves one "received".
    EXPECT_EQ(counts, (std::map<std::string, std::int64_t>{
                          {"cancelled", 1}, {"collected", 2}, {"ready", 2}, {"received", 1}, {"washing", 1}}));
}

TEST_F(OrderSearchTest, RemovedLinesComeWithTheirOrdersNewestRemovalFirst)
{
    run([this](sql::Connection& c) {
        // removedAgo is in seconds, unlike the hours of OrderSpec; none leaves the line live. The
        // lines are inserted out of removal order, so the expected sequence of 10, 20 and 30
        // seconds ago cannot come from insertion order.
        const auto line = [&](const std::string& number, const std::string& name, std::optional<std::int64_t> removedAgo) {
            auto set = db::OrderItemsCompanion::insert(orderIds.at(number), name, "Wash & Iron", 1, 500, number + "-1");
            if (removedAgo)
                set.deletedAt = at(kNow - *removedAgo);
            c.insert(set);
        };
        line("0042", "Shirt", 30);
        line("0042", "Trousers", none);
        line("0010", "Duvet", 10); // its order is removed too
        line("00421", "Dress", 20);
        return 0;
    });
    const auto removed = run([](sql::Connection& c) { return removedOrderItems(c); });
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& r : removed) {
        EXPECT_EQ(r.item.orderId, r.order.id);
        got.emplace_back(r.item.itemName, r.order.number);
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"Duvet", "0010"}, {"Dress", "00421"}, {"Shirt", "0042"}}));
}

// ---------------------------------------------------------------------------------------------
// Providers

class OrderSearchProvidersTest : public ::testing::Test, public test::AppFixture {
protected:
    // Sets the country alone. The tests add their own rows, so the expected counts start from no
    // orders.
    void SetUp() override { shell::setCurrentCountry(shell::findCountry(std::string("NG"))); }
    test::KeepCurrencyAndCountry keep;
};

// Gives an empty list both when there is no value yet and when nothing was found. Wait for
// hasValue() before comparing with an empty list, or the check passes before the query has
// answered.
Numbers numbersOf(const OrderListValue& v)
{
    Numbers out;
    if (v.hasValue())
        for (const auto& r : v.value())
            out.push_back(r.order.number);
    return out;
}

TEST_F(OrderSearchProvidersTest, ListsAndCountsFollowTheTables)
{
    const auto ids = query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        const auto customer = addCustomer(c, "Ada Obi", "2348031234567");
        return std::pair{customer, addOrder(c, customer, {"0001", "", "received", 2})};
    });
    // Kept as references because the container is later asked about these same provider objects by
    // address.
    const auto& ada = orderSearchProvider({"ada", none});
    const auto& ready = orderSearchProvider({"", std::string("ready")});
    auto watchAda = container.listen<OrderListValue>(ada, [](const OrderListValue&) {});
    auto watchReady = container.listen<OrderListValue>(ready, [](const OrderListValue&) {});
    auto watchCounts = container.listen<OrderCountsValue>(orderCountsByStatusProvider, [](const OrderCountsValue&) {});
    auto watchCancelled = container.listen<OrderListValue>(cancelledOrdersProvider, [](const OrderListValue&) {});
    // All four must have a value before value() is called on them below. The wait is asserted, so
    // a timeout ends the test here.
    ASSERT_TRUE(test::pumpUntil([&] {
        return container.read(ada).hasValue() && container.read(ready).hasValue() &&
               container.read(orderCountsByStatusProvider).hasValue() && container.read(cancelledOrdersProvider).hasValue();
    }));
    EXPECT_EQ(numbersOf(container.read(ada)), Numbers{"0001"});
    EXPECT_EQ(numbersOf(container.read(ready)), Numbers{});
    EXPECT_EQ(container.read(orderCountsByStatusProvider).value(), (std::map<std::string, std::int64_t>{{"received", 1}}));

    query<int>([id = ids.second](sql::Connection& c) {
        // The last argument names the table written. No provider is refreshed by hand: the ready
        // list and the counts have to follow from this write alone.
        c.write("UPDATE orders SET status = 'ready' WHERE id = ?", {id}, {"orders"});
        return 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return numbersOf(container.read(ready)) == Numbers{"0001"}; }));
    ASSERT_TRUE(test::pumpUntil([&] {
        return container.read(orderCountsByStatusProvider).value() == std::map<std::string, std::int64_t>{{"ready", 1}};
    }));

    // A renamed customer is found under the new name: the list watches customers too.
    query<int>([customer = ids.first](sql::Connection& c) {
        c.write("UPDATE customers SET name = 'Adaeze' WHERE id = ?", {customer}, {"customers"});
        c.write("UPDATE orders SET status = 'cancelled'", {}, {"orders"});
        return 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return numbersOf(container.read(cancelledOrdersProvider)) == Numbers{"0001"}; }));
    // "ada" also matches "Adaeze", so this list empties because the order is now cancelled, not
    // because of the new name. hasValue() is checked first so that a list still loading is not
    // taken for an empty one.
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(ada).hasValue() && container.read(ada).value().empty(); }));
    EXPECT_EQ(container.read(cancelledOrdersProvider).value().front().customer.name, "Adaeze");

    // Dropping the last listener must remove the provider from the container. The ready list is
    // still listened to and has to survive, which shows that each provider is released on its own.
    watchAda.reset();
    EXPECT_FALSE(container.exists(&ada)) << "a text nobody shows keeps no query";
    watchCancelled.reset();
    EXPECT_FALSE(container.exists(&cancelledOrdersProvider));
    EXPECT_TRUE(container.exists(&ready));
}

TEST_F(OrderSearchProvidersTest, RemovedLinesFollowTheirTable)
{
    const auto orderId = query<std::string>([](sql::Connection& c) {
        const auto customer = addCustomer(c, "Ada Obi", "2348031234567");
        return addOrder(c, customer, {"0001", "", "received", 2});
    });
    auto watch = container.listen<RemovedOrderItemsValue>(removedOrderItemsProvider, [](const RemovedOrderItemsValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(removedOrderItemsProvider).hasValue(); }));
    // The order exists but has no lines yet, so the list has loaded and is empty. The insert below
    // then has to reach a provider that already holds a value.
    EXPECT_TRUE(container.read(removedOrderItemsProvider).value().empty());
    query<int>([orderId](sql::Connection& c) {
        auto set = db::OrderItemsCompanion::insert(orderId, "Shirt", "Wash & Iron", 1, 500, "0001-1");
        set.deletedAt = at(kNow);
        c.insert(set);
        return 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(removedOrderItemsProvider).value().size() == 1; }));
    EXPECT_EQ(container.read(removedOrderItemsProvider).value().front().order.number, "0001");
    watch.reset();
    EXPECT_FALSE(container.exists(&removedOrderItemsProvider));
}

} // namespace
