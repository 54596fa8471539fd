#pragma once
// The discount of an order being built as the Discount dialog and the order summary show it:
// the dialog's choices as data, applying the one picked, and the summary's rows.
#include "counter/new_order_state.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::counter {

struct DiscountChoice {
    std::string title;
    std::string subtitle; // "" for "No discount"
    std::optional<pricing::DiscountPreset> preset; // none: "No discount"
    friend bool operator==(const DiscountChoice&, const DiscountChoice&) = default;
};

struct DiscountDialogModel {
    std::string title = "Discount";
    // "No discount", then one per preset in the stored order: its label and "-" + the amount it
    // takes off the subtotal.
    std::vector<DiscountChoice> choices;
    // The "Other amount" field and its "Apply" button: managers and owners only.
    bool showOtherAmount = false;
    std::string otherAmountLabel = "Other amount";
    std::string otherAmountPrefix; // the currency symbol and a blank
    std::string otherAmountText;   // the current "Other" amount for editing, else ""
    std::string applyLabel = "Apply";
};

DiscountDialogModel discountDialogModel(const NewOrderScreenState& state, const CounterInputs& inputs,
                                        const pricing::DiscountPresets& presets, bool canManage);

// The dialog closed with a choice: none for "No discount", else that preset.
void applyDiscountChoice(NewOrderScreenState& state, const std::optional<pricing::DiscountPreset>& preset);
// "Apply" of a typed amount: blank or below 1 removes the discount, else an "Other" discount of
// that amount. A text that is no amount changes nothing and gives kEnterTheAmount back.
std::optional<std::string> applyOtherAmount(NewOrderScreenState& state, std::string_view typed);

// The summary's discount row and the subtotal row that comes with it.
struct DiscountSummary {
    bool showDiscountRow = false; // the shop has a preset, or the user may manage
    std::string label = "Discount";
    std::string value;            // "Add", or "-₦191 · Regular" ("Other" is not named)
    bool showSubtotalRow = false; // only when something is taken off
};
DiscountSummary discountSummary(const NewOrderScreenState& state, const CounterInputs& inputs,
                                const pricing::DiscountPresets& presets, bool canManage);

} // namespace vp::counter
