#include "shell/staff_form.h"

#include "shell/formatters.h"
#include "shell/permissions.h"
#include "shell/staff.h"

#include <stdexcept>

namespace vp::shell {

namespace {

std::string trimmed(const std::string& text) { return blankToNull(text).value_or(""); }

} // namespace

int otherActiveOwners(const std::vector<db::User>& users, const std::optional<db::User>& edited)
{
    int count = 0;
    for (const auto& u : users)
        if ((!edited || u.id != edited->id) && isOwner(u) && u.active)
            ++count;
    return count;
}

std::optional<std::string> checkStaffForm(const StaffForm& form, const std::vector<db::User>& users,
                                          const std::optional<db::User>& edited)
{
    if (trimmed(form.name).empty())
        return std::string(kEnterNameText);
    const std::string pin = trimmed(form.pin);
    if ((!edited || !pin.empty()) && !isValidPin(pin))
        return std::string(kPinFormatText);
    // An owner who stops being one, or is (or stays) switched off, must leave another active
    // owner behind, or nobody could manage staff any more.
    if (edited && isOwner(*edited) && (form.role != kRoleOwner || !form.active) &&
        otherActiveOwners(users, edited) == 0)
        return std::string(kLastOwnerText);
    return std::nullopt;
}

StaffSaveResult saveStaff(sql::Connection& c, const std::optional<db::User>& actor, const StaffForm& form,
                          const std::optional<db::User>& edited)
{
    requireOwner(c, actor, "manage staff");

    const std::vector<db::User> users = readUsers(c);
    std::optional<db::User> storedEdited = edited;
    if (edited) {
        for (const auto& u : users)
            if (u.id == edited->id)
                storedEdited = u;
    }
    if (auto refusal = checkStaffForm(form, users, storedEdited))
        return {std::move(refusal), std::nullopt};

    // Jobs on the worker run one at a time on the one connection, so nothing can change the
    // users between the check above and the write below; hashing outside a transaction keeps
    // the write lock short.
    const std::string pin = trimmed(form.pin);
    std::optional<PinCredentials> credentials;
    if (!pin.empty())
        credentials = makePinCredentials(pin);

    if (!edited) {
        return {std::nullopt, addStaff(c, form.name, credentials->hash, credentials->salt, form.role)};
    }
    const bool found = updateStaff(c, edited->id, form.active, form.name,
                                   credentials ? std::optional(credentials->hash) : std::nullopt,
                                   credentials ? std::optional(credentials->salt) : std::nullopt, form.role);
    if (!found)
        throw std::runtime_error("The staff member to change no longer exists");
    return {std::nullopt, c.selectOne<db::User>("WHERE id = ?", {edited->id})};
}

} // namespace vp::shell
