/*
 * Tests the pricing, labels and loading of one order's details, first as plain functions and then
 * on a database. The early tests build rows in memory and compare results with tables of cases.
 * The database tests write customers, orders, packages and lines through small helpers, call
 * loadOrderDetails on the same connection and hand the result back for checking. The last group
 * listens to the providers through a container, changes the database and waits for a new state.
 * Rows are stamped relative to kNow, so the dates in the expected texts follow from the fixture's
 * clock.
 */
#include "orders/order_details.h"
#include "orders/order_details_providers.h"

#include "customers/package_contents.h"
#include "database/tables/all_tables.h"
#include "support/app_fixture.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using Texts = std::vector<std::string>;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kDay = 86'400;
// The fixtures' clock: 6 Dec 2025, 06:46 in the tests' time zone.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

// Builds a row in memory, so the pure functions can be tested without a database. The optionals
// left out make a line counted in pieces, without a kind and not drawn from a package.
db::OrderItem itemOf(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg = none,
                     std::optional<std::string> kind = none, std::optional<std::string> packageId = none)
{
    db::OrderItem item;
    item.unitPrice = unitPrice;
    item.qty = qty;
    item.weightKg = weightKg;
    item.kind = std::move(kind);
    item.customerPackageId = std::move(packageId);
    return item;
}

// ---------------------------------------------------------------------------------------------
// Amounts

TEST(LineAmount, PiecesMultiplyAndWeightsRoundHalfAwayFromZero)
{
    struct Case {
        const char* name;
        std::int64_t unitPrice;
        std::int64_t qty;
        std::optional<double> weightKg;
        std::int64_t amount;
    };
    // A weight, once present, replaces the quantity as the factor: 1000 × 2.5 kg gives 2500 even
    // with a qty of 4, and a weight of 0.0 gives 0 instead of falling back to pieces. The ties use
    // 2.5, which a double holds exactly, so 1 × 2.5 goes to 3 and -1 × 2.5 to -3. Twice the
    // largest 64-bit number must stop at that number and not wrap round.
    const std::vector<Case> cases = {
        {"pieces", 1200, 3, none, 3600},
        {"no pieces", 1200, 0, none, 0},
        {"2.5 kg at 1000", 1000, 1, 2.5, 2500},
        {"0.75 kg at 333 rounds 249.75 up", 333, 1, 0.75, 250},
        {"a weighed line ignores its qty", 1000, 4, 2.5, 2500},
        {"an exact half rounds away from zero", 1, 1, 2.5, 3},
        {"a negative half rounds away from zero too", -1, 1, 2.5, -3},
        {"below a half rounds down", 333, 1, 0.3, 100},
        {"no weight at all", 500, 1, 0.0, 0},
        {"pieces past the range hold at its end", std::numeric_limits<std::int64_t>::max(), 2, none,
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineAmount(c.unitPrice, c.qty, c.weightKg), c.amount);
        // The same numbers also go through a row, so a caller holding a row and one holding loose
        // values get the same amount.
        EXPECT_EQ(itemAmount(itemOf(c.unitPrice, c.qty, c.weightKg)), c.amount);
    }
}

