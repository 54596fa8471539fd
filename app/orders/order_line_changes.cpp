/*
 * Removes or edits one line of a saved order and keeps the order's subtotal in step. Each change
 * runs in one transaction: readOpenLine reads the line and its order as stored now, the new total
 * is compared with what was paid, and only then are the line, the subtotal and the activity entry
 * written. A refusal comes back as text before anything is written, an empty result means there
 * was nothing to refuse, and a missing row throws.
 */
#include "orders/order_line_changes.h"

#include "database/tables/orders.h"
#include "orders/order_cancellation.h"
#include "orders/order_details.h"
#include "orders/order_money.h"
#include "orders/order_subtotal.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"

#include <stdexcept>
#include <variant>
#include <vector>

namespace vp::orders {

namespace {

// The line and its open order, or the refusal of any change to them.
struct OpenLine {
    db::OrderItem line;
    db::Order order;
};

// Call it inside the transaction that writes, so that the state it checked is the state being
// changed. The string alternative is the refusal to show to the user; a line or order that cannot
// be found throws instead.
std::variant<OpenLine, std::string> readOpenLine(sql::Connection& c, const std::string& lineId)
{
    const auto line = c.selectOne<db::OrderItem>("WHERE id = ?", {lineId});
    if (!line)
        throw std::runtime_error("This line is no longer on this device.");
    // A second removal would take the line's amount off the subtotal again.
    if (line->deletedAt)
        return std::string(kLineAlreadyRemoved);
    const auto order = c.selectOne<db::Order>("WHERE id = ?", {line->orderId});
    if (!order)
        throw std::runtime_error("The order of this line is no longer on this device.");
    // Either mark is enough to count as cancelled, the status or the time.
    if (order->status == "cancelled" || order->cancelledAt)
        return orderIsCancelledMessage(order->number);
    if (order->collectedAt)
        return orderWasCollectedMessage(order->number);
    return OpenLine{*line, *order};
}

} // namespace

// The qty of a weighed line plays no part in its price, so the weight is shown in its place. A
// counted line gives "3 x", which the log entries follow with the item name.
std::string qtyText(const db::OrderItem& line)
{
    if (line.weightKg)
        return shell::formatWeight(*line.weightKg);
    return std::to_string(line.qty) + " x";
}

std::optional<std::string> removeOrderItem(sql::Connection& c, const std::string& lineId,
                                           const std::optional<db::User>& actor)
{
    return c.transaction([&]() -> std::optional<std::string> {
        std::optional<db::User> stored;
        try {
            // Checked before the line is read, so someone without the right gets this refusal
            // whatever state the line is in. Only PermissionError becomes text; other exceptions
            // leave the transaction. The returned user is kept for the log entry.
            stored = shell::requireManager(c, actor, "remove a line");
        } catch (const shell::PermissionError&) {
            return std::string(kOnlyManagerRemovesLines);
        }
        auto read = readOpenLine(c, lineId);
        if (const auto* refusal = std::get_if<std::string>(&read))
            return *refusal;
        // The pointers below lead into read, which must stay alive and unchanged until the log
        // entry is written.
        const auto& open = std::get<OpenLine>(read);
        const auto* line = &open.line;
        const auto* order = &open.order;

        const std::int64_t amount = checkedLineAmount(line->unitPrice, line->qty, line->weightKg);
        const std::int64_t subtotal = subtractMoney(order->subtotal, amount);
        // With no discount, a subtotal of 5000 and 4500 paid, removing a line of 1000 would leave
        // 4000, less than was paid, so it is refused. A total equal to the amount paid passes.
        if (orderTotal(subtotal, order->discount) < order->paid)
            return std::string(kPaidMoreThanNewTotal);

        const auto now = c.now();
        db::OrderItemsCompanion removed;
        removed.deletedAt = now;
        removed.updatedAt = now;
        // The row is only marked, not deleted. Readers leave it out through deleted_at IS NULL, as
        // loadOrderDetails does, and readOpenLine recognises a repeated removal by the same mark.
        c.update(removed, "id = ?", {line->id});
        setOrderSubtotal(c, *order, subtotal);
        // Only the line that sold a package closes it; removing a pickup or clothes line drawn
        // from a package does not come here.
        if (line->kind == std::optional<std::string>("package") && line->customerPackageId)
            closePackagesSoldOnOrder(c, order->id, *line->customerPackageId);
        shell::logActivity(c, shell::action::kItemRemoved,
                           "Removed " + qtyText(*line) + " " + line->itemName + " (" + shell::formatMoney(amount) +
                               ") from #" + order->number,
                           order->id, stored->id);
        return std::nullopt;
    });
}

// An absent service or unit price leaves the stored one alone, but note and speed are taken as the
// full new values: a blank note clears the stored note, and an absent speed means normal. Callers
// must therefore pass the current note and speed to keep them.
std::optional<std::string> changeOrderItem(sql::Connection& c, const std::string& lineId,
                                           const std::optional<std::string>& userId, const std::string& note,
                                           const std::optional<db::Service>& service,
                                           const std::optional<std::string>& speed,
                                           std::optional<std::int64_t> unitPrice)
{
    return c.transaction([&]() -> std::optional<std::string> {
        auto read = readOpenLine(c, lineId);
        if (const auto* refusal = std::get_if<std::string>(&read))
            return *refusal;
        const auto& [line, order] = std::get<OpenLine>(read);

        const std::int64_t price = unitPrice.value_or(line.unitPrice);
        const std::int64_t amount = checkedLineAmount(price, line.qty, line.weightKg);
        // Swaps the line's old amount for the new one: with a subtotal of 5000 and 2 pieces going
        // from 800 to 1000, it is 5000 + 2000 - 1600 = 5400. An unchanged price leaves the
        // subtotal as it was.
        const std::int64_t subtotal = subtractMoney(addMoney(order.subtotal, amount), checkedLineAmount(line.unitPrice, line.qty, line.weightKg));
        if (orderTotal(subtotal, order.discount) < order.paid)
            return std::string(kPaidMoreThanNewTotal);

        const auto notes = shell::blankToNull(note);
        // Services are compared by id, so passing the line's own service again is no change and
        // its stored name stays, even if the service has been renamed since. A line without a
        // service id counts as different from any service.
        const bool newService = service && std::optional(service->id) != line.serviceId;
        std::vector<std::string> parts;
        if (notes != line.notes)
            parts.push_back("note \"" + notes.value_or("") + "\"");
        if (newService)
            parts.push_back(line.serviceName + " → " + service->name);
        if (speed != line.speed)
            parts.push_back("speed " + line.speed.value_or("normal") + " → " + speed.value_or("normal"));
        if (price != line.unitPrice)
            parts.push_back(shell::formatMoney(line.unitPrice) + " → " + shell::formatMoney(price) + " each");
        // Nothing differs, so the call ends as a success with no write, no log entry and the old
        // updatedAt.
        if (parts.empty())
            return std::nullopt;

        db::OrderItemsCompanion set;
        set.updatedAt = c.now();
        if (newService) {
            set.serviceId = std::optional(service->id);
            set.serviceName = service->name;
        }
        set.unitPrice = price;
        set.notes = notes;
        set.speed = speed;
        c.update(set, "id = ?", {line.id});
        // Called for a change of note or speed too, when the sum is the same: watchOrderDetails
        // follows the orders and customers tables, not the order lines.
        setOrderSubtotal(c, order, subtotal);
        // Here line is still the copy read before the update. That suits the entry, since qty,
        // weight and item name are not changed here, and parts already holds the old and new
        // values.
        shell::logActivity(c, shell::action::kItemEdited,
                           "Changed " + qtyText(line) + " " + line.itemName + " on #" + order.number + ": " +
                               shell::joinTexts(parts, "; "),
                           order.id, userId);
        return std::nullopt;
    });
}

} // namespace vp::orders
