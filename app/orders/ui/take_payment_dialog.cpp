/*
 * Builds the take-payment dialog from top to bottom and wires its checks. The button and Enter in
 * the field share one handler, which parses the amount, shows an error and stays open if it is out
 * of range, or else stores the entry and accepts the dialog. The stored result is what
 * newAnswerDialog works with to answer `done`, so nothing here calls `done` directly.
 */
#include "orders/ui/take_payment_dialog.h"

#include "orders/payments.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "kit/amount_field.h"
#include "kit/answer_dialog.h"
#include "kit/dialog_heading.h"
#include "kit/payment_method_picker.h"
#include "kit/metrics.h"
#include "kit/plain_text.h"
#include "kit/text_button.h"
#include "kit/text_role.h"
#include "kit/theme.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace vp::orders::ui {

using namespace kit;
using shell::guarded;

QDialog* showTakePaymentDialog(QWidget* parent, std::int64_t largest, std::int64_t fill,
                               std::function<void(std::optional<PaymentEntry>)> done, const std::string& title)
{
    auto [dialog, result] = newAnswerDialog<PaymentEntry>(parent, "takePaymentDialog", QString::fromStdString(title),
                                                          std::move(done));
    dialog->setFixedWidth(400);

    auto* col = dialogColumn(dialog, QString::fromStdString(title), 0);
    col->addSpacing(space::lg);

    auto* caption = plainLabel(QStringLiteral("Amount"), dialog);
    caption->setObjectName("amountLabel");
    caption->setFont(themeFont(TextStyle::label));
    setTextRole(caption, TextRole::onSurfaceVariant);
    col->addWidget(caption);
    col->addSpacing(space::snug);

    // A fill of 0 or less leaves the field empty, so no amount is suggested that saving would
    // refuse.
    auto* amount = new AmountField(fill >= 1 ? shell::amountInputText(fill) : std::string(), dialog);
    amount->setObjectName("amountField");
    amount->setAccessibleName(QStringLiteral("Amount"));
    caption->setBuddy(amount);
    col->addWidget(amount);

    auto* error = plainLabel(QString(), dialog);
    error->setObjectName("amountError");
    error->setWordWrap(true);
    error->setFont(themeFont(TextStyle::small));
    setTextRole(error, TextRole::error);
    error->hide();
    col->addSpacing(space::xs);
    col->addWidget(error);

    col->addSpacing(space::lg);
    // The picker shows the method the dialog holds; a choice comes back here and is shown.
    auto shown = std::make_shared<PaymentMethodPicker*>(nullptr);
    // The callback needs the picker, which does not exist until its constructor returns. It
    // therefore goes through a shared slot that is null until the next statement, and must not run
    // during construction.
    auto* picker = new PaymentMethodPicker(
        orders::offeredPaymentMethods(), orders::paymentMethodLabel, "cash", [shown](const std::string& method) { (*shown)->setMethod(method); }, dialog);
    *shown = picker;
    col->addWidget(picker);

    const auto buttons = addDialogButtons(dialog, col, 24);
    auto* save = addMainButton(buttons, QStringLiteral("Save payment"), "savePaymentButton");

    const auto showError = [amount, error](const std::optional<std::string>& text) {
        error->setText(text ? QString::fromStdString(*text) : QString());
        error->setVisible(text.has_value());
        amount->setError(text.has_value());
    };
    // Any edit removes the message, so an error never stands beside an amount it was not raised
    // for.
    QObject::connect(amount, &QLineEdit::textChanged, dialog, guarded([showError] { showError(std::nullopt); }));

    auto trySave = [dialog, result, amount, picker, largest, showError] {
        // Once an entry is stored, a further click or Enter changes nothing, so one dialog gives
        // one payment.
        if (result->has_value())
            return;
        // Text that cannot be parsed becomes 0 and so gets the same message as an empty field or a
        // zero.
        const std::int64_t value = shell::parseAmountInput(amount->text().toStdString()).value_or(0);
        if (value < 1) {
            showError(std::string("Enter the amount"));
            amount->setFocus();
            return;
        }
        // The limit itself is allowed: with a largest of 5000, 5000 is saved and 5001 is refused.
        if (value > largest) {
            showError("More than the balance (" + shell::formatMoney(largest) + ")");
            amount->setFocus();
            return;
        }
        *result = PaymentEntry{value, picker->method()};
        // Comes after the result is stored, because accepting closes the dialog and the answer
        // must be there by then.
        dialog->accept();
    };
    QObject::connect(save, &QPushButton::clicked, dialog, guarded(trySave));
    QObject::connect(amount, &QLineEdit::returnPressed, dialog, guarded(trySave));

    amount->setFocus();
    // With the filled-in amount selected, the first digit typed replaces it and is not added to
    // it.
    amount->selectAll();
    dialog->open();
    return dialog;
}

} // namespace vp::orders::ui
