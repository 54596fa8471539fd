#pragma once

// Push: the rows this device changed, read from the outbox and sealed in batches, and what the
// server's reply leaves behind (the versions sent, notes of the conflicts it settled).

#include "platform/sql/connection.h"
#include "sync/sync_client.h"
#include "sync/sync_records.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vp::sync {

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

} // namespace vp::sync
