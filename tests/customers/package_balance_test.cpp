/*
 * Checks how much of a sold package is left, from the bare calculation up to what a listener
 * receives. The first tests pass uses to chargePackageUses or build views by hand, so they need no
 * database. The next group stores rows with addCustomer, addPackage and addOrder, in that order
 * because each needs ids from the one before, and reads them back as views and usage texts. The
 * last group listens to providers and pumps until a new value arrives. Times are counted from
 * kNow, which equals the fixtures' starting clock, so the dates in the expected texts are fixed.
 */
#include "customers/package_balance.h"
#include "customers/package_providers.h"

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "shell/settings_providers.h"
#include "support/app_fixture.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vp::customers {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of the
// type it prints. Three pickups print as "pickup/none x3", and four shirts as "clothes/shirt x4".
void PrintTo(const PackageUse& use, std::ostream* os)
{
    *os << use.kind.value_or("clothes") << "/" << use.garmentTypeId.value_or("none") << " x" << use.qty;
}
// Prints the time as raw seconds, so it can be compared directly with an offset from kNow.
void PrintTo(const PackageUsage& u, std::ostream* os)
{
    *os << "#" << u.orderNumber << " at " << u.receivedAt.seconds() << ": " << u.text;
}
} // namespace vp::customers

namespace {

using namespace vp;
using namespace vp::customers;
using Ids = std::vector<std::string>;
using Counts = std::vector<std::int64_t>;

// Stands for any empty optional in the tables below: no kind, no garment type, no sale order
// number.
constexpr std::nullopt_t none = std::nullopt;
// In seconds. The test clocks count in milliseconds, which is why values are multiplied by 1000
// where they meet one.
constexpr std::int64_t kDay = 86'400;
// The fixtures' clock: 6 Dec 2025, 06:46 in the tests' time zone.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

// carried is left at its default; the one case that needs it sets it on the returned entry.
PackageAllowance listed(Ids items, std::int64_t count)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    return entry;
}

// Covers each garment type that is not in except. A use without a garment type is not covered
// either, as the cases below show.
PackageAllowance anyItem(std::int64_t count, Ids except = {})
{
    PackageAllowance entry;
    entry.count = count;
    entry.any = true;
    entry.except = std::move(except);
    return entry;
}

// An empty kind marks the use as garments, to be charged to the entries. A garment type of none is
// allowed and matches no entry.
PackageUse clothes(std::optional<std::string> garmentTypeId, std::int64_t qty) { return {none, std::move(garmentTypeId), qty}; }
// Carries no garment type: pickups and deliveries are charged to their own counts, not to the
// entries.
PackageUse ofKind(std::string kind, std::int64_t qty) { return {std::move(kind), none, qty}; }

// Maps garment type ids to the names shown in texts. The id "unnamed" used further down is absent
// on purpose, to reach the wording for an id without a name.
const GarmentTypeNames names = {{"shirt", "Shirt"}, {"trousers", "Trousers"}, {"coat", "Coat"}};

// ---------------------------------------------------------------------------------------------
// Charging uses to the contents

