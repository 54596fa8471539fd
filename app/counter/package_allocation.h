#pragma once
// Which of the customer's packages pay for the pieces of an order being built, and what that
// leaves to charge. Packages are drawn on in the order given (oldest first, a package sold now
// last); one pool of what is left is shared by all lines, so a piece is never counted twice.
#include "counter/new_order_state.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::counter {

// The chosen customer's running packages: empty without a customer, else the provider's value.
std::vector<customers::CustomerPackageView> currentCustomerPackages(const NewOrderScreenState& state,
                                                                    const CounterInputs& inputs);

// The running packages, then the preview of a package being sold, without the unticked ones.
std::vector<customers::CustomerPackageView> usablePackages(const NewOrderScreenState& state,
                                                           const CounterInputs& inputs);

// Pieces of one line taken from one package; `package` is its index in the packages list.
struct PackageTake {
    std::size_t package = 0;
    std::int64_t pieces = 0;
    friend bool operator==(const PackageTake&, const PackageTake&) = default;
};
// What one line takes, in the order the packages were used; empty when nothing covers it.
using PackageAllocation = std::vector<PackageTake>;

// One allocation per line, in line order. Lines with a kind or a weight take nothing; a package
// that is not active (by its own balance), or is limited to other services, is skipped.
std::vector<PackageAllocation> allocatePackagePieces(const std::vector<orders::DraftLine>& lines,
                                                     const std::vector<customers::CustomerPackageView>& packages,
                                                     const Clock& clock);

// Each line split into its covered parts (one per package, costing only the express surcharge
// and naming the package) and then its charged rest. A line of 0 pieces gives nothing.
std::vector<orders::DraftLine> applyPackagesToLines(const std::vector<orders::DraftLine>& lines,
                                                    const std::vector<customers::CustomerPackageView>& packages,
                                                    const Clock& clock);

// The text under a line that tells what the packages did for it ("3 from Family (3 Feb) ·
// 1 charged (none left in Family (3 Feb))"); none when there is nothing to tell. `packages`
// are the usable packages the allocation was made over.
std::optional<std::string> packageCoverageText(const std::vector<customers::CustomerPackageView>& packages,
                                               const orders::DraftLine& line,
                                               const PackageAllocation& allocation, const Clock& clock);

} // namespace vp::counter
