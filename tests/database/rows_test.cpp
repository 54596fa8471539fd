/*
 * Checks how stored SQLite values become typed rows, and how those rows compare, hash and print.
 * The plain tests need no database: storedRow fills in one plausible value per column, a test
 * swaps the cells it cares about, and readRow converts the result. The RowsDb tests send rows
 * through a database to cover joins, the loss of fractions of a second and repeated reads. Three
 * time forms meet here: whole seconds in storage, milliseconds in DateTime and JSON, and local
 * time in Lagos, one hour ahead of UTC, in text.
 */
#include "database/app_database.h"
#include "database/tables/all_tables.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vp::db;
using vp::sql::Connection;
using vp::sql::DateTime;
using vp::sql::ResultColumns;
using vp::sql::ResultRow;
using vp::sql::SqlValue;
using vp::sql::readRow;
using vp::test::await;

constexpr std::int64_t kNewYear2024 = 1704067200; // 2024-01-01 00:00:00 UTC, 01:00 in Lagos

// Tests write each name beside its value, while the row wants two separate lists in which the same
// index has to mean the same column.
ResultRow resultRow(const std::vector<std::pair<std::string, SqlValue>>& cells)
{
    std::vector<std::string> names;
    std::vector<SqlValue> values;
    for (const auto& [n, v] : cells) {
        names.push_back(n);
        values.push_back(v);
    }
    return ResultRow(std::make_shared<ResultColumns>(std::move(names)), std::move(values));
}

// A change to one column of a stored row; an empty value leaves the column out of the result.
struct Cell {
    std::string column;
    // Two kinds of nothing are kept apart: std::nullopt drops the column from the row, while
    // SqlValue{} keeps the column with a NULL in it.
    std::optional<SqlValue> value;
};

// Every column of R under its own name (or "prefix.name"), holding a plausible stored value of
// its kind, with the given cells changed.
template <class R>
ResultRow storedRow(const std::vector<Cell>& changes = {}, const std::string& prefix = {})
{
    std::vector<std::pair<std::string, SqlValue>> cells;
    // A text column holds its own name, so address reads as "address". A test can rely on that for
    // a column it leaves alone.
    for (const auto& col : R::table().columns) {
        std::optional<SqlValue> v;
        switch (col.kind) {
        case vp::sql::ColKind::Text: v = std::string(col.name); break;
        case vp::sql::ColKind::Integer: v = std::int64_t{7}; break;
        case vp::sql::ColKind::Real: v = 2.5; break;
        case vp::sql::ColKind::Bool: v = std::int64_t{1}; break;
        case vp::sql::ColKind::DateTime: v = kNewYear2024; break;
        }
        // Changes go by the SQL name, due_at rather than dueAt. They are applied after the default
        // value, and the last change to a column wins.
        for (const auto& c : changes)
            if (c.column == col.name)
                v = c.value;
        // With the prefix "customers" the name becomes customers.name, the form that a prefixed
        // read looks up.
        if (v)
            cells.emplace_back(prefix.empty() ? col.name : prefix + "." + col.name, *v);
    }
    return resultRow(cells);
}

// Serves the failure messages. It names the stored type as well, because integer 3 and text '3'
// are not read alike: a real column takes the first and refuses the second.
std::string describe(const SqlValue& v)
{
    if (vp::sql::isNull(v))
        return "NULL";
    if (auto p = std::get_if<std::int64_t>(&v))
        return "integer " + std::to_string(*p);
    if (auto p = std::get_if<double>(&v))
        return "real " + std::to_string(*p);
    // What is neither NULL, integer nor real has to be text here; std::get would throw for any
    // other type.
    return "text '" + std::get<std::string>(v) + "'";
}