TEST(ChargePackageUses, SpreadsEachGroupOverItsCoveringEntriesInOrder)
{
    // left holds one expected number per entry, in the order of contents.
    struct Case {
        const char* name;
        PackageContents contents;
        std::int64_t pickups;
        std::int64_t deliveries;
        std::vector<PackageUse> uses;
        Counts left;
        std::int64_t pickupsLeft;
        std::int64_t deliveriesLeft;
    };
    // In the first case 4 shirts take 2 from the listed entry and 2 from the any-item entry,
    // leaving 0 and 3. In the second, 7 shirts take 2, and the last covering entry takes the other
    // 5 from its 3, giving -2. In the third, 3 coats push the first entry from 1 to -2, so the
    // shirt skips it and takes the 1 in the second. With carried pieces, 1 + 2 - 2 leaves 1.
    const std::vector<Case> cases = {
        {"listed entry first, then any-item", {listed({"shirt"}, 2), anyItem(5)}, 0, 0, {clothes("shirt", 4)}, {0, 3}, 0, 0},
        {"the last covering entry takes the rest below 0",
         {listed({"shirt"}, 2), listed({"shirt", "trousers"}, 3)}, 0, 0, {clothes("shirt", 7)}, {0, -2}, 0, 0},
        {"an entry already below 0 gives nothing when it is not the last",
         {listed({"coat", "shirt"}, 1), listed({"shirt"}, 1)}, 0, 0, {clothes("coat", 3), clothes("shirt", 1)}, {-2, 0}, 0, 0},
        {"pickups and deliveries have their own counts",
         {listed({"shirt"}, 2)}, 2, 1, {ofKind("pickup", 3), ofKind("delivery", 1)}, {2}, -1, 0},
        {"a line without a garment type is covered by nothing", {anyItem(5)}, 0, 0, {clothes(none, 4)}, {5}, 0, 0},
        {"an item left out of the any-item entry is covered by nothing",
         {anyItem(5, {"coat"})}, 0, 0, {clothes("coat", 2), clothes("shirt", 1)}, {4}, 0, 0},
        {"carried pieces count as left", {[] { auto e = listed({"shirt"}, 1); e.carried = 2; return e; }()}, 0, 0,
         {clothes("shirt", 2)}, {1}, 0, 0},
        {"no uses", {listed({"shirt"}, 2), anyItem(1)}, 3, 4, {}, {2, 1}, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pickups and deliveries are plain subtraction and may also fall below 0: 2 pickups less 3
        // used is -1, while 1 delivery less 1 is 0.
        const auto balance = chargePackageUses(c.contents, c.pickups, c.deliveries, c.uses);
        EXPECT_EQ(balance.left, c.left);
        EXPECT_EQ(balance.pickupsLeft, c.pickupsLeft);
        EXPECT_EQ(balance.deliveriesLeft, c.deliveriesLeft);
    }
}

// Runs the calculation on each possible order of five groups and expects one single answer.
TEST(ChargePackageUses, GivesTheSameBalanceWhateverOrderTheGroupsArriveIn)
{
    // "Shirt or trousers ×1" then "Shirt ×1": charged shirt first, one shirt is left; charged
    // trousers first, nothing would be. Every order of the groups must give the same answer.
    const PackageContents contents = {listed({"shirt", "trousers"}, 1), listed({"shirt"}, 1)};
    // The coats and the use without a garment type are covered by no entry here, so they must
    // leave the counts alone wherever they turn up in the order.
    std::vector<PackageUse> uses = {clothes("trousers", 1), clothes("shirt", 1), ofKind("pickup", 1),
                                    clothes("coat", 2), clothes(none, 1)};
    // next_permutation stops once it reaches the last order, so it visits all of them only when it
    // starts from the sorted one. Both calls must use the same comparison. An empty optional sorts
    // before one with a value.
    std::sort(uses.begin(), uses.end(), [](const PackageUse& a, const PackageUse& b) {
        return std::tie(a.kind, a.garmentTypeId) < std::tie(b.kind, b.garmentTypeId);
    });
    // The shirt takes the 1 in the first entry. Trousers are covered by that entry alone, so it
    // drops to -1, and the shirt-only entry keeps its 1. The single pickup is used, 1 - 1 = 0.
    const PackageBalance expected{{-1, 1}, 0, 0};
    int orders = 0;
    do {
        ++orders;
        EXPECT_EQ(chargePackageUses(contents, 1, 0, uses), expected) << "order " << orders;
    } while (std::next_permutation(uses.begin(), uses.end(), [](const PackageUse& a, const PackageUse& b) {
        return std::tie(a.kind, a.garmentTypeId) < std::tie(b.kind, b.garmentTypeId);
    }));
    // The five groups differ in kind or garment type, so no two orders are equal and there are 5!
    // = 120. A lower number would mean that some orders were not tried.
    EXPECT_EQ(orders, 120);
}

// ---------------------------------------------------------------------------------------------
// Views without the database: states and texts

CustomerPackageView viewOf(PackageContents contents, Counts left, std::int64_t endsAt, std::int64_t pickupsLeft = 0,
                           std::int64_t deliveriesLeft = 0)
{
    // Fills a view by hand as if it had been loaded. The start, 10 days before the clock, is the
    // 26 Nov in the expected lines, and the sale number is fixed at 0012.
    CustomerPackageView v;
    v.id = "p1";
    v.name = "Family";
    v.startsAt = sql::DateTime::fromSeconds(kNow - 10 * kDay);
    v.endsAt = sql::DateTime::fromSeconds(endsAt);
    v.allowances = std::move(contents);
    v.left = std::move(left);
    v.pickupsLeft = pickupsLeft;
    v.deliveriesLeft = deliveriesLeft;
    v.saleOrderNumber = "0012";
    // The row has to be present because the test below sets closedAt through it, and an empty
    // optional must not be dereferenced.
    db::CustomerPackage row;
    row.id = v.id;
    v.row = row;
    return v;
}

// The rules apply in this order: closed gives replaced or cancelled, then a passed end gives
// ended, then nothing left gives used up, and otherwise the package is active.
TEST(CustomerPackageViewTexts, StateAndBothLinesFollowTheFirstRuleThatApplies)
{
    ManualClock clock(kNow * 1000);
    // The texts name the day before the one the end falls on: an end on 26 Dec reads "until 25
    // Dec", and one on 4 Dec reads "Ended 3 Dec".
    const std::int64_t later = kNow + 20 * kDay; // last day 25 Dec
    const std::int64_t earlier = kNow - 2 * kDay; // ended; last day 3 Dec
    // text is the short form expected from packageStateText; line is the one from
    // packageStateLine, which also names the package and its purchase day.
    struct Case {
        const char* name;
        CustomerPackageView view;
        bool closed;
        bool replaced;
        PackageState state;
        std::string text;
        std::string line;
    };
    const PackageContents two = {listed({"shirt"}, 5), anyItem(5)};
    // An end equal to the clock already counts as ended, so the end itself lies outside the
    // package. An ended package lists what was unused in brackets and drops the brackets when
    // nothing was. Entries at 0 or below are left out of both texts, and a package without
    // entries, pickups or deliveries counts as used up.
    const std::vector<Case> cases = {
        {"active", viewOf(two, {3, 5}, later, 1, 2), false, false, PackageState::active,
         "Left: 3 Shirt, 5 pieces of any item, 1 pickup, 2 deliveries · until 25 Dec",
         "Family #0012 (bought 26 Nov): 3 Shirt, 5 pieces of any item, 1 pickup, 2 deliveries left · until 25 Dec"},
        {"used up, with counts below 0", viewOf(two, {0, -2}, later, -1, 0), false, false, PackageState::usedUp,
         "Left: nothing (all used)", "Family #0012 (bought 26 Nov): all used"},
        {"ended with pieces unused", viewOf(two, {2, 0}, earlier, 0, 1), false, false, PackageState::ended,
         "Ended 3 Dec", "Family #0012 (bought 26 Nov): ended 3 Dec (2 Shirt, 1 delivery unused)"},
        {"ended and used up is ended", viewOf(two, {0, 0}, earlier), false, false, PackageState::ended, "Ended 3 Dec",
         "Family #0012 (bought 26 Nov): ended 3 Dec"},
        {"ends exactly now", viewOf(two, {1, 1}, kNow), false, false, PackageState::ended, "Ended 5 Dec",
         "Family #0012 (bought 26 Nov): ended 5 Dec (1 Shirt, 1 pieces of any item unused)"},
        {"closed comes before ended", viewOf(two, {0, 0}, earlier), true, false, PackageState::cancelled, "Cancelled",
         "Family #0012 (bought 26 Nov): cancelled"},
        {"closed and replaced", viewOf(two, {3, 3}, later), true, true, PackageState::replaced, "Replaced",
         "Family #0012 (bought 26 Nov): replaced by a newer package"},
        {"no entries and nothing else is used up", viewOf({}, {}, later), false, false, PackageState::usedUp,
         "Left: nothing (all used)", "Family #0012 (bought 26 Nov): all used"},
    };
    // Takes each case by copy because the table is const and the view is changed below.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // Only closed cases get a closing time; a row without one counts as not closed.
        if (c.closed)
            c.view.row->closedAt = sql::DateTime::fromSeconds(kNow - kDay);
        c.view.replaced = c.replaced;
        // Comparing the names makes a failure print a readable state such as PackageState.usedUp.
        EXPECT_EQ(packageStateName(c.view.state(clock)), packageStateName(c.state));
        // Checked for each state, so isActive can never drift apart from state.
        EXPECT_EQ(c.view.isActive(clock), c.state == PackageState::active);
        EXPECT_EQ(packageStateText(c.view, names, clock), c.text);
        EXPECT_EQ(packageStateLine(c.view, names, clock), c.line);
    }
}

