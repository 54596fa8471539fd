/*
 * Drives the backup screen, and the set-up screen's restore, as a user would: by clicking buttons
 * and reading labels, dialogs and snack bar messages. A test queues the answer of the fake file
 * picker, clicks, pumps events until the work is over, and then checks the settings and the files
 * on disk as well as what is shown. The answer has to be queued before the click that opens the
 * picker. The database, users and folders come from the fixture and are shared by the screen and
 * the checks.
 */
#include "backoffice/ui/backup_screen.h"

#include "backoffice/backups.h"
#include "backoffice/restore.h"
#include "backoffice/ui/backoffice_screens.h"
#include "backoffice/ui/restore_flow.h"
#include "database/settings_store.h"
#include "kit/snack_bar.h"
#include "shell/ui/setup_screen.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace vp::backoffice::ui {
namespace {

namespace fs = std::filesystem;
using namespace vp::test;
using Answer = FakeFileDialogs::Answer;

// Lists the folder's direct entries in no particular order and throws if the folder is missing.
// The tests use it where they expect one file or none.
std::vector<std::string> fileNamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

// Every test starts with an owner and a cashier, an existing but empty folder to back up to, and
// no screen open.
class BackupScreenTest : public testing::Test, public AppFixture {
public:
    BackupScreenTest()
    {
        // The fakes go in before any screen is built, so a click on a file button reaches the
        // queued answers and not a real picker.
        fakes.install(container);
        owner = addUser("Ada", "owner", "1234");
        cashier = addUser("Chi", "cashier", "1234");
        drive = tmp.path() + "/drive";
        fs::create_directories(drive);
        shell::ui::registerShellScreens(screens);
        registerBackofficeScreens(screens);
    }
    // Runs before the members and base classes are torn down, so the screen under host goes while
    // the container and the fakes it uses still exist.
    ~BackupScreenTest() override
    {
        delete host;
    }

    // Signs the user in and shows the screen in a new window. The window owns the screen, and
    // opening another one deletes both, so a pointer from an earlier call is dead afterwards.
    BackupScreen* open(const db::User& user)
    {
        signIn(user);
        delete host;
        host = new QWidget;
        host->resize(800, 700);
        auto* screen = new BackupScreen(screenContext(container, user, screens), host);
        screen->resize(800, 700);
        host->show();
        pumpEvents(30);
        return screen;
    }

    // Writes straight to the database, past the screen and its role checks, so a test can also see
    // whether an open screen notices the change.
    void setting(const std::string& key, const std::string& value)
    {
        query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }
    std::optional<std::string> setting(const std::string& key)
    {
        return query<std::optional<std::string>>([=](sql::Connection& c) { return db::readSetting(c, key); });
    }

    // The name has to be that of a label in the screen: findChild gives null for an unknown one,
    // and the result is used at once.
    static QString text(QWidget* screen, const char* name) { return screen->findChild<QLabel*>(name)->text(); }
    static QPushButton* button(QWidget* screen, const char* name) { return screen->findChild<QPushButton*>(name); }

    // The messages the window's snack bar shows from now on.
    void watchMessages(QWidget* screen)
    {
        // Call this once for each opened screen; a second call would connect again and record each
        // message twice. The short duration lets queued messages follow each other quickly, and
        // the connection ends with the screen.
        messages.clear();
        kit::SnackBarHost::of(screen)->setDuration(std::chrono::milliseconds(20));
        QObject::connect(kit::SnackBarHost::of(screen), &kit::SnackBarHost::messageShown, screen,
                         [this](const QString& t) { messages.push_back(t.toStdString()); });
    }