TEST(IsCoveredByPackage, OnlyAFreeLineDrawnFromAPackage)
{
    struct Case {
        const char* name;
        db::OrderItem item;
        bool covered;
    };
    // Three conditions must hold together: a unit price of zero, a package id and a kind other
    // than "package". The line that sells a package carries its id too, so price and id alone
    // can't tell it from a drawn line. Weight plays no part: the 3.5 kg line is covered like the
    // one counted in pieces.
    const std::vector<Case> cases = {
        {"drawn from a package at no cost", itemOf(0, 2, none, none, "p1"), true},
        {"weighed and drawn at no cost", itemOf(0, 1, 3.5, none, "p1"), true},
        {"an express surcharge remains", itemOf(300, 1, none, none, "p1"), false},
        {"free but from no package", itemOf(0, 1), false},
        {"the line that sold the package", itemOf(0, 1, none, "package", "p1"), false},
        {"a pickup drawn from the package", itemOf(0, 1, none, "pickup", "p1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isCoveredByPackage(c.item), c.covered);
    }
}

// ---------------------------------------------------------------------------------------------
// Labels

TEST(LineLabels, ExtraLinesAndPackageSources)
{
    ManualClock clock(kNow * 1000);
    OrderDetails details;
    db::CustomerPackage family;
    family.id = "p1";
    family.name = "Family";
    family.startsAt = sql::DateTime::fromSeconds(kNow - 10 * kDay); // 26 Nov
    // Twenty days after 6 Dec is 26 Dec at 06:46, yet the labels print 25 Dec: they show the day
    // before the one on which the package ends.
    family.endsAt = sql::DateTime::fromSeconds(kNow + 20 * kDay);   // last day 25 Dec
    db::CustomerPackage weekly = family;
    weekly.id = "p2";
    weekly.name = "Weekly";
    details.customerPackages = {{"p1", family}, {"p2", weekly}};
    // p1 has a sale number, p2 has none, and the id "gone" used below is in neither map. That
    // covers a package loaded with a number, loaded without one, and not loaded.
    details.packageSaleNumbers = {{"p1", "0012"}};

    auto line = [](std::string name, std::optional<std::string> kind, std::optional<std::string> packageId) {
        auto item = itemOf(0, 1, none, std::move(kind), std::move(packageId));
        item.itemName = std::move(name);
        return item;
    };
    struct Case {
        const char* name;
        db::OrderItem line;
        std::string label;
        std::optional<std::string> source;
    };
    // When the package isn't loaded the two functions differ. A pickup's label still says "from
    // package", because the id on the line shows that one was used, while the source is none,
    // because there is no name to give. A sale line in the same state falls back to the bare item
    // name.
    const std::vector<Case> cases = {
        {"package sale", line("Family", "package", "p1"), "Family · 26 Nov – 25 Dec", "Family #0012 (26 Nov)"},
        {"package sale of an unknown package", line("Family", "package", "gone"), "Family", none},
        {"pickup without a package", line("Pickup", "pickup", none), "Pickup", none},
        {"delivery without a package", line("Delivery", "delivery", none), "Delivery", none},
        {"pickup from a package with a sale number", line("Pickup", "pickup", "p1"), "Pickup · from Family #0012 (26 Nov)",
         "Family #0012 (26 Nov)"},
        {"delivery from a package without one", line("Delivery", "delivery", "p2"), "Delivery · from Weekly (26 Nov)",
         "Weekly (26 Nov)"},
        {"pickup from a package not loaded", line("Pickup", "pickup", "gone"), "Pickup · from package", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extraLineLabel(details, c.line, clock), c.label);
        EXPECT_EQ(packageSourceLabel(details, c.line, clock), c.source);
    }
}

// ---------------------------------------------------------------------------------------------
// Loading on a real database

struct Line {
    // The defaults describe a live line of one shirt entered at kNow, so a case names just what
    // differs. The garment type has to match the id used by addShirtType and shirts(), or the line
    // would not count against the allowance.
    std::string name = "Shirt";
    std::optional<std::string> kind = none;
    std::int64_t qty = 1;
    std::optional<std::string> garmentTypeId = "shirt";
    std::int64_t createdAt = kNow;
    bool deleted = false;
};

// The entry refers to the garment type by id. The name in texts such as "5 Shirt" comes from the
// row that addShirtType stores.
customers::PackageAllowance shirts(std::int64_t count)
{
    customers::PackageAllowance entry;
    entry.items = {"shirt"};
    entry.count = count;
    return entry;
}

std::string addCustomer(sql::Connection& c)
{
    db::CustomersCompanion cu;
    cu.name = std::string("Ada");
    cu.phone = std::string("2348000000000");
    return c.insertReturning(cu).id;
}

// The table-driven package test calls this once per case on one database, so a second insert of
// the fixed id has to be skipped.
void addShirtType(sql::Connection& c)
{
    if (!c.query("SELECT 1 FROM garment_types WHERE id = 'shirt'").empty())
        return;
    auto type = db::GarmentTypesCompanion::insert("Shirt");
    type.id = std::string("shirt");
    c.insert(type);
}

std::string addOrder(sql::Connection& c, const std::string& customerId, const std::string& number,
                     const std::string& status = "received")
{
    auto set = db::OrdersCompanion::insert(number, customerId, sql::DateTime::fromSeconds(kNow + kDay), 0, 0);
    set.status = status;
    return c.insertReturning(set).id;
}

// Stores a package that runs from ten days before kNow to twenty days after it, so it is active at
// the fixture's time, with five shirts and the given number of pickups. startOffset is in seconds
// and moves the start alone; a few minutes set an order among packages without changing the
// printed day.
std::string addPackage(sql::Connection& c, const std::string& customerId, const std::string& name,
                       std::optional<std::string> saleOrderId, std::int64_t pickups = 0, std::int64_t startOffset = 0)
{
    auto set = db::CustomerPackagesCompanion::insert(customerId, name, 5000,
                                                     sql::DateTime::fromSeconds(kNow - 10 * kDay + startOffset),
                                                     sql::DateTime::fromSeconds(kNow + 20 * kDay),
                                                     customers::encodePackageContents({shirts(5)}));
    set.pickups = pickups;
    set.orderId = std::move(saleOrderId);
    return c.insertReturning(set).id;
}

void addLine(sql::Connection& c, const std::string& orderId, const Line& l, const std::optional<std::string>& packageId)
{
    auto item = db::OrderItemsCompanion::insert(orderId, l.name, "Wash", l.qty, 0, "T");
    item.kind = l.kind;
    // A line with a kind is a pickup, a delivery or a package sale, not a garment. It gets no
    // garment type even though Line's default is "shirt", so it can't be taken for a shirt drawn
    // from the allowance.
    item.garmentTypeId = l.kind ? std::nullopt : l.garmentTypeId;
    item.customerPackageId = packageId;
    item.createdAt = sql::DateTime::fromSeconds(l.createdAt);
    // Removal is a time stamp on a row that stays in the table, so the loader has to leave such
    // rows out itself.
    if (l.deleted)
        item.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow));
    c.insert(item);
}

