#include "shell/activity_log.h"

#include "database/app_database.h"
#include "shell/error_hooks.h"

#include "database/ids.h"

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

const std::vector<ActivityCategory>& activityCategories()
{
    using namespace action;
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
    const std::int64_t nowMs = c.clock().nowMs();
    const std::int64_t keepAllFrom = firstSecondNotBefore(nowMs - kActivityKeepDays * kDayMs);
    const std::int64_t keepSignInsFrom = firstSecondNotBefore(nowMs - kSignInKeepDays * kDayMs);
    return c.transaction([&] {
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
                written.waitForFinished();
            } catch (...) {
                reportPlatformError(std::current_exception(), std::nullopt);
            }
        });
}

} // namespace vp::shell
