#pragma once

// What every open of the database sets up: foreign keys, the indexes, and the capture of local
// changes into sync_outbox for device sync.

#include "platform/sql/connection.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vp::db {

struct SyncedTable {
    const char* table;
    const char* keyColumn;
};

// The synced tables with the column that identifies a row, in the order changes are captured.
const std::vector<SyncedTable>& syncedTableKeys();
// The shop-wide settings keys; every other key belongs to the device and is never synced.
const std::vector<std::string>& syncedSettingKeys();

// The statement text of one capture trigger; event is "INSERT" or "UPDATE".
std::string syncTriggerSql(const SyncedTable& t, std::string_view event);
// "sync_" + table + "_ai" for INSERT, "_au" for UPDATE.
std::string syncTriggerName(const SyncedTable& t, std::string_view event);
// The triggers in the file by name, with the text SQLite keeps of each.
std::map<std::string, std::string> storedTriggerTexts(sql::Connection& c);

void createIndexes(sql::Connection& c);
// The sync bookkeeping and the 24 triggers, in one transaction; a trigger whose stored text is
// already the present one is left alone, so a set-up file gets no write.
void installSyncTriggers(sql::Connection& c);
// The open step: foreign keys on, the indexes, the sync capture, then the connection's kept
// stage counts (database/stage_counts.h, nothing in the file).
void prepareOnOpen(sql::Connection& c);

} // namespace vp::db
