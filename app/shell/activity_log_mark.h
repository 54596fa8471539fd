#pragma once

// Where the activity log stood when a job last read it, so the next run can look only at what
// was written since. Row numbers (SQLite's rowid) grow with every insert, whatever created_at
// the row carries: an entry that sync applies today with last month's date still lands after
// the mark, where a mark by date would miss it.

#include "platform/sql/connection.h"

#include <cstdint>
#include <string>

namespace vp::shell {

struct ActivityLogMark {
    // The highest row number at the time; 0 for an empty log.
    std::int64_t rowid = 0;
    // The id of the row that had it, to notice when that row is gone.
    std::string id;
    bool operator==(const ActivityLogMark&) const = default;
};

// The row with the highest row number now.
ActivityLogMark currentActivityLogMark(sql::Connection& c);

// Whether every row written since the mark was taken has a higher row number. SQLite hands out
// max(rowid) + 1, so a lower number comes back only after the marked row itself was deleted;
// while it is still there under the same id, nothing new can hide at or below it.
bool activityLogMarkHolds(sql::Connection& c, const ActivityLogMark& mark);

} // namespace vp::shell
