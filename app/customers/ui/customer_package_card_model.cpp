/*
 * Works out all the texts, numbers and flags of a package card from the package's view, its uses
 * and the garment type names, with no widgets involved. The package's state is computed once
 * against the given clock, and the tone, the ending, the starting expansion, the removed items
 * note and the cancel offer all follow from it. The table pairs each allowance with the remaining
 * count at the same index, then adds pickups and deliveries when the package includes them.
 */
#include "customers/ui/customer_package_card_model.h"

#include "counter/item_lines.h"
#include "shell/formatters.h"

#include <algorithm>
#include <limits>

namespace vp::customers::ui {

namespace {

std::string nameOr(const GarmentTypeNames& names, const std::string& id)
{
    const auto it = names.find(id);
    // An id without a name and one with an empty name are treated alike, so a text never has a gap
    // where the name should be.
    return it != names.end() && !it->second.empty() ? it->second : std::string("Item");
}

PackageStateTone toneOf(PackageState state)
{
    switch (state) {
    case PackageState::active: return PackageStateTone::primary;
    case PackageState::cancelled:
    case PackageState::replaced: return PackageStateTone::muted;
    case PackageState::ended:
    case PackageState::usedUp: return PackageStateTone::error;
    }
    return PackageStateTone::muted;
}

// included - left, held at the largest value: a package overdrawn past any sense must still
// show a number, never a wrapped one.
std::int64_t usedOf(std::int64_t included, std::int64_t left)
{
    std::int64_t used = 0;
    // With left below 0 the true difference is too large, as with included 10 and left at the
    // smallest value, so the largest value is returned. With left at 0 or more, overflow needs a
    // hugely negative included, and the smallest value is returned.
    if (__builtin_sub_overflow(included, left, &used))
        return left < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return used;
}

PackageTableRow countRow(std::string label, std::int64_t included, std::int64_t left)
{
    // Used is taken from the raw left, before left is raised to 0. Included 5 and left -2 give
    // used 7 and left 0; clamping first would give used 5 and hide the overdraft.
    return {std::move(label), included, usedOf(included, left), std::max<std::int64_t>(left, 0)};
}

// The removed or hidden items of listed entries that still have pieces left: what the counter
// no longer shows among the price list's items, though the package still pays for them.
std::string removedItemsNote(const CustomerPackageView& view, const GarmentTypeNames& names,
                             const GarmentTypeNames& statuses)
{
    std::vector<std::string> found;
    for (std::size_t i = 0; i < view.allowances.size(); ++i) {
        const auto& entry = view.allowances[i];
        // An entry marked `any` is passed over without looking at its items. One without a
        // matching count in view.left is passed over too, although the table shows such an entry
        // as untouched.
        if (entry.any || i >= view.left.size() || view.left[i] <= 0)
            continue;
        for (const auto& id : entry.items) {
            if (!statuses.count(id))
                continue;
            std::string name = nameOr(names, id);
            // Duplicates are judged by the shown name and not by id, so two nameless items give a
            // single "Item". The names keep the order in which they are first met.
            if (std::find(found.begin(), found.end(), name) == found.end())
                found.push_back(std::move(name));
        }
    }
    if (found.empty())
        return {};
    // The verb follows the number of distinct names: "Shirt is no longer…" for one, "Shirt, Gown
    // are no longer…" for two.
    return shell::joinTexts(found, ", ") + (found.size() == 1 ? " is" : " are") +
           " no longer on the price list. What is left here can still be used: on New order, look under \"" +
           counter::kFromPackagesOnly + "\".";
}

} // namespace

std::string packageItemName(const std::string& garmentTypeId, const GarmentTypeNames& names,
                            const GarmentTypeNames& statuses)
{
    const auto status = statuses.find(garmentTypeId);
    if (status == statuses.end())
        return nameOr(names, garmentTypeId);
    return nameOr(names, garmentTypeId) + " (" + status->second + ")";
}

CustomerPackageCardModel buildPackageCardModel(const CustomerPackageView& view, const std::vector<PackageUsage>& usage,
                                               const GarmentTypeNames& names, const GarmentTypeNames& statuses,
                                               bool canManage, const Clock& clock)
{
    CustomerPackageCardModel m;
    m.packageId = view.id;
    m.title = view.name;
    if (view.saleOrderNumber)
        m.title += " #" + *view.saleOrderNumber;
    m.title += " · bought " + shell::formatDate(view.startsAt, clock);

    // Asked for once and kept, so that the word, the tone and every choice below agree on the same
    // state.
    m.state = view.state(clock);
    m.stateWord = std::string(packageStateWord(m.state));
    m.stateTone = toneOf(m.state);
    m.price = " · " + shell::formatMoney(view.price);
    if (view.owedOnSale > 0)
        m.owed = " · " + shell::formatMoney(view.owedOnSale) + " owed";
    const std::string lastDay = shell::formatDate(view.lastDay(), clock);
    // Cancelled, replaced and used-up packages get no ending text, since neither wording is chosen
    // for them; the empty string makes the card leave the piece out.
    if (m.state == PackageState::active)
        m.ending = " · until " + lastDay;
    else if (m.state == PackageState::ended)
        m.ending = " · ended " + lastDay;
    m.startsExpanded = m.state == PackageState::active;

    // Answers just for items that have a status, with the status in brackets, and returns nullopt
    // for the others. It holds references to the caller's maps, which is fine as it isn't kept
    // beyond this function.
    const GarmentTypeNameLookup lookup = [&names, &statuses](const std::string& id) -> std::optional<std::string> {
        if (!statuses.count(id))
            return std::nullopt;
        return packageItemName(id, names, statuses);
    };
    for (std::size_t i = 0; i < view.allowances.size(); ++i) {
        const auto& entry = view.allowances[i];
        const std::int64_t included = entry.pieces();
        // When the view has no count for this entry, nothing counts as used: 10 included gives 0
        // used and 10 left. The check also keeps the index inside view.left.
        const std::int64_t left = i < view.left.size() ? view.left[i] : included;
        m.rows.push_back(countRow(entry.describe(names, lookup), included, left));
    }
    if (view.pickups > 0)
        m.rows.push_back(countRow("Pickups", view.pickups, view.pickupsLeft));
    if (view.deliveries > 0)
        m.rows.push_back(countRow("Deliveries", view.deliveries, view.deliveriesLeft));

    // The note says that what is left can still be used, so it is made for active packages alone.
    if (m.state == PackageState::active)
        m.removedItemsNote = removedItemsNote(view, names, statuses);
    // The link needs the order's number for its text and the order's id to open it; if either is
    // absent there is no link.
    if (view.row && view.row->orderId && view.saleOrderNumber)
        m.soldOn = PackageOrderLink{"Sold on #" + *view.saleOrderNumber, *view.row->orderId};
    for (const auto& use : usage)
        m.usedOn.push_back(
            {"#" + use.orderNumber + " (" + shell::formatDate(use.receivedAt, clock) + "): " + use.text, use.orderId});
    m.offersCancel = m.state == PackageState::active && canManage;
    m.label = view.label(clock);
    return m;
}

} // namespace vp::customers::ui
