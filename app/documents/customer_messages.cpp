/*
 * Builds each customer text as a list of lines and joins them at the end; an empty entry in the
 * list becomes a blank line, which keeps the sections apart. documentMessage serves both the
 * invoice and the receipt and switches sections on or off by kind of document, package sale and
 * amount owed. The ready text and the reminder have their own openings and share one tail.
 */
#include "documents/customer_messages.h"

#include "documents/order_facts.h"
#include "documents/plain_text.h"
#include "shell/formatters.h"

#include <vector>

namespace vp::documents {

namespace {

std::string join(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes before each line but the first, so the text ends without one and an empty
        // list gives an empty string.
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

std::string quantityText(const db::OrderItem& item)
{
    // A recorded weight wins over the quantity; without one, a `qty` of 3 reads "3 x".
    if (item.weightKg)
        return shell::formatWeight(*item.weightKg);
    return std::to_string(item.qty) + " x";
}

// Lines 3 to 5 of the ready and reminder texts.
void appendPickupTail(std::vector<std::string>& lines, const db::Order& order, const DocumentSettings& settings)
{
    const std::int64_t owed = amountOwed(order);
    // With nothing owed and no address set, the tail is just the thanks.
    if (owed >= 1)
        lines.push_back("Balance to pay: " + shell::formatMoney(owed));
    if (!settings.shopAddress.empty())
        lines.push_back("Address: " + settings.shopAddress);
    lines.push_back("Thank you!");
}

} // namespace

std::string documentMessage(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt,
                            const Clock& clock)
{
    const db::Order& order = details.order;
    const bool packageSale = isPackageSale(details);
    const bool invoice = !receipt;
    std::vector<std::string> lines;
    lines.push_back("Hello " + firstName(details.customer.name) + ",");
    lines.emplace_back();
    // The order of the tests matters: a package sale gets its own thanks even on a receipt, and
    // `revision` counts only for an invoice, where 0 means just received and 1 or more means
    // updated.
    if (packageSale)
        lines.push_back("Thank you for buying a package from " + settings.shopName + ".");
    else if (receipt)
        lines.push_back("Thank you for collecting your order #" + order.number + " from " + settings.shopName + ".");
    else if (order.revision < 1)
        lines.push_back("We have received your laundry at " + settings.shopName + ".");
    else
        lines.push_back("Here is your updated invoice from " + settings.shopName + ".");

    const std::int64_t pieces = pieceCount(details);
    // One piece gives "1 item", three give "3 items", and a count of 0 leaves the number out.
    if (pieces >= 1)
        lines.push_back("Order #" + order.number + ": " + std::to_string(pieces) + " item" + (pieces == 1 ? "" : "s"));
    else
        lines.push_back("Order #" + order.number);

    for (const auto& item : details.items) {
        // Two shirts for washing, with neither a speed nor a package source, read "- 2 x Shirt
        // (Wash)"; a speed goes inside the brackets, a source after them.
        std::string line = "- " + quantityText(item) + " " + item.itemName + " (" + item.serviceName;
        if (const auto speed = lineSpeedName(details, item))
            line += ", " + *speed;
        line += ")";
        if (const auto source = orders::packageSourceLabel(details, item, clock))
            line += " · from " + *source;
        lines.push_back(line);
        if (item.notes && !item.notes->empty())
            lines.push_back("   Note: " + *item.notes);
    }
    // An extra line covered by a package shows the word Package where its amount would stand.
    for (const auto& extra : details.extraLines)
        lines.push_back("- " + orders::extraLineLabel(details, extra, clock) + ": " +
                        (orders::isCoveredByPackage(extra) ? std::string("Package")
                                                           : shell::formatMoney(orders::itemAmount(extra))));
    lines.emplace_back();
    // Each package entry brings its own blank line, so exactly one blank line precedes the totals
    // with or without entries.
    for (const auto& entry : details.packageLines) {
        lines.push_back(entry);
        lines.emplace_back();
    }

    const std::int64_t owed = amountOwed(order);
    lines.push_back("Total: " + shell::formatMoney(order.total));
    lines.push_back("Paid: " + shell::formatMoney(order.paid));
    if (owed > 0)
        lines.push_back("Balance: " + shell::formatMoney(owed));
    if (invoice && !packageSale)
        lines.push_back("Ready by: " + shell::formatDateTime(order.dueAt));

    // Notes made of blanks alone get no heading, and blank lines between real notes are dropped.
    if (order.notes && shell::isNotBlank(*order.notes)) {
        lines.emplace_back();
        lines.push_back("Notes:");
        for (const auto& raw : splitLines(*order.notes)) {
            const std::string note = trimmed(raw);
            if (!note.empty())
                lines.push_back("- " + note);
        }
    }
    // An invoice lists the bank details even when it is paid in full; a receipt does so only while
    // money is owed.
    if (!settings.bankDetails.empty() && (invoice || owed > 0)) {
        lines.emplace_back();
        lines.push_back("Pay by transfer:");
        lines.push_back(settings.bankDetails);
    }
    if (invoice && !packageSale) {
        const std::string message = trimmed(settings.invoiceMessage);
        if (!message.empty()) {
            lines.emplace_back();
            lines.push_back(message);
        }
    }
    lines.emplace_back();
    lines.push_back(settings.receiptFooter);
    if (!settings.shopWebsite.empty())
        lines.push_back(settings.shopWebsite);
    if (!settings.shopSocial.empty())
        lines.push_back(settings.shopSocial);
    return join(lines);
}

std::string readyForPickupMessage(const orders::OrderWithCustomer& order, const DocumentSettings& settings)
{
    std::vector<std::string> lines;
    lines.push_back("Hello " + firstName(order.customer.name) + ",");
    lines.push_back("Your clothes (order #" + order.order.number + ") are ready for pickup at " + settings.shopName + ".");
    appendPickupTail(lines, order.order, settings);
    return join(lines);
}

std::string collectionReminderMessage(const orders::OrderWithCustomer& order, const DocumentSettings& settings)
{
    std::vector<std::string> lines;
    lines.push_back("Hello " + firstName(order.customer.name) + ",");
    const sql::DateTime since = order.order.readyAt.value_or(order.order.updatedAt);
    lines.push_back("Your clothes (order #" + order.order.number + ") have been ready at " + settings.shopName +
                    " since " + shell::formatLongDate(since) + ". Please come and pick them up.");
    appendPickupTail(lines, order.order, settings);
    return join(lines);
}

} // namespace vp::documents
