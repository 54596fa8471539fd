/*
 * Drives the cancelling of an order through the real window: confirmCancelOrder checks the role,
 * the dialog asks for a reason, and the answer cancels the order and refunds what is still held.
 * The fixture stores orders with the same functions the flow relies on, then reads the order,
 * payments and log back from the database. Dialogs and messages appear while events are pumped, so
 * the tests wait for them before they look. One test shows the dialog alone, to check its layout
 * in both themes.
 */
#include "orders/ui/cancel_order_flow.h"

#include "database/tables/activity_log.h"
#include "database/tables/customers.h"
#include "database/tables/payments.h"
#include "orders/order_cancellation.h"
#include "orders/order_creation.h"
#include "orders/order_details.h"
#include "orders/payments.h"
#include "orders/ui/cancel_order_dialog.h"
#include "kit/choice_row.h"
#include "orders/ui/stage_test_support.h"
#include "shell/country_currency.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace vp::orders::ui {
namespace {

using kit::ChoiceRow;

using vp::test::pumpUntil;

// refunded asks for the payment to be given back while the order is set up, before the cancelling
// starts.
struct Paid {
    std::int64_t amount;
    std::string method;
    bool refunded = false;
};

// A shop with an order of 2,000 and the payments a case asks for, the first one taken as the
// deposit.
struct CancelFlow : ::testing::Test {
    // The window is shown first because focus and clicks are tested in it. The manager is stored
    // but not signed in, so each test decides who is at the counter.
    CancelFlow()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        host.window.show();
        manager = app.addUser("Chidi", "manager", "5678");
    }

    // The first payment goes in with the order and the others after it, so the rows have the same
    // order as the list. An empty list gives an order without a deposit.
    OrderDetails storeOrder(const std::vector<Paid>& paid)
    {
        return *app.query<std::optional<OrderDetails>>([&](sql::Connection& c) {
            auto o = test::walkInShirtOrder(c);
            if (!paid.empty()) {
                o.deposit = paid.front().amount;
                o.depositMethod = paid.front().method;
            }
            const auto id = createOrder(c, o);
            for (std::size_t i = 1; i < paid.size(); ++i)
                recordPayment(c, id, paid[i].method, paid[i].amount, std::nullopt, std::nullopt);
            // Read before any refund is made and sorted by insertion, so rows[i] is the row of
            // paid[i].
            const auto rows = c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {id});
            for (std::size_t i = 0; i < paid.size(); ++i)
                if (paid[i].refunded)
                    refundPayment(c, rows[i].id, manager, "wrong amount");
            // Loaded last, so the details passed to the dialog include the refunds made above.
            return loadOrderDetails(c, id);
        });
    }

    std::string message() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }
    // Looked up afresh on each call, so a null result tells that no dialog is open at that moment.
    QDialog* dialog() { return host.dialog("cancelOrderDialog"); }
    QDialog* openDialog(const OrderDetails& details)
    {
        confirmCancelOrder(&host.window, app.container, details);
        // The dialog does not have to be there when confirmCancelOrder returns. If it does not
        // come in time the result is null, which the callers check before using it.
        pumpUntil([&] { return dialog() != nullptr; });
        return dialog();
    }
    QPushButton* cancelButton() { return dialog()->findChild<QPushButton*>("cancelOrderButton"); }
    // Picks the row by its visible title. A text that matches no row clicks nothing, so the tests
    // check the state afterwards.
    void choose(const QString& reason)
    {
        for (auto* row : dialog()->findChildren<ChoiceRow*>("reasonChoice"))
            if (row->titleLabel()->text() == reason)
                QTest::mouseClick(row, Qt::LeftButton);
    }
    // Sorted by insertion, so refunds made by the cancelling come after the payments already
    // there.
    std::vector<db::Payment> payments(const std::string& orderId)
    {
        return app.query<std::vector<db::Payment>>([orderId](sql::Connection& c) {
            return c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {orderId});
        });
    }
    db::Order order(const std::string& id)
    {
        return app.query<db::Order>([id](sql::Connection& c) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); });
    }
    // Only the cancellation entries, as refunds made during the set-up write entries for the same
    // order too.
    std::vector<std::string> cancelEntries(const std::string& orderId)
    {
        return app.query<std::vector<std::string>>([orderId](sql::Connection& c) {
            std::vector<std::string> out;
            for (const auto& e : c.select<db::Activity>("WHERE order_id = ? AND action = 'order_cancelled'",
                                                                 {orderId}))
                out.push_back(e.details);
            return out;
        });
    }

    // Declared first, so it is built before the constructor sets the currency and destroyed after
    // the app and the window.
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::DialogHost host;
    db::User manager;
};

