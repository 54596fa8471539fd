/*
 * Compares the texts sent to a customer with the exact wording expected: the invoice or receipt
 * message, the ready message and the collection reminder. Tests start from a sample walk-in order
 * and a plain sample shop, change the few fields that matter and join the expected lines with
 * lines(). Whole texts are compared, so a missing blank line or a line too many fails too. The
 * fixture fixes currency, country and clock, because amounts and dates in the texts depend on
 * them.
 */
#include "documents/customer_messages.h"

#include "documents/order_samples.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;

// Puts a line break between parts and none at the end, so an empty part becomes an empty line:
// "a", "", "b" gives "a\n\nb".
std::string lines(const std::vector<std::string>& parts)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "\n" : "") + parts[i];
    return out;
}

class CustomerMessages : public ::testing::Test {
protected:
    // Members are built before this body runs, so keep already exists when the shared currency and
    // country are changed, and it lives until the test is over.
    CustomerMessages()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        shell::setCurrentCountry(shell::findCountry("NG"));
    }
    // The ready and reminder texts take just the order and its customer, so the items and extra
    // lines of a sample cannot affect them.
    orders::OrderWithCustomer withCustomer(const orders::OrderDetails& d) const { return {d.order, d.customer}; }

    test::KeepCurrencyAndCountry keep;
    // Stands still at the samples' own time, so the result does not depend on the day the tests
    // are run.
    ManualClock clock{test::documentsNowMs()};
};

