/*
 * Builds customer statements in memory and compares the whole message that statementMessage makes
 * of each with the expected text. statementOf turns plain totals and payments into a
 * CustomerStatement, and lines joins the expected lines. Because the full text is compared, a line
 * that should be left out fails a case just as a wrong amount does. The currency is set for the
 * whole process, so keep has to be created before it is changed.
 */
#include "documents/statement_message.h"

#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;
using customers::CustomerStatement;
using customers::StatementInvoice;
using customers::StatementReceipt;

std::string lines(const std::vector<std::string>& parts)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "\n" : "") + parts[i];
    return out;
}

// Orders get no paid amount, so the balance has to come from owedBefore, the order totals and the
// receipts. A negative payment is a refund. Cancelled orders carry 9000, an amount that would
// stand out if it were counted.
CustomerStatement statementOf(const std::string& name, QDate first, QDate last, std::int64_t owedBefore,
                              std::vector<std::int64_t> orderTotals, std::vector<std::int64_t> payments,
                              int cancelledOrders = 0)
{
    CustomerStatement s;
    s.customer.name = name;
    s.customer.phone = "2348000000000";
    const auto range = customers::statementRangeOfDays(first, last);
    s.start = range.start;
    s.end = range.end;
    s.owedBefore = owedBefore;
    for (auto t : orderTotals)
        s.invoices.push_back(StatementInvoice{"0001", range.start, "1 Shirt", t, 0, false});
    for (int i = 0; i < cancelledOrders; ++i)
        s.invoices.push_back(StatementInvoice{"0002", range.start, "", 9000, 0, true});
    for (auto p : payments)
        s.receipts.push_back(StatementReceipt{range.start, "0001", "cash", p});
    return s;
}

TEST(StatementMessage, LineByLine)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    struct Case {
        const char* name;
        CustomerStatement statement;
        std::string bankDetails;
        std::string text;
    };
    const QDate mar1(2025, 3, 1), mar31(2025, 3, 31);
    // The balance is what was owed before plus orders minus payments. For Chidi that is 250 + 3500
    // - 1000 = 2750, with the cancelled order in neither the count nor the sum. Refunds of 800
    // against payments of 300 give -500 received and so 500 owed. A balance below zero is worded
    // as credit without a minus sign, and the transfer line needs both a debt and bank details.
    const std::vector<Case> cases = {
        {"settled: balance 0 and no transfer line", statementOf("Ada Obi", mar1, mar31, 0, {1000}, {1000}),
         "GTB 0123",
         lines({"Hello Ada,", "Your statement from Sparkle Cleaners for 1 Mar 2025 – 31 Mar 2025:",
                "Orders (1): ₦1,000", "Payments received: ₦1,000", "Balance owed: ₦0", "Thank you."})},
        {"credit carried in and left over", statementOf("Bola", mar1, mar31, -500, {}, {}), "GTB 0123",
         lines({"Hello Bola,", "Your statement from Sparkle Cleaners for 1 Mar 2025 – 31 Mar 2025:",
                "Owed before 1 Mar 2025: ₦500 credit", "Orders (0): ₦0", "Payments received: ₦0", "Credit: ₦500",
                "Thank you."})},
        {"owed, with the bank details on one line",
         statementOf("Chidi Okafor Jr", mar1, mar31, 250, {2000, 1500}, {1000}, 1),
         "Bank: GTB\nAcct: 0123\r\nName: Sparkle",
         lines({"Hello Chidi,", "Your statement from Sparkle Cleaners for 1 Mar 2025 – 31 Mar 2025:",
                "Owed before 1 Mar 2025: ₦250", "Orders (2): ₦3,500", "Payments received: ₦1,000",
                "Balance owed: ₦2,750", "Pay by transfer: Bank: GTB, Acct: 0123, Name: Sparkle", "Thank you."})},
        {"owed without bank details", statementOf("Ada", {2025, 3, 3}, {2025, 3, 3}, 0, {700}, {}), "",
         lines({"Hello Ada,", "Your statement from Sparkle Cleaners for 3 Mar 2025:", "Orders (1): ₦700",
                "Payments received: ₦0", "Balance owed: ₦700", "Thank you."})},
        {"refunds above payments", statementOf("Ada", mar1, mar31, 0, {}, {300, -800}), "GTB 0123",
         lines({"Hello Ada,", "Your statement from Sparkle Cleaners for 1 Mar 2025 – 31 Mar 2025:",
                "Orders (0): ₦0", "Payments received: -₦500", "Balance owed: ₦500", "Pay by transfer: GTB 0123",
                "Thank you."})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentSettings settings;
        settings.shopName = "Sparkle Cleaners";
        settings.bankDetails = c.bankDetails;
        EXPECT_EQ(statementMessage(c.statement, settings), c.text);
    }
}

} // namespace
