/*
 * Composes a receipt or invoice as a Column of blocks, added from top to bottom, so the order of
 * calls is the order on paper. receiptLayout works out the paper kind and whether this is a
 * package sale, then lets the helpers add the shop heading, order facts, lines and totals between
 * dashed rules. The optional blocks and the footer follow. The helpers share nothing but the
 * Column they append to.
 */
#include "documents/receipt_layout.h"

#include "documents/order_facts.h"
#include "documents/plain_text.h"
#include "orders/payments.h"
#include "shell/order_types.h"
#include "shell/formatters.h"

#include <vector>

namespace vp::documents {

namespace {

std::string lineValue(const db::OrderItem& line)
{
    // A line covered by a package shows the word instead of an amount.
    return orders::isCoveredByPackage(line) ? std::string("Package") : shell::formatMoney(orders::itemAmount(line));
}

void shopHeading(Column& c, const DocumentSettings& s, bool roll)
{
    if (s.logo)
        if (auto logo = documentPicture(*s.logo)) {
            c.picture(std::move(*logo), roll ? 48 : 64);
            c.space(4);
        }
    c.text(s.shopName, TextStyle::title, Align::centre);
    if (!s.shopBranch.empty())
        c.text(s.shopBranch, TextStyle::normal, Align::centre);
    if (!s.shopAddress.empty())
        c.text(s.shopAddress, TextStyle::small, Align::centre);
    std::vector<std::string> contact;
    // Collecting the filled parts first means the separator stands only between two of them: a
    // phone without an e-mail prints with no dot.
    for (const auto* t : {&s.shopPhone, &s.shopEmail})
        if (!t->empty())
            contact.push_back(*t);
    if (!contact.empty())
        c.text(shell::joinTexts(contact, " · "), TextStyle::small, Align::centre);
    if (!s.shopWebsite.empty())
        c.text(s.shopWebsite, TextStyle::small, Align::centre);
    if (!s.shopSocial.empty())
        c.text(s.shopSocial, TextStyle::small, Align::centre);
}

void orderFacts(Column& c, const orders::OrderDetails& d, bool receipt, bool packageSale)
{
    const db::Order& o = d.order;
    std::string number = "#" + o.number;
    if (const auto speeds = speedNames(d))
        number += "  (" + *speeds + ")";
    c.row("Order", number, TextStyle::bold);
    if (!packageSale)
        c.row("Received", shell::formatDateTime(o.receivedAt));
    // A package sale has no clothes to wait for, so it shows one plain date in place of the
    // received, ready and collected rows.
    if (packageSale) {
        // The same moment that other orders show as "Received".
        c.row("Date", shell::formatDateTime(o.receivedAt));
    } else if (!receipt || !o.collectedAt) {
        c.row("Ready by", shell::formatDateTime(o.dueAt), TextStyle::bold);
    } else {
        const bool delivered = o.collectedHow == "delivered";
        // The branch above has taken every order without a collection time, so the dereference
        // here is valid.
        c.row(delivered ? "Delivered" : "Collected", shell::formatDateTime(*o.collectedAt));
        if (o.collectedName)
            c.row(delivered ? "Delivered by" : "Collected by",
                  *o.collectedName + (o.collectedHow == "other" ? " (for customer)" : ""));
    }
    c.row("Customer", d.customer.name);
    c.row("Phone", shell::formatPhone(d.customer.phone));
    // Walk-in orders skip the type and the address. Others print the address only when it is not
    // blank and their type includes pickup or delivery.
    if (o.orderType != "walkin") {
        c.row("Order type", currentOrderTypeName(o.orderType));
        if (d.customer.address && shell::isNotBlank(*d.customer.address) &&
            (shell::orderTypeHasPickup(shell::currentOrderTypes(), o.orderType) ||
             shell::orderTypeHasDelivery(shell::currentOrderTypes(), o.orderType)))
            c.text("Address: " + *d.customer.address, TextStyle::small);
    }
    if (d.creatorName)
        c.row("Attendant", *d.creatorName);
}

void lines(Column& c, const orders::OrderDetails& d, const Clock& clock)
{
    for (const auto& item : d.items) {
        // A line with a weight is measured by it and its unit price is per kilogram; otherwise the
        // piece count leads, as in "3 x".
        const std::string quantity =
            item.weightKg ? shell::formatWeight(*item.weightKg) : std::to_string(item.qty) + " x";
        c.row(quantity + " " + item.itemName, lineValue(item));
        std::string detail = "   " + item.serviceName;
        // No speed is named for a line at normal speed, so the detail goes from the service
        // straight to the price.
        if (const auto speed = lineSpeedName(d, item))
            detail += " · " + *speed;
        detail += " · " + shell::formatMoney(item.unitPrice) + (item.weightKg ? "/kg" : "");
        detail += " · Tag " + item.tagNo;
        if (const auto source = orders::packageSourceLabel(d, item, clock))
            detail += " · from " + *source;
        c.text(detail, TextStyle::small);
        if (item.notes && !item.notes->empty())
            c.text("   Note: " + *item.notes, TextStyle::itemNote);
    }
    // Extra lines print after the clothes as single rows, with no detail or tag beneath.
    for (const auto& extra : d.extraLines)
        c.row(orders::extraLineLabel(d, extra, clock), lineValue(extra));
}

void totals(Column& c, const orders::OrderDetails& d)
{
    const db::Order& o = d.order;
    // Left out when the order has no clothes lines, where a piece count would say nothing.
    if (!d.items.empty())
        c.row("Items", std::to_string(pieceCount(d)));
    // Without a discount the subtotal row is dropped along with the discount row.
    if (o.discount > 0) {
        c.row("Subtotal", shell::formatMoney(o.subtotal));
        c.row("Discount", "-" + shell::formatMoney(o.discount));
    }
    c.row("TOTAL", shell::formatMoney(o.total), TextStyle::large);
    // Each payment has its own row, and a negative amount is labelled as a refund.
    for (const auto& p : d.payments)
        c.row(std::string(p.amount < 0 ? "Refund" : "Paid") + " (" + orders::paymentMethodLabel(p.method) + ") " +
                  shell::formatLongDate(p.createdAt),
              shell::formatMoney(p.amount), TextStyle::small);
    const std::int64_t owed = amountOwed(o);
    // Zero or less reads "BALANCE", so a paid or overpaid order never says "DUE".
    c.row(owed < 1 ? "BALANCE" : "BALANCE DUE", shell::formatMoney(owed), TextStyle::bold);
}

} // namespace

Column receiptLayout(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt,
                     const Clock& clock)
{
    // Picture sizes depend on this: either roll gets the smaller logo and signature, A4 the larger
    // ones.
    const bool roll = settings.paper != Paper::a4;
    const bool packageSale = isPackageSale(details);
    const db::Order& order = details.order;
    Column c;

    shopHeading(c, settings, roll);
    c.space(6);
    // The revision matters only for an invoice: 0 gives "INVOICE", 1 or more "UPDATED INVOICE".
    c.text(receipt ? "RECEIPT" : order.revision < 1 ? "INVOICE" : "UPDATED INVOICE", TextStyle::large, Align::centre);
    c.dashedRule();
    orderFacts(c, details, receipt, packageSale);
    c.dashedRule();
    lines(c, details, clock);
    c.dashedRule();
    totals(c, details);
    c.dashedRule();

    if (!details.packageLines.empty()) {
        c.text(details.packageLines.size() == 1 ? "PACKAGE" : "PACKAGES", TextStyle::bold);
        for (const auto& entry : details.packageLines) {
            const auto entryLines = splitLines(entry);
            // An entry may hold several lines; the first serves as its heading in bold and the
            // rest follow in normal type.
            for (std::size_t i = 0; i < entryLines.size(); ++i)
                c.text(entryLines[i], i == 0 ? TextStyle::bold : TextStyle::normal);
            c.space(3);
        }
    }
    if (order.notes && shell::isNotBlank(*order.notes)) {
        c.text("Notes", TextStyle::bold);
        for (const auto& raw : splitLines(*order.notes)) {
            // Trimming each line drops blank ones and stray carriage returns, so no bullet stands
            // alone.
            const std::string note = trimmed(raw);
            if (!note.empty())
                c.text("• " + note);
        }
        c.space(4);
    }
    // An invoice shows the bank details even when it is paid; a receipt only while money is owed.
    // With total 5000 and paid 5000 the receipt leaves them out, with paid 3000 it prints them.
    if (!settings.bankDetails.empty() && (!receipt || amountOwed(order) > 0)) {
        c.text("Pay by transfer", TextStyle::bold);
        for (const auto& raw : splitLines(settings.bankDetails)) {
            const std::string line = trimmed(raw);
            if (!line.empty())
                c.text(line);
        }
        c.space(4);
    }
    // The message can be switched off by leaving it blank, but the request to bring the invoice
    // stays. Neither suits a package sale, which has no clothes to collect.
    if (!receipt && !packageSale) {
        const std::string message = trimmed(settings.invoiceMessage);
        if (!message.empty())
            c.text(message, TextStyle::bold, Align::centre);
        c.text("Please bring this invoice when collecting your clothes.", TextStyle::small, Align::centre);
    }
    if (settings.userName) {
        c.space(6);
        // The trailing blanks keep the name apart from the signature picture that may follow it.
        TextWithPictureBlock issued{"Issued by " + *settings.userName + "  ", TextStyle::small, std::nullopt,
                                    roll ? 26.0 : 34.0};
        if (settings.userSignature)
            issued.picture = documentPicture(*settings.userSignature);
        c.blocks.emplace_back(std::move(issued));
    }
    // The customer signs for clothes received, so invoices and package sales get no line even when
    // the setting is on.
    if (receipt && !packageSale && settings.customerSignature) {
        // Leaves room above the rule for a handwritten signature.
        c.space(16);
        c.solidRule();
        c.text("Customer signature (clothes received in good condition)", TextStyle::small);
    }
    c.space(4);
    c.text(settings.receiptFooter, TextStyle::normal, Align::centre);
    c.space(4);
    c.text("Powered by Vostrapine", TextStyle::small, Align::centre);
    return c;
}

} // namespace vp::documents
