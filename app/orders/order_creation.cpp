/*
 * Stores new orders and appends lines to open ones, each inside one transaction. createOrder takes
 * a number, turns a package sale into one more line, sums the lines, and writes the order row
 * before the package, lines, deposit and log entries that carry its id. addItemsToOrder checks
 * that the order is still open, finds the highest tag in use and continues from there. Both hand
 * their lines to insertOrderLines, which gives out the piece numbers, and both sum them with
 * sumOfLines.
 */
#include "orders/order_creation.h"

#include "customers/customer_records.h"
#include "customers/package_contents.h"
#include "database/ids.h"
#include "database/settings_store.h"
#include "database/tables/customer_packages.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "orders/order_money.h"
#include "orders/order_subtotal.h"
#include "orders/payments.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vp::orders {

namespace {

constexpr std::string_view kPackageKind = "package";
constexpr const char* kNextOrderNo = "next_order_no";
constexpr const char* kOrderPrefix = "order_prefix";

// Returns a view into the given text, so that text must outlive the result. Text made of blanks
// alone gives an empty view.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const auto start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Plain decimal digits, blanks around them allowed, from 1 up to one below the largest stored
// number (so that the next one still fits); anything else is unreadable.
std::optional<std::int64_t> readSequence(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto digits = trimmed(*text);
    if (digits.empty())
        return std::nullopt;
    // Builds the number digit by digit: "12" goes from 0 to 1 to 12. Signs, inner blanks and
    // values too large for 64 bits make it unreadable, while leading zeros are accepted, so "0007"
    // reads as 7.
    std::int64_t n = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        if (__builtin_mul_overflow(n, 10, &n) || __builtin_add_overflow(n, ch - '0', &n))
            return std::nullopt;
    }
    // The largest value is refused because nextOrderNumber stores n + 1, which would overflow.
    if (n < 1 || n == std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return n;
}

// "2 x Shirt", "2.5 kg Duvet".
std::string describeLine(const DraftLine& line)
{
    // A weighed line is described by its weight, and its qty is left out.
    if (line.weightKg)
        return shell::formatWeight(*line.weightKg) + " " + line.itemName;
    return std::to_string(line.qty) + " x " + line.itemName;
}

} // namespace

// With a stored counter of 7 this writes "8" and returns the prefix followed by "0007"; 12345 is
// already longer than four digits and stays as it is. The counter moves on at once, so the
// caller's transaction is what gives the number back when the order fails.
std::string nextOrderNumber(sql::Connection& c)
{
    const std::int64_t n = readSequence(db::readSetting(c, kNextOrderNo)).value_or(1);
    db::writeSetting(c, kNextOrderNo, std::to_string(n + 1));
    std::string digits = std::to_string(n);
    if (digits.size() < 4)
        digits.insert(0, 4 - digits.size(), '0');
    return db::readSetting(c, kOrderPrefix).value_or("") + digits;
}

// Walks the lines with a running piece number. On order "0007" starting at piece 1, a line of 3
// shirts gets the tag "0007-1 to 3" and moves the counter to 4, so a single coat after it gets
// "0007-4".
std::vector<std::string> insertOrderLines(sql::Connection& c, const std::string& orderId,
                                          const std::string& orderNumber, const std::vector<DraftLine>& lines,
                                          std::int64_t firstPiece)
{
    std::vector<std::string> ids;
    ids.reserve(lines.size());
    std::int64_t piece = firstPiece;
    for (const auto& line : lines) {
        // The id is made before the insert, so it can be returned without reading the row back.
        auto id = db::newId(c.clock());
        // Lines with a kind are extras such as a package sale. They get an empty tag and leave the
        // piece counter alone, and their garment, service id, weight, notes and speed are not
        // stored.
        if (line.kind) {
            auto row = db::OrderItemsCompanion::insert(orderId, line.itemName, line.serviceName, line.qty,
                                                       line.unitPrice, "");
            row.id = id;
            row.kind = line.kind;
            row.customerPackageId = line.customerPackageId;
            c.insert(row);
        } else {
            // The last piece is piece + qty - 1, since the first piece counts itself: 3 pieces
            // from 4 on end at 6.
            const std::int64_t last = addMoney(piece, line.qty - 1);
            std::string tag = orderNumber + "-" + std::to_string(piece);
            if (line.qty != 1)
                tag += " to " + std::to_string(last);
            auto row = db::OrderItemsCompanion::insert(orderId, line.itemName, line.serviceName, line.qty,
                                                       line.unitPrice, std::move(tag));
            row.id = id;
            row.garmentTypeId = line.garmentTypeId;
            row.serviceId = line.serviceId;
            row.weightKg = line.weightKg;
            row.notes = shell::blankToNull(line.notes);
            row.customerPackageId = line.customerPackageId;
            row.speed = line.speed;
            c.insert(row);
            piece = addMoney(piece, line.qty);
        }
        ids.push_back(std::move(id));
    }
    return ids;
}

