/*
 * Moves an order between the shop's stages and turns stage and speed ids into display text. A
 * collection takes two steps: startCollection reads what is owed, and commitStageChange later
 * reads the row again inside its transaction and judges that fresh row, so a balance seen earlier
 * is never relied on. commitStageChange tests in a fixed order (cancelled, already collected,
 * unchanged, moved back, unpaid) and then hands the write to setOrderStatus, which checks nothing
 * itself.
 */
#include "orders/order_stages.h"

#include "database/tables/customers.h"
#include "database/tables/orders.h"
#include "orders/order_cancellation.h"
#include "orders/order_subtotal.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/permissions.h"
#include "shell/speeds.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vp::orders {

namespace {

// A missing row throws, while a refusal text is kept for an order that exists but may not move.
db::Order storedOrder(sql::Connection& c, const std::string& orderId)
{
    auto order = c.selectOne<db::Order>("WHERE id = ?", {orderId});
    if (!order)
        throw std::runtime_error("This order is no longer on this device.");
    return std::move(*order);
}

// Either sign is enough: an order whose status still says "ready" counts as cancelled once
// cancelledAt is set.
bool isCancelled(const db::Order& order) { return order.status == stage_id::kCancelled || order.cancelledAt; }

std::int64_t owedOn(const db::Order& order) { return balanceDue(order.total, order.paid); }

// The stored row when it may act as a manager or owner; none otherwise.
std::optional<db::User> storedManager(sql::Connection& c, const std::optional<db::User>& actor)
{
    // The role comes from the database row, so a role changed since sign-in counts at once.
    auto stored = shell::storedActor(c, actor);
    try {
        // A missing right arrives as an exception and becomes none, so callers can answer with
        // their own refusal text. Other exceptions pass through.
        shell::requireManager(stored, "act as a manager");
    } catch (const shell::PermissionError&) {
        return std::nullopt;
    }
    return stored;
}

} // namespace

std::string stageName(const shell::Workflow& workflow, const std::string& status)
{
    // Has to come before the loop: cancelled is not one of the workflow's stages, so it would
    // otherwise end as "In progress".
    if (status == stage_id::kCancelled)
        return "Cancelled";
    for (const auto& stage : workflow.stages)
        if (stage.id == status)
            return stage.name;
    return "In progress";
}

bool isInProgress(const std::string& status)
{
    // Defined by exclusion, so a stage the shop added, or a status whose stage is gone, counts as
    // in progress.
    return status != stage_id::kReady && status != stage_id::kCollected && status != stage_id::kCancelled;
}

std::optional<std::string> speedNames(const OrderDetails& details)
{
    const auto speeds = shell::currentSpeeds();
    std::vector<std::string> names;
    for (const auto& item : details.items) {
        const auto id = shell::effectiveSpeedId(item, details.order, details.items);
        if (!id)
            continue;
        auto name = shell::speedName(speeds, id);
        // Compares names and not ids, so two speeds with the same name show once. Lines named A,
        // B, A give "A + B"; a sorted set would lose the first-seen order.
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    if (names.empty())
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? " + " : "") + names[i];
    return out;
}

int setOrderStatus(sql::Connection& c, const std::string& orderId, const std::string& newStatus,
                   const std::optional<std::string>& how, const std::optional<std::string>& name)
{
    // One clock reading serves all the stamps, so updated_at equals ready_at or collected_at for
    // the same change.
    const auto now = c.now();
    db::OrdersCompanion set;
    set.status = newStatus;
    set.updatedAt = now;
    if (newStatus == stage_id::kReady)
        set.readyAt = std::optional<sql::DateTime>(now);
    if (newStatus == stage_id::kCollected) {
        set.collectedAt = std::optional<sql::DateTime>(now);
        // Without a how, the name is ignored and both columns keep what an earlier collection
        // stored.
        if (how) {
            set.collectedHow = std::optional<std::string>(*how);
            set.collectedName = shell::blankToNull(name);
        }
    }
    // The count is the only sign of a missing order: 0 means nothing was updated, and the caller
    // has to check it.
    return static_cast<int>(c.update(set, "id = ?", {orderId}));
}

