/*
 * Runs the refund and balance payment flows against a database and a host window. The fixture
 * stores an order and shows the window; a test then starts a flow, works its dialog if one opens,
 * and checks the message and the stored payments. Some tests change the payments after the order
 * was loaded, so that the loaded copy and the database disagree.
 */
#include "orders/ui/payment_flows.h"

#include "database/tables/customers.h"
#include "database/tables/payments.h"
#include "orders/order_creation.h"
#include "orders/order_details.h"
#include "orders/payments.h"
#include "orders/ui/stage_test_support.h"
#include "shell/country_currency.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"
#include "support/dialog_test_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vp::orders::ui {
namespace {

using vp::test::pumpUntil;

// A shop with one order of 2,000 on which 1,000 was paid as a deposit and 500 later.
struct PaymentFlow : ::testing::Test {
    PaymentFlow()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        details = storeOrder();
        host.window.show();
    }

    // The deposit becomes the first payment row and the 500 the second, so 1,500 of 2,000 is paid
    // and 500 is left. A call makes a separate order, which lets the cases of the balance test
    // start alike.
    OrderDetails storeOrder()
    {
        return *app.query<std::optional<OrderDetails>>([](sql::Connection& c) {
            auto o = test::walkInShirtOrder(c);
            o.deposit = 1000;
            const auto id = createOrder(c, o);
            recordPayment(c, id, "pos", 500, std::nullopt, std::nullopt);
            return loadOrderDetails(c, id);
        });
    }

    std::string message() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }
    bool showsMessage(const std::string& text)
    {
        return pumpUntil([&] { return message() == text; });
    }
    // Insertion order gives the indexes their meaning: 0 is the deposit, 1 the later 500, 2 a
    // refund.
    std::vector<db::Payment> payments()
    {
        return app.query<std::vector<db::Payment>>([id = details.order.id](sql::Connection& c) {
            return c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {id});
        });
    }
    void signInAs(const std::string& role) { app.signIn(app.addUser("Bola", role, "1234")); }

    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::DialogHost host;
    // Loaded once in the constructor and not refreshed, so it goes stale as soon as a test changes
    // the payments.
    OrderDetails details;
};

TEST_F(PaymentFlow, OnlyAManagerOrOwnerGetsTheRefundDialog)
{
    // Nobody comes first, because the sign-in of the second round lasts.
    const std::optional<std::string> roles[] = {std::nullopt, std::string("cashier")};
    for (const auto& role : roles) {
        SCOPED_TRACE(role.value_or("nobody"));
        if (role)
            signInAs(*role);
        confirmRefund(&host.window, app.container, details);
        EXPECT_EQ(message(), "Only a manager or owner can refund a payment.");
        // Gives a wrongly opened dialog time to appear; without it the check for null could pass
        // too early.
        vp::test::pumpEvents(20);
        EXPECT_EQ(host.dialog("refundDialog"), nullptr);
        // Both rounds expect the same message, so an old one left up would satisfy the next check.
        kit::SnackBarHost::of(&host.window)->dismissCurrent();
    }
}

