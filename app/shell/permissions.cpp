#include "shell/permissions.h"

#include "shell/staff.h"

namespace vp::shell {

void requireOwner(const std::optional<db::User>& user, const std::string& what)
{
    if (!user || !user->active || !isOwner(*user))
        throw PermissionError("Only the owner can " + what + ".");
}

void requireManager(const std::optional<db::User>& user, const std::string& what)
{
    if (!user || !user->active || !canManage(*user))
        throw PermissionError("Only the owner or a manager can " + what + ".");
}

} // namespace vp::shell
