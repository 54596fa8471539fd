#pragma once

// The page of one order, as every list, report and scan opens it: what the OrderPage route
// (orders/ui/routes.h) does.

#include "orders/ui/routes.h"
#include "shell/ui/screen_registry.h"

#include <string>

class QWidget;

namespace vp::orders::ui {

// A new page for the order (the caller, usually the navigator, owns it).
QWidget* orderDetailPage(const shell::ui::ScreenContext& context, const std::string& orderId, bool justSaved = false);

// Pushes the order's page onto the program's page stack or, for a just saved order, puts it in
// place of the page on top; does nothing when there is no page stack (before the first screen,
// after the last).
void openOrderPage(const shell::ui::ScreenContext& context, const OrderPage& route);

} // namespace vp::orders::ui
