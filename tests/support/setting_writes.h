#pragma once

#include "support/app_fixture.h"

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

} // namespace vp::test
