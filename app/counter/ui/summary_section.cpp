/*
 * Shows what the order in progress costs and lets a click change its discount. The constructor
 * lays out the subtotal, discount and total once, in that order, and leaves their amounts empty.
 * rebuild() then fills them from the page's state, inputs and container. The click hands
 * chooseDiscount the page's changed callback along with the state.
 */
#include "counter/ui/summary_section.h"

#include "counter/counter_lines.h"
#include "counter/discount_choice.h"
#include "counter/ui/counter_flows.h"
#include "counter/ui/new_order_widgets.h"
#include "pricing/discount_presets.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"
#include "kit/metrics.h"
#include "kit/theme.h"
#include "kit/theme_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::counter::ui {

using namespace kit;

namespace {

// A named widget that stays in the section's column while setMoneyRows changes the rows within it,
// so the order of the parts is kept.
QWidget* moneyHolder(const char* name, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    columnOf(w, space::sm);
    return w;
}

} // namespace

SummarySection::SummarySection(const NewOrderPageContext& page, QWidget* parent) : NewOrderSection(page, parent)
{
    setObjectName("orderSummary");
    auto* col = columnOf(this, space::sm);
    subtotalRow_ = moneyHolder("subtotalRow", this);
    col->addWidget(subtotalRow_);

    QHBoxLayout* row = nullptr;
    discountRow_ = rowButton("discountRow", this, row);
    // The stretch of 1 gives the label the spare width and pushes the value to the end of the row.
    row->addWidget(passThrough(plainLabel(QStringLiteral("Discount"), "discountLabel", discountRow_, false)), 1);
    discountValue_ = passThrough(plainLabel({}, "discountValue", discountRow_, false));
    // A style sheet beats a palette colour, so the colour goes in it, read again at each switch.
    followTheme(discountValue_, [label = discountValue_] {
        label->setStyleSheet(
            QStringLiteral("color: %1; font-weight: 500;").arg(cssColour(currentAppTheme().colors.primary)));
    });
    row->addWidget(discountValue_);
    connect(discountRow_, &QPushButton::clicked, this, shell::guarded([this] {
                const auto& p = this->page();
                chooseDiscount(pageWidget(), p.container, p.state, p.inputs, p.changed);
            }));
    col->addWidget(discountRow_);

    totalRow_ = moneyHolder("totalRow", this);
    col->addWidget(totalRow_);
}

void SummarySection::rebuild()
{
    const auto& state = page().state;
    const auto& inputs = page().inputs;
    const auto totals = orderTotals(state, inputs);
    const auto user = page().container.read(shell::currentUserProvider)->state();
    // With nobody signed in the user is empty. The test before && keeps it from being
    // dereferenced, and canManage is then false.
    const bool canManage = user && shell::canManage(*user);
    const auto discount =
        discountSummary(state, inputs, page().container.read(pricing::discountPresetsProvider), canManage);
    // Without a subtotal an empty list is passed rather than the call being skipped, since an
    // earlier rebuild may have put a row there.
    setMoneyRows(subtotalRow_, discount.showSubtotalRow
                                   ? std::vector<MoneyLine>{{"subtotalMoneyRow", "Subtotal", totals.subtotal}}
                                   : std::vector<MoneyLine>{});
    discountRow_->setVisible(discount.showDiscountRow);
    discountValue_->setText(qs(discount.value));
    // The total has no condition: it is set on each rebuild, even when it equals the subtotal.
    setMoneyRows(totalRow_, {{"totalMoneyRow", "Total", totals.total, true}});
}

} // namespace vp::counter::ui