// Which read error a read raises, by name, so a table of cases can say what it expects.
std::string failureOf(const std::function<void()>& read, std::string* message = nullptr)
{
    // The first handler that fits is taken, so std::exception has to come last. The message is
    // filled in for the four named read errors only; when the read succeeds it stays as the caller
    // left it.
    try {
        read();
    } catch (const vp::sql::NullValueError& e) {
        if (message)
            *message = e.what();
        return "null value";
    } catch (const vp::sql::FormatError& e) {
        if (message)
            *message = e.what();
        return "format";
    } catch (const vp::sql::ValueTypeError& e) {
        if (message)
            *message = e.what();
        return "type";
    } catch (const vp::sql::RangeError& e) {
        if (message)
            *message = e.what();
        return "range";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "none";
}

// Callers spell out R and T, because T cannot be deduced from a braced list of cases. The other
// columns of the row hold their defaults, so a failure points to the one column under test, which
// get picks out of the row.
template <class R, class T, class Get>
void expectReads(const char* column, const std::vector<std::pair<SqlValue, T>>& cases, Get get)
{
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(get(readRow<R>(storedRow<R>({{column, stored}}))), expected)
            << column << " holding " << describe(stored);
}

// SQLite can hold a value of another type than the column declares, so each list pairs a stored
// value with the field it has to become. The declared kind decides the conversion: the text "0" is
// false in a yes/no column, and the text "12" is the number 12 in an integer column.
TEST(RowsRead, StoredValuesConvertByTheDeclaredKind)
{
    // Zero is false and anything else true, a real not cut to a whole number first.
    expectReads<GarmentType, bool>("active",
                                   {{std::int64_t{0}, false},
                                    {std::int64_t{1}, true},
                                    {std::int64_t{2}, true},
                                    {std::int64_t{-1}, true},
                                    {0.0, false},
                                    {-0.0, false},
                                    {0.5, true},
                                    {-0.25, true},
                                    {1e30, true},
                                    {std::string("0"), false},
                                    {std::string("1"), true},
                                    {std::string("yes"), true}},
                                   [](const GarmentType& g) { return g.active; });
    // Reals are cut toward zero, so 3.99 gives 3 and -3.99 gives -3. Both large values still fit:
    // 9.2e18 lies below 2^63, and -2^63 is exactly the smallest 64-bit integer.
    expectReads<Service, std::int64_t>("sort",
                                       {{std::int64_t{5}, 5},
                                        {std::string("12"), 12},
                                        {std::string("-4"), -4},
                                        {3.99, 3},
                                        {-3.99, -3},
                                        {9.2e18, 9'200'000'000'000'000'000},
                                        {-9223372036854775808.0, INT64_MIN}},
                                       [](const Service& s) { return s.sort; });
    expectReads<OrderItem, std::optional<double>>("weight_kg",
                                                  {{std::int64_t{3}, 3.0}, {2.75, 2.75}},
                                                  [](const OrderItem& i) { return i.weightKg; });
    // Numbers in a text column become short text: 1.5 gives "1.5", without trailing zeros.
    expectReads<Customer, std::string>("name",
                                       {{std::string("Ada"), "Ada"}, {std::int64_t{42}, "42"}, {1.5, "1.5"}},
                                       [](const Customer& c) { return c.name; });
    // The outbox's times are plain millisecond counts, never turned into date-times.
    expectReads<SyncOutboxData, std::int64_t>("changed_at", {{std::int64_t{1704067200123}, 1704067200123}},
                                              [](const SyncOutboxData& o) { return o.changedAt; });
}

// Seconds become milliseconds by a factor of 1000. The edges at the end lie 8,640,000,000,000
// seconds either side of 1970, which is 100 million days of 86400 seconds; the next test shows
// that one second more is refused.
TEST(RowsRead, DateTimesAreWholeSecondsShownInLocalTime)
{
    struct Case {
        SqlValue stored;
        std::int64_t ms;
        const char* local;
    };
    // Local text runs an hour ahead, so 0 shows as 01:00. A negative count lies before 1970:
    // -14182980 is 20:17 UTC on 20 July 1969 and shows as 21:17. The real 1.9 is cut to 1 second
    // before it is multiplied, so it gives 1000 ms and not 1900.
    const std::vector<Case> cases{
        {std::int64_t{0}, 0, "1970-01-01 01:00:00.000"},
        {std::int64_t{-14182980}, -14182980000, "1969-07-20 21:17:00.000"},
        {std::int64_t{kNewYear2024}, kNewYear2024 * 1000, "2024-01-01 01:00:00.000"},
        {std::string("1704067200"), kNewYear2024 * 1000, "2024-01-01 01:00:00.000"},
        {1.9, 1000, "1970-01-01 01:00:01.000"},
    };
    for (const auto& c : cases) {
        const Order o = readRow<Order>(storedRow<Order>({{"due_at", c.stored}}));
        EXPECT_EQ(o.dueAt.ms, c.ms) << describe(c.stored);
        EXPECT_EQ(vp::sql::localDateTimeText(o.dueAt), c.local) << describe(c.stored);
    }

    // The outermost representable moments still read.
    for (std::int64_t edge : {8'640'000'000'000LL, -8'640'000'000'000LL})
        EXPECT_EQ(readRow<Order>(storedRow<Order>({{"due_at", edge}})).dueAt.ms, edge * 1000);
}

TEST(RowsRead, UnreadableValuesFailWithTheirOwnError)
{
    struct Case {
        const char* what;
        // Kept as a callable so that failureOf can run the read inside its own try block.
        std::function<void()> read;
        const char* expected;
        const char* column = nullptr; // the column the message names; null-value errors name none
    };
    // These two are locals, so the cases that use them capture by value, while the other cases
    // capture nothing.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Text is treated by column: an integer column parses numeric text but rejects "12abc" as a
    // format error, while a real column refuses text even when it is numeric. A date-time has two
    // limits: 1e30 is past 64 bits, whereas 1e15 fits them but is past the last representable
    // second. Infinity is a range error and NaN a type error. A NOT NULL column fails in the same
    // way whether it holds NULL or is absent. The last case shows that the default row itself
    // reads without an error.
    const std::vector<Case> cases{
        {"text in an integer column",
         [] { readRow<Service>(storedRow<Service>({{"sort", std::string("abc")}})); }, "format", "sort"},
        {"partly numeric text in an integer column",
         [] { readRow<Service>(storedRow<Service>({{"sort", std::string("12abc")}})); }, "format", "sort"},
        {"text in a date-time column",
         [] { readRow<Order>(storedRow<Order>({{"due_at", std::string("tomorrow")}})); }, "format", "due_at"},
        {"numeric text in a real column",
         [] { readRow<OrderItem>(storedRow<OrderItem>({{"weight_kg", std::string("3")}})); }, "type", "weight_kg"},
        {"date-time one second past the last representable one",
         [] { readRow<Order>(storedRow<Order>({{"due_at", std::int64_t{8'640'000'000'001}}})); }, "range", "due_at"},
        {"date-time one second before the first representable one",
         [] { readRow<Order>(storedRow<Order>({{"due_at", std::int64_t{-8'640'000'000'001}}})); }, "range", "due_at"},
        // Reals beyond a 64-bit whole number, which a plain conversion would get wrong silently.
        {"1e30 in an integer column", [] { readRow<Service>(storedRow<Service>({{"sort", 1e30}})); }, "range", "sort"},
        {"-1e30 in an integer column", [] { readRow<Service>(storedRow<Service>({{"sort", -1e30}})); }, "range",
         "sort"},
        {"2^63 in an integer column",
         [] { readRow<Service>(storedRow<Service>({{"sort", 9223372036854775808.0}})); }, "range", "sort"},
        {"infinity in an integer column", [=] { readRow<Service>(storedRow<Service>({{"sort", inf}})); }, "range",
         "sort"},
        {"NaN in an integer column", [=] { readRow<Service>(storedRow<Service>({{"sort", nan}})); }, "type", "sort"},
        {"1e30 in a date-time column", [] { readRow<Order>(storedRow<Order>({{"due_at", 1e30}})); }, "range",
         "due_at"},
        {"-infinity in a date-time column", [=] { readRow<Order>(storedRow<Order>({{"due_at", -inf}})); }, "range",
         "due_at"},
        {"a real that fits 64 bits but no calendar, in a date-time column",
         [] { readRow<Order>(storedRow<Order>({{"due_at", 1e15}})); }, "range", "due_at"},
        {"1e30 in a nullable date-time column", [] { readRow<Order>(storedRow<Order>({{"ready_at", 1e30}})); },
         "range", "ready_at"},
        {"NaN in a date-time column", [=] { readRow<Order>(storedRow<Order>({{"due_at", nan}})); }, "type", "due_at"},
        {"NOT NULL text column holding NULL",
         [] { readRow<Customer>(storedRow<Customer>({{"phone", SqlValue{}}})); }, "null value"},
        {"NOT NULL text column left out of the result",
         [] { readRow<Customer>(storedRow<Customer>({{"phone", std::nullopt}})); }, "null value"},
        {"NOT NULL date-time column holding NULL",
         [] { readRow<Order>(storedRow<Order>({{"due_at", SqlValue{}}})); }, "null value"},
        {"NOT NULL yes/no column holding NULL",
         [] { readRow<GarmentType>(storedRow<GarmentType>({{"active", SqlValue{}}})); }, "null value"},
        {"NOT NULL integer column left out of the result",
         [] { readRow<Setting>(resultRow({{"key", std::string("paper")}})); }, "null value"},
        {"a well-formed row", [] { readRow<Order>(storedRow<Order>()); }, "none"},
    };
    for (const auto& c : cases) {
        // New for each case, so the one that throws nothing is checked against an empty message
        // and not against the text of the case before.
        std::string message;
        EXPECT_EQ(failureOf(c.read, &message), c.expected) << c.what;
        // The name is searched for with its quotes, so it cannot match as part of a longer word.
        if (c.column)
            EXPECT_NE(message.find(std::string("\"") + c.column + "\""), std::string::npos)
                << c.what << ": " << message;
        else
            EXPECT_EQ(message.find("Column"), std::string::npos) << c.what << ": " << message;
    }
}

TEST(RowsRead, ComputedWholeNumbersOfHugeRealsFailNamingTheirColumn)
{
    // These columns belong to no table definition, so the name in the error has to come from the
    // result itself. They are read by index, and -2.75 is again cut toward zero.
    const ResultRow row = resultRow({{"total", 1e30}, {"small", -2.75}});
    EXPECT_EQ(row.integer(1), -2);
    // A try block is used rather than EXPECT_THROW because the message is checked too. ADD_FAILURE
    // then covers a read that returns normally.
    try {
        row.integer(0);
        ADD_FAILURE() << "1e30 was read as a whole number";
    } catch (const vp::sql::RangeError& e) {
        EXPECT_NE(std::string(e.what()).find("\"total\""), std::string::npos) << e.what();
    }
}

TEST(RowsRead, NullableColumnsMissingOrNullReadEmpty)
{
    // For a NULL-able column, absent and NULL lead to the same empty field, where a NOT NULL
    // column would fail. The address is left alone to show that the rest of the row still reads.
    const Customer c = readRow<Customer>(
        storedRow<Customer>({{"email", std::nullopt}, {"notes", SqlValue{}}, {"deleted_at", std::nullopt}}));
    EXPECT_EQ(c.email, std::nullopt);
    EXPECT_EQ(c.notes, std::nullopt);
    EXPECT_EQ(c.deletedAt, std::nullopt);
    EXPECT_EQ(c.address, std::optional<std::string>("address"));
}

TEST(RowsRead, ColumnsAreFoundByNameWhateverTheirPlaceAndExtrasAreIgnored)
{
    // total is no column of Setting, and value stands before key. Reading by position would put
    // the 3 into key.
    const Setting s = readRow<Setting>(resultRow({{"total", std::int64_t{3}},
                                                  {"value", std::string("roll80")},
                                                  {"key", std::string("paper")}}));
    EXPECT_EQ(s.key, "paper");
    EXPECT_EQ(s.value, "roll80");
}

TEST(RowsPrefix, PrefixedReadsConsultOnlyPrefixedNames)
{
    // The same values under bare and under prefixed names have to give equal rows.
    const Customer plain = readRow<Customer>(storedRow<Customer>());
    EXPECT_EQ(readRow<Customer>(storedRow<Customer>({}, "customers"), "customers"), plain);

    // Neither form falls back to the other. A NOT NULL column that is not found under the expected
    // name counts as NULL and raises the error.
    EXPECT_EQ(failureOf([] { readRow<Customer>(storedRow<Customer>(), "customers"); }), "null value")
        << "a row holding id but not customers.id";
    EXPECT_EQ(failureOf([] { readRow<Customer>(storedRow<Customer>({}, "customers")); }), "null value")
        << "prefixed names read without a prefix";

    // An unprefixed column of the same name, as another table of a join might bring, is not used.
    auto cells = std::vector<std::pair<std::string, SqlValue>>{{"name", std::string("Decoy")}};
    // The decoy stays first in the combined row, so a lookup by bare name would meet "Decoy"
    // before "Ada".
    const ResultRow prefixed = storedRow<Customer>({{"name", std::string("Ada")}}, "customers");
    for (std::size_t i = 0; i < prefixed.size(); ++i)
        cells.emplace_back(prefixed.names()[i], prefixed.at(i));
    EXPECT_EQ(readRow<Customer>(resultRow(cells), "customers").name, "Ada");
}

class RowsDb : public ::testing::Test, public vp::test::DatabaseFixture {
protected:
    // Sets two fields only. The remaining slots stay absent, id included, and the tests take the
    // id from the row that insertReturning gives back.
    static CustomersCompanion customer(std::string name, std::string phone)
    {
        CustomersCompanion c;
        c.name = std::move(name);
        c.phone = std::move(phone);
        return c;
    }

    RowsDb() : DatabaseFixture(1714993200250) {}
};

TEST_F(RowsDb, JoinedSelectReadsEachTableUnderItsName)
{
    auto [cust, order, joined] = run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        c.insert(customer("Bola", "2348000000000")); // no order: left out by the inner join
        const Order o = c.insertReturning(
            OrdersCompanion::insert("0001", cu.id, DateTime::fromSeconds(kNewYear2024), 5000, 5000));
        // The text passed in starts at FROM, and selectJoined supplies the column list. Each
        // result is a tuple in the order of the template arguments, with an optional per table
        // because an outer join can leave one side empty.
        auto rows = c.selectJoined<Order, Customer>(
            "FROM orders INNER JOIN customers ON customers.id = orders.customer_id");
        return std::make_tuple(cu, o, rows);
    });
    // The first row is used right below, so a wrong count has to stop the test here.
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(std::get<0>(joined[0]), std::optional<Order>(order));
    EXPECT_EQ(std::get<1>(joined[0]), std::optional<Customer>(cust));
}

