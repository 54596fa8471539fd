/*
 * Deletes an item from the price list and prepares the warning shown for it. The read side finds
 * the packages that list the item and the customers who still have pieces of it, and the text
 * functions turn those results into paragraphs. The write side marks the item and its prices as
 * deleted, logs it, and takes the item out of the packages on sale, all in one transaction.
 * Packages that customers already hold are read but not changed, which is why the warning can
 * promise that their remaining pieces stay usable.
 */
#include "pricing/item_removal.h"

#include "customers/package_balance.h"
#include "customers/package_contents.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/prices.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace vp::pricing {
namespace {


bool anyEntryLists(const customers::PackageContents& contents, const std::string& id)
{
    for (const auto& entry : contents)
        if (entry.listsItem(id))
            return true;
    return false;
}

} // namespace

std::vector<db::Package> packagesContainingGarmentType(sql::Connection& c, const std::string& garmentTypeId)
{
    std::vector<db::Package> out;
    for (auto& p : c.select<db::Package>("WHERE deleted_at IS NULL ORDER BY sort ASC, price ASC, rowid ASC"))
        if (anyEntryLists(customers::parsePackageContents(p.contents), garmentTypeId))
            out.push_back(std::move(p));
    return out;
}

std::vector<GarmentTypeHolding> customersHoldingGarmentType(sql::Connection& c, const std::string& garmentTypeId)
{
    // instr with the id bound is only a quick filter: an id is never part of the SQL text, and
    // "%" or "_" in it match nothing but themselves. The contents decide below.
    const auto rows = c.select<db::CustomerPackage>(
        "WHERE closed_at IS NULL AND deleted_at IS NULL AND ends_at > ? AND instr(contents, ?) > 0 "
        "ORDER BY rowid ASC",
        {c.now().seconds(), garmentTypeId});
    // The map sorts by customer id, so this list separately keeps the order in which customers
    // were first met, oldest package row first.
    std::vector<std::string> order;
    std::map<std::string, std::int64_t> totals;
    for (const auto& row : rows) {
        // The query can't tell what is left or whether the id was matched inside a longer text, so
        // each row is loaded as a view and tested again.
        const auto view = customers::loadCustomerPackageView(c, row);
        if (view.hasEnded(c.clock()) || view.isUsedUp() || view.isClosed())
            continue;
        // Pieces are drawn from the first entry that names the item, so only its balance is
        // what the customer can still bring.
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < view.allowances.size(); ++i)
            if (view.allowances[i].listsItem(garmentTypeId)) {
                first = i;
                break;
            }
        // The balances are matched to the entries by position, so the index is checked against
        // their length before it is used. An entry with nothing left doesn't count as a holding.
        if (!first || *first >= view.left.size() || view.left[*first] < 1)
            continue;
        // Has to come before the addition below, because indexing the map creates the key and the
        // customer would then never be listed.
        if (!totals.contains(row.customerId))
            order.push_back(row.customerId);
        // A customer with several packages gets one sum: 3 pieces left in one and 2 in another are
        // reported as 5.
        totals[row.customerId] += view.left[*first];
    }
    std::vector<GarmentTypeHolding> out;
    for (const auto& customerId : order) {
        // A holding whose customer row can't be found keeps its pieces in the count, under a
        // general name.
        const auto customer = c.selectOne<db::Customer>("WHERE id = ?", {customerId});
        out.push_back({customer ? customer->name : std::string("Customer"), totals[customerId]});
    }
    return out;
}

std::int64_t totalPieces(const std::vector<GarmentTypeHolding>& holdings)
{
    std::int64_t total = 0;
    for (const auto& h : holdings)
        total += h.pieces;
    return total;
}

std::string deleteGarmentTypeTitle(const std::string& itemName) { return "Delete " + itemName + "?"; }

// The first and last paragraphs are fixed; the package and customer paragraphs appear only when
// their lists have something in them.
std::vector<std::string> deleteGarmentTypeParagraphs(const std::string& itemName,
                                                     const std::vector<db::Package>& packages,
                                                     const std::vector<GarmentTypeHolding>& holdings)
{
    std::vector<std::string> out;
    out.emplace_back("It leaves the price list and New order. Old orders and invoices keep it as they were.");
    if (!packages.empty()) {
        std::vector<std::string> names;
        for (const auto& p : packages)
            names.push_back(p.name);
        out.push_back("It is in " + shell::joinTexts(names, ", ") + ": packages sold from now on will not include it.");
    }
    if (!holdings.empty()) {
        const std::size_t n = holdings.size();
        std::vector<std::string> firstThree;
        // Names at most three customers, while the counts cover all of them. With five holdings
        // the text says 5 customers and their full total, lists three names and ends with an
        // ellipsis.
        for (std::size_t i = 0; i < n && i < 3; ++i)
            firstThree.push_back(holdings[i].customerName + ": " + std::to_string(holdings[i].pieces));
        out.push_back(std::to_string(n) + " customer" + (n == 1 ? "" : "s") + " still " + (n == 1 ? "has" : "have") +
                      " " + std::to_string(totalPieces(holdings)) + " " + itemName + " left in their packages (" +
                      shell::joinTexts(firstThree, ", ") + (n > 3 ? ", …" : "") +
                      "). They can still use them: it stays on New order for them only, until their packages end.");
    }
    out.emplace_back(
        "To bring it back later, add it again. To put it away for a while instead, use \"Hide from new orders\".");
    return out;
}

