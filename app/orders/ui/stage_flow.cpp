/*
 * Carries one order from its present stage to a target stage as a chain of dialogs and database
 * calls, in which each step starts the next from its callback. changeOrderStage gates a move back,
 * checkHandOver sends a target other than collected straight to commit, and a collection first
 * goes through the optional check, the collect dialog, the balance and perhaps a release. The
 * steps share one Flow: they write their answers into it and commit reads them together. A step
 * that returns without starting another lets its pointer go, which ends the flow.
 */
#include "orders/ui/stage_flow.h"

#include "database/database_providers.h"
#include "documents/customer_messages.h"
#include "documents/document_settings.h"
#include "orders/order_stages.h"
#include "orders/payments.h"
#include "orders/ui/collect_dialog.h"
#include "orders/ui/hand_over_check_dialog.h"
#include "orders/ui/take_payment_dialog.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/settings_providers.h"
#include "shell/shop_settings.h"
#include "shell/staff.h"
#include "shell/whatsapp.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/snack_bar.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <set>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

namespace {

// No lock guards this set, so a Flow has to be made and destroyed on one thread. The lambdas
// handed to the database therefore capture plain copies and not the Flow itself.
std::set<std::string>& runningFlows()
{
    static std::set<std::string> ids;
    return ids;
}

// One stage change under way. The order stays among the running flows until the last step
// that holds the flow lets go of it.
struct Flow {
    // Workflow and database are read once here, so all steps of a flow work with the same ones.
    // Inserting an id already present would go unnoticed, and the first of two flows to end would
    // then free the order for both; the caller has to check stageFlowRunning first.
    Flow(QWidget* section, state::Container& container, const OrderDetails& details, std::string target)
        : section(section), container(container), details(details), target(std::move(target)),
          workflow(container.read(shell::workflowProvider)), database(container.read(db::databaseProvider))
    {
        runningFlows().insert(details.order.id);
    }
    ~Flow() { runningFlows().erase(details.order.id); }
    // A copy would erase the order's id when destroyed while the other was still running, so a
    // Flow is only passed around by shared pointer.
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;

    // Read afresh at each call and not kept from the start: the rights checked and the actor
    // written belong to whoever is the current user at that step, even if that changed while a
    // dialog was open.
    std::optional<db::User> user() const { return container.read(shell::currentUserProvider)->state(); }
    bool userCanManage() const
    {
        const auto u = user();
        return u && shell::canManage(*u);
    }
    // The QPointer turns null when the section is destroyed. Callbacks ask this before they go on,
    // because a dialog's answer may arrive during or after that.
    bool gone() const { return section.isNull(); }
    void say(const std::string& text) const
    {
        if (section)
            showMessage(section, text);
    }

