#pragma once

// The add-or-edit staff form: its checks and its save, as plain functions over the database so
// the Staff screen only collects what was typed and shows the answer.

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::shell {

inline constexpr std::string_view kEnterNameText = "Enter a name";
inline constexpr std::string_view kPinFormatText = "PIN must be 4 to 6 digits";
inline constexpr std::string_view kLastOwnerText = "There must be at least one active owner";

// What the dialog holds when "Save" is pressed, as typed (not yet trimmed).
struct StaffForm {
    std::string name;
    std::string pin;
    std::string role = "cashier";
    // Only read when editing: a new staff member is always active.
    bool active = true;
};

// Users of the list other than the edited one (all of them when adding) that are active
// owners.
int otherActiveOwners(const std::vector<db::User>& users, const std::optional<db::User>& edited);

// The first check the form fails, as the text the dialog shows, or none when it may be saved.
// `edited` is none when adding; its role is the stored one, which decides whether the owner
// rule applies.
std::optional<std::string> checkStaffForm(const StaffForm& form, const std::vector<db::User>& users,
                                          const std::optional<db::User>& edited);

struct StaffSaveResult {
    // The check that failed; nothing was written.
    std::optional<std::string> refusal;
    // The row as stored, when saved.
    std::optional<db::User> saved;
};

// The dialog's save on the database worker. Throws PermissionError unless the actor, as
// stored now, is an active owner. The checks run against the stored users, so a list that
// changed since the dialog opened cannot remove the last active owner. A new PIN gets a fresh
// salt and hash; an empty PIN keeps the old ones.
StaffSaveResult saveStaff(sql::Connection& c, const std::optional<db::User>& actor, const StaffForm& form,
                          const std::optional<db::User>& edited);

} // namespace vp::shell
