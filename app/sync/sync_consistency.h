#pragma once

// The consistency check: this device's row counts against the server's, and the rows queued
// again that no device was ever sent.

#include "platform/sql/connection.h"
#include "sync/sync_client.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vp::sync {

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
