#pragma once

#include "platform/state/container.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::pricing {

// A discount a manager set up in advance for cashiers to give: a named percentage or a named
// fixed amount. The editor sets exactly one of the two; a stored preset may hold both (the
// percent wins) or neither (it takes nothing off).
struct DiscountPreset {
    std::string name;
    std::optional<std::int64_t> percent; // percent off the subtotal
    std::optional<std::int64_t> amount;  // fixed amount off, in the currency's minor units

    // "Regular (10%)" when there is a percent, else "Staff (₦500)" with the amount (0 when none).
    std::string label() const;
    // {"name"} followed by "percent" and "amount", each only when set. Also a draft's preset.
    nlohmann::ordered_json toJson() const;

    // What the preset takes off a subtotal: the percent of it rounded half away from zero, else
    // the fixed amount, else 0; never below 0 (a stored negative value takes nothing off) and
    // never more than the subtotal.
    std::int64_t amountFor(std::int64_t subtotal) const;

    // The discount typed by hand: named "Other", that fixed amount and no percent.
    static DiscountPreset other(std::int64_t amount);

    friend bool operator==(const DiscountPreset&, const DiscountPreset&) = default;
};

// The shop's presets in the order they are offered.
using DiscountPresets = std::vector<DiscountPreset>;

// The stored `discount_presets` text: a compact JSON array in list order.
std::string discountPresetsToJson(const DiscountPresets& presets);

// Reads the stored text. All or nothing: anything unreadable (not an array, an element that is
// not an object or has no string name, a percent or amount that is not a whole number, 10.0
// included) gives no presets at all, so a damaged list never offers a partial set of discounts.
// Never fails.
DiscountPresets parseDiscountPresets(const std::optional<std::string>& text);

// The presets of the live settings map; none while the settings first load. Tells its listeners
// only when the list changes.
extern const state::Provider<DiscountPresets> discountPresetsProvider;

} // namespace vp::pricing
