/*
 * Works out what remains of a sold package by charging the order lines that draw on it against its
 * contents, then turns the result into a state and into texts. loadCustomerPackageView is the
 * centre: it sums the lines by kind and garment type, parses the stored contents, passes both to
 * chargePackageUses and copies the outcome into a view. The view's methods and the packageState
 * functions read that view without touching the database, taking the current time from the clock
 * they are given. The balance and the usage list share one filter for lines, so both count the
 * same ones.
 */
#include "customers/package_balance.h"

#include "database/tables/orders.h"
#include "shell/formatters.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace vp::customers {

namespace {

constexpr std::string_view kPickup = "pickup";
constexpr std::string_view kDelivery = "delivery";
constexpr std::string_view kPackageLine = "package";
constexpr std::string_view kCancelled = "cancelled";

// Counts come from other devices and old versions; a sum past the range holds at its end
// instead of wrapping into a large balance.
std::int64_t minusHeld(std::int64_t a, std::int64_t b)
{
    // A subtraction can leave the range at the low end only when b is positive and at the high end
    // only when b is negative, so the sign of b alone tells which limit to hold at.
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return out;
}

std::string pickupsText(std::int64_t n) { return std::to_string(n) + " pickup" + (n == 1 ? "" : "s"); }
std::string deliveriesText(std::int64_t n) { return std::to_string(n) + " deliver" + (n == 1 ? "y" : "ies"); }

// Keeps a null column apart from an empty text. The difference counts for the garment type: a null
// one is covered by no entry, while an empty text would be looked up as an id.
std::optional<std::string> optionalText(const sql::ResultRow& row, std::size_t i)
{
    if (sql::isNull(row.at(i)))
        return std::nullopt;
    return row.text(i);
}

// The lines that count as drawing on a package: live lines of live orders that are not
// cancelled, without the line that sold it.
constexpr std::string_view kUsedLines =
    " FROM order_items i JOIN orders o ON o.id = i.order_id"
    " WHERE i.customer_package_id = ? AND i.deleted_at IS NULL AND o.deleted_at IS NULL"
    " AND o.status <> ? AND (i.kind IS NULL OR i.kind <> ?)";

// The values follow the order of the question marks in kUsedLines: package id, cancelled status,
// package kind. A query that appends kUsedLines must put no placeholder of its own before it, or
// these shift. The filter tests for a null kind separately because in SQL a null compared with <>
// is not true, and the clothes lines, which have no kind, would drop out.
sql::SqlArgs usedLineArgs(const std::string& packageId)
{
    return {packageId, std::string(kCancelled), std::string(kPackageLine)};
}

} // namespace

std::string_view packageStateName(PackageState state)
{
    switch (state) {
    case PackageState::active: return "PackageState.active";
    case PackageState::usedUp: return "PackageState.usedUp";
    case PackageState::ended: return "PackageState.ended";
    case PackageState::cancelled: return "PackageState.cancelled";
    case PackageState::replaced: return "PackageState.replaced";
    }
    // Reached only by a value outside the enum, such as one made by a cast; each named state has
    // returned above.
    return "PackageState.active";
}

std::string_view packageStateWord(PackageState state)
{
    switch (state) {
    case PackageState::active: return "Active";
    case PackageState::usedUp: return "Used up";
    case PackageState::ended: return "Ended";
    case PackageState::cancelled: return "Cancelled";
    case PackageState::replaced: return "Replaced";
    }
    return "Active";
}

