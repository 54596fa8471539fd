/*
 * Checks how a customer's packages pay for the lines of an order and what text the counter shows
 * about it. A table of cases runs the same lines, packages and clock through applyPackagesToLines
 * for the billed parts, and through allocatePackagePieces and packageCoverageText for the wording,
 * so both views are held to one expectation. Further tests compare whole split lines and follow a
 * NewOrderScreenState through usablePackages, billableLines and linesSubtotal while a package is
 * sold and unticked. Where several packages can pay for a piece, their order in the vector decides
 * which is used first.
 */
#include "counter/package_allocation.h"

#include "counter/counter_lines.h"
#include "counter/counter_test_support.h"

#include <gtest/gtest.h>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
using customers::CustomerPackageView;
using orders::DraftLine;
constexpr std::nullopt_t none = std::nullopt;

// The fields of a DraftLine that change when a package pays for pieces, so a case can state its
// result without spelling out the rest. A covered part has the package's id and a price of 0 or
// just the surcharge; a charged part has no id and the full price.
struct Billed {
    std::int64_t qty;
    std::int64_t unitPrice;
    std::optional<std::string> packageId;
    friend bool operator==(const Billed&, const Billed&) = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Billed.
void PrintTo(const Billed& b, std::ostream* os)
{
    *os << b.qty << " at " << b.unitPrice << " from " << b.packageId.value_or("(none)");
}

// Keeps the order and the split of the lines, since the cases also check that covered parts come
// before the charged rest.
std::vector<Billed> billed(const std::vector<DraftLine>& lines)
{
    std::vector<Billed> out;
    for (const auto& l : lines)
        out.push_back({l.qty, l.unitPrice, l.customerPackageId});
    return out;
}

struct AllocationCase {
    const char* name;
    std::vector<CustomerPackageView> packages;
    std::vector<DraftLine> lines;
    // Can be longer or shorter than lines: a split line gives several entries, a line of 0 pieces
    // gives none.
    std::vector<Billed> expectedLines;
    std::vector<std::optional<std::string>> expectedTexts; // one per line
};

// The surcharge is the gap between the two prices, 1050 - 700 = 350. A package pays the base
// price, so a covered piece still costs 350.
DraftLine expressShirt(std::int64_t qty)
{
    DraftLine l = line("shirt", qty, "express", 1050);
    l.basePrice = 700;
    return l;
}

DraftLine weighed()
{
    DraftLine l = line("duvet", 1, none, 1000);
    l.weightKg = 2.0;
    return l;
}

TEST(PackageAllocation, TakesPiecesOldestFirstFromOneSharedPool)
{
    const ManualClock clock(mondayMs());
    auto dryOnly = package("pk-dry", "Dry", {listed({"shirt"}, 5)}, {5}, clock);
    dryOnly.services = {"dry"};
    auto ended = package("pk-old", "Old", {listed({"shirt"}, 5)}, {5}, clock);
    // One millisecond before now, so the package has already ended. In its case it stands ahead of
    // pk-a with 5 shirts left, which would be taken first if it were not skipped.
    ended.endsAt = sql::DateTime::fromMs(clock.nowMs() - 1);
    auto closed = package("pk-closed", "Closed", {listed({"shirt"}, 5)}, {5}, clock);
    closed.row = db::CustomerPackage{};
    closed.row->closedAt = sql::DateTime::fromMs(clock.nowMs());
    const auto a3 = package("pk-a", "A", {listed({"shirt"}, 3)}, {3}, clock);
    const auto b5 = package("pk-b", "B", {listed({"shirt"}, 5)}, {5}, clock);

    // With 2 and 2 shirts over 3 in A, the first line leaves 1 piece, so the second gets 1 free
    // and pays 700 for the other. In Mixed, 4 shirts use up the 2 listed pieces and then 2 of the
    // 5 any-item ones, which leaves 3 for the 4 trousers. Going by the order inside the package,
    // any-item first, would leave just 1 for them.
    const AllocationCase cases[] = {
        {"4 shirts: 3 from A, 1 from B, nothing to pay",
         {a3, b5},
         {line("shirt", 4)},
         {{3, 0, "pk-a"}, {1, 0, "pk-b"}},
         {"3 from A (13 Dec) · 1 from B (13 Dec)"}},
        {"2 and 2 shirts over 3 in A",
         {a3},
         {line("shirt", 2), line("shirt", 2)},
         {{2, 0, "pk-a"}, {1, 0, "pk-a"}, {1, 700, none}},
         {"2 from A (13 Dec)", "1 from A (13 Dec) · 1 charged (none left in A (13 Dec))"}},
        {"a package for another service covers nothing",
         {dryOnly},
         {line("shirt", 2)},
         {{2, 700, none}},
         {"Dry (13 Dec) doesn't cover Wash & Iron"}},
        {"a weighed line is never covered", {a3}, {weighed()}, {{1, 1000, none}}, {none}},
        {"a covered express shirt costs its surcharge",
         {a3},
         {expressShirt(1)},
         {{1, 350, "pk-a"}},
         {"1 from A (13 Dec)"}},
        {"the shirt entry first, then the any-item entry",
         {package("pk-m", "Mixed", {anyItem(5), listed({"shirt"}, 2)}, {5, 2}, clock)},
         {line("shirt", 4), line("trousers", 4)},
         {{4, 0, "pk-m"}, {3, 0, "pk-m"}, {1, 700, none}},
         {"4 from Mixed (13 Dec)", "3 from Mixed (13 Dec) · 1 charged (none left in Mixed (13 Dec))"}},
        {"an any-item entry that leaves shirts out",
         {package("pk-x", "NoShirts", {anyItem(5, {"shirt"})}, {5}, clock)},
         {line("shirt", 1)},
         {{1, 700, none}},
         {none}},
        {"ended and closed packages are skipped",
         {ended, closed, a3},
         {line("shirt", 1)},
         {{1, 0, "pk-a"}},
         {"1 from A (13 Dec)"}},
        {"partly covered by a package that does not know the item after it",
         {a3, package("pk-t", "Trousers", {listed({"trousers"}, 9)}, {9}, clock)},
         {line("shirt", 5)},
         {{3, 0, "pk-a"}, {2, 700, none}},
         {"3 from A (13 Dec) · 2 charged (none left in A (13 Dec))"}},
        {"covered by none and known to none: no text",
         {package("pk-t", "Trousers", {listed({"trousers"}, 9)}, {9}, clock)},
         {line("shirt", 1)},
         {{1, 700, none}},
         {none}},
        {"a line of 0 pieces comes out as nothing", {a3}, {line("shirt", 0)}, {}, {none}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(billed(applyPackagesToLines(c.lines, c.packages, clock)), c.expectedLines) << c.name;
        const auto allocations = allocatePackagePieces(c.lines, c.packages, clock);
        // There is one allocation per line, even for the line of 0 pieces that gives no billed
        // part. The loop below indexes by line, so a wrong size has to stop the test here.
        ASSERT_EQ(allocations.size(), c.lines.size()) << c.name;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(packageCoverageText(c.packages, c.lines[i], allocations[i], clock), c.expectedTexts[i])
                << c.name << ", line " << i;
    }
}

TEST(PackageAllocation, PartsCopyEveryOtherFieldOfTheLine)
{
    const ManualClock clock(mondayMs());
    // Of 3 express shirts the package pays for 1, so the line splits into 1 at the surcharge of
    // 350 and 2 at the full 1050. Whole DraftLines are compared, so a field such as notes or
    // basePrice lost in the split makes the test fail.
    DraftLine l = expressShirt(3);
    l.notes = "starch";
    const auto out = applyPackagesToLines({l}, {package("pk-a", "A", {listed({"shirt"}, 1)}, {1}, clock)}, clock);
    ASSERT_EQ(out.size(), 2u);
    DraftLine covered = l;
    covered.qty = 1;
    covered.unitPrice = 350;
    covered.customerPackageId = "pk-a";
    DraftLine rest = l;
    rest.qty = 2;
    EXPECT_EQ(out[0], covered);
    EXPECT_EQ(out[1], rest);
}

TEST(UsablePackages, RunningFirstThenTheSaleWithoutTheUntickedOnes)
{
    CounterShop shop;
    shop.inputs.customerPackages = {package("pk-a", "A", {listed({"shirt"}, 1)}, {1}, shop.clock),
                                    package("pk-b", "B", {listed({"trousers"}, 1)}, {1}, shop.clock)};
    shop.inputs.packageDefinitions = {
        packageDefinition("def-1", "Family", 20000, R"([{"items":["shirt"],"count":10}])")};
    NewOrderScreenState state;
    // Reads state through a reference at the time of the call, so the checks below follow the
    // changes made to it in between.
    const auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& p : usablePackages(state, shop.inputs))
            out.push_back(p.id);
        return out;
    };
    // The two running packages are already in the inputs, yet they don't count until the state has
    // a customer.
    EXPECT_EQ(ids(), std::vector<std::string>{}) << "no customer";