    FakePlatform fakes;
    shell::ui::ScreenRegistry screens;
    db::User owner, cashier;
    std::string drive;
    QWidget* host = nullptr;
    std::vector<std::string> messages;
};

// The screen is opened once and never refreshed by hand: each later change of a setting has to
// reach the labels by itself.
TEST_F(BackupScreenTest, ShowsTheLastBackupAndTheFolderAndFollowsTheSettings)
{
    auto* screen = open(owner);
    EXPECT_EQ(text(screen, "lastBackupText"), "Never. Back up today.");
    EXPECT_EQ(text(screen, "backupFolderText"), "Not set");
    EXPECT_EQ(button(screen, "chooseFolderButton")->text(), "Choose folder");
    EXPECT_FALSE(screen->findChild<QLabel*>("phoneCopyText")->isVisibleTo(screen));
    saveShot(host, "backup-screen-empty");

    // The folder's name holds markup on purpose. A label left to guess the format could show it as
    // bold text and lose the tags, so the format is checked along with the text.
    setting(kBackupFolderSetting, drive + "/<b>Dropbox</b>");
    setting(kLastBackupAtSetting, "2025-12-06T06:46:40.000");
    ASSERT_TRUE(pumpUntil([&] { return text(screen, "backupFolderText") != "Not set"; }));
    EXPECT_EQ(text(screen, "backupFolderText").toStdString(), drive + "/<b>Dropbox</b>");
    EXPECT_EQ(screen->findChild<QLabel*>("backupFolderText")->textFormat(), Qt::PlainText);
    EXPECT_EQ(button(screen, "chooseFolderButton")->text(), "Change folder");
    ASSERT_TRUE(pumpUntil([&] { return text(screen, "lastBackupText") != "Never. Back up today."; }));
    // Looks for the day and month alone, which leaves the wording around them free.
    EXPECT_TRUE(text(screen, "lastBackupText").contains("6 Dec")) << text(screen, "lastBackupText").toStdString();
    saveShot(host, "backup-screen-set");

    // A stored time that cannot be read counts as no backup at all, instead of leaving the old
    // date on the screen.
    setting(kLastBackupAtSetting, "not a time");
    EXPECT_TRUE(pumpUntil([&] { return text(screen, "lastBackupText") == "Never. Back up today."; }));
}

TEST_F(BackupScreenTest, BackUpNowAsksForAFolderFirstAndSavesTheBackup)
{
    auto* screen = open(owner);
    watchMessages(screen);
    {
        SCOPED_TRACE("picker cancelled: nothing happens");
        // With no folder set, the button leads to the picker first, and this is the answer it will
        // get.
        fakes.dialogs.answers.push_back(Answer::cancel());
        button(screen, "backUpNowButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }));
        EXPECT_EQ(fakes.dialogs.requests.size(), 1u);
        EXPECT_EQ(fakes.dialogs.requests[0].kind, FakeFileDialogs::Kind::chooseFolder);
        EXPECT_EQ(fakes.dialogs.requests[0].acceptLabel, "Use this folder");
        EXPECT_EQ(setting(kBackupFolderSetting), std::nullopt);
        // Gives a late message time to appear; checked at once, the empty list would prove little.
        pumpEvents(30);
        EXPECT_TRUE(messages.empty());
    }
    {
        SCOPED_TRACE("folder chosen: backed up there");
        fakes.dialogs.answers.push_back(Answer::choose(drive));
        button(screen, "backUpNowButton")->click();
        // Busy from the click itself, before any event is pumped, so a restore cannot be started
        // alongside the backup.
        EXPECT_TRUE(screen->busy());
        EXPECT_FALSE(button(screen, "restoreButton")->isEnabled());
        // File work gets up to ten seconds. The wait ends as soon as the screen is free.
        ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }, 10000));
        // The chosen folder is stored too, so the next backup need not ask for it.
        EXPECT_EQ(setting(kBackupFolderSetting), drive);
        const auto files = fileNamesIn(drive);
        // Has to stop the test on failure, because files[0] is read below.
        ASSERT_EQ(files.size(), 1u);
        ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
        EXPECT_EQ(messages.back(), "Backup saved: " + drive + "/" + files[0]);
        EXPECT_TRUE(pumpUntil([&] { return text(screen, "lastBackupText") != "Never. Back up today."; }));
    }
}

TEST_F(BackupScreenTest, AFolderThatIsGoneIsLoggedAndExplained)
{
    // This folder is never created, as when the stick is not plugged in.
    setting(kBackupFolderSetting, tmp.path() + "/usb-stick-not-in");
    auto* screen = open(owner);
    watchMessages(screen);
    button(screen, "backUpNowButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }, 10000));
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }));
    EXPECT_EQ(messages.back(), "That didn't work. Check the backup folder is still there (USB stick in, Google Drive "
                               "or Dropbox running) and try again.");
    // A failed backup must not count as the last one, or the screen would tell the owner that the
    // records are saved.
    EXPECT_EQ(setting(kLastBackupAtSetting), std::nullopt);
}

