/*
 * Checks who passes requireOwner and requireManager, in both of their forms. Given only a user,
 * they judge that value; given a connection as well, they judge the stored row and return it. The
 * second test therefore takes copies of the users first and changes the rows afterwards, so that
 * copy and row disagree. A refusal is a PermissionError whose text contains the action passed in.
 */
#include "shell/permissions.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace {

using vp::shell::PermissionError;

// Sets only the role and the active flag, which is all that the form without a connection is
// tested on here. It returns an optional so that its result can stand beside nullopt for nobody
// signed in.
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
    // An owner passes both checks, a manager only the second. Role names are case-sensitive, so
    // "Owner" passes neither, and an inactive owner is refused like a cashier.
    const std::vector<Case> cases{
        {as("owner"), true, true},
        {as("manager"), false, true},
        {as("cashier"), false, false},
        {as("Owner"), false, false},
        {as("owner", /*active=*/false), false, false},
        {std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        // The last row holds no user, so the role may be read only after this test.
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

TEST(Permissions, OperationsDecideOnTheStoredRowNotTheOneHeldSinceSignIn)
{
    vp::test::AppFixture app;
    const auto ada = app.addUser("Ada", "owner", "1234");
    const auto bo = app.addUser("Bo", "manager", "1234");
    const auto cy = app.addUser("Cy", "cashier", "1234");
    const auto di = app.addUser("Di", "owner", "1234");
    const auto ed = app.addUser("Ed", "manager", "1234");
    // What changed since each signed in: Ada was made a cashier, Bo an owner, Di switched off
    // and Ed deleted.
    app.query<int>([&](vp::sql::Connection& c) {
        c.execute("UPDATE users SET role = 'cashier' WHERE id = ?", {ada.id});
        c.execute("UPDATE users SET role = 'owner' WHERE id = ?", {bo.id});
        c.execute("UPDATE users SET active = 0 WHERE id = ?", {di.id});
        c.execute("UPDATE users SET deleted_at = 1 WHERE id = ?", {ed.id});
        return 0;
    });
    // Claims the owner role under an id that no row has, so a check that trusted the held role
    // would let it through.
    vp::db::User stranger = cy;
    stranger.id = "no-such-user";
    stranger.role = "owner";
    struct Case {
        const char* who;
        std::optional<vp::db::User> held;
        bool owner;
        bool manager;
    };
    const std::vector<Case> cases{
        {"owner made cashier", ada, false, false}, {"manager made owner", bo, true, true},
        {"cashier", cy, false, false},             {"owner switched off", di, false, false},
        {"manager deleted", ed, false, false},     {"a row that was never stored", stranger, false, false},
        {"nobody", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        // Runs the owner or the manager check and returns either the refusal text or the role from
        // the returned row. For Bo that is "allowed as owner", although the held copy still says
        // manager.
        const auto outcome = [&](bool owner) {
            return app.query<std::string>([&](vp::sql::Connection& conn) {
                try {
                    const auto row = owner ? vp::shell::requireOwner(conn, c.held, "manage staff")
                                           : vp::shell::requireManager(conn, c.held, "change the order stages");
                    return "allowed as " + row.role;
                } catch (const PermissionError& e) {
                    return std::string(e.what());
                }
            });
        };
        EXPECT_EQ(outcome(true), c.owner ? "allowed as owner" : "Only the owner can manage staff.");
        // The manager check expects "owner" as well, because Bo is the only one allowed and his
        // stored role is now owner.
        EXPECT_EQ(outcome(false), c.manager ? "allowed as owner"
                                            : "Only the owner or a manager can change the order stages.");
    }
}

} // namespace
