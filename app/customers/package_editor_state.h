#pragma once

// The package editor's state as plain data: what it starts with for a new package, an edit or a
// copy, the whole numbers and the price read from its fields, the contents of the chosen way, the
// checks of Save with their messages, and the groups after the item picker. The dialog keeps one
// of these and shows it; nothing here touches the database.
//
// A dialog's round: startPackageEditor; on Save, pressSave and, with a request, savePackage
// (package_definitions.h) with its id and definition on the database worker, then writeFinished
// with its refusal (closing on success); on a confirmed Remove, pressRemove, removePackage and
// writeFinished alike. A group row opens openPackagePicker (package_picker_state.h) on
// `allowances` and its index, and a result of pickerDone goes back through applyPickedGroups.

#include "customers/package_contents.h"
#include "customers/package_definitions.h"
#include "database/tables/garment_types.h"
#include "database/tables/packages.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vp::customers {

// The state the price list gives an item that new orders no longer offer; only this one stops
// a save ("hidden" does not).
inline constexpr std::string_view kRemovedFromPriceListState = "removed from price list";

struct PackageEditorDialogState {
    // The package edited, else the one copied, else none for a new package.
    std::optional<db::Package> source;
    // True when `source` is the package copied: Save then stores a new definition.
    bool copying = false;

    std::string nameField;       // edit: the name; copy: the name + " (copy)"; new: empty
    std::string priceField;      // amountInputText of the price; empty for a new package
    std::string daysField;       // "30" for a new package
    std::string noteField;       // empty without a note
    std::string pickupsField;    // "0" for a new package
    std::string deliveriesField; // "0" for a new package
    std::vector<std::string> services; // ids in the order added; empty: every service
    bool forSale = true;

    PackageContents sourceAllowances; // the source's contents as stored
    PackageContents allowances;       // the groups of "Only these items"
    bool anyItem = false;             // "Any item, except…" chosen
    std::string piecesField;          // the count of the first any-item entry; empty when none
    std::vector<std::string> leftOut; // item ids in the order left out
    std::string searchField;          // the Leave out list's search text
    std::optional<std::string> error; // set only by Save, kept until the next Save

    // True from a Save or Remove that passed its checks until its write has finished: a press in
    // between does nothing, so a double click stores one package.
    bool writing = false;

    // The id Save updates: the edited package's; none for a new package and a copy.
    std::optional<std::string> editedId() const;
    // "New package", "Copy of " + the copied name, "Edit package".
    std::string title() const;
};

// The state for a new package (no package), an edit (`package`) or a copy (`copyOf`); when
// both are given the edit wins.
PackageEditorDialogState startPackageEditor(const std::optional<db::Package>& package,
                                            const std::optional<db::Package>& copyOf = std::nullopt);

// A typed whole number from the trimmed text, optionally signed; 0 for a text that is not one
// and for a number too large for 64 bits (never wrapped).
std::int64_t readWholeNumber(std::string_view text);
// The typed price in minor units by parseAmountInput; 0 when that reads nothing.
std::int64_t readPrice(std::string_view text);

// What the editor reads once when Save is pressed, from the price list's providers.
struct PackageEditorLists {
    GarmentTypeNames names;                 // every item id to its name
    GarmentTypeNames states;                // item id to "removed from price list" or "hidden"
    std::vector<db::GarmentType> orderable; // live, shown items by sort then name
};

// The contents of the chosen way: the any-item entry with leftOutItemIds (none when the pieces
// are below 1), or the groups unchanged.
PackageContents editorContents(const PackageEditorDialogState& state, const std::vector<db::GarmentType>& orderable);

// The summary box for the state as it stands.
std::string editorCoverageSummary(const PackageEditorDialogState& state, const PackageEditorLists& lists);

// What savePackage is given when Save's checks pass.
struct PackageSaveRequest {
    std::optional<std::string> packageId; // none: a new definition
    PackageDefinition definition;

    friend bool operator==(const PackageSaveRequest&, const PackageSaveRequest&) = default;
};

// Save's checks in their order; the first that fails gives its message ("Give the package a
// name", "Enter the price", "Enter how many days it lasts", "Enter how many pieces it covers" /
// "Add the items it covers", "Shirt was deleted from the price list: remove it from this package
// first" and the plural with "were" and "them"). Otherwise the request to save.
std::variant<std::string, PackageSaveRequest> checkPackageEditorSave(const PackageEditorDialogState& state,
                                                                      const PackageEditorLists& lists);

// Save pressed: none while a write runs already (the press does nothing) or when a check fails
// (its message becomes `error`); otherwise the request, with `error` cleared and `writing` set
// until writeFinished.
std::optional<PackageSaveRequest> pressSave(PackageEditorDialogState& state, const PackageEditorLists& lists);
// Remove confirmed: false while a write runs already or when not editing; otherwise true, with
// `writing` set until writeFinished.
bool pressRemove(PackageEditorDialogState& state);
// The write has ended: a refusal becomes `error`; an error thrown leaves `error` as it was.
void writeFinished(PackageEditorDialogState& state, const std::optional<std::string>& refusal);

// One run of a group row's text: the names, separators and count plainly, and each item's state
// (" (removed from price list)", " (hidden)") marked to show in semi-bold in the error colour.
struct GroupRowRun {
    std::string text;
    bool itemState = false;

    friend bool operator==(const GroupRowRun&, const GroupRowRun&) = default;
};
// "Shirt ×15"; "Shirt, Trousers or Dress (hidden): 30 in total". Names from the lists, or "Item".
std::vector<GroupRowRun> groupRowText(const PackageAllowance& group, const PackageEditorLists& lists);

// The groups after the item picker returned `picked`: appended for a new group (no index),
// else in place of the changed group, in their order. An index past the end appends.
void applyPickedGroups(PackageEditorDialogState& state, std::optional<std::size_t> changedIndex,
                       const PackageContents& picked);
// Takes one group out (the row's Remove button); an index past the end changes nothing.
void removeGroup(PackageEditorDialogState& state, std::size_t index);

// Adds the id at the end of the ordered set, or takes it out when it is there: a service chip and
// a Leave out chip.
void toggleId(std::vector<std::string>& ids, const std::string& id);

// One chip of the Leave out list.
struct LeaveOutChoice {
    std::string id;
    std::string name;
    bool leftOut = false;

    friend bool operator==(const LeaveOutChoice&, const LeaveOutChoice&) = default;
};
// The orderable items not priced by weight, in their order, then the left-out ids that are not
// among them, named from the names or "Item".
std::vector<LeaveOutChoice> leaveOutChoices(const PackageEditorDialogState& state, const PackageEditorLists& lists);

// A chip with a search field above it shows when there are more than 8 to choose from.
inline constexpr std::size_t kChipsWithoutSearch = 8;
bool showsLeaveOutSearch(const PackageEditorDialogState& state, const PackageEditorLists& lists);
// Whether a chip shows under the trimmed search text: always when chosen or when the search is
// blank, else when the name holds the text, ignoring case.
bool chipMatchesSearch(const std::string& name, bool chosen, std::string_view search);

} // namespace vp::customers
