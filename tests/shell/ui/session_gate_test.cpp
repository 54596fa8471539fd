/*
 * Checks which page SessionGate shows for a given state of the database and the sign-in. A gate
 * starts on its loading page and moves to set-up, lock, home or error once the database has
 * answered, and later follows sign-in and sign-out. These moves happen through the event loop, so
 * the tests wait with pumpUntil before they look at a page. Users and damaged files are put in
 * place before the gate is made, because its first answer depends on them.
 */
#include "shell/ui/home_shell.h"
#include "shell/ui/lock_screen.h"
#include "shell/ui/session_gate.h"
#include "shell/ui/database_error_view.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_url_opener.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <QVBoxLayout>

#include <filesystem>
#include <fstream>

namespace {

using vp::shell::ui::SessionGate;
using vp::test::pumpUntil;

// A new fixture is built for each test, so no users or files carry over. Gates are locals of the
// test body and are destroyed before the app they use.
class SessionGateTest : public ::testing::Test {
protected:
    vp::test::AppFixture app;
};

TEST_F(SessionGateTest, NewShopShowsTheSetUpAndOnlyDeletedUsersStillCount)
{
    {
        // The inner block ends this gate before the user is added, so the second gate has to work
        // out its page afresh.
        SessionGate gate(app.container);
        EXPECT_EQ(gate.page(), SessionGate::Page::loading);
        ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::setup; }));
    }
    const auto gone = app.addUser("Gone", "owner", "1234");
    // Marks the user as deleted and leaves the row in the table. The gate must therefore ignore
    // such rows, not merely test whether the table is empty.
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
    // Ben is inactive and gets no tile. The comparison also fixes the order of the tiles.
    EXPECT_EQ(tiles, (std::vector<std::string>{"Ada", "Cy"}));
}

// Inactive staff still count as staff, unlike deleted ones: the gate shows the lock screen and not
// the set-up, even though nobody can be chosen.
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
    // There is no change to wait for when nothing should happen, so events run for a short while
    // before the page is compared.
    vp::test::pumpEvents(30);
    EXPECT_EQ(gate.currentPage(), shell);

    // Another user gets a fresh one.
    app.signIn(ben);
    // Waits for another widget and not for Page::home, which is already the current page and would
    // end the wait at once.
    ASSERT_TRUE(pumpUntil([&] { return gate.currentPage() != shell; }));
    EXPECT_EQ(qobject_cast<vp::shell::ui::HomeShell*>(gate.currentPage())->user().name, "Ben");

    vp::test::await(app.container.read(vp::shell::currentUserProvider)->signOut());
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::lock; }));
}

TEST_F(SessionGateTest, ADatabaseThatCannotBeOpenedShowsItsError)
{
    // The bytes lack the header of an SQLite file, which SQLite reports as "file is not a
    // database". The temporary stream closes at the end of the statement, so the file is complete
    // before the gate opens it.
    std::ofstream(app.tmp.paths().applicationSupportFolder() + "/vostrapine.sqlite") << std::string(4096, 'x');
    SessionGate gate(app.container);
    ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::error; }));
    auto* label = gate.currentPage()->findChild<QLabel*>("databaseError");
    // findChild looks below a widget but not at the widget itself, so this covers a page that is
    // the label.
    if (!label)
        label = qobject_cast<QLabel*>(gate.currentPage());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Could not open the database: file is not a database");
}

// The page of a failed opening: the error, the data folder and the ways out.
struct ErrorPage {
    QLabel* heading = nullptr;
    QLabel* folder = nullptr;
    QPushButton* openFolder = nullptr;
    QPushButton* quit = nullptr;
};

// A part that is not found comes back as null, so tests check a pointer before using it. The
// widgets belong to the page and are valid only as long as it is.
ErrorPage errorPageOf(SessionGate& gate)
{
    QWidget* page = gate.currentPage();
    return {page->findChild<QLabel*>("databaseError"), page->findChild<QLabel*>("dataFolderPath"),
            page->findChild<QPushButton*>("openDataFolderButton"), page->findChild<QPushButton*>("quitButton")};
}

