/*
 * Checks how a merged package is taken apart again: which lines return to the older package, how a
 * line is divided, and what the two package rows and the log hold afterwards. Cases write a
 * customer, packages, orders and lines, run the repair, and compare the rows read back. Most open
 * a database of their own, so that one case's rows can't reach the next. Ids of added lines are
 * computed from the original line and the older package, which lets the tests predict them and
 * lets two devices arrive at the same rows. The last test replaces fixed expectations with rules
 * checked over generated shops.
 */
#include "customers/merged_package_repair.h"

#include "customers/derived_id.h"
#include "customers/merged_pairs.h"
#include "customers/merged_package_repair_reads.h"
#include "customers/package_contents.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "shell/tag_range.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vp;
using namespace vp::test::merged;
using customers::derivedId;
using customers::repairMergedPackages;
using customers::splitMergedPackage;
using sql::Connection;

// Short name for an empty optional, used both to fill optional fields and to compare against them.
constexpr std::nullopt_t none = std::nullopt;

// One line as the test reads it back.
struct LineState {
    std::string id;
    std::string package;
    std::int64_t qty = 0;
    std::string tag;
    friend bool operator==(const LineState&, const LineState&) = default;
    // Orders by id alone, while equality compares the four fields. Ids are unique in the table, so
    // sorting two lists this way lines up the same rows and leaves differences to the equality
    // check.
    friend bool operator<(const LineState& a, const LineState& b) { return a.id < b.id; }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineState. Without it a failed comparison would not print readable lines.
void PrintTo(const LineState& l, std::ostream* os)
{
    *os << "{" << l.id << " on " << l.package << ": " << l.qty << " \"" << l.tag << "\"}";
}

// Removed lines are left out, and a line without a package reads as an empty package id. The
// result is ordered by id, which some tests rely on to compare without sorting it again.
std::vector<LineState> liveLines(Connection& c)
{
    std::vector<LineState> out;
    for (const auto& item : c.select<db::OrderItem>("WHERE deleted_at IS NULL ORDER BY id"))
        out.push_back({item.id, item.customerPackageId.value_or(""), item.qty, item.tagNo});
    return out;
}

// Looks the row up by id with no condition on removal, so a removed package can be read too. If
// there is no row, value() throws and the test fails.
db::CustomerPackage packageRow(Connection& c, const std::string& id)
{
    return c.selectOne<db::CustomerPackage>("WHERE id = ?", {id}).value();
}

// The line a split adds for the older package "pkg-o".
std::string split(const std::string& lineId, const std::string& older = "pkg-o")
{
    // For line "l2" the hashed text is "l2/pkg-o". The resulting id has no relation to the order
    // of the line ids, which is why expected lists holding one are sorted before comparing.
    return derivedId(lineId + "/" + older);
}

const std::string kCustomer = "cu-1";

// The older package of most cases: bought 40 days ago, closed by the merge.
SoldPackage older(SoldPackage p = {})
{
    // Only the id keeps what the case passed. Customer and start are overwritten, so a startsAt
    // given to this helper has no effect.
    p.id = p.id.empty() ? "pkg-o" : p.id;
    p.customerId = kCustomer;
    p.startsAt = kNow - 40 * kDay;
    return p;
}

// The newer package that absorbed it, bought 10 days ago.
SoldPackage newer(SoldPackage p)
{
    // Unlike in older(), a startsAt from the case is kept here, which lets the tests choose the
    // order in which candidates are taken.
    p.id = p.id.empty() ? "pkg-p" : p.id;
    p.customerId = kCustomer;
    return p;
}

// Orders 0001, 0002, ... received one day after the other.
std::string order(Connection& c, int n, const std::string& status = "received")
{
    // The number is padded to four digits, so 1 gives "0001" and the order id "ord-0001". Order 1
    // is received 9 days ago and order 2 is received 8 days ago, so a higher number means a later
    // order. A number of more than four digits would make the padding length wrap around.
    std::string number = std::to_string(n);
    number.insert(0, 4 - number.size(), '0');
    return addOrder(c, "ord-" + number, kCustomer, number, kNow - (10 - n) * kDay, status);
}

Line shirts(std::string id, std::string orderId, std::int64_t qty, std::string tag, std::string garment = "shirt")
{
    // The line lands on "pkg-p". Tests with other package ids overwrite packageId before they add
    // it.
    return Line{.id = std::move(id), .orderId = std::move(orderId), .garmentTypeId = std::move(garment), .qty = qty,
                .tagNo = std::move(tag), .packageId = "pkg-p"};
}

Line trips(std::string id, std::string orderId, std::string kind, std::int64_t qty, std::string package = "pkg-p")
{
    // Trip lines have no garment and an empty tag, so splitting one divides only the quantity.
    return Line{.id = std::move(id), .orderId = std::move(orderId), .garmentTypeId = none, .qty = qty, .tagNo = "",
                .kind = std::move(kind), .packageId = std::move(package)};
}

class MergedPackageRepair : public ::testing::Test, public test::DatabaseFixture {
protected:
    MergedPackageRepair()
    {
        // Fills only the database of this fixture. Cases that open their own DatabaseFixture start
        // without a customer and add one themselves.
        run([](Connection& c) { addCustomer(c, kCustomer); });
    }
};

// ---------------------------------------------------------------------------------------------
// What one split gives back

TEST_F(MergedPackageRepair, GivesTheCarriedPiecesBackWithTheLinesThatUsedThem)
{
    // The contents and trip counts are those the newer package has left after the split. Trip
    // counts that a case leaves out are expected to be 0.
    struct Case {
        const char* name;
        std::function<void(Connection&)> rows;
        std::vector<LineState> lines; // every live line afterwards
        std::string newerContents;
        std::int64_t newerPickups = 0;
        std::int64_t newerDeliveries = 0;
    };
    // For an entry with carried pieces, what goes back is the quantity used minus the entry's own
    // count, taken from the oldest order on. In the first case 2 + 4 + 3 = 9 shirts are used and 5
    // are the package's own, so 4 go back, although carried says 3.
    const std::vector<Case> cases = {
        {"lines of 2, 4 and 3 shirts give back 4: one whole, one split, one kept",
         [](Connection& c) {
             addMergedPair(c, older({.contents = {listed({"shirt"}, 4)}}),
                           newer({.contents = {listed({"shirt"}, 5, 3)}}));
             // Of the 4 pieces to return, this line takes 2 and moves whole, keeping its id.
             addLine(c, shirts("l1", order(c, 1), 2, "0001-1 to 2"));
             // The other 2 come from here. The stored line keeps its id and the later pieces 3 to
             // 4, and the added line gets pieces 1 to 2.
             addLine(c, shirts("l2", order(c, 2), 4, "0002-1 to 4"));
             addLine(c, shirts("l3", order(c, 3), 3, "0003-1 to 3"));
         },
         {{"l1", "pkg-o", 2, "0001-1 to 2"},
          {"l2", "pkg-p", 2, "0002-3 to 4"},
          {split("l2"), "pkg-o", 2, "0002-1 to 2"},
          {"l3", "pkg-p", 3, "0003-1 to 3"}},
         R"([{"items":["shirt"],"count":5}])"},
        {"pieces 3 to 6 split by 2: the first two go",
         [](Connection& c) {
             // 4 used minus 2 own leaves 2 to return. The range is cut from its own first number,
             // 3, not from 1.
             addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 2, 2)}}));
             addLine(c, shirts("l1", order(c, 1), 4, "0001-3 to 6"));
         },
         {{"l1", "pkg-p", 2, "0001-5 to 6"}, {split("l1"), "pkg-o", 2, "0001-3 to 4"}},
         R"([{"items":["shirt"],"count":2}])"},
        {"pieces 3 to 4 split by 1 give two single pieces",
         [](Connection& c) {
             // A part with a single piece is written without a range, "0001-3" rather than "0001-3
             // to 3".
             addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 1, 1)}}));
             addLine(c, shirts("l1", order(c, 1), 2, "0001-3 to 4"));
         },
         {{"l1", "pkg-p", 1, "0001-4"}, {split("l1"), "pkg-o", 1, "0001-3"}},
         R"([{"items":["shirt"],"count":1}])"},
        {"a tag without a range stays on both parts",
         [](Connection& c) {
             // 3 used minus 1 own returns 2. The text holds no piece numbers to divide, so both
             // parts keep it unchanged.
             addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 1, 2)}}));
             addLine(c, shirts("l1", order(c, 1), 3, "blue bag"));
         },
         {{"l1", "pkg-p", 1, "blue bag"}, {split("l1"), "pkg-o", 2, "blue bag"}},
         R"([{"items":["shirt"],"count":1}])"},
        {"an entry that carried nothing moves nothing, even overdrawn",
         [](Connection& c) {
             // Shirts are overdrawn by 2, but their entry carries nothing, so l1 stays. The coat
             // entry carries 1, and 2 used minus 1 own sends one coat back.
             addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 1), listed({"coat"}, 1, 1)}}));
             addLine(c, shirts("l1", order(c, 1), 3, "0001-1 to 3"));
             addLine(c, shirts("l2", order(c, 2), 2, "0002-1 to 2", "coat"));
         },
         {{"l1", "pkg-p", 3, "0001-1 to 3"}, {"l2", "pkg-p", 1, "0002-2"}, {split("l2"), "pkg-o", 1, "0002-1"}},
         R"([{"items":["shirt"],"count":1},{"items":["coat"],"count":1}])"},
        {"removed lines, cancelled orders and the sale line are not uses",
         [](Connection& c) {
             // Only the two shirts of l4 count as used, so 2 - 1 = 1 goes back. Counting the
             // cancelled order's line as well would give 4 - 1 = 3 and move l2.
             addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 1, 1)}}));
             auto removed = shirts("l1", order(c, 1), 2, "0001-1 to 2");
             removed.removed = true;
             addLine(c, removed);
             addLine(c, shirts("l2", order(c, 2, "cancelled"), 2, "0002-1 to 2"));
             addLine(c, trips("l3", order(c, 3), "package", 1));
             addLine(c, shirts("l4", order(c, 4), 2, "0004-1 to 2"));
         },
         {{"l2", "pkg-p", 2, "0002-1 to 2"},
          {"l3", "pkg-p", 1, ""},
          {"l4", "pkg-p", 1, "0004-2"},
          {split("l4"), "pkg-o", 1, "0004-1"}},
         R"([{"items":["shirt"],"count":1}])"},
        {"an any-item entry takes what it covers, not what it leaves out or what has no item",
         [](Connection& c) {
             // Coats are excepted, so only the 3 trousers count against this entry, and 3 - 1 = 2
             // of them go back.
             addMergedPair(c, older(), newer({.contents = {anyItem(1, 2, {"coat"})}}));
             addLine(c, shirts("l1", order(c, 1), 2, "0001-1 to 2", "coat"));
             // A line with neither garment nor kind is not covered even by an any-item entry, so
             // it stays and uses nothing up.
             addLine(c, Line{.id = "l2", .orderId = order(c, 2), .garmentTypeId = none, .qty = 2, .tagNo = "0002-1 to 2",
                             .packageId = "pkg-p"});
             addLine(c, shirts("l3", order(c, 3), 3, "0003-1 to 3", "trousers"));
         },
         {{"l1", "pkg-p", 2, "0001-1 to 2"},
          {"l2", "pkg-p", 2, "0002-1 to 2"},
          {"l3", "pkg-p", 1, "0003-3"},
          {split("l3"), "pkg-o", 2, "0003-1 to 2"}},
         R"([{"items":[],"count":1,"any":true,"except":["coat"]}])"},
        {"pickups: 5 with 3 of the definition's own, 4 used: the oldest pickup goes back",
         [](Connection& c) {
             // The definition says 3 of the 5 pickups are the package's own, so 2 were carried. 4
             // used minus 3 own returns 1, which is exactly the oldest line.
             addDefinition(c, "def-1", 3, 0);
             addMergedPair(c, older(), newer({.pickups = 5, .packageId = "def-1"}));
             addLine(c, trips("l1", order(c, 1), "pickup", 1));
             addLine(c, trips("l2", order(c, 2), "pickup", 1));
             addLine(c, trips("l3", order(c, 3), "pickup", 2));
         },
         {{"l1", "pkg-o", 1, ""}, {"l2", "pkg-p", 1, ""}, {"l3", "pkg-p", 2, ""}},
         "[]", 3},
        {"a removed definition still tells the package's own trips",
         [](Connection& c) {
             // The last argument marks the definition as removed. Its 1 delivery still counts as
             // the package's own, so 3 used minus 1 returns 2 and leaves 1 on the package.
             addDefinition(c, "def-1", 0, 1, true);
             addMergedPair(c, older(), newer({.deliveries = 3, .packageId = "def-1"}));
             addLine(c, trips("l1", order(c, 1), "delivery", 3));
         },
         {{"l1", "pkg-p", 1, ""}, {split("l1"), "pkg-o", 2, ""}},
         "[]", 0, 1},
        {"without a definition the older package's trips left are carried",
         [](Connection& c) {
             // The older package had 2 pickups and used 1, so 1 was carried and 3 - 1 = 2 are the
             // newer one's own. With 3 used, one line goes back.
             addMergedPair(c, older({.pickups = 2}), newer({.pickups = 3}));
             // This pickup is already on the older package. It lowers what was left to carry and
             // is not itself moved.
             addLine(c, trips("l0", order(c, 1), "pickup", 1, "pkg-o"));
             addLine(c, trips("l1", order(c, 2), "pickup", 1));
             addLine(c, trips("l2", order(c, 3), "pickup", 1));
             addLine(c, trips("l3", order(c, 4), "pickup", 1));
         },
         {{"l0", "pkg-o", 1, ""}, {"l1", "pkg-o", 1, ""}, {"l2", "pkg-p", 1, ""}, {"l3", "pkg-p", 1, ""}},
         "[]", 2},
        {"a definition that is missing counts as none",
         [](Connection& c) {
             // With no row for "def-gone", the older package decides: its 1 unused delivery was
             // carried, the newer one's own is 2 - 1 = 1, and one of the 2 used goes back.
             addMergedPair(c, older({.deliveries = 1}), newer({.deliveries = 2, .packageId = "def-gone"}));
             addLine(c, trips("l1", order(c, 1), "delivery", 2));
         },
         {{"l1", "pkg-p", 1, ""}, {split("l1"), "pkg-o", 1, ""}},
         "[]", 0, 1},
        {"an older package overdrawn on pickups carries none",
         [](Connection& c) {
             // 1 pickup minus 2 used would be -1. It counts as 0 carried, so the newer package
             // keeps both its pickups and nothing moves.
             addMergedPair(c, older({.pickups = 1}), newer({.pickups = 2}));
             addLine(c, trips("l0", order(c, 1), "pickup", 2, "pkg-o"));
             addLine(c, trips("l1", order(c, 2), "pickup", 2));
         },
         {{"l0", "pkg-o", 2, ""}, {"l1", "pkg-p", 2, ""}},
         "[]", 2},
        {"lines of one order written in one second go by their first piece, not their row",
         [](Connection& c) {
             // 4 used minus 2 own returns 2, exactly one of the two lines, so the result shows
             // which of them was taken first.
             addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 2, 2)}}));
             const auto o = order(c, 1);
             // This line has the lower id and is written first, but its pieces start at 3. The
             // line with pieces 1 to 2 goes back instead.
             addLine(c, shirts("l-a", o, 2, "0001-3 to 4"));
             addLine(c, shirts("l-b", o, 2, "0001-1 to 2"));
         },
         {{"l-a", "pkg-p", 2, "0001-3 to 4"}, {"l-b", "pkg-o", 2, "0001-1 to 2"}},
         R"([{"items":["shirt"],"count":2}])"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::DatabaseFixture shop;
        // The repair and the reads share one job, so the rows are seen as the pass left them.
        const auto [splits, lines, p] = shop.run([&tc](Connection& c) {
            addCustomer(c, kCustomer);
            tc.rows(c);
            const auto n = repairMergedPackages(c);
            return std::tuple{n, liveLines(c), packageRow(c, "pkg-p")};
        });
        // The pair counts as split even in the cases where no line had to move.
        EXPECT_EQ(splits, 1);
        // The cases list their lines in reading order, so a sorted copy is needed: the place of a
        // derived id can't be seen from the case.
        auto expected = tc.lines;
        std::sort(expected.begin(), expected.end());
        auto actual = lines;
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);
        // Compared as stored text, which also checks that the "carried" key is gone from the
        // written entries.
        EXPECT_EQ(p.contents, tc.newerContents);
        EXPECT_EQ(p.pickups, tc.newerPickups);
        EXPECT_EQ(p.deliveries, tc.newerDeliveries);
        // Clearing this link is what stops the package from being a candidate for the next pass.
        EXPECT_EQ(p.replacesId, none);
        EXPECT_EQ(p.updatedAt, sql::DateTime::fromSeconds(kNow));
    }
}

