#pragma once

// The database halves of sync: plain functions over one connection, each run as one job on the
// database worker. Nothing here talks to the network; the engine carries replies between them.
//
// Table names come only from syncedTableKeys and column names only from the table
// declarations; every value is bound.

#include "platform/sql/connection.h"
#include "sync/sync_client.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vp::sync {

inline constexpr std::size_t kSyncBatchRows = 500;
inline constexpr const char* kCursorKey = "sync_cursor";

// The column names of a synced table, in declaration order. Throws std::invalid_argument for a
// table that is not synced.
const std::vector<std::string>& tableColumns(std::string_view table);
// The place of a table in the synced-table order, or none when it is not synced.
std::optional<std::size_t> syncedTablePosition(std::string_view table);

// A text of decimal digits (no sign, at most 18 digits) as a number; none otherwise.
std::optional<std::int64_t> parseWholeNumberText(std::string_view text);

// The text between single quotes, inner quotes doubled.
std::string quoteSqlText(std::string_view text);

// This device's credentials, or none when sync is off. Throws SyncError when the stored key is
// not Base64 of exactly 32 bytes: a damaged key never reaches the cipher.
std::optional<SyncCredentials> loadCredentials(sql::Connection& c);

// ---- Push ----

// One batch read from the outbox and sealed, ready to send.
struct PushBatch {
    Json items = Json::array();        // {t, id, u, b, d} per row
    std::map<std::pair<std::string, std::string>, Json> records; // what was sealed, by (t, id)
    std::int64_t lastOutboxId = 0;
    std::size_t entries = 0; // outbox entries the batch covers

    bool empty() const { return entries == 0; }
};

// Reads the first `limit` outbox entries and seals the current state of their rows.
PushBatch readPushBatch(sql::Connection& c, const SyncCredentials& credentials,
                        std::size_t limit = kSyncBatchRows);
// After the server took the batch, in one transaction: records the versions sent, removes the
// batch's outbox entries and notes the conflicts of the reply. Returns the number of notes.
int commitPushBatch(sql::Connection& c, const SyncCredentials& credentials, const PushBatch& batch,
                    const Json& reply);
// Writes one activity note for a conflict the server reported, when a visible column differs.
// Returns whether a note was written.
bool logPushConflict(sql::Connection& c, const SyncCredentials& credentials, const Json& conflict,
                     const std::optional<Json>& localRecord);

// ---- Pull and apply ----

struct PulledRow {
    std::string table;
    std::string id;
    std::int64_t u = 0;
    Json record; // a JSON object
    std::string by; // the device that wrote it; empty when the server did not say
};

// The stored pull position; 0 when missing, empty or not a whole number.
std::int64_t readPullCursor(sql::Connection& c);

// The rows of a pull reply that may be applied: synced tables, whole-number versions, envelopes
// that open under the shop key for their place into a JSON object whose own key is the row's.
std::vector<PulledRow> openPulledRows(const Json& rows, const SyncCredentials& credentials);
// Whether a pulled row is one this device wrote and holds already: by this device, and the
// version it last sent or applied for the row. A version of its own that the server kept over a
// later, refused push of this device is not, and is applied.
bool isOwnKnownRow(sql::Connection& c, const PulledRow& row, const SyncCredentials& credentials);

struct PullStep {
    int applied = 0;
    bool more = false; // the server holds further rows
    bool ended = false; // the reply had no rows
};
// One pulled batch in one transaction: its rows, the totals, the garment types kept and the
// cursor. A reply whose last position is not a whole number above `since` fails (SyncError)
// before anything is written.
PullStep applyPulledBatch(sql::Connection& c, const SyncCredentials& credentials, const Json& reply,
                          std::int64_t since, bool fullPull);

// Applies opened rows in one transaction with foreign-key checks off (on again afterwards, also
// after a failure). `alsoInTransaction` runs last inside the same transaction. Returns the
// number of rows applied. Must be called outside a transaction.
int applyPulledRows(sql::Connection& c, const std::vector<PulledRow>& rows,
                    const std::function<void(sql::Connection&)>& alsoInTransaction = {});
// A pulled price whose id is not here but whose item and service are: true when it was merged
// into (or dropped in favour of) the local price.
bool mergeByNaturalKey(sql::Connection& c, const std::string& table, const std::string& pulledId, std::int64_t u,
                       const Json& record, const std::vector<std::string>& columns);
// paid, subtotal and total of the orders from the rows this device holds.
void recomputeOrderTotals(sql::Connection& c, const std::set<std::string>& orderIds);
// Brings back deleted garment types whose prices were changed after the deletion, with one
// activity note each.
void keepRepricedGarmentTypes(sql::Connection& c, const std::set<std::string>& garmentTypeIds);

// ---- Consistency check ----

struct ConsistencyRepair {
    std::int64_t missing = 0;  // rows the server holds beyond this device's
    std::int64_t requeued = 0; // local rows queued because no device was sent them
};
// Compares the row counts with the server's reply and queues the rows never sent or received;
// with rows missing the cursor goes back to 0. One transaction.
ConsistencyRepair compareAndRequeue(sql::Connection& c, const Json& countsReply);
// "fetched 3 missing records and sent 5 records the other devices did not have"; none when
// nothing was repaired.
std::optional<std::string> repairText(const ConsistencyRepair& repair);

} // namespace vp::sync
