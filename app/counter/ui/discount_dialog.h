#pragma once

#include "counter/discount_choice.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QDialog;
class QWidget;

namespace vp::counter::ui {

// A discount preset as the dialog offers it: its label and, below, what it takes off this
// order ("-₦101").
using DiscountOption = counter::DiscountChoice;

// What the Discount dialog shows.
struct DiscountDialogContent {
    std::vector<DiscountOption> presets; // in the stored order
    // Only a manager or owner may type an amount: without it there is no "Other amount".
    bool canManage = false;
    // What the "Other amount" field starts with.
    std::string otherAmountText;
};

// The dialog's answers: "No discount", one of the presets (its index in `presets`), or
// "Apply" with the text of the "Other amount" field as typed.
struct NoDiscount {
    friend bool operator==(const NoDiscount&, const NoDiscount&) = default;
};
struct PresetDiscount {
    std::size_t index = 0;
    friend bool operator==(const PresetDiscount&, const PresetDiscount&) = default;
};
struct OtherDiscount {
    std::string amountText;
    friend bool operator==(const OtherDiscount&, const OtherDiscount&) = default;
};
using DiscountChoice = std::variant<NoDiscount, PresetDiscount, OtherDiscount>;

// The "Discount" dialog, opened at once (open(), window-modal over `parent`) and deleted when
// it closes. A choice closes it and `done` gets that choice; "Cancel", Escape or closing give
// none. `done` is called once.
QDialog* showDiscountDialog(QWidget* parent, DiscountDialogContent content,
                            std::function<void(std::optional<DiscountChoice>)> done);

} // namespace vp::counter::ui
