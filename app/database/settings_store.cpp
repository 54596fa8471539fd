/*
 * Keeps settings as text pairs in the settings table and holds no copy in memory, so each read
 * runs a query.
 */
#include "database/settings_store.h"

#include "database/tables/settings.h"

namespace vp::db {

void writeSetting(sql::Connection& c, const std::string& key, const std::string& value)
{
    c.insertOnConflictUpdate(SettingsCompanion::insert(key, value));
}

void writeSettings(sql::Connection& c, const std::vector<std::pair<std::string, std::string>>& values)
{
    c.transaction([&] {
        for (const auto& [key, value] : values)
            writeSetting(c, key, value);
    });
}

std::optional<std::string> readSetting(sql::Connection& c, const std::string& key)
{
    // The column name is quoted because KEY is also an SQL keyword.
    auto row = c.selectOne<Setting>("WHERE \"key\" = ?", {key});
    if (!row)
        return std::nullopt;
    return row->value;
}

SettingsMap readSettingsMap(sql::Connection& c)
{
    SettingsMap map;
    // Moving empties the fetched rows, which are not used again.
    for (auto& s : c.select<Setting>())
        map[std::move(s.key)] = std::move(s.value);
    return map;
}

} // namespace vp::db
