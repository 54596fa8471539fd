#pragma once

// Moving an order to another stage from its status section: the move-back gate, the hand-over
// check, who takes the clothes, the balance and its release, and the WhatsApp offer once the
// order is ready.

#include "orders/order_details.h"
#include "platform/state/container.h"

#include <string>

class QWidget;

namespace vp::orders::ui {

// Runs the stage change to `targetStageId` for the order as loaded, asynchronously: dialogs
// open over `section` and results show in its window's snack bar while `section` exists; once
// it is gone the flow ends quietly after the write it was waiting for. Only one flow runs per
// order: a press while one runs for the same order is ignored. The balance is read from the
// database when the payment step starts, a payment taken stays even when the collection is
// then refused, and the change itself is written by commitStageChange in one transaction whose
// refusal is shown.
void changeOrderStage(QWidget* section, state::Container& container, const OrderDetails& details,
                      const std::string& targetStageId);

// Whether a stage change of the order is under way.
bool stageFlowRunning(const std::string& orderId);

} // namespace vp::orders::ui
