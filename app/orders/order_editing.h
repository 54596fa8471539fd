#pragma once

// Correcting a saved order's own details: its customer, ready-by time, notes and discount. The
// lines are changed elsewhere (order_line_changes.h).

#include "database/tables/orders.h"
#include "database/tables/users.h"
#include "orders/order_details.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"

#include <QDate>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vp::orders {

inline constexpr std::string_view kDiscountMoreThanLeftToPay = "That discount is more than the customer has left to pay.";
inline constexpr std::string_view kOnlyManagerChangesDiscount = "Only a manager or owner can change the discount.";
inline constexpr std::string_view kDiscountTooLarge = "That discount is too large. Enter a smaller amount.";
inline constexpr std::string_view kDiscountNotAnAmount = "Enter the discount as an amount, or leave it empty for none.";

// Why an order that uses or sells one of its customer's packages cannot move to another
// customer: the package belongs to that customer.
std::string keepsItsCustomerMessage(const std::string& customerName);

// What a save of the details asks for. None leaves that detail as stored; the notes are always
// written (blank removes them). The empty braces let designated initialisers leave fields out.
struct OrderEdit {
    std::optional<std::string> customerId{};
    std::optional<std::int64_t> discount{};
    std::optional<sql::DateTime> dueAt{};
    std::string notes{};
    friend bool operator==(const OrderEdit&, const OrderEdit&) = default;
};

// In one transaction, on the order as stored now: refuses, writing nothing, an order that is
// cancelled or was collected, a discount that differs from the stored one when the actor's
// stored row is not an active manager or owner, a discount that would bring the total below
// what was paid, and a new customer for an order whose live lines use or sell a customer
// package. Otherwise writes one "order_edited" entry naming what changed (none when nothing
// did), then the order: the given details, the notes, the total, updated_at = now, and the
// revision + 1 when something changed. Returns the refusal, or none when saved. Throws when the
// order or the new customer is missing, or for a negative discount.
std::optional<std::string> editOrder(sql::Connection& c, const std::string& orderId,
                                     const std::optional<db::User>& actor, const OrderEdit& changes);

// True when a live line of the order (clothes or extra) draws on or sells a customer package.
bool usesCustomerPackage(const OrderDetails& details);

// The days the ready-by day picker offers and where it and the time picker start: from 60 days
// before today to 60 days after, widened to the current ready-by's day; starting on that day at
// its hour and minute. Local dates.
struct ReadyByRange {
    QDate first;
    QDate last;
    QDate start;
    int hour = 0;
    int minute = 0;
    friend bool operator==(const ReadyByRange&, const ReadyByRange&) = default;
};
ReadyByRange readyByRange(sql::DateTime current, const Clock& clock);

// The picked local day at that hour and minute, seconds 0; where that wall-clock time does not
// exist (a daylight-saving gap) the first minute after it that does.
sql::DateTime readyByAt(QDate day, int hour, int minute);

// The text the discount field starts with: the amount for editing when there is one, else empty.
std::string discountFieldText(std::int64_t discount);

// What the details dialog holds when "Save" is pressed.
struct EditOrderForm {
    std::string customerId{};
    sql::DateTime dueAt{};
    std::string notes{};
    std::string discountText{};
    // The signed-in user may change the discount; nobody signed in counts as false.
    bool manager = false;
};

// The changes a save asks for: the customer and the ready-by only when they differ from the
// order's, the notes as typed, and for a manager the discount typed (0 when the field is
// blank); for anyone else no discount. A manager's discount text that is not blank and cannot
// be read as an amount gives the refusal instead: kDiscountTooLarge when it holds more than
// 64-bit minor units, kDiscountNotAnAmount otherwise.
std::variant<OrderEdit, std::string> orderEditFromForm(const db::Order& order, const EditOrderForm& form);

} // namespace vp::orders
