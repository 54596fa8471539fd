/*
 * Builds the SQL text of tables and columns from their descriptors, and checks a set of values
 * against those descriptors before a write. New tables and added columns both go through
 * definitionSql, so a column is defined the same way in either. Names are quoted, while default
 * literals and constraint texts are inserted as they stand and must already be SQL. The check only
 * returns its findings; InvalidDataError turns such a list into one message and keeps the list.
 */
#include "platform/sql/table_def.h"

#include <ctime>

namespace vp::sql {

namespace {

const char* sqlType(ColKind k)
{
    switch (k) {
    case ColKind::Text:
        return "TEXT";
    case ColKind::Real:
        return "REAL";
    case ColKind::Integer:
    case ColKind::Bool:
    case ColKind::DateTime:
        return "INTEGER";
    }
    return "TEXT";
}

std::string joinQuoted(const std::vector<const char*>& names)
{
    std::string out;
    for (const char* n : names) {
        // A quoted name has at least its two quotes, so the text is empty only before the first
        // name.
        if (!out.empty())
            out += ", ";
        out += quoteIdentifier(n);
    }
    return out;
}

std::string failureText(const std::string& valueSetText, const std::vector<IntegrityFailure>& fs)
{
    std::string msg = "Sorry, " + valueSetText + " cannot be used for that because: \n";
    for (const auto& f : fs)
        msg += "\u2022 " + f.field + ": " + f.message + "\n";
    return msg;
}

} // namespace

std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and does not end the
        // identifier early.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string localDateTimeText(DateTime t)
{
    // Floor, so a moment before 1970 shows the second it falls in and a positive fraction.
    const std::time_t secs = static_cast<std::time_t>(t.ms >= 0 ? t.ms / 1000 : -((-t.ms + 999) / 1000));
    std::tm tm{};
    localtime_r(&secs, &tm);
    // At -1 ms secs is -1 and this gives 999; at 1500 ms secs is 1 and this gives 500.
    const long long millis = t.ms - static_cast<std::int64_t>(secs) * 1000;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return buf;
}

std::string ColumnDef::definitionSql() const
{
    std::string s = quoteIdentifier(name) + " " + sqlType(kind) + (nullable ? " NULL" : " NOT NULL");
    // Only an SQL default reaches the schema. Client defaults still count in hasDefault, so
    // checkIntegrity does not report such a column when an insert leaves it out.
    if (defaultSpec.kind == DefaultKind::Sql)
        s += std::string(" DEFAULT ") + defaultSpec.sql;
    if (constraint)
        s += std::string(" ") + constraint;
    return s;
}

const ColumnDef* TableDef::column(std::string_view n) const
{
    for (const auto& c : columns)
        if (n == c.name)
            return &c;
    return nullptr;
}

std::string TableDef::createSql() const
{
    // An existing table is left as it is, so columns added to the descriptors later need
    // addColumnSql.
    std::string s = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(name) + " (";
    bool first = true;
    for (const auto& c : columns) {
        if (!first)
            s += ", ";
        first = false;
        s += c.definitionSql();
    }
    if (!primaryKeyConstraint.empty())
        s += ", PRIMARY KEY (" + joinQuoted(primaryKeyConstraint) + ")";
    for (const auto& u : uniqueKeys)
        s += ", UNIQUE (" + joinQuoted(u) + ")";
    s += ");";
    return s;
}

std::string TableDef::addColumnSql(const ColumnDef& c) const
{
    return "ALTER TABLE " + quoteIdentifier(name) + " ADD COLUMN " + c.definitionSql() + ";";
}

std::string TableDef::selectList(std::string_view prefixTable) const
{
    std::string s;
    for (const auto& c : columns) {
        if (!s.empty())
            s += ", ";
        if (prefixTable.empty()) {
            s += quoteIdentifier(c.name);
        } else {
            // The alias joins table and column into one name, as readRow looks it up under a
            // prefix: table t and column a give "t"."a" AS "t.a".
            s += quoteIdentifier(prefixTable) + "." + quoteIdentifier(c.name) + " AS " +
                 quoteIdentifier(std::string(prefixTable) + "." + c.name);
        }
    }
    return s;
}

std::vector<IntegrityFailure> checkIntegrity(const TableDef& table, const ColumnValues& values,
                                             bool inserting)
{
    std::vector<IntegrityFailure> failures;
    for (const auto& col : table.columns) {
        const ColumnValue* given = nullptr;
        for (const auto& v : values)
            if (v.column == &col)
                given = &v;
        if (given) {
            // An explicit NULL fails even where the column has a default. A column left out
            // matters only on insert, since an update may set just some of them.
            if (isNull(given->value) && !col.nullable)
                failures.push_back({col.field, kNotNullableMessage});
        } else if (inserting && col.requiredOnInsert()) {
            failures.push_back({col.field, kRequiredMessage});
        }
    }
    return failures;
}

// The base class is initialised first, so the message is built before the list is moved into the
// member.
InvalidDataError::InvalidDataError(const std::string& valueSetText,
                                   std::vector<IntegrityFailure> failures)
    : std::runtime_error(failureText(valueSetText, failures)), failures_(std::move(failures))
{
}

} // namespace vp::sql
