/*
 * Shows what an existing order will cost once the new items are on it. The constructor makes an
 * empty card once, and rebuild() fills it again from the page's state and inputs. The earlier
 * total is fixed at construction; only the subtotal of the new items is worked out afresh.
 */
#include "counter/ui/adding_items_section.h"

#include "counter/counter_lines.h"
#include "counter/package_allocation.h"
#include "counter/ui/new_order_widgets.h"
#include "customers/package_balance.h"
#include "kit/metrics.h"
#include "kit/money_row.h"
#include "kit/section_card.h"

#include <QLabel>
#include <QLayout>
#include <QVBoxLayout>

namespace vp::counter::ui {

using namespace kit;

AddingItemsSection::AddingItemsSection(const NewOrderPageContext& page, std::int64_t totalBefore, QWidget* parent)
    : NewOrderSection(page, parent), totalBefore_(totalBefore)
{
    setObjectName("addingSection");
    auto* col = columnOf(this, 0);
    rows_ = new QWidget;
    rows_->setObjectName("addingRows");
    columnOf(rows_, space::sm);
    auto* card = new SectionCard(std::nullopt, rows_, nullptr, this);
    card->setObjectName("addingCard");
    col->addWidget(card);
}

void AddingItemsSection::rebuild()
{
    const auto& state = page().state;
    const auto& inputs = page().inputs;
    setVisible(state.addingItems());
    if (!state.addingItems())
        return;
    // Deleted at once, so the old rows have left the layout before new ones are added. Only direct
    // children are listed, because deleting a row also destroys what is inside it.
    for (QWidget* old : rows_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete old;
    const auto totals = orderTotals(state, inputs);
    auto* layout = rows_->layout();
    auto money = [&](const char* name, const std::string& label, std::int64_t amount, bool emphasised) {
        auto* row = new MoneyRow(label, amount, emphasised, std::nullopt, rows_);
        row->setObjectName(name);
        layout->addWidget(row);
    };
    money("orderTotalNowRow", "Order total now", totalBefore_, false);
    money("theseItemsRow", "These items", totals.subtotal, false);
    for (const auto& p : usablePackages(state, inputs))
        layout->addWidget(plainLabel(qs(customers::packageStateLine(p, inputs.garmentTypeNames, *inputs.clock)),
                                     "packageStateLine", rows_));
    // An earlier total of 4000 and new items of 1500 give 5500.
    money("newTotalRow", "New total", totalBefore_ + totals.subtotal, true);
}

} // namespace vp::counter::ui
