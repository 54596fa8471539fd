/*
 * Converts package contents between their stored JSON text and a list of allowances, decides which
 * allowances a garment type may draw on, and words them for display. The small readers at the top
 * throw on a value of the wrong type; parsePackageContents and parseStringList catch that and
 * return an empty list, so damaged text does not reach their callers as an error.
 * coveringAllowances returns indexes into the contents, and their order decides which entry is
 * charged first.
 */
#include "customers/package_contents.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vp::customers {
namespace {

using Json = nlohmann::ordered_json;

// A missing or null key counts as 0, while a value of another type throws and, through
// parsePackageContents, empties the whole contents. Negative whole numbers pass.
std::int64_t readInteger(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return 0;
    // This test must come before the one for integers, which is also true for unsigned values:
    // without the range check, 9223372036854775808 would turn negative in the cast.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw std::invalid_argument(std::string(key) + " is too large");
        return static_cast<std::int64_t>(u);
    }
    // A number written with a fraction, even 3.0, is not a count.
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    throw std::invalid_argument(std::string(key) + " is not a whole number");
}

std::vector<std::string> readStrings(const Json& value)
{
    if (!value.is_array())
        throw std::invalid_argument("not a list");
    std::vector<std::string> strings;
    strings.reserve(value.size());
    for (const Json& element : value) {
        if (!element.is_string())
            throw std::invalid_argument("a list element is not text");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::vector<std::string> readStringList(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    return readStrings(*it);
}

Json stringArray(const std::vector<std::string>& strings)
{
    Json array = Json::array();
    for (const std::string& s : strings)
        array.push_back(s);
    return array;
}

bool contains(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

std::string nameOf(const std::string& id, const GarmentTypeNames& names, const GarmentTypeNameLookup& lookup)
{
    // The lookup goes first when one is given; if it knows no name, the map is tried, and "Item"
    // stands in when both fail.
    if (lookup) {
        if (auto name = lookup(id))
            return std::move(*name);
    }
    const auto it = names.find(id);
    return it == names.end() ? std::string("Item") : it->second;
}

std::string joinNames(const std::vector<std::string>& ids, const GarmentTypeNames& names,
                      const GarmentTypeNameLookup& lookup)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += nameOf(ids[i], names, lookup);
    }
    return text;
}

} // namespace

std::int64_t PackageAllowance::pieces() const
{
    std::int64_t sum = 0;
    // A sum can overflow only when both numbers have the same sign, so the sign of count tells
    // which limit to hold at. Normally 5 counted and 2 carried give 7.
    if (__builtin_add_overflow(count, carried, &sum))
        return count > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

PackageAllowance PackageAllowance::fromJson(const Json& object)
{
    if (!object.is_object())
        throw std::invalid_argument("an entry is not an object");
    PackageAllowance entry;
    entry.items = readStringList(object, "items");
    entry.count = readInteger(object, "count");
    entry.carried = readInteger(object, "carried");
    const auto any = object.find("any");
    // Unlike the counts, a flag that is not a boolean does not throw: "any": 1 reads as false, and
    // the entry then covers just its listed items.
    entry.any = any != object.end() && any->is_boolean() && any->get<bool>();
    entry.except = readStringList(object, "except");
    return entry;
}

Json PackageAllowance::toJson() const
{
    // ordered_json keeps keys in the order they are added, so the order of these assignments is
    // the order in the stored text.
    Json object = Json::object();
    object["items"] = stringArray(items);
    object["count"] = count;
    if (carried > 0)
        object["carried"] = carried;
    // The exceptions are written for an any-item entry alone, the one case in which covers looks
    // at them.
    if (any) {
        object["any"] = true;
        object["except"] = stringArray(except);
    }
    return object;
}

bool PackageAllowance::covers(const std::optional<std::string>& garmentTypeId) const
{
    if (!garmentTypeId)
        return false;
    return any ? !contains(except, *garmentTypeId) : contains(items, *garmentTypeId);
}

// An any-item entry answers no even if its items name the type. coveringAllowances relies on this
// to return each index at most once.
bool PackageAllowance::listsItem(const std::string& garmentTypeId) const
{
    return !any && contains(items, garmentTypeId);
}

std::string PackageAllowance::describe(const GarmentTypeNames& names, const GarmentTypeNameLookup& lookup) const
{
    if (any)
        return except.empty() ? std::string("Any item") : "Any item except " + joinNames(except, names, lookup);
    if (items.empty())
        return {};
    if (items.size() == 1)
        return nameOf(items.front(), names, lookup);
    // The last name is joined with "or" and those before it with commas: three items read "Shirt,
    // Dress or Coat".
    std::string text;
    for (std::size_t i = 0; i + 1 < items.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += nameOf(items[i], names, lookup);
    }
    return text + " or " + nameOf(items.back(), names, lookup);
}

PackageContents parsePackageContents(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    // With exceptions off, malformed text gives a discarded value, which has to be tested before
    // use.
    const Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_array())
        return {};
    PackageContents contents;
    contents.reserve(doc.size());
    try {
        for (const Json& element : doc)
            contents.push_back(PackageAllowance::fromJson(element));
    } catch (const std::exception&) {
        // One bad entry discards those already read as well, so callers get the full list or none
        // of it. A package read this way has no pieces, and without pickups or deliveries it
        // counts as used up.
        return {};
    }
    return contents;
}

