#pragma once

// The express options and discount presets as their editors change them: the dialogs' checks
// as plain functions, the list edits, and the writes, which store each whole list in its
// setting after checking for a manager or owner.

#include "pricing/discount_presets.h"
#include "pricing/price_list_writes.h"
#include "shell/speeds.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vp::pricing {

// What the express option dialog's fields hold when Save is pressed.
struct SpeedOptionFields {
    std::string name;
    std::string percent;
    std::string from;
    std::string to;
};

inline constexpr std::string_view kSpeedNeedsName = "Give it a name";
inline constexpr std::string_view kSpeedNeedsPercent = "Enter the extra % (e.g. 50)";
inline constexpr std::string_view kSpeedNeedsMostHours = "Enter the most hours too";
inline constexpr std::string_view kSpeedHoursReversed = "The fewest hours must be less than the most";

// The option to store (keeping the edited option's id, empty for a new one), or the first
// failed check's message.
std::variant<shell::SpeedOption, std::string> checkSpeedOptionFields(const SpeedOptionFields& fields,
                                                              const std::optional<shell::SpeedOption>& edited);

// The list with the option appended under the id "speed_" + the last 8 characters of newId, shown.
shell::SpeedOptions addSpeedOption(const shell::SpeedOptions& options, const shell::SpeedOption& option, const std::string& newId);
// The list with every option of the same id replaced; unchanged when none has it.
shell::SpeedOptions replaceSpeedOption(const shell::SpeedOptions& options, const shell::SpeedOption& option);

// The card's row: "Express · +50%" and "Ready in 6–12 hours" or "Ready in each service's express time".
std::string speedOptionTitle(const shell::SpeedOption& option);
std::string speedOptionSubtitle(const shell::SpeedOption& option);
inline constexpr std::string_view kNoSpeedOptions = "None: every order is at normal speed.";

enum class DiscountKind { percent, amount };

inline constexpr std::string_view kDiscountNeedsAmount = "Enter the amount";
inline constexpr std::string_view kDiscountNeedsPercent = "Enter the percent off (e.g. 10)";

// What the value field says under it when its text is no number of its kind: a percent is read
// by parsePercentInput, an amount by parseAmountInput, never as the digits inside other text.
// None when the text reads (or is empty, which Save refuses without a word).
std::optional<std::string> discountValueRefusal(DiscountKind kind, const std::string& value);

// The preset the discount dialog closes with, or none when Save does nothing: a blank name, a
// value that does not read, of 0 or less, or a percent above 100.
std::optional<DiscountPreset> checkDiscountPresetFields(const std::string& name, DiscountKind kind,
                                                        const std::string& value);

// Store the whole list in `speeds` / `discount_presets`. The refusal with nothing written, or
// none when stored.
std::optional<std::string> saveSpeeds(sql::Connection& c, const Actor& actor, const shell::SpeedOptions& options);
std::optional<std::string> saveDiscountPresets(sql::Connection& c, const Actor& actor, const DiscountPresets& presets);

// The express price of a normal price: at the first visible option, or the normal price itself
// when none is offered.
std::int64_t expressPriceFor(const shell::SpeedOptions& options, std::int64_t normal);

} // namespace vp::pricing
