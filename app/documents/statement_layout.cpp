/*
 * Lays out a customer's statement as a column of blocks, without drawing anything. statementLayout
 * sets the order: shop and title side by side, customer and totals side by side, then the
 * invoices, the receipts, the bank details, the issuer and the closing lines. The helpers build
 * one part each from the statement and the settings, and amounts stay whole numbers until they are
 * formatted. Totals come from the customers functions, so the box and the tables show the same
 * figures for orders and payments. statementFooter is built apart, as it needs the page numbers.
 */
#include "documents/statement_layout.h"

#include "orders/payments.h"
#include "shell/formatters.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <utility>

namespace vp::documents {

namespace {

using customers::CustomerStatement;
using shell::formatMoney;

const QColor kDarkGrey(0x61, 0x61, 0x61);

TextLook sized(double size, bool bold) { return TextLook{size, bold, Qt::black}; }

// The statement's own lines of text always carry their look; the writer's styles are for
// receipts.
void put(Column& c, std::string text, const TextLook& look, Align align = Align::left)
{
    // The style is set to normal just to fill the field; the look given here is what sets size,
    // weight and colour.
    c.blocks.emplace_back(TextBlock{std::move(text), TextStyle::normal, align, look});
}

std::string invoiceCell(const customers::StatementInvoice& i)
{
    // A cancelled order keeps its items in brackets after the word, so the reader can still tell
    // which order it was; without items the brackets go too.
    if (!i.cancelled)
        return i.itemsText;
    return i.itemsText.empty() ? std::string("Cancelled") : "Cancelled (" + i.itemsText + ")";
}

std::int64_t balanceOf(const customers::StatementInvoice& i)
{
    // An overpaid order owes nothing rather than a negative sum: a total of 1000 with 1200 paid
    // gives 0. The summed balances can therefore be more than the summed amounts less the summed
    // payments.
    return std::max<std::int64_t>(0, i.total - i.paid);
}

TableBlock invoicesTable(const CustomerStatement& s, const Clock& clock)
{
    std::vector<std::vector<std::string>> rows;
    std::int64_t paid = 0;
    std::int64_t owed = 0;
    const std::string dash = "–";
    for (const auto& i : s.invoices) {
        const std::string date = shell::formatDate(i.receivedAt, clock);
        if (i.cancelled) {
            // Dashes fill the three money columns so the row keeps six cells. Skipping the rest
            // also keeps the order's payments out of the Paid and Balance totals.
            rows.push_back({date, "#" + i.number, invoiceCell(i), dash, dash, dash});
            continue;
        }
        rows.push_back({date, "#" + i.number, invoiceCell(i), formatMoney(i.total), formatMoney(i.paid),
                        formatMoney(balanceOf(i))});
        paid += i.paid;
        owed += balanceOf(i);
    }
    // Headers, widths and totals are matched by position, six of each, and columns 3 to 5 are the
    // money ones. A new column means changing all of them and both kinds of row above.
    return statementTable({"Date", "Order", "Items", "Amount", "Paid", "Balance"}, std::move(rows),
                          {48, 48, 0, 66, 66, 66}, {3, 4, 5},
                          std::vector<std::string>{"", "", "Total", formatMoney(customers::ordersTotal(s)),
                                                   formatMoney(paid), formatMoney(owed)});
}

TableBlock receiptsTable(const CustomerStatement& s, const Clock& clock)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : s.receipts) {
        // A negative amount is a refund. The word goes before the payment method, while the amount
        // column still formats the signed value.
        const std::string how = (r.amount < 0 ? "Refund · " : "") + orders::paymentMethodLabel(r.method);
        rows.push_back({shell::formatDate(r.at, clock), "#" + r.orderNumber, how, formatMoney(r.amount)});
    }
    return statementTable({"Date", "Order", "How", "Amount"}, std::move(rows), {48, 48, 0, 80}, {3},
                          std::vector<std::string>{"", "", "Total received", formatMoney(customers::paymentsTotal(s))});
}

