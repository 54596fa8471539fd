#pragma once

// What one card of the customer's packages says, as plain data: worked out from the package's
// view, its uses and the names of the garment types, so the card only lays it out.

#include "customers/package_balance.h"
#include "platform/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::customers::ui {

// The colour the state word is shown in.
enum class PackageStateTone { primary, muted, error };

// One row of the "Included" / "Used" / "Left" table. Left is never below 0 here; used may be
// more than included when the package was overdrawn.
struct PackageTableRow {
    std::string label;
    std::int64_t included = 0;
    std::int64_t used = 0;
    std::int64_t left = 0;

    friend bool operator==(const PackageTableRow&, const PackageTableRow&) = default;
};

// A link to an order's page.
struct PackageOrderLink {
    std::string text;
    std::string orderId;

    friend bool operator==(const PackageOrderLink&, const PackageOrderLink&) = default;
};

struct CustomerPackageCardModel {
    std::string packageId;
    std::string title; // "Family #0012 · bought 3 Feb"
    PackageState state = PackageState::active;
    std::string stateWord; // "Active", "Used up", ...
    PackageStateTone stateTone = PackageStateTone::primary;
    std::string price;               // " · ₦5,000"
    std::optional<std::string> owed; // " · ₦3,500 owed", only while something is owed
    std::string ending;              // " · until 25 Dec", " · ended 3 Dec" or nothing
    bool startsExpanded = false;
    std::vector<PackageTableRow> rows;
    // The removed or hidden items that still have pieces left, with where to find them; empty
    // when there are none.
    std::string removedItemsNote;
    std::optional<PackageOrderLink> soldOn;
    std::vector<PackageOrderLink> usedOn; // empty: "Not used on any order yet."
    bool offersCancel = false;
    // The label the cancel dialog and its messages name the package by: "Family #0012 (3 Feb)".
    std::string label;
};

// The name of a garment type on the card: "Shirt", "Shirt (hidden)", "Item (removed from price
// list)" for a removed one without a name.
std::string packageItemName(const std::string& garmentTypeId, const GarmentTypeNames& names,
                            const GarmentTypeNames& statuses);

// `statuses` maps removed garment types to "removed from price list" and hidden ones to
// "hidden"; `canManage` is whether the signed-in user is a manager or owner.
CustomerPackageCardModel buildPackageCardModel(const CustomerPackageView& view, const std::vector<PackageUsage>& usage,
                                               const GarmentTypeNames& names, const GarmentTypeNames& statuses,
                                               bool canManage, const Clock& clock);

} // namespace vp::customers::ui
