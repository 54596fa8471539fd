/*
 * The dialog keeps the choice as an index into the payments it was given, shared between the radio
 * rows, the refund button's text and the final answer. Each change of row or reason runs
 * refresh(), which decides whether the button is enabled, and confirm() relies on that same state.
 * The amounts and ids are copied out in list order, so one index serves them all after this
 * function has returned.
 */
#include "orders/ui/refund_dialog.h"

#include "kit/choice_row.h"
#include "orders/payments.h"
#include "kit/payment_method_picker.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

// Returns with the dialog already open, without waiting for the answer. An empty list is allowed:
// no row is shown and the refund button stays disabled.
QDialog* showRefundDialog(QWidget* parent, std::vector<db::Payment> payments,
                          std::function<void(std::optional<RefundEntry>)> done)
{
    const QString title = QStringLiteral("Refund a payment");
    auto [dialog, result] = newAnswerDialog<RefundEntry>(parent, "refundDialog", title, std::move(done));
    dialog->setFixedWidth(420);

    auto* col = dialogColumn(dialog, title, 0);
    col->addSpacing(space::md);

    // The chosen payment is the dialog's own state: an index into the list.
    auto chosen = std::make_shared<std::optional<std::size_t>>();
    // The last payment starts out chosen: of three payments, index 2.
    if (!payments.empty())
        *chosen = payments.size() - 1;

    auto* group = new QButtonGroup(dialog);
    group->setExclusive(true);
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const db::Payment& payment = payments[i];
        auto* row = new ChoiceRow(shell::formatMoney(payment.amount) + " " + paymentMethodLabel(payment.method),
                                  shell::formatDateTime(payment.createdAt), std::nullopt, ChoiceRow::Mark::radio,
                                  dialog);
        row->setObjectName("paymentChoice");
        row->setProperty("paymentId", QString::fromStdString(payment.id));
        row->setChecked(chosen->has_value() && **chosen == i);
        // The button id is the row's index, which idClicked hands back below as the new choice.
        group->addButton(row, static_cast<int>(i));
        col->addWidget(row);
    }

    col->addSpacing(space::md);
    const QString reasonText = QStringLiteral("Reason (e.g. wrong amount entered)");
    auto* caption = plainLabel(reasonText, dialog);
    caption->setObjectName("reasonLabel");
    caption->setFont(themeFont(TextStyle::label));
    setTextRole(caption, TextRole::onSurfaceVariant);
    col->addWidget(caption);
    col->addSpacing(space::snug);
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName("reasonField");
    reason->setAccessibleName(reasonText);
    reason->setMinimumHeight(kControlHeight);
    caption->setBuddy(reason);
    col->addWidget(reason);

    const auto buttons = addDialogButtons(dialog, col, 24);
    auto* refund = addMainButton(buttons, QString(), "refundButton");

    // What the button says and whether it may be pressed follow the choice and the reason.
    const auto refresh = [refund, reason, chosen, amounts = [&] {
                              // The amounts are copied because payments is gone by the time a
                              // later click runs refresh().
                              std::vector<std::int64_t> a;
                              for (const db::Payment& p : payments)
                                  a.push_back(p.amount);
                              return a;
                          }()] {
        // With no payment chosen the button shows an amount of 0 and stays disabled.
        const std::int64_t amount = chosen->has_value() ? amounts[**chosen] : 0;
        refund->setText(QString::fromStdString("Refund " + shell::formatMoney(amount)));
        // A reason of only spaces does not count.
        refund->setEnabled(chosen->has_value() && !reason->text().trimmed().isEmpty());
    };
    // Run once by hand, as the button was made without text and no signal has come yet.
    refresh();
    QObject::connect(group, &QButtonGroup::idClicked, dialog, guarded([chosen, refresh](int id) {
                         *chosen = static_cast<std::size_t>(id);
                         refresh();
                     }));
    QObject::connect(reason, &QLineEdit::textChanged, dialog, guarded([refresh] { refresh(); }));

    std::vector<std::string> ids;
    for (const db::Payment& p : payments)
        ids.push_back(p.id);
    // Return in the reason field calls this without going through the button, so the button's
    // state is checked here too. That check also ensures a payment is chosen before its index is
    // used. A result already set stops a second confirmation from replacing the first.
    auto confirm = [dialog, result, chosen, reason, refund, ids = std::move(ids)] {
        if (result->has_value() || !refund->isEnabled())
            return;
        *result = RefundEntry{ids[**chosen], reason->text().trimmed().toStdString()};
        dialog->accept();
    };
    QObject::connect(refund, &QPushButton::clicked, dialog, guarded(confirm));
    QObject::connect(reason, &QLineEdit::returnPressed, dialog, guarded(confirm));

    reason->setFocus();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
