#pragma once

// Orders as the documents receive them, made in memory: the layout and the texts read nothing
// else, so no database is needed to check them.

#include "documents/document_settings.h"
#include "orders/order_details.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>

namespace vp::test {

// The instant of a wall-clock time in the tests' zone.
inline sql::DateTime localTime(int y, int mo, int d, int h = 12, int mi = 0)
{
    return sql::DateTime::fromMs(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime).toMSecsSinceEpoch());
}

// Now, for the tests of documents: 6 Dec 2025.
inline std::int64_t documentsNowMs() { return localTime(2025, 12, 6, 9).ms; }

inline db::OrderItem clothesLine(std::string name, std::string service, std::int64_t qty, std::int64_t unitPrice,
                                 std::string tag)
{
    db::OrderItem item;
    item.id = "line-" + tag;
    item.orderId = "o1";
    item.itemName = std::move(name);
    item.serviceName = std::move(service);
    item.qty = qty;
    item.unitPrice = unitPrice;
    item.tagNo = std::move(tag);
    return item;
}

inline db::OrderItem extraLine(std::string kind, std::string name, std::int64_t unitPrice,
                               std::optional<std::string> packageId = std::nullopt)
{
    db::OrderItem item;
    item.id = "extra-" + kind;
    item.orderId = "o1";
    item.kind = kind;
    item.itemName = std::move(name);
    item.serviceName = "";
    item.qty = 1;
    item.unitPrice = unitPrice;
    item.tagNo = "";
    item.customerPackageId = std::move(packageId);
    return item;
}

inline db::Payment payment(std::string method, std::int64_t amount, sql::DateTime at)
{
    db::Payment p;
    p.id = "pay-" + std::to_string(amount);
    p.orderId = "o1";
    p.method = std::move(method);
    p.amount = amount;
    p.createdAt = at;
    return p;
}

// A walk-in order of two shirts and a suit, nothing paid, no notes, no packages.
inline orders::OrderDetails walkInOrder()
{
    orders::OrderDetails d;
    d.order.id = "o1";
    d.order.number = "0012";
    d.order.customerId = "c1";
    d.order.receivedAt = localTime(2025, 12, 6, 9, 30);
    d.order.dueAt = localTime(2025, 12, 8, 17, 0);
    d.order.orderType = "walkin";
    d.customer.id = "c1";
    d.customer.name = "Ada Obi";
    d.customer.phone = "2348031234567";
    d.items.push_back(clothesLine("Shirt", "Wash & Iron", 2, 1500, "0012-1"));
    d.items.push_back(clothesLine("Suit", "Dry Clean", 1, 5000, "0012-3"));
    d.order.subtotal = 8000;
    d.order.total = 8000;
    d.order.paid = 0;
    return d;
}

// The settings of a shop with nothing but its name, on the given paper.
inline documents::DocumentSettings plainShop(documents::Paper paper)
{
    documents::DocumentSettings s;
    s.shopName = "Sparkle Cleaners";
    s.paper = paper;
    return s;
}

} // namespace vp::test
