/*
 * Takes payments and gives them back by adding rows, never by editing a stored payment.
 * takePayment and refundPayment check the request against the stored rows inside a transaction and
 * then both go through recordPayment, which inserts the row and shifts the order's paid amount by
 * the same signed figure. A refund names the payment it undoes in reversesId, and that link is how
 * refundablePayments and refundPayment tell what was already given back.
 */
#include "orders/payments.h"

#include "database/tables/orders.h"
#include "orders/order_subtotal.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vp::orders {

namespace {

// Both callers use it inside their transaction, so the balance or number they read belongs to the
// same state they write to.
db::Order readOrder(sql::Connection& c, const std::string& orderId)
{
    auto order = c.selectOne<db::Order>("WHERE id = ?", {orderId});
    if (!order)
        throw std::runtime_error("The order of this payment is no longer on this device.");
    return std::move(*order);
}

} // namespace

std::string paymentMethodLabel(std::string_view method)
{
    if (method == payment_method::kCash)
        return "Cash";
    if (method == payment_method::kPos)
        return "POS";
    if (method == payment_method::kTransfer)
        return "Transfer";
    return std::string(method);
}

std::vector<std::string> offeredPaymentMethods()
{
    return {std::string(payment_method::kCash), std::string(payment_method::kPos),
            std::string(payment_method::kTransfer)};
}

// The amount is stored as given, with no check of sign or balance; those rules belong to
// takePayment and refundPayment.
void recordPayment(sql::Connection& c, const std::string& orderId, const std::string& method, std::int64_t amount,
                   const std::optional<std::string>& note, const std::optional<std::string>& receivedBy,
                   const std::optional<std::string>& reversesId)
{
    c.transaction([&] {
        auto payment = db::PaymentsCompanion::insert(orderId, method, amount);
        payment.note = note;
        payment.receivedBy = receivedBy;
        payment.reversesId = reversesId;
        c.insert(payment);
        // Relative, so two payments stored one after the other both count whatever each read.
        const auto changed = c.write("UPDATE orders SET paid = paid + ?, updated_at = ? WHERE id = ?",
                                     {amount, c.now().seconds(), orderId},
                                     {db::Order::table().name});
        // The insert has already run by now, so the throw is what keeps a payment from being
        // stored without its order.
        if (changed != 1)
            throw std::runtime_error("The order of this payment is no longer on this device.");
    });
}

std::vector<db::Payment> refundablePayments(sql::Connection& c, const std::string& orderId)
{
    const auto rows = c.select<db::Payment>("WHERE order_id = ?", {orderId});
    // Needs a full pass of its own first, because a refund may come after the payment it reverses
    // in the list.
    std::set<std::string> reversed;
    for (const auto& p : rows)
        if (p.reversesId && !p.reversesId->empty())
            reversed.insert(*p.reversesId);
    std::vector<db::Payment> out;
    for (const auto& p : rows)
        if (p.amount >= 1 && !reversed.contains(p.id))
            out.push_back(p);
    return out;
}

std::optional<std::string> takePayment(sql::Connection& c, const std::string& orderId, const std::string& method,
                                       std::int64_t amount, const std::optional<std::string>& userId)
{
    return c.transaction([&]() -> std::optional<std::string> {
        // Read before the amount is checked, so a missing order throws even when the amount is
        // wrong too.
        const auto order = readOrder(c, orderId);
        if (amount < 1)
            return "Enter the amount";
        const std::int64_t balance = balanceDue(order.total, order.paid);
        // With a total of 1000 and 700 paid, 300 is accepted and 301 refused. On a settled order
        // the balance is 0, so every amount is refused.
        if (amount > balance)
            return "More than the balance (" + shell::formatMoney(balance) + ")";
        recordPayment(c, orderId, method, amount, std::nullopt, userId);
        return std::nullopt;
    });
}

std::optional<std::string> refundPayment(sql::Connection& c, const std::string& paymentId,
                                         const std::optional<db::User>& actor, const std::string& reason)
{
    return c.transaction([&]() -> std::optional<std::string> {
        std::optional<db::User> stored;
        try {
            // The role is settled before anything about the payment is looked up; only a missing
            // right becomes a refusal, other exceptions pass on.
            stored = shell::requireManager(c, actor, "refund a payment");
        } catch (const shell::PermissionError&) {
            return std::string(kOnlyManagerRefunds);
        }
        const auto why = shell::blankToNull(reason);
        if (!why)
            return std::string(kRefundNeedsReason);
        const auto payment = c.selectOne<db::Payment>("WHERE id = ?", {paymentId});
        if (!payment)
            throw std::runtime_error("This payment is no longer on this device.");
        // Refund rows are negative, so this also stops a refund from being refunded.
        if (payment->amount < 1)
            return std::string(kRefundOnlyReceived);
        // Has to run before recordPayment, whose new row would match it. It searches all payments
        // by the link, where refundablePayments looks only within one order.
        if (!c.select<db::Payment>("WHERE reverses_id = ?", {paymentId}).empty())
            return std::string(kAlreadyRefunded);
        // Gives the number for the entry below, and throws before anything is written when the
        // order is missing.
        const auto order = readOrder(c, payment->orderId);
        // The amount is taken from the stored payment, so a refund is always whole: a payment of
        // 500 gives a row of -500, and a paid amount of 800 drops to 300.
        recordPayment(c, payment->orderId, payment->method, subtractMoney(0, payment->amount), "Refund: " + *why,
                      stored->id, payment->id);
        // Logged inside the same transaction, under the stored manager's id, so the refund and its
        // entry are kept together.
        shell::logActivity(c, shell::action::kRefund,
                           "Refunded " + shell::formatMoney(payment->amount) + " " +
                               paymentMethodLabel(payment->method) + " on #" + order.number + ": " + *why,
                           order.id, stored->id);
        return std::nullopt;
    });
}

} // namespace vp::orders
