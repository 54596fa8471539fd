#pragma once

// The check of every garment tag before an order's clothes are handed over.

#include "orders/order_details.h"
#include "platform/state/container.h"

#include <functional>

class QDialog;
class QWidget;

namespace vp::orders::ui {

// Opens the hand-over check over `parent` (open(), window-modal; a click outside does not close
// it) and keeps openHandOverChecks raised while it is open, so the global tag scanner leaves
// scans to the check's own field. The count is lowered exactly once however the dialog ends:
// a button, Escape, closing it or its parent going away. `done` gets true when all tags were
// checked ("All here") or a manager or owner skipped the check, false for "Cancel", Escape or
// closing; nothing when the parent went away first. Returns the dialog, deleted once closed.
QDialog* runHandOverCheck(QWidget* parent, state::Container& container, const OrderDetails& details,
                          std::function<void(bool passed)> done);

} // namespace vp::orders::ui