// leftSummary works from the entries, the counts left and the garment names alone, so these views
// have no dates and no row.
TEST(CustomerPackageViewTexts, LeftSummaryNamesOnlyWhatIsAboveZero)
{
    struct Case {
        PackageContents contents;
        Counts left;
        std::int64_t pickupsLeft;
        std::int64_t deliveriesLeft;
        std::string summary;
    };
    // One listed item is called by its name, or "items" when the name is unknown. An entry listing
    // several items, or none, reads "pieces", and an any-item entry adds "of any item" without
    // naming what it leaves out. With -2 shirts, 1 of any item, 2 pickups and 1 delivery, the
    // shirts vanish and the other three remain. When nothing is above 0 the summary is an empty
    // string.
    const std::vector<Case> cases = {
        {{listed({"shirt"}, 3)}, {3}, 0, 0, "3 Shirt"},
        {{listed({"unnamed"}, 3)}, {2}, 0, 0, "2 items"},
        {{listed({"shirt", "trousers"}, 3)}, {3}, 0, 0, "3 pieces"},
        {{listed({}, 3)}, {1}, 0, 0, "1 pieces"},
        {{anyItem(4, {"coat"})}, {4}, 0, 0, "4 pieces of any item"},
        {{listed({"shirt"}, 3), anyItem(1)}, {-2, 1}, 2, 1, "1 pieces of any item, 2 pickups, 1 delivery"},
        {{listed({"shirt"}, 3)}, {0}, -1, -4, ""},
    };
    for (const auto& c : cases) {
        CustomerPackageView v;
        v.allowances = c.contents;
        v.left = c.left;
        v.pickupsLeft = c.pickupsLeft;
        v.deliveriesLeft = c.deliveriesLeft;
        EXPECT_EQ(v.leftSummary(names), c.summary);
    }
}

// The sale order number follows the name after a # and is dropped when there is none. boughtLabel
// differs from label by the word "bought" in the brackets.
TEST(CustomerPackageViewTexts, LabelsWithAndWithoutASaleOrder)
{
    EXPECT_EQ(formatPackageLabel("Family", none, "3 Feb"), "Family (3 Feb)");
    EXPECT_EQ(formatPackageLabel("Family", std::string("0012"), "3 Feb"), "Family #0012 (3 Feb)");

    ManualClock clock(kNow * 1000);
    CustomerPackageView v;
    v.name = "Weekly";
    // 400 days before 6 Dec 2025 is 1 Nov 2024. Dates in the clock's own year are shown without
    // the year, as in the texts above.
    v.startsAt = sql::DateTime::fromSeconds(kNow - 400 * kDay); // last year: the year is shown
    EXPECT_EQ(v.label(clock), "Weekly (1 Nov 2024)");
    v.saleOrderNumber = "B0007";
    EXPECT_EQ(v.boughtLabel(clock), "Weekly #B0007 (bought 1 Nov 2024)");
    EXPECT_EQ(packageStateWord(PackageState::usedUp), "Used up");
    EXPECT_EQ(packageStateName(PackageState::usedUp), "PackageState.usedUp");
}

