#pragma once

// The role checks that operations reserved for managers or owners make themselves, whatever
// the menus already hide.

#include "database/tables/users.h"
#include "platform/sql/connection.h"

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

// The acting user's row as stored now, or none when nobody acts or the row was deleted. The
// row held since sign-in may be older than a change of its role or active flag made on this
// or another device, so operations decide on this one.
std::optional<db::User> storedActor(sql::Connection& c, const std::optional<db::User>& actor);

// requireOwner and requireManager against the actor's stored row, for operations on the
// database worker. They return that row.
db::User requireOwner(sql::Connection& c, const std::optional<db::User>& actor, const std::string& what);
db::User requireManager(sql::Connection& c, const std::optional<db::User>& actor, const std::string& what);

} // namespace vp::shell
