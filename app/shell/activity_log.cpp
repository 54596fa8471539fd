/*
 * Writes entries to the activity log, files action words under categories and deletes old entries.
 * One static table serves both category lookups, so a word added there is found without further
 * changes. logActivityInBackground runs logActivity on the database worker and sends a failure to
 * the error hook instead of the caller.
 */
#include "shell/activity_log.h"
#include "shell/activity_prune.h"

#include "database/app_database.h"
#include "shell/error_hooks.h"

#include "database/ids.h"

namespace vp::shell {

const std::vector<ActivityCategory>& activityCategories()
{
    using namespace action;
    // Built at the first call and kept until the program ends, which lets the lookups return
    // pointers into it.
    static const std::vector<ActivityCategory> categories{
        {"money", "Money",
         {kDiscount, kRefund, kReleasedUnpaid, kOrderCancelled, kItemRemoved, kPackageSold, kPackageCancelled}},
        {"edits", "Order changes", {kOrderEdited, kItemsAdded, kItemEdited, kMovedBack, kCollectedBy, kSyncConflict}},
        {"price", "Prices", {kPrice, kPackage}},
        {"security", "Wrong PINs", {kWrongPin}},
        {"signins", "Sign-ins", {kSignIn, kSignOut}},
    };
    return categories;
}

const ActivityCategory* activityCategoryOf(std::string_view actionWord)
{
    for (const auto& category : activityCategories())
        for (auto a : category.actions)
            if (a == actionWord)
                return &category;
    return nullptr;
}

const ActivityCategory* findActivityCategory(std::string_view key)
{
    for (const auto& category : activityCategories())
        if (category.key == key)
            return &category;
    return nullptr;
}

db::Activity logActivity(sql::Connection& c, std::string_view actionWord, const std::string& details,
                         const std::optional<std::string>& orderId, const std::optional<std::string>& userId)
{
    auto entry = db::ActivityLogCompanion::insert(std::string(actionWord), details);
    if (actionWord == action::kSignIn || actionWord == action::kSignOut)
        entry.id = "si_" + db::newId(c.clock());
    entry.orderId = orderId;
    entry.userId = userId;
    return c.insertReturning(entry);
}

std::int64_t pruneActivityLog(sql::Connection& c)
{
    // Both limits come from one reading of the clock, so the two deletes agree on the present
    // time.
    const auto [keepAllFrom, keepSignInsFrom] = activityKeepLimits(c.clock().nowMs());
    return c.transaction([&] {
        // Takes sign-ins past the long limit too, so the second delete counts only those between
        // the limits: one of 800 days goes here, one of 100 days below.
        std::int64_t removed = c.deleteWhere(db::Activity::table(), "created_at < ?", {keepAllFrom});
        removed += c.deleteWhere(db::Activity::table(), "action IN (?, ?) AND created_at < ?",
                                 {std::string(action::kSignIn), std::string(action::kSignOut), keepSignInsFrom});
        return removed;
    });
}

QFuture<void> logActivityInBackground(db::AppDatabase& database, std::string action, std::string details,
                                      std::optional<std::string> orderId, std::optional<std::string> userId)
{
    return database
        .run([action = std::move(action), details = std::move(details), orderId = std::move(orderId),
              userId = std::move(userId)](sql::Connection& c) { logActivity(c, action, details, orderId, userId); })
        .then(&database.db(), [](QFuture<void> written) {
            try {
                // The future is already finished here, so this does not block; it rethrows the
                // job's exception. Since the catch keeps it, the returned future ends normally
                // even after a failed write.
                written.waitForFinished();
            } catch (...) {
                reportPlatformError(std::current_exception(), std::nullopt);
            }
        });
}

} // namespace vp::shell
