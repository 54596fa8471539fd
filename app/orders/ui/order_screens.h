#pragma once

#include "orders/ui/orders_list_screen.h"

class QWidget;

namespace vp::shell::ui {
class ScreenRegistry;
struct ScreenContext;
}

namespace vp::orders::ui {

// The orders' part of the program: the Orders tab (before Reports), the OrderPage and
// OrdersList routes, its sections of the Trash, and the tag scanner around the home shell.
void registerOrderScreens(shell::ui::ScreenRegistry& registry);

// Every orders list of the program is made here, so what it is handed at start reaches them all.
QWidget* makeOrdersListScreen(const shell::ui::ScreenContext& context, OrdersListStart start);

} // namespace vp::orders::ui
