/*
 * Shows the fees of a new order, either as amounts to type or as zero-priced rows where a package
 * pays them. The constructor builds both fee boxes and an empty holder for the covered rows;
 * rebuild() then fills, shows or hides them from the page's state and inputs. Typing goes the
 * other way: a field writes its amount into the state and tells the page that it changed.
 */
#include "counter/ui/fees_section.h"

#include "counter/counter_lines.h"
#include "counter/order_checks.h"
#include "counter/package_allocation.h"
#include "counter/ui/new_order_widgets.h"
#include "kit/amount_field.h"
#include "kit/metrics.h"
#include "shell/error_hooks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vp::counter::ui {

FeesSection::FeesSection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("feeRows");
    auto* col = columnOf(this, kit::space::sm);
    pickup_ = makeFee(kPickupFeeField);
    delivery_ = makeFee(kDeliveryFeeField);
    col->addWidget(pickup_.box);
    col->addWidget(delivery_.box);
    covered_ = new QWidget(this);
    covered_->setObjectName("coveredFees");
    columnOf(covered_, kit::space::sm);
    col->addWidget(covered_);
}

// `name` is the base of the object names and also identifies the amount in the state, so rebuild()
// has to ask amountUnread() with the same constant. The lambda keeps the bare pointer, so the text
// must outlive the section.
FeesSection::Fee FeesSection::makeFee(const char* name)
{
    Fee fee;
    fee.box = new QWidget(this);
    fee.box->setObjectName(name);
    auto* boxCol = columnOf(fee.box, kit::space::xs);
    fee.label = plainLabel({}, QString(name) + "Label", fee.box);
    fee.field = new kit::AmountField("", fee.box);
    fee.field->setObjectName(QString(name) + "Field");
    fee.field->setMinimumHeight(kit::kControlHeight);
    fee.label->setBuddy(fee.field);
    fee.error = amountErrorLabel(QString(name) + "Error", fee.box);
    // The amount as the field reads it; a text that is no amount counts as none while it is
    // kept, is said under the field and stops Save.
    connect(fee.field, &QLineEdit::textEdited, this, shell::guarded([this, name](const QString& typed) {
                // textEdited comes from the user's edits only, not from setText(), so an amount
                // filled in by code does not arrive here as typed.
                takeTypedAmount(page().state, name, typed.toStdString());
                page().changed();
            }));
    boxCol->addWidget(fee.label);
    boxCol->addWidget(fee.field);
    boxCol->addWidget(fee.error);
    return fee;
}

void FeesSection::rebuild()
{
    const auto& state = page().state;
    const auto& inputs = page().inputs;
    const auto packages = usablePackages(state, inputs);
    bool pickupShown = false;
    bool deliveryShown = false;
    std::vector<MoneyLine> covered;
    for (const auto& fee : feeLines(state, inputs)) {
        // A kind other than "pickup", a missing one included, is handled as delivery.
        const bool pickup = fee.kind == std::optional<std::string>("pickup");
        if (!fee.customerPackageId) {
            const Fee& shown = pickup ? pickup_ : delivery_;
            shown.label->setText(qs(fee.itemName + " fee"));
            showAmount(shown.field, pickup ? state.pickupFee : state.deliveryFee);
            showAmountError(shown.field, shown.error, amountUnread(state, pickup ? kPickupFeeField : kDeliveryFeeField));
            (pickup ? pickupShown : deliveryShown) = true;
        } else {
            std::string name;
            for (const auto& p : packages)
                if (p.id == *fee.customerPackageId) {
                    name = p.label(*inputs.clock);
                    break;
                }
            covered.push_back({pickup ? "pickupCoveredRow" : "deliveryCoveredRow", fee.itemName + " (" + name + ")", 0});
        }
    }
    // Both flags start false in each rebuild, so a fee that feeLines() no longer returns loses its
    // box.
    pickup_.box->setVisible(pickupShown);
    delivery_.box->setVisible(deliveryShown);
    setMoneyRows(covered_, covered);
    setVisible(pickupShown || deliveryShown || !covered.empty());
}

} // namespace vp::counter::ui