Column shopHeading(const DocumentSettings& settings)
{
    Column c;
    if (settings.logo) {
        // A logo that gives no picture takes its spacing with it, so the shop name moves up to the
        // top.
        if (auto logo = documentPicture(*settings.logo)) {
            c.blocks.emplace_back(PictureBlock{std::move(*logo), 52, Align::left});
            c.space(4);
        }
    }
    // The name is put in even when empty; the lines after it appear only when they hold text.
    put(c, settings.shopName, sized(15, true));
    if (!settings.shopBranch.empty())
        put(c, settings.shopBranch, statementNormal());
    if (!settings.shopAddress.empty())
        put(c, settings.shopAddress, statementSmall());
    std::vector<std::string> contact;
    if (!settings.shopPhone.empty())
        contact.push_back(settings.shopPhone);
    if (!settings.shopEmail.empty())
        contact.push_back(settings.shopEmail);
    // Phone and email share a line, and the separator appears only when both are set.
    if (!contact.empty())
        put(c, shell::joinTexts(contact, " · "), statementSmall());
    if (!settings.shopWebsite.empty())
        put(c, settings.shopWebsite, statementSmall());
    if (!settings.shopSocial.empty())
        put(c, settings.shopSocial, statementSmall());
    return c;
}

Column titleColumn(const CustomerStatement& s, const Clock& clock)
{
    Column c;
    put(c, "STATEMENT", sized(18, true), Align::right);
    put(c, customers::periodText(s), statementBold(), Align::right);
    put(c, "Made on " + shell::formatLongDate(sql::DateTime::fromMs(clock.nowMs())), statementSmall(), Align::right);
    return c;
}

Column customerColumn(const CustomerStatement& s)
{
    Column c;
    put(c, "Statement for", statementSmall());
    put(c, s.customer.name, statementHeading());
    if (!s.customer.phone.empty())
        put(c, shell::formatPhone(s.customer.phone), statementNormal());
    // The address can be absent or present but empty; both leave the line out.
    if (s.customer.address && !s.customer.address->empty())
        put(c, *s.customer.address, statementSmall());
    return c;
}

Column totalsBox(const CustomerStatement& s)
{
    Column c;
    // An opening balance of zero has no line. A negative one does, as earlier credit also counts
    // towards the closing balance.
    if (s.owedBefore != 0)
        c.blocks.emplace_back(statementTotalsLine("Owed before " + shell::formatLongDate(s.start),
                                                  customers::formatMoneyOrCredit(s.owedBefore)));
    c.blocks.emplace_back(statementTotalsLine("Orders (" + std::to_string(customers::ordersCount(s)) + ")",
                                              formatMoney(customers::ordersTotal(s))));
    // The sign of what was paid flips, so the box adds up: a net refund reads as an amount owed.
    const std::int64_t paid = customers::paymentsTotal(s);
    c.blocks.emplace_back(
        statementTotalsLine("Payments received", paid > 0 ? "-" + formatMoney(paid) : formatMoney(customers::amountSize(paid))));
    c.blocks.emplace_back(RuleBlock{false, 6});
    const std::int64_t balance = customers::closingBalance(s);
    // The label carries the sign: a balance of -500 reads as credit and the figure is given as a
    // size, while zero reads as a balance owed of zero.
    c.blocks.emplace_back(statementTotalsLine((balance < 0 ? "Credit on " : "Balance owed on ") +
                                                  shell::formatLongDate(customers::lastDay(s)),
                                              formatMoney(customers::amountSize(balance)), true));
    return c;
}

// The lines of the bank details, trimmed, without the empty ones.
std::vector<std::string> bankLines(const std::string& details)
{
    std::vector<std::string> out;
    // Accepts the three common line endings. Text such as "A\r\n\r\n B " gives the two lines "A"
    // and "B", since the blank one between is dropped after trimming.
    for (const QString& line : QString::fromStdString(details).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            out.push_back(t.toStdString());
    }
    return out;
}

} // namespace

PageFormat statementPageFormat() { return PageFormat{595.28, 841.89, 40, 40, 10, 36.0}; }

TextLook statementSmall() { return TextLook{8.5, false, kDarkGrey}; }
TextLook statementNormal() { return sized(10, false); }
TextLook statementBold() { return sized(10, true); }
TextLook statementHeading() { return sized(12, true); }

