#pragma once

#include "kit/chip.h"

#include <QWidget>

#include <vector>

namespace vp::kit {

// Chips side by side that start a new line where the width runs out, a chip's width apart
// from the next and a line's apart from the next line. All of its chips share one look.
// Choosing among them is the caller's: a click alone checks only a checkable chip it was on.
class ChipWrapRow : public QWidget {
public:
    ChipWrapRow(const QString& objectName, QWidget* parent, Chip::Look look = Chip::Look::standard);

    // A new chip at the end of the row.
    Chip* addChip(const QString& text, const QString& objectName);
    // Takes every chip away, so the row can be filled again.
    void clearChips();
    const std::vector<Chip*>& chips() const { return chips_; }

private:
    Chip::Look look_;
    std::vector<Chip*> chips_;
};

} // namespace vp::kit
