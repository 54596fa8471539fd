/*
 * Turns the settings map into a list of speed options and uses that list to price and label order
 * lines. parseSpeeds decodes the stored JSON or builds one option from the older keys, and
 * applySpeeds publishes the result as the list in force. currentSpeeds hands out a copy of it,
 * which the shorter lineSpeedLabel uses; the pricing and naming functions work on the options
 * passed to them. For a stored line, effectiveSpeedId settles which id counts, and findSpeed then
 * resolves that id for the name or the price.
 */
#include "shell/speeds.h"

#include "platform/atomic_snapshot.h"
#include "shell/json_lists.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <limits>

namespace vp::shell {
namespace {

using Json = nlohmann::ordered_json;
using Settings = std::map<std::string, std::string>;

// Both the option built from the older settings and the id given to lines of older express orders
// use this text, so such lines resolve to that option.
const std::string kExpressId = "express";
const std::string kExpressName = "Express";
// Stands in when `express_markup` is missing or is not a whole number.
constexpr std::int64_t kOlderDefaultPercent = 50;
constexpr std::int64_t kPriceStep = 50;

// Keeps a missing key apart from one stored as empty text, which the callers treat in their own
// ways.
std::optional<std::string> settingValue(const Settings& settings, const char* key)
{
    const auto it = settings.find(key);
    if (it == settings.end())
        return std::nullopt;
    return it->second;
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

bool hasId(const std::optional<std::string>& id)
{
    return id && !id->empty();
}

// A JSON number cut towards zero. A number beyond the whole-number range is as unusable as a
// string would be.
std::optional<std::int64_t> wholeNumber(const Json& value)
{
    // The library counts unsigned numbers as integers too, so they are kept out here and
    // range-checked below; reading 2^63 directly as signed would give a wrong value.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        // 12.9 becomes 12 and -12.9 becomes -12. The range test must come before the cast, because
        // casting a double that does not fit is undefined behaviour.
        const double cut = std::trunc(value.get<double>());
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (!(cut >= -9223372036854775808.0 && cut < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<std::int64_t>(cut);
    }
    return std::nullopt;
}

// Reads `min` or `max`: absent or null means no value; anything else must be a number.
bool readHours(const Json& element, const char* key, std::optional<std::int64_t>& out)
{
    const auto it = element.find(key);
    if (it == element.end() || it->is_null()) {
        out.reset();
        return true;
    }
    // A value that is present but unusable gives false, which makes readSpeed refuse the whole
    // element instead of quietly showing no window.
    out = wholeNumber(*it);
    return out.has_value();
}

// An element needs a text id, a text name and a numeric percent. Any of these missing, or an
// unusable hour value, yields no option.
std::optional<SpeedOption> readSpeed(const Json& element)
{
    auto id = shell::textMember(element, "id");
    auto name = shell::textMember(element, "name");
    const auto percent = element.find("percent");
    if (!id || !name || percent == element.end())
        return std::nullopt;
    SpeedOption option;
    option.id = std::move(*id);
    option.name = std::move(*name);
    const auto whole = wholeNumber(*percent);
    if (!whole)
        return std::nullopt;
    option.percent = *whole;
    if (!readHours(element, "min", option.min) || !readHours(element, "max", option.max))
        return std::nullopt;
    // More lenient than the other members: anything except the JSON boolean true, such as the text
    // "true", leaves the option visible.
    const auto hidden = element.find("hidden");
    option.hidden = hidden != element.end() && hidden->is_boolean() && hidden->get<bool>();
    return option;
}

std::optional<SpeedOptions> decodeSpeeds(const std::string& text)
{
    return shell::decodeObjectList<SpeedOption>(text, readSpeed);
}

// "30", " 30 ", "+30" and "-5" are whole numbers; "12.5", "30%" and "" are not.
std::optional<std::int64_t> parseWholeNumber(const std::string& text)
{
    const std::string t = trimmed(text);
    const char* first = t.data();
    const char* last = t.data() + t.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is skipped by hand. "+-5"
    // keeps its plus and is therefore refused, as is a lone "+".
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole text must be consumed: for "30%" the parse succeeds but stops at the percent sign,
    // and that counts as no number.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Builds the single option from the older keys. It sets no hours, so speedWindowLabel gives none
// for it.
SpeedOption olderExpressOption(const Settings& settings)
{
    SpeedOption option;
    option.id = kExpressId;
    const auto label = settingValue(settings, "express_label");
    const std::string name = label ? trimmed(*label) : std::string();
    option.name = name.empty() ? kExpressName : name;
    const auto markup = settingValue(settings, "express_markup");
    option.percent = markup ? parseWholeNumber(*markup).value_or(kOlderDefaultPercent)
                            : kOlderDefaultPercent;
    // Only the exact text "false" hides the option; a missing key or any other text leaves it
    // offered.
    option.hidden = settingValue(settings, "express_enabled") == std::optional<std::string>("false");
    return option;
}

// Built on first use, so currentSpeeds has an answer before applySpeeds has run. The language
// makes the first initialisation happen once even when several threads arrive together.
AtomicSnapshot<SpeedOptions>& inForce()
{
    static AtomicSnapshot<SpeedOptions> value(parseSpeeds({}));
    return value;
}

} // namespace

// Members left out here are the ones readSpeed takes as unset or false, so an option survives
// being written and read back. The ordered JSON type keeps the members in the order they are
// added.
nlohmann::ordered_json SpeedOption::toJson() const
{
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name;
    object["percent"] = percent;
    if (min)
        object["min"] = *min;
    if (max)
        object["max"] = *max;
    if (hidden)
        object["hidden"] = true;
    return object;
}

SpeedOption SpeedOption::hiddenCopy() const
{
    SpeedOption copy = *this;
    copy.hidden = true;
    return copy;
}

SpeedOptions parseSpeeds(const std::map<std::string, std::string>& settings)
{
    const auto stored = settingValue(settings, "speeds");
    // Empty text and text that does not decode both fall through to the older keys.
    if (stored && !stored->empty()) {
        if (auto options = decodeSpeeds(*stored))
            return std::move(*options);
    }
    return SpeedOptions{olderExpressOption(settings)};
}

std::string speedsToJson(const SpeedOptions& options)
{
    Json array = Json::array();
    for (const SpeedOption& option : options)
        array.push_back(option.toJson());
    // Invalid UTF-8 in an id or name is written as the replacement character; with the default
    // handler dump would throw.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

SpeedOptions visibleSpeeds(const SpeedOptions& options)
{
    SpeedOptions visible;
    for (const SpeedOption& option : options)
        if (!option.hidden)
            visible.push_back(option);
    return visible;
}

// Hidden options are deliberately not skipped, since older lines may still refer to them. With
// duplicate ids the earlier one in the list wins.
std::optional<SpeedOption> findSpeed(const SpeedOptions& options,
                                     const std::optional<std::string>& id)
{
    if (!hasId(id))
        return std::nullopt;
    for (const SpeedOption& option : options)
        if (option.id == *id)
            return option;
    return std::nullopt;
}

std::string speedName(const SpeedOptions& options, const std::optional<std::string>& id)
{
    if (!hasId(id))
        return "Normal";
    if (auto option = findSpeed(options, id))
        return option->name;
    return kExpressName;
}

// For base 1230 at 50 percent the product is 184500, which is 36 steps of 5000 with 4500 left
// over, so the price is 37 × 50 = 1850. An option of 0 percent still rounds, 1230 to 1250, while a
// line without an option keeps 1230.
std::int64_t priceForSpeed(const SpeedOptions& options, std::int64_t basePrice,
                           const std::optional<std::string>& speedId)
{
    const auto option = findSpeed(options, speedId);
    if (!option)
        return basePrice;
    // The exact price is base × (100 + percent) / 100; rounding it up to the step of 50 is the
    // ceiling of base × (100 + percent) / 5000, done in 128 bits so no product can overflow.
    __extension__ using Wide = __int128;
    const Wide product = Wide{basePrice} * (Wide{100} + Wide{option->percent});
    const Wide divisor = Wide{100} * kPriceStep;
    // For a negative product, cutting towards zero already is the ceiling: -184500 gives -36
    // steps, so -1800, and the negative remainder adds nothing.
    Wide steps = product / divisor; // truncates towards zero
    if (product % divisor > 0)
        ++steps; // a positive remainder means the ceiling is one step further
    const Wide price = steps * kPriceStep;
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // The result is held to the 64-bit range before the cast, so an extreme base or percent gives
    // the nearest limit, which need not be a multiple of 50.
    if (price > Wide{highest})
        return highest;
    if (price < Wide{lowest})
        return lowest;
    return static_cast<std::int64_t>(price);
}

std::optional<std::string> speedWindowLabel(const SpeedOption& option)
{
    if (!option.max)
        return std::nullopt;
    // A range is shown only when it is a real one: 6 and 12 give "6–12 hours", while 12 and 12, or
    // a minimum above the maximum, give "12 hours".
    if (option.min && *option.min < *option.max)
        return std::to_string(*option.min) + "\u2013" + std::to_string(*option.max) + " hours";
    return std::to_string(*option.max) + " hours";
}

// The order of the checks matters. A line with a kind has no speed, whatever else it holds; then
// the line's own speed wins; the order's express flag is consulted last.
std::optional<std::string> effectiveSpeedId(const db::OrderItem& item, const db::Order& order,
                                            const std::vector<db::OrderItem>& clothesLines)
{
    if (hasId(item.kind))
        return std::nullopt;
    if (hasId(item.speed))
        return item.speed;
    if (!order.express)
        return std::nullopt;
    // One clothes line with a speed shows that the order keeps speeds per line. In an express
    // order with two lines and no speeds both count as "express"; once one has its own, the other
    // is normal.
    for (const db::OrderItem& line : clothesLines)
        if (hasId(line.speed))
            return std::nullopt; // the order already has per-line speeds: this line is normal
    return kExpressId;
}

std::optional<std::string> lineSpeedLabel(const SpeedOptions& options, const db::OrderItem& item,
                                          const db::Order& order,
                                          const std::vector<db::OrderItem>& clothesLines)
{
    const auto id = effectiveSpeedId(item, order, clothesLines);
    if (!id)
        return std::nullopt;
    return speedName(options, id);
}

std::optional<std::string> lineSpeedLabel(const db::OrderItem& item, const db::Order& order,
                                          const std::vector<db::OrderItem>& clothesLines)
{
    return lineSpeedLabel(currentSpeeds(), item, order, clothesLines);
}

// Returns a copy, so a caller can go on using its list unchanged while applySpeeds publishes a new
// one.
SpeedOptions currentSpeeds()
{
    return *inForce().load();
}

// Nothing is merged with the previous options. A map lacking `speeds` and the older keys would put
// the default Express option of 50 percent in force.
void applySpeeds(const std::map<std::string, std::string>& settings)
{
    inForce().publish(parseSpeeds(settings));
}

} // namespace vp::shell
