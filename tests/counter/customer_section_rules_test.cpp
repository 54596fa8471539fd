/*
 * Checks what the counter offers around a customer: the list of unfinished drafts, the search box
 * with its row for adding a customer, and repeating the last order. A repeat runs in stages:
 * lastOrderItems reads the old lines, repeatSteps keeps those that can be ordered today, and
 * addRepeatedPieces puts each piece step on the page, while repeatSkips explains the lines left
 * out. The stages are tested separately; only the reading of the last order needs a database, and
 * the others work on values built in memory.
 */
#include "counter/repeat_last_order.h"
#include "counter/repeat_skips.h"
#include "counter/unfinished_orders.h"

#include "counter/counter_test_support.h"
#include "database/tables/customers.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "shell/formatters.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
constexpr std::nullopt_t none = std::nullopt;

// Leaves updatedAt and the discount alone, so a row built from such a draft shows no time unless
// the test sets one.
OrderDraft draft(const std::string& id, std::vector<orders::DraftLine> lines, std::optional<std::string> name = none)
{
    OrderDraft d;
    d.id = id;
    d.customerName = std::move(name);
    d.lines = std::move(lines);
    return d;
}

orders::DraftLine weighed(double kg, std::int64_t perKg)
{
    auto l = line("duvet", 1, none, perKg);
    l.weightKg = kg;
    return l;
}