// ---------------------------------------------------------------------------------------------
// On a real database

struct Line {
    // The tests fill this struct by position, so changing the order of its fields changes what
    // their tables mean.
    std::optional<std::string> garmentTypeId;
    std::int64_t qty = 1;
    // Empty for garments; the tests also use "pickup", "delivery" and "package".
    std::optional<std::string> kind = none;
    std::string itemName = "Shirt";
    bool deleted = false;
};

// Also filled by position: number, lines, status, deleted, receivedAt, total, paid. The default
// receipt is one day before the clock.
struct NewOrder {
    std::string number;
    std::vector<Line> lines;
    std::string status = "received";
    bool deleted = false;
    std::int64_t receivedAt = kNow - kDay;
    std::int64_t total = 0;
    std::int64_t paid = 0;
};

// The id is not set here but read back from the inserted row, so two customers with the same name
// can still be told apart.
std::string addCustomer(sql::Connection& c, const std::string& name = "Ada")
{
    db::CustomersCompanion cu;
    cu.name = name;
    cu.phone = std::string("2348000000000");
    return c.insertReturning(cu).id;
}

// By default the package is open and the clock falls inside it, so a test sets only what it is
// about.
struct NewPackage {
    PackageContents contents;
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
    std::int64_t startsAt = kNow - 10 * kDay;
    std::int64_t endsAt = kNow + 20 * kDay;
    std::optional<std::string> orderId = none;
    bool closed = false;
    std::optional<std::string> replacesId = none;
    std::string name = "Family";
    std::optional<std::string> rawContents = none; // stored as is instead of contents
    bool deleted = false;
};

// Returns the stored row, which loadCustomerPackageView takes as its input. Closing and deletion
// are both dated one day before the clock, whatever the start is.
db::CustomerPackage addPackage(sql::Connection& c, const std::string& customerId, const NewPackage& p)
{
    auto set = db::CustomerPackagesCompanion::insert(customerId, p.name, 5000, sql::DateTime::fromSeconds(p.startsAt),
                                                     sql::DateTime::fromSeconds(p.endsAt),
                                                     p.rawContents.value_or(encodePackageContents(p.contents)));
    set.pickups = p.pickups;
    set.deliveries = p.deliveries;
    set.orderId = p.orderId;
    set.replacesId = p.replacesId;
    if (p.closed)
        set.closedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow - kDay));
    if (p.deleted)
        set.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow - kDay));
    return c.insertReturning(set);
}

// Writes one order and its lines, each line pointing at packageId. Sale orders are stored without
// lines, so the package id passed for them goes nowhere.
std::string addOrder(sql::Connection& c, const std::string& customerId, const std::string& packageId, const NewOrder& o)
{
    auto set = db::OrdersCompanion::insert(o.number, customerId, sql::DateTime::fromSeconds(kNow + kDay), o.total, o.total);
    set.status = o.status;
    set.paid = o.paid;
    set.receivedAt = sql::DateTime::fromSeconds(o.receivedAt);
    if (o.deleted)
        set.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow));
    // The order goes in first because its lines need the id that comes back.
    const std::string orderId = c.insertReturning(set).id;
    int tag = 0;
    for (const auto& l : o.lines) {
        // Tags count up from 1 within the order, as in 0001-1 and 0001-2, so they differ between
        // orders as long as the order numbers do.
        auto item = db::OrderItemsCompanion::insert(orderId, l.itemName, "Wash", l.qty, 0, o.number + "-" + std::to_string(++tag));
        item.garmentTypeId = l.garmentTypeId;
        item.kind = l.kind;
        // Set on each line whatever its kind, so it is left to the code under test to decide which
        // lines count as uses.
        item.customerPackageId = std::optional<std::string>(packageId);
        if (l.deleted)
            item.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow));
        c.insert(item);
    }
    return orderId;
}

// Joins GoogleTest's fixture with the database one, which supplies the run and clock used in the
// tests below.
class PackageBalanceDb : public ::testing::Test, public test::DatabaseFixture {};

