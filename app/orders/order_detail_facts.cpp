/*
 * Turns the details of one order into yes-or-no answers and finished texts for its page, without
 * changing the order. The answers rest on a few shared tests: the status "cancelled", the
 * collectedAt date, and whether the order only sells a package. Status and date are not
 * interchangeable, since createOrder gives a pure package sale the status "collected" without
 * setting the date. The texts are put together from the parts that are known, and unknown ones are
 * left out.
 */
#include "orders/order_detail_facts.h"

#include "orders/order_line_changes.h"
#include "orders/payments.h"
#include "shell/formatters.h"

#include <algorithm>
#include <limits>

namespace vp::orders {

namespace {

// Goes by the date, not the status, so a package sale stored as collected without a date does not
// count here.
bool isCollected(const db::Order& order) { return order.collectedAt.has_value(); }

bool isSet(const std::optional<std::string>& text) { return text && !text->empty(); }

// The separator is added once there is text before it, so an empty first part leaves no separator
// at the front. Callers add optional parts only when they have them.
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// An id that is not in the map, or has an empty name there, gives none, so callers drop the "by"
// part instead of showing a raw id.
std::optional<std::string> nameOf(const std::optional<std::string>& userId,
                                   const std::map<std::string, std::string>& userNames)
{
    if (!userId)
        return std::nullopt;
    const auto it = userNames.find(*userId);
    if (it == userNames.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

} // namespace

// Clothes on the order make the answer false even when a package was sold with them. Other extra
// lines beside the package do not change it.
bool isPackageSale(const OrderDetails& details)
{
    return details.items.empty() && std::any_of(details.extraLines.begin(), details.extraLines.end(),
                                                [](const db::OrderItem& l) { return l.kind == "package"; });
}

std::string currentOrderTypeName(const std::string& orderTypeId)
{
    return shell::orderTypeName(shell::currentOrderTypes(), orderTypeId);
}

bool isCancelled(const db::Order& order) { return order.status == "cancelled"; }

bool isOpenForChanges(const db::Order& order) { return !isCollected(order) && !isCancelled(order); }

std::int64_t pieceCount(const OrderDetails& details)
{
    // Counts pieces, not lines: 3 shirts and 1 coat give 4. Extra lines are kept apart from items
    // and do not count.
    std::int64_t n = 0;
    for (const auto& item : details.items)
        n += item.qty;
    return n;
}

std::string orderPageTitle(const std::optional<OrderDetails>& details)
{
    return details ? "Order #" + details->order.number : "Order";
}

bool showsFixOrderMenu(const db::Order& order) { return !isCancelled(order); }

// Edit and cancel depend on the order not being collected, while the refund depends on money
// alone. A collected order that was paid therefore offers just the refund.
std::vector<FixOrderEntry> fixOrderEntries(const db::Order& order)
{
    std::vector<FixOrderEntry> entries;
    if (isCancelled(order))
        return entries;
    if (!isCollected(order))
        entries.push_back({"Edit details", "edit"});
    if (order.paid > 0)
        entries.push_back({"Refund a payment", "refund"});
    if (!isCollected(order))
        entries.push_back({"Cancel order", "cancel"});
    return entries;
}

bool showsStatusSection(const OrderDetails& details)
{
    return !isCancelled(details.order) && !isPackageSale(details);
}

bool showsInvoiceSection(const OrderDetails& details) { return showsStatusSection(details); }

bool showsReceiptSection(const OrderDetails& details)
{
    if (isCancelled(details.order))
        return false;
    // The status is tested here rather than the date, and a package sale can have the status
    // "collected" from the start. Excluding it keeps an unpaid sale from showing a receipt.
    return details.order.paid > 0 || (details.order.status == "collected" && !isPackageSale(details));
}

bool showsSavedCard(const OrderDetails& details, bool justSaved) { return justSaved && !isCancelled(details.order); }

bool showsAddItems(const OrderDetails& details)
{
    // isOpenForChanges alone would let a package sale through, because such a sale can lack a
    // collection date, so it is ruled out separately.
    return isOpenForChanges(details.order) && !isPackageSale(details);
}

std::string savedCardHeading(const OrderDetails& details)
{
    if (isPackageSale(details))
        return "Package sold. Give the customer their receipt:";
    return "Order #" + details.order.number + " saved. Give the customer their invoice:";
}

bool savedCardShowsReceipt(const OrderDetails& details) { return isPackageSale(details) && details.order.paid > 0; }

std::optional<std::string> savedCardNoClothesLine(const OrderDetails& details)
{
    // An order with only extra lines, such as a pickup, gets the hint; a package sale expects no
    // clothes.
    if (isPackageSale(details) || !details.items.empty())
        return std::nullopt;
    return "No clothes yet: add them with \"Add items\" when they arrive.";
}

std::string packageSectionTitle(std::size_t texts) { return texts == 1 ? "Package" : "Packages"; }

std::string cancelledLine(const db::Order& order, const std::map<std::string, std::string>& userNames)
{
    std::vector<std::string> parts;
    if (order.cancelledAt)
        parts.push_back(shell::formatDateTime(*order.cancelledAt));
    if (const auto name = nameOf(order.cancelledBy, userNames))
        parts.push_back("by " + *name);
    if (isSet(order.cancelReason))
        parts.push_back(*order.cancelReason);
    return joined(parts, " · ");
}

std::optional<std::string> orderTypeLine(const db::Order& order, const db::Customer& customer,
                                         const shell::OrderTypes& types)
{
    if (order.orderType == "walkin")
        return std::nullopt;
    std::string line = shell::orderTypeName(types, order.orderType);
    // The address matters if the shop goes to the customer in either direction, so one of pickup
    // or delivery is enough. A missing or empty address is pointed out rather than left blank.
    if (shell::orderTypeHasPickup(types, order.orderType) || shell::orderTypeHasDelivery(types, order.orderType))
        line += isSet(customer.address) ? ": " + *customer.address : std::string(" · no address saved");
    return line;
}

std::vector<std::string> customerCardLines(const OrderDetails& details,
                                           const std::vector<std::string>& customerPackageLines,
                                           const shell::OrderTypes& types)
{
    std::vector<std::string> lines;
    std::string contact = shell::formatPhone(details.customer.phone);
    if (isSet(details.customer.email))
        contact += " · " + *details.customer.email;
    lines.push_back(std::move(contact));
    // The order's own package texts take precedence; the customer's general package lines stand in
    // when there are none.
    if (details.packageLines.empty())
        lines.insert(lines.end(), customerPackageLines.begin(), customerPackageLines.end());
    if (auto typeLine = orderTypeLine(details.order, details.customer, types))
        lines.push_back(std::move(*typeLine));
    return lines;
}

std::string itemsCardTitle(const OrderDetails& details) { return "Items (" + std::to_string(pieceCount(details)) + ")"; }

std::string itemRowTitle(const db::OrderItem& line) { return qtyText(line) + " " + line.itemName; }

std::string itemRowDetails(const OrderDetails& details, const db::OrderItem& line,
                           const shell::SpeedOptions& speeds, const Clock& clock)
{
    std::vector<std::string> parts;
    parts.push_back(line.serviceName + " · Tag " + line.tagNo);
    // The speed is worked out from the line together with the order and its items, so it need not
    // be stored on the line itself.
    if (const auto speed = shell::effectiveSpeedId(line, details.order, details.items))
        parts.push_back(shell::speedName(speeds, speed));
    if (const auto source = packageSourceLabel(details, line, clock))
        parts.push_back("from " + *source);
    // For a weighed line unitPrice is the price of one kilogram, so it is shown with "/kg" beside
    // the tag.
    if (line.weightKg)
        parts.push_back(shell::formatMoney(line.unitPrice) + "/kg");
    if (isSet(line.notes))
        parts.push_back(*line.notes);
    return joined(parts, " · ");
}

std::string lineAmountText(const db::OrderItem& line)
{
    return isCoveredByPackage(line) ? std::string("Package") : shell::formatMoney(itemAmount(line));
}

std::string paymentRowLabel(const db::Payment& payment, const std::map<std::string, std::string>& userNames)
{
    // The sign of the amount tells a refund from a payment, matching the negative rows cancelOrder
    // writes. Zero counts as a payment.
    std::string label = payment.amount < 0 ? "Refund " : "";
    label += paymentMethodLabel(payment.method);
    label += " · " + shell::formatDateTime(payment.createdAt);
    if (isSet(payment.note))
        label += " · " + *payment.note;
    if (const auto name = nameOf(payment.receivedBy, userNames))
        label += " · by " + *name;
    return label;
}

// A total of 2000 with 500 paid gives 1500. Once cancelled, the same order gives -500 while the
// money is held and 0 after it is refunded.
std::int64_t balanceShown(const db::Order& order)
{
    const std::int64_t owed = isCancelled(order) ? 0 : order.total;
    std::int64_t out = 0;
    // Subtracting a negative paid amount can only overflow upwards and a positive one only
    // downwards, so the sign of paid picks which end of the range to return.
    if (__builtin_sub_overflow(owed, order.paid, &out))
        return order.paid < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::string balanceLabel(std::int64_t balance) { return balance > 0 ? "Balance due" : "Balance"; }

bool showsTakePayment(const OrderDetails& details)
{
    // The cancelled test is needed beside the balance: a cancelled order with paid at -100 has a
    // balance of 100, yet no payment may be offered on it.
    return !isCancelled(details.order) && balanceShown(details.order) > 0;
}

std::string addedItemsMessage(std::size_t count)
{
    // A count of 1 gives "Added 1 item"; other counts, 0 included, take the plural.
    return "Added " + std::to_string(count) + " item" + (count == 1 ? "" : "s") + ". The total has been updated.";
}

} // namespace vp::orders
