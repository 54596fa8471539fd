/*
 * Reads an order from the database into one OrderDetails value and words its lines and packages
 * for display. The id overload of loadOrderDetails fetches the joined order and customer row and
 * passes it to the row overload, which reads lines, payments, creator name and packages over the
 * same connection. The label functions run no queries: they look packages up in the maps that the
 * load filled, so they need the OrderDetails that the line came from. Line amounts are computed
 * from price, qty and weight each time they are asked for.
 */
#include "orders/order_details.h"

#include "customers/package_contents.h"
#include "shell/formatters.h"


#include <cmath>
#include <limits>
#include <set>
#include <tuple>

namespace vp::orders {

namespace {

// The first three are values of an order line's kind, the last is an order status. A clothes line
// has no kind at all.
constexpr std::string_view kPackageLine = "package";
constexpr std::string_view kPickup = "pickup";
constexpr std::string_view kDelivery = "delivery";
constexpr std::string_view kCancelled = "cancelled";

// Builds the inside of an SQL IN list: 3 gives "?, ?, ?", 0 gives an empty string.
std::string placeholders(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

// What one line took from a package, for the "Used on this order" text; empty for the line that
// sold it.
std::string useText(const db::OrderItem& line)
{
    // A clothes line reads like "3 Shirt", a pickup line like "1 pickup".
    const std::string qty = std::to_string(line.qty);
    if (!line.kind)
        return qty + " " + line.itemName;
    if (*line.kind == kPickup)
        return qty + " pickup";
    if (*line.kind == kDelivery)
        return qty + " delivery";
    return {};
}

} // namespace

// Overflow is held at the end of the 64-bit range instead of wrapping, and a NaN product counts as
// 0. With a weight, a price of 333 and 1.5 kg give 499.5, which rounds to 500; a price of -333
// gives -500.
std::int64_t lineAmount(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (weightKg) {
        const double amount = std::round(static_cast<double>(unitPrice) * *weightKg);
        if (std::isnan(amount))
            return 0;
        // Weights come from scales and other devices; a product past the range holds at its end.
        if (amount >= static_cast<double>(kMax))
            return kMax;
        if (amount <= static_cast<double>(kMin))
            return kMin;
        // The cast is defined only for values that fit. kMax as a double rounds up to 2^63, one
        // past the largest integer, so the >= test above has already caught that value too.
        return static_cast<std::int64_t>(amount);
    }
    std::int64_t out = 0;
    // An overflowing product has no zero factor, so the signs alone tell which end it passed: 5e18
    // times 2 gives kMax, -5e18 times 2 gives kMin.
    if (__builtin_mul_overflow(unitPrice, qty, &out))
        return (unitPrice < 0) != (qty < 0) ? kMin : kMax;
    return out;
}

std::int64_t itemAmount(const db::OrderItem& item) { return lineAmount(item.unitPrice, item.qty, item.weightKg); }

bool isCoveredByPackage(const db::OrderItem& item)
{
    // An absent kind compares unequal to "package", so clothes lines can be covered. The line that
    // sells a package carries its id as well, and is kept out even when its price is 0.
    return item.customerPackageId.has_value() && item.kind != kPackageLine && itemAmount(item) == 0;
}

// Gives none both for a line without a package id and for an id whose row the load did not find. A
// package with an unknown sale number still gets a label, just without the number.
std::optional<std::string> packageSourceLabel(const OrderDetails& details, const db::OrderItem& line,
                                              const Clock& clock)
{
    if (!line.customerPackageId)
        return std::nullopt;
    const auto it = details.customerPackages.find(*line.customerPackageId);
    if (it == details.customerPackages.end())
        return std::nullopt;
    const auto number = details.packageSaleNumbers.find(it->first);
    return customers::formatPackageLabel(
        it->second.name, number == details.packageSaleNumbers.end() ? std::nullopt : std::optional(number->second),
        shell::formatDate(it->second.startsAt, clock));
}

std::string extraLineLabel(const OrderDetails& details, const db::OrderItem& line, const Clock& clock)
{
    if (line.kind == kPackageLine) {
        if (!line.customerPackageId)
            return line.itemName;
        const auto it = details.customerPackages.find(*line.customerPackageId);
        if (it == details.customerPackages.end())
            return line.itemName;
        // The end date goes through packageLastDay first, so the label names the last day of the
        // package and not the raw endsAt.
        return line.itemName + " · " + shell::formatDate(it->second.startsAt, clock) + " – " +
               shell::formatDate(customers::packageLastDay(it->second.endsAt), clock);
    }
    // Whatever is not a pickup reads as "Delivery", so this expects a line from extraLines and not
    // a clothes line.
    const std::string word = line.kind == kPickup ? "Pickup" : "Delivery";
    if (!line.customerPackageId)
        return word;
    // If the package row was not found, the label falls back to "Delivery · from package".
    return word + " · from " + packageSourceLabel(details, line, clock).value_or("package");
}

std::vector<OrderWithCustomer> selectOrdersWithCustomers(sql::Connection& c, const std::string& tail,
                                                         const sql::SqlArgs& args)
{
    // The tail becomes part of the SQL text as it stands, so values belong in args, one for each
    // "?" in the tail and in the same order.
    const auto rows = c.selectJoined<db::Order, db::Customer>(
        "FROM orders JOIN customers ON customers.id = orders.customer_id " + tail, args);
    std::vector<OrderWithCustomer> out;
    out.reserve(rows.size());
    for (const auto& [order, customer] : rows)
        if (order && customer)
            out.push_back({*order, *customer});
    return out;
}

std::optional<OrderWithCustomer> selectOrderWithCustomer(sql::Connection& c, const std::string& orderId)
{
    auto rows = selectOrdersWithCustomers(c, "WHERE orders.id = ? LIMIT 1", {orderId});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<OrderDetails> loadOrderDetails(sql::Connection& c, const std::string& orderId)
{
    return loadOrderDetails(c, selectOrderWithCustomer(c, orderId));
}

std::optional<OrderDetails> loadOrderDetails(sql::Connection& c, const std::optional<OrderWithCustomer>& row)
{
    if (!row)
        return std::nullopt;
    const Clock& clock = c.clock();
    OrderDetails details;
    details.order = row->order;
    details.customer = row->customer;
    const std::string& orderId = row->order.id;

    // Every line of a new order is written in the same second: the row number keeps them in
    // the order they were entered.
    const auto lines =
        c.select<db::OrderItem>("WHERE order_id = ? AND deleted_at IS NULL ORDER BY created_at, rowid", {orderId});
    details.payments = c.select<db::Payment>("WHERE order_id = ? ORDER BY created_at, rowid", {orderId});

    if (row->order.createdBy) {
        // Only the name: the rest of a user's row is none of an order's business.
        const auto users = c.query("SELECT name FROM users WHERE id = ?", {*row->order.createdBy});
        // A creator whose row is gone leaves creatorName empty; the order still loads.
        if (!users.empty())
            details.creatorName = users.front().text(0);
    }

    // A set, because several lines can draw on one package: two shirts and a pickup from the same
    // package give one id, so one row and one round of texts below.
    std::set<std::string> used;
    for (const auto& line : lines)
        if (line.customerPackageId)
            used.insert(*line.customerPackageId);

    std::vector<db::CustomerPackage> usedRows;
    if (!used.empty()) {
        sql::SqlArgs args;
        for (const auto& id : used)
            args.push_back(id);
        // The number of "?" marks and of arguments must agree; both come from the set.
        usedRows = c.select<db::CustomerPackage>(
            "WHERE id IN (" + placeholders(used.size()) + ") ORDER BY created_at, rowid", args);
    }

    // Active packages of the customer that this order does not touch, listed as unused. A
    // cancelled order lists none of them, but still shows the packages its own lines refer to.
    std::vector<customers::CustomerPackageView> others;
    if (row->order.status != kCancelled) {
        for (auto& view : customers::activeCustomerPackages(c, row->order.customerId))
            if (!used.count(view.id))
                others.push_back(std::move(view));
    }

    // Garment names are needed only to word package contents, so an order with no package to show
    // skips this query.
    if (!usedRows.empty() || !others.empty()) {
        customers::GarmentTypeNames names;
        for (const auto& r : c.query("SELECT id, name FROM garment_types"))
            names[r.text(0)] = r.text(1);

        for (const auto& pkg : usedRows) {
            const auto view = customers::loadCustomerPackageView(c, pkg);
            if (view.saleOrderNumber)
                details.packageSaleNumbers[pkg.id] = *view.saleOrderNumber;

            // These point into lines, which is const and outlives the loop, so they stay valid.
            std::vector<const db::OrderItem*> fromIt;
            bool soldHere = false;
            // Stays true when the sale is the only line tied to the package. The two flags are
            // independent: a package sold here with a pickup drawn from it on the same order gets
            // both the "Sold here" text and the "Used on this order" text.
            bool onlySold = true;
            for (const auto& line : lines) {
                if (line.customerPackageId != pkg.id)
                    continue;
                fromIt.push_back(&line);
                if (line.kind == kPackageLine)
                    soldHere = true;
                else
                    onlySold = false;
            }

            if (soldHere) {
                std::string text = "Sold here: " + pkg.name;
                if (view.saleOrderNumber)
                    text += " #" + *view.saleOrderNumber;
                text += ", " + shell::formatDate(pkg.startsAt, clock) + " – " +
                        shell::formatDate(view.lastDay(), clock) + ": " +
                        customers::describePackageContents(view.allowances, names, pkg.pickups, pkg.deliveries);
                details.packageLines.push_back(std::move(text));
            }
            if (onlySold)
                continue;

            std::vector<std::string> uses;
            // The sale line gives an empty use text and is dropped here, otherwise the joined list
            // would hold a stray comma.
            for (const auto* line : fromIt)
                if (auto use = useText(*line); !use.empty())
                    uses.push_back(std::move(use));
            details.packageLines.push_back(view.boughtLabel(clock) + "\nUsed on this order: " + shell::joinTexts(uses, ", ") +
                                           "\n" + customers::packageStateText(view, names, clock));
        }

        for (const auto& view : others)
            details.packageLines.push_back(view.boughtLabel(clock) + "\nUsed on this order: none\n" +
                                           customers::packageStateText(view, names, clock));
    }

    // A line with any kind is an extra line; one without is clothes. Pushing in query order keeps
    // the entry order within both lists.
    for (const auto& line : lines)
        (line.kind ? details.extraLines : details.items).push_back(line);
    // Has to come after the texts are built, because moving the rows out leaves usedRows without
    // usable contents. The id is copied first so that the map key does not depend on the row being
    // moved.
    for (auto& pkg : usedRows) {
        const std::string id = pkg.id;
        details.customerPackages.emplace(id, std::move(pkg));
    }
    return details;
}

} // namespace vp::orders
