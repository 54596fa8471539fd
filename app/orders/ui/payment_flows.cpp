/*
 * Both flows run in steps that finish later: a dialog answers through a callback, the database
 * work runs through database->run, and reportOutcome() receives the pending result with the
 * messages to show. The screen may close between any two steps, so each callback either is tied to
 * the screen's life or checks a QPointer before going on. What a callback needs from the order is
 * copied out first, because details is only a reference to the caller's object.
 */
#include "orders/ui/payment_flows.h"

#include "database/database_providers.h"
#include "orders/payments.h"
#include "orders/ui/flow_outcome.h"
#include "orders/ui/refund_dialog.h"
#include "orders/ui/take_payment_dialog.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/staff.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace vp::orders::ui {

// The role is checked before anything is loaded, and the dialog opens only if the load finds a
// refundable payment.
void confirmRefund(QWidget* screen, state::Container& container, const OrderDetails& details)
{
    const auto user = container.read(shell::currentUserProvider)->state();
    if (!user || !shell::canManage(*user)) {
        kit::showMessage(screen, std::string(kOnlyManagerRefunds));
        return;
    }
    auto database = container.read(db::databaseProvider);
    const std::string orderId = details.order.id;
    database->run([orderId](sql::Connection& c) { return refundablePayments(c, orderId); })
        .then(QCoreApplication::instance(), whileAlive(screen, [screen, database, user](QFuture<std::vector<db::Payment>> loaded) {
            // result() throws again if loading failed, so it is called inside runGuarded.
            shell::runGuarded([&] {
                const auto payments = loaded.result();
                if (payments.empty()) {
                    kit::showMessage(screen, kNoPaymentsToRefund);
                    return;
                }
                // The dialog's answer comes after this callback has returned, so the screen needs
                // a guard of its own from here on.
                QPointer<QWidget> page(screen);
                showRefundDialog(screen, payments, [page, database, user, payments](std::optional<RefundEntry> entry) {
                    if (!entry || !page)
                        return;
                    // The answer holds only a payment id. The payment is looked up for the amount
                    // in the message, and an id not in the loaded list ends the flow before
                    // anything is stored.
                    const auto chosen = std::find_if(payments.begin(), payments.end(),
                                                     [&](const db::Payment& p) { return p.id == entry->paymentId; });
                    if (chosen == payments.end())
                        return;
                    auto done = database->run([entry = *entry, user](sql::Connection& c) {
                        return refundPayment(c, entry.paymentId, user, entry.reason);
                    });
                    reportOutcome(page, std::move(done),
                                  "Refund recorded. Give the customer " + shell::formatMoney(chosen->amount) + ".",
                                  "The refund couldn't be saved, so nothing was recorded. Try again.");
                });
            });
        }));
}

// A total of 5000 with 2000 paid opens the dialog on 3000. That figure is as old as details.
void takeBalancePayment(QWidget* screen, state::Container& container, const OrderDetails& details)
{
    const std::int64_t balance = details.order.total - details.order.paid;
    auto database = container.read(db::databaseProvider);
    const auto user = container.read(shell::currentUserProvider)->state();
    const std::string orderId = details.order.id;
    QPointer<QWidget> page(screen);
    showTakePaymentDialog(screen, balance, balance, [page, database, user, orderId](std::optional<PaymentEntry> entry) {
        // No entry means the dialog was closed without an answer, so nothing is stored.
        if (!entry || !page)
            return;
        // With nobody signed in, the payment is still taken but carries no user id.
        const std::optional<std::string> userId = user ? std::optional(user->id) : std::nullopt;
        auto done = database->run([orderId, entry = *entry, userId](sql::Connection& c) {
            return takePayment(c, orderId, entry.method, entry.amount, userId);
        });
        reportOutcome(page, std::move(done), "", "The payment couldn't be saved, so nothing was recorded. Try again.");
    });
}

} // namespace vp::orders::ui