    state.customer = customer();
    state.sellPackageId = "def-1";
    // The sold package is not among the customer's packages in the inputs; the state holds the id
    // it goes by, and the billed parts refer to that same id.
    const std::string sale = *state.saleCustomerPackageId;
    EXPECT_EQ(ids(), (std::vector<std::string>{"pk-a", "pk-b", sale}));

    // The sold package pays only after the running ones: 3 shirts take 1 from A, 2 from it.
    state.lines = {line("shirt", 3)};
    EXPECT_EQ(billed(billableLines(state, shop.inputs)), (std::vector<Billed>{{1, 0, "pk-a"}, {2, 0, sale}}));

    // Unticking the sale's row still sells it, without using it on this order.
    state.skipPackages = {sale, "pk-b"};
    EXPECT_EQ(ids(), (std::vector<std::string>{"pk-a"}));
    EXPECT_EQ(billed(billableLines(state, shop.inputs)), (std::vector<Billed>{{1, 0, "pk-a"}, {2, 700, none}}));
    // The package's own price of 20000 is due although its row is unticked, plus the 2 shirts it
    // doesn't pay for, 2 x 700 = 1400.
    EXPECT_EQ(linesSubtotal(state, shop.inputs), 20000 + 1400);

    // Assigning replaces the whole list, so the sale and pk-b are ticked again. pk-b lists just
    // trousers, which leaves the sale's 10 shirts to pay for all 3.
    state.skipPackages = {"pk-a"};
    EXPECT_EQ(billed(billableLines(state, shop.inputs)), (std::vector<Billed>{{3, 0, sale}}))
        << "an unticked package's pieces stay for later orders";
}

} // namespace
} // namespace vp::counter
