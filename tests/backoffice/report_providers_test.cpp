/*
 * Runs the report providers in an app container over a shop database and watches how their values
 * follow the data and the signed-in user. Orders and payments are committed through query, the
 * providers read the figures again, and pumpUntil keeps the test going until the expected figures
 * arrive. The listeners have to be held in variables for as long as the providers are needed.
 * Refusals are read without pumping, as they have to be there at once.
 */
#include "backoffice/report_providers.h"

#include "backoffice/report_test_shop.h"
#include "support/app_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace vp;
using namespace vp::backoffice;
using namespace vp::test::report_shop;

class ReportProvidersTest : public ::testing::Test, public test::AppFixture {
protected:
    // An order of `total` received now, unpaid; returns its id.
    std::string addOrderNow(std::int64_t total)
    {
        // The number is counted up while the lambda is being built, so the lambda carries its own
        // copy and does not use the fixture.
        return query<std::string>([total, n = ++orders_](sql::Connection& c) {
            // Customer, order and line are committed together, so a provider reading again never
            // finds the order without its line.
            return c.transaction([&] {
                const auto id = addOrder(c, addCustomer(c, "Ada"),
                                         {.number = std::to_string(n), .receivedAt = c.now(), .total = total});
                // With the default quantity of 1, a unit price equal to the total makes the line
                // add up to the order.
                addLine(c, id, {.item = "Shirt", .unitPrice = total});
                return id;
            });
        });
    }

    // Gives nothing while the report is loading or refused. An empty optional never equals a
    // number, so the result can be compared directly inside pumpUntil.
    std::optional<std::int64_t> sales(const ReportRange& range)
    {
        const auto& v = container.read(reportProvider(range));
        return v.hasValue() ? std::optional(v.value().sales) : std::nullopt;
    }

    std::optional<std::int64_t> owed()
    {
        const auto& v = container.read(owedAndWaitingProvider);
        return v.hasValue() ? std::optional(v.value().owedTotal) : std::nullopt;
    }

    // Last order number used; counting up keeps the numbers distinct within a test.
    int orders_ = 0;
};

TEST_F(ReportProvidersTest, ReadAgainAfterEachChangeAndOnReloadThenReleasedWhenUnwatched)
{
    signIn(addUser("Maria", "manager", "1234"));
    // The range is part of what selects the provider, so this one value is used for listening,
    // reading and the check for release.
    const auto range = periodRange(Period::today, clock);
    addOrderNow(1000);

    // Counts loading values without figures that arrive after the first figures. The first load
    // does not count, which is why hadData is needed.
    int loadingAfterData = 0, reportValues = 0;
    bool hadData = false;
    auto report = container.listen<ReportValue>(reportProvider(range), [&](const ReportValue& v) {
        ++reportValues;
        if (v.hasValue())
            hadData = true;
        else if (hadData && v.isLoading())
            ++loadingAfterData;
    });
    // The callback does nothing; the subscription is there to keep the provider alive between
    // reads.
    auto owedSub = container.listen<OwedAndWaitingValue>(owedAndWaitingProvider, [](const OwedAndWaitingValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return sales(range) == 1000 && owed() == 1000; }));

    // A new order and a payment on the first, each committed: both figures follow.
    const auto second = addOrderNow(500);
    ASSERT_TRUE(test::pumpUntil([&] { return sales(range) == 1500 && owed() == 1500; }));
    // addPayment writes just the payment row, so the order's paid amount is set beside it in the
    // same transaction. Of 1500 sold, 500 is then paid and 1000 remains owed.
    query<int>([second](sql::Connection& c) {
        c.transaction([&] {
            addPayment(c, second, "cash", 500, c.now());
            c.write("UPDATE orders SET paid = 500 WHERE id = ?", {second}, {"orders"});
        });
        return 0;
    });
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto& v = container.read(reportProvider(range));
        return v.hasValue() && moneyInTotal(v.value()) == 500 && owed() == 1000;
    }));
    EXPECT_EQ(loadingAfterData, 0) << "the last figures stay while they are read again";

    // Refresh reads again though nothing changed.
    const int before = reportValues;
    reloadReports(container);
    // The sales are 1500 before and after, so only the larger count of values shows that a new
    // read took place.
    ASSERT_TRUE(test::pumpUntil([&] { return reportValues > before && sales(range) == 1500; }));

    // Nothing is pumped between these resets and the checks, so losing the last listener has to
    // release a provider immediately.
    report.reset();
    owedSub.reset();
    EXPECT_FALSE(container.exists(&reportProvider(range)));
    EXPECT_FALSE(container.exists(&owedAndWaitingProvider));
}

TEST_F(ReportProvidersTest, AnyoneButAnOwnerOrManagerGetsTheRefusalAtOnce)
{
    struct Case {
        const char* name;
        std::optional<std::string> role; // none: nobody signed in
    };
    // Nobody first: a sign-in lasts for the rest of the test.
    const std::vector<Case> cases = {{"nobody signed in", std::nullopt}, {"cashier", std::string("cashier")}};
    // The shop has an order to report, so a refusal cannot be mistaken for an empty result.
    addOrderNow(1000);
    const auto range = periodRange(Period::today, clock);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.role)
            signIn(addUser(std::string("Sam ") + k.name, *k.role, "1234"));
        // Both subscriptions end with the loop body, so the next case listens afresh.
        auto report = container.listen<ReportValue>(reportProvider(range), [](const ReportValue&) {});
        auto owedSub = container.listen<OwedAndWaitingValue>(owedAndWaitingProvider, [](const OwedAndWaitingValue&) {});
        EXPECT_EQ(container.read(reportProvider(range)).errorText(), kReportsForManagers);
        EXPECT_EQ(container.read(owedAndWaitingProvider).errorText(), kReportsForManagers);
    }
}

TEST_F(ReportProvidersTest, SigningOutReplacesTheFiguresWithTheRefusal)
{
    signIn(addUser("Olu", "owner", "1234"));
    addOrderNow(700);
    const auto range = periodRange(Period::today, clock);
    auto report = container.listen<ReportValue>(reportProvider(range), [](const ReportValue&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return sales(range) == 700; }));

    test::await(container.read(shell::currentUserProvider)->signOut());
    const auto& v = container.read(reportProvider(range));
    // Unlike a read after a data change, where the old figures stay visible, signing out has to
    // drop them.
    EXPECT_FALSE(v.hasValue());
    EXPECT_EQ(v.errorText(), kReportsForManagers);
}

} // namespace