PackageBalance chargePackageUses(const PackageContents& contents, std::int64_t pickups, std::int64_t deliveries,
                                 std::vector<PackageUse> uses)
{
    // An empty optional sorts before one with a value, so clothes come first and pickups and
    // deliveries after them. Groups with equal keys stay in the order they were passed, though the
    // grouped query in loadCustomerPackageView yields no such pairs.
    std::stable_sort(uses.begin(), uses.end(), [](const PackageUse& a, const PackageUse& b) {
        return std::tie(a.kind, a.garmentTypeId) < std::tie(b.kind, b.garmentTypeId);
    });

    PackageBalance balance;
    balance.left.reserve(contents.size());
    for (const auto& entry : contents)
        balance.left.push_back(entry.pieces());
    balance.pickupsLeft = pickups;
    balance.deliveriesLeft = deliveries;

    for (const auto& use : uses) {
        if (use.kind == kPickup) {
            balance.pickupsLeft = minusHeld(balance.pickupsLeft, use.qty);
            continue;
        }
        if (use.kind == kDelivery) {
            balance.deliveriesLeft = minusHeld(balance.deliveriesLeft, use.qty);
            continue;
        }
        // Every other kind is charged by its garment type, whatever the kind says. When no entry
        // covers that type the list is empty, the loop below does not run and the group changes
        // nothing in the balance.
        const auto indexes = coveringAllowances(contents, use.garmentTypeId);
        std::int64_t toPlace = use.qty;
        for (std::size_t k = 0; k < indexes.size(); ++k) {
            std::int64_t& left = balance.left[indexes[k]];
            // With 3 left on a shirt entry and 5 on an any-item entry after it, 4 shirts leave 0
            // and 4, while 10 shirts leave 0 and -2: the shortfall shows on the last entry instead
            // of being lost.
            if (k + 1 == indexes.size()) {
                left = minusHeld(left, toPlace);
                break;
            }
            // The inner maximum keeps an entry already below 0 from giving anything. The outer one
            // does the same for a negative quantity, which passes whole to the last entry and
            // raises it there.
            const std::int64_t taken = std::max<std::int64_t>(std::min(toPlace, std::max<std::int64_t>(left, 0)), 0);
            left -= taken;
            toPlace -= taken;
        }
    }
    return balance;
}

// The end is exclusive: at exactly endsAt the package has already ended.
bool CustomerPackageView::hasEnded(const Clock& clock) const { return endsAt.ms <= clock.nowMs(); }

// Entries overdrawn below 0 count as used up like those at 0, and one entry, pickup or delivery
// above 0 is enough to answer no. A package without entries depends on its pickups and deliveries
// alone, since all_of is true for an empty list.
bool CustomerPackageView::isUsedUp() const
{
    return std::all_of(left.begin(), left.end(), [](std::int64_t n) { return n < 1; }) && pickupsLeft < 1 &&
           deliveriesLeft < 1;
}

// A package being sold has no row yet and therefore counts as open.
bool CustomerPackageView::isClosed() const { return row && row->closedAt.has_value(); }

bool CustomerPackageView::isActive(const Clock& clock) const
{
    return !hasEnded(clock) && !isUsedUp() && !isClosed();
}

// The order of the tests decides what is shown when several hold: a cancelled package past its end
// reads as cancelled, and one that ended with everything used reads as ended. The last return is
// reached under the same conditions as isActive, so the two must change together.
PackageState CustomerPackageView::state(const Clock& clock) const
{
    if (isClosed())
        return replaced ? PackageState::replaced : PackageState::cancelled;
    if (hasEnded(clock))
        return PackageState::ended;
    if (isUsedUp())
        return PackageState::usedUp;
    return PackageState::active;
}

std::string CustomerPackageView::label(const Clock& clock) const
{
    return formatPackageLabel(name, saleOrderNumber, shell::formatDate(startsAt, clock));
}

std::string CustomerPackageView::boughtLabel(const Clock& clock) const
{
    return formatPackageLabel(name, saleOrderNumber, "bought " + shell::formatDate(startsAt, clock));
}

std::string CustomerPackageView::leftSummary(const GarmentTypeNames& names) const
{
    std::vector<std::string> parts;
    // left runs parallel to allowances; stopping at the shorter of the two keeps a view whose
    // lists differ in length from being read past its end.
    for (std::size_t i = 0; i < allowances.size() && i < left.size(); ++i) {
        if (left[i] <= 0)
            continue;
        const auto& entry = allowances[i];
        std::string what;
        if (entry.any) {
            what = "pieces of any item";
        } else if (entry.items.size() == 1) {
            const auto it = names.find(entry.items.front());
            // A type missing from the names still has its count shown, as in "3 items", rather
            // than being left out of the summary.
            what = it == names.end() ? "items" : it->second;
        } else {
            what = "pieces";
        }
        parts.push_back(std::to_string(left[i]) + " " + what);
    }
    if (pickupsLeft > 0)
        parts.push_back(pickupsText(pickupsLeft));
    if (deliveriesLeft > 0)
        parts.push_back(deliveriesText(deliveriesLeft));
    return shell::joinTexts(parts, ", ");
}

