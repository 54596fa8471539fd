#pragma once
// The packages panel in the customer card of the New order screen, as rows of data, and the
// "Sell a package" flow's choices. Screens lay these out; nothing here shows anything.
#include "counter/new_order_state.h"

#include <optional>
#include <string>
#include <vector>

namespace vp::counter {

struct PackagePanelRow {
    enum class Kind { noActivePackage, running, sale };
    Kind kind = Kind::running;
    std::string packageId; // the customer package the tick box is bound to; "" for the notice
    bool ticked = false;
    std::string text;
    std::optional<std::string> warning; // " · not fully paid: ₦500 owed", in the error colour
    bool dontSellButton = false;        // "Don't sell it", on the row of a package being sold
    friend bool operator==(const PackagePanelRow&, const PackagePanelRow&) = default;
};

struct PackagesPanel {
    bool shown = false;
    std::vector<PackagePanelRow> rows;
    std::optional<std::string> note;        // "Ticked packages are used oldest first."
    std::optional<std::string> sellButton;  // "Sell a package" or "Sell another package"
    friend bool operator==(const PackagesPanel&, const PackagesPanel&) = default;
};

inline constexpr const char* kDontSellLabel = "Don't sell it";
inline constexpr const char* kNoPackagesOnSale = "No packages yet. A manager can add them in Prices → Packages.";

// The panel for the chosen customer; not shown without one. `packagesEnabled` is the setting
// `packages_enabled` (only "true" turns selling on).
PackagesPanel packagesPanel(const NewOrderScreenState& state, const CounterInputs& inputs);

// Ticking uses a package on this order, unticking leaves it for later orders.
void setPackageTicked(NewOrderScreenState& state, const std::string& customerPackageId, bool ticked);
// "Don't sell it".
void dontSellPackage(NewOrderScreenState& state);

// The definitions staff may sell ("Staff can sell" set), in the definitions' order.
std::vector<db::Package> offeredPackages(const CounterInputs& inputs);

struct SellPackageChoice {
    std::string packageId;
    std::string title;                 // "Family · ₦20,000"
    std::string subtitle;              // "Shirt ×10 · 2 pickups · 30 days"
    std::optional<std::string> note;   // the package's note, on a second line
    friend bool operator==(const SellPackageChoice&, const SellPackageChoice&) = default;
};

struct SellPackageDialogModel {
    std::string title = "Sell a package";
    std::optional<std::string> notice; // about the customer's running packages
    std::vector<SellPackageChoice> choices;
};

// The dialog, or none when nothing is on sale (the screen then shows kNoPackagesOnSale).
std::optional<SellPackageDialogModel> sellPackageDialog(const NewOrderScreenState& state,
                                                        const CounterInputs& inputs);

// A choice of the dialog: the package to sell, ticked from the start.
void chooseSellPackage(NewOrderScreenState& state, const std::string& packageId);

} // namespace vp::counter