// Entries are worked through in their stored order, and each one counts only the pieces that the
// entries before it left on the package.
TEST_F(MergedPackageRepair, EntriesThatCoverTheSameItemPlanOnTheLinesTheEarlierOnesLeft)
{
    struct Case {
        const char* name;
        customers::PackageContents contents;
        std::vector<Line> lines;
        std::vector<LineState> expected;
    };
    // In the first case the shirt entry returns 4 - 1 = 3: s1 whole and one piece of s2. That
    // leaves one pair of trousers and one shirt for the any-item entry, which returns 2 - 1 = 1,
    // the older t1. One piece of s2 stays.
    const std::vector<Case> cases = {
        {"a line moved by the first entry is not moved again by the second",
         {listed({"shirt"}, 1, 1), anyItem(1, 2)},
         {shirts("s1", "ord-0001", 2, "0001-1 to 2"), shirts("t1", "ord-0002", 1, "0002-1", "trousers"),
          shirts("s2", "ord-0003", 2, "0003-1 to 2")},
         {{"s1", "pkg-o", 2, "0001-1 to 2"},
          {"t1", "pkg-o", 1, "0002-1"},
          {"s2", "pkg-p", 1, "0003-2"},
          {split("s2"), "pkg-o", 1, "0003-1"}}},
        {"a line split by the first entry is split once, for both",
         {listed({"shirt"}, 2, 1), anyItem(1, 1)},
         {shirts("s1", "ord-0001", 4, "0001-1 to 4")},
         {{"s1", "pkg-p", 1, "0001-4"}, {split("s1"), "pkg-o", 3, "0001-1 to 3"}}},
        {"the rest of a split line moves whole for a later entry",
         {listed({"shirt"}, 2, 1), anyItem(0, 1)},
         {shirts("s1", "ord-0001", 4, "0001-1 to 4")},
         {{"s1", "pkg-o", 4, "0001-1 to 4"}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::DatabaseFixture shop;
        const auto [splits, lines] = shop.run([&tc](Connection& c) {
            addCustomer(c, kCustomer);
            addMergedPair(c, older(), newer({.contents = tc.contents}));
            // The lines name the orders by fixed ids from "ord-0001" to "ord-0003", so these are
            // written first. Each order comes a day after the one before it, which sets the
            // sequence the pieces are taken in.
            for (int n = 1; n <= 3; ++n)
                order(c, n);
            for (const auto& l : tc.lines)
                addLine(c, l);
            const auto n = repairMergedPackages(c);
            return std::pair{n, liveLines(c)};
        });
        // For the line of 4, the first entry returns 2 and the second 2 - 1 = 1. Both shares end
        // up in one added line of 3, because a second added line would have the same derived id.
        EXPECT_EQ(splits, 1);
        auto expected = tc.expected;
        std::sort(expected.begin(), expected.end());
        // Only the expected list is sorted, as liveLines already returns its rows by id.
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(MergedPackageRepair, TheOlderPackageReopensAndRunsAsLongAsCarryingOverSays)
{
    struct Case {
        const char* name;
        std::optional<std::string> carryOver;
        std::int64_t olderEnd;
        std::int64_t newerEnd;
        std::int64_t end;
    };
    // One end has already passed and the other lies ahead, so an expected end tells which package
    // it was taken from.
    const std::int64_t early = kNow - 5 * kDay;
    const std::int64_t late = kNow + 20 * kDay;
    // With carrying over on, the older package gets the later of the two ends, so it is never
    // shortened: with ends late and early it keeps late. With the setting at exactly "false" it
    // keeps its own end, even one that has passed.
    const std::vector<Case> cases = {
        {"setting absent: the later end of the newer one", none, early, late, late},
        {"\"true\"", std::string("true"), early, late, late},
        {"only exactly \"false\" turns it off", std::string("FALSE"), early, late, late},
        {"\"false\": its own end", std::string("false"), early, late, early},
        {"the newer one ends first: its own end", none, late, early, late},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::DatabaseFixture shop;
        const auto o = shop.run([&tc](Connection& c) {
            addCustomer(c, kCustomer);
            // Written only when the case has a value, so that the absent setting is tested as
            // absent and not as an empty text.
            if (tc.carryOver)
                db::writeSetting(c, "package_carry_over", *tc.carryOver);
            addMergedPair(c, older({.endsAt = tc.olderEnd}), newer({.endsAt = tc.newerEnd}));
            repairMergedPackages(c);
            return packageRow(c, "pkg-o");
        });
        EXPECT_EQ(o.endsAt, sql::DateTime::fromSeconds(tc.end));
        EXPECT_EQ(o.closedAt, none);
        EXPECT_EQ(o.updatedAt, sql::DateTime::fromSeconds(kNow));
    }
}

TEST_F(MergedPackageRepair, LogsTheSplitAsTheProgramsOwn)
{
    struct Case {
        const char* name;
        bool customerStored;
        std::string text;
    };
    // The two dates are the starts of the packages, 40 and 10 days before kNow. The second case
    // has the same package but no customer row, and the text then uses the word "Customer" for the
    // name.
    const std::vector<Case> cases = {
        {"the customer's name", true,
         "Split Ada's Weekly packages bought 27 Oct and 26 Nov back into two (an app version before 1.5 had merged "
         "them)"},
        {"a missing customer", false,
         "Split Customer's Weekly packages bought 27 Oct and 26 Nov back into two (an app version before 1.5 had "
         "merged them)"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::DatabaseFixture shop;
        const auto log = shop.run([&tc](Connection& c) {
            if (tc.customerStored)
                addCustomer(c, kCustomer);
            // The sale order belongs to a different customer on purpose. If the name were taken
            // from the order, the text would say Bola.
            addCustomer(c, "cu-other", "Bola");
            addOrder(c, "ord-sale", "cu-other", "0009", kNow - 10 * kDay);
            addMergedPair(c, older(), newer({.orderId = std::string("ord-sale"), .name = "Weekly"}));
            repairMergedPackages(c);
            return c.select<db::Activity>("WHERE action = 'package'");
        });
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].details, tc.text);
        // The entry is filed under the program's own user id, and under the order that sold the
        // newer package.
        EXPECT_EQ(log[0].userId, std::optional<std::string>("vostrapine"));
        EXPECT_EQ(log[0].orderId, std::optional<std::string>("ord-sale"));
    }
}

// ---------------------------------------------------------------------------------------------
// The pass

TEST_F(MergedPackageRepair, SkipsACandidateWhoseOlderPackageIsGoneAndSplitsTheRest)
{
    // The two pairs that can't be split start earlier than p-3, so the pass meets them first and
    // has to go on past them.
    const auto [splits, candidates, kept] = run([](Connection& c) {
        addMergedPair(c, older({.id = "o-removed", .removed = true}),
                      newer({.id = "p-1", .contents = {listed({"shirt"}, 1, 1)}, .startsAt = kNow - 12 * kDay}));
        // No row with the id "o-missing" is ever written, while o-removed above is stored but
        // marked as removed. Both count as gone.
        addPackage(c, newer({.id = "p-2", .startsAt = kNow - 11 * kDay, .replacesId = std::string("o-missing")}));
        addMergedPair(c, older({.id = "o-3"}), newer({.id = "p-3", .startsAt = kNow - 9 * kDay}));
        // With 2 used and 1 own, a split would send one piece back. The line is expected to stay
        // whole on p-1, which shows that the skip came before any change to it.
        auto line = shirts("l1", order(c, 1), 2, "0001-1 to 2");
        line.packageId = "p-1";
        addLine(c, line);
        const auto n = repairMergedPackages(c);
        return std::tuple{n, customers::readMergedPackageCandidates(c), liveLines(c)};
    });
    EXPECT_EQ(splits, 1);
    // Skipped packages keep their link and remain candidates, so a later pass can split them once
    // the older package is there.
    EXPECT_EQ(candidates, (std::vector<std::string>{"p-1", "p-2"}));
    EXPECT_EQ(kept, (std::vector<LineState>{{"l1", "p-1", 2, "0001-1 to 2"}}));
}

TEST_F(MergedPackageRepair, AChainOfMergesComesApartInOnePass)
{
    // pkg-b is closed because it was itself merged into pkg-c, and a closed package is not split.
    // Splitting pkg-c reopens pkg-b, and only then can pkg-b give pkg-a back, so the pass has to
    // notice work that its own first split created.
    const auto [splits, a, b, c3] = run([](Connection& c) {
        addPackage(c, older({.id = "pkg-a", .closed = true}));
        addPackage(c, newer({.id = "pkg-b", .startsAt = kNow - 20 * kDay, .replacesId = std::string("pkg-a"),
                             .closed = true}));
        addPackage(c, newer({.id = "pkg-c", .startsAt = kNow - 5 * kDay, .replacesId = std::string("pkg-b")}));
        const auto n = repairMergedPackages(c);
        return std::tuple{n, packageRow(c, "pkg-a"), packageRow(c, "pkg-b"), packageRow(c, "pkg-c")};
    });
    EXPECT_EQ(splits, 2);
    for (const auto* p : {&a, &b, &c3}) {
        EXPECT_EQ(p->closedAt, none) << p->id;
        EXPECT_EQ(p->replacesId, none) << p->id;
    }
}

TEST_F(MergedPackageRepair, CandidatesThatStartTogetherGoById)
{
    // p-c starts a day earlier and leads. The other two share a start, and p-b is written before
    // p-a, so the expected order can't come from the order of writing.
    const auto candidates = run([](Connection& c) {
        addMergedPair(c, older({.id = "o-1"}), newer({.id = "p-b", .startsAt = kNow - 3 * kDay}));
        addMergedPair(c, older({.id = "o-2"}), newer({.id = "p-a", .startsAt = kNow - 3 * kDay}));
        addMergedPair(c, older({.id = "o-3"}), newer({.id = "p-c", .startsAt = kNow - 4 * kDay}));
        return customers::readMergedPackageCandidates(c);
    });
    EXPECT_EQ(candidates, (std::vector<std::string>{"p-c", "p-a", "p-b"}));
}

TEST_F(MergedPackageRepair, ALineAnotherDeviceAlreadySplitSkipsTheCandidateWithoutAWrite)
{
    const auto [splits, lines, p, logged] = run([](Connection& c) {
        // 2 used minus 1 own returns one piece, so the split would add a line with the id
        // split("l1").
        addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 1, 1)}}));
        const auto o = order(c, 1);
        addLine(c, shirts("l1", o, 2, "0001-1 to 2"));
        // The other device's new line has come; its changes to the merged package have not.
        auto arrived = shirts(split("l1"), o, 1, "0001-1");
        arrived.packageId = "pkg-o";
        // That id is now taken, which is how the repair can tell that the line was already divided
        // elsewhere. Splitting again would count the piece twice.
        addLine(c, arrived);
        addMergedPair(c, older({.id = "o-2"}), newer({.id = "p-2"}));
        const auto n = repairMergedPackages(c);
        return std::tuple{n, liveLines(c), packageRow(c, "pkg-p"),
                          c.select<db::Activity>("WHERE action = 'package'").size()};
    });
    EXPECT_EQ(splits, 1) << "the other pair splits";
    auto expected = std::vector<LineState>{{"l1", "pkg-p", 2, "0001-1 to 2"}, {split("l1"), "pkg-o", 1, "0001-1"}};
    // Where the derived id falls among the ids isn't known here, so the list is sorted the way
    // liveLines reads.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    // The link and the old update time are still in place, so nothing of this package was
    // rewritten and it can be tried again after the rest of the other device's changes arrive.
    EXPECT_EQ(p.replacesId, std::optional<std::string>("pkg-o"));
    EXPECT_EQ(p.updatedAt, sql::DateTime::fromSeconds(kNow - 10 * kDay));
    // The one entry belongs to the pair that was split. The skipped one leaves no trace in the
    // log.
    EXPECT_EQ(logged, 1u);
}

