#pragma once

// One loaded view of an order, as every screen and document that shows an order reads it, and
// the amounts and labels of its lines.

#include "customers/package_balance.h"
#include "database/tables/customer_packages.h"
#include "database/tables/customers.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/payments.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::orders {

// An order row with its customer row: the row of the order lists, the search and the tag lookup.
struct OrderWithCustomer {
    db::Order order;
    db::Customer customer;

    friend bool operator==(const OrderWithCustomer&, const OrderWithCustomer&) = default;
};

struct OrderDetails {
    db::Order order;
    db::Customer customer;
    // Live clothes lines, in the order they were entered.
    std::vector<db::OrderItem> items;
    // Every payment row, refunds included, in the order they were taken.
    std::vector<db::Payment> payments;
    // Live lines with a kind (package sale, pickup, delivery), in the order they were entered.
    std::vector<db::OrderItem> extraLines;
    // The customer packages that a live line of this order draws on or sells, by id.
    std::map<std::string, db::CustomerPackage> customerPackages;
    // For those packages, the number of the order each was sold on, where known.
    std::map<std::string, std::string> packageSaleNumbers;
    // One multi-line text per package that concerns this order.
    std::vector<std::string> packageLines;
    std::optional<std::string> creatorName;

    friend bool operator==(const OrderDetails&, const OrderDetails&) = default;
};

// A weighed line costs its price per kilogram times the weight, rounded half away from zero
// (its qty is then 1 and ignored); any other line its unit price times the qty.
std::int64_t lineAmount(std::int64_t unitPrice, std::int64_t qty, std::optional<double> weightKg);
std::int64_t itemAmount(const db::OrderItem& item);

// Drawn from a customer package and costing nothing: a line whose express surcharge remains
// was only partly paid by the package and is not covered.
bool isCoveredByPackage(const db::OrderItem& item);

// "Family · 3 Feb – 4 Mar" for a package sold on the order; "Pickup", "Delivery · from Family
// #0012 (3 Feb)" for the others.
std::string extraLineLabel(const OrderDetails& details, const db::OrderItem& line, const Clock& clock);

// "Family #0012 (3 Feb)" for a line drawn from a package of the order; none otherwise.
std::optional<std::string> packageSourceLabel(const OrderDetails& details, const db::OrderItem& line,
                                              const Clock& clock);

// The orders joined with their customers, `tail` (a WHERE clause and what follows) choosing and
// ordering them; an order whose customer row is missing is left out.
std::vector<OrderWithCustomer> selectOrdersWithCustomers(sql::Connection& c, const std::string& tail,
                                                         const sql::SqlArgs& args);

// The order with its customer (removed rows of either included); none when the order or its
// customer row is missing.
std::optional<OrderWithCustomer> selectOrderWithCustomer(sql::Connection& c, const std::string& orderId);

// The details of the joined row; none gives none. "Now" is the connection's clock.
std::optional<OrderDetails> loadOrderDetails(sql::Connection& c, const std::optional<OrderWithCustomer>& row);
// The same for an order id, reading the joined row first.
std::optional<OrderDetails> loadOrderDetails(sql::Connection& c, const std::string& orderId);

} // namespace vp::orders
