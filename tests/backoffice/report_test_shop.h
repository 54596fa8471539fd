/*
 * Each helper fills in the required columns, sets the optional ones and inserts one row through
 * the connection it is given, leaving transactions to the caller. A customer comes first, then an
 * order under the customer's id, then lines and payments under the order's id. No helper adjusts
 * another row, so the caller keeps totals, paid amounts and lines in agreement.
 */
#pragma once

// Rows for the report tests, written straight into a real shop file: customers, orders with the
// times the reports look at, their lines, payments and staff.

#include "database/tables/all_tables.h"
#include "platform/sql/connection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>

namespace vp::test::report_shop {

using sql::DateTime;

// A local date and time of the zone in force.
inline DateTime localAt(QDate day, int hour, int minute = 0, int second = 0)
{
    // The zone is looked up at the time of the call, so a test that switches zones has to do so
    // first.
    return DateTime::fromMs(QDateTime(day, QTime(hour, minute, second), Qt::LocalTime).toMSecsSinceEpoch());
}

// One fixed moment for rows marked as removed, so that the mark does not depend on a clock.
inline const DateTime kRemovedAt = DateTime::fromSeconds(1);

inline std::string addCustomer(sql::Connection& c, const std::string& name, bool removed = false)
{
    db::CustomersCompanion set;
    set.name = name;
    // The counter is shared by the whole test program and gives each customer a different phone
    // number, starting with 2348100000001.
    static int phones = 0;
    set.phone = "2348" + std::to_string(100000000 + ++phones);
    if (removed)
        set.deletedAt = std::optional<DateTime>(kRemovedAt);
    return c.insertReturning(set).id;
}

inline db::User addUser(sql::Connection& c, const std::string& name, const std::string& role, bool active = true)
{
    // The last two values are fixed texts, not worked out from a PIN.
    auto set = db::UsersCompanion::insert(name, role, "hash", "salt");
    set.active = active;
    return c.insertReturning(set);
}

// Tests name just the fields they need. Designated initializers must follow the order of
// declaration, so moving a field can stop callers from compiling.
struct OrderIn {
    std::string number;
    DateTime receivedAt;
    std::int64_t total = 0;
    std::int64_t paid = 0;
    std::string status = "received";
    std::int64_t discount = 0;
    std::string type = "walkin";
    std::optional<DateTime> cancelledAt = std::nullopt;
    std::optional<DateTime> readyAt = std::nullopt;
    std::optional<DateTime> collectedAt = std::nullopt;
    bool removed = false;
};

inline std::string addOrder(sql::Connection& c, const std::string& customerId, const OrderIn& o)
{
    // The total is the amount after the discount: a total of 900 with a discount of 100 is
    // inserted as 1000 and 900. The date passed is 86,400 seconds, 24 hours, after receipt.
    auto set = db::OrdersCompanion::insert(o.number, customerId,
                                           DateTime::fromSeconds(o.receivedAt.seconds() + 86'400),
                                           o.total + o.discount, o.total);
    set.receivedAt = o.receivedAt;
    set.paid = o.paid;
    // Status and times are stored as given and not matched to each other, so a cancelled order
    // needs both its status and its cancelledAt from the caller.
    set.status = o.status;
    set.discount = o.discount;
    set.orderType = o.type;
    set.cancelledAt = o.cancelledAt;
    set.readyAt = o.readyAt;
    set.collectedAt = o.collectedAt;
    if (o.removed)
        set.deletedAt = std::optional<DateTime>(kRemovedAt);
    return c.insertReturning(set).id;
}

struct LineIn {
    std::string item;
    std::string service = "Wash & Iron";
    std::int64_t qty = 1;
    std::int64_t unitPrice = 0;
    std::optional<double> kg = std::nullopt;
    std::optional<std::string> kind = std::nullopt;
    std::optional<std::string> packageId = std::nullopt;
    bool removed = false;
};

// Leaves the order's total as it is, even when the lines add up to something else.
inline db::OrderItem addLine(sql::Connection& c, const std::string& orderId, const LineIn& l)
{
    auto set = db::OrderItemsCompanion::insert(orderId, l.item, l.service, l.qty, l.unitPrice, "T1");
    set.weightKg = l.kg;
    set.kind = l.kind;
    set.customerPackageId = l.packageId;
    if (l.removed)
        set.deletedAt = std::optional<DateTime>(kRemovedAt);
    return c.insertReturning(set);
}

inline void addPayment(sql::Connection& c, const std::string& orderId, const std::string& method, std::int64_t amount,
                       DateTime at, std::optional<std::string> by = std::nullopt, bool removed = false)
{
    auto set = db::PaymentsCompanion::insert(orderId, method, amount);
    // The time is set explicitly so that a test can place a payment on a different day from its
    // order.
    set.createdAt = at;
    set.receivedBy = by;
    if (removed)
        set.deletedAt = std::optional<DateTime>(kRemovedAt);
    c.insert(set);
}

} // namespace vp::test::report_shop
