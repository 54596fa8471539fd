/*
 * Takes the amount paid now on a new order and how it was paid. Both controls start from the page
 * state; an edit writes to that state and then calls changed() on the page. rebuild() goes the
 * other way and writes the state back into the controls.
 */
#include "counter/ui/deposit_section.h"

#include "counter/order_checks.h"
#include "counter/ui/new_order_widgets.h"
#include "kit/amount_field.h"
#include "kit/metrics.h"
#include "kit/payment_method_picker.h"
#include "orders/payments.h"
#include "shell/error_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vp::counter::ui {

DepositSection::DepositSection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("depositSection");
    auto* col = columnOf(this, kit::space::sm);
    auto* label = plainLabel(QStringLiteral("Paid now (deposit)"), "depositLabel", this);
    amount_ = new kit::AmountField(amountFieldText(page.state.deposit).toStdString(), this);
    amount_->setObjectName("depositField");
    amount_->setMinimumHeight(kit::kControlHeight);
    label->setBuddy(amount_);
    amountError_ = amountErrorLabel("depositError", this);
    // The amount as the field reads it; a text that is no amount counts as none while it is
    // kept, is said under the field and stops Save.
    connect(amount_, &QLineEdit::textEdited, this, shell::guarded([this](const QString& typed) {
                // textEdited fires for the user's edits only, so text that rebuild() puts into the
                // field doesn't come back here as typed input. The state is written before
                // changed(), so whatever that call triggers finds the new amount.
                takeTypedAmount(this->page().state, kDepositField, typed.toStdString());
                this->page().changed();
            }));
    col->addWidget(label);
    col->addWidget(amount_);
    col->addWidget(amountError_);

    method_ = new kit::PaymentMethodPicker(
        orders::offeredPaymentMethods(), orders::paymentMethodLabel, page.state.depositMethod,
        [this](const std::string& method) {
            this->page().state.depositMethod = method;
            this->page().changed();
        },
        this);
    method_->setObjectName("depositMethodPicker");
    col->addWidget(method_, 0, Qt::AlignLeft);
}

// The error label follows the state's unread mark for this field, not the text in the widget.
void DepositSection::rebuild()
{
    showAmount(amount_, page().state.deposit);
    showAmountError(amount_, amountError_, amountUnread(page().state, kDepositField));
    method_->setMethod(page().state.depositMethod);
}

} // namespace vp::counter::ui
