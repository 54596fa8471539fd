#pragma once

// What every part of sync shares: the synced tables and their columns, this device's
// credentials, and reading the values of records and rows. Nothing here talks to the network.
//
// Table names come only from syncedTableKeys and column names only from the table
// declarations; every value is bound.

#include "database/sync_capture.h"
#include "platform/sql/connection.h"
#include "sync/sync_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::sync {

inline constexpr std::size_t kSyncBatchRows = 500;
inline constexpr const char* kCursorKey = "sync_cursor";
// The device-local setting that keeps this device's own secret (SyncCredentials::deviceSecret).
// Never one of the shop-wide keys: it must not travel to the other devices.
inline constexpr const char* kDeviceSecretKey = "sync_device_secret";

// The column names of a synced table, in declaration order. Throws std::invalid_argument for a
// table that is not synced.
const std::vector<std::string>& tableColumns(std::string_view table);
// The place of a table in the synced-table order, or none when it is not synced.
std::optional<std::size_t> syncedTablePosition(std::string_view table);
// The synced table of that name, or null.
const db::SyncedTable* syncedTable(std::string_view table);
// The declaration of a synced table. Throws std::invalid_argument for a table that is not synced.
const sql::TableDef& syncedDef(std::string_view table);

// A text of decimal digits (no sign, at most 18 digits) as a number; none otherwise.
std::optional<std::int64_t> parseWholeNumberText(std::string_view text);
// A whole number of a JSON value: a non-negative integer, or a text of decimal digits.
std::optional<std::int64_t> wholeNumber(const Json& v);
// An integer of any sign held as a JSON integer.
std::optional<std::int64_t> jsonInteger(const Json& v);
// A member of a JSON object; null when absent or not an object.
const Json* member(const Json& object, const char* name);
// A text member of a JSON object; none when absent or not a text.
std::optional<std::string> textMember(const Json& object, const char* name);
// An integer read from a row; none for any other kind.
std::optional<std::int64_t> integerOf(const sql::SqlValue& v);

// A table or column name quoted for SQL.
std::string q(std::string_view name);
// "?, ?, ?" for n values.
std::string placeholders(std::size_t n);

// Notes the version of a row this device sent or applied. The statement stays prepared and
// announces nothing: the batch tells its tables as changed at its end.
void upsertKnown(sql::Connection& c, const std::string& table, const std::string& id, std::int64_t u);

// This device's credentials, or none when sync is off. Throws SyncError when the stored key is
// not Base64 of exactly 32 bytes: a damaged key never reaches the cipher. A missing device
// secret does not turn sync off (the device would create a shop of its own); it loads as empty
// and the server refuses the device until it joins again.
std::optional<SyncCredentials> loadCredentials(sql::Connection& c);

} // namespace vp::sync
