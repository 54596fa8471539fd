/*
 * Builds a statement's message as a vector of lines and joins them at the end, so a line that does
 * not apply leaves no gap. Counts and totals come from the customers functions, and the sign of
 * the closing balance picks the wording of the last amount and whether the bank details follow.
 */
#include "documents/statement_message.h"

#include "shell/formatters.h"

#include <QString>

#include <vector>

namespace vp::documents {

namespace {

std::string firstName(const std::string& name)
{
    // "Ann Lee" gives "Ann"; a name without a blank is kept whole.
    const auto blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(0, blank);
}

// The bank details on one line: each line break (any of \r\n, \n, \r) becomes ", ".
std::string onOneLine(const std::string& text)
{
    QString t = QString::fromStdString(text);
    // The pair goes first: replaced one by one, "\r\n" would leave ", , ".
    t.replace(QStringLiteral("\r\n"), QStringLiteral(", "));
    t.replace(u'\n', QStringLiteral(", "));
    t.replace(u'\r', QStringLiteral(", "));
    return t.toStdString();
}

} // namespace

std::string statementMessage(const customers::CustomerStatement& s, const DocumentSettings& settings)
{
    using shell::formatMoney;
    const std::int64_t balance = customers::closingBalance(s);
    std::vector<std::string> lines;
    lines.push_back("Hello " + firstName(s.customer.name) + ",");
    lines.push_back("Your statement from " + settings.shopName + " for " + customers::periodText(s) + ":");
    if (s.owedBefore != 0)
        lines.push_back("Owed before " + shell::formatLongDate(s.start) + ": " +
                        customers::formatMoneyOrCredit(s.owedBefore));
    lines.push_back("Orders (" + std::to_string(customers::ordersCount(s)) +
                    "): " + formatMoney(customers::ordersTotal(s)));
    lines.push_back("Payments received: " + formatMoney(customers::paymentsTotal(s)));
    // The word Credit stands for the minus sign, so the amount is given without it. Zero reads as
    // a balance owed.
    if (balance < 0)
        lines.push_back("Credit: " + formatMoney(customers::amountSize(balance)));
    else
        lines.push_back("Balance owed: " + formatMoney(balance));
    if (balance > 0 && !settings.bankDetails.empty())
        lines.push_back("Pay by transfer: " + onOneLine(settings.bankDetails));
    lines.push_back("Thank you.");
    return shell::joinTexts(lines, "\n");
}

} // namespace vp::documents