std::string deleteGarmentTypeBody(const std::string& itemName, const std::vector<db::Package>& packages,
                                  const std::vector<GarmentTypeHolding>& holdings)
{
    return shell::joinTexts(deleteGarmentTypeParagraphs(itemName, packages, holdings), "\n\n");
}

std::string garmentTypeDeletedMessage(const std::string& itemName) { return itemName + " deleted"; }

// Returns true when this call deleted the item and false when it was already deleted, in which
// case nothing is written or logged. An unknown id throws.
bool writeGarmentTypeDeletion(sql::Connection& c, const std::string& garmentTypeId,
                              const std::optional<std::string>& userId)
{
    return c.transaction([&] {
        const auto item = c.selectOne<db::GarmentType>("WHERE id = ?", {garmentTypeId});
        if (!item)
            throw std::runtime_error("This item is no longer on this device.");
        if (item->deletedAt)
            return false;
        // One time is used for the item and its prices, so the rows of one deletion carry the same
        // stamp.
        const auto now = c.now();
        db::GarmentTypesCompanion gone;
        gone.deletedAt = std::optional<sql::DateTime>(now);
        gone.updatedAt = now;
        c.update(gone, "id = ?", {garmentTypeId});
        db::PricesCompanion pricesGone;
        pricesGone.deletedAt = std::optional<sql::DateTime>(now);
        pricesGone.updatedAt = now;
        // Prices deleted earlier are left out so that they keep their own deletion time.
        c.update(pricesGone, "garment_type_id = ? AND deleted_at IS NULL", {garmentTypeId});
        shell::logActivity(c, shell::action::kPrice, "Deleted " + item->name + " from the price list", std::nullopt,
                           userId);
        // Runs inside this transaction, so a failure while changing the packages also undoes the
        // deletion.
        takeOutOfPackages(c, {garmentTypeId}, userId);
        return true;
    });
}

std::optional<std::string> deleteGarmentType(sql::Connection& c, const std::string& garmentTypeId,
                                             const Actor& actor)
{
    // The write runs under the price list manager check, with the user it supplies recorded in the
    // log. Deleting an item that is already deleted ends the same way as a fresh deletion.
    return writeAsPriceListManager(c, actor, [&](const db::User& user) -> std::optional<std::string> {
        writeGarmentTypeDeletion(c, garmentTypeId, user.id);
        return std::nullopt;
    });
}

// Rewrites each package on sale that names one of the ids and logs one line per changed package.
// An empty set does nothing.
void takeOutOfPackages(sql::Connection& c, const std::set<std::string>& garmentTypeIds,
                       const std::optional<std::string>& userId)
{
    if (garmentTypeIds.empty())
        return;
    c.transaction([&] {
        std::map<std::string, std::string> names;
        // Looked up by id alone, because an item being deleted is already marked as such when this
        // runs and its name is still needed for the log.
        for (const auto& id : garmentTypeIds)
            if (const auto row = c.selectOne<db::GarmentType>("WHERE id = ?", {id}))
                names[id] = row->name;
        const auto now = c.now();
        for (const auto& package : c.select<db::Package>("WHERE deleted_at IS NULL ORDER BY sort ASC, price ASC, rowid ASC")) {
            const auto contents = customers::parsePackageContents(package.contents);
            std::vector<std::string> found; // in the order the entries name them
            for (const auto& entry : contents) {
                // An entry that covers any item names none in particular, so it gives no reason to
                // change the package.
                if (entry.any)
                    continue;
                for (const auto& id : entry.items)
                    if (garmentTypeIds.contains(id) && std::find(found.begin(), found.end(), id) == found.end())
                        found.push_back(id);
            }
            // Packages without the items keep their update time and get no log line.
            if (found.empty())
                continue;
            customers::PackageContents kept;
            for (const auto& entry : contents) {
                if (entry.any) {
                    kept.push_back(entry);
                    continue;
                }
                customers::PackageAllowance left;
                // The count belongs to the entry as a whole and is not reduced: 10 pieces of
                // shirts or trousers become 10 pieces of trousers once shirts are removed.
                left.count = entry.count;
                for (const auto& id : entry.items)
                    if (!garmentTypeIds.contains(id))
                        left.items.push_back(id);
                // An entry whose items were all removed is dropped, count included, as it would
                // have nothing left to be spent on.
                if (!left.items.empty())
                    kept.push_back(std::move(left));
            }
            db::PackagesCompanion set;
            set.contents = customers::encodePackageContents(kept);
            set.updatedAt = now;
            c.update(set, "id = ?", {package.id});
            std::vector<std::string> foundNames;
            for (const auto& id : found) {
                // An id without a row has no name to show, but it is still taken out of the
                // package and logged in general words.
                const auto it = names.find(id);
                foundNames.push_back(it == names.end() ? std::string("an item") : it->second);
            }
            shell::logActivity(c, shell::action::kPackage,
                               "Took " + shell::joinTexts(foundNames, ", ") + " out of package " + package.name +
                                   " (deleted from the price list)",
                               std::nullopt, userId);
        }
    });
}

} // namespace vp::pricing
