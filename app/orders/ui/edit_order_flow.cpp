#include "orders/ui/edit_order_flow.h"

#include "database/database_providers.h"
#include "orders/order_editing.h"
#include "orders/ui/edit_order_dialog.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vp::orders::ui {

void confirmEditOrder(QWidget* screen, const shell::ui::ScreenContext& context, const OrderDetails& details)
{
    state::Container& container = context.container;
    auto database = container.read(db::databaseProvider);
    const auto user = container.read(shell::currentUserProvider)->state();
    const bool manager = user && shell::canManage(*user);
    const std::string orderId = details.order.id;
    QPointer<QWidget> page(screen);
    openEditOrderDialog(screen, context, details, manager, [page, database, user, orderId](std::optional<OrderEdit> edit) {
        if (!edit)
            return;
        auto done = database->run([orderId, user, edit = *edit](sql::Connection& c) {
            return editOrder(c, orderId, user, edit);
        });
        if (!page)
            return;
        // The screen may close before the edit is written; the outcome is shown only while it is there.
        done.then(QCoreApplication::instance(), [page](QFuture<std::optional<std::string>> outcome) {
            shell::runGuarded([&] {
                const auto refusal = outcome.result();
                if (page)
                    kit::showMessage(page, refusal.value_or(kOrderUpdated));
            });
        });
    });
}

} // namespace vp::orders::ui
