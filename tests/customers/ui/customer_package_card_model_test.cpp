/*
 * Checks how a sold package turns into the texts and numbers of its card, with no widget and no
 * database query. A test describes a package in the short Package form, viewOf() expands it to the
 * view the app would read, and model() passes that to buildPackageCardModel() with fixed names,
 * statuses and clock. The dates in the expected texts all follow from kNow, and the money texts
 * from the currency set in SetUp.
 */
#include "customers/ui/customer_package_card_model.h"

#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vp::customers::ui {
// The test library finds this through the row's namespace, so it has to stand here. A failed
// comparison then prints a row as "Shirt: 5/1/4": included, used, left.
void PrintTo(const PackageTableRow& r, std::ostream* os)
{
    *os << r.label << ": " << r.included << "/" << r.used << "/" << r.left;
}
} // namespace vp::customers::ui

namespace {

using namespace vp;
using namespace vp::customers;
using namespace vp::customers::ui;
using Ids = std::vector<std::string>;
using Counts = std::vector<std::int64_t>;

constexpr std::nullopt_t none = std::nullopt;
// In seconds, like kNow; the fixture's clock counts milliseconds, which is why kNow divides by
// 1000.
constexpr std::int64_t kDay = 86'400;
// 6 Dec 2025 in the tests' time zone.
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

// The carried pieces come on top of the count: a count of 3 with 2 carried makes 5 included.
PackageAllowance listed(Ids items, std::int64_t count, std::int64_t carried = 0)
{
    PackageAllowance entry;
    entry.items = std::move(items);
    entry.count = count;
    entry.carried = carried;
    return entry;
}

// Leaves items empty and sets any; the ids in except are the ones the entry does not cover.
PackageAllowance anyItem(std::int64_t count, Ids except = {})
{
    PackageAllowance entry;
    entry.count = count;
    entry.any = true;
    entry.except = std::move(except);
    return entry;
}

// The two maps are read together. The shirt has no status, so it counts as live, and "nameless"
// has a status but no name, which leads to the plain word "Item".
const GarmentTypeNames names = {{"shirt", "Shirt"}, {"coat", "Coat"}, {"tie", "Tie"}, {"scarf", "Scarf"}};
const GarmentTypeNames statuses = {{"coat", "hidden"}, {"tie", "removed from price list"},
                                   {"scarf", "removed from price list"}, {"nameless", "removed from price list"}};

// Both cancelled and replaced give the row a closing time; replaced also sets the view's own flag,
// and that decides the word on the card.
enum class Closed { no, cancelled, replaced };

// Cases fill this by position as well as by name, so moving a field changes what they mean. left
// runs parallel to contents, with one number for each entry.
struct Package {
    PackageContents contents{};
    Counts left{};
    std::int64_t endsAt = kNow + 20 * kDay; // last day 25 Dec
    Closed closed = Closed::no;
    std::int64_t pickups = 0;
    std::int64_t pickupsLeft = 0;
    std::int64_t deliveries = 0;
    std::int64_t deliveriesLeft = 0;
    std::optional<std::string> number = "0012";
    std::int64_t owed = 0;
};

CustomerPackageView viewOf(const Package& p)
{
    CustomerPackageView v;
    v.id = "pkg";
    v.name = "Family";
    v.price = 5000;
    v.startsAt = sql::DateTime::fromSeconds(kNow - 10 * kDay); // 26 Nov
    v.endsAt = sql::DateTime::fromSeconds(p.endsAt);
    v.allowances = p.contents;
    v.left = p.left;
    v.pickups = p.pickups;
    v.pickupsLeft = p.pickupsLeft;
    v.deliveries = p.deliveries;
    v.deliveriesLeft = p.deliveriesLeft;
    v.saleOrderNumber = p.number;
    v.owedOnSale = p.owed;
    v.replaced = p.closed == Closed::replaced;
    db::CustomerPackage row;
    row.id = v.id;
    // An order id goes in exactly when there is a number. A test that wants the id without the
    // number has to clear the number afterwards.
    if (p.number)
        row.orderId = std::string("sale-order");
    if (p.closed != Closed::no)
        row.closedAt = sql::DateTime::fromSeconds(kNow - kDay);
    v.row = row;
    return v;
}

class PackageCardModel : public ::testing::Test {
protected:
    void SetUp() override { shell::setCurrentCurrency(shell::findCurrency("NGN")); }

    CustomerPackageCardModel model(const Package& p, bool canManage = true, std::vector<PackageUsage> usage = {})
    {
        // Builds from the fixture's stopped clock, so whether a package has ended does not depend
        // on the day the tests run.
        return buildPackageCardModel(viewOf(p), usage, names, statuses, canManage, clock);
    }