// The count adds up pieces and takes each weighing as one item, while the amount uses the weight:
// 2.5 × 1000 + 1.0 × 1000 = 3,500 for 2 items. A discount of 5000 on 1400 leaves 0, not a negative
// amount. A draft that only sells a package is listed with 0 items and ₦0, since the function gets
// no package definitions to take a price from.
TEST(UnfinishedOrders, ListsOtherDraftsWithCountsAndAmounts)
{
    // Not read below, but needed: its constructor sets the naira, which the expected amounts are
    // written in.
    CounterShop shop;
    auto sale = draft("sale", {}, std::string("Bisi"));
    sale.sellPackageId = "family";
    auto discounted = draft("discounted", {line("shirt", 2)}, std::string("Chike"));
    discounted.discount = 5000;
    auto dated = draft("dated", {line("shirt", 3)});
    dated.updatedAt = sql::DateTime::fromMs(mondayMs());
    // Formatted by the same function as the page uses, so the case checks where the time appears
    // and not how it is written.
    const std::string when = shell::formatDateTime(*dated.updatedAt);

    struct Case {
        const char* name;
        std::vector<OrderDraft> drafts;
        std::string own;
        std::vector<UnfinishedOrderRow> expected;
    };
    const std::vector<Case> cases{
        {"one piece is 1 item, without s", {draft("a", {line("shirt", 1)}, std::string("Ada Obi"))}, "own",
         {{"a", "Ada Obi", "1 item · ₦700"}}},
        {"two weighings are 2 items, each at its weight",
         {draft("b", {weighed(2.5, 1000), weighed(1.0, 1000)})}, "own",
         {{"b", kNoCustomerYet, "2 items · ₦3,500"}}},
        {"the page's own draft is never listed",
         {draft("own", {line("shirt", 1)}), draft("c", {line("shirt", 4)})}, "own",
         {{"c", kNoCustomerYet, "4 items · ₦2,800"}}},
        {"an empty draft is not listed, one that only sells a package is",
         {draft("empty", {}), sale}, "own", {{"sale", "Bisi", "0 items · ₦0"}}},
        {"a discount above the amount leaves 0", {discounted}, "own", {{"discounted", "Chike", "2 items · ₦0"}}},
        {"the time of writing when known", {dated}, "own", {{"dated", kNoCustomerYet, "3 items · ₦2,100 · " + when}}},
        {"newest first as given", {draft("n", {line("shirt", 1)}), draft("o", {line("shirt", 2)})}, "x",
         {{"n", kNoCustomerYet, "1 item · ₦700"}, {"o", kNoCustomerYet, "2 items · ₦1,400"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unfinishedOrderRows(c.drafts, c.own), c.expected) << c.name;
    EXPECT_EQ(unfinishedOrdersTitle(2), "Unfinished orders (2)");
}

// Length is measured after trimming and in characters, not bytes, so "é" with its two bytes is
// still too short to search. The add row appears under the same condition as the search. It quotes
// the trimmed text when nothing was found and drops the quote when there are matches.
TEST(CustomerSearchQuery, TwoCharactersSearchAndTheAddRowFollowsWhatWasFound)
{
    struct Case {
        std::string typed;
        bool found;
        bool searches;
        std::optional<std::string> addLabel;
    };
    const std::vector<Case> cases{
        {"", false, false, none},
        {"a", false, false, none},
        {"  a\t", false, false, none},
        {"é", false, false, none}, // one character in two bytes
        {"ab", false, true, std::string("Add \"ab\" as a new customer")},
        {"  0803 ", false, true, std::string("Add \"0803\" as a new customer")},
        {"Ada", true, true, std::string("Add a new customer")},
        {"Ada Obi", true, true, std::string("Add a new customer")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(searchesCustomers(c.typed), c.searches) << c.typed;
        EXPECT_EQ(addCustomerLabel(c.typed, c.found), c.addLabel) << c.typed;
    }
    EXPECT_EQ(customerQuery("  Ada Obi \n"), "Ada Obi");
}

db::OrderItem oldItem(const std::string& garmentTypeId, const std::string& serviceId, std::int64_t qty)
{
    db::OrderItem i{};
    i.garmentTypeId = garmentTypeId;
    i.serviceId = serviceId;
    i.qty = qty;
    i.unitPrice = 99999; // the old price is never carried over
    return i;
}

// A flat copy of the parts of a RepeatStep that the cases check, with a comparison of its own, so
// that expected steps can be written as short lists instead of whole database rows.
struct Step {
    std::string item;
    std::string service;
    std::int64_t qty;
    std::int64_t price;
    bool byWeight;
    friend bool operator==(const Step&, const Step&) = default;
};

std::vector<Step> stepsOf(const std::vector<RepeatStep>& steps)
{
    std::vector<Step> out;
    for (const auto& s : steps)
        out.push_back({s.item.id, s.service.id, s.qty, s.price.normal, s.byWeight()});
    return out;
}

// An old line survives when its item is orderable, its service still exists and the pair has a
// price. The steps keep the order of the old lines and their quantities, but take the price from
// today's map: the old rows all say 99999, and 2 shirts come out at 700.
TEST(RepeatSteps, KeepsWhatCanBeOrderedTodayAtTodaysPrice)
{
    CounterShop shop;
    // A copy, so the duvet's price is added for this test without changing the shop's own list.
    auto prices = shop.inputs.prices;
    prices.emplace(pricing::PriceKey{"duvet", "wash"}, price("duvet", "wash", 1500));
    const std::vector<db::GarmentType> orderable{garmentType("shirt", "Shirt", ""), garmentType("trousers", "Trousers", ""),
                                                 garmentType("duvet", "Duvet", "", true)};
    db::OrderItem extra = oldItem("shirt", "wash", 1);
    extra.garmentTypeId.reset();

    struct Case {
        const char* name;
        std::vector<db::OrderItem> items;
        std::vector<Step> expected;
    };
    const std::vector<Case> cases{
        {"pieces and weighings in turn, quantity carried",
         {oldItem("shirt", "wash", 2), oldItem("duvet", "wash", 1), oldItem("trousers", "wash", 3)},
         {{"shirt", "wash", 2, 700, false}, {"duvet", "wash", 1, 1500, true}, {"trousers", "wash", 3, 900, false}}},
        {"an item no longer offered is skipped", {oldItem("suit", "wash", 1), oldItem("shirt", "dry", 1)},
         {{"shirt", "dry", 1, 1000, false}}},
        {"a service that is gone is skipped", {oldItem("shirt", "press", 1)}, {}},
        {"a pair without a live price is skipped", {oldItem("trousers", "dry", 1)}, {}},
        {"a line without an item is skipped", {extra}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepsOf(repeatSteps(c.items, orderable, shop.inputs.services, prices)), c.expected) << c.name;
}

// Each line is counted under one reason, the first that applies in the order item, service, price.
// The suit has no price either, yet counts only as an item no longer offered, and so does a line
// without an item. Lines are counted, not pieces: trousers with quantities 1 and 4 make "2 without
// a price today".
TEST(RepeatSkips, ARepeatThatAddsNothingSaysHowManyLinesWereSkippedAndWhy)
{
    CounterShop shop;
    const std::vector<db::GarmentType> orderable{garmentType("shirt", "Shirt", ""), garmentType("trousers", "Trousers", "")};
    db::OrderItem extra = oldItem("shirt", "wash", 1);
    extra.garmentTypeId.reset();

    struct Case {
        const char* name;
        std::vector<db::OrderItem> items;
        std::string message;
    };
    const std::vector<Case> cases{
        {"one line whose item is gone", {oldItem("suit", "wash", 2)},
         "Nothing added from the last order: its one line was skipped (1 item no longer offered)."},
        {"two items gone and a line without an item", {oldItem("suit", "wash", 1), oldItem("gown", "dry", 1), extra},
         "Nothing added from the last order: all 3 lines were skipped (3 items no longer offered)."},
        {"each reason counted once, in turn",
         {oldItem("suit", "wash", 1), oldItem("shirt", "press", 1), oldItem("trousers", "dry", 1),
          oldItem("trousers", "dry", 4)},
         "Nothing added from the last order: all 4 lines were skipped (1 item no longer offered, 1 service no "
         "longer offered, 2 without a price today)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is meant for a repeat that added nothing, so the case has to produce no
        // steps before its wording is checked.
        ASSERT_TRUE(repeatSteps(c.items, orderable, shop.inputs.services, shop.inputs.prices).empty());
        const RepeatSkips skips = repeatSkips(c.items, orderable, shop.inputs.services, shop.inputs.prices);
        EXPECT_EQ(skips.total(), static_cast<int>(c.items.size()));
        EXPECT_EQ(nothingRepeatedMessage(skips), c.message);
    }
}

// The speed chosen on the page decides, not the one on the old order: the old express shirts cost
// 700 at normal speed and 1050 while express is chosen. Pieces join a line of the same item at the
// same speed, so 1 and 2 make a single line of 3. At a different speed they are appended as a new
// line, which is why the checks look at the last one.
TEST(RepeatSteps, PiecesMergeAtTheSpeedChosenNow)
{
    CounterShop shop;
    const std::vector<db::GarmentType> orderable{garmentType("shirt", "Shirt", ""), garmentType("duvet", "Duvet", "", true)};
    auto prices = shop.inputs.prices;
    prices.emplace(pricing::PriceKey{"duvet", "wash"}, price("duvet", "wash", 1500));
    auto expressShirts = oldItem("shirt", "wash", 2);
    expressShirts.speed = "express";
    const auto steps = repeatSteps({expressShirts, oldItem("duvet", "wash", 1)}, orderable, shop.inputs.services, prices);
    ASSERT_EQ(steps.size(), 2u);

    struct Case {
        const char* name;
        std::optional<std::string> speedNow;
        std::vector<orders::DraftLine> before;
        std::int64_t qty;
        std::int64_t unitPrice;
        std::size_t lines;
    };
    const std::vector<Case> cases{
        {"1 shirt on the page and 2 repeated make one line of 3", none, {line("shirt", 1)}, 3, 700, 1},
        {"an express order repeated at normal speed costs the normal price", none, {}, 2, 700, 1},
        {"repeated while express is chosen", std::string("express"), {}, 2, 1050, 1},
        {"a shirt at another speed stays its own line", std::string("express"), {line("shirt", 1)}, 2, 1050, 2},
    };
    for (const auto& c : cases) {
        NewOrderScreenState state;
        state.speed = c.speedNow;
        state.lines = c.before;
        EXPECT_TRUE(addRepeatedPieces(state, shop.inputs, steps[0])) << c.name;
        // Returning false also means that nothing was added: the line count checked next allows
        // for the shirts alone.
        EXPECT_FALSE(addRepeatedPieces(state, shop.inputs, steps[1])) << c.name << ": a weighing asks its weight";
        ASSERT_EQ(state.lines.size(), c.lines) << c.name;
        EXPECT_EQ(state.lines.back().qty, c.qty) << c.name;
        EXPECT_EQ(state.lines.back().unitPrice, c.unitPrice) << c.name;
        EXPECT_FALSE(state.lines.back().weightKg.has_value()) << c.name;
    }
}

// Orders of one customer on a real database, each received a minute after the one before.
struct LastOrderShop {
    vp::test::DatabaseFixture fx;
    // Uses fx in its initialiser, so it has to be declared after it.
    std::string customerId = fx.run([](sql::Connection& c) {
        db::CustomersCompanion cu;
        cu.name = std::string("Ada Obi");
        cu.phone = std::string("2348000000000");
        return c.insertReturning(cu).id;
    });
    // Numbers the orders and sets their times: order n is received n × 60,000 ms after a fixed
    // start, so a later call to order() makes a newer order.
    int orders = 0;

    struct Line {
        std::string item;
        std::int64_t qty;
        std::optional<std::string> kind = std::nullopt;
        bool deleted = false;
    };
    std::string order(std::vector<Line> lines, bool deleted = false, std::optional<std::string> customer = none,
                      bool cancelled = false)
    {
        const int n = ++orders;
        const std::string owner = customer.value_or(customerId);
        return fx.run([=](sql::Connection& c) {
            auto o = db::OrdersCompanion::insert("A" + std::to_string(n), owner, sql::DateTime::fromMs(1), 0, 0);
            o.receivedAt = sql::DateTime::fromMs(1'000'000 + n * 60'000);
            if (cancelled)
                o.status = std::string("cancelled");
            const std::string id = c.insertReturning(o).id;
            int tag = 0;
            for (const auto& l : lines) {
                auto i = db::OrderItemsCompanion::insert(id, l.item, "Wash & Iron", l.qty, 700,
                                                         "T" + std::to_string(n) + "-" + std::to_string(++tag));
                // Set for fee and package lines too, so "pickup" and "Family package" also carry
                // an item id here. Leaving them out therefore has to go by kind and not by a
                // missing item.
                i.garmentTypeId = l.item;
                i.serviceId = std::string("wash");
                i.kind = l.kind;
                const std::string itemId = c.insertReturning(i).id;
                // Marks the row and keeps it in the table, so the query under test has to filter
                // it out. The time is copied from the order, since the line is inserted without
                // one.
                if (l.deleted)
                    c.query("UPDATE order_items SET deleted_at = received_at FROM orders WHERE order_items.id = ? "
                            "AND orders.id = order_items.order_id",
                            {itemId});
            }
            if (deleted)
                c.query("UPDATE orders SET deleted_at = received_at WHERE id = ?", {id});
            return id;
        });
    }
    std::vector<std::pair<std::string, std::int64_t>> last(std::optional<std::string> customer = none)
    {
        const std::string id = customer.value_or(customerId);
        auto items = fx.run([id](sql::Connection& c) { return lastOrderItems(c, id); });
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& i : items)
            out.emplace_back(i.garmentTypeId.value_or(""), i.qty);
        // Sorted by item, so the checks do not depend on the order in which the lines are read.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The search goes back from the newest order until one has clothes that still count, and takes the
// lines of that order alone. Each block builds its own shop, so orders from one block do not reach
// the next and the numbering starts again at 1.
TEST(LastOrderItems, TheClothesOfTheNewestOrderThatHadAny)
{
    using Items = std::vector<std::pair<std::string, std::int64_t>>;
    {
        LastOrderShop shop;
        EXPECT_EQ(shop.last(), Items{}) << "no order yet";
    }
    {
        LastOrderShop shop;
        shop.order({{"shirt", 2}, {"trousers", 1}, {"pickup", 1, std::string("pickup")}});
        shop.order({{"Family package", 1, std::string("package")}});
        EXPECT_EQ(shop.last(), (Items{{"shirt", 2}, {"trousers", 1}}))
            << "a newer order that only sold a package is passed over; fees are left out";
    }
    {
        LastOrderShop shop;
        shop.order({{"shirt", 2}});
        // Both newer orders fall away for different reasons: this one is removed itself, and the
        // next one still stands but its single line is removed. The search has to get past both to
        // reach the 2 shirts.
        shop.order({{"suit", 1}}, /*deleted=*/true);
        shop.order({{"tie", 1, none, /*deleted=*/true}});
        EXPECT_EQ(shop.last(), (Items{{"shirt", 2}})) << "removed orders and orders whose clothes were removed";
    }
    {
        LastOrderShop shop;
        shop.order({{"shirt", 2}});
        // Cancelling differs from removing: the order keeps its place as the newest, and its duvet
        // is returned while the removed tie is left out.
        shop.order({{"duvet", 1}, {"tie", 3, none, true}}, false, none, /*cancelled=*/true);
        EXPECT_EQ(shop.last(), (Items{{"duvet", 1}})) << "a cancelled order counts; its removed lines do not";
    }
    {
        LastOrderShop shop;
        shop.order({{"shirt", 2}});
        const std::string other = shop.fx.run([](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Bisi");
            cu.phone = std::string("2348000000001");
            return c.insertReturning(cu).id;
        });
        // Received a minute after the first customer's order, so a search that ignored the
        // customer would return the suit for both.
        shop.order({{"suit", 1}}, false, other);
        EXPECT_EQ(shop.last(), (Items{{"shirt", 2}})) << "another customer's order";
        EXPECT_EQ(shop.last(other), (Items{{"suit", 1}}));
    }
}

} // namespace
} // namespace vp::counter
