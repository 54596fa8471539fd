/*
 * Builds one customer's account for a period that includes its start and excludes its end. Loading
 * reads the balance from before the period, the orders received in it and the payments made in it,
 * all in one transaction. The totals, the closing balance and the texts are then worked out from
 * that loaded statement without going back to the database. Cancelled orders stay listed but add
 * nothing to what is owed, while payments on them still count. Amounts are 64-bit integers, and a
 * negative balance is credit.
 */
#include "customers/customer_statement.h"

#include "customers/customer_records.h"
#include "shell/formatters.h"

#include <QString>

#include <limits>
#include <map>
#include <stdexcept>

namespace vp::customers {

namespace {

constexpr const char* kCancelled = "cancelled";

// Amounts come from other devices and old versions; a sum that no longer fits is refused, not
// wrapped into a balance nobody owes.
std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
{
    // The builtin reports whether the true result fits in 64 bits; a plain signed addition that
    // overflowed would be undefined behaviour.
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        throw std::overflow_error("An amount on this statement is too large to add up. Check the totals of "
                                  "this customer's orders and payments.");
    return out;
}

std::int64_t checkedSubtract(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        throw std::overflow_error("An amount on this statement is too large to add up. Check the totals of "
                                  "this customer's orders and payments.");
    return out;
}

double realAt(const sql::ResultRow& row, std::size_t i)
{
    // A number can arrive as a real or as an integer, so both are accepted; null or text reads as
    // 0.
    const sql::SqlValue& v = row.at(i);
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* n = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*n);
    return 0.0;
}

// "2.5", "3", "1.25": two decimals, then trailing zeros and a trailing point dropped.
std::string kilogramsText(double kg)
{
    // The fixed two decimals guarantee a point, which stops the loop from eating zeros of the
    // whole part: 10 becomes "10.00", then "10.", then "10". A weight of 0.004 reads "0".
    QString text = QString::number(kg, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.toStdString();
}

// The kind decides before the weight does. A package already called "Wedding Package" keeps its
// name, while "Family" reads "Package: Family". Pickup and delivery show no quantity. Anything
// else shows its kilograms when weighed, as in "2.5 kg Shirts", or else its pieces, as in "3
// Shirts".
std::string lineText(const std::string& kind, const std::string& itemName, std::int64_t qty, bool weighed,
                     double kilograms)
{
    if (kind == "package") {
        if (QString::fromStdString(itemName).toLower().contains(QStringLiteral("package")))
            return itemName;
        return "Package: " + itemName;
    }
    if (kind == "pickup" || kind == "delivery")
        return itemName;
    if (weighed)
        return kilogramsText(kilograms) + " kg " + itemName;
    return std::to_string(qty) + " " + itemName;
}

// Orders received before the start less payments made before it, so 5,000 ordered and 6,000 paid
// gives -1,000, a credit. A payment counts by its own date, not its order's. Payments on cancelled
// orders are kept although the order's total is not. COALESCE turns the null sum of no rows into
// 0.
std::int64_t owedBeforeOf(sql::Connection& c, const std::string& customerId, sql::DateTime start)
{
    const auto rows = c.query(
        "SELECT"
        " (SELECT COALESCE(SUM(total), 0) FROM orders"
        "   WHERE customer_id = ?1 AND deleted_at IS NULL AND status <> ?3 AND received_at < ?2),"
        " (SELECT COALESCE(SUM(p.amount), 0) FROM payments p JOIN orders o ON o.id = p.order_id"
        "   WHERE o.customer_id = ?1 AND o.deleted_at IS NULL AND p.deleted_at IS NULL AND p.created_at < ?2)",
        {customerId, start.seconds(), std::string(kCancelled)});
    return checkedSubtract(rows.at(0).integer(0), rows.at(0).integer(1));
}

// The texts of the orders' lines in the range, by order id, each order's in the order their
// first line was written. Lines of one item and kind read as one text, whatever their service.
std::map<std::string, std::vector<std::string>> lineTextsOf(sql::Connection& c, const std::string& customerId,
                                                            sql::DateTime start, sql::DateTime end)
{
    // Weights within a group add up, so two weighed lines of 1.5 and 2 kg read as 3.5 kg. The
    // smallest rowid of a group stands for the place of its first line.
    const auto rows = c.query(
        "SELECT i.order_id, COALESCE(i.kind, ''), i.item_name, COALESCE(SUM(i.qty), 0),"
        " MAX(i.weight_kg IS NOT NULL), TOTAL(COALESCE(i.weight_kg, 0)), MIN(i.rowid) AS first_line"
        " FROM order_items i JOIN orders o ON o.id = i.order_id"
        " WHERE o.customer_id = ?1 AND o.deleted_at IS NULL AND i.deleted_at IS NULL"
        " AND o.received_at >= ?2 AND o.received_at < ?3"
        " GROUP BY i.order_id, i.kind, i.item_name ORDER BY first_line",
        {customerId, start.seconds(), end.seconds()});
    std::map<std::string, std::vector<std::string>> out;
    // Rows of different orders may alternate here, but each order's own rows arrive by first line,
    // so appending keeps their order.
    for (const auto& r : rows)
        out[r.text(0)].push_back(lineText(r.text(1), r.text(2), r.integer(3), r.integer(4) != 0, realAt(r, 5)));
    return out;
}

std::string joined(const std::vector<std::string>& texts)
{
    std::string out;
    for (const auto& t : texts) {
        if (!out.empty())
            out += ", ";
        out += t;
    }
    return out;
}

} // namespace

CustomerStatement loadCustomerStatement(sql::Connection& c, const std::string& customerId, sql::DateTime start,
                                        sql::DateTime end)
{
    // One transaction: a payment recorded between two of these reads would otherwise show in
    // an order's Paid but not among the receipts, and the figures handed to a customer would
    // disagree with each other.
    return c.transaction([&] {
        auto customer = getCustomer(c, customerId);
        if (!customer)
            throw CustomerNotFoundError();

        CustomerStatement s;
        s.customer = std::move(*customer);
        s.start = start;
        s.end = end;
        s.owedBefore = owedBeforeOf(c, customerId, start);

        // Read with the same customer and range as the orders below, so the texts can be matched
        // to them by order id. An order without lines gets an empty text.
        auto texts = lineTextsOf(c, customerId, start, end);
        const sql::SqlArgs rangeArgs = {customerId, start.seconds(), end.seconds()};
        for (const auto& r : c.query("SELECT id, number, received_at, total, paid, status FROM orders"
                                     " WHERE customer_id = ?1 AND deleted_at IS NULL"
                                     " AND received_at >= ?2 AND received_at < ?3"
                                     " ORDER BY received_at, number",
                                     rangeArgs)) {
            StatementInvoice invoice;
            invoice.number = r.text(1);
            invoice.receivedAt = sql::DateTime::fromSeconds(r.integer(2));
            if (auto it = texts.find(r.text(0)); it != texts.end())
                invoice.itemsText = joined(it->second);
            invoice.total = r.integer(3);
            invoice.paid = r.integer(4);
            invoice.cancelled = r.text(5) == kCancelled;
            s.invoices.push_back(std::move(invoice));
        }

        // Payments are picked by their own date, so one made in the period for an older order is
        // listed too. Together with the strict "before start" of the opening balance, no payment
        // is counted twice or falls between the two. The rowid settles payments of the same
        // second.
        for (const auto& r : c.query("SELECT p.created_at, o.number, p.method, p.amount"
                                     " FROM payments p JOIN orders o ON o.id = p.order_id"
                                     " WHERE o.customer_id = ?1 AND o.deleted_at IS NULL AND p.deleted_at IS NULL"
                                     " AND p.created_at >= ?2 AND p.created_at < ?3"
                                     " ORDER BY p.created_at, p.rowid",
                                     rangeArgs)) {
            s.receipts.push_back(
                StatementReceipt{sql::DateTime::fromSeconds(r.integer(0)), r.text(1), r.text(2), r.integer(3)});
        }
        return s;
    });
}

std::int64_t ordersCount(const CustomerStatement& s)
{
    std::int64_t n = 0;
    for (const auto& i : s.invoices)
        if (!i.cancelled)
            ++n;
    return n;
}

std::int64_t ordersTotal(const CustomerStatement& s)
{
    std::int64_t sum = 0;
    for (const auto& i : s.invoices)
        if (!i.cancelled)
            sum = checkedAdd(sum, i.total);
    return sum;
}

// Receipts carry no cancelled mark, so money paid on a cancelled order lowers the balance as well.
std::int64_t paymentsTotal(const CustomerStatement& s)
{
    std::int64_t sum = 0;
    for (const auto& r : s.receipts)
        sum = checkedAdd(sum, r.amount);
    return sum;
}

// With 2,000 owed before, 5,000 ordered and 4,000 paid, 3,000 is still owed. The sum is formed
// before payments come off, so it has to fit in 64 bits by itself.
std::int64_t closingBalance(const CustomerStatement& s)
{
    return checkedSubtract(checkedAdd(s.owedBefore, ordersTotal(s)), paymentsTotal(s));
}

sql::DateTime lastDay(const CustomerStatement& s)
{
    return lastDayBefore(s.end);
}

std::string periodText(const CustomerStatement& s)
{
    const sql::DateTime last = lastDay(s);
    // Days are compared, not moments, so a period of one day shows a single date instead of a
    // range from a day to itself.
    if (localDay(s.start) == localDay(last))
        return shell::formatLongDate(s.start);
    return shell::formatLongDate(s.start) + " – " + shell::formatLongDate(last);
}

// A balance carried in, debt or credit, is enough to make a statement worth showing, and so is a
// cancelled order.
bool isEmpty(const CustomerStatement& s)
{
    return s.invoices.empty() && s.receipts.empty() && s.owedBefore == 0;
}

std::int64_t amountSize(std::int64_t amount)
{
    // The smallest 64-bit value has no positive counterpart and negating it would overflow, so the
    // largest value stands in, one short of the true size.
    if (amount == std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::max();
    return amount < 0 ? -amount : amount;
}

// Shows credit as a positive amount with a word instead of a minus sign; zero takes the plain
// form.
std::string formatMoneyOrCredit(std::int64_t amount)
{
    if (amount < 0)
        return shell::formatMoney(amountSize(amount)) + " credit";
    return shell::formatMoney(amount);
}

} // namespace vp::customers