TEST_F(RowsDb, JoinedSideWithEveryColumnNullIsEmpty)
{
    auto [order, joined] = run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        const Order o = c.insertReturning(
            OrdersCompanion::insert("0001", cu.id, DateTime::fromSeconds(kNewYear2024), 5000, 5000));
        // The extra condition belongs to ON and not to WHERE. The customer is not deleted and so
        // does not match, but the LEFT JOIN still keeps the order and fills the customer's columns
        // with NULL. That includes NOT NULL ones such as id, which here have to mean "no customer"
        // rather than a read error. In WHERE, the condition would have removed the order as well.
        auto rows = c.selectJoined<Order, Customer>(
            "FROM orders LEFT JOIN customers ON customers.id = orders.customer_id "
            "AND customers.deleted_at IS NOT NULL");
        return std::make_tuple(o, rows);
    });
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(std::get<0>(joined[0]), std::optional<Order>(order));
    EXPECT_EQ(std::get<1>(joined[0]), std::nullopt);
}

TEST_F(RowsDb, JoinedSideWithSomeColumnsButANotNullOneNullFailsTheQuery)
{
    // Goes through db().run to get hold of the pending result, so that the error can be caught
    // where await takes it.
    auto query = db().run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        c.insert(OrdersCompanion::insert("0001", cu.id, DateTime::fromSeconds(kNewYear2024), 5000, 5000));
        // The customer side comes from a query under the table's name whose phone is NULL.
        return c.selectJoined<Order, Customer>(
            "FROM orders INNER JOIN (SELECT id, created_at, updated_at, device_id, branch_id, "
            "deleted_at, name, NULL AS phone, email, address, notes, preferences FROM customers) "
            "AS customers ON customers.id = orders.customer_id");
    });
    // The customer's id and name are there, so the side counts as a real customer and its NULL
    // phone is an error. A side with nothing but NULLs would have been read as empty.
    EXPECT_THROW(await(query), vp::sql::NullValueError);
}

