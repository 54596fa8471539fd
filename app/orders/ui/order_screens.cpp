/*
 * Hooks the orders into the program's shell: a tab, two routes, a reminders route, the Trash
 * sections and a tag listener for each shell. Both the tab and the OrdersList route get their page
 * from makeOrdersListScreen, which also wires the reminders. A completed scan is looked up through
 * the database, and its result either opens the order's page or shows the lookup's message.
 */
#include "orders/ui/order_screens.h"

#include "database/database_providers.h"
#include "orders/tag_codes.h"
#include "orders/ui/order_detail_route.h"
#include "orders/ui/orders_list_screen.h"
#include "orders/ui/reminders_screen.h"
#include "orders/ui/routes.h"
#include "orders/ui/tag_scan_listener.h"
#include "orders/ui/trash_order_sections.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "shell/ui/screen_registry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vp::orders::ui {

namespace {

// Opens the order of a completed scan, or says why none opens.
void openScannedOrder(QWidget* shell, const shell::ui::ScreenContext& context, const std::string& scanned)
{
    auto database = context.container.read(db::databaseProvider);
    // The shell may be destroyed before the lookup ends; this pointer then turns null, where a
    // plain one would dangle in the continuation.
    QPointer<QWidget> alive(shell);
    // The application object as context brings the continuation back to its thread, where pages
    // and messages may be touched.
    database->run([scanned](sql::Connection& c) { return lookUpTag(c, scanned); })
        .then(QCoreApplication::instance(), [alive, context](QFuture<TagLookup> done) {
            shell::runGuarded([&] {
                // result() rethrows what the lookup threw, so it is called inside the guard, and
                // before the check of the shell so that a failure is reported even when the shell
                // is gone.
                const TagLookup found = done.result();
                if (!alive)
                    return;
                if (found.row)
                    openOrderPage(context, {.orderId = found.row->order.id});
                else
                    kit::showMessage(alive, found.message);
            });
        });
}

} // namespace

QWidget* makeOrdersListScreen(const shell::ui::ScreenContext& context, OrdersListStart start)
{
    // Created without a parent; whoever asked for the page takes it over.
    auto* list = new OrdersListScreen(context, std::move(start));
    list->setRemindCustomers([context] { openReminders(context); });
    return list;
}

void registerOrderScreens(shell::ui::ScreenRegistry& registry)
{
    registry.addTab({.id = "orders",
                     .label = "Orders",
                     .icon = "local_laundry_service",
                     .makePage = [](const shell::ui::ScreenContext& c) { return makeOrdersListScreen(c, {}); },
                     .before = "more"});
    registry.addRoute<OrderPage>(&openOrderPage);
    registry.addRoute<OrdersList>([](const shell::ui::ScreenContext& context, const OrdersList& route) {
        auto* nav = kit::navigator();
        if (!nav)
            return;
        // Marked as pushed, unlike the tab's page, which starts from the defaults with no
        // customer, status or search.
        nav->push(makeOrdersListScreen(context, {.customer = route.customer,
                                                 .initialStatus = route.status,
                                                 .initialSearch = route.search,
                                                 .pushed = true}));
    });

    registry.addRoute<RemindersPage>(
        [](const shell::ui::ScreenContext& context, const RemindersPage&) { openReminders(context); });

    registerTrashOrderSections(registry);

    registry.addShellCompanion([](const shell::ui::ScreenContext& context, QWidget* shell) {
        const auto clock = context.container.read(clockProvider);
        // The clock lives in the container and the context's registry as long as the program,
        // both longer than any shell.
        // A scan under an open dialog or picker opens nothing behind it; the cashier is told
        // it was not taken.
        new TagScanListener(
            *clock, [shell, context](const std::string& scanned) { openScannedOrder(shell, context, scanned); },
            [shell](const std::string&) { kit::showMessage(shell, std::string(kNotATagMessage)); }, shell);
    });
}

} // namespace vp::orders::ui