// Only order 0001 counts: 10 - 2 - 1 leaves 7 shirts, and 3 - 1 leaves 2 pickups. The deliveries
// stay at 3 because the only one is on a cancelled order.
TEST_F(PackageBalanceDb, OnlyLiveLinesOfLiveOrdersCountAsUses)
{
    const auto view = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const auto pkg = addPackage(c, customer, {{listed({"shirt"}, 10)}, 3, 3});
        addOrder(c, customer, pkg.id, {"0001", {{"shirt", 2}, {"shirt", 1}, {none, 1, "pickup"}}});
        addOrder(c, customer, pkg.id, {"0002", {{"shirt", 4}, {none, 1, "delivery"}}, "cancelled"});
        // A live order whose lines are both deleted: deletion is checked on the line as well as on
        // the order.
        addOrder(c, customer, pkg.id, {"0003", {{"shirt", 4, none, "Shirt", true}, {none, 2, "pickup", "Pickup", true}}});
        addOrder(c, customer, pkg.id, {"0004", {{"shirt", 4}}, "received", true});
        // A line of kind "package" uses nothing, even with a covered garment type and a quantity
        // of 4.
        addOrder(c, customer, pkg.id, {"0005", {{"shirt", 4, "package", "Family"}}});
        return loadCustomerPackageView(c, pkg);
    });
    EXPECT_EQ(view.left, (Counts{7}));
    EXPECT_EQ(view.pickupsLeft, 2);
    EXPECT_EQ(view.deliveriesLeft, 3);
}

// Both packages have the contents of the permutation test above, and each gets one shirt and one
// pair of trousers.
TEST_F(PackageBalanceDb, StoredLinesGiveTheSameBalanceWhicheverOrderTheyWereWritten)
{
    const auto lefts = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const PackageContents contents = {listed({"shirt", "trousers"}, 1), listed({"shirt"}, 1)};
        const auto first = addPackage(c, customer, {contents});
        const auto second = addPackage(c, customer, {contents});
        // Trousers are stored first here and last for the second package, whose uses are also
        // split over two orders. Charged in stored order, this package would come to 0 and 0
        // instead of -1 and 1.
        addOrder(c, customer, first.id, {"0001", {{"trousers", 1, none, "Trousers"}, {"shirt", 1}}});
        addOrder(c, customer, second.id, {"0002", {{"shirt", 1}}});
        addOrder(c, customer, second.id, {"0003", {{"trousers", 1, none, "Trousers"}}});
        return std::vector<Counts>{loadCustomerPackageView(c, first).left, loadCustomerPackageView(c, second).left};
    });
    EXPECT_EQ(lefts[0], (Counts{-1, 1}));
    EXPECT_EQ(lefts[1], (Counts{-1, 1}));
}

// Owed is total minus paid and never below 0: 5000 - 1500 gives 3500, while 5000 - 6000 gives 0. A
// cancelled sale owes nothing but still lends its number to the label.
TEST_F(PackageBalanceDb, SaleOrderGivesTheNumberAndWhatIsStillOwed)
{
    struct Case {
        const char* name;
        std::optional<NewOrder> saleOrder; // none: sold without an order
        // Gives the package an order id that no order has; it must then read like a package sold
        // without an order.
        bool orderMissing;
        std::optional<std::string> number;
        std::int64_t owed;
        std::string label;
    };
    const std::vector<Case> cases = {
        {"part paid", NewOrder{"0040", {}, "received", false, kNow, 5000, 1500}, false, "0040", 3500, "Family #0040 (26 Nov)"},
        {"overpaid owes nothing", NewOrder{"0041", {}, "received", false, kNow, 5000, 6000}, false, "0041", 0, "Family #0041 (26 Nov)"},
        {"cancelled sale", NewOrder{"0042", {}, "cancelled", false, kNow, 5000, 0}, false, "0042", 0, "Family #0042 (26 Nov)"},
        {"sale order gone", none, true, none, 0, "Family (26 Nov)"},
        {"no sale order", none, false, none, 0, "Family (26 Nov)"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto view = run([tc](sql::Connection& c) {
            const auto customer = addCustomer(c);
            NewPackage p{{listed({"shirt"}, 1)}};
            // The sale order is stored before the package because the package carries its id.
            if (tc.saleOrder)
                p.orderId = addOrder(c, customer, "", *tc.saleOrder);
            if (tc.orderMissing)
                p.orderId = std::string("no-such-order");
            return loadCustomerPackageView(c, addPackage(c, customer, p));
        });
        EXPECT_EQ(view.saleOrderNumber, tc.number);
        EXPECT_EQ(view.owedOnSale, tc.owed);
        EXPECT_EQ(view.label(clock), tc.label);
    }
}

// Replaced needs two things: the package is closed, and at least one package naming it in
// replacesId is not closed. Otherwise a closed package is cancelled.
TEST_F(PackageBalanceDb, ClosedPackageIsReplacedWhileAnyPackageReplacingItStillStands)
{
    struct Case {
        const char* name;
        bool closed;
        std::vector<bool> replacersClosed; // in the order they are stored
        PackageState state;
    };
    // The mixed pair is stored in both orders, so looking only at the first or only at the last
    // replacer would fail one of the two cases.
    const std::vector<Case> cases = {
        {"closed, nothing replaces it", true, {}, PackageState::cancelled},
        {"replacer open", true, {false}, PackageState::replaced},
        {"replacer closed too", true, {true}, PackageState::cancelled},
        {"closed replacer stored first", true, {true, false}, PackageState::replaced},
        {"open replacer stored first", true, {false, true}, PackageState::replaced},
        {"not closed: a replacer changes nothing", false, {false}, PackageState::active},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto view = run([tc](sql::Connection& c) {
            const auto customer = addCustomer(c);
            NewPackage old{{listed({"shirt"}, 3)}};
            old.closed = tc.closed;
            // Stored before its replacers, which need its id.
            const auto oldRow = addPackage(c, customer, old);
            for (bool closed : tc.replacersClosed) {
                NewPackage newer{{listed({"shirt"}, 3)}};
                newer.closed = closed;
                newer.replacesId = oldRow.id;
                addPackage(c, customer, newer);
            }
            return loadCustomerPackageView(c, oldRow);
        });
        EXPECT_EQ(packageStateName(view.state(clock)), packageStateName(tc.state));
    }
}

TEST_F(PackageBalanceDb, DamagedContentsAndServicesReadAsEmpty)
{
    const auto views = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        NewPackage damaged{{}};
        // The first entry is well formed and only the second has a text for its count, yet the
        // whole list must read as empty: no part of a damaged list is kept.
        damaged.rawContents = "[{\"items\":[\"shirt\"],\"count\":3},{\"count\":\"x\"}]";
        // Same damaged contents plus one pickup, to show that the other counts survive.
        NewPackage withPickups = damaged;
        withPickups.pickups = 1;
        const auto a = addPackage(c, customer, damaged);
        const auto b = addPackage(c, customer, withPickups);
        // NewPackage has no field for services, so the column is written directly. The row in a
        // predates this update, which is why it is selected again before its view is loaded.
        c.execute("UPDATE customer_packages SET services = ? WHERE id = ?", {std::string("{not a list"), a.id});
        addOrder(c, customer, a.id, {"0001", {{"shirt", 1}}});
        return std::vector<CustomerPackageView>{
            loadCustomerPackageView(c, c.selectOne<db::CustomerPackage>("WHERE id = ?", {a.id}).value()),
            loadCustomerPackageView(c, b)};
    });
    // The stored shirt line finds no entry to charge, so left stays empty rather than going below
    // 0.
    EXPECT_TRUE(views[0].allowances.empty());
    EXPECT_TRUE(views[0].left.empty());
    EXPECT_TRUE(views[0].services.empty());
    // Without entries, the state rests on pickups and deliveries alone: none makes the first
    // package used up, one keeps the second active.
    EXPECT_EQ(packageStateName(views[0].state(clock)), packageStateName(PackageState::usedUp));
    EXPECT_EQ(packageStateName(views[1].state(clock)), packageStateName(PackageState::active));
    EXPECT_EQ(views[1].leftSummary(names), "1 pickup");
}

