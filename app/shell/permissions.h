#pragma once

// The role checks that operations reserved for managers or owners make themselves, whatever
// the menus already hide.

#include "database/tables/users.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace vp::shell {

// A refused operation; the message says who may do it and is meant for the person at the
// counter.
class PermissionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws PermissionError("Only the owner can " + what + ".") unless the user is an active
// owner. Nobody signed in counts as no role at all.
void requireOwner(const std::optional<db::User>& user, const std::string& what);
// The same for owners and managers: "Only the owner or a manager can " + what + ".".
void requireManager(const std::optional<db::User>& user, const std::string& what);

} // namespace vp::shell