class OrderDetailsDb : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(OrderDetailsDb, LinesAndPaymentsInTheOrderTheyWereEntered)
{
    const auto details = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const auto user = c.insertReturning(db::UsersCompanion::insert("Bisi", "cashier", "h", "s"));
        auto set = db::OrdersCompanion::insert("0007", customer, sql::DateTime::fromSeconds(kNow + kDay), 0, 0);
        // The order stores the user's id, which the loader has to turn into the name "Bisi"
        // expected below.
        set.createdBy = std::optional<std::string>(user.id);
        const auto orderId = c.insertReturning(set).id;
        // Written in one second, out of name order: only the row number keeps their order.
        for (const char* name : {"Zip", "Coat", "Mac"})
            addLine(c, orderId, {.name = name}, none);
        // Inserted after the three above but stamped a minute earlier, so it must come first: the
        // time decides before the row number does.
        addLine(c, orderId, {.name = "Earlier", .createdAt = kNow - 60}, none);
        addLine(c, orderId, {.name = "Removed", .deleted = true}, none);
        // A kind sends both of these to extraLines. Pickup is written first, yet Delivery is
        // stamped 30 seconds earlier and therefore leads.
        addLine(c, orderId, {.name = "Pickup", .kind = "pickup"}, none);
        addLine(c, orderId, {.name = "Delivery", .kind = "delivery", .createdAt = kNow - 30}, none);
        // Payments follow the same two keys: 900 is written last but is five seconds older, while
        // 500 and -200 share a second and keep the order of writing. The result is 900, 500, -200.
        for (auto [amount, at] : {std::pair{500, kNow}, {-200, kNow}, {900, kNow - 5}}) {
            auto p = db::PaymentsCompanion::insert(orderId, "cash", amount);
            p.createdAt = sql::DateTime::fromSeconds(at);
            c.insert(p);
        }
        return loadOrderDetails(c, orderId);
    });
    ASSERT_TRUE(details);
    EXPECT_EQ(details->order.number, "0007");
    EXPECT_EQ(details->customer.name, "Ada");
    EXPECT_EQ(details->creatorName, std::optional<std::string>("Bisi"));
    Texts items, extras;
    for (const auto& i : details->items)
        items.push_back(i.itemName);
    for (const auto& i : details->extraLines)
        extras.push_back(i.itemName);
    EXPECT_EQ(items, (Texts{"Earlier", "Zip", "Coat", "Mac"}));
    EXPECT_EQ(extras, (Texts{"Delivery", "Pickup"}));
    std::vector<std::int64_t> amounts;
    for (const auto& p : details->payments)
        amounts.push_back(p.amount);
    EXPECT_EQ(amounts, (std::vector<std::int64_t>{900, 500, -200}));
    EXPECT_TRUE(details->packageLines.empty()) << "the customer has no packages";
    EXPECT_TRUE(details->customerPackages.empty());
}

