/*
 * Checks that a stored order line can be turned into a companion, changed in a few fields and
 * stored again without touching the rest. Rows are written and read back through a database
 * connection and then compared field by field under their SQL column names. The sample line has a
 * value in every column, so a field lost on the way into the copy shows in the comparison.
 */
#include "database/tables/all_tables.h"
#include "platform/sql/connection.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vp::db;
using vp::sql::Connection;
using vp::sql::DateTime;

std::string addOrder(Connection& c)
{
    // The order needs a customer's id, so the customer is inserted first and the id is taken from
    // the returned row. Neither of the two sets an id of its own.
    CustomersCompanion customer;
    customer.name = std::string("Ada");
    customer.phone = std::string("2348000000000");
    auto order = OrdersCompanion::insert("0042", c.insertReturning(customer).id, DateTime::fromSeconds(1'765'100'000), 4000, 4000);
    return c.insertReturning(order).id;
}

// A line with every column holding a value of its own, NULL-able ones included.
OrderItemsCompanion fullLine(const std::string& orderId)
{
    // The three times lie 100 seconds apart, so a copy that mixed them up would not compare equal.
    // A new NULL-able column has to be set here as well, or the full case of the last test finds
    // it absent.
    auto line = OrderItemsCompanion::insert(orderId, "Shirt", "Wash & iron", 4, 500, "0042-3 to 6");
    line.id = std::string("line-1");
    line.createdAt = DateTime::fromSeconds(1'765'000'100);
    line.updatedAt = DateTime::fromSeconds(1'765'000'200);
    line.deviceId = std::optional<std::string>("device-b");
    line.branchId = std::optional<std::string>("branch-2");
    line.deletedAt = std::optional<DateTime>(DateTime::fromSeconds(1'765'000'300));
    line.garmentTypeId = std::optional<std::string>("shirt");
    line.serviceId = std::optional<std::string>("wash");
    line.weightKg = std::optional<double>(1.25);
    line.notes = std::optional<std::string>("no starch");
    line.kind = std::optional<std::string>("clothes");
    line.customerPackageId = std::optional<std::string>("package-p");
    line.speed = std::optional<std::string>("express");
    return line;
}

// The fields in which two rows differ, by their names.
std::set<std::string> differingFields(const OrderItem& a, const OrderItem& b)
{
    // forEachField visits both rows in the same order, which is also the order of the table's
    // column list, so one index serves the texts and the names.
    std::vector<std::string> aTexts;
    a.forEachField([&](std::size_t, const auto& v) { aTexts.push_back(vp::sql::fieldText(v)); });
    std::set<std::string> out;
    b.forEachField([&](std::size_t i, const auto& v) {
        if (vp::sql::fieldText(v) != aTexts.at(i))
            out.insert(OrderItem::table().columns[i].name);
    });
    return out;
}

// columnValues lists only the slots that are set, each with a pointer to its column.
std::set<std::string> presentColumns(const OrderItemsCompanion& set)
{
    std::set<std::string> out;
    for (const auto& v : vp::sql::columnValues(set))
        out.insert(v.column->name);
    return out;
}

class OrderItemCopy : public ::testing::Test, public vp::test::DatabaseFixture {};

TEST_F(OrderItemCopy, ACopyChangesOnlyWhatItIsGiven)
{
    const auto [original, copy] = run([](Connection& c) {
        const auto stored = c.insertReturning(fullLine(addOrder(c)));
        // The copy goes into the same table, so it needs an id other than line-1. Fields not named
        // here keep the stored value. C++ requires designated initialisers to follow the order in
        // which the fields are declared.
        auto set = stored.toCompanion().copyWith({.id = std::string("line-1/package-o"),
                                                  .createdAt = DateTime::fromSeconds(1'765'000'900),
                                                  .updatedAt = DateTime::fromSeconds(1'765'000'900),
                                                  .qty = std::int64_t{2},
                                                  .tagNo = std::string("0042-3 to 4"),
                                                  .customerPackageId = std::optional<std::string>("package-o")});
        return std::pair{stored, c.insertReturning(set)};
    });
    EXPECT_EQ(differingFields(original, copy),
              (std::set<std::string>{"id", "created_at", "updated_at", "qty", "tag_no", "customer_package_id"}));
    EXPECT_EQ(copy.id, "line-1/package-o");
    EXPECT_EQ(copy.qty, 2);
    EXPECT_EQ(copy.tagNo, "0042-3 to 4");
    EXPECT_EQ(copy.customerPackageId, std::optional<std::string>("package-o"));
    EXPECT_EQ(copy.createdAt, DateTime::fromSeconds(1'765'000'900));
}

TEST_F(OrderItemCopy, EveryColumnIsPresentAndNullOnesStayAbsent)
{
    struct Case {
        const char* name;
        bool nullsLeft; // the line keeps its NULL-able columns NULL
        std::set<std::string> absent;
    };
    const std::vector<Case> cases = {
        {"every column holds a value", false, {}},
        {"NULL columns", true,
         {"device_id", "branch_id", "deleted_at", "garment_type_id", "service_id", "weight_kg", "notes", "kind",
          "customer_package_id", "speed"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        const auto stored = run([&tc](Connection& c) {
            auto line = tc.nullsLeft
                            ? OrderItemsCompanion::insert(addOrder(c), "Shirt", "Wash & iron", 1, 500, "0042-1")
                            : fullLine(addOrder(c));
            return c.insertReturning(line);
        });
        const auto set = stored.toCompanion();
        std::set<std::string> expected;
        // Derived from the table itself, so the case with NULL columns expects everything but the
        // ten names it lists, and a new column joins the check by itself.
        for (const auto& column : OrderItem::table().columns)
            if (!tc.absent.count(column.name))
                expected.insert(column.name);
        // A NULL read from the table becomes an absent slot in the companion, not a present NULL.
        EXPECT_EQ(presentColumns(set), expected);
        // Unchanged, the copy is the line itself, column for column.
        EXPECT_EQ(set.copyWith({}), set);
        EXPECT_EQ(set.id.value(), stored.id);
        EXPECT_EQ(set.tagNo.value(), stored.tagNo);
    }
}

} // namespace
