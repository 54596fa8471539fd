#include "orders/ui/order_screens.h"

#include "customers/ui/customer_screens.h"
#include "database/database_providers.h"
#include "orders/tag_codes.h"
#include "orders/ui/order_detail_route.h"
#include "orders/ui/orders_list_screen.h"
#include "orders/ui/reminders_screen.h"
#include "orders/ui/tag_scan_listener.h"
#include "orders/ui/trash_order_sections.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/ui/activity_log_screen.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "shell/ui/screen_registry.h"

#include <QPointer>
#include <QWidget>

namespace vp::orders::ui {

namespace {

// Opens the order of a completed scan, or says why none opens.
void openScannedOrder(QWidget* shell, state::Container& container, const std::string& scanned)
{
    auto database = container.read(db::databaseProvider);
    QPointer<QWidget> alive(shell);
    database->run([scanned](sql::Connection& c) { return lookUpTag(c, scanned); })
        .then(shell, [alive, &container](QFuture<TagLookup> done) {
            shell::runGuarded([&] {
                const TagLookup found = done.result();
                if (!alive)
                    return;
                if (found.row)
                    openOrderDetail(container, *found.row);
                else
                    kit::showMessage(alive, found.message);
            });
        });
}

} // namespace

QWidget* makeOrdersListScreen(const shell::ui::ScreenContext& context, OrdersListStart start)
{
    auto* list = new OrdersListScreen(context, std::move(start));
    list->setRemindCustomers([&container = context.container] { openReminders(container); });
    return list;
}

void registerOrderScreens(shell::ui::ScreenRegistry& registry)
{
    registry.replaceTabPage("orders", [](const shell::ui::ScreenContext& context) {
        return makeOrdersListScreen(context, {});
    });
    // A customer's orders are found by the phone as the list shows it, so the search field
    // reads as the person would type it.
    customers::ui::setOpenCustomerOrders([](const shell::ui::ScreenContext& context, const db::Customer& customer) {
        auto* nav = kit::navigator();
        if (!nav)
            return;
        nav->push(makeOrdersListScreen(
            context, {.customer = customer, .initialSearch = shell::formatPhone(customer.phone), .pushed = true}));
    });

    shell::ui::setActivityOrderPageFactory(&orderDetailPage);
    registerTrashOrderSections();

    registry.addShellCompanion([](const shell::ui::ScreenContext& context, QWidget* shell) {
        state::Container& container = context.container;
        const auto clock = container.read(clockProvider);
        // The clock lives in the container, which outlives every shell.
        new TagScanListener(
            *clock, [shell, &container](const std::string& scanned) { openScannedOrder(shell, container, scanned); },
            shell);
    });
}

} // namespace vp::orders::ui
