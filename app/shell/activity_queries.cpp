/*
 * Reads the activity log for the owner and supplies the actor text and icon that go with an entry.
 * activityLogProvider starts as loading and sets up a database watch on the table, whose query is
 * readActivityLog and whose callbacks turn rows or an exception into the provider's value. The
 * role is checked inside the query, so a refusal arrives as an error value. The two lookups at the
 * end also answer for unknown users and action words.
 */
#include "shell/activity_queries.h"

#include "database/database_providers.h"
#include "shell/activity_log.h"
#include "shell/current_user.h"
#include "shell/permissions.h"

#include <QObject>

#include <algorithm>
#include <stdexcept>

namespace vp::shell {

std::vector<db::Activity> readActivityLog(sql::Connection& c, const std::optional<db::User>& actor,
                                          const ActivityFilter& filter)
{
    // The role held since sign-in may be older than a change made on this or another device:
    // the stored row decides, as for every write.
    requireOwner(c, actor, "see the activity log");
    // SQLite takes a negative LIMIT as no limit at all, so it is raised to 0, which returns no
    // rows.
    const std::int64_t limit = std::max(filter.limit, 0);
    // The order is exactly that of the created_at index (which ends in the row number), so
    // SQLite walks it backwards and stops at the limit instead of sorting the whole log.
    constexpr std::string_view kOrder = " ORDER BY created_at DESC, rowid DESC LIMIT ?";

    // Without a category the list leaves out sign-ins and sign-outs; the "signins" category shows
    // them.
    if (!filter.category) {
        return c.select<db::Activity>(std::string("WHERE action NOT IN (?, ?)") + std::string(kOrder),
                                      {std::string(action::kSignIn), std::string(action::kSignOut), limit});
    }
    const ActivityCategory* category = findActivityCategory(*filter.category);
    // An unknown key is an error, so it cannot pass for a category without entries.
    if (!category)
        throw std::invalid_argument("No activity category " + *filter.category);

    std::string where = "WHERE action IN (";
    sql::SqlArgs args;
    // One placeholder for each word, with the arguments in the same order: "price" has two words
    // and gives "action IN (?, ?)".
    for (std::size_t i = 0; i < category->actions.size(); ++i) {
        where += i == 0 ? "?" : ", ?";
        args.emplace_back(std::string(category->actions[i]));
    }
    where += ")";
    // Has to be added last, because the placeholder for the limit stands at the end of kOrder.
    args.emplace_back(limit);
    return c.select<db::Activity>(where + std::string(kOrder), args);
}

const state::Family<ActivityLogValue, ActivityFilter> activityLogProvider(
    [](state::Ref<ActivityLogValue>& ref, const ActivityFilter& filter) {
        auto db = ref.read(db::databaseProvider);
        // The query is made again for a new user, so an owner's list never outlives the
        // owner's session.
        const std::optional<db::User> actor = ref.watch(currentUserProvider)->state();
        auto context = std::make_shared<QObject>();
        auto watch = db->db().watch<std::vector<db::Activity>>(
            {std::string(db::Activity::table().name)},
            [actor, filter](sql::Connection& c) { return readActivityLog(c, actor, filter); }, context.get(),
            [&ref](const std::vector<db::Activity>& rows) { ref.set(ActivityLogValue::data(rows)); },
            [&ref](std::exception_ptr e) { ref.set(ActivityLogValue::error(e)); });
        // The callbacks hold `ref` by reference, so the watch is stopped and its context object
        // destroyed when `ref` is disposed of; a late result would otherwise reach a `ref` that is
        // gone.
        ref.onDispose([watch, context]() mutable {
            watch->stop();
            context.reset();
        });
        return ActivityLogValue::loading();
    });

std::string activityActorText(const db::Activity& entry, const std::map<std::string, std::string>& userNames)
{
    // The action decides before the user id is looked at, so sync conflicts and wrong PINs get
    // these texts whatever id the entry carries.
    if (entry.action == action::kSyncConflict)
        return "Sync";
    if (entry.action == action::kWrongPin)
        return "Lock screen";
    if (!entry.userId)
        return "Unknown";
    if (*entry.userId == kAutomaticUserId)
        return "Vostrapine (automatic)";
    if (auto it = userNames.find(*entry.userId); it != userNames.end())
        return it->second;
    // An id without a name in the map reads the same as an entry without an id.
    return "Unknown";
}

ActivityIcon activityIconOf(std::string_view actionWord)
{
    using namespace action;
    struct Pair {
        std::string_view action;
        ActivityIcon icon;
    };
    static constexpr Pair kIcons[] = {
        {kSignIn, ActivityIcon::enterDoor},
        {kSignOut, ActivityIcon::padlock},
        {kWrongPin, ActivityIcon::shieldQuestion},
        {kDiscount, ActivityIcon::percent},
        {kRefund, ActivityIcon::undo},
        {kReleasedUnpaid, ActivityIcon::shoppingBag},
        {kOrderCancelled, ActivityIcon::crossedCircle},
        {kItemRemoved, ActivityIcon::circleMinus},
        {kPackageSold, ActivityIcon::membershipCard},
        {kPackageCancelled, ActivityIcon::noEntry},
        {kOrderEdited, ActivityIcon::pencil},
        {kItemsAdded, ActivityIcon::circlePlus},
        {kItemEdited, ActivityIcon::notePencil},
        {kMovedBack, ActivityIcon::uTurn},
        {kCollectedBy, ActivityIcon::personTick},
        {kSyncConflict, ActivityIcon::syncWarning},
        {kPrice, ActivityIcon::priceTag},
        {kPackage, ActivityIcon::membershipCard},
        {kReminder, ActivityIcon::megaphone},
    };
    for (const auto& p : kIcons)
        if (p.action == actionWord)
            return p.icon;
    // A word without a pair, such as one this program does not know, gets the same pencil as an
    // edited order.
    return ActivityIcon::pencil;
}

} // namespace vp::shell