TEST_F(OrderDetailsDb, MissingOrderCustomerOrCreatorGiveNone)
{
    struct Result {
        std::optional<OrderDetails> noOrder;
        std::optional<OrderDetails> noCustomer;
        std::optional<OrderDetails> noCreator;
        std::optional<OrderDetails> unknownCreator;
    };
    const auto r = run([](sql::Connection& c) {
        Result r;
        r.noOrder = loadOrderDetails(c, std::string("no-such-order"));
        const auto gone = addCustomer(c);
        const auto orphan = addOrder(c, gone, "0001");
        c.execute("PRAGMA foreign_keys = OFF");
        c.execute("DELETE FROM customers WHERE id = ?", {gone});
        c.execute("PRAGMA foreign_keys = ON");
        r.noCustomer = loadOrderDetails(c, orphan);
        const auto customer = addCustomer(c);
        r.noCreator = loadOrderDetails(c, addOrder(c, customer, "0002"));
        auto set = db::OrdersCompanion::insert("0003", customer, sql::DateTime::fromSeconds(kNow + kDay), 0, 0);
        // No user has this id. A missing creator costs the name alone, unlike a missing customer,
        // which gives no details at all.
        set.createdBy = std::optional<std::string>("someone-removed");
        r.unknownCreator = loadOrderDetails(c, c.insertReturning(set).id);
        return r;
    });
    EXPECT_FALSE(r.noOrder);
    EXPECT_FALSE(r.noCustomer);
    ASSERT_TRUE(r.noCreator);
    EXPECT_FALSE(r.noCreator->creatorName);
    ASSERT_TRUE(r.unknownCreator);
    EXPECT_FALSE(r.unknownCreator->creatorName);
}