TEST_F(MergedPackageRepair, SplitReadsThePackageAgainAndLeavesAClosedOrPlainOneAlone)
{
    struct Case {
        const char* name;
        SoldPackage candidate;
    };
    // A candidate id may be out of date by the time its turn comes, as other work can run between
    // the read and the split. Each case is a state the package may have reached by then.
    const std::vector<Case> cases = {
        {"closed since the candidates were read", newer({.replacesId = std::string("pkg-o"), .closed = true})},
        {"no longer merged", newer({})},
        {"removed", newer({.replacesId = std::string("pkg-o"), .removed = true})},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::DatabaseFixture shop;
        const auto [result, o, p] = shop.run([&tc](Connection& c) {
            addCustomer(c, kCustomer);
            addPackage(c, older({.closed = true}));
            addPackage(c, tc.candidate);
            // Called directly instead of through the pass, which would not offer these packages as
            // candidates in the first place.
            const bool r = splitMergedPackage(c, "pkg-p");
            return std::tuple{r, packageRow(c, "pkg-o"), packageRow(c, "pkg-p")};
        });
        // True is also the answer when there was nothing to split. It does not mean that rows were
        // changed.
        EXPECT_TRUE(result);
        EXPECT_TRUE(o.closedAt.has_value()) << "the older package stays closed";
        // The row is written with its start as update time, so the two being equal shows that the
        // split did not touch it.
        EXPECT_EQ(p.updatedAt, sql::DateTime::fromSeconds(p.startsAt.seconds()));
    }
    // An id without a row counts as nothing to do and raises no error.
    EXPECT_TRUE(run([](Connection& c) { return splitMergedPackage(c, "no-such-package"); }));
}

