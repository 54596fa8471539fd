/*
 * Decides which customer packages pay for which pieces and shows the result as split lines and as
 * text. usablePackages settles the list and its order, allocatePackagePieces serves the lines
 * greedily against that list, and applyPackagesToLines and packageCoverageText turn the takes into
 * lines and words. A take names its package only by index, so the list must be the same, in the
 * same order, from allocation to use. State and packages are only read; what is left is counted
 * down in a pool local to one call.
 */
#include "counter/package_allocation.h"

#include "counter/counter_lines.h"
#include "shell/formatters.h"

#include <algorithm>

namespace vp::counter {

std::vector<customers::CustomerPackageView> currentCustomerPackages(const NewOrderScreenState& state,
                                                                    const CounterInputs& inputs)
{
    if (!state.customer)
        return {};
    return inputs.customerPackages;
}

std::vector<customers::CustomerPackageView> usablePackages(const NewOrderScreenState& state,
                                                           const CounterInputs& inputs)
{
    std::vector<customers::CustomerPackageView> out;
    // The preview of a sale goes through the same test by id as the running packages, so unticking
    // works alike for both.
    const auto keep = [&](const customers::CustomerPackageView& p) { return !state.skipPackages.count(p.id); };
    if (state.customer) {
        out.reserve(inputs.customerPackages.size() + 1);
        for (const auto& package : inputs.customerPackages)
            if (keep(package))
                out.push_back(package);
    }
    // A package sold now is drawn on after every package the customer already has.
    if (auto sale = currentPackageSale(state, inputs); sale && keep(sale->preview))
        out.push_back(std::move(sale->preview));
    return out;
}

namespace {

// An empty list of services means the package has no limit. A limited package needs a service on
// the line, so a line without one is refused.
bool servesLine(const customers::CustomerPackageView& package, const orders::DraftLine& line)
{
    if (package.services.empty())
        return true;
    return line.serviceId &&
           std::find(package.services.begin(), package.services.end(), *line.serviceId) != package.services.end();
}

} // namespace

std::vector<PackageAllocation> allocatePackagePieces(const std::vector<orders::DraftLine>& lines,
                                                     const std::vector<customers::CustomerPackageView>& packages,
                                                     const Clock& clock)
{
    // A working copy of what is left, indexed by package and then by allowance. Lines draw it down
    // in turn, so an earlier line can use pieces that a later one would also have been entitled
    // to.
    std::vector<std::vector<std::int64_t>> pool;
    std::vector<bool> active;
    pool.reserve(packages.size());
    active.reserve(packages.size());
    for (const auto& package : packages) {
        pool.push_back(package.left);
        // Gives every allowance an entry: one missing from `left` counts as used up, and
        // pool[p][a] stays in range.
        pool.back().resize(package.allowances.size(), 0);
        active.push_back(package.isActive(clock));
    }

    std::vector<PackageAllocation> out(lines.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const orders::DraftLine& line = lines[l];
        // The line keeps its empty allocation, so out[l] still belongs to lines[l].
        if (line.kind || line.weightKg)
            continue;
        // A negative quantity counts as 0 and takes nothing.
        std::int64_t remaining = std::max<std::int64_t>(line.qty, 0);
        // A line of 5 pieces with 3 left in package 0 and 4 in package 1 takes {0, 3} and {1, 2};
        // 2 pieces of package 1 remain for later lines.
        for (std::size_t p = 0; p < packages.size() && remaining > 0; ++p) {
            const auto& package = packages[p];
            if (!active[p] || !servesLine(package, line))
                continue;
            std::int64_t taken = 0;
            for (const std::size_t a : customers::coveringAllowances(package.allowances, line.garmentTypeId)) {
                // Several allowances of one package can cover the same garment type. With 5 pieces
                // wanted and 2 and 4 left, this takes 2 and then 3. An allowance at 0 or below
                // gives nothing.
                const std::int64_t take = std::min(remaining - taken, pool[p][a]);
                if (take > 0) {
                    pool[p][a] -= take;
                    taken += take;
                }
            }
            // The allowances of a package are summed into one take, and takes of 0 pieces are
            // never recorded.
            if (taken > 0) {
                out[l].push_back(PackageTake{p, taken});
                remaining -= taken;
            }
        }
    }
    return out;
}

std::vector<orders::DraftLine> applyPackagesToLines(const std::vector<orders::DraftLine>& lines,
                                                    const std::vector<customers::CustomerPackageView>& packages,
                                                    const Clock& clock)
{
    const auto allocations = allocatePackagePieces(lines, packages, clock);
    std::vector<orders::DraftLine> out;
    out.reserve(lines.size() + packages.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const orders::DraftLine& line = lines[l];
        std::int64_t covered = 0;
        for (const PackageTake& take : allocations[l]) {
            // Starts as a copy, so whatever is not set below stays as on the line. At a unitPrice
            // of 700 and a basePrice of 500 the part costs 200 a piece; without a basePrice it
            // costs 0.
            orders::DraftLine part = line;
            part.qty = take.pieces;
            // A covered piece costs only its express surcharge: nothing at normal speed.
            part.unitPrice = orders::subtractMoney(line.unitPrice, line.basePrice.value_or(line.unitPrice));
            part.customerPackageId = packages[take.package].id;
            out.push_back(std::move(part));
            covered += take.pieces;
        }
        // Of 5 pieces with 3 covered, 2 follow here at the line's own price.
        if (line.qty > covered) {
            orders::DraftLine rest = line;
            rest.qty = line.qty - covered;
            out.push_back(std::move(rest));
        }
    }
    return out;
}

std::optional<std::string> packageCoverageText(const std::vector<customers::CustomerPackageView>& packages,
                                               const orders::DraftLine& line, const PackageAllocation& allocation,
                                               const Clock& clock)
{
    if (line.kind || line.weightKg)
        return std::nullopt;
    std::int64_t covered = 0;
    std::vector<std::string> parts;
    for (const PackageTake& take : allocation) {
        covered += take.pieces;
        parts.push_back(std::to_string(take.pieces) + " from " + packages.at(take.package).label(clock));
    }
    // Everything is covered, so no reason for a charge is needed. No parts at this point means a
    // line of 0 pieces, which gets no text.
    if (covered >= line.qty)
        return parts.empty() ? std::nullopt : std::optional<std::string>(shell::joinTexts(parts, " · "));

    // The service is left out of this search on purpose of the text below: a package that has the
    // garment type but not the service can then be named as the reason.
    const auto covering = std::find_if(packages.begin(), packages.end(), [&](const auto& package) {
        return !customers::coveringAllowances(package.allowances, line.garmentTypeId).empty();
    });
    const std::int64_t charged = line.qty - covered;
    if (covering != packages.end()) {
        std::string reason = servesLine(*covering, line)
                                 ? "none left in " + covering->label(clock)
                                 : covering->label(clock) + " doesn't cover " + line.serviceName;
        // When nothing was covered the reason stands alone, without the number charged.
        if (covered > 0)
            reason = std::to_string(charged) + " charged (" + reason + ")";
        parts.push_back(std::move(reason));
        return shell::joinTexts(parts, " · ");
    }
    if (covered == 0)
        return std::nullopt;
    parts.push_back(std::to_string(charged) + " charged");
    return shell::joinTexts(parts, " · ");
}

} // namespace vp::counter