TEST_F(CancelFlow, OnlyAManagerOrOwnerGetsTheDialog)
{
    const auto details = storeOrder({{1000, "cash"}});
    // Nobody has to come first: once the cashier is signed in, that user stays signed in.
    const std::optional<std::string> roles[] = {std::nullopt, std::string("cashier")};
    for (const auto& role : roles) {
        SCOPED_TRACE(role.value_or("nobody"));
        if (role)
            app.signIn(app.addUser("Bola", *role, "1234"));
        confirmCancelOrder(&host.window, app.container, details);
        EXPECT_EQ(message(), "Only a manager or owner can cancel an order.");
        // Gives a dialog that opens late the chance to appear, since its absence right after the
        // call would prove little.
        vp::test::pumpEvents(30);
        EXPECT_EQ(dialog(), nullptr);
        // Removes the message so that the next round cannot pass on the text of this one.
        kit::SnackBarHost::of(&host.window)->dismissCurrent();
    }
    EXPECT_EQ(order(details.order.id).status, "received");
}

TEST_F(CancelFlow, GivesBackEveryPaymentStillHeld)
{
    // refundRows counts the rows the cancelling adds, not all refunds of the order. For 1,000 in
    // cash and 500 by POS it adds two rows, and the texts give their sum, 1,500. A payment
    // refunded earlier adds none and is not mentioned. {n} stands for the order number, known only
    // once the order is stored.
    const struct {
        const char* name;
        std::vector<Paid> paid;
        std::string moneyLine;
        std::size_t refundRows;
        std::string logged;
    } cases[] = {
        {"a cash deposit and a POS payment",
         {{1000, "cash"}, {500, "pos"}},
         "Give back ₦1,500 (₦1,000 Cash, ₦500 POS). It is recorded as a refund, so the day's cash count stays right.",
         2,
         "Cancelled #{n} (₦2,000): Entered by mistake. Refunded ₦1,500"},
        {"the only payment already refunded", {{1000, "cash", true}}, "Nothing was paid on this order.", 0,
         "Cancelled #{n} (₦2,000): Entered by mistake"},
        {"nothing paid", {}, "Nothing was paid on this order.", 0, "Cancelled #{n} (₦2,000): Entered by mistake"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto details = storeOrder(tc.paid);
        app.signIn(manager);
        // Counts the rows from the set-up, including an earlier refund: the case with one refunded
        // payment starts at 2 and must stay there.
        const auto before = payments(details.order.id).size();
        ASSERT_NE(openDialog(details), nullptr);
        EXPECT_EQ(dialog()->findChild<QLabel*>("dialogTitle")->text().toStdString(),
                  "Cancel order #" + details.order.number + "?");
        EXPECT_EQ(dialog()->findChild<QLabel*>("moneyLine")->text().toStdString(), tc.moneyLine);
        EXPECT_TRUE(vp::test::clippedTexts(dialog()).empty());
        // No reason is chosen here, so the one selected at the start, "Entered by mistake", is
        // recorded.
        QTest::mouseClick(cancelButton(), Qt::LeftButton);
        // The message follows the write, so waiting for it makes the reads below see the finished
        // cancellation.
        EXPECT_TRUE(pumpUntil([&] { return message() == "Order #" + details.order.number + " cancelled"; }))
            << message();

        const auto rows = payments(details.order.id);
        ASSERT_EQ(rows.size(), before + tc.refundRows);
        for (std::size_t i = before; i < rows.size(); ++i) {
            EXPECT_LT(rows[i].amount, 0);
            EXPECT_EQ(rows[i].note, std::optional<std::string>("Refund: Entered by mistake"));
            EXPECT_EQ(rows[i].receivedBy, std::optional(manager.id));
        }
        const auto stored = order(details.order.id);
        EXPECT_EQ(stored.status, "cancelled");
        // Zero in all three cases: what was held has been given back, and nothing more.
        EXPECT_EQ(stored.paid, 0);
        EXPECT_EQ(stored.cancelledBy, std::optional(manager.id));
        EXPECT_EQ(stored.cancelReason, std::optional<std::string>("Entered by mistake"));
        std::string logged = tc.logged;
        logged.replace(logged.find("{n}"), 3, details.order.number);
        EXPECT_EQ(cancelEntries(details.order.id), std::vector<std::string>{logged});
        kit::SnackBarHost::of(&host.window)->dismissCurrent();
    }
}

TEST_F(CancelFlow, OtherNeedsAReasonOfItsOwn)
{
    const auto details = storeOrder({{1000, "cash"}});
    app.signIn(manager);
    ASSERT_NE(openDialog(details), nullptr);
    auto* field = dialog()->findChild<QLineEdit*>("otherReasonField");
    // Fetched once and used by index, so the size is checked before the titles and the states.
    const auto rows = dialog()->findChildren<ChoiceRow*>("reasonChoice");
    ASSERT_EQ(rows.size(), 4);
    const char* expected[] = {"Entered by mistake", "Duplicate order", "Customer changed their mind", "Other"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i]->titleLabel()->text(), expected[i]);
    EXPECT_TRUE(rows[0]->isChecked());
    EXPECT_EQ(dialog()->focusWidget(), rows[0]) << "the first choice has the focus";
    EXPECT_FALSE(field->isVisibleTo(dialog())) << "no reason field before Other is chosen";
    EXPECT_TRUE(cancelButton()->isEnabled());

    choose("Other");
    EXPECT_TRUE(rows[3]->isChecked());
    EXPECT_TRUE(field->isVisibleTo(dialog()));
    // Choosing Other moves the focus, so the reason can be typed straight away.
    EXPECT_EQ(dialog()->focusWidget(), field);
    const struct {
        QString typed;
        bool enabled;
    } typing[] = {{"", false}, {"   ", false}, {"\t ", false}, {"  lost the ticket ", true}};
    // Spaces and tabs alone do not count as a reason, so the button follows the trimmed text.
    for (const auto& t : typing) {
        SCOPED_TRACE(t.typed.toStdString());
        field->setText(t.typed);
        EXPECT_EQ(cancelButton()->isEnabled(), t.enabled);
        if (!t.enabled) {
            QTest::mouseClick(cancelButton(), Qt::LeftButton);
            EXPECT_NE(dialog(), nullptr) << "a disabled button does nothing";
        }
    }
    EXPECT_TRUE(vp::test::clippedTexts(dialog()).empty());

    // Another reason hides the field again and is enabled whatever it held.
    field->clear();
    choose("Duplicate order");
    EXPECT_FALSE(field->isVisibleTo(dialog()));
    EXPECT_TRUE(cancelButton()->isEnabled());
    choose("Other");
    field->setText("  lost the ticket ");

    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return message() == "Order #" + details.order.number + " cancelled"; }));
    // The order keeps the typed text, trimmed, and not the word "Other".
    EXPECT_EQ(order(details.order.id).cancelReason, std::optional<std::string>("lost the ticket"));
    // The last row is the refund of the deposit, and it carries the same reason after its prefix.
    EXPECT_EQ(payments(details.order.id).back().note, std::optional<std::string>("Refund: lost the ticket"));
}