// An end at local midnight at the start of 4 Feb gives 3 Feb, the last day on which the package
// still works.
sql::DateTime packageLastDay(sql::DateTime endsAt)
{
    // A calendar day back in local time, so a change of daylight saving cannot land on the
    // same day as the end.
    return sql::DateTime::fromMs(QDateTime::fromMSecsSinceEpoch(endsAt.ms).addDays(-1).toMSecsSinceEpoch());
}

sql::DateTime CustomerPackageView::lastDay() const
{
    return packageLastDay(endsAt);
}

std::string formatPackageLabel(const std::string& name, const std::optional<std::string>& number,
                               const std::string& when)
{
    if (!number)
        return name + " (" + when + ")";
    return name + " #" + *number + " (" + when + ")";
}

std::string packageStateText(const CustomerPackageView& view, const GarmentTypeNames& names, const Clock& clock)
{
    const std::string lastDay = shell::formatDate(view.lastDay(), clock);
    switch (view.state(clock)) {
    case PackageState::replaced: return "Replaced";
    case PackageState::cancelled: return "Cancelled";
    case PackageState::ended: return "Ended " + lastDay;
    case PackageState::usedUp: return "Left: nothing (all used)";
    // Active leaves the switch for the return below. That state means something above 0 is left,
    // so the summary there has text.
    case PackageState::active: break;
    }
    return "Left: " + view.leftSummary(names) + " · until " + lastDay;
}

std::string packageStateLine(const CustomerPackageView& view, const GarmentTypeNames& names, const Clock& clock)
{
    const std::string head = view.boughtLabel(clock);
    const std::string lastDay = shell::formatDate(view.lastDay(), clock);
    switch (view.state(clock)) {
    case PackageState::replaced: return head + ": replaced by a newer package";
    case PackageState::cancelled: return head + ": cancelled";
    case PackageState::usedUp: return head + ": all used";
    case PackageState::ended: {
        // Ended is decided before used up, so a package with nothing left can arrive here too; its
        // summary is empty and the bracket is dropped.
        const std::string unused = view.leftSummary(names);
        return head + ": ended " + lastDay + (unused.empty() ? "" : " (" + unused + " unused)");
    }
    case PackageState::active: break;
    }
    return head + ": " + view.leftSummary(names) + " left · until " + lastDay;
}

CustomerPackageView loadCustomerPackageView(sql::Connection& c, const db::CustomerPackage& row)
{
    // One row per kind and garment type is enough, because chargePackageUses needs the totals and
    // not the single lines.
    std::vector<PackageUse> uses;
    for (const auto& r : c.query("SELECT i.kind, i.garment_type_id, SUM(i.qty)" + std::string(kUsedLines) +
                                     " GROUP BY i.kind, i.garment_type_id ORDER BY i.kind, i.garment_type_id",
                                 usedLineArgs(row.id)))
        uses.push_back(PackageUse{optionalText(r, 0), optionalText(r, 1), r.integer(2)});

    CustomerPackageView view;
    view.startsAt = row.startsAt;
    view.pickups = row.pickups;
    view.deliveries = row.deliveries;
    view.id = row.id;
    view.name = row.name;
    view.price = row.price;
    view.endsAt = row.endsAt;
    view.allowances = parsePackageContents(row.contents);
    view.services = parseStringList(row.services);

    // Charged against the allowances already placed in the view, so that each index of left refers
    // to the same entry there.
    PackageBalance balance = chargePackageUses(view.allowances, row.pickups, row.deliveries, std::move(uses));
    view.left = std::move(balance.left);
    view.pickupsLeft = balance.pickupsLeft;
    view.deliveriesLeft = balance.deliveriesLeft;

    if (row.orderId) {
        // The order is looked up by id alone. A missing one leaves the number empty and the debt
        // at 0; a cancelled one still gives its number but no debt.
        if (auto order = c.selectOne<db::Order>("WHERE id = ?", {*row.orderId})) {
            view.saleOrderNumber = order->number;
            // An overpaid order owes 0 rather than a negative sum: a total of 50 with 80 paid
            // gives 0.
            if (order->status != kCancelled)
                view.owedOnSale = std::max<std::int64_t>(minusHeld(order->total, order->paid), 0);
        }
    }

    // Two devices may each have sold a package that replaces this one; asking whether any of
    // them still stands keeps the answer the same on both.
    if (row.closedAt) {
        view.replaced = !c.query("SELECT 1 FROM customer_packages WHERE replaces_id = ? AND closed_at IS NULL LIMIT 1",
                                 {row.id})
                             .empty();
    }
    // isClosed reads closedAt from this copy; without it a closed package would be judged by its
    // end and balance alone.
    view.row = row;
    return view;
}

