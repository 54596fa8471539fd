/*
 * Checks that a merged pair of packages is left alone until a user signs in, and that the repair
 * then splits it and moves the order line back to the older package.
 */
#include "customers/ui/merged_package_repair_at_sign_in.h"

#include "customers/merged_package_repair_reads.h"
#include "customers/merged_pairs.h"
#include "shell/ui/screen_registry.h"
#include "support/app_fixture.h"
#include "support/signed_in_shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::test::merged;
using sql::Connection;

class MergedPackageRepairAtSignIn : public ::testing::Test, public test::AppFixture {
protected:
    std::vector<std::string> candidates()
    {
        return query<std::vector<std::string>>([](Connection& c) { return customers::readMergedPackageCandidates(c); });
    }
    std::string packageOfLine()
    {
        // The line must exist, as the optional row is dereferenced unchecked; a line without a
        // package reads as an empty string.
        return query<std::string>([](Connection& c) {
            return c.selectOne<db::OrderItem>("WHERE id = 'l-1'")->customerPackageId.value_or("");
        });
    }
};

TEST_F(MergedPackageRepairAtSignIn, AMergedPairSplitsOnceSomeoneSignsIn)
{
    query<int>([](Connection& c) {
        addCustomer(c, "cu-1");
        addOrder(c, "ord-1", "cu-1", "0001", kNow - 2 * kDay);
        // The order is two days old and package o-1 began forty days ago. Line l-1 starts out on
        // p-1, so ending on o-1 proves the move.
        addMergedPair(c, {.id = "o-1", .customerId = "cu-1", .startsAt = kNow - 40 * kDay},
                      {.id = "p-1", .customerId = "cu-1", .contents = {listed({"shirt"}, 0, 1)}});
        addLine(c, {.id = "l-1", .orderId = "ord-1", .garmentTypeId = std::string("shirt"), .qty = 1,
                    .tagNo = "0001-1", .packageId = "p-1"});
        return 0;
    });
    shell::ui::ScreenRegistry screens;
    customers::ui::addMergedPackageRepairAtSignIn(screens);
    const auto cashier = addUser("Ben", "cashier", "1234");
    // Pumping gives a repair that started too early time to show itself.
    test::pumpEvents(50);
    EXPECT_EQ(candidates(), std::vector<std::string>{"p-1"}) << "nothing runs before a sign-in";

    test::SignedInShell signedIn(container, cashier, screens);
    EXPECT_TRUE(test::pumpUntil([&] { return candidates().empty(); }));
    EXPECT_EQ(packageOfLine(), "o-1");
}

} // namespace
