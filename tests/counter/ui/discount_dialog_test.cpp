/*
 * Opens the discount dialog on a test window and checks what it shows, what it answers and when it
 * refuses to close. A Discount sets up one dialog, and the tests reach its parts by type or object
 * name. The answer arrives in the Answers recorder: a DiscountChoice when something was picked or
 * applied, nullopt when the dialog was dismissed. Rights are the main switch, since the amount
 * field and its Apply button exist only when canManage is true.
 */
#include "counter/ui/discount_dialog.h"
#include "kit/amount_field.h"
#include "kit/choice_row.h"
#include "shell/country_currency.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"
#include "support/typed_amount_cases.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using vp::counter::ui::DiscountChoice;
using vp::counter::ui::DiscountDialogContent;
using vp::counter::ui::NoDiscount;
using vp::counter::ui::OtherDiscount;
using vp::counter::ui::PresetDiscount;
using vp::counter::ui::showDiscountDialog;
using vp::kit::AmountField;
using vp::kit::ChoiceRow;
using vp::test::Answers;
using vp::test::DialogHost;

DiscountDialogContent twoPresets(bool canManage, std::string otherText = "")
{
    return {{{"Regular (10%)", "-₦191", std::nullopt}, {"Staff", "-₦500", std::nullopt}}, canManage, std::move(otherText)};
}

struct Discount {
    explicit Discount(DiscountDialogContent content)
    {
        // Members are initialised before this body runs, so the window and the answers behind the
        // callback exist by now.
        dialog = showDiscountDialog(&host.window, std::move(content), answers.callback());
        vp::test::pumpEvents(10);
    }
    // Row 0 is "No discount", so preset i is found at i + 1.
    QList<ChoiceRow*> choices() { return dialog->findChildren<ChoiceRow*>(); }
    // Null when the dialog was opened without the right to manage, as is apply(): open it with
    // canManage true before using either.
    AmountField* other() { return dialog->findChild<AmountField*>("otherAmountField"); }
    QPushButton* apply() { return dialog->findChild<QPushButton*>("applyButton"); }
    bool open() { return host.dialog("discountDialog") != nullptr; }

    DialogHost host;
    Answers<DiscountChoice> answers;
    QDialog* dialog = nullptr;
};

TEST(DiscountDialog, ChoicesInOrderOtherAmountOnlyForManagers)
{
    for (bool manage : {false, true}) {
        SCOPED_TRACE(manage ? "manager" : "cashier");
        // The cashier gets the text "250" too, which shows that a given text does not bring the
        // field in without the right.
        Discount d(twoPresets(manage, "250"));
        EXPECT_EQ(d.dialog->findChild<QLabel*>("dialogTitle")->text(), "Discount");
        const auto rows = d.choices();
        // An ASSERT, because the lines below index the rows and must not run on a shorter list.
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0]->objectName(), "noDiscountChoice");
        EXPECT_EQ(rows[0]->titleLabel()->text(), "No discount");
        EXPECT_EQ(rows[0]->subtitleLabel(), nullptr);
        EXPECT_EQ(rows[1]->titleLabel()->text(), "Regular (10%)");
        EXPECT_EQ(rows[1]->subtitleLabel()->text(), "-₦191");
        EXPECT_EQ(rows[2]->titleLabel()->text(), "Staff");
        EXPECT_EQ(rows[2]->subtitleLabel()->text(), "-₦500");
        // The parts must be absent for a cashier, not merely hidden: a hidden field would still be
        // found here.
        EXPECT_EQ(d.other() != nullptr, manage);
        EXPECT_EQ(d.apply() != nullptr, manage);
        EXPECT_EQ(d.dialog->findChild<QLabel*>("otherAmountLabel") != nullptr, manage);
        if (manage) {
            EXPECT_EQ(d.dialog->findChild<QLabel*>("otherAmountLabel")->text(), "Other amount");
            EXPECT_EQ(d.other()->text(), "250");
            EXPECT_EQ(d.other()->prefix(), "₦ ");
            EXPECT_EQ(d.apply()->text(), "Apply");
            EXPECT_EQ(d.dialog->focusWidget(), d.other()) << "the field has the cursor";
        } else {
            EXPECT_EQ(d.dialog->focusWidget(), rows[0]) << "no field: the first choice has the keyboard";
        }
    }
}

