#pragma once

#include "platform/sql/connection.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vp::db {

using SettingsMap = std::map<std::string, std::string>;

// Stores one setting: a new key is inserted, an existing one gets the new value.
void writeSetting(sql::Connection& c, const std::string& key, const std::string& value);
// Stores several settings in one transaction, in the order given: either every value is
// written or, when one write fails, none is and the error reaches the caller. Watchers get one
// table-change notice for the whole batch.
void writeSettings(sql::Connection& c, const std::vector<std::pair<std::string, std::string>>& values);
// The value of one key, or nullopt when the key has no row.
std::optional<std::string> readSetting(sql::Connection& c, const std::string& key);
// Every setting as one map: the query behind the live settings map.
SettingsMap readSettingsMap(sql::Connection& c);

} // namespace vp::db