std::string encodePackageContents(const PackageContents& contents)
{
    Json array = Json::array();
    for (const PackageAllowance& entry : contents)
        array.push_back(entry.toJson());
    // Written compactly, with non-ASCII characters kept. Bytes that are not valid UTF-8 are
    // replaced, where the default handler would throw and stop the save.
    return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> parseStringList(const std::optional<std::string>& text)
{
    if (!text)
        return {};
    const Json doc = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        return {};
    try {
        return readStrings(doc);
    } catch (const std::exception&) {
        return {};
    }
}

// Entries that name the type come before any-item entries, wherever they stand in the contents:
// with an any-item entry at 0 and a shirt entry at 1, a shirt gives 1, 0. The specific allowance
// is thus spent first, and chargePackageUses puts any excess on the last index returned.
std::vector<std::size_t> coveringAllowances(const PackageContents& contents,
                                            const std::optional<std::string>& garmentTypeId)
{
    std::vector<std::size_t> indexes;
    if (!garmentTypeId)
        return indexes;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (contents[i].listsItem(*garmentTypeId))
            indexes.push_back(i);
    }
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (contents[i].any && contents[i].covers(garmentTypeId))
            indexes.push_back(i);
    }
    return indexes;
}

// Describes what the package contains, carried pieces included, not what is left of it. Three
// shirts and one pickup read "Shirt ×3 · 1 pickup".
std::string describePackageContents(const PackageContents& contents, const GarmentTypeNames& names,
                                    std::int64_t pickups, std::int64_t deliveries)
{
    std::vector<std::string> parts;
    for (const PackageAllowance& entry : contents) {
        const std::int64_t n = entry.pieces();
        if (n < 1)
            continue;
        const std::string pieces = std::to_string(n);
        if (entry.any) {
            std::string part = pieces + " pieces of any item";
            if (!entry.except.empty())
                part += ", except " + joinNames(entry.except, names, {});
            parts.push_back(std::move(part));
        } else if (entry.items.size() <= 1) {
            parts.push_back(entry.describe(names) + " ×" + pieces);
        } else {
            // Several items share one count, so the wording says "in total" to keep it from being
            // read as a number for each.
            parts.push_back(entry.describe(names) + ": " + pieces + " in total");
        }
    }
    if (pickups > 0)
        parts.push_back(std::to_string(pickups) + " pickup" + (pickups == 1 ? "" : "s"));
    if (deliveries > 0)
        parts.push_back(std::to_string(deliveries) + " deliver" + (deliveries == 1 ? "y" : "ies"));

    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The parts are separated by a dot because a part may itself hold commas, in a list of
        // items or of exceptions.
        if (i > 0)
            text += " · ";
        text += parts[i];
    }
    return text;
}

} // namespace vp::customers
