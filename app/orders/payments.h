#pragma once

// Money paid on an order and money given back: the one writer of payments and of an order's
// paid amount, the payments that can still be refunded, taking a payment and refunding one.

#include "database/tables/payments.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::orders {

namespace payment_method {
inline constexpr std::string_view kCash = "cash";
inline constexpr std::string_view kPos = "pos";
inline constexpr std::string_view kTransfer = "transfer";
} // namespace payment_method

// "Cash", "POS", "Transfer"; any other stored text unchanged.
std::string paymentMethodLabel(std::string_view method);

// The methods a payment can be taken by, in the order the counter offers them.
std::vector<std::string> offeredPaymentMethods();

// Stores one payment (a refund has a negative amount) and adds it to the order's paid amount,
// both in one transaction (a savepoint of the caller's). The raw update of the order is
// announced as a change of orders, so every watcher of orders reads it again. Throws when the
// order is missing.
void recordPayment(sql::Connection& c, const std::string& orderId, const std::string& method, std::int64_t amount,
                   const std::optional<std::string>& note, const std::optional<std::string>& receivedBy,
                   const std::optional<std::string>& reversesId = std::nullopt);

// The payments of the order that can still be refunded, in the order they were stored: amount
// at least 1 and not named by another payment of the order as the one it reverses.
std::vector<db::Payment> refundablePayments(sql::Connection& c, const std::string& orderId);

// Takes a payment on the order in one transaction. Refused, with nothing written, when the
// amount is below 1 ("Enter the amount") or above the order's balance as stored now ("More than
// the balance (…)"): another device may have taken money since the dialog opened. Returns the
// refusal, or none when the payment was stored. Throws when the order is missing.
std::optional<std::string> takePayment(sql::Connection& c, const std::string& orderId, const std::string& method,
                                       std::int64_t amount, const std::optional<std::string>& userId);

inline constexpr std::string_view kOnlyManagerRefunds = "Only a manager or owner can refund a payment.";
inline constexpr std::string_view kRefundNeedsReason = "Enter a reason for the refund.";
inline constexpr std::string_view kAlreadyRefunded = "This payment was already refunded.";
inline constexpr std::string_view kRefundOnlyReceived = "Only money received can be refunded.";

// Gives back the whole payment as a refund row of its own (negative amount, same method, note
// "Refund: " + the trimmed reason), lowers the order's paid amount and writes a "refund"
// entry, in one transaction. The actor's stored row must be an active manager or owner and the
// reason must not be blank. Returns the refusal with nothing written, or none when the refund
// was stored: a payment refunded meanwhile (by sync, say) gives kAlreadyRefunded. Throws when
// the payment or its order is missing.
std::optional<std::string> refundPayment(sql::Connection& c, const std::string& paymentId,
                                         const std::optional<db::User>& actor, const std::string& reason);

} // namespace vp::orders
