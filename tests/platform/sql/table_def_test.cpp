/*
 * Checks the SQL that a TableDef generates and the integrity rules applied to a set of values,
 * without opening a database. One sample table serves these tests, and the expected text is
 * compared character by character, so a change in quoting, spacing or column order shows up here.
 */
#include "platform/sql/table_def.h"

#include <gtest/gtest.h>

namespace {

using namespace vp::sql;

// The rows differ in nullability and default so that each rule has a column to act on. Only
// weightKg has a field name that differs from its SQL name, weight_kg. Tests pick columns by
// index, so inserting a row in the middle shifts them.
constexpr ColumnDef kColumns[] = {
    {"id", "id", ColKind::Text, false, clientNewId(), nullptr, false},
    {"name", "name", ColKind::Text, false, noDefault(), nullptr, false},
    {"sort", "sort", ColKind::Integer, false, sqlDefault("0"), nullptr, false},
    {"active", "active", ColKind::Bool, false, sqlDefault("1"), "CHECK (\"active\" IN (0, 1))", false},
    {"note", "note", ColKind::Text, true, noDefault(), nullptr, false},
    {"weightKg", "weight_kg", ColKind::Real, true, noDefault(), nullptr, false},
};
const TableDef kTable{"things", kColumns, {"id"}, {"id"}, {{"name", "sort"}}};

TEST(TableDef, CreateStatementHasColumnsInOrderThenKeys)
{
    EXPECT_EQ(kTable.createSql(),
              "CREATE TABLE IF NOT EXISTS \"things\" (\"id\" TEXT NOT NULL, \"name\" TEXT NOT NULL, "
              "\"sort\" INTEGER NOT NULL DEFAULT 0, \"active\" INTEGER NOT NULL DEFAULT 1 CHECK "
              "(\"active\" IN (0, 1)), \"note\" TEXT NULL, \"weight_kg\" REAL NULL, PRIMARY KEY "
              "(\"id\"), UNIQUE (\"name\", \"sort\"));");
}

TEST(TableDef, AddedColumnUsesTheSameDefinitionAsCreate)
{
    EXPECT_EQ(kTable.addColumnSql(kColumns[3]),
              "ALTER TABLE \"things\" ADD COLUMN \"active\" INTEGER NOT NULL DEFAULT 1 CHECK "
              "(\"active\" IN (0, 1));");
}

TEST(TableDef, IntegrityCheckReportsInDeclarationOrder)
{
    struct Case {
        const char* what;
        ColumnValues values;
        bool inserting;
        std::vector<std::string> failedFields;
    };
    // A missing value and a null are judged differently: leaving out sort on insert is fine
    // because of its default, but giving it null is refused. In the last case, name is missing and
    // active is null, and they are reported in table order, index 1 before 3.
    const std::vector<Case> cases{
        {"nothing given on insert: only the required column", {}, true, {"name"}},
        {"nothing given on update: nothing required", {}, false, {}},
        {"null into NOT NULL with a default", {{&kColumns[2], SqlValue{}}}, false, {"sort"}},
        {"null into a nullable column", {{&kColumns[1], std::string("x")}, {&kColumns[4], SqlValue{}}}, true, {}},
        {"both kinds, in column order",
         {{&kColumns[3], SqlValue{}}},
         true,
         {"name", "active"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> fields;
        for (const auto& f : checkIntegrity(kTable, c.values, c.inserting))
            fields.push_back(f.field);
        EXPECT_EQ(fields, c.failedFields) << c.what;
    }
}

TEST(TableDef, InvalidDataErrorListsEveryFailure)
{
    InvalidDataError e("Thing(x)", {{"name", kRequiredMessage}, {"sort", kNotNullableMessage}});
    EXPECT_STREQ(e.what(),
                 "Sorry, Thing(x) cannot be used for that because: \n"
                 "\u2022 name: This value was required, but isn't present\n"
                 "\u2022 sort: This column is not nullable and doesn't have a default value. Null "
                 "fields thus can't be inserted.\n");
}

TEST(TableDef, IdentifiersAreQuotedSafely)
{
    // A quote inside a name is doubled, so it cannot end the quoted identifier early.
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

} // namespace