TEST_F(CancelFlow, KeepingTheOrderWritesNothing)
{
    const auto details = storeOrder({{1000, "cash"}});
    app.signIn(manager);
    // Both ways use the same order, so the second round also shows that the first left it open for
    // cancelling.
    for (const char* way : {"keep", "escape"}) {
        SCOPED_TRACE(way);
        ASSERT_NE(openDialog(details), nullptr);
        if (std::string(way) == "keep")
            QTest::mouseClick(dialog()->findChild<QPushButton*>("keepOrderButton"), Qt::LeftButton);
        else
            QTest::keyClick(dialog(), Qt::Key_Escape);
        EXPECT_TRUE(pumpUntil([&] { return dialog() == nullptr; }));
        // Events run a little longer so that a message or a write started by the closing would be
        // seen by the checks below.
        vp::test::pumpEvents(30);
        EXPECT_EQ(message(), "");
        EXPECT_EQ(order(details.order.id).status, "received");
        EXPECT_EQ(payments(details.order.id).size(), 1u);
    }
}

TEST_F(CancelFlow, AnOrderCancelledMeanwhileShowsTheRefusal)
{
    const auto details = storeOrder({{1000, "cash"}});
    app.signIn(manager);
    // From here on the dialog works with details that are about to be out of date.
    ASSERT_NE(openDialog(details), nullptr);
    // Another device cancels it while the dialog is open.
    app.query<std::optional<std::string>>(
        [&](sql::Connection& c) { return cancelOrder(c, details.order.id, manager, "Duplicate order"); });
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return message() == "Order #" + details.order.number + " is cancelled."; }))
        << message();
    EXPECT_EQ(order(details.order.id).cancelReason, std::optional<std::string>("Duplicate order"));
    // The deposit and one refund: the refused second attempt must not give the money back again.
    EXPECT_EQ(payments(details.order.id).size(), 2u) << "refunded once";
}