// Covers two lists of the same customer: all packages by start with the newest first, and the
// active ones with the oldest first.
TEST_F(PackageBalanceDb, CustomerListsNewestFirstAndActiveOldestFirst)
{
    struct Result {
        std::vector<std::string> all;
        std::vector<std::string> active;
    };
    const auto result = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const auto other = addCustomer(c, "Bola");
        // Each package holds 2 shirts and differs only in name and start, unless changed
        // afterwards.
        auto named = [](std::string name, std::int64_t startsAt) {
            NewPackage p{{listed({"shirt"}, 2)}};
            p.name = std::move(name);
            p.startsAt = startsAt;
            return p;
        };
        addPackage(c, customer, named("Oldest", kNow - 30 * kDay));
        const auto used = addPackage(c, customer, named("Used", kNow - 20 * kDay));
        // Takes both shirts, 2 - 2 = 0, so the package is used up and drops out of the active list
        // only.
        addOrder(c, customer, used.id, {"0001", {{"shirt", 2}}});
        auto ended = named("Ended", kNow - 40 * kDay);
        // An end equal to the clock is already over. This package also has the earliest start but
        // is stored third, so storage order cannot pass for the right order.
        ended.endsAt = kNow;
        addPackage(c, customer, ended);
        auto closed = named("Closed", kNow - 5 * kDay);
        closed.closed = true;
        addPackage(c, customer, closed);
        addPackage(c, customer, named("Newest", kNow - kDay));
        auto removed = named("Removed", kNow - 2 * kDay);
        // Would come second in the full list by its start, but deleted packages belong in neither
        // list.
        removed.deleted = true;
        addPackage(c, customer, removed);
        addPackage(c, other, named("Someone else's", kNow - 3 * kDay));

        Result r;
        for (const auto& v : loadCustomerPackageViews(c, customer))
            r.all.push_back(v.name);
        for (const auto& v : activeCustomerPackages(c, customer))
            r.active.push_back(v.name);
        return r;
    });
    // By days before the clock this is 1, 5, 20, 30 and 40. Closed, used-up and ended packages
    // stay in the full list.
    EXPECT_EQ(result.all, (Ids{"Newest", "Closed", "Used", "Oldest", "Ended"}));
    EXPECT_EQ(result.active, (Ids{"Oldest", "Newest"}));
}

