#pragma once

// One sync job's working object: the database and a client. Every operation is a future that
// finishes on the calling thread; its database halves run as single jobs on the database
// worker and no job waits on the network.

#include "sync/sync_client.h"
#include "sync/sync_apply.h"
#include "sync/sync_records.h"

#include <QFuture>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp::sync {

class SyncEngine {
public:
    // The database must outlive every operation started here; the engine itself may go first.
    SyncEngine(db::AppDatabase& database, SyncClient client);

    const SyncClient& client() const;
    // The database the operations run their jobs on.
    db::AppDatabase& database() const;

    // This device's credentials, or none while sync is off. Fails with SyncError for a damaged
    // key.
    QFuture<std::optional<SyncCredentials>> loadCredentials() const;
    // Sends the outbox in batches of 500; the number of rows sent.
    QFuture<int> pushChanges(const SyncCredentials& credentials) const;
    // Fetches and applies batches until the server has no more; the number of rows applied. A
    // cursor of 0 makes the pull full whatever fullPull says.
    QFuture<int> pullChanges(const SyncCredentials& credentials, bool fullPull = false) const;
    // Applies opened rows in one job; the number applied.
    QFuture<int> applyPulledRows(std::vector<PulledRow> rows) const;
    // Repairs from the server's counts; a text describing the repair, or none when nothing was
    // repaired or sync is off.
    QFuture<std::optional<std::string>> checkConsistency() const;

    // The column names of a synced table, in the table's order.
    static const std::vector<std::string>& tableColumns(std::string_view table) { return sync::tableColumns(table); }

    // What the operations in flight keep alive.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace vp::sync
