#include "shell/permissions.h"

#include <gtest/gtest.h>

namespace {

using vp::shell::PermissionError;

std::optional<vp::db::User> as(const std::string& role, bool active = true)
{
    vp::db::User u;
    u.role = role;
    u.active = active;
    return u;
}

TEST(Permissions, OnlyTheRightActiveRolesPass)
{
    struct Case {
        std::optional<vp::db::User> user;
        bool owner;
        bool manager;
    };
    const std::vector<Case> cases{
        {as("owner"), true, true},
        {as("manager"), false, true},
        {as("cashier"), false, false},
        {as("Owner"), false, false},
        {as("owner", /*active=*/false), false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const std::string who = c.user ? c.user->role : "nobody";
        if (c.owner)
            EXPECT_NO_THROW(vp::shell::requireOwner(c.user, "manage staff")) << who;
        else
            EXPECT_THROW(vp::shell::requireOwner(c.user, "manage staff"), PermissionError) << who;
        if (c.manager)
            EXPECT_NO_THROW(vp::shell::requireManager(c.user, "change the order stages")) << who;
        else
            EXPECT_THROW(vp::shell::requireManager(c.user, "change the order stages"), PermissionError) << who;
    }
    try {
        vp::shell::requireOwner(as("cashier"), "manage staff");
    } catch (const PermissionError& e) {
        EXPECT_STREQ(e.what(), "Only the owner can manage staff.");
    }
}

} // namespace