TEST_F(PaymentFlow, ARefundGivesBackTheLastPaymentAndSaysHowMuch)
{
    signInAs("manager");
    confirmRefund(&host.window, app.container, details);
    ASSERT_TRUE(pumpUntil([&] { return host.dialog("refundDialog") != nullptr; }));
    auto* dialog = host.dialog("refundDialog");
    QTest::keyClicks(dialog->findChild<QLineEdit*>("reasonField"), "  wrong amount ");
    QTest::mouseClick(dialog->findChild<QPushButton*>("refundButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage("Refund recorded. Give the customer ₦500."));
    const auto rows = payments();
    // A refund is a row of its own with a negative amount that points to the payment it reverses,
    // and the original row stays.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].amount, -500);
    EXPECT_EQ(rows[2].reversesId, std::optional(rows[1].id));
    EXPECT_EQ(rows[2].note, std::optional<std::string>("Refund: wrong amount"));
}

TEST_F(PaymentFlow, APaymentRefundedMeanwhileIsRefusedNotConfirmed)
{
    signInAs("owner");
    confirmRefund(&host.window, app.container, details);
    ASSERT_TRUE(pumpUntil([&] { return host.dialog("refundDialog") != nullptr; }));
    // Another device refunds the same payment while the dialog is open.
    const auto manager = app.addUser("Chidi", "manager", "5678");
    // Writes the refund straight to the database, past the open dialog. back() is the latest
    // refundable payment, the same 500 the dialog is about.
    app.query<std::optional<std::string>>([&](sql::Connection& c) {
        return refundPayment(c, refundablePayments(c, details.order.id).back().id, manager, "sync");
    });
    auto* dialog = host.dialog("refundDialog");
    QTest::keyClicks(dialog->findChild<QLineEdit*>("reasonField"), "wrong amount");
    QTest::mouseClick(dialog->findChild<QPushButton*>("refundButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage("This payment was already refunded."));
    EXPECT_EQ(payments().size(), 3u) << "one refund, not two";
}

TEST_F(PaymentFlow, NothingToRefundSaysSo)
{
    signInAs("owner");
    const auto owner = app.addUser("Dayo", "owner", "9999");
    // Both payments are refunded while details still dates from before, so the flow's answer has
    // to come from the database.
    app.query<int>([&](sql::Connection& c) {
        for (const auto& p : refundablePayments(c, details.order.id))
            refundPayment(c, p.id, owner, "test");
        return 0;
    });
    confirmRefund(&host.window, app.container, details);
    EXPECT_TRUE(showsMessage("No payments to refund on this order."));
    EXPECT_EQ(host.dialog("refundDialog"), nullptr);
}

TEST_F(PaymentFlow, TakingTheBalanceStoresItAndTheStoredBalanceDecides)
{
    // 1,500 is paid at the start, so 300 gives 1,800 and 500 gives 2,000. In the last case 400
    // paid elsewhere makes it 1,900 and leaves 100; the loaded order still has 500 open, but the
    // stored balance decides and the payment is refused.
    const struct {
        const char* name;
        std::int64_t paidElsewhere; // taken on another device after the order was loaded
        const char* typed;
        std::string message;
        std::int64_t paid;
    } cases[] = {
        {"part of the balance", 0, "300", "", 1800},
        {"the whole balance", 0, "500", "", 2000},
        {"more than is left now", 400, "500", "More than the balance (₦100)", 1900},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto order = storeOrder();
        const auto id = order.order.id;
        if (tc.paidElsewhere)
            app.query<int>([&](sql::Connection& c) {
                recordPayment(c, id, "cash", tc.paidElsewhere, std::nullopt, std::nullopt);
                return 0;
            });
        takeBalancePayment(&host.window, app.container, order);
        ASSERT_TRUE(pumpUntil([&] { return host.dialog("takePaymentDialog") != nullptr; }));
        auto* dialog = host.dialog("takePaymentDialog");
        auto* field = dialog->findChild<QLineEdit*>("amountField");
        // Typing then replaces an amount already in the field instead of adding digits to it.
        field->selectAll();
        QTest::keyClicks(field, tc.typed);
        QTest::mouseClick(dialog->findChild<QPushButton*>("savePaymentButton"), Qt::LeftButton);
        if (!tc.message.empty()) {
            EXPECT_TRUE(showsMessage(tc.message));
        }
        const auto paid = [&] {
            return app.query<std::int64_t>(
                [&](sql::Connection& c) { return c.selectOne<db::Order>("WHERE id = ?", {id})->paid; });
        };
        // In the refused case paid is 1,900 before the button is pressed, so there the message is
        // what shows that the save was handled.
        EXPECT_TRUE(pumpUntil([&] { return paid() == tc.paid; })) << paid();
        vp::test::pumpEvents(20);
        EXPECT_EQ(message(), tc.message);
        kit::SnackBarHost::of(&host.window)->dismissCurrent();
    }
}

TEST_F(PaymentFlow, APaymentThatCannotBeStoredIsReportedAsNotRecorded)
{
    app.query<int>([](sql::Connection& c) {
        // A temporary trigger belongs to the connection that made it, so the payment must be
        // written through the same one. Aborting the insert leaves the two payments stored by the
        // fixture.
        c.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.payments BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        return 0;
    });
    takeBalancePayment(&host.window, app.container, details);
    ASSERT_TRUE(pumpUntil([&] { return host.dialog("takePaymentDialog") != nullptr; }));
    QTest::mouseClick(host.dialog("takePaymentDialog")->findChild<QPushButton*>("savePaymentButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage("The payment couldn't be saved, so nothing was recorded. Try again."));
    EXPECT_EQ(payments().size(), 2u);
}

} // namespace
} // namespace vp::orders::ui