    QPointer<QWidget> section;
    // Held by reference, so the container has to outlive the flow; the order details beside it are
    // a copy and stay as they were at the press.
    state::Container& container;
    const OrderDetails details;
    const std::string target;
    const shell::Workflow workflow;
    std::shared_ptr<db::AppDatabase> database;
    bool confirmedMoveBack = false;
    std::optional<CollectionChoice> collection;
    // The balance a manager agreed to leave unpaid; it stays 0 when nothing is owed or no release
    // was asked for.
    std::int64_t released = 0;
};
using FlowPtr = std::shared_ptr<Flow>;

// A question with a "no" and a filled "yes" button; `done` gets true only for "yes".
void ask(QWidget* parent, const char* objectName, const std::string& title, const std::optional<std::string>& text,
         const QString& noText, const QString& yesText, const char* yesIcon, std::function<void(bool)> done)
{
    // An absent answer counts as "no", so callers have a single negative case to handle.
    auto [dialog, result] = newAnswerDialog<bool>(
        parent, objectName, QString::fromStdString(title),
        [done = std::move(done)](std::optional<bool> yes) { done(yes.value_or(false)); });
    dialog->setFixedWidth(400);
    auto* col = dialogColumn(dialog, QString::fromStdString(title), 0);
    if (text) {
        col->addSpacing(space::md);
        auto* body = plainText(*text, TextStyle::body, dialog);
        body->setObjectName("questionText");
        col->addWidget(body);
    }
    const auto buttons = addDialogButtons(dialog, col, 24);
    buttons.cancel->setText(noText);
    buttons.cancel->setObjectName("noButton");
    auto* yes = addMainButton(buttons, yesText, "yesButton");
    if (yesIcon)
        yes->setIcon(icon(yesIcon, ThemeRole::onPrimary));
    // The first answer stands and a further click is ignored. The result is stored before
    // accept(), so it is already there when the dialog closes.
    QObject::connect(yes, &QPushButton::clicked, dialog, guarded([dialog, result] {
                         if (result->has_value())
                             return;
                         *result = true;
                         dialog->accept();
                     }));
    dialog->open();
}

// Reached only after the change has been written. A collected order gets a notice, a ready one the
// WhatsApp question, and other stages end without a message.
void tellTheCustomer(const FlowPtr& f)
{
    if (f->gone())
        return;
    if (f->target == stage_id::kCollected) {
        f->say("Order collected. You can print or send the receipt below.");
        return;
    }
    if (f->target != stage_id::kReady)
        return;
    ask(f->section, "tellCustomerDialog", "Tell the customer?",
        "Send " + f->details.customer.name + " a WhatsApp message that their clothes are ready.",
        QStringLiteral("Not now"), QStringLiteral("WhatsApp"), "chat", [f](bool yes) {
            if (!yes || f->gone())
                return;
            const OrderWithCustomer row{f->details.order, f->details.customer};
            const std::string failure = shell::openWhatsAppOrSay(
                *f->container.read(urlOpenerProvider), f->details.customer.phone,
                documents::readyForPickupMessage(row, f->container.read(documents::documentSettingsProvider)));
            // An empty string means there is nothing to report.
            if (!failure.empty())
                f->say(failure);
        });
}

void commit(const FlowPtr& f)
{
    if (f->gone())
        return;
    // Everything the steps gathered is copied into one value, so the database work touches neither
    // the Flow nor a widget.
    StageChange change;
    change.orderId = f->details.order.id;
    change.target = f->target;
    change.workflow = f->workflow;
    change.actor = f->user();
    change.confirmedMoveBack = f->confirmedMoveBack;
    change.collection = f->collection;
    change.released = f->released;
    auto written = f->database->run([change](sql::Connection& c) { return commitStageChange(c, change); });
    // The continuation holds the flow, which keeps the order marked as running until the write has
    // answered. A second press in the meantime cannot start a competing change.
    written.then(QCoreApplication::instance(), whileAlive(f->section, [f](QFuture<std::optional<std::string>> outcome) {
        // result() rethrows an exception from the database work, so it has to be called inside the
        // guard.
        shell::runGuarded([&] {
            const auto refusal = outcome.result();
            if (refusal) {
                f->say(*refusal);
                return;
            }
            tellTheCustomer(f);
        });
    }));
}

// After the payment step: what is still owed decides between going on, a refusal and the
// question of a release.
void afterPayment(const FlowPtr& f, std::int64_t stillOwed, bool paidSome)
{
    if (f->gone())
        return;
    // With a balance of 5000, a payment of 5000 leaves 0 and goes straight to the write, while one
    // of 3000 leaves 2000 and goes on to the checks below.
    if (stillOwed <= 0) {
        commit(f);
        return;
    }
    // Without the right to release, the collection stops here. The wording depends on whether
    // money was just taken, so the cashier knows that a part payment was kept.
    if (!f->userCanManage()) {
        f->say(paidSome ? "Payment saved. " + shell::formatMoney(stillOwed) +
                              " is still owed: pay the rest, or a manager or owner can release it unpaid."
                        : std::string(kBalanceMustBePaid));
        return;
    }
    ask(f->section, "releaseDialog", "Release with balance owing?",
        f->details.customer.name + " still owes " + shell::formatMoney(stillOwed) + ".", QStringLiteral("No"),
        QStringLiteral("Yes, release"), nullptr, [f, stillOwed](bool yes) {
            if (!yes || f->gone())
                return;
            // Records the very sum named in the question, so the write carries the amount that was
            // agreed to and not just a yes.
            f->released = stillOwed;
            commit(f);
        });
}

// The balance is both the upper limit and the amount filled in. An accepted entry lies between 1
// and the balance, so what is left afterwards is never negative.
void payBalance(const FlowPtr& f, std::int64_t balance)
{
    showTakePaymentDialog(
        f->section, balance, balance,
        [f, balance](std::optional<PaymentEntry> entry) {
            if (f->gone())
                return;
            // Cancelling the payment does not cancel the collection: the whole balance is still
            // owed, and a manager can release it without any payment.
            if (!entry) {
                afterPayment(f, balance, false);
                return;
            }
            const auto user = f->user();
            // With no current user the payment is passed on without a user id.
            const std::optional<std::string> userId = user ? std::optional(user->id) : std::nullopt;
            const std::string orderId = f->details.order.id;
            f->database
                ->run([orderId, entry = *entry, userId](sql::Connection& c) {
                    return takePayment(c, orderId, entry.method, entry.amount, userId);
                })
                .then(QCoreApplication::instance(), whileAlive(f->section, [f, balance, amount = entry->amount](QFuture<std::optional<std::string>> taken) {
                    shell::runGuarded([&] {
                        // A refused payment ends the flow here, before any stage change is
                        // attempted.
                        if (const auto refusal = taken.result()) {
                            f->say(*refusal);
                            return;
                        }
                        afterPayment(f, balance - amount, true);
                    });
                }));
        },
        "Balance " + shell::formatMoney(balance));
}

// The balance as stored when the payment step starts: a payment taken elsewhere since the
// page was loaded counts.
void settleBalance(const FlowPtr& f)
{
    if (f->gone())
        return;
    const std::string orderId = f->details.order.id;
    f->database->run([orderId](sql::Connection& c) { return startCollection(c, orderId); })
        .then(QCoreApplication::instance(), whileAlive(f->section, [f](QFuture<CollectionStart> read) {
            shell::runGuarded([&] {
                const auto start = read.result();
                if (start.refusal) {
                    f->say(*start.refusal);
                    return;
                }
                // With nothing owed the payment dialog is skipped and the released amount stays 0.
                if (start.balance <= 0)
                    commit(f);
                else
                    payBalance(f, start.balance);
            });
        }));
}

void askWhoTakes(const FlowPtr& f)
{
    showCollectDialog(f->section, f->details, [f](std::optional<CollectionChoice> choice) {
        if (!choice || f->gone())
            return;
        // Stored before the balance step, since commit later takes the choice from the flow.
        // Closing the dialog without a choice ends the flow with nothing written.
        f->collection = std::move(choice);
        settleBalance(f);
    });
}

void checkHandOver(const FlowPtr& f)
{
    if (f->target != stage_id::kCollected) {
        commit(f);
        return;
    }
    const auto& settings = f->container.read(shell::settingsProvider);
    // The check runs only when the settings have loaded and ask for it; otherwise the flow goes
    // straight to who takes the clothes.
    if (settings.hasValue() && shell::packingCheck(settings.value())) {
        runHandOverCheck(f->section, f->container, f->details, [f](bool passed) {
            if (!passed || f->gone())
                return;
            askWhoTakes(f);
        });
        return;
    }
    askWhoTakes(f);
}

} // namespace

