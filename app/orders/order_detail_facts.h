#pragma once

// What the page of one order reads off its details: which parts it shows and the texts of its
// cards. Plain values, so every case can be checked without a window.

#include "orders/order_details.h"
#include "platform/clock.h"
#include "shell/order_types.h"
#include "shell/speeds.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::orders {

// No clothes lines and at least one line that sells a package: an order that only sells one.
bool isPackageSale(const OrderDetails& details);

// The name of the order type in force with this id ("Walk-in", "Other" for an id the shop does
// not know).
std::string currentOrderTypeName(const std::string& orderTypeId);

bool isCancelled(const db::Order& order);
// Not collected and not cancelled: lines may be changed, removed and added.
bool isOpenForChanges(const db::Order& order);

// The sum of qty over the clothes lines.
std::int64_t pieceCount(const OrderDetails& details);

// "Order #12", or "Order" while there is no order to name.
std::string orderPageTitle(const std::optional<OrderDetails>& details);

// An entry of the "Fix this order" menu: its text and the value that names what it runs.
struct FixOrderEntry {
    std::string label;
    std::string value; // "edit", "refund", "cancel"

    friend bool operator==(const FixOrderEntry&, const FixOrderEntry&) = default;
};
// The menu shows only on an order that is not cancelled.
bool showsFixOrderMenu(const db::Order& order);
// "Edit details" and "Cancel order" while not collected, "Refund a payment" while something is
// paid; a collected order with nothing paid has none.
std::vector<FixOrderEntry> fixOrderEntries(const db::Order& order);

// Which parts the page holds.
bool showsStatusSection(const OrderDetails& details);
bool showsInvoiceSection(const OrderDetails& details);
// Something was paid, or the clothes were collected (unless the order only sold a package).
bool showsReceiptSection(const OrderDetails& details);
bool showsSavedCard(const OrderDetails& details, bool justSaved);
bool showsAddItems(const OrderDetails& details);

// The saved card's heading, and whether its documents are the receipt (a package sale that
// was paid for) rather than the invoice.
std::string savedCardHeading(const OrderDetails& details);
bool savedCardShowsReceipt(const OrderDetails& details);
// The saved card's line for an order that has no clothes yet; none when it has some or only
// sells a package.
std::optional<std::string> savedCardNoClothesLine(const OrderDetails& details);

// "Package" for one package text, "Packages" for more.
std::string packageSectionTitle(std::size_t texts);

// The cancelled banner's line: when, "by " and who (when the id has a name), and the reason,
// each only when known, joined by " · ".
std::string cancelledLine(const db::Order& order, const std::map<std::string, std::string>& userNames);

// The customer card's type line: the type's name, with ": " and the address, or " · no address
// saved", when the type brings a pickup or a delivery. None for a walk-in order.
std::optional<std::string> orderTypeLine(const db::Order& order, const db::Customer& customer,
                                         const shell::OrderTypes& types);
// The customer card's lines: the phone (and e-mail), the customer's package lines when the
// order has no package texts of its own, and the type line.
std::vector<std::string> customerCardLines(const OrderDetails& details,
                                           const std::vector<std::string>& customerPackageLines,
                                           const shell::OrderTypes& types);

// "Items (3)".
std::string itemsCardTitle(const OrderDetails& details);
// "2 x Shirt", "2.5 kg Duvet".
std::string itemRowTitle(const db::OrderItem& line);
// The second line of a clothes row: service and tag, speed, the package it was drawn from, the
// price per kilogram of a weighed line and its notes, joined by " · ".
std::string itemRowDetails(const OrderDetails& details, const db::OrderItem& line,
                           const shell::SpeedOptions& speeds, const Clock& clock);
// "Package" for a line the package paid for, else its amount.
std::string lineAmountText(const db::OrderItem& line);

// A payment row's label: "Refund " for a refund, the method's name, " · " and when, " · " and
// the note when set, " · by " and who when the id has a name.
std::string paymentRowLabel(const db::Payment& payment, const std::map<std::string, std::string>& userNames);

// What is still owed: total − paid; a cancelled order owes nothing, so only money it still
// holds shows (as a negative amount). Held at the ends of the range instead of overflowing.
std::int64_t balanceShown(const db::Order& order);
// "Balance due" above 0, else "Balance".
std::string balanceLabel(std::int64_t balance);
bool showsTakePayment(const OrderDetails& details);

// "Added 2 items. The total has been updated."
std::string addedItemsMessage(std::size_t count);

} // namespace vp::orders
