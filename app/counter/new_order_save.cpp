/*
 * Turns the screen's state into an order and writes it. newOrderFromState only gathers and
 * computes, so its result can be handed to saveNewOrder, whose transaction then holds just the
 * insert and the removal of the draft. linesToAdd serves the other path, where lines join an order
 * that already exists.
 */
#include "counter/new_order_save.h"

#include "counter/counter_lines.h"
#include "counter/order_checks.h"
#include "counter/order_drafts.h"
#include "counter/package_allocation.h"
#include "counter/ready_by.h"

namespace vp::counter {

orders::NewOrder newOrderFromState(const NewOrderScreenState& state, const CounterInputs& inputs,
                                   const std::optional<std::string>& userId)
{
    orders::NewOrder order;
    order.userId = userId;
    if (state.customer)
        order.customerId = state.customer->id;
    order.deposit = depositAmount(state);
    order.depositMethod = state.depositMethod;
    order.discount = discountAmount(state, inputs);
    if (state.discountPreset)
        order.discountLabel = state.discountPreset->label();
    order.readyBy = computeDueDate(state, inputs);
    order.lines = billableLines(state, inputs);
    order.notes = state.notes;
    order.orderType = state.orderType;
    order.packageSale = currentPackageSale(state, inputs);
    return order;
}

std::string saveNewOrder(sql::Connection& c, const orders::NewOrder& order, const std::string& draftId)
{
    return c.transaction([&] {
        // The id is kept until the draft row is gone, since the lambda's result becomes the
        // function's.
        auto id = orders::createOrder(c, order);
        deleteDraftRow(c, draftId);
        return id;
    });
}

std::vector<orders::DraftLine> linesToAdd(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    // Starting from state.lines instead of billableLines is what keeps the fees out.
    return applyPackagesToLines(state.lines, usablePackages(state, inputs), *inputs.clock);
}

} // namespace vp::counter