TEST_F(OrderDetailsDb, PackageTextsForWhatTheOrderSoldUsedOrLeftAlone)
{
    // Packages of the customer, all with "Shirt ×5" and starting 26 Nov, last day 25 Dec:
    //   "sold"    sold on the order under test, nothing drawn from it there
    //   "earlier" sold on an earlier order (#0001), drawn on here
    //   "both"    sold on this order and drawn on here
    //   "idle"    sold on an earlier order, not drawn on here
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Line>> lines; // package key ("" for none) and line
        std::string status;
        Texts packageLines;
        Texts customerPackages; // names of the packages the live lines name
    };
    // The untouched package closes the list in each case whose order isn't cancelled. It has no
    // pickups, and a count of zero is left out of "Left".
    const std::string idle = "Idle #0001 (bought 26 Nov)\nUsed on this order: none\nLeft: 5 Shirt · until 25 Dec";
    // The counts start from five shirts and, for Earlier, one pickup. Two shirts and the pickup
    // drawn leave 3 Shirt; the removed line isn't subtracted, or 2 would remain. A cancelled order
    // still says what it used but no longer draws on it, hence 2 used and 5 left, and it leaves
    // out packages it didn't use. A package sold here comes first, and one both sold and used here
    // gets two texts.
    const std::vector<Case> cases = {
        {"only sold here",
         {{"sold", {.name = "Sold", .kind = "package"}}},
         "received",
         {"Sold here: Sold #0009, 26 Nov – 25 Dec: Shirt ×5",
          "Earlier #0001 (bought 26 Nov)\nUsed on this order: none\nLeft: 5 Shirt, 1 pickup · until 25 Dec", idle},
         {"Sold"}},
        {"drawn on an earlier package",
         {{"earlier", {.qty = 2}}, {"earlier", {.name = "Pickup", .kind = "pickup"}}, {"", {.name = "Tie"}},
          {"earlier", {.qty = 1, .deleted = true}}},
         "received",
         {"Earlier #0001 (bought 26 Nov)\nUsed on this order: 2 Shirt, 1 pickup\nLeft: 3 Shirt · until 25 Dec", idle},
         {"Earlier"}},
        {"sold and drawn on the same order",
         {{"both", {.name = "Both", .kind = "package"}}, {"both", {.qty = 1}}},
         "received",
         {"Sold here: Both #0009, 26 Nov – 25 Dec: Shirt ×5",
          "Both #0009 (bought 26 Nov)\nUsed on this order: 1 Shirt\nLeft: 4 Shirt · until 25 Dec",
          "Earlier #0001 (bought 26 Nov)\nUsed on this order: none\nLeft: 5 Shirt, 1 pickup · until 25 Dec", idle},
         {"Both"}},
        {"a cancelled order lists only the packages its lines used",
         {{"earlier", {.qty = 2}}},
         "cancelled",
         {"Earlier #0001 (bought 26 Nov)\nUsed on this order: 2 Shirt\nLeft: 5 Shirt, 1 pickup · until 25 Dec"},
         {"Earlier"}},
        {"a cancelled order that used none lists none", {{"", {.name = "Tie"}}}, "cancelled", {}, {}},
        {"a removed line draws on nothing",
         {{"earlier", {.qty = 2, .deleted = true}}},
         "received",
         {"Earlier #0001 (bought 26 Nov)\nUsed on this order: none\nLeft: 5 Shirt, 1 pickup · until 25 Dec", idle},
         {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto details = run([&tc](sql::Connection& c) {
            addShirtType(c);
            const auto customer = addCustomer(c);
            // This order sold Earlier and Idle, so its number is the #0001 in their texts; #0009
            // marks what the order under test sold itself.
            const auto first = addOrder(c, customer, "0001");
            const auto order = addOrder(c, customer, "0009", tc.status);
            std::map<std::string, std::string> ids;
            // Started a minute apart on the same day, so the active ones come oldest first.
            std::int64_t offset = 0;
            // The offset rises for skipped keys too, so the starts are fixed: both at 60 s,
            // earlier at 120, idle at 180 and sold at 240. That puts Earlier before Idle in the
            // texts.
            for (const auto* key : {"both", "earlier", "idle", "sold"}) {
                offset += 60;
                const std::string k = key;
                const bool soldHere = std::any_of(tc.lines.begin(), tc.lines.end(), [&](const auto& l) {
                    return l.first == k && l.second.kind == std::optional<std::string>("package");
                });
                // Both and Sold are stored just where the case sells them. Otherwise they would be
                // active packages of the customer and add texts of their own to the other cases.
                if (k == "both" || k == "sold") {
                    if (soldHere)
                        ids[k] = addPackage(c, customer, k == "both" ? "Both" : "Sold", order, 0, offset);
                    continue;
                }
                ids[k] = addPackage(c, customer, k == "earlier" ? "Earlier" : "Idle", first, k == "earlier" ? 1 : 0,
                                    offset);
            }
            // ids.at throws for a key that wasn't stored, so a case that draws on "both" must also
            // hold the line that sells it.
            for (const auto& [key, line] : tc.lines)
                addLine(c, order, line, key.empty() ? std::nullopt : std::optional(ids.at(key)));
            // Each case has a customer of its own, so the packages of one never reach another.
            return loadOrderDetails(c, order);
        });
        ASSERT_TRUE(details);
        EXPECT_EQ(details->packageLines, tc.packageLines);
        Texts names;
        // A case names at most one package here, so the comparison doesn't depend on the order in
        // which the ids are walked.
        for (const auto& [id, row] : details->customerPackages)
            names.push_back(row.name);
        EXPECT_EQ(names, tc.customerPackages);
        for (const auto& [id, row] : details->customerPackages)
            EXPECT_EQ(details->packageSaleNumbers.count(id), 1u) << row.name;
    }
}

// Ids, names and lines are each put in an order other than that of creation, and the start times
// are equal, so sorting by one of those instead would fail.
TEST_F(OrderDetailsDb, UsedPackagesAreListedInTheOrderTheyWereCreated)
{
    const auto lines = run([](sql::Connection& c) {
        addShirtType(c);
        const auto customer = addCustomer(c);
        const auto order = addOrder(c, customer, "0002", "cancelled");
        std::vector<std::string> ids;
        // Ids that sort against the order of creation.
        for (const char* name : {"Zeta", "Alpha", "Mid"}) {
            auto set = db::CustomerPackagesCompanion::insert(customer, name, 5000, sql::DateTime::fromSeconds(kNow - kDay),
                                                             sql::DateTime::fromSeconds(kNow + kDay),
                                                             customers::encodePackageContents({shirts(5)}));
            // Zeta, Alpha and Mid get the ids c, b and a. The comparison goes through std::string
            // because == on two char pointers would compare addresses.
            set.id = std::string(name == std::string("Zeta") ? "c" : name == std::string("Alpha") ? "b" : "a");
            ids.push_back(c.insertReturning(set).id);
        }
        // The last package is used first, so the order of use is Mid, Alpha, Zeta, the reverse of
        // what is expected.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
            addLine(c, order, {}, *it);
        return loadOrderDetails(c, order)->packageLines;
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].substr(0, 4), "Zeta");
    EXPECT_EQ(lines[1].substr(0, 5), "Alpha");
    EXPECT_EQ(lines[2].substr(0, 3), "Mid");
}

// ---------------------------------------------------------------------------------------------
// Providers

class OrderProvidersTest : public ::testing::Test, public test::AppFixture {};

TEST_F(OrderProvidersTest, AChangeOfTheOrderRowDeliversItsDetailsAgain)
{
    const auto ids = query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        return std::pair{customer, addOrder(c, customer, "0001")};
    });
    // The first loading state isn't among the collected ones: the first entry already has a value.
    std::vector<OrderDetailsValue> seen;
    // sub has to stay in scope, since letting it go would end the watch and with it the
    // deliveries.
    auto sub = container.listen<OrderDetailsValue>(orderDetailsProvider(ids.second),
                                                   [&](const OrderDetailsValue& v) { seen.push_back(v); });
    EXPECT_TRUE(container.read(orderDetailsProvider(ids.second)).isLoading());
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    // There are two levels: the state must hold a value rather than loading or an error, and that
    // value is itself an optional order.
    ASSERT_TRUE(seen[0].hasValue() && seen[0].value());
    EXPECT_EQ(seen[0].value()->order.paid, 0);
    EXPECT_TRUE(seen[0].value()->payments.empty());

    // A payment's writer raises the order's paid in the same transaction.
    query<int>([id = ids.second](sql::Connection& c) {
        // The payment and the raised sum are committed together, so a reload sees both or neither.
        // The last argument of c.write names the table that the raw SQL changes.
        c.transaction([&] {
            c.insert(db::PaymentsCompanion::insert(id, "cash", 700));
            c.write("UPDATE orders SET paid = paid + 700 WHERE id = ?", {id}, {"orders"});
        });
        return 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() >= 2; }));
    ASSERT_TRUE(seen.back().hasValue() && seen.back().value());
    EXPECT_EQ(seen.back().value()->order.paid, 700);
    ASSERT_EQ(seen.back().value()->payments.size(), 1u);

    query<int>([id = ids.second](sql::Connection& c) {
        c.transaction([&] {
            c.write("DELETE FROM payments WHERE order_id = ?", {id}, {"payments"});
            c.write("DELETE FROM orders WHERE id = ?", {id}, {"orders"});
        });
        return 0;
    });
    // hasValue must hold as well, so that loading or an error isn't taken for a missing order.
    ASSERT_TRUE(test::pumpUntil([&] { return seen.back().hasValue() && !seen.back().value(); }))
        << "an order that is gone gives none";
}