TEST_F(SessionGateTest, AFailedOpeningSaysWhereTheDataIsAndOffersTheFolderAndClosing)
{
    const std::string folder = app.tmp.paths().applicationSupportFolder();
    std::ofstream(folder + "/vostrapine.sqlite") << std::string(4096, 'x');
    auto opener = std::make_shared<vp::test::FakeUrlOpener>();
    auto& services = vp::platformServices();
    // The services are shared by the whole process, so the real opener is kept and put back at the
    // end for later tests.
    const auto previous = services.urlOpener;
    services.urlOpener = opener;

    // Runs once per theme with a new gate each time. A failed ASSERT leaves only this callback, so
    // the opener is still put back below.
    vp::test::inBothThemes([&](bool dark) {
        SessionGate gate(app.container);
        gate.resize(900, 640);
        // isVisible() is true only when all parents are shown too, so the checks on the note need
        // a visible gate.
        gate.setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return gate.page() == SessionGate::Page::error; }));
        const ErrorPage page = errorPageOf(gate);
        ASSERT_NE(page.heading, nullptr);
        EXPECT_EQ(page.heading->text().toStdString(), "Could not open the database: file is not a database");
        ASSERT_NE(page.folder, nullptr);
        EXPECT_EQ(page.folder->text().toStdString(), folder);
        auto* advice = gate.currentPage()->findChild<QLabel*>("databaseErrorAdvice");
        ASSERT_NE(advice, nullptr);
        for (const char* part : {"Close the program", "backup"})
            EXPECT_TRUE(advice->text().contains(part)) << part;
        ASSERT_NE(page.openFolder, nullptr);
        ASSERT_NE(page.quit, nullptr);
        EXPECT_EQ(page.openFolder->text(), "Open the data folder");
        EXPECT_EQ(page.quit->text(), "Close the program");
        auto* view = qobject_cast<vp::shell::ui::DatabaseErrorView*>(gate.currentPage());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->restoreSlot()->count(), 0) << "no other way out is registered here";
        vp::test::saveShot(&gate, dark ? "database_open_failed_dark" : "database_open_failed_light");

        // Both themes share one opener. Clearing its list lets the count of 1 below refer to this
        // run's click alone.
        opener->opened.clear();
        page.openFolder->click();
        ASSERT_EQ(opener->opened.size(), 1u);
        EXPECT_EQ(opener->opened[0], QUrl::fromLocalFile(QString::fromStdString(folder)));
        EXPECT_FALSE(gate.currentPage()->findChild<QLabel*>("dataFolderNote")->isVisible());
        // A desktop with no file manager: the page says where to look instead.
        opener->taken = false;
        page.openFolder->click();
        auto* note = gate.currentPage()->findChild<QLabel*>("dataFolderNote");
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().contains(QString::fromStdString(folder)));
        // Restores the working desktop for the next theme, whose first click must succeed without
        // the note.
        opener->taken = true;
    });
    services.urlOpener = previous;
}

TEST(DatabaseErrorView, CloseTheProgramQuits)
{
    int quits = 0;
    // The view is built directly, without a gate or database. The last argument replaces quitting
    // with a counter, so the click can be tested without ending the test program.
    vp::shell::ui::DatabaseErrorView view("disk I/O error", std::string("/nowhere"), nullptr, [&] { ++quits; });
    EXPECT_EQ(view.findChild<QPushButton*>("openDataFolderButton"), nullptr) << "no opener, no folder button";
    view.findChild<QPushButton*>("quitButton")->click();
    EXPECT_EQ(quits, 1);
}

TEST_F(SessionGateTest, AnEmptiedFileWhereTheShopHasRunIsNotANewShop)
{
    const std::string folder = app.tmp.paths().applicationSupportFolder();
    // Opening the stream creates the file and closing it leaves 0 bytes. SQLite accepts an empty
    // file as a new database, so opening it would not fail by itself.
    std::ofstream(folder + "/vostrapine.sqlite").close();
    std::filesystem::create_directories(folder + "/logs");
    std::ofstream(folder + "/logs/vostrapine.log") << "2026-01-02T10:00:00 [error] an earlier problem\n";
    SessionGate gate(app.container);
    // Waits for any answer, so that a wrong page is reported by the next check with its reason and
    // not as a timeout.
    ASSERT_TRUE(pumpUntil([&] { return gate.page() != SessionGate::Page::loading; }));
    ASSERT_EQ(gate.page(), SessionGate::Page::error) << "an emptied file was taken for a new shop";
    const ErrorPage page = errorPageOf(gate);
    ASSERT_NE(page.heading, nullptr);
    EXPECT_TRUE(page.heading->text().contains("is empty (0 bytes)")) << page.heading->text().toStdString();
    EXPECT_NE(page.quit, nullptr);
    // The file must still be empty, which shows that the gate did not build a new database in it.
    EXPECT_EQ(std::filesystem::file_size(folder + "/vostrapine.sqlite"), 0u);
}

} // namespace
