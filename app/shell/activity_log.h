#pragma once

// The shop owner's record of what changed money, orders, prices or access: the one writer,
// the action words with their categories, and the pruning of old entries.

#include "database/tables/activity_log.h"
#include "platform/sql/connection.h"

#include <QFuture>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp::shell {

namespace action {
inline constexpr std::string_view kSignIn = "sign_in";
inline constexpr std::string_view kSignOut = "sign_out";
inline constexpr std::string_view kWrongPin = "wrong_pin";
inline constexpr std::string_view kDiscount = "discount";
inline constexpr std::string_view kRefund = "refund";
inline constexpr std::string_view kReleasedUnpaid = "released_unpaid";
inline constexpr std::string_view kOrderCancelled = "order_cancelled";
inline constexpr std::string_view kItemRemoved = "item_removed";
inline constexpr std::string_view kPackageSold = "package_sold";
inline constexpr std::string_view kPackageCancelled = "package_cancelled";
inline constexpr std::string_view kOrderEdited = "order_edited";
inline constexpr std::string_view kItemsAdded = "items_added";
inline constexpr std::string_view kItemEdited = "item_edited";
inline constexpr std::string_view kMovedBack = "moved_back";
inline constexpr std::string_view kCollectedBy = "collected_by";
inline constexpr std::string_view kSyncConflict = "sync_conflict";
inline constexpr std::string_view kPrice = "price";
inline constexpr std::string_view kPackage = "package";
inline constexpr std::string_view kReminder = "reminder";
} // namespace action

// The user id of changes the program made by itself.
inline constexpr std::string_view kAutomaticUserId = "vostrapine";

// The device named in sign-in, sign-out and wrong-PIN texts.
inline constexpr std::string_view kDeviceLabel = "Windows PC";

struct ActivityCategory {
    std::string_view key;   // "money", "edits", ...
    std::string_view label; // the chip's text
    std::vector<std::string_view> actions;
};

// The five categories in the order of their chips.
const std::vector<ActivityCategory>& activityCategories();
// The category an action word is filed under; none for "reminder" and for words the program
// does not know.
const ActivityCategory* activityCategoryOf(std::string_view actionWord);
// The category with that key, or none.
const ActivityCategory* findActivityCategory(std::string_view key);

// Appends one entry, stamped with the connection's clock. Sign-ins and sign-outs get the id
// "si_" + a new record id; every other action the column's default. Failures reach the caller.
db::Activity logActivity(sql::Connection& c, std::string_view actionWord, const std::string& details,
                         const std::optional<std::string>& orderId = std::nullopt,
                         const std::optional<std::string>& userId = std::nullopt);

// Everything is kept for 731 days, sign-ins and sign-outs for 90.
inline constexpr int kActivityKeepDays = 731;
inline constexpr int kSignInKeepDays = 90;

// Deletes the entries past those limits, measured back from the connection's clock; an entry
// exactly at a limit stays. Returns how many rows went.
std::int64_t pruneActivityLog(sql::Connection& c);

// logActivity on the database worker, for screens that must not wait for it. A failed write
// goes to the error hook; the returned future may be ignored.
QFuture<void> logActivityInBackground(db::AppDatabase& database, std::string action, std::string details,
                                      std::optional<std::string> orderId = std::nullopt,
                                      std::optional<std::string> userId = std::nullopt);

} // namespace vp::shell