    test::KeepCurrencyAndCountry keep;
    ManualClock clock{test::DatabaseFixture::kDefaultNowMs};
};

TEST_F(PackageCardModel, TitleAndSubtitleFollowTheState)
{
    struct Case {
        const char* name;
        Package package;
        std::string title;
        std::string word;
        PackageStateTone tone;
        std::optional<std::string> owed;
        std::string ending;
        bool expanded;
    };
    const PackageContents shirts = {listed({"shirt"}, 5)};
    // A closed package shows its closing word even with pieces and days left, and "Ended" wins
    // over the 2 pieces still there. The date shown is the last full day before the end: an end at
    // kNow minus 2 days falls on 4 Dec and reads "ended 3 Dec", just as 26 Dec reads "until 25
    // Dec".
    const std::vector<Case> cases = {
        {"active", {shirts, {3}}, "Family #0012 · bought 26 Nov", "Active", PackageStateTone::primary, none,
         " · until 25 Dec", true},
        {"active with money owed on the sale", {.contents = shirts, .left = {3}, .owed = 3500},
         "Family #0012 · bought 26 Nov", "Active", PackageStateTone::primary, " · ₦3,500 owed", " · until 25 Dec", true},
        {"used up before its end", {shirts, {0}}, "Family #0012 · bought 26 Nov", "Used up", PackageStateTone::error,
         none, "", false},
        {"ended", {shirts, {2}, kNow - 2 * kDay}, "Family #0012 · bought 26 Nov", "Ended", PackageStateTone::error,
         none, " · ended 3 Dec", false},
        {"cancelled", {shirts, {2}, kNow + 20 * kDay, Closed::cancelled}, "Family #0012 · bought 26 Nov", "Cancelled",
         PackageStateTone::muted, none, "", false},
        {"replaced", {shirts, {2}, kNow + 20 * kDay, Closed::replaced}, "Family #0012 · bought 26 Nov", "Replaced",
         PackageStateTone::muted, none, "", false},
        {"sold without an order", {.contents = shirts, .left = {3}, .number = none}, "Family · bought 26 Nov", "Active",
         PackageStateTone::primary, none, " · until 25 Dec", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = model(c.package);
        EXPECT_EQ(m.title, c.title);
        EXPECT_EQ(m.stateWord, c.word);
        EXPECT_EQ(m.stateTone, c.tone);
        // The separator is part of each text, so the card can put the pieces side by side and
        // leave out an empty one.
        EXPECT_EQ(m.price, " · ₦5,000");
        EXPECT_EQ(m.owed, c.owed);
        EXPECT_EQ(m.ending, c.ending);
        EXPECT_EQ(m.startsExpanded, c.expanded);
    }
}

TEST_F(PackageCardModel, TableShowsIncludedUsedAndLeftNeverBelowZero)
{
    struct Case {
        const char* name;
        Package package;
        std::vector<PackageTableRow> rows;
    };
    // Used is included minus what is left, before the left column is raised to 0: 5 with -2 left
    // gives 7 used and 0 left, and 2 pickups with -1 left give 3 used. With 2 carried pieces, 3 +
    // 2 = 5 are included, and 4 left means 1 used.
    const std::vector<Case> cases = {
        {"an entry overdrawn by 2", {{listed({"shirt"}, 2), listed({"shirt", "coat"}, 5)}, {0, -2}},
         {{"Shirt", 2, 2, 0}, {"Shirt or Coat (hidden)", 5, 7, 0}}},
        {"carried pieces are included", {{listed({"shirt"}, 3, 2)}, {4}}, {{"Shirt", 5, 1, 4}}},
        {"any item and a removed item without a name",
         {{anyItem(10, {"tie"}), listed({"nameless"}, 1)}, {6, 1}},
         {{"Any item except Tie (removed from price list)", 10, 4, 6}, {"Item (removed from price list)", 1, 0, 1}}},
        {"pickups and deliveries, overdrawn pickups",
         {.contents = {listed({"shirt"}, 1)}, .left = {1}, .pickups = 2, .pickupsLeft = -1, .deliveries = 4,
          .deliveriesLeft = 4},
         {{"Shirt", 1, 0, 1}, {"Pickups", 2, 3, 0}, {"Deliveries", 4, 0, 4}}},
        {"no pickups or deliveries give no rows", {{}, {}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model(c.package).rows, c.rows);
    }
}

TEST_F(PackageCardModel, NamesRemovedAndHiddenItemsOnlyWhileTheyCanStillBeUsed)
{
    const std::string tail =
        " no longer on the price list. What is left here can still be used: on New order, look under "
        "\"From packages only\".";
    struct Case {
        const char* name;
        Package package;
        std::string note;
    };
    // Names come from entries with more than 0 left, in the order of the entries, and one name
    // takes "is" where several take "are". An entry for any item adds nothing, even when its
    // exception is a removed item. An ended or cancelled package gives no note, whatever is left.
    const std::vector<Case> cases = {
        {"one hidden item", {{listed({"coat"}, 3)}, {1}}, "Coat is" + tail},
        {"two removed items in running entries", {{listed({"tie"}, 3), listed({"scarf", "shirt"}, 2)}, {1, 2}},
         "Tie, Scarf are" + tail},
        {"an item in an entry with nothing left is not named",
         {{listed({"tie"}, 3), listed({"scarf"}, 2), listed({"shirt"}, 4)}, {0, 1, 4}}, "Scarf is" + tail},
        {"each name once", {{listed({"tie"}, 3), listed({"tie", "shirt"}, 2)}, {1, 1}}, "Tie is" + tail},
        {"a removed item without a name", {{listed({"nameless"}, 3)}, {3}}, "Item is" + tail},
        {"an any-item entry names nothing", {{anyItem(5, {"tie"})}, {5}}, ""},
        {"live items only", {{listed({"shirt"}, 3)}, {3}}, ""},
        {"another entry overdrawn", {{listed({"tie"}, 3), listed({"shirt"}, 1)}, {3, -1}}, "Tie is" + tail},
        {"ended", {{listed({"tie"}, 3)}, {2}, kNow - kDay}, ""},
        {"cancelled", {{listed({"tie"}, 3)}, {2}, kNow + 20 * kDay, Closed::cancelled}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model(c.package).removedItemsNote, c.note);
    }
    // A package with pieces left on one entry is not used up: only a package with nothing above
    // 0 anywhere is, and that one names nothing.
    EXPECT_EQ(model({{listed({"tie"}, 3)}, {0}}).removedItemsNote, "");
}

TEST_F(PackageCardModel, LinksLeadToTheSaleOrderAndTheOrdersThatUsedIt)
{
    // The second use lies 400 days back, on 1 Nov 2024, so its link shows the year; the one from
    // this year does not.
    const std::vector<PackageUsage> usage = {
        {sql::DateTime::fromSeconds(kNow - 5 * kDay), "0020", "order-20", "3 Shirt, 1 pickup"},
        {sql::DateTime::fromSeconds(kNow - 400 * kDay), "0007", "order-7", "1 Coat"},
    };
    const auto m = model({{listed({"shirt"}, 5)}, {2}}, true, usage);
    ASSERT_TRUE(m.soldOn.has_value());
    EXPECT_EQ(*m.soldOn, (PackageOrderLink{"Sold on #0012", "sale-order"}));
    EXPECT_EQ(m.usedOn, (std::vector<PackageOrderLink>{{"#0020 (1 Dec): 3 Shirt, 1 pickup", "order-20"},
                                                      {"#0007 (1 Nov 2024): 1 Coat", "order-7"}}));
    EXPECT_EQ(m.label, "Family #0012 (26 Nov)");

    // No sale order, or one that no longer exists (no number read): no link.
    EXPECT_EQ(model({.contents = {}, .left = {}, .number = none}).soldOn, none);
    // viewOf() filled in both the order id and the number. Only the number is cleared, so the id
    // alone must not produce a link.
    auto gone = viewOf({{listed({"shirt"}, 5)}, {2}});
    gone.saleOrderNumber.reset();
    EXPECT_EQ(buildPackageCardModel(gone, {}, names, statuses, true, clock).soldOn, none);
    EXPECT_TRUE(model({{listed({"shirt"}, 5)}, {2}}).usedOn.empty());
}

TEST_F(PackageCardModel, CancelIsOfferedOnlyToManagersOnAnActivePackage)
{
    struct Case {
        const char* name;
        Package package;
        bool canManage;
        bool offered;
    };
    const PackageContents shirts = {listed({"shirt"}, 5)};
    // The ended case ends exactly at kNow, which fixes the boundary: the end itself no longer
    // belongs to the package. The cancelled one still has pieces and a day to go, so its closing
    // alone withdraws the offer.
    const std::vector<Case> cases = {
        {"manager, active", {shirts, {3}}, true, true},
        {"cashier, active", {shirts, {3}}, false, false},
        {"manager, used up", {shirts, {0}}, true, false},
        {"manager, ended", {shirts, {3}, kNow}, true, false},
        {"manager, cancelled", {shirts, {3}, kNow + kDay, Closed::cancelled}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(model(c.package, c.canManage).offersCancel, c.offered);
    }
}

TEST_F(PackageCardModel, CountsTooLargeToSubtractShowWithoutWrapping)
{
    // Used would be the largest 64-bit number plus 5, which does not fit; the model has to stop at
    // the largest number instead of wrapping to a negative one.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    const auto m = model({{listed({"shirt"}, big)}, {-5}});
    ASSERT_EQ(m.rows.size(), 1u);
    EXPECT_EQ(m.rows[0].included, big);
    EXPECT_EQ(m.rows[0].used, big);
    EXPECT_EQ(m.rows[0].left, 0);
}

} // namespace
