#pragma once

#include "database/tables/order_items.h"
#include "database/tables/orders.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The price list edits these options, but every subsystem prices with them and the shell
// publishes them with the other settings-derived values, so they sit below the subsystems.
namespace vp::shell {

// One express option: a percentage on top of the normal price and, optionally, its own
// turnaround window in hours.
struct SpeedOption {
    std::string id;
    std::string name;
    std::int64_t percent = 0;
    std::optional<std::int64_t> min; // fewest hours of the window; shown only
    std::optional<std::int64_t> max; // most hours; none = each service's own express hours
    bool hidden = false;             // no longer offered, still resolvable for old lines

    // {"id","name","percent"} followed by "min", "max" when set and "hidden" only when true.
    nlohmann::ordered_json toJson() const;
    // The same option with `hidden` set: removing never deletes, so old lines keep their price.
    SpeedOption hiddenCopy() const;

    friend bool operator==(const SpeedOption&, const SpeedOption&) = default;
};

// The shop's options in offering order, hidden ones included.
using SpeedOptions = std::vector<SpeedOption>;

// Reads the options from the settings map: `speeds` when it holds a usable array, otherwise the
// older single-option keys `express_label`, `express_markup`, `express_enabled`. Never fails.
SpeedOptions parseSpeeds(const std::map<std::string, std::string>& settings);

// The stored `speeds` text: a compact JSON array in list order.
std::string speedsToJson(const SpeedOptions& options);

// The options that are offered, in stored order.
SpeedOptions visibleSpeeds(const SpeedOptions& options);

// The first option with this id, hidden ones included; none for no id (an empty id is no id).
std::optional<SpeedOption> findSpeed(const SpeedOptions& options,
                                     const std::optional<std::string>& id);

// "Normal" for no id, the option's name, or "Express" for an id the options do not hold.
std::string speedName(const SpeedOptions& options, const std::optional<std::string>& id);

// The price of a line at a speed, in the currency's minor units: the base price unchanged for
// no speed or an unknown one, else the smallest multiple of 50 that is not below
// base × (100 + percent) / 100.
std::int64_t priceForSpeed(const SpeedOptions& options, std::int64_t basePrice,
                           const std::optional<std::string>& speedId);

// "6–12 hours" or "12 hours"; none when the option has no most-hours value.
std::optional<std::string> speedWindowLabel(const SpeedOption& option);

// The speed of a stored order line. Orders made before lines carried a speed kept it on the
// order: such an express order's clothes lines count as "express" when none has a speed.
// `clothesLines` are the order's lines without a kind.
std::optional<std::string> effectiveSpeedId(const db::OrderItem& item, const db::Order& order,
                                            const std::vector<db::OrderItem>& clothesLines);

// The name of a line's speed for garment tags: none for a line at normal speed.
std::optional<std::string> lineSpeedLabel(const SpeedOptions& options, const db::OrderItem& item,
                                          const db::Order& order,
                                          const std::vector<db::OrderItem>& clothesLines);
// The same against the options in force.
std::optional<std::string> lineSpeedLabel(const db::OrderItem& item, const db::Order& order,
                                          const std::vector<db::OrderItem>& clothesLines);

// The options in force, for code that formats without a provider at hand. Until the first
// settings map arrives: one visible "Express" option of 50 percent with id "express".
SpeedOptions currentSpeeds();
// Replaces the options in force by parseSpeeds of the whole settings map.
void applySpeeds(const std::map<std::string, std::string>& settings);

} // namespace vp::shell
