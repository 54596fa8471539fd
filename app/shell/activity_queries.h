#pragma once

// Reading the activity log for the owner's screen: the filtered, newest-first list, the live
// provider of it, and what the screen shows beside each entry.

#include "database/tables/activity_log.h"
#include "database/tables/users.h"
#include "platform/sql/connection.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::shell {

// Rows the screen asks for at first, and how many more each "Show older entries" adds.
inline constexpr int kActivityPageSize = 300;

struct ActivityFilter {
    // A category key of activityCategories(); none lists everything but sign-ins and sign-outs.
    std::optional<std::string> category;
    int limit = kActivityPageSize;

    friend auto operator<=>(const ActivityFilter&, const ActivityFilter&) = default;
};

// The entries the filter selects, newest first (entries of the same second by the table's row
// number, newest first), at most filter.limit of them. Throws PermissionError unless the actor's
// stored row is an active owner, and std::invalid_argument for a category key that does not exist.
std::vector<db::Activity> readActivityLog(sql::Connection& c, const std::optional<db::User>& actor,
                                          const ActivityFilter& filter);

using ActivityLogValue = state::AsyncValue<std::vector<db::Activity>>;

// readActivityLog for the signed-in user, live: read again after every change of the
// activity_log table, and again when someone else signs in.
extern const state::Family<ActivityLogValue, ActivityFilter> activityLogProvider;

// Who an entry names: "Sync" for sync conflicts, "Lock screen" for wrong PINs,
// "Vostrapine (automatic)" for the program's own changes, else the user's name, else "Unknown".
std::string activityActorText(const db::Activity& entry, const std::map<std::string, std::string>& userNames);

// The picture beside an entry. Actions the program does not know show the pencil.
enum class ActivityIcon {
    enterDoor,
    padlock,
    shieldQuestion,
    percent,
    undo,
    shoppingBag,
    crossedCircle,
    circleMinus,
    membershipCard,
    noEntry,
    pencil,
    circlePlus,
    notePencil,
    uTurn,
    personTick,
    syncWarning,
    priceTag,
    megaphone,
};

ActivityIcon activityIconOf(std::string_view actionWord);

} // namespace vp::shell
