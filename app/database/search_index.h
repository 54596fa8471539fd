#pragma once

// The search index: a file of its own beside the shop's database that finds order numbers,
// customer names and phones holding a typed text without reading every row. It is derived from
// the shop's rows, never synced and never part of the shop file's schema; the shop file can lose
// it at any time and it is built again.
//
// It is attached to the connection as the schema `search_index`:
// - order_numbers (FTS5, trigram): `number`, rowid = orders.rowid, every orders row;
// - customer_texts (FTS5, trigram): `name`, `phone`, rowid = customers.rowid, every customers row;
// - customers_by_name: rowid = customers.rowid, `name`, `phone`, `live` (1 when not removed),
//   indexed on (live, name) and on (phone);
// - index_meta: what the opening needs to trust the rest.
// Temporary triggers on the connection (on main.orders and main.customers) keep the tables up to
// date in the same transaction as the rows they mirror.
//
// The index answers only which rows may hold a text: a search still tests the real rows with its
// own conditions, so an index that holds a row too many is harmless and one that misses a row is
// never used (it is rebuilt first).

#include "platform/sql/connection.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vp::db {

inline constexpr const char* kSearchIndexFileName = "vostrapine-search.sqlite";
inline constexpr const char* kSearchIndexSchema = "search_index";
// Texts shorter than this, counted in characters, are searched by the plain statements: a
// trigram index cannot find them.
inline constexpr int kSearchIndexMinChars = 3;
// Changes whenever the tables or the triggers change; an index of another version is rebuilt.
inline constexpr int kSearchIndexFormat = 1;
// The rows one rebuild step copies from each table (one transaction).
inline constexpr std::int64_t kSearchIndexStepRows = 2500;

// The index file of a database file ("" or ":memory:" for an in-memory database, whose index is
// in memory too).
std::string searchIndexFileFor(const std::string& databaseFile);

// The open step: attaches the index file (made when missing), installs the triggers, marks the
// file as in use (not cleanly closed) and, when the index is missing, of another version, not
// complete, not cleanly closed or holding other row counts than the shop's tables, empties it
// and starts a rebuild, which rebuildSearchIndexStep then carries out. Must run outside a
// transaction.
void attachSearchIndex(sql::Connection& c);

// Whether searches may use the index: attached, complete and not being rebuilt. Cheap enough
// for every keystroke.
bool searchIndexReady(sql::Connection& c);

// Copies the next rows (at most `rows` of each table) into the index in one transaction.
// Returns true when the index is complete (nothing left to copy, or not attached).
bool rebuildSearchIndexStep(sql::Connection& c, std::int64_t rows = kSearchIndexStepRows);

// Empties the index and starts its rebuild over (as the opening does when it finds it stale).
void restartSearchIndexRebuild(sql::Connection& c);

// Every rebuild step at once: for tests and tools that want a ready index now.
void rebuildSearchIndex(sql::Connection& c);

// Marks the index as cleanly closed: the last step of an orderly close, after every write.
void markSearchIndexClosed(sql::Connection& c);

// Whether a (trimmed, lower-cased) text is long enough for the index.
bool searchIndexApplies(std::string_view text);

// An FTS5 phrase matching the text anywhere, every character taken literally: the text
// wrapped in double quotes, its own double quotes doubled.
std::string searchIndexPhrase(std::string_view literalText);

// Removes the index file and its -wal and -shm of the database in that folder (nothing when
// absent): a database file put in place by other means must not meet an index of another file.
void removeSearchIndexFiles(const std::string& folder);

} // namespace vp::db
