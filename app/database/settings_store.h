#pragma once

#include "platform/sql/connection.h"

#include <map>
#include <optional>
#include <string>

namespace vp::db {

using SettingsMap = std::map<std::string, std::string>;

// Stores one setting: a new key is inserted, an existing one gets the new value.
void writeSetting(sql::Connection& c, const std::string& key, const std::string& value);
// The value of one key, or nullopt when the key has no row.
std::optional<std::string> readSetting(sql::Connection& c, const std::string& key);
// Every setting as one map: the query behind the live settings map.
SettingsMap readSettingsMap(sql::Connection& c);

} // namespace vp::db