TEST(DiscountDialog, EachChoiceClosesWithWhatWasChosen)
{
    // An answer of nullopt means dismissed, which differs from choosing NoDiscount.
    struct Case {
        const char* what;
        std::function<void(Discount&)> act;
        std::optional<DiscountChoice> answer;
    };
    const std::vector<Case> cases{
        {"no discount", [](Discount& d) { d.choices()[0]->click(); }, DiscountChoice{NoDiscount{}}},
        {"first preset", [](Discount& d) { d.choices()[1]->click(); }, DiscountChoice{PresetDiscount{0}}},
        {"second preset", [](Discount& d) { d.choices()[2]->click(); }, DiscountChoice{PresetDiscount{1}}},
        {"Apply with the text as typed",
         [](Discount& d) {
             // The spaces and the comma must come back untouched: the dialog checks the text but
             // hands it on as typed.
             d.other()->setText(" 1,500 ");
             d.apply()->click();
         },
         DiscountChoice{OtherDiscount{" 1,500 "}}},
        {"Apply with an empty field", [](Discount& d) { d.apply()->click(); }, DiscountChoice{OtherDiscount{""}}},
        {"Enter in the field applies",
         [](Discount& d) {
             d.other()->setText("300");
             QTest::keyClick(d.other(), Qt::Key_Return);
         },
         DiscountChoice{OtherDiscount{"300"}}},
        {"Space on a choice picks it",
         [](Discount& d) { QTest::keyClick(d.choices()[2], Qt::Key_Space); }, DiscountChoice{PresetDiscount{1}}},
        {"Escape", [](Discount& d) { QTest::keyClick(d.other(), Qt::Key_Escape); }, std::nullopt},
        {"Cancel", [](Discount& d) { d.dialog->findChild<QPushButton*>("cancelButton")->click(); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each act ends its dialog, so every case opens a new one, with the right to manage
        // because some use the field.
        Discount d(twoPresets(true));
        c.act(d);
        EXPECT_FALSE(d.open());
        // Exactly one call: a choice must not be followed by a second answer from the closing
        // itself.
        EXPECT_EQ(d.answers.calls, 1);
        EXPECT_EQ(d.answers.last, c.answer);
    }
}

// "Apply" of a text that is no amount says so under the field and keeps the dialog: it must not
// pass as "no discount".
TEST(DiscountDialog, ApplyTakesOnlyATextThatIsAnAmount)
{
    vp::test::KeepCurrencyAndCountry keep;
    for (const auto& c : vp::test::typedAmountCases()) {
        SCOPED_TRACE(vp::test::describe(c));
        // Set before the dialog opens, since the same text is judged by the currency in force.
        vp::shell::setCurrentCurrency(vp::shell::findCurrency(c.currency));
        Discount d(twoPresets(true));
        vp::test::typeInto(d.other(), c.typed);
        d.apply()->click();
        // Looked up for accepted texts as well: the label exists from the start, and a refusal
        // merely makes it visible.
        auto* error = d.dialog->findChild<QLabel*>("otherAmountError");
        ASSERT_NE(error, nullptr);
        if (c.amount) {
            EXPECT_FALSE(d.open());
            EXPECT_EQ(d.answers.last, DiscountChoice{OtherDiscount{c.typed}});
            continue;
        }
        EXPECT_TRUE(d.open());
        EXPECT_EQ(d.answers.calls, 0);
        EXPECT_TRUE(error->isVisibleTo(d.dialog));
        EXPECT_EQ(error->text(), "Enter the amount");
        EXPECT_TRUE(d.other()->property("vpError").toBool());
        if (c.typed == std::string("1O0O"))
            vp::test::saveShot(d.dialog, "discount_dialog_refused");
        // Taking the last letter off "1O0O" leaves "1O0", still no amount, yet the message must
        // go: the text is not judged again before the next Apply.
        QTest::keyClick(d.other(), Qt::Key_Backspace);
        EXPECT_FALSE(error->isVisibleTo(d.dialog)) << "typing clears the refusal";
        // A refused dialog is still open, so it is closed while the host and the answers it uses
        // are alive.
        d.dialog->reject();
        vp::test::pumpEvents(5);
    }
}

TEST(DiscountDialog, WithoutPresetsAndRightsOnlyNoDiscountIsLeft)
{
    Discount d(DiscountDialogContent{{}, false, ""});
    ASSERT_EQ(d.choices().size(), 1);
    // There is no field to send the key to, so it goes to whichever widget has the dialog's focus.
    QTest::keyClick(d.dialog->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(d.open());
    EXPECT_EQ(d.answers.calls, 1);
    EXPECT_EQ(d.answers.last, std::nullopt);
}

TEST(DiscountDialog, DrawnWithNothingCutOff)
{
    vp::test::inBothThemes([](bool dark) {
        for (bool manage : {true, false}) {
            Discount d(twoPresets(manage, "250"));
            vp::test::pumpEvents(10);
            // Comparing with an empty list, instead of asking whether it is empty, makes a failure
            // print the texts that were cut.
            EXPECT_EQ(vp::test::clippedTexts(d.dialog), std::vector<std::string>{});
            vp::test::saveShot(d.dialog, std::string("discount_") + (manage ? "manager_" : "cashier_") +
                                             (dark ? "dark" : "light"));
        }
    });
}

} // namespace