TEST(CancelOrderDialog, ShowsEverythingInBothThemes)
{
    vp::test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    // The dialog is shown without a database, and only the amount and the method are filled in.
    db::Payment cash{};
    cash.amount = 1000;
    cash.method = "cash";
    db::Payment pos{};
    pos.amount = 500;
    pos.method = "pos";
    vp::test::inBothThemes([&](bool dark) {
        for (bool other : {false, true}) {
            SCOPED_TRACE(other ? "other" : "first reason");
            // A new window for each pass, so no choice or text carries over from the one before.
            vp::test::DialogHost host;
            vp::test::Answers<std::string> answers;
            auto* dialog = showCancelOrderDialog(&host.window, "0012", {cash, pos}, answers.callback());
            vp::test::pumpEvents(10);
            EXPECT_EQ(dialog->width(), 420);
            if (other) {
                // Other is the last of the choices, and its field must be visible before it can be
                // typed into.
                QTest::mouseClick(dialog->findChildren<ChoiceRow*>("reasonChoice").back(), Qt::LeftButton);
                QTest::keyClicks(dialog->findChild<QLineEdit*>("otherReasonField"), "lost the ticket");
            }
            // Lets the layout settle after the field appears, as the sizes are measured next.
            vp::test::pumpEvents(10);
            auto* field = dialog->findChild<QLineEdit*>("otherReasonField");
            EXPECT_EQ(field->isVisibleTo(dialog), other);
            EXPECT_GE(dialog->height(), dialog->sizeHint().height()) << "nothing is squeezed";
            EXPECT_EQ(vp::test::clippedTexts(dialog), std::vector<std::string>{});
            vp::test::saveShot(dialog, std::string("cancel_order") + (other ? "_other" : "") + (dark ? "_dark" : "_light"));
            // Closing without a decision must still answer, exactly once and with no reason; a
            // caller waiting for the answer would otherwise hear nothing.
            dialog->reject();
            EXPECT_EQ(answers.calls, 1);
            EXPECT_EQ(answers.last, std::nullopt);
        }
    });
}

TEST_F(CancelFlow, AClosedScreenGetsNoDialog)
{
    const auto details = storeOrder({{1000, "cash"}});
    app.signIn(manager);
    // Stands for a screen inside the window that may go away while the window stays.
    auto* screen = new QWidget(&host.window);
    confirmCancelOrder(screen, app.container, details);
    // Deleted before events are pumped, so what confirmCancelOrder left pending finds its screen
    // gone and must drop the dialog without touching it.
    delete screen;
    vp::test::pumpEvents(50);
    EXPECT_EQ(dialog(), nullptr);
}

} // namespace
} // namespace vp::orders::ui