std::vector<CustomerPackageView> loadCustomerPackageViews(sql::Connection& c, const std::string& customerId)
{
    std::vector<CustomerPackageView> views;
    for (const auto& row : c.select<db::CustomerPackage>(
             "WHERE customer_id = ? AND deleted_at IS NULL ORDER BY starts_at DESC, id DESC", {customerId}))
        views.push_back(loadCustomerPackageView(c, row));
    return views;
}

std::vector<CustomerPackageView> activeCustomerPackages(sql::Connection& c, const std::string& customerId)
{
    auto views = loadCustomerPackageViews(c, customerId);
    std::vector<CustomerPackageView> active;
    // The views come newest first, so walking them backwards gives oldest first, with ties by
    // ascending id. Each kept view is moved out, which is fine because the list is dropped
    // afterwards.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (it->isActive(c.clock()))
            active.push_back(std::move(*it));
    return active;
}

std::vector<PackageUsage> loadPackageUsage(sql::Connection& c, const std::string& customerPackageId)
{
    // Grouping by item name adds up lines of one item within an order. The smallest order rowid
    // separates orders received at the same second, and the smallest line rowid puts the items in
    // the order they were first written.
    const auto rows = c.query(
        "SELECT o.id, o.number, o.received_at, i.kind, i.item_name, SUM(i.qty)" + std::string(kUsedLines) +
            " GROUP BY o.id, i.kind, i.item_name ORDER BY o.received_at, MIN(o.rowid), MIN(i.rowid)",
        usedLineArgs(customerPackageId));

    std::vector<PackageUsage> usage;
    std::vector<std::vector<std::string>> parts;
    std::map<std::string, std::size_t> indexOfOrder;
    for (const auto& r : rows) {
        const std::string orderId = r.text(0);
        // The size is taken before the new element is added, so it is the index that element will
        // get. usage and parts grow together, and one index serves both.
        auto [it, isNew] = indexOfOrder.try_emplace(orderId, usage.size());
        if (isNew) {
            usage.push_back(PackageUsage{sql::DateTime::fromSeconds(r.integer(2)), r.text(1), orderId, {}});
            parts.emplace_back();
        }
        const auto kind = optionalText(r, 3);
        const std::int64_t n = r.integer(5);
        // A null kind compares unequal to both words and falls to the last branch, where the
        // stored item name is used. An order with 3 shirts and a pickup collects "3 Shirt" and "1
        // pickup".
        if (kind == kPickup)
            parts[it->second].push_back(pickupsText(n));
        else if (kind == kDelivery)
            parts[it->second].push_back(deliveriesText(n));
        else
            parts[it->second].push_back(std::to_string(n) + " " + r.text(4));
    }
    for (std::size_t i = 0; i < usage.size(); ++i)
        usage[i].text = shell::joinTexts(parts[i], ", ");
    return usage;
}

} // namespace vp::customers
