/*
 * Converts discount presets between their stored JSON text and typed values, and works out what a
 * preset takes off a subtotal. Reading goes from the settings map through the provider to the
 * parser, which checks each element and falls back to an empty list when decoding fails.
 * Throughout, a percent that is set, even 0, takes precedence over a fixed amount.
 */
#include "pricing/discount_presets.h"

#include "shell/formatters.h"
#include "shell/json_lists.h"
#include "shell/settings_providers.h"

#include <algorithm>
#include <limits>

namespace vp::pricing {
namespace {

using Json = nlohmann::ordered_json;

// Absent or null: no value. Otherwise the JSON must hold a whole number that fits; a number
// written with a fraction (even "10.0") is not one.
bool readWholeNumber(const Json& element, const char* key, std::optional<std::int64_t>& out)
{
    const auto it = element.find(key);
    if (it == element.end() || it->is_null()) {
        out.reset();
        return true;
    }
    // Tested before the general integer case, which is also true for unsigned numbers: a value
    // above the signed maximum has to be rejected here, or it would wrap to a negative one.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (it->is_number_integer()) {
        out = it->get<std::int64_t>();
        return true;
    }
    return false;
}

std::optional<DiscountPreset> readPreset(const Json& element)
{
    auto name = shell::textMember(element, "name");
    if (!name)
        return std::nullopt;
    DiscountPreset preset;
    preset.name = std::move(*name);
    if (!readWholeNumber(element, "percent", preset.percent) ||
        !readWholeNumber(element, "amount", preset.amount))
        return std::nullopt;
    return preset;
}

std::optional<DiscountPresets> decodePresets(const std::string& text)
{
    return shell::decodeObjectList<DiscountPreset>(text, readPreset);
}

} // namespace

std::string DiscountPreset::label() const
{
    if (percent)
        return name + " (" + std::to_string(*percent) + "%)";
    return name + " (" + shell::formatMoney(amount.value_or(0)) + ")";
}

nlohmann::ordered_json DiscountPreset::toJson() const
{
    // The ordered JSON type keeps insertion order, so the name is written first, then percent,
    // then amount.
    Json object = Json::object();
    object["name"] = name;
    if (percent)
        object["percent"] = *percent;
    if (amount)
        object["amount"] = *amount;
    return object;
}

std::int64_t DiscountPreset::amountFor(std::int64_t subtotal) const
{
    // Returning early also keeps the clamp below valid, as its upper bound must not be under 0.
    if (subtotal <= 0)
        return 0;
    std::int64_t d = 0;
    if (percent) {
        // The product is taken in 128 bits: a subtotal near the top of the range times a large
        // stored percent still rounds correctly instead of wrapping.
        const __int128 product = static_cast<__int128>(subtotal) * *percent;
        // Division drops the fraction and the remainder decides the rounding: 10% of 1005 gives
        // 10050, so q is 100, r is 50 and the result is 101.
        __int128 q = product / 100;
        const __int128 r = product % 100;
        if (r >= 50)
            ++q;
        else if (r <= -50)
            --q;
        if (q <= 0)
            return 0;
        // Compared while still in 128 bits, so the narrowing is done only on a value below the
        // subtotal. A stored 150 percent takes off the whole subtotal.
        d = q >= subtotal ? subtotal : static_cast<std::int64_t>(q);
    } else if (amount) {
        d = *amount;
    }
    return std::clamp<std::int64_t>(d, 0, subtotal);
}

DiscountPreset DiscountPreset::other(std::int64_t amount)
{
    return DiscountPreset{"Other", std::nullopt, amount};
}

std::string discountPresetsToJson(const DiscountPresets& presets)
{
    Json array = Json::array();
    for (const DiscountPreset& preset : presets)
        array.push_back(preset.toJson());
    // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
    // instead.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

DiscountPresets parseDiscountPresets(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return {};
    return decodePresets(*text).value_or(DiscountPresets{});
}

const state::Provider<DiscountPresets> discountPresetsProvider(
    [](state::Ref<DiscountPresets>& ref) {
        // Watching the settings makes the list be worked out again when they change.
        const auto& settings = ref.watch(shell::settingsProvider);
        if (!settings.hasValue())
            return DiscountPresets{};
        const auto it = settings.value().find("discount_presets");
        return parseDiscountPresets(it == settings.value().end() ? std::nullopt
                                                                 : std::optional<std::string>(it->second));
    },
    /*notifyOnlyWhenChanged=*/true);

} // namespace vp::pricing
