#pragma once

// Every row of every table of a database, for tests that check that a refused or failed write
// left nothing behind.

#include "platform/sql/connection.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vp::test {

using DatabaseSnapshot = std::map<std::string, std::vector<std::string>>;

inline std::string valueText(const sql::SqlValue& v)
{
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "NULL";
            else if constexpr (std::is_same_v<T, std::string>)
                return "'" + x + "'";
            else
                return std::to_string(x);
        },
        v);
}

// A stored value as text, numbers written out; none for NULL.
inline std::optional<std::string> textOrNull(const sql::SqlValue& v)
{
    if (sql::isNull(v))
        return std::nullopt;
    if (auto p = std::get_if<std::string>(&v))
        return *p;
    if (auto p = std::get_if<std::int64_t>(&v))
        return std::to_string(*p);
    return std::to_string(std::get<double>(v));
}

// Table name -> its rows as text, sorted, so that only what is stored counts.
inline DatabaseSnapshot snapshotDatabase(sql::Connection& c)
{
    DatabaseSnapshot out;
    for (const auto& t : c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
        const std::string table = t.text(0);
        auto& rows = out[table];
        for (const auto& r : c.query("SELECT * FROM \"" + table + "\"")) {
            std::string line;
            for (std::size_t i = 0; i < r.size(); ++i)
                line += r.names()[i] + "=" + valueText(r.at(i)) + "; ";
            rows.push_back(std::move(line));
        }
        std::sort(rows.begin(), rows.end());
    }
    return out;
}

} // namespace vp::test
