#pragma once

// Settings on the app fixture's database: the writes made, in order, and writes from elsewhere
// that the live settings take in.

#include "database/settings_store.h"
#include "shell/settings_providers.h"
#include "support/app_fixture.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::test {

using SettingWrites = std::vector<std::pair<std::string, std::string>>;

// From now on, records every insert or update of a setting in the order the database saw it.
inline void recordSettingWrites(AppFixture& app)
{
    app.query<int>([](sql::Connection& c) {
        c.execute("CREATE TEMP TABLE written (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT, value TEXT)");
        c.execute("CREATE TEMP TRIGGER written_insert AFTER INSERT ON main.settings BEGIN "
                  "INSERT INTO written (key, value) VALUES (new.key, new.value); END");
        c.execute("CREATE TEMP TRIGGER written_update AFTER UPDATE ON main.settings BEGIN "
                  "INSERT INTO written (key, value) VALUES (new.key, new.value); END");
        return 0;
    });
}

inline SettingWrites settingWrites(AppFixture& app)
{
    return app.query<SettingWrites>([](sql::Connection& c) {
        SettingWrites out;
        for (const auto& row : c.query("SELECT key, value FROM written ORDER BY seq"))
            out.emplace_back(row.text(0), row.text(1));
        return out;
    });
}

// Writes the setting as another device would; true once the live settings carry it.
inline bool putSetting(AppFixture& app, const std::string& key, const std::string& value)
{
    app.query<int>([=](sql::Connection& c) {
        db::writeSetting(c, key, value);
        return 0;
    });
    return pumpUntil([&] {
        const auto& s = app.container.read(shell::settingsProvider);
        return s.hasValue() && s.value().count(key) && s.value().at(key) == value;
    });
}

inline std::optional<std::string> storedSetting(AppFixture& app, const std::string& key)
{
    return app.query<std::optional<std::string>>([key](sql::Connection& c) { return db::readSetting(c, key); });
}

} // namespace vp::test
