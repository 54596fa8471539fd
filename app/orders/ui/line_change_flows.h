#pragma once
// Corrections of a saved order's lines from its page: removing a line and changing a clothes
// line, each a dialog and then one transaction, its outcome told in a snack bar.
#include "database/tables/order_items.h"
#include "orders/order_details.h"
#include "platform/state/container.h"

#include <string_view>

class QWidget;

namespace vp::orders::ui {

inline constexpr std::string_view kLineChangeSaved =
    "Saved. Send the customer the updated invoice (Invoice → WhatsApp or Print).";

// Only a signed-in manager or owner gets the dialog ("Remove 2 x Shirt?"); the removal checks
// the role, the line and the order again against what is stored. A refusal shows its text;
// success shows nothing. Messages are shown only while `screen` exists.
void confirmRemoveItem(QWidget* screen, state::Container& container, const OrderDetails& details,
                       const db::OrderItem& line);

// Reads the price list as stored now, then opens the change dialog of the clothes line; "Save"
// stores the choices as the signed-in user's (the service only when another was chosen, the
// price shown or the line's own when none was shown) and says "Saved. …" or the refusal. A
// screen closed meanwhile gets no dialog and no message.
void confirmChangeItem(QWidget* screen, state::Container& container, const OrderDetails& details,
                       const db::OrderItem& line);

} // namespace vp::orders::ui
