/*
 * Opens the take-payment dialog over a host window, works it by typing, clicking and keys, and
 * reads back the refusal, whether it is still open and the answer it gave. TakePayment holds one
 * opening, so each table row builds its own and no state passes between rows. The current currency
 * is the exception: it is shared by the whole program, so tests that set it first declare a
 * KeepCurrencyAndCountry, and the others count on the naira being current when they expect
 * "₦1,000".
 */
#include "orders/ui/take_payment_dialog.h"
#include "kit/amount_field.h"
#include "kit/payment_method_picker.h"
#include "support/dialog_test_support.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"
#include "support/typed_amount_cases.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using vp::kit::AmountField;
using vp::orders::ui::PaymentEntry;
using vp::orders::ui::showTakePaymentDialog;
using vp::test::Answers;
using vp::test::DialogHost;

struct TakePayment {
    explicit TakePayment(std::int64_t largest = 1000, std::int64_t fill = 1000,
                         std::optional<std::string> title = std::nullopt)
    {
        // Without a title the shorter call is made, so the dialog's own default heading gets
        // tested too.
        dialog = title ? showTakePaymentDialog(&host.window, largest, fill, answers.callback(), *title)
                       : showTakePaymentDialog(&host.window, largest, fill, answers.callback());
        vp::test::pumpEvents(10);
    }
    AmountField* amount() { return dialog->findChild<AmountField*>("amountField"); }
    QLabel* error() { return dialog->findChild<QLabel*>("amountError"); }
    QPushButton* save() { return dialog->findChild<QPushButton*>("savePaymentButton"); }
    QAbstractButton* segment(const char* name) { return dialog->findChild<QAbstractButton*>(name); }
    // Looks the dialog up by name each time, because the `dialog` pointer is not reset when the
    // dialog closes.
    bool open() { return host.dialog("takePaymentDialog") != nullptr; }
    // The refusal under the field, or none when it shows none.
    std::optional<std::string> shownError()
    {
        // isVisibleTo leaves out whether the dialog itself is showing, so an error left on a
        // closed dialog would still be reported.
        if (!error()->isVisibleTo(dialog))
            return std::nullopt;
        return error()->text().toStdString();
    }

    DialogHost host;
    Answers<PaymentEntry> answers;
    QDialog* dialog = nullptr;
};