TEST_F(OrderProvidersTest, EachOrdersQueryLivesOnlyWhileWatched)
{
    const auto orders = query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        return std::pair{addOrder(c, customer, "0001"), addOrder(c, customer, "0002")};
    });
    // Held by reference because exists() takes a provider's address, so it must be the same object
    // that was listened to.
    const auto& first = orderDetailsProvider(orders.first);
    const auto& second = orderDetailsProvider(orders.second);
    auto watchFirst = container.listen<OrderDetailsValue>(first, [](const OrderDetailsValue&) {});
    auto watchSecond = container.listen<OrderDetailsValue>(second, [](const OrderDetailsValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(first).hasValue() && container.read(second).hasValue(); }));

    // Dropping the one subscription must remove the provider at once: the check follows without
    // waiting for events. The second order's provider stays as it is.
    watchFirst.reset();
    EXPECT_FALSE(container.exists(&first)) << "an order nobody shows keeps no query";
    EXPECT_TRUE(container.exists(&second));

    watchFirst = container.listen<OrderDetailsValue>(first, [](const OrderDetailsValue&) {});
    EXPECT_TRUE(container.read(first).isLoading()) << "made afresh at the next watch";
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(first).hasValue(); }));
    EXPECT_EQ(container.read(first).value()->order.number, "0001");
}

