#pragma once

// Deleting an item from the price list: what the warning says before it (the package
// definitions that list the item, the customers still holding pieces of it) and the deletion,
// which also takes the item out of every package definition. Packages already sold keep it.

#include "database/tables/garment_types.h"
#include "database/tables/packages.h"
#include "pricing/price_list_writes.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vp::pricing {

// Pieces of the item left to one customer across their running packages.
struct GarmentTypeHolding {
    std::string customerName;
    std::int64_t pieces = 0;

    friend bool operator==(const GarmentTypeHolding&, const GarmentTypeHolding&) = default;
};

// Live package definitions (on sale or not, by sort then price) with a listed-item entry naming
// the item; an any-item entry does not count, and unreadable contents list nothing.
std::vector<db::Package> packagesContainingGarmentType(sql::Connection& c, const std::string& garmentTypeId);

// Customers whose running packages (not closed, ended or used up) still hold pieces of the item
// through the first entry that lists it; one holding per customer in the order first met.
std::vector<GarmentTypeHolding> customersHoldingGarmentType(sql::Connection& c, const std::string& garmentTypeId);

std::int64_t totalPieces(const std::vector<GarmentTypeHolding>& holdings);

// The warning: "Delete Shirt?" and its paragraphs, which the dialog joins by an empty line.
std::string deleteGarmentTypeTitle(const std::string& itemName);
std::vector<std::string> deleteGarmentTypeParagraphs(const std::string& itemName,
                                                     const std::vector<db::Package>& packages,
                                                     const std::vector<GarmentTypeHolding>& holdings);
std::string deleteGarmentTypeBody(const std::string& itemName, const std::vector<db::Package>& packages,
                                  const std::vector<GarmentTypeHolding>& holdings);
// "Shirt deleted".
std::string garmentTypeDeletedMessage(const std::string& itemName);

// In one transaction: the item and its live prices get one deletion time (by which the Trash
// brings them back together), a "price" entry is written and the item leaves every package
// definition. The refusal with nothing written, or none; an item already deleted writes nothing,
// so a second click or a deletion that arrived by sync keeps its prices restorable. Throws when
// the item is not on this device.
std::optional<std::string> deleteGarmentType(sql::Connection& c, const std::string& garmentTypeId,
                                             const Actor& actor);

// The same for a caller that checked the actor inside its own transaction: whether it deleted.
bool writeGarmentTypeDeletion(sql::Connection& c, const std::string& garmentTypeId,
                              const std::optional<std::string>& userId);

// Inside the caller's transaction: drops the ids from the listed-item entries of every live
// package definition (an entry left without items goes; any-item entries stay as they are) and
// writes one "package" entry per package changed.
void takeOutOfPackages(sql::Connection& c, const std::set<std::string>& garmentTypeIds,
                       const std::optional<std::string>& userId);

} // namespace vp::pricing