TEST_F(RowsDb, DateTimeLosesItsFractionOfASecondOnTheWayThroughTheDatabase)
{
    // 2024-03-05 10:15:30.789 in Lagos.
    const DateTime due = DateTime::fromMs(1709630130789);
    // Looks at the value twice: raw, to see what the file holds, and again as an Order.
    // 1709630130789 ms is stored as 1709630130 and comes back as 1709630130000, so a DateTime with
    // a fraction does not equal its stored copy.
    auto [stored, order] = run([due](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        const Order o = c.insertReturning(OrdersCompanion::insert("0001", cu.id, due, 5000, 5000));
        const auto raw = c.query("SELECT due_at FROM orders WHERE id = ?", {o.id});
        // The result is dereferenced without a check because the order was inserted a few lines
        // above on the same connection.
        return std::make_tuple(raw.at(0).at(0), *c.selectOne<Order>("WHERE id = ?", {o.id}));
    });
    EXPECT_EQ(stored, SqlValue(std::int64_t{1709630130}));
    EXPECT_EQ(order.dueAt.ms, 1709630130000);
    EXPECT_EQ(vp::sql::localDateTimeText(order.dueAt), "2024-03-05 10:15:30.000");
}

TEST_F(RowsDb, TwoReadsOfOneStoredRowAreEqualAndHashAlike)
{
    // Two separate selects give two objects, so the test does not merely compare one object with
    // itself.
    auto [first, second] = run([](Connection& c) {
        const Customer cu = c.insertReturning(customer("Ada", "2348012345678"));
        const Order o = c.insertReturning(
            OrdersCompanion::insert("0001", cu.id, DateTime::fromSeconds(kNewYear2024), 5000, 5000));
        return std::make_tuple(*c.selectOne<Order>("WHERE id = ?", {o.id}),
                               *c.selectOne<Order>("WHERE id = ?", {o.id}));
    });
    EXPECT_EQ(first, second);
    // Rows that are equal must hash alike, or a hashed container could fail to find one by the
    // other.
    EXPECT_EQ(vp::sql::hashRow(first), vp::sql::hashRow(second));
}

