/*
 * Refuses an operation by throwing PermissionError, where the overloads taking a connection first
 * reread the actor's row through storedActor and judge that row instead of the caller's copy.
 */
#include "shell/permissions.h"

#include "shell/staff.h"

namespace vp::shell {

void requireOwner(const std::optional<db::User>& user, const std::string& what)
{
    // The empty case is tested first because the later tests dereference the user.
    if (!user || !user->active || !isOwner(*user))
        throw PermissionError("Only the owner can " + what + ".");
}

void requireManager(const std::optional<db::User>& user, const std::string& what)
{
    if (!user || !user->active || !canManage(*user))
        throw PermissionError("Only the owner or a manager can " + what + ".");
}

std::optional<db::User> storedActor(sql::Connection& c, const std::optional<db::User>& actor)
{
    if (!actor)
        return std::nullopt;
    return c.selectOne<db::User>("WHERE id = ? AND deleted_at IS NULL", {actor->id});
}

db::User requireOwner(sql::Connection& c, const std::optional<db::User>& actor, const std::string& what)
{
    auto stored = storedActor(c, actor);
    requireOwner(stored, what);
    // The check above has thrown if no row was found, so there is a row to move out here.
    return std::move(*stored);
}

db::User requireManager(sql::Connection& c, const std::optional<db::User>& actor, const std::string& what)
{
    auto stored = storedActor(c, actor);
    requireManager(stored, what);
    return std::move(*stored);
}

} // namespace vp::shell