std::string createOrder(sql::Connection& c, const NewOrder& in)
{
    return c.transaction([&] {
        const auto number = nextOrderNumber(c);
        // The id is fixed up front because the package, lines, deposit and log entries all refer
        // to it.
        const auto id = db::newId(c.clock());

        // A copy, because the package line is added to it while the caller's order stays
        // unchanged.
        std::vector<DraftLine> lines = in.lines;
        if (in.packageSale) {
            DraftLine sale;
            sale.kind = std::string(kPackageKind);
            sale.itemName = in.packageSale->package.name + " package";
            sale.unitPrice = in.packageSale->package.price;
            sale.qty = 1;
            // The line points to the package by the preview's id, and the package row below is
            // stored under that same id. The two must stay equal or the line would refer to no
            // package.
            sale.customerPackageId = in.packageSale->preview.id;
            lines.push_back(std::move(sale));
        }
        // Summed after the package line is added, so that the subtotal includes the package's
        // price.
        const std::int64_t subtotal = sumOfLines(lines);
        const bool allPackages =
            std::all_of(lines.begin(), lines.end(), [](const DraftLine& l) { return l.kind == kPackageKind; });

        auto row = db::OrdersCompanion::insert(number, in.customerId, in.readyBy, subtotal,
                                               orderTotal(subtotal, in.discount));
        row.id = id;
        // A pure package sale leaves no clothes to hand over, so it starts out as collected. Only
        // the status is set here, not collectedAt, and cancelOrder tests the date, so this status
        // does not stop such a sale from being cancelled.
        if (allPackages)
            row.status = std::string("collected");
        // One line with a speed of its own is enough to mark the whole order as express.
        row.express = std::any_of(lines.begin(), lines.end(), [](const DraftLine& l) { return l.speed.has_value(); });
        row.discount = in.discount;
        row.notes = shell::blankToNull(in.notes);
        row.createdBy = in.userId;
        row.orderType = in.orderType;
        c.insert(row);

        if (in.packageSale) {
            const auto& preview = in.packageSale->preview;
            auto sold = db::CustomerPackagesCompanion::insert(in.customerId, preview.name, preview.price, c.now(),
                                                              preview.endsAt,
                                                              customers::encodePackageContents(preview.allowances));
            sold.id = preview.id;
            sold.packageId = in.packageSale->package.id;
            sold.services = nlohmann::json(preview.services).dump();
            sold.pickups = preview.pickupsLeft;
            sold.deliveries = preview.deliveriesLeft;
            sold.orderId = id;
            c.insert(sold);

            // Carry-over moves the end of the customer's other running packages to the end of the
            // new one, and does not shorten any. If the new one ends on 30 June, a package ending
            // on 10 June is moved to 30 June, one ending on 15 July keeps its date, and one that
            // has already ended stays ended.
            if (in.packageSale->carryOver) {
                db::CustomerPackagesCompanion longer;
                longer.endsAt = preview.endsAt;
                longer.updatedAt = c.now();
                c.update(longer,
                         "customer_id = ? AND id <> ? AND closed_at IS NULL AND deleted_at IS NULL "
                         "AND ends_at > ? AND ends_at < ?",
                         {in.customerId, preview.id, c.now().seconds(), preview.endsAt.seconds()});
            }

            // The customer is read for the name in the log entry. A missing customer throws, which
            // takes back the order and package rows already written.
            const auto customer = customers::getCustomer(c, in.customerId);
            if (!customer)
                throw std::runtime_error("The customer of this order is no longer on this device.");
            shell::logActivity(c, shell::action::kPackageSold,
                               "Sold " + preview.name + " package (" + shell::formatMoney(preview.price) + ") to " +
                                   customer->name + " on #" + number,
                               id, in.userId);
        }

        // A new order numbers its pieces from 1. The package line was added last and has a kind,
        // so it takes no number.
        insertOrderLines(c, id, number, lines, 1);

        if (in.deposit > 0)
            recordPayment(c, id, in.depositMethod, in.deposit, std::string("Deposit"), in.userId);

        if (in.discount > 0) {
            std::string text = shell::formatMoney(in.discount) + " discount";
            if (in.discountLabel && !in.discountLabel->empty())
                text += " (" + *in.discountLabel + ")";
            shell::logActivity(c, shell::action::kDiscount, text + " on #" + number, id, in.userId);
        }
        return id;
    });
}

AddedItems addItemsToOrder(sql::Connection& c, const std::string& orderId, const std::vector<DraftLine>& lines,
                           const std::optional<std::string>& userId)
{
    return c.transaction([&]() -> AddedItems {
        const auto order = c.selectOne<db::Order>("WHERE id = ?", {orderId});
        if (!order)
            throw std::runtime_error("This order is no longer on this device.");
        // The screen offered the order while it was open; it may have been closed since, here or
        // on another device.
        if (order->status == "cancelled")
            return {{}, "This order was cancelled, so nothing can be added to it."};
        if (order->collectedAt)
            return {{}, "This order was already collected, so nothing can be added to it. Start a new order."};

        // The highest piece number is read from the stored tags, because a count of lines would
        // miss that one line can cover several pieces. Tags without a readable range are skipped.
        // If the highest range ends at 4, the new lines start at 5; with no tags at all they start
        // at 1.
        std::int64_t highest = 0;
        for (const auto& item : c.select<db::OrderItem>("WHERE order_id = ?", {orderId}))
            if (const auto range = parseTagRange(item.tagNo))
                highest = std::max(highest, range->last);

        const std::int64_t added = sumOfLines(lines);
        // The added lines are put on top of the stored subtotal: 1500 with 400 added gives 1900.
        // The older lines are not summed again.
        const std::int64_t subtotal = addMoney(order->subtotal, added);
        auto ids = insertOrderLines(c, orderId, order->number, lines, addMoney(highest, 1));
        setOrderSubtotal(c, *order, subtotal);

        std::vector<std::string> described;
        for (const auto& l : lines)
            described.push_back(describeLine(l));
        shell::logActivity(c, shell::action::kItemsAdded,
                           "Added " + shell::joinTexts(described, ", ") + " (" + shell::formatMoney(added) + ") to #" +
                               order->number,
                           orderId, userId);
        return {std::move(ids), std::nullopt};
    });
}

} // namespace vp::orders