TEST(RowsEquality, AnyDifferingFieldMakesRowsUnequal)
{
    struct Case {
        const char* what;
        std::vector<Cell> left;
        std::vector<Cell> right;
        bool equal;
    };
    // An empty list means the defaults of storedRow, so in the first case updated_at differs by a
    // single second. Comparison works on the values after reading: a phone stored as the number
    // 234 and one stored as the text '234' both become the same string.
    const std::vector<Case> customerCases{
        {"only updatedAt differs", {}, {{"updated_at", kNewYear2024 + 1}}, false},
        {"deletedAt null on one side", {{"deleted_at", SqlValue{}}}, {}, false},
        {"null email against empty email", {{"email", SqlValue{}}}, {{"email", std::string()}}, false},
        {"case counts in text", {{"name", std::string("ada")}}, {{"name", std::string("Ada")}}, false},
        {"same text stored as text and as a number", {{"phone", std::string("234")}}, {{"phone", std::int64_t{234}}}, true},
    };
    for (const auto& c : customerCases) {
        const Customer a = readRow<Customer>(storedRow<Customer>(c.left));
        const Customer b = readRow<Customer>(storedRow<Customer>(c.right));
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
        // Hashes are compared for equal rows only, because unequal rows are allowed to collide.
        if (c.equal) {
            EXPECT_EQ(vp::sql::hashRow(a), vp::sql::hashRow(b)) << c.what;
        }
    }

    // The 27th and last field of an order still counts.
    const Order collectedBySelf = readRow<Order>(storedRow<Order>({{"collected_name", SqlValue{}}}));
    const Order collectedByBola = readRow<Order>(storedRow<Order>({{"collected_name", std::string("Bola")}}));
    EXPECT_NE(collectedBySelf, collectedByBola);

    // The secret columns take part although the text form leaves them out.
    EXPECT_NE(readRow<User>(storedRow<User>({{"pin_salt", std::string("a")}})),
              readRow<User>(storedRow<User>({{"pin_salt", std::string("b")}})));

    // JSON texts compare as text; reals by value however they were stored.
    EXPECT_NE(readRow<Package>(storedRow<Package>({{"contents", std::string("[1, 2]")}})),
              readRow<Package>(storedRow<Package>({{"contents", std::string("[1,2]")}})));
    EXPECT_EQ(readRow<OrderItem>(storedRow<OrderItem>({{"weight_kg", std::int64_t{3}}})),
              readRow<OrderItem>(storedRow<OrderItem>({{"weight_kg", 3.0}})));
}