bool stageFlowRunning(const std::string& orderId) { return runningFlows().contains(orderId); }

void changeOrderStage(QWidget* section, state::Container& container, const OrderDetails& details,
                      const std::string& targetStageId)
{
    // This has to come before the Flow is made, since making one adds the order to the running set
    // and destroying it takes the order out again.
    if (targetStageId == details.order.status || stageFlowRunning(details.order.id))
        return;
    auto f = std::make_shared<Flow>(section, container, details, targetStageId);
    // Direction is judged by position in the workflow: from index 3 to index 1 is a move back,
    // while an equal or higher index needs no confirmation.
    const bool back = shell::stageIndexForStatus(f->workflow, targetStageId) <
                      shell::stageIndexForStatus(f->workflow, details.order.status);
    if (!back) {
        checkHandOver(f);
        return;
    }
    if (!f->userCanManage()) {
        f->say(std::string(kOnlyManagerMovesBack));
        return;
    }
    ask(section, "moveBackDialog", "Move back to " + stageName(f->workflow, targetStageId) + "?", std::nullopt,
        QStringLiteral("Cancel"), QStringLiteral("Move back"), nullptr, [f](bool yes) {
            if (!yes || f->gone())
                return;
            // Set only after a manager's "yes", so the write can tell a confirmed move back from
            // an unconfirmed one.
            f->confirmedMoveBack = true;
            checkHandOver(f);
        });
}

} // namespace vp::orders::ui
