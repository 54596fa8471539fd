/*
 * Fills and empties a wrapping row of chips, keeping them in a list of its own beside the layout.
 */
#include "kit/chip_wrap_row.h"

#include "kit/metrics.h"
#include "kit/wrap_layout.h"

namespace vp::kit {

ChipWrapRow::ChipWrapRow(const QString& objectName, QWidget* parent, Chip::Look look)
    : QWidget(parent), look_(look)
{
    setObjectName(objectName);
    new WrapLayout(this, space::sm);
}

Chip* ChipWrapRow::addChip(const QString& text, const QString& objectName)
{
    auto* chip = new Chip(text, objectName, this, look_);
    layout()->addWidget(chip);
    chips_.push_back(chip);
    return chip;
}

void ChipWrapRow::clearChips()
{
    // Deleting a chip also takes it out of the layout; pointers from addChip() dangle afterwards.
    for (Chip* chip : chips_)
        delete chip;
    chips_.clear();
}

} // namespace vp::kit
