/*
 * Checks which sections, menu entries and texts an order's detail page shows for a given order.
 * Small builders at the top make the records, and detailsIn turns a short OrderState into a full
 * OrderDetails. Most tests then walk a table: each row is loaded into a record, the functions
 * under test are called on it, and SCOPED_TRACE puts the row's name into a failure message.
 * Expected dates, money, weights and phone numbers come from the shell formatters, so these tests
 * pin how the parts are chosen and joined rather than how each part is formatted.
 */
#include "orders/order_detail_facts.h"

#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using Names = std::map<std::string, std::string>;

constexpr std::nullopt_t none = std::nullopt;
// One fixed moment for every date in these tests, so that no expected text depends on the time of
// the run. ItemRows gives its clock this same number times a thousand.
const sql::DateTime kWhen = sql::DateTime::fromSeconds(1'765'000'000);

// Makes a clothes line whose id equals its name, so two lines with the same name also share an id.
// The kind is left at its default, and callers set weight, notes, speed or package afterwards.
db::OrderItem clothes(std::string name, std::int64_t qty, std::int64_t unitPrice = 1000)
{
    db::OrderItem item;
    // The copy into id has to come before the move below, which leaves name without a dependable
    // value.
    item.id = name;
    item.itemName = std::move(name);
    item.serviceName = "Wash & iron";
    item.tagNo = "0012-1";
    item.qty = qty;
    item.unitPrice = unitPrice;
    return item;
}

// Makes a non-clothes line such as "package" or "pickup". One word serves as id, name and kind,
// and it is moved only at its last use.
db::OrderItem extra(std::string kind)
{
    db::OrderItem item;
    item.id = kind;
    item.itemName = kind;
    item.kind = std::move(kind);
    item.qty = 1;
    return item;
}

// An order in one of the states the page tells apart.
struct OrderState {
    // The defaults describe an open, unpaid order, so a row names only what differs. Rows use
    // designated initializers, which must follow the declaration order: moving a field here stops
    // rows such as {.total = 5000, .paid = 5000, .packageOnly = true} from compiling.
    std::string status = "received";
    bool collected = false;
    std::int64_t total = 2000;
    std::int64_t paid = 0;
    bool packageOnly = false;
};

// Builds the details for one state. The total is copied as given, never summed from the lines: a
// row may say 5000 although its package line carries no price.
OrderDetails detailsIn(const OrderState& s)
{
    OrderDetails d;
    d.order.number = "0012";
    d.order.status = s.status;
    // Status and collection time are set independently, so a row for a collected order has to give
    // both. A row with status "ready" and no time stands for a collection that was undone.
    if (s.collected)
        d.order.collectedAt = kWhen;
    d.order.total = s.total;
    d.order.paid = s.paid;
    // A package goes into extraLines and leaves items empty, which is what makes the order count
    // as a package sale.
    if (s.packageOnly)
        d.extraLines = {extra("package")};
    else
        d.items = {clothes("Shirt", 2)};
    return d;
}

// Runs each state through all the visibility checks at once. With 500 of 2000 paid, the refund
// entry and the receipt appear and payment can still be taken; with 2000 paid, only the
// take-payment part goes away.
TEST(OrderDetailFacts, WhatThePageHoldsInEachState)
{
    struct Case {
        const char* name;
        OrderState state;
        std::vector<std::string> menu; // entry values; the menu shows unless cancelled
        // These flags are filled by position in the rows, so a new one belongs at the end or every
        // row has to change.
        bool menuShown, status, invoice, receipt, addItems, savedCard, takePayment;
    };
    // For clothes, the receipt shows once something is paid or the order is collected. For a
    // package sale only payment counts: the collected but unpaid package row expects no receipt.
    const std::vector<Case> cases = {
        {"open, nothing paid", {}, {"edit", "cancel"}, true, true, true, false, true, true, true},
        {"open, part paid", {.paid = 500}, {"edit", "refund", "cancel"}, true, true, true, true, true, true, true},
        {"open, paid in full", {.paid = 2000}, {"edit", "refund", "cancel"}, true, true, true, true, true, true, false},
        {"collected and paid", {.status = "collected", .collected = true, .paid = 2000}, {"refund"}, true, true, true,
         true, false, true, false},
        {"collected owing, nothing paid", {.status = "collected", .collected = true}, {}, true, true, true, true, false,
         true, true},
        {"ready again after collection was undone", {.status = "ready", .collected = false}, {"edit", "cancel"}, true,
         true, true, false, true, true, true},
        {"cancelled with a balance", {.status = "cancelled", .paid = 0}, {}, false, false, false, false, false, false,
         false},
        {"package only, paid", {.total = 5000, .paid = 5000, .packageOnly = true}, {"edit", "refund", "cancel"}, true,
         false, false, true, false, true, false},
        {"package only, unpaid", {.total = 5000, .packageOnly = true}, {"edit", "cancel"}, true, false, false, false,
         false, true, true},
        {"package only, collected and unpaid", {.status = "collected", .collected = true, .total = 5000,
                                                .packageOnly = true},
         {}, true, false, false, false, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = detailsIn(c.state);
        std::vector<std::string> values;
        for (const auto& e : fixOrderEntries(d.order))
            values.push_back(e.value);
        // Comparing whole vectors checks the order of the entries as well as their presence.
        EXPECT_EQ(values, c.menu);
        // The menu's visibility is a separate answer from its entries: a collected order with
        // nothing paid has no entries, yet the menu still shows.
        EXPECT_EQ(showsFixOrderMenu(d.order), c.menuShown);
        EXPECT_EQ(showsStatusSection(d), c.status);
        EXPECT_EQ(showsInvoiceSection(d), c.invoice);
        EXPECT_EQ(showsReceiptSection(d), c.receipt);
        EXPECT_EQ(showsAddItems(d), c.addItems);
        EXPECT_EQ(showsSavedCard(d, true), c.savedCard);
        // With false as the second argument the saved card stays hidden, whatever the state.
        EXPECT_FALSE(showsSavedCard(d, false));
        EXPECT_EQ(showsTakePayment(d), c.takePayment);
    }
}

TEST(OrderDetailFacts, MenuEntriesAreNamedInTheirOrder)
{
    // A payment of 1 is the smallest that brings in the refund entry, so all three entries are
    // present to compare by label and value.
    const auto d = detailsIn({.paid = 1});
    const std::vector<FixOrderEntry> want = {
        {"Edit details", "edit"}, {"Refund a payment", "refund"}, {"Cancel order", "cancel"}};
    EXPECT_EQ(fixOrderEntries(d.order), want);
}

TEST(OrderDetailFacts, PackageSaleNeedsAPackageLineAndNoClothes)
{
    struct Case {
        const char* name;
        std::vector<db::OrderItem> items, extras;
        bool sale;
    };
    const std::vector<Case> cases = {
        {"only a package line", {}, {extra("package")}, true},
        {"a package line and a pickup", {}, {extra("pickup"), extra("package")}, true},
        {"a package line and clothes", {clothes("Shirt", 1)}, {extra("package")}, false},
        {"only a pickup", {}, {extra("pickup")}, false},
        {"nothing at all", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order itself stays at its defaults, so the answer can come only from the two lists
        // of lines.
        OrderDetails d;
        d.items = c.items;
        d.extraLines = c.extras;
        EXPECT_EQ(isPackageSale(d), c.sale);
    }
}

// The heading follows the kind of sale and the receipt follows the payment, so an unpaid package
// keeps the package heading while savedCardShowsReceipt is false.
TEST(OrderDetailFacts, SavedCardTexts)
{
    struct Case {
        const char* name;
        OrderState state;
        bool noClothes;
        std::string heading;
        bool receipt;
        std::optional<std::string> line;
    };
    const std::vector<Case> cases = {
        {"clothes", {}, false, "Order #0012 saved. Give the customer their invoice:", false, none},
        {"no clothes yet", {}, true, "Order #0012 saved. Give the customer their invoice:", false,
         "No clothes yet: add them with \"Add items\" when they arrive."},
        {"a package paid for", {.paid = 1, .packageOnly = true}, false,
         "Package sold. Give the customer their receipt:", true, none},
        {"a package not paid for", {.packageOnly = true}, false, "Package sold. Give the customer their receipt:",
         false, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = detailsIn(c.state);
        // Emptying items leaves an order with neither clothes nor a package. It is not a package
        // sale, so it keeps the invoice heading and gains the hint about adding clothes.
        if (c.noClothes)
            d.items.clear();
        EXPECT_EQ(savedCardHeading(d), c.heading);
        EXPECT_EQ(savedCardShowsReceipt(d), c.receipt);
        EXPECT_EQ(savedCardNoClothesLine(d), c.line);
    }
}

TEST(OrderDetailFacts, TitlesAndCounts)
{
    EXPECT_EQ(orderPageTitle(none), "Order");
    auto d = detailsIn({});
    EXPECT_EQ(orderPageTitle(d), "Order #0012");
    // The title counts pieces, not lines: 2 shirts and 3 trousers give 5. Package lines are not
    // counted, hence the 0 below.
    d.items = {clothes("Shirt", 2), clothes("Trousers", 3)};
    EXPECT_EQ(itemsCardTitle(d), "Items (5)");
    EXPECT_EQ(itemsCardTitle(detailsIn({.packageOnly = true})), "Items (0)");
    EXPECT_EQ(packageSectionTitle(1), "Package");
    EXPECT_EQ(packageSectionTitle(2), "Packages");
    EXPECT_EQ(addedItemsMessage(1), "Added 1 item. The total has been updated.");
    EXPECT_EQ(addedItemsMessage(2), "Added 2 items. The total has been updated.");
}

// The balance is total minus paid, but a cancelled order counts as having a total of 0: with 300
// still held it shows 0 - 300 = -300. The label says "due" only above zero, and a cancelled order
// never offers to take a payment.
TEST(OrderDetailFacts, BalanceOwedExceptOnACancelledOrder)
{
    struct Case {
        const char* name;
        OrderState state;
        std::int64_t balance;
        std::string label;
        bool takePayment;
    };
    const std::vector<Case> cases = {
        {"nothing owed", {.total = 2000, .paid = 2000}, 0, "Balance", false},
        {"one owed", {.total = 2000, .paid = 1999}, 1, "Balance due", true},
        {"paid more than the total", {.total = 2000, .paid = 2500}, -500, "Balance", false},
        {"cancelled and refunded owes nothing", {.status = "cancelled", .total = 2000, .paid = 0}, 0, "Balance", false},
        {"cancelled still holding money shows it", {.status = "cancelled", .total = 2000, .paid = 300}, -300,
         "Balance", false},
        {"collected owing", {.status = "collected", .collected = true, .total = 2000, .paid = 0}, 2000, "Balance due",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto d = detailsIn(c.state);
        EXPECT_EQ(balanceShown(d.order), c.balance);
        EXPECT_EQ(balanceLabel(balanceShown(d.order)), c.label);
        EXPECT_EQ(showsTakePayment(d), c.takePayment);
    }
    // Subtracting -1 from the largest 64-bit value would overflow, which is undefined for signed
    // integers, so the result is expected to stop at the maximum.
    db::Order huge;
    huge.total = std::numeric_limits<std::int64_t>::max();
    huge.paid = -1;
    EXPECT_EQ(balanceShown(huge), std::numeric_limits<std::int64_t>::max());
}

// A label joins the method, the time, the note and the receiver in that order, and leaves out a
// part with no text together with its separator. A negative amount puts "Refund" in front, and an
// unknown method appears as stored.
TEST(OrderDetailFacts, PaymentLabels)
{
    // Declared before the currency is changed and alive until the test ends, because the current
    // currency is shared beyond this test.
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    const std::string when = shell::formatDateTime(kWhen);
    // u2 is present with an empty name, while "gone" is missing altogether. Both must drop the
    // "by" part instead of showing an id.
    const Names names = {{"u1", "Bola"}, {"u2", ""}};
    struct Case {
        const char* name;
        std::string method;
        std::int64_t amount;
        std::optional<std::string> note, receivedBy;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"cash by a known user", "cash", 500, none, "u1", "Cash · " + when + " · by Bola"},
        {"pos with a note", "pos", 500, "deposit", none, "POS · " + when + " · deposit"},
        {"a refund", "transfer", -500, "Refund: wrong amount", "u1",
         "Refund Transfer · " + when + " · Refund: wrong amount · by Bola"},
        {"a method the program does not know", "voucher", 100, none, none, "voucher · " + when},
        {"a user with no name", "cash", 100, none, "u2", "Cash · " + when},
        {"a user who is not known", "cash", 100, none, "gone", "Cash · " + when},
        {"an empty note", "cash", 100, "", none, "Cash · " + when},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Payment p;
        p.method = c.method;
        p.amount = c.amount;
        p.note = c.note;
        p.receivedBy = c.receivedBy;
        p.createdAt = kWhen;
        EXPECT_EQ(paymentRowLabel(p, names), c.label);
    }
}

// The line joins time, user and reason, skipping what is missing. When nothing is known the result
// is an empty string with no stray separators.
TEST(OrderDetailFacts, CancelledLineHasOnlyWhatIsKnown)
{
    const std::string when = shell::formatDateTime(kWhen);
    const Names names = {{"u1", "Bola"}};
    struct Case {
        const char* name;
        bool at;
        std::optional<std::string> by, reason;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"everything", true, "u1", "customer changed mind", when + " · by Bola · customer changed mind"},
        {"a user with no name", true, "gone", "duplicate", when + " · duplicate"},
        {"no reason", true, "u1", none, when + " · by Bola"},
        {"nothing known", false, none, none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Order o;
        o.status = "cancelled";
        if (c.at)
            o.cancelledAt = kWhen;
        o.cancelledBy = c.by;
        o.cancelReason = c.reason;
        EXPECT_EQ(cancelledLine(o, names), c.line);
    }
}

// The lines come in a fixed order: phone with any email, the package texts, then the order type.
// Walk-in adds no type line, and an unknown type reads "Other". Types that need an address show it
// or say that none is saved.
TEST(OrderDetailFacts, CustomerCardLines)
{
    shell::OrderTypes types = shell::builtInOrderTypes();
    // The two added types differ in one flag only, and that flag decides whether an address is
    // expected: "Van run" shows one, "Shop drop" shows just its name.
    types.entries.push_back({"type_van", "Van run", false, true, false});
    types.entries.push_back({"type_shop", "Shop drop", false, false, false});
    const std::string phone = shell::formatPhone("2348000000000");
    struct Case {
        const char* name;
        std::string type;
        std::optional<std::string> address, email;
        std::vector<std::string> ownPackageTexts;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"walk-in: no type line", "walkin", none, none, {}, {phone, "Family: 3 Shirt left"}},
        {"pickup without an address", "pickup", none, none, {}, {phone, "Family: 3 Shirt left", "Pickup · no address saved"}},
        {"a blank address is none", "pickup", "", none, {}, {phone, "Family: 3 Shirt left", "Pickup · no address saved"}},
        {"delivery with an address", "type_van", "5 Allen Avenue", "ada@example.com", {},
         {phone + " · ada@example.com", "Family: 3 Shirt left", "Van run: 5 Allen Avenue"}},
        {"a type without pickup or delivery", "type_shop", none, none, {}, {phone, "Family: 3 Shirt left", "Shop drop"}},
        {"a type the shop no longer knows", "type_gone", none, none, {}, {phone, "Family: 3 Shirt left", "Other"}},
        {"the order's own package texts hide the customer's", "walkin", none, none, {"Sold here: Family"}, {phone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderDetails d;
        d.order.orderType = c.type;
        d.customer.phone = "2348000000000";
        d.customer.address = c.address;
        d.customer.email = c.email;
        // When the order has package texts of its own, the customer's text passed below is left
        // out, and the order's texts are not listed here either.
        d.packageLines = c.ownPackageTexts;
        EXPECT_EQ(customerCardLines(d, {"Family: 3 Shirt left"}, types), c.lines);
    }
}

// A row has a title, details and an amount. The details join service, tag, package, speed, price
// per kilo and notes, each only when it applies.
TEST(OrderDetailFacts, ItemRows)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    ManualClock clock(1'765'000'000'000);
    shell::SpeedOption express;
    express.id = "express";
    express.name = "Express";
    express.percent = 50;
    // Copied from express, so any field not set again below stays the same in both.
    shell::SpeedOption sameDay = express;
    sameDay.id = "same_day";
    sameDay.name = "Same day";
    sameDay.percent = 100;
    const shell::SpeedOptions speeds = {express, sameDay};

    OrderDetails d;
    db::CustomerPackage family;
    family.id = "p1";
    family.name = "Family";
    family.startsAt = kWhen;
    family.endsAt = sql::DateTime::fromSeconds(kWhen.seconds() + 30 * 86'400);
    // Both maps are keyed by the package id. A line drawn from the package carries "p1", which
    // leads to the name "Family" here and to the sale number 0009 in the next map.
    d.customerPackages = {{"p1", family}};
    d.packageSaleNumbers = {{"p1", "0009"}};

    auto shirt = clothes("Shirt", 2, 1000);
    auto fromPackage = clothes("Shirt", 1, 0);
    fromPackage.customerPackageId = "p1";
    // A weighed line shows its weight in place of the quantity and is charged by weight: 2.5 x 800
    // = 2000. The 100 percent of its speed is not added to this amount; the speed appears only by
    // name in the details.
    auto weighed = clothes("Duvet", 1, 800);
    weighed.weightKg = 2.5;
    weighed.notes = "stain on the left";
    weighed.speed = "same_day";

    struct Case {
        const char* name;
        db::OrderItem line;
        std::string title, details, amount;
    };
    const std::vector<Case> cases = {
        {"a plain line", shirt, "2 x Shirt", "Wash & iron · Tag 0012-1", shell::formatMoney(2000)},
        {"drawn from a package", fromPackage, "1 x Shirt",
         "Wash & iron · Tag 0012-1 · from Family #0009 (" + shell::formatDate(kWhen, clock) + ")", "Package"},
        {"weighed, fast and noted", weighed, shell::formatWeight(2.5) + " Duvet",
         "Wash & iron · Tag 0012-1 · Same day · " + shell::formatMoney(800) + "/kg · stain on the left",
         shell::formatMoney(2000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the line changes between rows; the package maps in d stay, so the details can look
        // up the package.
        d.items = {c.line};
        EXPECT_EQ(itemRowTitle(c.line), c.title);
        EXPECT_EQ(itemRowDetails(d, c.line, speeds, clock), c.details);
        EXPECT_EQ(lineAmountText(c.line), c.amount);
    }
}

} // namespace