TEST(RowsText, FieldsAreListedWithTheirValuesUnquoted)
{
    EXPECT_EQ(vp::sql::toText(readRow<Setting>(
                  resultRow({{"key", std::string("paper")}, {"value", std::string("roll80")}}))),
              "Setting(key: paper, value: roll80)");
    // The value contains the separators of the format itself and comes out unescaped, so this form
    // is for reading and cannot be split back into fields with certainty.
    EXPECT_EQ(vp::sql::toText(readRow<Setting>(
                  resultRow({{"key", std::string("note")}, {"value", std::string("a, b) c(")}}))),
              "Setting(key: note, value: a, b) c()");

    const SyncStateData state = readRow<SyncStateData>(
        resultRow({{"id", std::int64_t{1}}, {"enabled", std::int64_t{0}}, {"applying", std::int64_t{0}}}));
    // Yes/no columns are stored as 0 or 1 and appear as false or true in both the text and the
    // JSON.
    EXPECT_EQ(vp::sql::toText(state), "SyncStateData(id: 1, enabled: false, applying: false)");
    EXPECT_EQ(vp::sql::toJson(state).dump(), R"({"id":1,"enabled":false,"applying":false})");
}

TEST(RowsText, NullAndEmptyTextDifferInTheTextForm)
{
    const auto withNull = vp::sql::toText(readRow<Customer>(storedRow<Customer>({{"email", SqlValue{}}})));
    const auto withEmpty = vp::sql::toText(readRow<Customer>(storedRow<Customer>({{"email", std::string()}})));
    // The separator after the value is part of the search. Without it, the "email: " of an empty
    // address would also be found in the text of the NULL one.
    EXPECT_NE(withNull.find("email: null, "), std::string::npos) << withNull;
    EXPECT_NE(withEmpty.find("email: , "), std::string::npos) << withEmpty;
}

