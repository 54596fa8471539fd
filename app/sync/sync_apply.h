#pragma once

// Pull: the rows of the server's replies opened, and written into this device's tables in one
// transaction per batch, followed by the rules the tables' owners keep after a pull.

#include "platform/sql/connection.h"
#include "sync/after_pull_rules.h"
#include "sync/sync_client.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vp::sync {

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
// One pulled batch in one transaction: its rows, the after-pull rules and the cursor. A reply
// whose last position is not a whole number above `since` fails (SyncError) before anything is
// written.
PullStep applyPulledBatch(sql::Connection& c, const SyncCredentials& credentials, const Json& reply,
                          std::int64_t since, bool fullPull);

// Applies opened rows in one transaction with foreign-key checks off (on again afterwards, also
// after a failure), then the after-pull rules over the rows applied. `alsoInTransaction` runs
// last inside the same transaction. Returns the number of rows applied. Must be called outside a
// transaction.
int applyPulledRows(sql::Connection& c, const std::vector<PulledRow>& rows,
                    const std::function<void(sql::Connection&)>& alsoInTransaction = {},
                    const AfterPullRules& rules = shopAfterPullRules());

} // namespace vp::sync