// The cashier gets the same screen with working buttons, and each of the three operations refuses
// in its own words.
TEST_F(BackupScreenTest, TheScreenChecksNoRoleButItsOperationsDo)
{
    // With the folder already set, the backup asks for none, and so no picker answer is queued for
    // the first click.
    setting(kBackupFolderSetting, drive);
    auto* screen = open(cashier);
    watchMessages(screen);
    button(screen, "backUpNowButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }, 10000));
    EXPECT_EQ(messages.back(), "Only the owner can make a backup.");
    EXPECT_TRUE(fileNamesIn(drive).empty());

    fakes.dialogs.answers.push_back(Answer::choose(tmp.path()));
    button(screen, "chooseFolderButton")->click();
    // Messages add up over the test, so each step waits for the count to grow and not for any
    // message.
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 2; }));
    EXPECT_EQ(messages.back(), "Only the owner can choose the backup folder.");
    EXPECT_EQ(setting(kBackupFolderSetting), drive);

    // No such file exists, yet the message is about the role: the refusal comes before any
    // complaint about the file.
    fakes.dialogs.answers.push_back(Answer::choose(drive + "/any.sqlite.gz"));
    button(screen, "restoreButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return messages.size() >= 3; }));
    EXPECT_EQ(messages.back(), "Only the owner can restore a backup.");
    EXPECT_TRUE(pumpUntil([&] { return !screen->busy(); }));
}

// A backup of this shop under a name with a folder in front.
std::string makeBackup(AppFixture& app, const std::string& folder)
{
    const BackupPlace place{app.tmp.paths().temporaryFolder(), QTimeZone::systemTimeZone()};
    // Writes the backup directly on the connection, so a restore test needs neither a signed-in
    // owner nor a picker answer to get a file.
    return app.query<std::string>([=](sql::Connection& c) { return writeBackup(c, folder, place); });
}

TEST_F(BackupScreenTest, ARestoreIsAskedForStagedAndEndsTheProgram)
{
    const std::string backup = makeBackup(*this, drive);
    // Where a confirmed restore leaves its file. While it is being made, it may stand beside this
    // under the same name with .partial added.
    const std::string staged = tmp.paths().applicationSupportFolder() + "/" + kRestoreFileName;
    auto* screen = open(owner);
    {
        SCOPED_TRACE("the question cancelled: nothing staged");
        fakes.dialogs.answers.push_back(Answer::choose(backup));
        button(screen, "restoreButton")->click();
        QDialog* question = nullptr;
        // The predicate also stores the dialog it finds, so question is set once the wait
        // succeeds. The search starts at the window.
        ASSERT_TRUE(pumpUntil([&] { return (question = host->findChild<QDialog*>("restoreQuestionDialog")); }, 10000));
        EXPECT_EQ(fakes.dialogs.requests.back().types,
                  (std::vector<FileTypeGroup>{{"Vostrapine backup", {"gz", "sqlite", "db"}}}));
        auto* body = question->findChild<QLabel*>("questionText");
        EXPECT_EQ(body->textFormat(), Qt::PlainText);
        EXPECT_EQ(body->text().toStdString(), "Everything currently in the app will be replaced with:\n" +
                                                  fs::path(backup).filename().string() +
                                                  "\n\nMake a backup first if you are not sure.");
        saveShot(question, "restore-question");
        question->findChild<QPushButton*>("cancelButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }));
        // Leaves time for a staging that should not happen, so that its file would be seen by the
        // checks below.
        pumpEvents(50);
        EXPECT_FALSE(fs::exists(staged));
        EXPECT_FALSE(fs::exists(staged + ".partial"));
    }
    {
        SCOPED_TRACE("confirmed: staged, and Restore ready");
        fakes.dialogs.answers.push_back(Answer::choose(backup));
        button(screen, "restoreButton")->click();
        QDialog* question = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (question = host->findChild<QDialog*>("restoreQuestionDialog")); }, 10000));
        // The dialog's button has the same object name as the screen's, so the search has to start
        // at the dialog.
        question->findChild<QPushButton*>("restoreButton")->click();
        QDialog* ready = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (ready = host->findChild<QDialog*>("restoreReadyDialog")); }, 10000));
        // The file is complete by the time the dialog announces it, and no .partial is left.
        EXPECT_TRUE(fs::exists(staged));
        EXPECT_FALSE(fs::exists(staged + ".partial"));
        EXPECT_EQ(ready->findChild<QLabel*>("restoreReadyText")->text(),
                  "Vostrapine will now close. Open it again to see your restored records (staff will need to sign in "
                  "again).");
        saveShot(ready, "restore-ready");
        // The test watches for the dialog to finish, because a real exit would end the test run as
        // well.
        bool quitAsked = false;
        QObject::connect(ready, &QDialog::finished, [&] { quitAsked = true; });
        ready->findChild<QPushButton*>("closeProgramButton")->click();
        EXPECT_TRUE(pumpUntil([&] { return quitAsked; }));
    }
}