TEST(RowsText, UserTextHidesThePinButJsonKeepsEveryField)
{
    // Written out by hand because storedRow would put values into the NULL-able columns, and here
    // the exact output is compared, nulls included.
    const User u = readRow<User>(resultRow({{"id", std::string("u1")},
                                            {"created_at", kNewYear2024},
                                            {"updated_at", kNewYear2024},
                                            {"device_id", SqlValue{}},
                                            {"branch_id", SqlValue{}},
                                            {"deleted_at", SqlValue{}},
                                            {"name", std::string("Ada")},
                                            {"role", std::string("owner")},
                                            {"pin_hash", std::string("hash")},
                                            {"pin_salt", std::string("salt")},
                                            {"active", std::int64_t{1}},
                                            {"signature", SqlValue{}}}));
    // In column order the hash and salt would stand between role and active; the text goes
    // straight from one to the other.
    EXPECT_EQ(vp::sql::toText(u),
              "User(id: u1, createdAt: 2024-01-01 01:00:00.000, updatedAt: 2024-01-01 01:00:00.000, "
              "deviceId: null, branchId: null, deletedAt: null, name: Ada, role: owner, active: true, "
              "signature: null)");
    // JSON carries the hash and salt, so it must not be used where the text form was chosen to
    // keep them out. Its times are in milliseconds, 1704067200 seconds becoming 1704067200000.
    EXPECT_EQ(vp::sql::toJson(u).dump(),
              R"({"id":"u1","createdAt":1704067200000,"updatedAt":1704067200000,"deviceId":null,)"
              R"("branchId":null,"deletedAt":null,"name":"Ada","role":"owner","pinHash":"hash",)"
              R"("pinSalt":"salt","active":true,"signature":null})");
}

TEST(RowsText, OrderListsAllTwentySevenFieldsInColumnOrder)
{
    // due_at lies two days after received_at, 1704240000 - 1704067200 = 172800 seconds, so the two
    // can be told apart in the output. The notes contain a comma and a bracket on purpose, to go
    // through both forms unchanged.
    const Order o = readRow<Order>(resultRow({{"id", std::string("o1")},
                                              {"created_at", kNewYear2024},
                                              {"updated_at", kNewYear2024},
                                              {"device_id", SqlValue{}},
                                              {"branch_id", SqlValue{}},
                                              {"deleted_at", SqlValue{}},
                                              {"number", std::string("A0001")},
                                              {"customer_id", std::string("c1")},
                                              {"status", std::string("ready")},
                                              {"express", std::int64_t{1}},
                                              {"received_at", kNewYear2024},
                                              {"due_at", std::int64_t{1704240000}},
                                              {"ready_at", SqlValue{}},
                                              {"collected_at", SqlValue{}},
                                              {"subtotal", std::int64_t{5000}},
                                              {"discount", std::int64_t{500}},
                                              {"total", std::int64_t{4500}},
                                              {"paid", std::int64_t{2000}},
                                              {"notes", std::string("Starch, light)")},
                                              {"created_by", std::string("u1")},
                                              {"cancelled_at", SqlValue{}},
                                              {"cancelled_by", SqlValue{}},
                                              {"cancel_reason", SqlValue{}},
                                              {"revision", std::int64_t{2}},
                                              {"order_type", std::string("pickup")},
                                              {"collected_how", SqlValue{}},
                                              {"collected_name", SqlValue{}}}));
    EXPECT_EQ(vp::sql::toText(o),
              "Order(id: o1, createdAt: 2024-01-01 01:00:00.000, updatedAt: 2024-01-01 01:00:00.000, "
              "deviceId: null, branchId: null, deletedAt: null, number: A0001, customerId: c1, "
              "status: ready, express: true, receivedAt: 2024-01-01 01:00:00.000, "
              "dueAt: 2024-01-03 01:00:00.000, readyAt: null, collectedAt: null, subtotal: 5000, "
              "discount: 500, total: 4500, paid: 2000, notes: Starch, light), createdBy: u1, "
              "cancelledAt: null, cancelledBy: null, cancelReason: null, revision: 2, "
              "orderType: pickup, collectedHow: null, collectedName: null)");
    const auto json = vp::sql::toJson(o);
    EXPECT_EQ(json.size(), 27u);
    // The raw strings use the delimiter j because the notes end in a bracket followed by a quote,
    // which would close a plain raw string too early. Comparing the whole text also fixes the
    // order of the keys.
    EXPECT_EQ(json.dump(),
              R"j({"id":"o1","createdAt":1704067200000,"updatedAt":1704067200000,"deviceId":null,)j"
              R"j("branchId":null,"deletedAt":null,"number":"A0001","customerId":"c1","status":"ready",)j"
              R"j("express":true,"receivedAt":1704067200000,"dueAt":1704240000000,"readyAt":null,)j"
              R"j("collectedAt":null,"subtotal":5000,"discount":500,"total":4500,"paid":2000,)j"
              R"j("notes":"Starch, light)","createdBy":"u1","cancelledAt":null,"cancelledBy":null,)j"
              R"j("cancelReason":null,"revision":2,"orderType":"pickup","collectedHow":null,)j"
              R"j("collectedName":null})j");
}