// The call is given no time, so a changed result can only come from the clock behind the
// connection.
TEST_F(PackageBalanceDb, ActivePackagesFollowTheConnectionsClock)
{
    const std::string customer = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        NewPackage p{{listed({"shirt"}, 2)}};
        p.endsAt = kNow + kDay;
        addPackage(c, customer, p);
        return customer;
    });
    // Asks the database again at each call, so nothing is remembered from before the clock moved.
    auto activeCount = [&] { return run([customer](sql::Connection& c) { return activeCustomerPackages(c, customer).size(); }); };
    EXPECT_EQ(activeCount(), 1u);
    // Stops one second short of the end; the next step lands exactly on it.
    clock.advance(kDay * 1000 - 1000);
    EXPECT_EQ(activeCount(), 1u);
    clock.advance(1000);
    EXPECT_EQ(activeCount(), 0u) << "ends_at is the first instant it can no longer be used";
}

// Cancelled orders, deleted lines and the line that sold the package must not appear, which leaves
// three of the five orders.
TEST_F(PackageBalanceDb, UsageGathersEachOrdersUsesInOneText)
{
    const auto usage = run([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const auto pkg = addPackage(c, customer, {{listed({"shirt"}, 10), anyItem(10)}, 5, 5});
        NewOrder late{"0003", {{"trousers", 1, none, "Trousers"}, {none, 2, "delivery", "Delivery"}}};
        late.receivedAt = kNow - kDay;
        // The two shirt lines are apart and must be added up, 2 + 1 = 3, at the place of the first
        // one. The deleted line of 5 shirts must not be added.
        NewOrder early{"0001",
                        {{"shirt", 2}, {none, 1, "pickup", "Pickup"}, {"shirt", 1}, {"coat", 1, none, "Coat"},
                         {none, 1, "delivery", "Delivery"}, {"shirt", 5, none, "Shirt", true}}};
        early.receivedAt = kNow - 3 * kDay;
        NewOrder cancelled{"0002", {{"shirt", 1}}, "cancelled"};
        cancelled.receivedAt = kNow - 2 * kDay;
        NewOrder sale{"0000", {{none, 1, "package", "Family"}}};
        sale.receivedAt = kNow - 4 * kDay;
        // The orders are stored out of time order, 0003 before 0001, so the sorting has to come
        // from the time of receipt.
        addOrder(c, customer, pkg.id, late);
        addOrder(c, customer, pkg.id, cancelled);
        addOrder(c, customer, pkg.id, sale);
        const auto earlyId = addOrder(c, customer, pkg.id, early);
        // Received in the same second as 0003 but stored after it.
        NewOrder sameSecond{"0004", {{"coat", 2, none, "Coat"}}};
        sameSecond.receivedAt = late.receivedAt;
        addOrder(c, customer, pkg.id, sameSecond);
        auto usage = loadPackageUsage(c, pkg.id);
        // An ASSERT macro returns without a value, so it cannot be used in a lambda that returns
        // one. The if keeps front() from being called on an empty list.
        EXPECT_FALSE(usage.empty());
        if (!usage.empty()) {
            EXPECT_EQ(usage.front().orderId, earlyId);
        }
        return usage;
    });
    // An ASSERT, because the lines below index into the list.
    ASSERT_EQ(usage.size(), 3u);
    EXPECT_EQ(usage[0].orderNumber, "0001");
    EXPECT_EQ(usage[0].receivedAt.seconds(), kNow - 3 * kDay);
    EXPECT_EQ(usage[0].text, "3 Shirt, 1 pickup, 1 Coat, 1 delivery");
    EXPECT_EQ(usage[1].orderNumber, "0003");
    EXPECT_EQ(usage[1].text, "1 Trousers, 2 deliveries");
    EXPECT_EQ(usage[2].orderNumber, "0004") << "orders of the same second in the order they were stored";
    EXPECT_EQ(usage[2].text, "2 Coat");
}

// ---------------------------------------------------------------------------------------------
// Providers

class PackageProvidersTest : public ::testing::Test, public test::AppFixture {};

// Listens once, waits for the first value, then adds an order and expects a new value without
// asking again.
TEST_F(PackageProvidersTest, HistoryIsDeliveredAgainAfterALineDrawsOnThePackage)
{
    const auto ids = query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        const auto customer = addCustomer(c);
        const auto pkg = addPackage(c, customer, {{listed({"shirt"}, 5)}});
        return std::pair{customer, pkg.id};
    });
    const std::string customer = ids.first;
    const std::string pkgId = ids.second;
    // Collects each value the listener is given, so both the count and the latest one can be
    // checked.
    std::vector<CustomerPackageHistoryValue> seen;
    // The result has to be kept: it holds the listener open, and letting go of it ends the watch.
    auto sub = container.listen<CustomerPackageHistoryValue>(
        customerPackageHistoryProvider(customer), [&](const CustomerPackageHistoryValue& v) { seen.push_back(v); });
    // Nothing has been pumped since the listener was added, so the first result cannot have
    // arrived yet.
    EXPECT_TRUE(container.read(customerPackageHistoryProvider(customer)).isLoading());
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() == 1; }));
    ASSERT_TRUE(seen[0].hasValue());
    ASSERT_EQ(seen[0].value().size(), 1u);
    EXPECT_EQ(seen[0].value()[0].view.left, (Counts{5}));
    EXPECT_TRUE(seen[0].value()[0].usage.empty());

    query<int>([customer, pkgId](sql::Connection& c) {
        addOrder(c, customer, pkgId, {"0001", {{"shirt", 2}}});
        return 0;
    });
    // At least two, not exactly two: the order and its line are separate inserts, so more than one
    // delivery is accepted and the latest is checked.
    ASSERT_TRUE(test::pumpUntil([&] { return seen.size() >= 2; }));
    const auto& latest = seen.back();
    ASSERT_TRUE(latest.hasValue());
    ASSERT_EQ(latest.value().size(), 1u);
    // 5 - 2 = 3, and the same two shirts show up as the package's only usage text.
    EXPECT_EQ(latest.value()[0].view.left, (Counts{3}));
    ASSERT_EQ(latest.value()[0].usage.size(), 1u);
    EXPECT_EQ(latest.value()[0].usage[0].text, "2 Shirt");
}

