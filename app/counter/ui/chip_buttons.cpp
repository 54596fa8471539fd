/*
 * Keeps a row of choice chips in step with the list handed in at each rebuild, and passes the key
 * of a clicked chip on to the callback.
 */
#include "counter/ui/chip_buttons.h"

#include "counter/ui/new_order_widgets.h"
#include "shell/error_hooks.h"
#include "kit/chip_wrap_row.h"
#include "kit/icon.h"
#include "kit/theme.h"

#include <algorithm>

namespace vp::counter::ui {

using namespace kit;

ChipButtons::ChipButtons(ChipWrapRow* row, std::function<void(const std::string&)> choose)
    : row_(row), choose_(std::move(choose))
{
}

void ChipButtons::setChips(const std::vector<Chip>& chips)
{
    // The sizes are compared first, because this form of std::equal reads as many entries of
    // shown_ as chips has.
    const bool same = chips.size() == shown_.size() &&
                      std::equal(chips.begin(), chips.end(), shown_.begin(),
                                 [](const Chip& a, const Chip& b) { return a.sameLook(b); });
    if (!same) {
        row_->clearChips();
        for (const Chip& chip : chips) {
            kit::Chip* b = row_->addChip(qs(chip.label), qs("chip_" + chip.key));
            if (!chip.icon.empty())
                b->setIcon(icon(chip.icon, ThemeRole::onSurfaceVariant, ThemeRole::onSecondaryContainer));
            if (!chip.tooltip.empty())
                b->setToolTip(qs(chip.tooltip));
            // The key is copied into the handler, and this object has to live as long as the chips
            // can be clicked.
            QObject::connect(b, &QPushButton::clicked, row_, shell::guarded([this, key = chip.key] { choose_(key); }));
        }
    }
    shown_ = chips;
    for (std::size_t i = 0; i < chips.size(); ++i)
        row_->chips()[i]->setChecked(chips[i].checked);
}

} // namespace vp::counter::ui
