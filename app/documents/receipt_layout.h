#pragma once

// The blocks of a receipt or an invoice, top to bottom.

#include "documents/document_layout.h"
#include "documents/document_settings.h"
#include "orders/order_details.h"
#include "platform/clock.h"

namespace vp::documents {

// The column of a receipt (receipt true) or an invoice of the order, for the settings' paper.
// Missing optional values leave their block out; a logo or signature that is no picture is left
// out too. The clock only decides whether package dates show their year.
Column receiptLayout(const orders::OrderDetails& details, const DocumentSettings& settings, bool receipt,
                     const Clock& clock);

} // namespace vp::documents
