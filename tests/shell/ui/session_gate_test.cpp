#include "shell/ui/home_shell.h"
#include "shell/ui/lock_screen.h"
#include "shell/ui/session_gate.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <fstream>

namespace {

using vp::shell::ui::SessionGate;
using vp::test::pumpUntil;

class SessionGateTest : public ::testing::Test {
protected:
    vp::test::AppFixture app;
};

TEST_F(SessionGateTest, NewShopShowsTheSetUpAndOnlyDeletedUsersStillCount)
{
    {
        SessionGate gate(app.container);
        EXPECT_EQ(gate.page(), SessionGate::Page::loading);
        ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::setup; }));
    }
    const auto gone = app.addUser("Gone", "owner", "1234");
    app.query<int>([&](vp::sql::Connection& c) {
        vp::db::UsersCompanion change;
        change.deletedAt = std::optional<vp::sql::DateTime>(vp::sql::DateTime::fromSeconds(1));
        c.update(change, "id = ?", {gone.id});
        return 0;
    });
    SessionGate gate(app.container);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::setup; }));
}

TEST_F(SessionGateTest, StaffButNobodySignedInShowsTheLockScreenOverActiveUsersOnly)
{
    app.addUser("Ada", "owner", "1234");
    app.addUser("Ben", "cashier", "5678", /*active=*/false);
    app.addUser("Cy", "manager", "9012");
    SessionGate gate(app.container);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::lock; }));
    std::vector<std::string> tiles;
    for (auto* tile : gate.currentPage()->findChildren<QPushButton*>("userTile"))
        tiles.push_back(tile->accessibleName().toStdString());
    EXPECT_EQ(tiles, (std::vector<std::string>{"Ada", "Cy"}));
}

TEST_F(SessionGateTest, AllUsersInactiveLeavesNoTileToChoose)
{
    app.addUser("Ada", "owner", "1234", false);
    SessionGate gate(app.container);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::lock; }));
    EXPECT_TRUE(gate.currentPage()->findChildren<QPushButton*>("userTile").empty());
}

TEST_F(SessionGateTest, SignInShowsTheHomeShellAndSignOutTheLockScreenAgain)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    const auto ben = app.addUser("Ben", "cashier", "5678");
    SessionGate gate(app.container);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::lock; }));
    QWidget* lock = gate.currentPage();

    app.signIn(ada);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::home; }));
    auto* shell = qobject_cast<vp::shell::ui::HomeShell*>(gate.currentPage());
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->user().name, "Ada");
    EXPECT_NE(gate.currentPage(), lock);

    // The same user's row changing keeps the running shell.
    app.container.read(vp::shell::currentUserProvider)->setSignedInUser(ada);
    vp::test::pumpEvents(30);
    EXPECT_EQ(gate.currentPage(), shell);

    // Another user gets a fresh one.
    app.signIn(ben);
    ASSERT_TRUE(pumpUntil([&] { return gate.currentPage() != shell; }));
    EXPECT_EQ(qobject_cast<vp::shell::ui::HomeShell*>(gate.currentPage())->user().name, "Ben");

    vp::test::await(app.container.read(vp::shell::currentUserProvider)->signOut());
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::lock; }));
}

TEST_F(SessionGateTest, ADatabaseThatCannotBeOpenedShowsItsError)
{
    std::ofstream(app.tmp.paths().applicationSupportFolder() + "/vostrapine.sqlite") << std::string(4096, 'x');
    SessionGate gate(app.container);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::error; }));
    auto* label = gate.currentPage()->findChild<QLabel*>("databaseError");
    if (!label)
        label = qobject_cast<QLabel*>(gate.currentPage());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Could not open the database: file is not a database");
}

} // namespace