TEST(TakePaymentDialog, AmountIsCheckedAgainstOneAndTheBalance)
{
    struct Case {
        const char* typed;
        std::optional<std::string> error;
        std::optional<std::int64_t> saved;
    };
    // The balance is 1000 and the limit is inclusive: 1000 is saved, 1001 refused. Zero gets the
    // same message as an empty field, and a comma between thousands is accepted.
    const Case cases[] = {
        {"", "Enter the amount", std::nullopt},
        {"0", "Enter the amount", std::nullopt},
        {"  ", "Enter the amount", std::nullopt},
        {"abc", "Enter the amount", std::nullopt},
        {"1001", "More than the balance (₦1,000)", std::nullopt},
        {"99999999999999999999", "Enter the amount", std::nullopt}, // does not fit: unreadable
        {"1", std::nullopt, 1},
        {"1000", std::nullopt, 1000},
        {"1,000", std::nullopt, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TakePayment d;
        // Replaces the 1000 the dialog filled in, so the empty row really tests an empty field.
        d.amount()->setText(QString::fromUtf8(c.typed));
        d.save()->click();
        EXPECT_EQ(d.shownError(), c.error);
        EXPECT_EQ(d.amount()->property("vpError").toBool(), c.error.has_value());
        if (c.saved) {
            EXPECT_FALSE(d.open());
            EXPECT_EQ(d.answers.calls, 1);
            EXPECT_EQ(d.answers.last, (PaymentEntry{*c.saved, "cash"}));
        } else {
            EXPECT_TRUE(d.open()) << "a refusal keeps the dialog";
            // A refusal must not reach the callback; an answer comes only when the dialog closes.
            EXPECT_EQ(d.answers.calls, 0);
        }
    }
}

// A text that is no amount ("1O0O", a scanned "VP:0001-1") is refused, never saved as its digits.
TEST(TakePaymentDialog, TakesOnlyATextThatIsAnAmount)
{
    vp::test::KeepCurrencyAndCountry keep;
    for (const auto& c : vp::test::typedAmountCases()) {
        SCOPED_TRACE(vp::test::describe(c));
        vp::shell::setCurrentCurrency(vp::shell::findCurrency(c.currency));
        // A high balance keeps the limit from refusing a good amount, and a fill of 0 leaves the
        // field empty, so the typed keys are not added to a filled-in amount.
        TakePayment d(1'000'000, 0);
        vp::test::typeInto(d.amount(), c.typed);
        d.save()->click();
        if (c.amount) {
            EXPECT_EQ(d.shownError(), std::nullopt);
            EXPECT_EQ(d.answers.last, (PaymentEntry{*c.amount, "cash"}));
        } else {
            EXPECT_EQ(d.shownError(), "Enter the amount");
            EXPECT_TRUE(d.open()) << "a refusal keeps the dialog";
            EXPECT_EQ(d.answers.calls, 0);
            // Closes the refused dialog before the next case. Rejecting counts as an answer, so
            // this has to come after the check for no calls.
            d.dialog->reject();
        }
        // Lets queued events of the closing dialog run while its host and answers still exist.
        vp::test::pumpEvents(5);
    }
}

TEST(TakePaymentDialog, AnyChangeOfTheAmountClearsTheRefusal)
{
    TakePayment d;
    d.amount()->setText("5000");
    d.save()->click();
    ASSERT_EQ(d.shownError(), "More than the balance (₦1,000)");
    // setText leaves the cursor at the end, so Backspace turns 5000 into 500, which is within the
    // balance. The refusal must go at the edit itself, before Save is pressed again.
    QTest::keyClick(d.amount(), Qt::Key_Backspace);
    EXPECT_EQ(d.shownError(), std::nullopt);
    EXPECT_FALSE(d.amount()->property("vpError").toBool());
    d.save()->click();
    EXPECT_EQ(d.answers.last, (PaymentEntry{500, "cash"}));
}

TEST(TakePaymentDialog, StartsWithTheTitleTheAmountAndCash)
{
    vp::test::KeepCurrencyAndCountry keep;
    struct Case {
        const char* currency;
        std::int64_t fill;
        std::optional<std::string> title;
        QString text, prefix, heading;
    };
    // The fill counts the currency's smallest unit in use: 150050 in GHS shows as 1500.50, while
    // 1000 in NGN shows as 1000. Zero or a negative fill leaves the field empty.
    const Case cases[] = {
        {"NGN", 1000, std::nullopt, "1000", "₦ ", "Take payment"},
        {"NGN", 0, std::nullopt, "", "₦ ", "Take payment"},
        {"NGN", -50, std::nullopt, "", "₦ ", "Take payment"},
        {"NGN", 2500, "Balance ₦2,500", "2500", "₦ ", "Balance ₦2,500"},
        {"GHS", 150050, std::nullopt, "1500.50", "GH₵ ", "Take payment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        vp::shell::setCurrentCurrency(vp::shell::findCurrency(c.currency));
        TakePayment d(1'000'000, c.fill, c.title);
        EXPECT_EQ(d.amount()->text(), c.text);
        EXPECT_EQ(d.amount()->prefix(), c.prefix);
        EXPECT_EQ(d.dialog->findChild<QLabel*>("dialogTitle")->text(), c.heading);
        EXPECT_EQ(d.dialog->findChild<QLabel*>("amountLabel")->text(), "Amount");
        EXPECT_EQ(d.save()->text(), "Save payment");
        EXPECT_EQ(d.dialog->findChild<QPushButton*>("cancelButton")->text(), "Cancel");
        EXPECT_EQ(d.dialog->findChild<vp::kit::PaymentMethodPicker*>()->method(), "cash");
        EXPECT_EQ(d.shownError(), std::nullopt);
        // focusWidget names the child that has or would get the focus within the dialog, so this
        // holds even when the window is not active.
        EXPECT_EQ(d.dialog->focusWidget(), d.amount()) << "the amount field has the cursor";
    }
}

TEST(TakePaymentDialog, TheChosenMethodComesBackWithTheAmount)
{
    const struct {
        const char* segment;
        std::string method;
    } cases[] = {{"methodPos", "pos"}, {"methodTransfer", "transfer"}, {"methodCash", "cash"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        TakePayment d;
        d.segment("methodTransfer")->click(); // away from the start first, so cash is a change too
        // In the transfer row this is a second click on the chosen segment, which must leave it
        // selected.
        d.segment(c.segment)->click();
        EXPECT_TRUE(d.segment(c.segment)->property("selected").toBool());
        d.amount()->setText("400");
        d.save()->click();
        EXPECT_EQ(d.answers.last, (PaymentEntry{400, c.method}));
    }
}

TEST(TakePaymentDialog, KeyboardEnterSavesEscapeCancels)
{
    {
        TakePayment d;
        d.amount()->setText("750");
        QTest::keyClick(d.amount(), Qt::Key_Return);
        EXPECT_FALSE(d.open());
        EXPECT_EQ(d.answers.calls, 1);
        EXPECT_EQ(d.answers.last, (PaymentEntry{750, "cash"}));
    }
    {
        TakePayment d;
        d.amount()->setText("0");
        // Key_Enter is the keypad's key and Key_Return the main one; this block and the one above
        // cover both.
        QTest::keyClick(d.amount(), Qt::Key_Enter);
        EXPECT_TRUE(d.open());
        EXPECT_EQ(d.shownError(), "Enter the amount");
        QTest::keyClick(d.amount(), Qt::Key_Escape);
        EXPECT_FALSE(d.open());
        // The refused Enter made no call, so this one comes from Escape. The count matters because
        // an empty `last` alone would not show that the callback ran.
        EXPECT_EQ(d.answers.calls, 1);
        EXPECT_EQ(d.answers.last, std::nullopt);
    }
    {
        TakePayment d;
        // The field still holds the filled-in 1000, which cancelling must not hand back.
        d.dialog->findChild<QPushButton*>("cancelButton")->click();
        EXPECT_FALSE(d.open());
        EXPECT_EQ(d.answers.calls, 1);
        EXPECT_EQ(d.answers.last, std::nullopt);
    }
}

TEST(TakePaymentDialog, DrawnWithNothingCutOff)
{
    vp::test::inBothThemes([](bool dark) {
        TakePayment d(1000, 1000, "Balance ₦1,000");
        // 1200 is over the balance of 1000, so the refusal is showing while the width and the
        // texts are checked.
        d.amount()->setText("1200");
        d.save()->click();
        vp::test::pumpEvents(10);
        EXPECT_EQ(d.dialog->width(), 400);
        EXPECT_EQ(vp::test::clippedTexts(d.dialog), std::vector<std::string>{});
        vp::test::saveShot(d.dialog, std::string("take_payment_") + (dark ? "dark" : "light"));
    });
}

} // namespace
