#pragma once

// The prune that runs at every sign-in, reading only the entries written since its last run.
// Each run deletes what is past the limits; what is left older than a limit afterwards can only
// be a row written later. So the next run needs the rows that crossed a limit since (a range of
// the created_at index) and the rows written since (a range of row numbers), not the whole log.

#include "platform/sql/connection.h"
#include "platform/state/container.h"
#include "shell/activity_log_mark.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace vp::shell {

// The first whole seconds (created_at) each kind of entry is kept from at the given time: every
// entry for 731 days, sign-ins and sign-outs for 90.
struct ActivityKeepLimits {
    std::int64_t keepAllFrom;
    std::int64_t keepSignInsFrom;
};
ActivityKeepLimits activityKeepLimits(std::int64_t nowMs);

// What the last completed prune left behind: no sign-in or sign-out at or below the mark is
// older than keepSignInsFrom (whole seconds), and no entry at all older than the 731-day limit.
struct ActivityPruneMemory {
    struct Run {
        ActivityLogMark mark;
        std::int64_t keepSignInsFrom = 0;
    };
    std::mutex lock;
    std::optional<Run> last;
};

// Deletes exactly the rows pruneActivityLog deletes, in one transaction, and remembers where
// it stopped. Without a memory (first run on this device or in this program run), or when the
// marked row is gone, it reads the whole log once as pruneActivityLog does. The memory is only
// updated once the deletes are committed. Returns how many rows went.
std::int64_t pruneActivityLogSince(sql::Connection& c, ActivityPruneMemory& memory);

// One memory per container: sign-ins after auto-lock reuse the mark of the earlier ones.
extern const state::Provider<std::shared_ptr<ActivityPruneMemory>> activityPruneMemoryProvider;

} // namespace vp::shell