TEST(RowsText, WeightIsShownAsARealOrNull)
{
    struct Case {
        SqlValue stored;
        // Ends with the separator, so a longer number that starts alike does not match.
        const char* textEntry;
        const char* jsonMember;
    };
    // The integer 3 has to print as 3.0 in both forms, so the output shows a real whichever way
    // the weight was stored.
    const std::vector<Case> cases{
        {SqlValue{}, "weightKg: null, ", R"("weightKg":null)"},
        {std::int64_t{3}, "weightKg: 3.0, ", R"("weightKg":3.0)"},
        {2.25, "weightKg: 2.25, ", R"("weightKg":2.25)"},
    };
    for (const auto& c : cases) {
        const OrderItem item = readRow<OrderItem>(storedRow<OrderItem>({{"weight_kg", c.stored}}));
        const std::string text = vp::sql::toText(item);
        const std::string json = vp::sql::toJson(item).dump();
        EXPECT_NE(text.find(c.textEntry), std::string::npos) << text;
        EXPECT_NE(json.find(c.jsonMember), std::string::npos) << json;
    }
}

TEST(RowsJson, JsonTextFieldsStayStringsAndDateTimesAreMilliseconds)
{
    const std::string contents = R"([{"item":"shirt","count":10}])";
    // deleted_at lies before 1970 to show that the sign survives: -14182980 seconds become
    // -14182980000 milliseconds.
    const Package p = readRow<Package>(storedRow<Package>(
        {{"contents", contents}, {"created_at", kNewYear2024}, {"deleted_at", std::int64_t{-14182980}}}));
    const auto json = vp::sql::toJson(p);
    // The column holds JSON text, which has to stay one string in the output and not turn into a
    // nested array. The check stops the test because the next line reads the value as a string.
    ASSERT_TRUE(json["contents"].is_string());
    EXPECT_EQ(json["contents"].get<std::string>(), contents);
    EXPECT_EQ(json["createdAt"], 1704067200000);
    EXPECT_EQ(json["deletedAt"], -14182980000);
    EXPECT_EQ(json.size(), 16u);
}

TEST(RowsText, CompanionsShowPresentAbsentAndNullSlots)
{
    // rowid is a slot of the companion without a field in Setting; it is printed last.
    EXPECT_EQ(vp::sql::toText(SettingsCompanion::insert("paper", "roll80")),
              "SettingsCompanion(key: Value(paper), value: Value(roll80), rowid: Value.absent())");

    // The hash and salt are passed in here, yet the text mentions neither, just as for User.
    // Columns that insert does not take stay absent.
    EXPECT_EQ(vp::sql::toText(UsersCompanion::insert("Ada", "owner", "hash", "salt")),
              "UsersCompanion(id: Value.absent(), createdAt: Value.absent(), updatedAt: Value.absent(), "
              "deviceId: Value.absent(), branchId: Value.absent(), deletedAt: Value.absent(), "
              "name: Value(Ada), role: Value(owner), active: Value.absent(), signature: Value.absent(), "
              "rowid: Value.absent())");

    UsersCompanion clearSignature;
    clearSignature.updatedAt = DateTime::fromSeconds(kNewYear2024);
    // Set to show that a hash is kept out of the text even when its slot is present.
    clearSignature.pinHash = std::string("secret-hash");
    // Assigning an empty optional makes the slot present with a NULL, printed as Value(null). A
    // slot that was never assigned is absent, which is a different state.
    clearSignature.signature = std::optional<std::string>();
    EXPECT_EQ(vp::sql::toText(clearSignature),
              "UsersCompanion(id: Value.absent(), createdAt: Value.absent(), "
              "updatedAt: Value(2024-01-01 01:00:00.000), deviceId: Value.absent(), "
              "branchId: Value.absent(), deletedAt: Value.absent(), name: Value.absent(), "
              "role: Value.absent(), active: Value.absent(), signature: Value(null), "
              "rowid: Value.absent())");
}

} // namespace
