/*
 * Takes a cancellation from the click to the stored change. The role is checked first, then the
 * refundable payments are loaded off the given screen's handler, and their arrival opens the
 * dialog. A reason from the dialog starts a second database job, whose outcome goes to
 * reportOutcome().
 */
#include "orders/ui/cancel_order_flow.h"

#include "database/database_providers.h"
#include "orders/order_cancellation.h"
#include "orders/payments.h"
#include "orders/ui/cancel_order_dialog.h"
#include "orders/ui/flow_outcome.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace vp::orders::ui {

void confirmCancelOrder(QWidget* screen, state::Container& container, const OrderDetails& details)
{
    const auto user = container.read(shell::currentUserProvider)->state();
    if (!user || !shell::canManage(*user)) {
        kit::showMessage(screen, std::string(kOnlyManagerCancels));
        return;
    }
    auto database = container.read(db::databaseProvider);
    // Copied out because the jobs and callbacks below run after this function has returned, when
    // details may be gone.
    const std::string orderId = details.order.id;
    const std::string number = details.order.number;
    // The continuation runs only while the screen exists, so a closed page gets no dialog.
    database->run([orderId](sql::Connection& c) { return refundablePayments(c, orderId); })
        .then(QCoreApplication::instance(), whileAlive(screen, [screen, database, user, orderId, number](QFuture<std::vector<db::Payment>> loaded) {
            shell::runGuarded([&] {
                QPointer<QWidget> page(screen);
                // result() rethrows an exception held by the future, so it is called inside
                // runGuarded().
                showCancelOrderDialog(
                    screen, number, loaded.result(),
                    [page, database, user, orderId, number](std::optional<std::string> reason) {
                        // No reason means the order is kept. The QPointer turns null when the
                        // screen is destroyed, and then no cancellation is started.
                        if (!reason || !page)
                            return;
                        auto done = database->run([orderId, user, reason = *reason](sql::Connection& c) {
                            return cancelOrder(c, orderId, user, reason);
                        });
                        reportOutcome(page, std::move(done), "Order #" + number + " cancelled",
                                      "The order couldn't be cancelled, so nothing was changed. Try again.");
                    });
            });
        }));
}

} // namespace vp::orders::ui
