#include "shell/activity_prune.h"

#include "database/tables/activity_log.h"
#include "shell/activity_log.h"

namespace vp::shell {

namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

// The first whole second that is not earlier than the instant. created_at holds whole seconds,
// so "created_at < this" is the same as "earlier than the instant".
std::int64_t firstSecondNotBefore(std::int64_t ms)
{
    std::int64_t s = ms / 1000;
    if (ms % 1000 > 0)
        ++s;
    return s;
}

} // namespace

ActivityKeepLimits activityKeepLimits(std::int64_t nowMs)
{
    return {firstSecondNotBefore(nowMs - kActivityKeepDays * kDayMs),
            firstSecondNotBefore(nowMs - kSignInKeepDays * kDayMs)};
}

std::int64_t pruneActivityLogSince(sql::Connection& c, ActivityPruneMemory& memory)
{
    std::lock_guard guard(memory.lock);
    const auto [keepAllFrom, keepSignInsFrom] = activityKeepLimits(c.clock().nowMs());
    const std::string signIn(action::kSignIn);
    const std::string signOut(action::kSignOut);

    ActivityLogMark reached;
    const std::int64_t removed = c.transaction([&] {
        // Checked before anything is deleted: this run's deletes may take the marked row itself.
        const bool bounded = memory.last && activityLogMarkHolds(c, memory.last->mark);
        // Everything older than the last run's limit went then, so this range of the
        // created_at index holds only the rows to delete, whichever path runs.
        std::int64_t n = c.deleteWhere(db::Activity::table(), "created_at < ?", {keepAllFrom});
        if (bounded) {
            // Rows seen last time: only sign-ins that crossed the 90-day limit since then.
            n += c.deleteWhere(db::Activity::table(), "action IN (?, ?) AND created_at >= ? AND created_at < ?",
                               {signIn, signOut, memory.last->keepSignInsFrom, keepSignInsFrom});
            // Rows written since, by row number whatever their date; "+created_at" keeps the
            // planner on the row-number range instead of the date index.
            n += c.deleteWhere(db::Activity::table(), "rowid > ? AND action IN (?, ?) AND +created_at < ?",
                               {memory.last->mark.rowid, signIn, signOut, keepSignInsFrom});
        } else {
            n += c.deleteWhere(db::Activity::table(), "action IN (?, ?) AND created_at < ?",
                               {signIn, signOut, keepSignInsFrom});
        }
        reached = currentActivityLogMark(c);
        return n;
    });
    memory.last = ActivityPruneMemory::Run{reached, keepSignInsFrom};
    return removed;
}

const state::Provider<std::shared_ptr<ActivityPruneMemory>> activityPruneMemoryProvider(
    [](state::Ref<std::shared_ptr<ActivityPruneMemory>>&) { return std::make_shared<ActivityPruneMemory>(); });

} // namespace vp::shell