TEST_F(MergedPackageRepair, EachSplitIsItsOwnTransactionAndAFailureEndsThePassAfterUndoingIt)
{
    const auto [error, begins, lines, firstNewer, secondNewer, logged] = run([](Connection& c) {
        addMergedPair(c, older({.id = "o-1"}),
                      newer({.id = "p-1", .contents = {listed({"shirt"}, 0, 1)}, .startsAt = kNow - 12 * kDay}));
        addMergedPair(c, older({.id = "o-2"}),
                      newer({.id = "p-2", .contents = {listed({"shirt"}, 0, 1)}, .startsAt = kNow - 11 * kDay}));
        // Both lines hold a single piece and both entries have an own count of 0, so each line
        // would move whole to its older package.
        auto first = shirts("l1", order(c, 1), 1, "0001-1");
        first.packageId = "p-1";
        addLine(c, first);
        auto second = shirts("l2", order(c, 2), 1, "0002-1");
        second.packageId = "p-2";
        addLine(c, second);

        int begun = 0;
        int logs = 0;
        // The hook refers to local counters and has to be removed before they go out of scope. It
        // sees the text of the statements, so one transaction shows as one BEGIN IMMEDIATE.
        c.setStatementHook([&](std::string_view sql) {
            if (sql == "BEGIN IMMEDIATE")
                ++begun;
            // The second split fails at its last write, the log entry.
            if (sql.find("activity_log") != std::string_view::npos && ++logs == 2)
                throw std::runtime_error("disk full");
        });
        std::string message;
        try {
            repairMergedPackages(c);
        } catch (const std::exception& e) {
            message = e.what();
        }
        // Removed before the rows are read back, as the read of the log also names activity_log
        // and would be counted.
        c.setStatementHook({});
        return std::tuple{message, begun, liveLines(c), packageRow(c, "p-1"), packageRow(c, "p-2"),
                          c.select<db::Activity>("WHERE action = 'package'").size()};
    });
    EXPECT_EQ(error, "disk full");
    // One transaction for each pair. With a single one around the whole pass, the failure would
    // have undone the first split too.
    EXPECT_EQ(begins, 2);
    // l1 has moved and l2 is back on p-2: its move was written before the log entry failed and was
    // rolled back with the rest.
    EXPECT_EQ(lines, (std::vector<LineState>{{"l1", "o-1", 1, "0001-1"}, {"l2", "p-2", 1, "0002-1"}}));
    EXPECT_EQ(firstNewer.replacesId, none);
    EXPECT_EQ(secondNewer.replacesId, std::optional<std::string>("o-2"));
    // The carried count is restored as well, so a later pass can work out the same split again.
    EXPECT_EQ(secondNewer.contents, R"([{"items":["shirt"],"count":0,"carried":1}])");
    EXPECT_EQ(logged, 1u);
}