TableBlock statementTable(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows,
                          std::vector<double> widths, const std::set<std::size_t>& rightAligned,
                          std::optional<std::vector<std::string>> totals)
{
    TableBlock t;
    // Both sizes are read before the vectors are moved from below. The larger one counts, so every
    // header and every width has an alignment flag.
    const std::size_t columns = std::max(headers.size(), widths.size());
    t.headers = std::move(headers);
    t.rows = std::move(rows);
    t.widths = std::move(widths);
    t.rightAligned.assign(columns, false);
    // Indexes past the last column are ignored instead of writing outside the flags.
    for (std::size_t i : rightAligned)
        if (i < columns)
            t.rightAligned[i] = true;
    t.totals = std::move(totals);
    return t;
}

RowBlock statementTotalsLine(std::string label, std::string value, bool bold)
{
    // Bold also enlarges the value: the label is set at size 10 and the value at 12, so the
    // closing figure stands out in the box.
    return RowBlock{std::move(label),
                    std::move(value),
                    TextStyle::normal,
                    bold ? statementBold() : statementNormal(),
                    bold ? statementHeading() : statementNormal(),
                    2.5,
                    false};
}

// One page's footer, with the shop, customer and period on the left so that a loose sheet can
// still be matched to its statement. The caller gives both page numbers; they are printed as they
// come, so page must already count from 1.
Column statementFooter(const CustomerStatement& s, const DocumentSettings& settings, int page, int pages)
{
    Column c;
    c.blocks.emplace_back(RowBlock{settings.shopName + " · statement for " + s.customer.name + " · " +
                                       customers::periodText(s),
                                   "Page " + std::to_string(page) + " of " + std::to_string(pages),
                                   TextStyle::normal,
                                   statementSmall(),
                                   statementSmall(),
                                   0,
                                   true});
    return c;
}

Column statementLayout(const CustomerStatement& s, const DocumentSettings& settings, const Clock& clock)
{
    Column c;
    // The split block holds its two columns through shared pointers to const, so copying the block
    // does not copy the columns and neither can change once placed.
    c.blocks.emplace_back(SplitBlock{std::make_shared<const Column>(shopHeading(settings)),
                                     std::make_shared<const Column>(titleColumn(s, clock)), 0, 16, std::nullopt});
    c.space(14);
    c.blocks.emplace_back(SplitBlock{std::make_shared<const Column>(customerColumn(s)),
                                     std::make_shared<const Column>(totalsBox(s)), 250, 16, BoxLook{}});

    c.space(18);
    put(c, "Invoices", statementHeading());
    put(c, "Orders received in this period. \"Paid\" is what has been paid on each order up to today.",
        statementSmall());
    c.space(4);
    // An empty period gets a sentence in place of a table with headings and zero totals. The
    // receipts below do the same, independently: a period can have payments and no orders.
    if (s.invoices.empty())
        put(c, "No orders in this period.", statementNormal());
    else
        c.blocks.emplace_back(invoicesTable(s, clock));

    c.space(18);
    put(c, "Receipts", statementHeading());
    put(c, "Payments received in this period, including payments for earlier orders.", statementSmall());
    c.space(4);
    if (s.receipts.empty())
        put(c, "No payments in this period.", statementNormal());
    else
        c.blocks.emplace_back(receiptsTable(s, clock));
    c.space(18);

    // Bank details are for a customer who still owes: a closing balance of zero or a credit leaves
    // the section out, even when details are set.
    if (!settings.bankDetails.empty() && customers::closingBalance(s) > 0) {
        put(c, "Pay by transfer", statementBold());
        // The lines come as a temporary that lives until the loop ends, so each text can be moved
        // out of it.
        for (auto& line : bankLines(settings.bankDetails))
            put(c, std::move(line), statementNormal());
        c.space(8);
    }
    if (settings.userName) {
        std::optional<QImage> signature;
        // The name is printed whether or not the signature yields a picture; a missing or
        // unreadable one just leaves the optional empty.
        if (settings.userSignature)
            signature = documentPicture(*settings.userSignature);
        c.blocks.emplace_back(
            TextWithPictureBlock("Issued by " + *settings.userName + "  ", TextStyle::small, signature, 34, statementSmall()));
    }
    c.space(8);
    if (!settings.receiptFooter.empty()) {
        put(c, settings.receiptFooter, statementNormal(), Align::centre);
        c.space(3);
    }
    put(c, "Powered by Vostrapine", statementSmall(), Align::centre);
    return c;
}

} // namespace vp::documents
