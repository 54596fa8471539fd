#pragma once

// The plain texts the shop sends a customer: with a receipt or invoice, when the clothes are
// ready, and as a reminder to collect them. Lines are joined with "\n", with none at the end.

#include "documents/document_settings.h"
#include "orders/order_details.h"
#include "platform/clock.h"

#include <string>

namespace vp::documents {

// The text that goes with a receipt (receipt true) or an invoice. The clock only decides
// whether package dates show their year.
std::string documentMessage(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt,
                            const Clock& clock);

std::string readyForPickupMessage(const orders::OrderWithCustomer& order, const DocumentSettings& settings);

// Ready since `ready_at` (its `updated_at` when that is not set), always with the year.
std::string collectionReminderMessage(const orders::OrderWithCustomer& order, const DocumentSettings& settings);

} // namespace vp::documents
