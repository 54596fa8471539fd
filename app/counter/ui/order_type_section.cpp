/*
 * Keeps the row of order type chips in step with the page's state. A click on a chip stores its id
 * in the state and calls changed(). rebuild() then marks the selected chip from the state, so the
 * state decides which one shows as chosen.
 */
#include "counter/ui/order_type_section.h"

#include "counter/ui/new_order_widgets.h"
#include "shell/order_types.h"
#include "shell/settings_providers.h"
#include "kit/chip_wrap_row.h"

#include <QVBoxLayout>

namespace vp::counter::ui {

namespace {

const char* orderTypeIcon(const shell::OrderType& type)
{
    // The combined case goes first: a type with both flags would otherwise stop at the pickup test
    // and get "moped".
    if (type.pickup && type.delivery)
        return "sync_alt";
    if (type.pickup)
        return "moped";
    if (type.delivery)
        return "local_shipping";
    return "storefront";
}

// The section is its row of chips and nothing else.
kit::ChipWrapRow* rowFilling(QWidget* section)
{
    auto* row = new kit::ChipWrapRow(QString(), section);
    columnOf(section, 0)->addWidget(row);
    return row;
}

} // namespace

OrderTypeSection::OrderTypeSection(const NewOrderPageContext& page, QWidget* parent)
    : NewOrderSection(page, parent), chips_(rowFilling(this), [this](const std::string& id) {
          // The constructor's parameter hides the method page() here, so this-> is needed.
          this->page().state.orderType = id;
          this->page().changed();
      })
{
    setObjectName("orderTypeChips");
}

void OrderTypeSection::rebuild()
{
    const auto& state = page().state;
    const bool typesOn = page().container.read(shell::orderTypesEnabledProvider);
    const auto types = shell::visibleOrderTypes(page().inputs.orderTypes);
    const bool shown = typesOn && types.size() >= 2 && !state.addingItems();
    if (shown) {
        // Chips are made only for a row that shows; a hidden row keeps its old ones until the next
        // rebuild that shows it.
        std::vector<Chip> chips;
        for (const auto& type : types)
            chips.push_back({type.id, type.name, orderTypeIcon(type), {}, type.id == state.orderType});
        chips_.setChips(chips);
    }
    setVisible(shown);
}

} // namespace vp::counter::ui
