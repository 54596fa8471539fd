/*
 * Works out discount figures for display from the current lines, and stores the choice made in
 * state.discountPreset. A listed preset and a typed amount end in that same field, so a new choice
 * replaces the old one and discounts do not add up. The models are snapshots: build them again
 * after the lines or the choice change.
 */
#include "counter/discount_choice.h"

#include "counter/counter_lines.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"

namespace vp::counter {

DiscountDialogModel discountDialogModel(const NewOrderScreenState& state, const CounterInputs& inputs,
                                        const pricing::DiscountPresets& presets, bool canManage)
{
    DiscountDialogModel model;
    model.choices.push_back(DiscountChoice{"No discount", "", std::nullopt});
    const std::int64_t subtotal = linesSubtotal(state, inputs);
    for (const pricing::DiscountPreset& preset : presets)
        model.choices.push_back(
            DiscountChoice{preset.label(), "-" + shell::formatMoney(preset.amountFor(subtotal)), preset});
    model.showOtherAmount = canManage;
    if (canManage) {
        model.otherAmountPrefix = shell::currentCurrency().symbol + " ";
        // The name "Other" marks a typed discount, so only that kind fills the field again for
        // editing.
        if (state.discountPreset && state.discountPreset->name == "Other")
            model.otherAmountText = shell::amountInputText(state.discountPreset->amount.value_or(0));
    }
    return model;
}

void applyDiscountChoice(NewOrderScreenState& state, const std::optional<pricing::DiscountPreset>& preset)
{
    state.discountPreset = preset;
}

std::optional<std::string> applyOtherAmount(NewOrderScreenState& state, std::string_view typed)
{
    const auto amount = optionalAmount(typed);
    // Blank text arrives here as 0, not as none, so it goes on to the removal below.
    if (!amount)
        return std::string(kEnterTheAmount);
    if (*amount < 1)
        state.discountPreset.reset();
    else
        state.discountPreset = pricing::DiscountPreset::other(*amount);
    return std::nullopt;
}

DiscountSummary discountSummary(const NewOrderScreenState& state, const CounterInputs& inputs,
                                const pricing::DiscountPresets& presets, bool canManage)
{
    DiscountSummary summary;
    summary.showDiscountRow = !presets.empty() || canManage;
    const std::int64_t discount = discountAmount(state, inputs);
    if (discount < 1) {
        summary.value = "Add";
    } else {
        summary.value = "-" + shell::formatMoney(discount);
        if (state.discountPreset && state.discountPreset->name != "Other")
            summary.value += " · " + state.discountPreset->name;
    }
    // Uses the same limit as the value above: a chosen preset that takes off 0 shows "Add" and no
    // subtotal row.
    summary.showSubtotalRow = discount > 0;
    return summary;
}

} // namespace vp::counter
