/*
 * Takes the row with the highest number as a mark and later tells whether that row still has the
 * same id.
 */
#include "shell/activity_log_mark.h"

namespace vp::shell {

ActivityLogMark currentActivityLogMark(sql::Connection& c)
{
    const auto rows = c.query("SELECT rowid, id FROM activity_log ORDER BY rowid DESC LIMIT 1");
    if (rows.empty())
        return {};
    return {rows.front().integer(0), rows.front().text(1)};
}

bool activityLogMarkHolds(sql::Connection& c, const ActivityLogMark& mark)
{
    // The log was empty then, so rows numbered from 1 are above the mark.
    if (mark.rowid == 0)
        return true;
    const auto rows = c.query("SELECT id FROM activity_log WHERE rowid = ?", {mark.rowid});
    return !rows.empty() && rows.front().text(0) == mark.id;
}

} // namespace vp::shell
