/*
 * Holds one program-wide set of hooks, replaced whole and read afresh on each call.
 */
#include "orders/ui/order_document_hooks.h"

namespace vp::orders::ui {

namespace {

OrderDocumentHooks& hooks()
{
    // Made on first use, so start-up order between files does not matter.
    static OrderDocumentHooks set;
    return set;
}

} // namespace

void setOrderDocumentHooks(OrderDocumentHooks newHooks) { hooks() = std::move(newHooks); }

const OrderDocumentHooks& orderDocumentHooks() { return hooks(); }

std::string readyForPickupText(state::Container& container, const OrderWithCustomer& row)
{
    const auto& make = hooks().readyForPickupMessage;
    return make ? make(container, row) : std::string();
}

} // namespace vp::orders::ui