// Each customer has a provider of their own, which lives as long as somebody listens to it.
TEST_F(PackageProvidersTest, EachCustomersHistoryQueriesOnlyWhileWatched)
{
    const auto customers = query<std::pair<std::string, std::string>>([](sql::Connection& c) {
        // Both customers are called Ada; only their generated ids tell the two providers apart.
        return std::pair{addCustomer(c), addCustomer(c)};
    });
    // Kept as references because exists is asked with their addresses, and a copy would have a
    // different one.
    const auto& first = customerPackageHistoryProvider(customers.first);
    const auto& second = customerPackageHistoryProvider(customers.second);
    // The callbacks do nothing; the returned handles matter, since they keep the providers in the
    // container.
    auto watchFirst = container.listen<CustomerPackageHistoryValue>(first, [](const CustomerPackageHistoryValue&) {});
    auto watchSecond = container.listen<CustomerPackageHistoryValue>(second, [](const CustomerPackageHistoryValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(first).hasValue() && container.read(second).hasValue(); }));

    // Drops the only listener of the first provider and leaves the second one alone.
    watchFirst.reset();
    EXPECT_FALSE(container.exists(&first)) << "a customer nobody shows keeps no query";
    EXPECT_TRUE(container.exists(&second)) << "another customer's stays";
    EXPECT_TRUE(container.read(second).hasValue());

    // Listening again must start from loading, not from the value known before, which shows that
    // the old state was really dropped.
    watchFirst = container.listen<CustomerPackageHistoryValue>(first, [](const CustomerPackageHistoryValue&) {});
    EXPECT_TRUE(container.read(first).isLoading()) << "made afresh at the next watch";
    ASSERT_TRUE(test::pumpUntil([&] { return container.read(first).hasValue(); }));
}

// A failing query must end up in the value as an error rather than leave it loading for good.
TEST_F(PackageProvidersTest, DatabaseErrorPutsTheHistoryInItsErrorState)
{
    query<int>([](sql::Connection& c) {
        // Renaming the table makes any query on customer_packages fail. No customer c1 is needed,
        // since the failure does not depend on the rows.
        c.execute("ALTER TABLE customer_packages RENAME TO customer_packages_gone");
        return 0;
    });
    // Waits for loading to end either way, so a wrong success fails at the next line and not as a
    // timeout.
    ASSERT_TRUE(test::pumpUntil([&] { return !container.read(customerPackageHistoryProvider("c1")).isLoading(); }));
    EXPECT_TRUE(container.read(customerPackageHistoryProvider("c1")).hasError());
}

// Only the exact text "true" turns packages on: another case, a leading space, "1" and a missing
// key all mean off.
TEST_F(PackageProvidersTest, PackagesAreEnabledOnlyByTheExactText)
{
    EXPECT_FALSE(container.read(packagesEnabledProvider)) << "off while the settings load";
    const auto& settings = container.read(shell::settingsProvider);
    (void)settings;
    struct Case {
        // none removes the key from the settings instead of writing a text.
        std::optional<std::string> text;
        bool enabled;
    };
    // "true" comes a second time after "false" to show that the switch can go back on, and it
    // leaves a key in place for the last case to delete.
    const std::vector<Case> cases = {{"true", true}, {"TRUE", false}, {"1", false}, {" true", false},
                                     {"false", false}, {"true", true}, {none, false}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text.value_or("(no key)"));
        query<int>([tc](sql::Connection& c) {
            if (tc.text)
                db::writeSetting(c, "packages_enabled", *tc.text);
            else
                c.write("DELETE FROM settings WHERE key = ?", {std::string("packages_enabled")}, {"settings"});
            return 0;
        });
        // The write reaches the provider later, so the test waits until the loaded settings show
        // this case's text, or no key at all. Reading earlier could check the previous case's
        // value.
        ASSERT_TRUE(test::pumpUntil([&] {
            const auto& v = container.read(shell::settingsProvider);
            // Guards the value() call below while the settings are not loaded.
            if (!v.hasValue())
                return false;
            const auto it = v.value().find("packages_enabled");
            return tc.text ? it != v.value().end() && it->second == *tc.text : it == v.value().end();
        }));
        EXPECT_EQ(container.read(packagesEnabledProvider), tc.enabled);
    }
}

} // namespace
