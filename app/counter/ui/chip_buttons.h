#pragma once
// A row of choice chips that wraps onto more lines, laid out in the widget that holds it. The
// chips are made again only when their labels change, so a rebuild that only moves the choice
// keeps the keyboard focus where it was.
#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QWidget;

namespace vp::kit {
class WrapLayout;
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
    // Lays the chips out in `host`, which must not have a layout yet; `choose` gets the key of
    // the chip clicked.
    ChipButtons(QWidget* host, std::function<void(const std::string&)> choose);

    void setChips(const std::vector<Chip>& chips);

private:
    QWidget* host_;
    std::function<void(const std::string&)> choose_;
    kit::WrapLayout* flow_;
    std::vector<Chip> shown_;
    std::vector<QPushButton*> buttons_;
};

} // namespace vp::counter::ui