TEST_F(OrderProvidersTest, DatabaseErrorPutsTheDetailsInTheErrorState)
{
    // Renaming the table makes the query for the lines fail while customers and orders still work.
    // The order can then be stored below, and the error comes from loading it, not from its
    // absence.
    query<int>([](sql::Connection& c) {
        c.execute("ALTER TABLE order_items RENAME TO order_items_gone");
        addCustomer(c);
        return 0;
    });
    const auto orderId = query<std::string>([](sql::Connection& c) {
        const auto customers = c.select<db::Customer>();
        return addOrder(c, customers.front().id, "0001");
    });
    auto sub = container.listen<OrderDetailsValue>(orderDetailsProvider(orderId), [](const OrderDetailsValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return !container.read(orderDetailsProvider(orderId)).isLoading(); }));
    EXPECT_TRUE(container.read(orderDetailsProvider(orderId)).hasError());
}

TEST_F(OrderProvidersTest, CustomerPackagesAreReadAgainOnEveryOrderDataChange)
{
    const auto ids = query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        addShirtType(c);
        const auto customer = addCustomer(c);
        return std::pair{customer, addPackage(c, customer, "Family", none)};
    });
    // Counts loading states that come after the first data. hadData keeps the first load out of
    // the count, and a state that still has a value isn't counted either.
    int loadingAfterData = 0;
    bool hadData = false;
    auto sub = container.listen<CustomerPackagesValue>(customerPackagesProvider(ids.first),
                                                       [&](const CustomerPackagesValue& v) {
                                                           if (v.hasValue())
                                                               hadData = true;
                                                           else if (hadData && v.isLoading())
                                                               ++loadingAfterData;
                                                       });
    // Gives none while loading, after an error, or when the list doesn't hold exactly one package.
    // left.at(0) is what remains of the first allowance, the five shirts.
    const auto leftNow = [&]() -> std::optional<std::int64_t> {
        const auto& v = container.read(customerPackagesProvider(ids.first));
        if (!v.hasValue() || v.value().size() != 1)
            return none;
        return v.value()[0].left.at(0);
    };
    ASSERT_TRUE(test::pumpUntil([&] { return leftNow() == 5; }));

    query<int>([&ids](sql::Connection& c) {
        const auto order = addOrder(c, ids.first, "0001");
        // Takes all the shirts: 5 - 5 = 0, and the package has no pickups, so nothing is left to
        // draw.
        addLine(c, order, {.qty = 5}, ids.second);
        return 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& v = container.read(customerPackagesProvider(ids.first));
        return v.hasValue() && v.value().empty();
    })) << "used up: no longer active";
    EXPECT_EQ(loadingAfterData, 0) << "a screen keeps the last list while it is read again";

    sub.reset();
    EXPECT_FALSE(container.exists(&customerPackagesProvider(ids.first)));
}

TEST_F(OrderProvidersTest, CustomerPackagesErrorState)
{
    query<int>([](sql::Connection& c) {
        c.execute("ALTER TABLE customer_packages RENAME TO customer_packages_gone");
        return 0;
    });
    // No customer "c1" is stored and none is needed: the query fails on the missing table, and
    // that must not pass for an empty list.
    auto sub = container.listen<CustomerPackagesValue>(customerPackagesProvider("c1"), [](const CustomerPackagesValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return !container.read(customerPackagesProvider("c1")).isLoading(); }));
    EXPECT_TRUE(container.read(customerPackagesProvider("c1")).hasError());
}

} // namespace