CollectionStart startCollection(sql::Connection& c, const std::string& orderId)
{
    const auto order = storedOrder(c, orderId);
    if (isCancelled(order))
        return {orderIsCancelledMessage(order.number), 0};
    if (order.status == stage_id::kCollected)
        return {orderWasCollectedMessage(order.number), 0};
    return {std::nullopt, owedOn(order)};
}

std::optional<std::string> commitStageChange(sql::Connection& c, const StageChange& change)
{
    // The read, the checks and the writes share one transaction, so the order judged is the order
    // changed.
    return c.transaction([&]() -> std::optional<std::string> {
        const auto order = storedOrder(c, change.orderId);
        if (isCancelled(order))
            return orderIsCancelledMessage(order.number);
        const bool collecting = change.target == stage_id::kCollected;
        // Must stand before the test for an unchanged status. Otherwise a second collection would
        // find target and status equal and return none, as if it had succeeded.
        if (collecting && order.status == stage_id::kCollected)
            return orderWasCollectedMessage(order.number);
        if (change.target == order.status)
            return std::nullopt;

        // The customer is only needed for the wording of log entries; a missing one gives an empty
        // name and does not stop the move.
        const auto customer = c.selectOne<db::Customer>("WHERE id = ?", {order.customerId});
        const std::string customerName = customer ? customer->name : std::string();
        const std::optional<std::string> actorId = change.actor ? std::optional(change.actor->id) : std::nullopt;

        // Compares positions in the workflow the flow decided against: from index 2 to index 1 is
        // a move back, from 1 to 2 is not.
        const bool back = shell::stageIndexForStatus(change.workflow, change.target) <
                          shell::stageIndexForStatus(change.workflow, order.status);
        // The role is tested before the confirmation, so someone without the right gets that
        // refusal and is not told to try again.
        if (back) {
            const auto manager = storedManager(c, change.actor);
            if (!manager)
                return std::string(kOnlyManagerMovesBack);
            // The order went past the stage the flow started from: nobody agreed to this move.
            if (!change.confirmedMoveBack)
                return "Order #" + order.number + " moved to " + stageName(change.workflow, order.status) +
                       " meanwhile. Try again.";
            shell::logActivity(c, shell::action::kMovedBack,
                               "Moved #" + order.number + " back from " + stageName(change.workflow, order.status) +
                                   " to " + stageName(change.workflow, change.target),
                               order.id, manager->id);
        }

        if (collecting) {
            const std::int64_t owed = owedOn(order);
            if (owed > 0) {
                // With nothing released the role is not even looked up, and an unpaid order is
                // refused. If 500 is owed, a release of 300 is refused and one of 500 passes; the
                // entry then names the amount owed now, not the amount agreed.
                const auto manager = change.released > 0 ? storedManager(c, change.actor) : std::nullopt;
                if (!manager || owed > change.released)
                    return std::string(kBalanceMustBePaid);
                shell::logActivity(c, shell::action::kReleasedUnpaid,
                                   "Released #" + order.number + " to " + customerName + " with " +
                                       shell::formatMoney(owed) + " owing",
                                   order.id, manager->id);
            }
        }

        // Both stay none unless the target is "collected", so a collection choice left in the
        // change cannot reach another stage's update.
        const auto how = collecting && change.collection ? std::optional(change.collection->how) : std::nullopt;
        const auto name = collecting && change.collection ? change.collection->name : std::nullopt;
        // Throws instead of returning a text, so the transaction does not keep the entries logged
        // above without their status change.
        if (setOrderStatus(c, order.id, change.target, how, name) != 1)
            throw std::runtime_error("This order is no longer on this device.");

        // No entry when the customer came in person or when no choice was given. The actor's id is
        // used without a role check, since handing out clothes needs no manager.
        if (how && *how != collected_how::kCustomer) {
            std::string text = "#" + order.number + " " +
                               (*how == collected_how::kDelivered ? "delivered to" : "collected for") + " " +
                               customerName;
            // A blank name drops the "by" part, which happens when a delivery has no rider's name.
            if (const auto by = shell::blankToNull(name))
                text += " by " + *by;
            shell::logActivity(c, shell::action::kCollectedBy, text, order.id, actorId);
        }
        return std::nullopt;
    });
}

} // namespace vp::orders
