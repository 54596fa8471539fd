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
    // The dialog stores the changes itself and closes only once they are in: a refusal is shown
    // in it with everything typed still there.
    auto writer = [page, database, user, orderId](const OrderEdit& edit,
                                                  std::function<void(EditOrderDialog::WriteOutcome)> answered) {
        auto done = database->run([orderId, user, edit](sql::Connection& c) { return editOrder(c, orderId, user, edit); });
        if (!page)
            return;
        // The screen may close before the edit is written; the dialog hears the outcome only while
        // it is there (the answer checks that itself).
        done.then(QCoreApplication::instance(), [answered = std::move(answered)](QFuture<std::optional<std::string>> outcome) {
            EditOrderDialog::WriteOutcome answer;
            shell::runGuarded([&] {
                answer.refusal = outcome.result();
                answer.stored = !answer.refusal;
            });
            answered(answer);
        });
    };
    openEditOrderDialog(
        screen, context, details, manager,
        [page](std::optional<OrderEdit> edit) {
            if (edit && page)
                kit::showMessage(page, kOrderUpdated);
        },
        std::move(writer));
}

} // namespace vp::orders::ui
