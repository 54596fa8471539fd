/*
 * Checks what the express option and discount dialogs hold, edits the option list and stores both
 * lists. An option goes from checkSpeedOptionFields through addSpeedOption or replaceSpeedOption,
 * which return changed copies, to saveSpeeds. A preset is checked by checkDiscountPresetFields,
 * and saveDiscountPresets takes the finished list. Nothing is stored until one of the two save
 * functions runs.
 */
#include "pricing/speed_and_discount_writes.h"

#include "database/settings_store.h"
#include "shell/formatters.h"
#include "shell/percent_input.h"

#include <QString>

namespace vp::pricing {
namespace {

// Gives nullopt for blank text as well as for "12.5" or "50%"; negative numbers pass, so callers
// check the range.
std::optional<std::int64_t> wholeNumber(const std::string& text)
{
    bool ok = false;
    const qlonglong n = QString::fromStdString(text).trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

} // namespace

std::variant<shell::SpeedOption, std::string> checkSpeedOptionFields(const SpeedOptionFields& fields,
                                                              const std::optional<shell::SpeedOption>& edited)
{
    const std::string name = QString::fromStdString(fields.name).trimmed().toStdString();
    const auto percent = wholeNumber(fields.percent);
    const auto from = wholeNumber(fields.from);
    const auto to = wholeNumber(fields.to);
    if (name.empty())
        return std::string(kSpeedNeedsName);
    if (!percent || *percent < 0 || *percent > 1000)
        return std::string(kSpeedNeedsPercent);
    // The most hours may stand alone, but the fewest may not: 6 with no upper end is refused,
    // while 12 as the most alone passes.
    if (from && !to)
        return std::string(kSpeedNeedsMostHours);
    if (from && to && *to < *from)
        return std::string(kSpeedHoursReversed);
    return shell::SpeedOption{edited ? edited->id : std::string(), name, *percent, from, to, false};
}

shell::SpeedOptions addSpeedOption(const shell::SpeedOptions& options, const shell::SpeedOption& option, const std::string& newId)
{
    shell::SpeedOptions out = options;
    shell::SpeedOption added = option;
    // A 36-character newId leaves characters 28 to 35; one of 28 characters or fewer is used
    // whole. This overwrites the empty id a new option gets from checkSpeedOptionFields.
    added.id = "speed_" + (newId.size() > 28 ? newId.substr(28) : newId);
    added.hidden = false;
    out.push_back(std::move(added));
    return out;
}

shell::SpeedOptions replaceSpeedOption(const shell::SpeedOptions& options, const shell::SpeedOption& option)
{
    shell::SpeedOptions out = options;
    for (auto& o : out)
        if (o.id == option.id)
            o = option;
    return out;
}

std::string speedOptionTitle(const shell::SpeedOption& option)
{
    return option.name + " · +" + std::to_string(option.percent) + "%";
}

std::string speedOptionSubtitle(const shell::SpeedOption& option)
{
    const auto window = shell::speedWindowLabel(option);
    return window ? "Ready in " + *window : std::string("Ready in each service's express time");
}

std::optional<std::string> discountValueRefusal(DiscountKind kind, const std::string& value)
{
    // An empty field gets no message. Limits such as 100 percent are left to
    // checkDiscountPresetFields.
    if (!shell::isNotBlank(value))
        return std::nullopt;
    if (kind == DiscountKind::amount)
        return shell::parseAmountInput(value) ? std::nullopt : std::optional<std::string>(kDiscountNeedsAmount);
    return shell::parsePercentInput(value) ? std::nullopt : std::optional<std::string>(kDiscountNeedsPercent);
}

std::optional<DiscountPreset> checkDiscountPresetFields(const std::string& name, DiscountKind kind,
                                                        const std::string& value)
{
    const std::string trimmedName = QString::fromStdString(name).trimmed().toStdString();
    // Unreadable text becomes 0 here, so the single test v <= 0 refuses it together with zero and
    // negative values.
    const std::int64_t v =
        (kind == DiscountKind::amount ? shell::parseAmountInput(value) : shell::parsePercentInput(value)).value_or(0);
    if (trimmedName.empty() || v <= 0 || (kind == DiscountKind::percent && v > 100))
        return std::nullopt;
    // A preset carries one of the two values: 10 percent gives {name, 10, nullopt}, while an
    // amount fills the last field instead.
    if (kind == DiscountKind::percent)
        return DiscountPreset{trimmedName, v, std::nullopt};
    return DiscountPreset{trimmedName, std::nullopt, v};
}

std::optional<std::string> saveSpeeds(sql::Connection& c, const Actor& actor, const shell::SpeedOptions& options)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        // The list replaces the stored setting, so it must hold every option to keep, hidden ones
        // included.
        db::writeSetting(c, "speeds", shell::speedsToJson(options));
        return std::nullopt;
    });
}

std::optional<std::string> saveDiscountPresets(sql::Connection& c, const Actor& actor, const DiscountPresets& presets)
{
    return writeAsPriceListManager(c, actor, [&](const db::User&) -> std::optional<std::string> {
        db::writeSetting(c, "discount_presets", discountPresetsToJson(presets));
        return std::nullopt;
    });
}

std::int64_t expressPriceFor(const shell::SpeedOptions& options, std::int64_t normal)
{
    const auto visible = shell::visibleSpeeds(options);
    // front() needs a non-empty list, hence the test first; the order of the options decides which
    // price applies.
    return visible.empty() ? normal : shell::priceForSpeed(options, normal, visible.front().id);
}

} // namespace vp::pricing