TEST_F(BackupScreenTest, AFileThatIsNotABackupIsRefusedAndNothingStaged)
{
    // The .db ending is among those the picker offers, so it is the content that gets this file
    // refused.
    const std::string bad = tmp.path() + "/holiday.db";
    // The stream is a temporary that closes at the end of the statement, so all 5000 bytes are on
    // disk before the restore reads them.
    std::ofstream(bad) << std::string(5000, 'x');
    auto* screen = open(owner);
    watchMessages(screen);
    fakes.dialogs.answers.push_back(Answer::choose(bad));
    button(screen, "restoreButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }, 10000));
    EXPECT_EQ(messages.back(), "That file is not a Vostrapine backup");
    EXPECT_TRUE(pumpUntil([&] { return !screen->busy(); }));
    EXPECT_FALSE(fs::exists(tmp.paths().applicationSupportFolder() + "/" + kRestoreFileName));
    // The refusal comes before the question, so the owner is never asked to confirm a file that
    // cannot be restored.
    EXPECT_EQ(host->findChild<QDialog*>("restoreQuestionDialog"), nullptr);
}

// The same button is tried twice, first with the fixture's two users in place and then with both
// marked deleted. The first try is refused and the second gets as far as the question.
TEST_F(BackupScreenTest, TheSetUpOffersARestoreThatRunsOnlyWithoutStaff)
{
    const std::string backup = makeBackup(*this, drive);
    QWidget window;
    window.resize(600, 900);
    // The window owns the set-up screen and is itself a local, so both go at the end of the test.
    auto* setup = new shell::ui::SetupScreen(container, screens, &window);
    setup->resize(600, 900);
    window.show();
    pumpEvents(30);
    auto* restore = setup->findChild<QPushButton*>("restoreFromBackupButton");
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), "Restore from a backup");
    saveShot(&window, "setup-with-restore");
    messages.clear();
    kit::SnackBarHost::of(setup)->setDuration(std::chrono::milliseconds(20));
    QObject::connect(kit::SnackBarHost::of(setup), &kit::SnackBarHost::messageShown, setup,
                     [this](const QString& t) { messages.push_back(t.toStdString()); });
    // This shop has staff: the set-up's restore is not for it.
    fakes.dialogs.answers.push_back(Answer::choose(backup));
    restore->click();
    ASSERT_TRUE(pumpUntil([&] { return !messages.empty(); }, 10000));
    EXPECT_EQ(messages.back(), "This shop already has staff. The owner can restore a backup from Backup & restore.");
    // The button has to be enabled again before the second try, because a click on a disabled
    // button does nothing.
    EXPECT_TRUE(pumpUntil([&] { return restore->isEnabled(); }));

    // The users keep their rows and get a deletion time, which is enough for the shop to count as
    // having no staff.
    query<int>([](sql::Connection& c) {
        c.execute("UPDATE users SET deleted_at = created_at");
        return 0;
    });
    fakes.dialogs.answers.push_back(Answer::choose(backup));
    restore->click();
    QDialog* question = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (question = window.findChild<QDialog*>("restoreQuestionDialog")); }, 10000));
    // Without staff the question says nothing about replacing records or making a backup first,
    // unlike the owner's question.
    EXPECT_EQ(question->findChild<QLabel*>("questionText")->text().toStdString(),
              "Your shop will be restored from:\n" + fs::path(backup).filename().string());
    question->findChild<QPushButton*>("cancelButton")->click();
}

// Both kinds of slash have to separate folders on any platform, and a name without one comes back
// whole. A path type that knows just its own system's separator would return the whole Windows
// path on Linux.
TEST(RestoreFileName, IsThePartAfterTheLastSeparator)
{
    EXPECT_EQ(backupFileDisplayName("C:\\Users\\Ada\\Drive\\vostrapine-backup-2025-12-06-0646.sqlite.gz"),
              "vostrapine-backup-2025-12-06-0646.sqlite.gz");
    EXPECT_EQ(backupFileDisplayName("/home/ada/Dropbox/shop.db"), "shop.db");
    EXPECT_EQ(backupFileDisplayName("shop.db"), "shop.db");
}

} // namespace
} // namespace vp::backoffice::ui
