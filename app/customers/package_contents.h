#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::customers {

// Garment type id -> the name the price list shows for it.
using GarmentTypeNames = std::map<std::string, std::string>;

// A name for a garment type id that is asked before the price list's names (for example the
// names of a draft that is not saved yet); none when it does not know the id.
using GarmentTypeNameLookup = std::function<std::optional<std::string>(const std::string& id)>;

// One entry of what a prepaid package covers. Either a listed-item entry (one garment type with
// its own count, or several sharing one count) or an any-item entry that covers every garment
// type but the ones it leaves out.
struct PackageAllowance {
    std::vector<std::string> items;  // garment type ids of a listed-item entry; unused when `any`
    std::int64_t count = 0;          // pieces the entry gives, shared by all of `items`
    std::int64_t carried = 0;        // pieces carried in from an older package; 0 in new contents
    bool any = false;                // covers every garment type except those in `except`
    std::vector<std::string> except; // garment type ids an any-item entry leaves out

    // count + carried, held at the largest value instead of overflowing.
    std::int64_t pieces() const;

    // Reads one entry. Missing or null keys take their defaults, and `any` is set only by JSON
    // true; a value of the wrong JSON type (or no object at all) throws std::invalid_argument.
    static PackageAllowance fromJson(const nlohmann::ordered_json& object);

    // {"items","count"} then "carried" when above 0, then "any" and "except" for an any-item entry.
    nlohmann::ordered_json toJson() const;

    // Whether a piece of this garment type may be charged to the entry. A line without a
    // garment type is covered by nothing.
    bool covers(const std::optional<std::string>& garmentTypeId) const;

    // Whether the entry names this garment type; an any-item entry names none.
    bool listsItem(const std::string& garmentTypeId) const;

    // "Shirt", "Shirt, Trousers or Dress", "Any item", "Any item except Suit, Dress".
    // A name comes from `lookup` first, then from `names`, else "Item".
    std::string describe(const GarmentTypeNames& names, const GarmentTypeNameLookup& lookup = {}) const;

    friend bool operator==(const PackageAllowance&, const PackageAllowance&) = default;
};

using PackageContents = std::vector<PackageAllowance>;

// Reads a stored contents column. All or nothing: text that is not JSON, not an array, an element
// that is not an object or a field of the wrong type gives no entries, so damaged contents cover
// nothing. Never fails.
PackageContents parsePackageContents(const std::optional<std::string>& text);

// The stored form of the contents: a compact JSON array in list order. The one writer of both
// contents columns.
std::string encodePackageContents(const PackageContents& contents);

// Reads a stored JSON list of ids. Anything but an array of strings gives an empty list.
std::vector<std::string> parseStringList(const std::optional<std::string>& text);

// The entries a piece of this garment type is charged to, in the order they are drawn on: the
// entries that name it, in list order, then the any-item entries that cover it, in list order.
std::vector<std::size_t> coveringAllowances(const PackageContents& contents,
                                            const std::optional<std::string>& garmentTypeId);

// The contents in one line for people: "Shirt ×10 · 20 pieces of any item · 2 pickups".
// Entries that give no pieces are left out; empty when nothing is left.
std::string describePackageContents(const PackageContents& contents, const GarmentTypeNames& names,
                                    std::int64_t pickups = 0, std::int64_t deliveries = 0);

} // namespace vp::customers