// ---------------------------------------------------------------------------------------------
// Damaged rows

TEST_F(MergedPackageRepair, DamagedRowsReadAsEmptyOrZeroAndNeverFailTheSplit)
{
    struct Case {
        const char* name;
        std::string damage; // one UPDATE on the stored rows
        std::vector<LineState> lines;
        std::string newerContents;
        std::int64_t newerPickups;
    };
    // Expected where the contents can't be read: with no entries nothing is carried, so both lines
    // stay whole.
    const std::vector<LineState> untouched = {{"l1", "pkg-p", 2, "0001-1 to 2"}, {"l2", "pkg-p", 2, "0002-1 to 2"}};
    // Undamaged, the entry has 1 own shirt and 4 are used, so 3 go back: l1 whole and one piece of
    // l2. The order time that reads as 0 makes l2 the oldest, so there l2 goes whole and l1 is
    // split. A start that reads as 0 on the older package changes nothing about the lines.
    const std::vector<Case> cases = {
        {"contents that are not JSON carry nothing",
         "UPDATE customer_packages SET contents = '[{\"items\":[\"shirt\"],\"count\":1,\"carried\":' WHERE id = 'pkg-p'",
         untouched, "[]", 1},
        {"a count too large for its field reads as empty contents",
         "UPDATE customer_packages SET contents = '[{\"items\":[\"shirt\"],\"count\":1e30,\"carried\":2}]' WHERE id = "
         "'pkg-p'",
         untouched, "[]", 1},
        {"pickups too large read 0",
         "UPDATE customer_packages SET pickups = 1e30 WHERE id = 'pkg-p'",
         {{"l1", "pkg-o", 2, "0001-1 to 2"}, {"l2", "pkg-p", 1, "0002-2"}, {split("l2"), "pkg-o", 1, "0002-1"}},
         R"([{"items":["shirt"],"count":1}])", 0},
        {"a quantity that is not whole reads 0 and moves with no pieces",
         "UPDATE order_items SET qty = 2.5 WHERE id = 'l1'",
         {{"l1", "pkg-o", 2, "0001-1 to 2"}, {"l2", "pkg-p", 1, "0002-2"}, {split("l2"), "pkg-o", 1, "0002-1"}},
         R"([{"items":["shirt"],"count":1}])", 1},
        {"a time too large reads 0", "UPDATE orders SET received_at = 1e300 WHERE id = 'ord-0002'",
         {{"l1", "pkg-p", 1, "0001-2"}, {split("l1"), "pkg-o", 1, "0001-1"}, {"l2", "pkg-o", 2, "0002-1 to 2"}},
         R"([{"items":["shirt"],"count":1}])", 1},
        {"a start that is text reads 0", "UPDATE customer_packages SET starts_at = 'soon' WHERE id = 'pkg-o'",
         {{"l1", "pkg-o", 2, "0001-1 to 2"}, {"l2", "pkg-p", 1, "0002-2"}, {split("l2"), "pkg-o", 1, "0002-1"}},
         R"([{"items":["shirt"],"count":1}])", 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        test::DatabaseFixture shop;
        const auto [splits, lines, p, candidates] = shop.run([&tc](Connection& c) {
            addCustomer(c, kCustomer);
            addMergedPair(c, older(), newer({.contents = {listed({"shirt"}, 1, 2)}, .pickups = 1}));
            addLine(c, shirts("l1", order(c, 1), 2, "0001-1 to 2"));
            addLine(c, shirts("l2", order(c, 2), 2, "0002-1 to 2"));
            // The damage is done by plain SQL after the regular rows are in place, because it
            // stores values that the typed helpers could not write.
            c.execute(tc.damage);
            const auto n = repairMergedPackages(c);
            // Shows what the split wrote back: a pickups value that was read as 0 is also stored
            // as 0 afterwards.
            const auto stored = c.query("SELECT contents, pickups FROM customer_packages WHERE id = 'pkg-p'").at(0);
            return std::tuple{n, liveLines(c), std::pair{stored.text(0), stored.integer(1)},
                              customers::readMergedPackageCandidates(c)};
        });
        EXPECT_EQ(splits, 1);
        auto expected = tc.lines;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(p.first, tc.newerContents);
        EXPECT_EQ(p.second, tc.newerPickups);
        // A damaged pair is finished like others. If it stayed a candidate, each later pass would
        // meet it again.
        EXPECT_TRUE(candidates.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Two devices

// Everything of the shop that the split writes, in a form two databases can be compared by.
std::vector<std::string> dump(Connection& c)
{
    // Lines include removed ones here. The queries order by id or by text, so the order in which a
    // device stored its rows doesn't show in the result.
    std::vector<std::string> rows;
    for (const auto& item : c.select<db::OrderItem>("ORDER BY id"))
        rows.push_back(sql::toText(item));
    for (const auto& p : c.select<db::CustomerPackage>("ORDER BY id"))
        rows.push_back(sql::toText(p));
    // The entry's own id is not read, so two devices count as equal even if their log rows have
    // different ids.
    for (const auto& r : c.query("SELECT action, details, order_id, user_id, created_at FROM activity_log "
                                 "WHERE action = 'package' ORDER BY details"))
        rows.push_back(r.text(1) + " @" + r.text(4));
    return rows;
}

TEST_F(MergedPackageRepair, TheSameRowsStoredInAnotherOrderRepairToTheSameRows)
{
    // What two devices hold after sync: the same rows, arrived in different orders. The lines of
    // one order share their times to the second.
    const auto clothes = [](std::string id, std::string orderId, std::string garment, std::int64_t qty,
                            std::string tag, std::string package) {
        auto l = shirts(std::move(id), std::move(orderId), qty, std::move(tag), std::move(garment));
        l.packageId = std::move(package);
        return l;
    };
    // For p-1, 5 shirts minus 1 own returns 4, which are z and y from order 0001. The any-item
    // entry then finds 3 pieces, keeps 1 and returns the two trousers of x, whose first piece
    // comes before that of w. The ids run against this order, so falling back on them would show.
    const std::vector<Line> lines = {
        clothes("z", "ord-1", "shirt", 2, "0001-1 to 2", "p-1"),
        clothes("y", "ord-1", "shirt", 2, "0001-3 to 4", "p-1"),
        clothes("x", "ord-2", "trousers", 2, "0002-1 to 2", "p-1"),
        clothes("w", "ord-2", "shirt", 1, "0002-3", "p-1"),
        trips("v", "ord-1", "pickup", 1, "p-1"),
        trips("u", "ord-2", "pickup", 2, "p-1"),
        clothes("t", "ord-2", "coat", 3, "0002-4 to 6", "p-2"),
        trips("s", "ord-1", "pickup", 1, "p-2"),
    };
    // Kept as functions so that the same writes can be replayed forwards and backwards.
    std::vector<std::function<void(Connection&)>> writes = {
        [](Connection& c) {
            addMergedPair(c, older({.id = "o-1"}),
                          newer({.id = "p-1", .contents = {listed({"shirt"}, 1, 2), anyItem(1, 1)}, .pickups = 2,
                                 .startsAt = kNow - 3 * kDay}));
        },
        [](Connection& c) {
            addMergedPair(c, older({.id = "o-2", .pickups = 1}),
                          newer({.id = "p-2", .contents = {listed({"coat"}, 0, 1)}, .pickups = 1,
                                 .startsAt = kNow - 3 * kDay}));
        },
    };
    // The line is copied into the function, which therefore doesn't depend on the loop variable
    // when it runs later.
    for (const auto& l : lines)
        writes.push_back([l](Connection& c) { addLine(c, l); });
    std::vector<std::vector<std::string>> results;
    for (const bool reversed : {false, true}) {
        test::DatabaseFixture device;
        results.push_back(device.run([&](Connection& c) {
            // Customer and orders come first on both devices. Only packages and lines change
            // places, and in the reversed run the lines are stored before the packages they name.
            addCustomer(c, kCustomer);
            addOrder(c, "ord-1", kCustomer, "0001", kNow - 2 * kDay);
            addOrder(c, "ord-2", kCustomer, "0002", kNow - 2 * kDay);
            if (reversed)
                for (auto it = writes.rbegin(); it != writes.rend(); ++it)
                    (*it)(c);
            else
                for (const auto& w : writes)
                    w(c);
            // Checked on both devices, as two unrepaired databases would also be equal to each
            // other.
            EXPECT_EQ(repairMergedPackages(c), 2);
            return dump(c);
        }));
    }
    EXPECT_EQ(results[0], results[1]);
}

// ---------------------------------------------------------------------------------------------
// Generated pairs

struct GeneratedShop {
    std::vector<std::pair<std::string, std::string>> pairs; // (older, newer)
};

// Writes pairs of merged packages with random contents, trips, orders and lines, one customer for
// each pair, and returns the ids of the pairs. The random source comes from the caller, so a seed
// from a failed run builds the same shop again with the same standard library.
GeneratedShop generateShop(Connection& c, std::mt19937& random, int pairs)
{
    const std::vector<std::string> garments = {"shirt", "trousers", "coat", "dress"};
    // Both bounds are included, so pick(0, 2) == 0 is true one time in three.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    auto garmentSet = [&](int most) {
        std::vector<std::string> out;
        // Each garment has a one in three chance until the limit is reached, so the result may
        // also be empty.
        for (const auto& g : garments)
            if (static_cast<int>(out.size()) < most && pick(0, 2) == 0)
                out.push_back(g);
        return out;
    };
    GeneratedShop shop;
    int orderNo = 0;
    int lineNo = 0;
    // Ids that do not follow the order the lines are written in.
    auto lineId = [&] { return "l-" + std::to_string(pick(0, 1 << 30)) + "-" + std::to_string(++lineNo); };
    for (int k = 0; k < pairs; ++k) {
        const std::string customer = "cu-" + std::to_string(k);
        addCustomer(c, customer);
        customers::PackageContents contents;
        for (int e = pick(1, 3); e > 0; --e) {
            if (pick(0, 3) == 0)
                contents.push_back(anyItem(pick(0, 5), pick(0, 4), garmentSet(1)));
            else
                contents.push_back(listed(garmentSet(2).empty() ? std::vector<std::string>{garments[pick(0, 3)]}
                                                                 : garmentSet(2),
                                          pick(0, 5), pick(0, 4)));
        }
        // About half of the pairs get a definition, so both ways of finding the carried trips are
        // used: from the definition, and from what the older package had left.
        std::optional<std::string> definition;
        if (pick(0, 1) == 0)
            definition = addDefinition(c, "def-" + std::to_string(k), pick(0, 3), pick(0, 3));
        const std::string o = "o-" + std::to_string(k);
        const std::string p = "p-" + std::to_string(k);
        // The trips here matter for the pairs without a definition. With one, the definition's
        // counts decide instead.
        SoldPackage olderPackage{.id = o, .customerId = customer, .contents = {anyItem(pick(0, 4))},
                                 .pickups = pick(0, 3), .deliveries = pick(0, 3), .startsAt = kNow - 40 * kDay};
        SoldPackage newerPackage{.id = p, .customerId = customer, .contents = contents, .pickups = pick(0, 5),
                                 .deliveries = pick(0, 5), .startsAt = kNow - pick(5, 15) * kDay,
                                 .packageId = definition};
        addMergedPair(c, olderPackage, newerPackage);
        shop.pairs.emplace_back(o, p);
        // A few orders, some received in the same second, lines written in a shuffled order.
        std::vector<Line> lines;
        // Receipt times fall on only three different days, so several orders of a customer often
        // share the same second and the tie-breaking is put to use.
        for (int n = pick(1, 5); n > 0; --n) {
            const std::string number = std::to_string(1000 + ++orderNo);
            const std::string orderId = addOrder(c, "ord-" + number, customer, number, kNow - pick(1, 3) * kDay,
                                                 pick(0, 9) == 0 ? "cancelled" : "received");
            // Numbers run on through the lines of an order. Quantities 2 and 3 give pieces 1 to 2
            // and 3 to 5, so no number occurs twice in an order before the repair.
            int piece = 1;
            for (int l = pick(1, 4); l > 0; --l) {
                const int qty = pick(1, 5);
                const std::string tag =
                    qty == 1 ? number + "-" + std::to_string(piece) : shell::tagRangeText(number, piece, piece + qty - 1);
                piece += qty;
                // About one line in eight has no garment, which entries do not cover.
                std::optional<std::string> garment;
                if (pick(0, 7) != 0)
                    garment = garments[pick(0, 3)];
                // Some lines already belong to the older package and some are removed. The split
                // has to leave both kinds as they are.
                lines.push_back({.id = lineId(), .orderId = orderId,
                                 .garmentTypeId = garment, .qty = qty, .tagNo = tag,
                                 .packageId = pick(0, 6) == 0 ? o : p, .removed = pick(0, 12) == 0});
            }
            if (pick(0, 2) == 0)
                lines.push_back(trips(lineId(), orderId, "pickup", pick(1, 2), p));
            if (pick(0, 2) == 0)
                lines.push_back(trips(lineId(), orderId, "delivery", pick(1, 2), p));
        }
        // Together with the random ids, this keeps the order of the rows from giving away the
        // order of the pieces.
        std::shuffle(lines.begin(), lines.end(), random);
        for (const auto& l : lines)
            addLine(c, l);
    }
    return shop;
}

// Also the number of splits the test expects, since every generated pair can be split.
constexpr int kPairs = 80;

TEST_F(MergedPackageRepair, GeneratedPairsKeepEveryPieceOnOneOfTheTwoPackages)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::DatabaseFixture shop;
        shop.run([seed](Connection& c) {
            std::mt19937 random(seed);
            // Filling the shop in one transaction avoids a commit for each row. It has to be over
            // before the repair starts, as the repair begins transactions of its own and SQLite
            // does not nest them.
            const auto generated = c.transaction([&] { return generateShop(c, random, kPairs); });
            const auto before = c.select<db::OrderItem>("ORDER BY id");
            // Keyed by id, so that a line found after the repair can be told apart as kept or
            // newly added.
            std::map<std::string, db::OrderItem> original;
            for (const auto& item : before)
                original.emplace(item.id, item);

            // The pairs whose lines need no change count too.
            EXPECT_EQ(repairMergedPackages(c), kPairs);
            const auto after = c.select<db::OrderItem>("ORDER BY id");

            // Pieces per order and item, and the piece numbers of every order, are what they were.
            using Key = std::tuple<std::string, std::string, std::string>;
            // The package is left out of the key on purpose: moving or dividing a line must not
            // change these sums. A line of 4 split into 2 and 2 still adds up to 4 with the
            // numbers 1 to 4.
            auto pieces = [](const std::vector<db::OrderItem>& items) {
                std::map<Key, std::int64_t> qty;
                // A multiset, so that a number given to both parts of a split line shows as a
                // duplicate and is not swallowed.
                std::map<std::string, std::multiset<std::int64_t>> numbers;
                for (const auto& i : items) {
                    if (i.deletedAt)
                        continue;
                    qty[{i.orderId, i.garmentTypeId.value_or("-"), i.kind.value_or("-")}] += i.qty;
                    if (const auto range = shell::parseTagRange(i.tagNo))
                        for (auto n = range->first; n <= range->last; ++n)
                            numbers[i.orderId].insert(n);
                }
                return std::pair{qty, numbers};
            };
            EXPECT_EQ(pieces(after), pieces(before));

            std::map<std::string, std::string> olderOf;
            for (const auto& [o, p] : generated.pairs)
                olderOf[p] = o;
            std::set<std::string> derivedSeen;
            for (const auto& item : after) {
                const auto was = original.find(item.id);
                if (was == original.end()) {
                    // A new line: half of an original line of the newer package, given to its older one.
                    ASSERT_TRUE(item.customerPackageId.has_value());
                    // The id can't be turned back into its line, so the original lines are tried
                    // one after the other until the derived id matches.
                    bool fromOriginal = false;
                    for (const auto& [id, line] : original)
                        if (line.customerPackageId && olderOf.count(*line.customerPackageId) &&
                            olderOf[*line.customerPackageId] == *item.customerPackageId &&
                            customers::derivedId(id + "/" + *item.customerPackageId) == item.id)
                            fromOriginal = true;
                    EXPECT_TRUE(fromOriginal) << item.id;
                    // Each original line may be divided once at most, so no derived id may turn up
                    // a second time.
                    EXPECT_TRUE(derivedSeen.insert(item.id).second) << "derived twice: " << item.id;
                    continue;
                }
                const auto& line = was->second;
                // Repeats the repair's rule for a use independently of it: the line is not
                // removed, is not the sale of a package, and its order exists and is not
                // cancelled.
                const bool counted = !line.deletedAt && line.kind != std::optional<std::string>("package") &&
                                     c.query("SELECT 1 FROM orders WHERE id = ? AND status <> 'cancelled'",
                                             {line.orderId})
                                         .size() == 1;
                if (!counted || !olderOf.count(line.customerPackageId.value_or(""))) {
                    // The whole row is compared, so a line that was merely rewritten with the same
                    // package would also fail here if its update time had changed.
                    EXPECT_EQ(item, line) << "a line the split does not count is left alone";
                    continue;
                }
                const std::string p = *line.customerPackageId;
                // Only the package is checked for a counted line. That the quantities still add up
                // was shown by the comparison of the pieces above.
                EXPECT_TRUE(item.customerPackageId == p || item.customerPackageId == olderOf[p]) << item.id;
            }
            for (const auto& [o, p] : generated.pairs) {
                const auto newerRow = packageRow(c, p);
                EXPECT_EQ(newerRow.replacesId, none);
                // With carried at 0 in the remaining entries, nothing is left that a later split
                // could send back.
                for (const auto& entry : customers::parsePackageContents(newerRow.contents))
                    EXPECT_EQ(entry.carried, 0) << p;
                EXPECT_EQ(packageRow(c, o).closedAt, none);
            }
            // Nothing is left for a second pass.
            EXPECT_EQ(repairMergedPackages(c), 0);
            // The second pass must leave the lines exactly as they were, so running the repair at
            // every start would not wear the data down.
            EXPECT_EQ(c.select<db::OrderItem>("ORDER BY id"), after);
        });
    }
}

} // namespace
