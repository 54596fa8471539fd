#pragma once

// The packages the shop offers for sale as the Packages tab and the package editor change them:
// saving and removing a definition with its activity entry, and the tab's two switches. Every
// write checks for a manager or owner against the actor's stored row inside its own transaction
// (a savepoint inside a caller's), so a refusal or a failure leaves nothing written.

#include "customers/package_contents.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::customers {

// The signed-in user as the screen knew it; the writes decide on the stored row.
using Actor = std::optional<db::User>;

// The refusal of every write here to anyone but an active manager or owner.
inline constexpr std::string_view kOnlyManagerChangesPackages = "Only the owner or a manager can change the packages.";
// An edit or removal of a definition that is not on this device (never stored, or wiped).
inline constexpr std::string_view kPackageNotOnDevice = "This package is no longer on this device.";

// The largest numbers a definition may hold. A sold package's end date is worked out from its
// days only up to kMaxPackageDays, and money past kMaxPackagePrice would no longer add up
// exactly on an order; the counts are held to a range no shop reaches, so that the balances
// drawn from them never come near the end of a stored number.
inline constexpr std::int64_t kMaxPackagePrice = 1'000'000'000'000;
inline constexpr std::int64_t kMaxPackageDays = 1'000'000;
inline constexpr std::int64_t kMaxPackageCount = 1'000'000;

// The settings the Packages tab switches, and the texts it writes to them.
inline constexpr std::string_view kPackagesEnabledKey = "packages_enabled";
inline constexpr std::string_view kPackageCarryOverKey = "package_carry_over";

// What one save stores: the editor's values as typed (the name and note are trimmed here).
struct PackageDefinition {
    std::string name;
    std::string note; // blank: no note
    std::int64_t price = 0; // minor units
    std::int64_t days = 0;
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
    PackageContents contents;
    std::vector<std::string> services; // service ids in the order chosen; empty: every service
    bool forSale = true;

    friend bool operator==(const PackageDefinition&, const PackageDefinition&) = default;
};

// The outcome of savePackage: the id of the row written, or the refusal with nothing written.
struct PackageSaved {
    std::optional<std::string> id;
    std::optional<std::string> refusal;
};

// The refusal for a definition that no package can hold, or none: a blank name ("Give the
// package a name"), a price or days below 1 ("Enter the price", "Enter how many days it lasts")
// and any number past the limits above or below 0. Never wraps: every number is compared as given.
std::optional<std::string> packageDefinitionRefusal(const PackageDefinition& definition);

// Adds a definition (no id) or changes the stored one, and appends one "package" entry:
// "New package Basic: ₦5,000 for 30 days", or "Changed package …" with, when something changed,
// the changes in brackets ("renamed from Old", "price ₦4,000 → ₦5,000", "30 → 60 days",
// "contents changed", "services changed", `note "…"`, "on sale again" / "no longer sold").
// Contents and services count as changed when their stored texts differ. Refused with nothing
// written: a user who is not an active manager or owner, a definition packageDefinitionRefusal
// refuses, an id that matches no row (kPackageNotOnDevice). Database errors are thrown, and the
// row and its entry are written together or not at all.
PackageSaved savePackage(sql::Connection& c, const Actor& actor, const std::optional<std::string>& packageId,
                         const PackageDefinition& definition);

// Marks the definition removed (its row stays for the Trash) and appends "Removed package " and
// its name. A definition removed already writes nothing and is no refusal; an id that matches no
// row is refused (kPackageNotOnDevice), as is anyone but an active manager or owner.
std::optional<std::string> removePackage(sql::Connection& c, const Actor& actor, const std::string& packageId);

// The Packages tab's switches: `packages_enabled` and `package_carry_over` set to "true" or
// "false", for an active manager or owner only (the refusal otherwise, nothing written).
std::optional<std::string> setPackagesEnabled(sql::Connection& c, const Actor& actor, bool on);
std::optional<std::string> setPackageCarryOver(sql::Connection& c, const Actor& actor, bool on);

} // namespace vp::customers
