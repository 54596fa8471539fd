#pragma once
// Keyed choice chips in a wrapping row. The chips are made again only when their labels
// change, so a rebuild that only moves the choice keeps the keyboard focus where it was.
#include <functional>
#include <string>
#include <vector>

namespace vp::kit {
class ChipWrapRow;
}

namespace vp::counter::ui {

struct Chip {
    std::string key;
    std::string label;
    std::string icon; // none when empty
    std::string tooltip;
    bool checked = false;
    bool sameLook(const Chip& o) const { return key == o.key && label == o.label && icon == o.icon && tooltip == o.tooltip; }
};

class ChipButtons {
public:
    // Fills `row`, which holds no other chips; `choose` gets the key of the chip clicked.
    ChipButtons(kit::ChipWrapRow* row, std::function<void(const std::string&)> choose);

    void setChips(const std::vector<Chip>& chips);

private:
    kit::ChipWrapRow* row_;
    std::function<void(const std::string&)> choose_;
    std::vector<Chip> shown_;
};

} // namespace vp::counter::ui