TEST_F(CustomerMessages, DocumentMessageLineByLine)
{
    auto settings = test::plainShop(Paper::roll80);
    settings.shopWebsite = "sparkle.ng";
    settings.shopSocial = "@sparkle";

    // A line with a weight shows it in place of the quantity, "2.5 kg Duvet" and not "1 x Duvet",
    // yet still counts as one piece: two shirts and the duvet make 3 items.
    auto weighed = test::walkInOrder();
    weighed.items[1] = test::clothesLine("Duvet", "Wash", 1, 1000, "0012-3");
    weighed.items[1].weightKg = 2.5;
    weighed.items[1].notes = "Stain on the left";
    // The stray blanks and the empty line are there on purpose: the text must be split at line
    // breaks, trimmed and freed of empty lines, which leaves two notes.
    weighed.order.notes = "  Fold only \n\n Call before delivery  ";
    weighed.extraLines.push_back(test::extraLine("pickup", "Pickup", 500));
    // Part paid, so the balance line must show 6000 - 3000 = 3000.
    weighed.order.paid = 3000;
    weighed.order.total = 6000;

    // A revision above zero changes just the opening sentence, to "Here is your updated invoice";
    // the other lines match the new invoice.
    auto updated = test::walkInOrder();
    updated.order.revision = 1;

    // Equals the sample's total of 8000, so the balance line must drop out instead of showing
    // zero.
    auto paid = test::walkInOrder();
    paid.order.paid = 8000;

    // With no laundry on the order, the piece count, the ready time and the request to check the
    // items all disappear. The package text holds a line break of its own and must come through as
    // one block.
    auto packageSale = test::walkInOrder();
    packageSale.items.clear();
    packageSale.extraLines.push_back(test::extraLine("package", "Family 20", 25000));
    packageSale.packageLines = {"Family 20 · 20 pieces\nValid 30 days"};
    packageSale.order.total = 25000;

    // Two lines of bank details under one heading. The cases show the rule: an invoice carries
    // them even when paid, a receipt only while something is owed.
    auto bank = settings;
    bank.bankDetails = "GTB 0123456789\nSparkle Ltd";

    struct Case {
        const char* name;
        orders::OrderDetails details;
        DocumentSettings settings;
        bool receipt;
        std::vector<std::string> text;
    };
    const std::string tail = "Thank you for your patronage!";
    // Expected on invoices that have items, but not on receipts or on the package sale.
    const std::string message =
        "Please check the items and notes above. Tell us before we start if anything is wrong.";
    const std::vector<Case> cases = {
        {"new invoice", test::walkInOrder(), settings, false,
         {"Hello Ada,", "", "We have received your laundry at Sparkle Cleaners.", "Order #0012: 3 items",
          "- 2 x Shirt (Wash & Iron)", "- 1 x Suit (Dry Clean)", "", "Total: ₦8,000", "Paid: ₦0", "Balance: ₦8,000",
          "Ready by: Mon 8 Dec, 5:00 PM", "", message, "", tail, "sparkle.ng", "@sparkle"}},
        {"updated invoice", updated, settings, false,
         {"Hello Ada,", "", "Here is your updated invoice from Sparkle Cleaners.", "Order #0012: 3 items",
          "- 2 x Shirt (Wash & Iron)", "- 1 x Suit (Dry Clean)", "", "Total: ₦8,000", "Paid: ₦0", "Balance: ₦8,000",
          "Ready by: Mon 8 Dec, 5:00 PM", "", message, "", tail, "sparkle.ng", "@sparkle"}},
        {"weighed line, notes and a pickup on a receipt", weighed, settings, true,
         {"Hello Ada,", "", "Thank you for collecting your order #0012 from Sparkle Cleaners.", "Order #0012: 3 items",
          "- 2 x Shirt (Wash & Iron)", "- 2.5 kg Duvet (Wash)", "   Note: Stain on the left", "- Pickup: ₦500", "",
          "Total: ₦6,000", "Paid: ₦3,000", "Balance: ₦3,000", "", "Notes:", "- Fold only", "- Call before delivery", "",
          tail, "sparkle.ng", "@sparkle"}},
        {"paid receipt without bank details", paid, bank, true,
         {"Hello Ada,", "", "Thank you for collecting your order #0012 from Sparkle Cleaners.", "Order #0012: 3 items",
          "- 2 x Shirt (Wash & Iron)", "- 1 x Suit (Dry Clean)", "", "Total: ₦8,000", "Paid: ₦8,000", "", tail,
          "sparkle.ng", "@sparkle"}},
        {"receipt still owing carries the bank details", test::walkInOrder(), bank, true,
         {"Hello Ada,", "", "Thank you for collecting your order #0012 from Sparkle Cleaners.", "Order #0012: 3 items",
          "- 2 x Shirt (Wash & Iron)", "- 1 x Suit (Dry Clean)", "", "Total: ₦8,000", "Paid: ₦0", "Balance: ₦8,000",
          "", "Pay by transfer:", "GTB 0123456789\nSparkle Ltd", "", tail, "sparkle.ng", "@sparkle"}},
        {"paid invoice carries the bank details", paid, bank, false,
         {"Hello Ada,", "", "We have received your laundry at Sparkle Cleaners.", "Order #0012: 3 items",
          "- 2 x Shirt (Wash & Iron)", "- 1 x Suit (Dry Clean)", "", "Total: ₦8,000", "Paid: ₦8,000",
          "Ready by: Mon 8 Dec, 5:00 PM", "", "Pay by transfer:", "GTB 0123456789\nSparkle Ltd", "", message, "", tail,
          "sparkle.ng", "@sparkle"}},
        {"package sale invoice", packageSale, settings, false,
         {"Hello Ada,", "", "Thank you for buying a package from Sparkle Cleaners.", "Order #0012",
          "- Family 20: ₦25,000", "", "Family 20 · 20 pieces\nValid 30 days", "", "Total: ₦25,000", "Paid: ₦0",
          "Balance: ₦25,000", "", tail, "sparkle.ng", "@sparkle"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(documentMessage(c.details, c.settings, c.receipt, clock), lines(c.text));
    }
}

TEST_F(CustomerMessages, OrderLineCountsPiecesOrShowsTheNumberAlone)
{
    auto settings = test::plainShop(Paper::roll80);
    auto one = test::walkInOrder();
    one.items.resize(1);
    one.items[0].qty = 1;
    auto extrasOnly = test::walkInOrder();
    extrasOnly.items.clear();
    extrasOnly.extraLines.push_back(test::extraLine("pickup", "Pickup", 500));
    extrasOnly.extraLines.push_back(test::extraLine("package", "Family 20", 25000));
    // Cuts out the text from "Order #" up to the next line break. If that text were missing,
    // substr would throw out_of_range and the test would fail rather than compare a wrong piece.
    const auto lineOf = [&](const orders::OrderDetails& d) {
        const std::string text = documentMessage(d, settings, false, clock);
        const auto at = text.find("Order #");
        return text.substr(at, text.find('\n', at) - at);
    };
    // Pieces are counted and not lines: two shirts and one suit are 3 items on two lines. One
    // piece takes the singular, and extra lines such as a pickup add nothing to the count.
    EXPECT_EQ(lineOf(test::walkInOrder()), "Order #0012: 3 items");
    EXPECT_EQ(lineOf(one), "Order #0012: 1 item");
    EXPECT_EQ(lineOf(extrasOnly), "Order #0012");
}

TEST_F(CustomerMessages, GreetingUsesTheFirstWordAndEmptyFooterStays)
{
    auto settings = test::plainShop(Paper::roll80);
    settings.receiptFooter = "";
    auto d = test::walkInOrder();
    d.order.paid = 8000;
    // A name without a blank has nowhere to be cut, so it must be used whole.
    d.customer.name = "Chukwuemeka";
    const std::string text = documentMessage(d, settings, true, clock);
    EXPECT_EQ(text.substr(0, text.find('\n')), "Hello Chukwuemeka,");
    // The first break ends the last line before the footer and the second ends the blank line; the
    // empty footer adds no characters after it. Leaving out an empty footer would take one of the
    // two breaks away.
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "an empty line, then the empty footer";
}

TEST_F(CustomerMessages, ReadyAndReminderTexts)
{
    auto settings = test::plainShop(Paper::roll80);
    auto owing = test::walkInOrder();
    // Leaves 8000 - 3000 = 5000 to pay, a line that both texts must show; for the paid order it is
    // left out.
    owing.order.paid = 3000;
    // The hour is set but must not show: the reminder gives the day, month and year, "3 Feb 2025".
    owing.order.readyAt = test::localTime(2025, 2, 3, 10);
    auto paid = test::walkInOrder();
    paid.order.paid = 8000;
    // This order gets no ready time, so the reminder has to fall back on the last update and say
    // "since 30 Nov 2025".
    paid.order.updatedAt = test::localTime(2025, 11, 30, 15);
    auto withAddress = settings;
    // Filled in for one case only, so the other shows that an empty address leaves out the whole
    // line and not just its value.
    withAddress.shopAddress = "1 Main St, Lagos";

    struct Case {
        const char* name;
        orders::OrderDetails details;
        DocumentSettings settings;
        std::vector<std::string> ready;
        std::vector<std::string> reminder;
    };
    const std::vector<Case> cases = {
        {"owing, with address", owing, withAddress,
         {"Hello Ada,", "Your clothes (order #0012) are ready for pickup at Sparkle Cleaners.",
          "Balance to pay: ₦5,000", "Address: 1 Main St, Lagos", "Thank you!"},
         {"Hello Ada,",
          "Your clothes (order #0012) have been ready at Sparkle Cleaners since 3 Feb 2025. Please come and pick "
          "them up.",
          "Balance to pay: ₦5,000", "Address: 1 Main St, Lagos", "Thank you!"}},
        {"paid, no address, ready date taken from the last update", paid, settings,
         {"Hello Ada,", "Your clothes (order #0012) are ready for pickup at Sparkle Cleaners.", "Thank you!"},
         {"Hello Ada,",
          "Your clothes (order #0012) have been ready at Sparkle Cleaners since 30 Nov 2025. Please come and pick "
          "them up.",
          "Thank you!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are made from the same order and settings, so the balance and address rules
        // are checked in each of them.
        EXPECT_EQ(readyForPickupMessage(withCustomer(c.details), c.settings), lines(c.ready));
        EXPECT_EQ(collectionReminderMessage(withCustomer(c.details), c.settings), lines(c.reminder));
    }
}

} // namespace
