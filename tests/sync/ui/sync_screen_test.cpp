// The Sync page: what it shows for each state of sync, the shop's devices, and what each action
// sends, refuses or says; every action's work is a fake here, so the test decides how it ends.

#include "sync/ui/sync_screen.h"
#include "sync/ui/sync_screen_dialogs.h"
#include "sync/ui/sync_screen_services.h"
#include "sync/ui/sync_screens.h"

#include "database/settings_store.h"
#include "database/tables/activity_log.h"
#include "kit/clamped_text.h"
#include "kit/section_card.h"
#include "kit/snack_bar.h"
#include "shell/staff.h"
#include "sync/shop_membership.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/dialog_test_support.h"
#include "support/screen_routes.h"
#include "kit/icon.h"
#include "shell/permissions.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/shell_screens.h"
#include "sync/stub_server.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace vp::sync::ui {
namespace {

using namespace vp::test;

// Gives a future that is already finished. The result lives in state shared by promise and future,
// so the future stays good after the local promise is gone.
template <class T>
QFuture<T> ready(T value)
{
    QPromise<T> p;
    p.start();
    p.addResult(std::move(value));
    p.finish();
    return p.future();
}
// Needed beside ready() because a QFuture<void> has no result to add and a parameter of type void
// cannot be declared.
QFuture<void> readyVoid()
{
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}
// Gives a future that has already ended with the error. T has to be named by the caller, since
// nothing in the arguments tells it.
template <class T>
QFuture<T> failed(std::exception_ptr error)
{
    QPromise<T> p;
    p.start();
    p.setException(error);
    p.finish();
    return p.future();
}

// Stands in for the controller and the membership operations: it records what the screen asks
// for and ends each request as the test set it up.
struct FakeSync {
    SyncStatus status;
    // Only the last watcher is kept: a new screen overwrites the callback of the one before, so
    // setStatus reaches the newest screen.
    std::function<void()> changed;
    // Each request as one line of text with its arguments, in the order made. Tests compare the
    // whole list, so an extra or missing request fails as surely as a wrong one.
    std::vector<std::string> calls;
    DevicesResult devices;
    // While set, every load of the device list fails with this text as a SyncError.
    std::optional<std::string> devicesError;
    // What check and repair gives back: no text when nothing had to be repaired.
    std::optional<std::string> repairText;
    std::string code = "VP7K-2QXM";
    // The answer askJoinCode gives at once in place of a dialog; no value stands for Cancel.
    std::optional<std::string> typedCode;
    // Fails one action only: action() takes it out as it uses it, so the next request succeeds
    // again without any resetting.
    std::exception_ptr failNext;
    // While set, the next action waits until the test finishes it.
    std::shared_ptr<QPromise<void>> hold;
    // Counted apart from calls, so that the screen's own reloads of the list do not disturb the
    // comparisons of what the user asked for.
    int deviceLoads = 0;

    void setStatus(SyncStatus s)
    {
        // The new status is stored before the callback runs, because the screen reads it back
        // through the status service.
        status = std::move(s);
        if (changed)
            changed();
    }

    QFuture<void> action(const std::string& call)
    {
        // The request is noted before its end is chosen, so failed and held requests are listed
        // too. A set failNext goes before hold.
        calls.push_back(call);
        if (failNext)
            return failed<void>(std::exchange(failNext, nullptr));
        if (hold) {
            // hold stays set after use. A test that wants a later action to end by itself has to
            // reset it, and one that wants to hold another has to put in a new promise.
            hold->start();
            return hold->future();
        }
        return readyVoid();
    }

    // Builds the services the screen is given. Their lambdas point back into this object, so it
    // has to outlive every screen made from them.
    SyncScreenServices services()
    {
        SyncScreenServices s;
        s.status = [this] { return status; };
        s.watchStatus = [this](QObject*, std::function<void()> c) { changed = std::move(c); };
        s.syncNow = [this] { return action("syncNow"); };
        // This and checkAndRepair always end at once with the prepared value; hold and failNext do
        // not apply to them.
        s.createPairingCode = [this] {
            calls.push_back("createPairingCode");
            return ready(code);
        };
        s.checkAndRepair = [this] {
            calls.push_back("checkAndRepair");
            return ready(repairText);
        };
        s.turnOnSync = [this] { return action("turnOnSync"); };
        // The flag is written out as a word, so a test sees whether the device's records were to
        // be kept or replaced: "joinShop VP7K-2QXM keep".
        s.joinShop = [this](const std::string& c, bool keep) {
            return action("joinShop " + c + (keep ? " keep" : " replace"));
        };
        s.turnOffSync = [this] { return action("turnOffSync"); };
        s.loadDevices = [this] {
            ++deviceLoads;
            if (devicesError)
                return failed<DevicesResult>(std::make_exception_ptr(SyncError(*devicesError, 0)));
            return ready(devices);
        };
        s.renameDevice = [this](const std::string& id, const std::string& name) {
            return action("renameDevice " + id + " '" + name + "'");
        };
        s.removeDevice = [this](const std::string& id) { return action("removeDevice " + id); };
        s.askJoinCode = [this](QWidget*, std::function<void(std::optional<std::string>)> done) {
            calls.push_back("askJoinCode");
            // Answers before returning, so the screen goes on with the code inside the same call
            // and no dialog has to be found.
            done(typedCode);
        };
        return s;
    }
};

// Takes the message before the time of the last sync, the other way round from SyncStatus, because
// most cases need only the message.
SyncStatus phase(SyncPhase p, std::optional<std::string> message = std::nullopt,
                 std::optional<QDateTime> lastOk = std::nullopt)
{
    return SyncStatus{p, lastOk, message};
}

const SyncStatus kOn = phase(SyncPhase::idle);

// Holds one screen at a time on top of the fake services, with a real database and container from
// AppFixture. open() may be called again within a test and then replaces the screen, while the
// database, the settings and the fake keep their state from case to case.
class SyncScreenTest : public testing::Test, public AppFixture {
public:
    SyncScreenTest()
    {
        owner = addUser("Ada", "owner", "1234");
        manager = addUser("Mo", "manager", "1234");
        cashier = addUser("Chi", "cashier", "1234");
        // Two devices for the two ways a row can look: this one with name and time, and another
        // with neither. Their order numbers, 1 and 3, decide the letter shown before the numbers.
        fake.devices = {"dev-a",
                        {{"dev-a", std::string("Counter PC"), 1, std::string("2026-12-18 07:55")},
                         {"dev-c", std::nullopt, 3, std::nullopt}}};
    }
    // The body of a destructor runs before members and bases are destroyed, so the screen goes
    // while the fake and the container it uses still exist.
    ~SyncScreenTest() override { delete host; }

    // Signs the user in and builds a new screen in the given state. The old screen is deleted
    // first, and messages starts empty, so what a test reads afterwards belongs to this screen
    // alone.
    SyncScreen* open(const db::User& user, SyncStatus status = kOn)
    {
        signIn(user);
        // Set before the screen is built, so that its first drawing already shows this state.
        fake.status = std::move(status);
        delete host;
        host = new QWidget;
        host->resize(800, 900);
        screen = new SyncScreen(container, fake.services(), host);
        screen->resize(800, 900);
        host->show();
        messages.clear();
        // Messages leave after 5 ms, so several in a row can pass within the 60 ms that shown()
        // waits.
        kit::SnackBarHost::of(screen)->setDuration(std::chrono::milliseconds(5));
        // The screen is the context of the connection, so it ends when the screen is deleted.
        QObject::connect(kit::SnackBarHost::of(screen), &kit::SnackBarHost::messageShown, screen,
                         [this](const QString& t) { messages.push_back(t.toStdString()); });
        pumpEvents(30);
        return screen;
    }

    void setting(const std::string& key, const std::string& value)
    {
        query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }
    void moved() { setting(kSyncMovedFromKey, "https://old.example"); }
    // The move is read from the database and may arrive after the screen is up; a test that
    // depends on it waits here first. With sync on the card stays hidden, so then there is nothing
    // to wait for.
    void waitForMoved()
    {
        ASSERT_TRUE(pumpUntil([&] { return screen->findChild<QWidget*>("movedCard")->isVisibleTo(screen) ||
                                           fake.status.phase != SyncPhase::off; }));
        pumpEvents(20);
    }

    // Tells whether the widget would show with the screen, leaving the state of the window out of
    // it. The name has to exist: a missing widget is not checked for.
    bool shows(const char* name) const { return screen->findChild<QWidget*>(name)->isVisibleTo(screen); }
    QPushButton* button(const char* name) const { return screen->findChild<QPushButton*>(name); }
    QString label(const char* name) const { return screen->findChild<QLabel*>(name)->text(); }
    // Finds the open dialog of that name, or null. A closed dialog can still be a child of the
    // screen for a while, so hidden ones are passed over.
    QDialog* dialog(const char* name) const
    {
        pumpEvents(10);
        for (QDialog* d : screen->findChildren<QDialog*>(name))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void press(QDialog* d, const char* buttonName)
    {
        // Lets callers write press(dialog("..."), "...") without a check of their own: a dialog
        // that did not open fails the test here instead of being used.
        ASSERT_NE(d, nullptr);
        auto* b = d->findChild<QPushButton*>(buttonName);
        ASSERT_NE(b, nullptr) << buttonName;
        b->click();
        pumpEvents(20);
    }
    // Looks the rows up anew on each call. The devices arrive through a future, so tests wait for
    // the expected number of rows before they index into them.
    std::vector<QAbstractButton*> rows() const
    {
        std::vector<QAbstractButton*> found;
        for (auto* b : screen->findChildren<QAbstractButton*>("deviceRow"))
            if (b->parentWidget())
                found.push_back(b);
        return found;
    }
    // Gives the full text of that part of the row, including what is cut off on the screen.
    static QString rowText(QAbstractButton* row, const char* part)
    {
        return row->findChild<kit::ClampedText*>(part)->text();
    }
    // True as soon as no action is running, false if the wait runs out. It is also true when no
    // action ever began, so tests check the calls or messages as well.
    bool settled() { return pumpUntil([&] { return !screen->busy(); }); }

    // Lets the screen's last messages show, then gives them.
    std::vector<std::string> shown()
    {
        pumpEvents(60);
        return messages;
    }

    FakeSync fake;
    db::User owner, manager, cashier;
    QWidget* host = nullptr;
    SyncScreen* screen = nullptr;
    std::vector<std::string> messages;
};

TEST_F(SyncScreenTest, TheCardsFollowWhetherSyncIsOnAndWhetherTheServerMoved)
{
    // One state of sync and which parts of the page it shows. The flag moved is what the database
    // says; movedCard is whether the notice is seen.
    struct Case {
        const char* name;
        SyncPhase phase;
        bool moved;
        bool movedCard, turnOn, syncButtons, devices, turnOff;
    };
    // Failing and syncing count as on, with the same cards as idle. A move matters only while sync
    // is off: "on after a move" shows no notice.
    const Case cases[] = {
        {"off", SyncPhase::off, false, false, true, false, false, false},
        {"off after a move", SyncPhase::off, true, true, true, false, false, false},
        {"on", SyncPhase::idle, false, false, false, true, true, true},
        {"on after a move", SyncPhase::idle, true, false, false, true, true, true},
        {"failing", SyncPhase::error, false, false, false, true, true, true},
        {"syncing", SyncPhase::syncing, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting outlasts the screen, so it is written for every case; the empty value means
        // no move.
        setting(kSyncMovedFromKey, c.moved ? "https://old.example" : "");
        open(owner, phase(c.phase, "x"));
        ASSERT_TRUE(pumpUntil([&] { return shows("movedCard") == c.movedCard; }));
        EXPECT_EQ(shows("turnOnButton"), c.turnOn);
        EXPECT_EQ(shows("syncNowButton"), c.syncButtons);
        EXPECT_EQ(shows("addDeviceButton"), c.syncButtons);
        EXPECT_EQ(shows("repairButton"), c.syncButtons);
        EXPECT_EQ(shows("devicesCard"), c.devices);
        EXPECT_EQ(shows("turnOffButton"), c.turnOff);
        // Joining is offered whether sync is on or off.
        EXPECT_TRUE(shows("joinCard"));
        EXPECT_TRUE(shows("joinButton"));
    }
}

TEST_F(SyncScreenTest, TheServerMoveNoticeComesFirstAndSaysWhatToDoOnEachDevice)
{
    moved();
    open(owner, phase(SyncPhase::off));
    waitForMoved();
    auto* card = screen->findChild<kit::SectionCard*>("movedCard");
    EXPECT_EQ(card->titleLabel()->text(), "Vostrapine has moved to its live server");
    EXPECT_NE(card->findChild<QWidget*>("movedIcon"), nullptr);
    EXPECT_EQ(label("movedText").toStdString(),
              "All your records are still on this device. Sync paused so you can start it again on the live server:\n"
              "1. On the shop's main PC (the one with all the records), tap \"Turn on sync\".\n"
              "2. On that PC, tap \"Add a device\".\n"
              "3. On each other phone or PC, tap \"Join a shop with a code\" and enter the code.");
    // Above every other card.
    EXPECT_LT(card->y(), screen->findChild<QWidget*>("syncCard")->y());
    // y() is measured from the parent, so these comparisons hold only while the three cards share
    // one.
    EXPECT_LT(screen->findChild<QWidget*>("syncCard")->y(), screen->findChild<QWidget*>("joinCard")->y());
}

TEST_F(SyncScreenTest, TheStatusLineSaysHowSyncStands)
{
    // Counted from the fixture's clock, the one the page is expected to read: 5 * 60'000 ms back
    // gives "5 min ago" however long the test takes.
    const QDateTime fiveMinutesAgo = QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 5 * 60'000);
    struct Case {
        SyncStatus status;
        std::string line;
        std::string offMessage; // empty: none shown
    };
    // A message goes to a different place by state: inside the status line when a sync failed, on
    // a line of its own when sync is off.
    const Case cases[] = {
        {phase(SyncPhase::off), "Off on this device.", ""},
        {phase(SyncPhase::off, std::string(kRemovedMessage)), "Off on this device.", kRemovedMessage},
        {phase(SyncPhase::syncing), "On \u00b7 syncing\u2026", ""},
        {phase(SyncPhase::error, std::string("No internet. Sync will try again later.")),
         "On \u00b7 last sync failed: No internet. Sync will try again later.", ""},
        {phase(SyncPhase::idle), "On \u00b7 synced not yet", ""},
        {phase(SyncPhase::idle, std::nullopt, fiveMinutesAgo), "On \u00b7 synced 5 min ago", ""},
    };
    open(owner, phase(SyncPhase::off));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The same screen goes through all the cases, so this also checks that it follows a change
        // while open, and that the removal message goes away again with the next status.
        fake.setStatus(c.status);
        pumpEvents(10);
        EXPECT_EQ(label("statusLine").toStdString(), c.line);
        EXPECT_EQ(screen->findChild<QLabel*>("statusLine")->font().weight(), QFont::DemiBold);
        EXPECT_EQ(shows("offMessage"), !c.offMessage.empty());
        if (!c.offMessage.empty())
            EXPECT_EQ(label("offMessage").toStdString(), c.offMessage);
    }
}

TEST_F(SyncScreenTest, EachDeviceShowsItsNameItsOrderNumbersAndWhenItWasLastSeen)
{
    open(owner);
    // The list holds both devices once it has loaded; the loading text must be gone by then.
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    EXPECT_FALSE(shows("devicesLoading"));
    const auto r = rows();
    EXPECT_EQ(rowText(r[0], "deviceTitle"), "Counter PC (this device)");
    // The first device has plain numbers from 0001. Later ones get a letter by their place in the
    // alphabet: 3 gives C0001 here, and 2 gives B0001 in the next test.
    EXPECT_EQ(rowText(r[0], "deviceSubtitle"), "dev-a \u00b7 order numbers 0001\u2026 \u00b7 last seen 2026-12-18 07:55");
    EXPECT_NE(r[0]->findChild<QWidget*>("thisDeviceIcon"), nullptr);
    // A device cannot remove itself from its own row; leaving is done by turning sync off.
    EXPECT_EQ(r[0]->findChild<QToolButton*>("removeDeviceButton"), nullptr);
    EXPECT_EQ(rowText(r[1], "deviceTitle"), "Device");
    // Without a name the title falls back to "Device", and without a time the last part is a dash,
    // so the line keeps its shape.
    EXPECT_EQ(rowText(r[1], "deviceSubtitle"), "dev-c \u00b7 order numbers C0001\u2026 \u00b7 last seen \u2014");
    EXPECT_NE(r[1]->findChild<QWidget*>("otherDeviceIcon"), nullptr);
    auto* remove = r[1]->findChild<QToolButton*>("removeDeviceButton");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), "Remove from sync");
    EXPECT_EQ(label("devicesHint").toStdString(),
              "Click a device to name it. All devices are equal: any of them can add or remove devices. They differ "
              "only in their order numbers, so two counters never clash.");
}

TEST_F(SyncScreenTest, WhatTheServerSendsShowsAsPlainTextCutWhenTooLong)
{
    // 200 wide letters cannot fit on one line of an 800 pixel screen, so the title has to be cut.
    const std::string longName(200, 'W');
    fake.devices = {"dev-a",
                    {{"dev-a", std::string("<b>x</b>"), 1, std::string("<i>now</i>")},
                     {"<u>dev-z</u>", longName, 2, std::nullopt}}};
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    const auto r = rows();
    auto* title = r[0]->findChild<kit::ClampedText*>("deviceTitle");
    EXPECT_EQ(title->text(), "<b>x</b> (this device)");
    ASSERT_FALSE(title->displayedLines().isEmpty());
    // text() would hold the tags even if they were drawn as formatting. The displayed line
    // starting with them shows that they are drawn as written.
    EXPECT_TRUE(title->displayedLines().front().startsWith("<b>x</b>")) << title->displayedLines().front().toStdString();
    EXPECT_TRUE(rowText(r[0], "deviceSubtitle").endsWith("last seen <i>now</i>"));
    auto* cut = r[1]->findChild<kit::ClampedText*>("deviceTitle");
    EXPECT_TRUE(cut->isCut());
    EXPECT_EQ(cut->displayedLines().size(), 1);
    // 0x2026 is the single ellipsis character, not three full stops.
    EXPECT_TRUE(cut->displayedLines().front().endsWith(QChar(0x2026)));
    EXPECT_TRUE(rowText(r[1], "deviceSubtitle").startsWith("<u>dev-z</u> \u00b7 order numbers B0001"));

    // The same in the questions that quote them.
    r[1]->findChild<QToolButton*>("removeDeviceButton")->click();
    QDialog* d = dialog("removeDeviceDialog");
    ASSERT_NE(d, nullptr);
    // The question quotes the name in full: only the row cuts it.
    EXPECT_EQ(d->windowTitle().toStdString(), "Remove " + longName + " from sync?");
    auto* text = d->findChild<QLabel*>("questionText");
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->text().startsWith("<u>dev-z</u> keeps its own records"));
    d->reject();
}

TEST_F(SyncScreenTest, DevicesThatCannotBeLoadedSayWhyAndTheRestWorks)
{
    fake.devicesError = "No internet. Sync will try again later.";
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return shows("devicesFailed"); }));
    EXPECT_EQ(label("devicesFailed"), "Could not load the devices: No internet. Sync will try again later.");
    EXPECT_FALSE(shows("devicesLoading"));
    EXPECT_TRUE(rows().empty());
    // Without a device list the other actions still have to start, and the failed load must not
    // leave the page busy.
    button("syncNowButton")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(fake.calls, std::vector<std::string>{"syncNow"});
}

TEST_F(SyncScreenTest, WhileAnActionRunsEveryActionIsOffAndAProgressBarShows)
{
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    // Opening the screen already loads the devices, so the check at the end counts from here.
    const int loadsBefore = fake.deviceLoads;
    // Keeps the sync running until the test ends it, which gives time to look at the busy page.
    fake.hold = std::make_shared<QPromise<void>>();
    button("syncNowButton")->click();
    pumpEvents(20);
    EXPECT_TRUE(screen->busy());
    EXPECT_TRUE(shows("busyBar"));
    for (const char* name : {"syncNowButton", "addDeviceButton", "repairButton", "joinButton", "turnOffButton"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    for (QAbstractButton* row : rows())
        EXPECT_FALSE(row->isEnabled());
    // A second press of anything starts nothing.
    screen->checkAndRepair();
    // Called on the screen itself, because a disabled button ignores click() and would hide
    // whether the screen has its own guard against a second action.
    screen->syncNow();
    EXPECT_EQ(fake.calls, std::vector<std::string>{"syncNow"});

    fake.hold->finish();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(shows("busyBar"));
    for (const char* name : {"syncNowButton", "addDeviceButton", "repairButton", "joinButton", "turnOffButton"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    // A finished action loads the list again, once, and the rows are there anew.
    ASSERT_TRUE(pumpUntil([&] { return fake.deviceLoads == loadsBefore + 1 && rows().size() == 2; }));
    for (QAbstractButton* row : rows())
        EXPECT_TRUE(row->isEnabled());
    // A sync that works says nothing: the status line already tells it.
    EXPECT_TRUE(shown().empty());
}

TEST_F(SyncScreenTest, ASyncErrorShowsItsTextAndOtherErrorsGoToTheErrorHook)
{
    open(owner);
    fake.failNext = std::make_exception_ptr(SyncError("No internet. Sync will try again later.", 0));
    button("syncNowButton")->click();
    ASSERT_TRUE(settled());
    EXPECT_EQ(shown(), std::vector<std::string>{"No internet. Sync will try again later."});

    // Starts after the first error, so only what the second one writes is looked at.
    ConsoleCapture console;
    fake.failNext = std::make_exception_ptr(std::runtime_error("disk I/O error"));
    button("syncNowButton")->click();
    ASSERT_TRUE(settled());
    // messages still holds the text of the first error, so a size of 1 means that the second added
    // none.
    EXPECT_EQ(shown().size(), 1u);
    bool logged = false;
    for (const auto& line : console.lines())
        logged = logged || (line.find("[error]") != std::string::npos && line.find("disk I/O error") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST_F(SyncScreenTest, AnActionThatEndsAfterTheScreenWentSaysNothing)
{
    open(owner);
    fake.hold = std::make_shared<QPromise<void>>();
    button("syncNowButton")->click();
    pumpEvents(10);
    // Deletes the screen while its action is still running. The promise lives in the fake, so it
    // can be finished afterwards, and whatever the screen attached to the future must not run on
    // the deleted object.
    delete host;
    // The fixture's destructor deletes host too; null makes that second delete do nothing.
    host = nullptr;
    fake.hold->finish();
    pumpEvents(50);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SyncScreenTest, CheckAndRepairSaysWhatItFound)
{
    struct Case {
        std::optional<std::string> repair;
        std::string message;
    };
    // The repair text is set into a sentence and given its full stop there, so the service must
    // send it without one.
    const Case cases[] = {
        {std::nullopt, "Checked: this device matches the shop."},
        {std::string("sent 3 missing customers again"), "Repaired: sent 3 missing customers again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        open(owner);
        fake.repairText = c.repair;
        button("repairButton")->click();
        ASSERT_TRUE(settled());
        EXPECT_EQ(shown(), std::vector<std::string>{c.message});
    }
}

TEST_F(SyncScreenTest, AddADeviceMakesACodeAndShowsIt)
{
    open(owner);
    button("addDeviceButton")->click();
    ASSERT_TRUE(settled());
    QDialog* d = nullptr;
    // Making the code ends before its dialog is up, so the dialog is waited for on its own.
    ASSERT_TRUE(pumpUntil([&] { return (d = dialog("addDeviceDialog")) != nullptr; }));
    EXPECT_EQ(d->findChild<QLabel*>("pairingCode")->text(), "VP7K-2QXM");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"createPairingCode"});
    d->close();
}

TEST_F(SyncScreenTest, TurnOnAsksTheQuestionThatFitsAndTurnsOnOnlyWhenConfirmed)
{
    // The question to expect with and without a move. After a move, turning on starts the shop on
    // the new server, so the text asks for the main PC and sends the others to joining.
    struct Case {
        bool moved;
        const char* title;
        const char* text;
        const char* confirm;
    };
    const Case cases[] = {
        {false, "Turn on sync?",
         "This device sends its records (encrypted) to Vostrapine Sync and becomes the first device of your shop. "
         "Then add your other devices with \"Add a device\".",
         "Turn on"},
        {true, "Is this the shop's main PC?",
         "Turn on sync on one device only: the shop's main PC, the one with all the records. It starts your shop on "
         "the live server.\n\nOn every other phone or PC, cancel and tap \"Join a shop with a code\" instead, with a "
         "code from the main PC (Add a device).",
         "Yes, start the shop here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        setting(kSyncMovedFromKey, c.moved ? "https://old.example" : "");
        open(owner, phase(SyncPhase::off));
        // The question depends on the move, which is read from the database, so the test waits
        // until the page knows it before it presses the button.
        ASSERT_TRUE(pumpUntil([&] { return shows("movedCard") == c.moved; }));
        fake.calls.clear();
        // Cancel goes first, then the confirmation. The single "turnOnSync" after the loop
        // therefore shows both that Cancel sent nothing and that the button still worked
        // afterwards.
        for (bool confirm : {false, true}) {
            button("turnOnButton")->click();
            QDialog* d = dialog("turnOnDialog");
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), c.title);
            EXPECT_EQ(d->findChild<QLabel*>("questionText")->text().toStdString(), c.text);
            auto* cancel = d->findChild<QPushButton*>("cancelButton");
            auto* yes = d->findChild<QPushButton*>("confirmButton");
            EXPECT_EQ(cancel->text(), "Cancel");
            EXPECT_TRUE(cancel->isFlat());
            EXPECT_EQ(yes->text(), c.confirm);
            EXPECT_TRUE(yes->isDefault());
            press(d, confirm ? "confirmButton" : "cancelButton");
            ASSERT_TRUE(settled());
        }
        EXPECT_EQ(fake.calls, std::vector<std::string>{"turnOnSync"});
        EXPECT_EQ(shown(), std::vector<std::string>{"Sync is on"});
    }
}

TEST_F(SyncScreenTest, EscapeLeavesAQuestionWithoutAnAnswer)
{
    open(owner, phase(SyncPhase::off));
    button("turnOnButton")->click();
    QDialog* d = dialog("turnOnDialog");
    ASSERT_NE(d, nullptr);
    // The focus is on the confirming button, so Enter says yes; only Escape or Cancel leaves
    // without an answer.
    EXPECT_EQ(QApplication::focusWidget(), d->findChild<QPushButton*>("confirmButton"));
    QTest::keyClick(d, Qt::Key_Escape);
    pumpEvents(20);
    EXPECT_EQ(dialog("turnOnDialog"), nullptr);
    EXPECT_FALSE(screen->busy());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(SyncScreenTest, JoiningTakesACodeAndAsksAboutTheRecordsOnlyAfterAMove)
{
    {
        SCOPED_TRACE("cancelled or blank: nothing starts");
        open(owner);
        // No value is a cancelled dialog and the spaces are a code with nothing in it. Both end
        // after the question, before the screen becomes busy.
        for (std::optional<std::string> typed : {std::optional<std::string>(), std::optional<std::string>("   ")}) {
            fake.typedCode = typed;
            button("joinButton")->click();
            pumpEvents(20);
        }
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"askJoinCode", "askJoinCode"}));
        EXPECT_FALSE(screen->busy());
    }
    {
        SCOPED_TRACE("no move: the records are replaced, then the user is signed out");
        fake.calls.clear();
        open(owner);
        fake.typedCode = "vp7k 2qxm";
        button("joinButton")->click();
        // Signing out comes after the join has succeeded, so once the user is gone the calls are
        // complete.
        ASSERT_TRUE(pumpUntil([&] { return !container.read(shell::currentUserProvider)->state().has_value(); }));
        EXPECT_EQ(fake.calls, (std::vector<std::string>{"askJoinCode", "joinShop vp7k 2qxm replace"}));
        // The log entry is written to the database and may come a little later. Exactly one is
        // expected, with the name of the person who was signed in.
        ASSERT_TRUE(pumpUntil([&] {
            const auto log = query<std::vector<db::Activity>>(
                [](sql::Connection& c) { return c.select<db::Activity>("WHERE action = 'sign_out'"); });
            return log.size() == 1 && log[0].details == "Ada was signed out to join another shop on Windows PC";
        }));
        EXPECT_EQ(shown(), std::vector<std::string>{"Joined. Sign in with your PIN."});
    }
    // Stays set for all the cases below, where the screen has to ask about the records before it
    // joins.
    moved();
    struct Case {
        const char* press;
        std::vector<std::string> calls;
    };
    // The question comes after the code, so cancelling it leaves "askJoinCode" alone in the list.
    // The other two answers differ only in the last word, which decides whether this device's
    // records survive.
    const Case cases[] = {
        {"cancelButton", {"askJoinCode"}},
        {"differentShopButton", {"askJoinCode", "joinShop VP7K-2QXM replace"}},
        {"sameShopButton", {"askJoinCode", "joinShop VP7K-2QXM keep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        fake.calls.clear();
        // Also signs the owner in again, since a join that went through has signed the user out.
        open(owner, phase(SyncPhase::off));
        // Pressed too early, the page would not know of the move and would join without asking.
        waitForMoved();
        fake.typedCode = "VP7K-2QXM";
        button("joinButton")->click();
        QDialog* d = dialog("sameShopDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Is this the same shop as before?");
        EXPECT_EQ(d->findChild<QLabel*>("questionText")->text().toStdString(),
                  "Yes: this device keeps all its records and adds any the shop doesn't have yet, for example orders "
                  "taken here before Vostrapine moved. Choose this for your own shop.\n\nNo, a different shop: this "
                  "device's records are replaced by that shop's (a backup is kept first).");
        EXPECT_TRUE(d->findChild<QPushButton*>("sameShopButton")->isDefault());
        press(d, c.press);
        ASSERT_TRUE(settled());
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST_F(SyncScreenTest, OnlyTheOwnerMayTurnSyncOffAndIsRefusedBeforeAnyQuestion)
{
    for (const db::User* user : {&manager, &cashier}) {
        SCOPED_TRACE(user->role);
        open(*user);
        button("turnOffButton")->click();
        // The refusal comes before the first question, so neither dialog may open.
        EXPECT_EQ(dialog("turnOffDialog"), nullptr);
        EXPECT_EQ(dialog("ownerPinDialog"), nullptr);
        EXPECT_EQ(shown(), std::vector<std::string>{"Only the owner can turn off sync."});
        EXPECT_TRUE(fake.calls.empty());
    }
}

TEST_F(SyncScreenTest, TurningOffAsksTwiceAndTakesOnlyTheOwnersPin)
{
    struct Case {
        const char* name;
        const char* pin;
        bool confirm;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
    };
    // With nothing typed both buttons leave quietly. Once a PIN is typed, anything but confirming
    // the right one answers that sync is still on, even cancelling with the right PIN in the
    // field.
    const Case cases[] = {
        {"cancelled with nothing typed", "", false, {}, {}},
        {"cancelled with a PIN typed", "1234", false, {}, {"Wrong PIN. Sync is still on."}},
        {"confirmed with nothing typed", "", true, {}, {}},
        {"confirmed with a wrong PIN", "9999", true, {}, {"Wrong PIN. Sync is still on."}},
        {"confirmed with the owner's PIN", "1234", true, {"turnOffSync"}, {"Sync is off on this device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.calls.clear();
        // Each case gets a new screen and so an empty message list; calls belongs to the fake and
        // is cleared by hand.
        open(owner);
        button("turnOffButton")->click();
        QDialog* ask = dialog("turnOffDialog");
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->windowTitle(), "Turn off sync on this device?");
        EXPECT_EQ(ask->findChild<QLabel*>("questionText")->text(),
                  "This device keeps its records but stops sending and receiving changes. Your other device will no "
                  "longer see what happens here.");
        EXPECT_EQ(ask->findChild<QPushButton*>("cancelButton")->text(), "Keep sync on");
        EXPECT_EQ(ask->findChild<QPushButton*>("confirmButton")->text(), "Turn off");
        press(ask, "confirmButton");
        QDialog* pin = dialog("ownerPinDialog");
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->windowTitle(), "Enter your owner PIN");
        auto* field = pin->findChild<QLineEdit*>("pinField");
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, c.pin);
        if (c.confirm)
            QTest::keyClick(field, Qt::Key_Return);
        else
            press(pin, "cancelButton");
        pumpEvents(20);
        EXPECT_EQ(dialog("ownerPinDialog"), nullptr);
        // The PIN is checked against the database, so the request can come a little after the
        // dialog has closed.
        ASSERT_TRUE(pumpUntil([&] { return fake.calls == c.calls; }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(shown(), c.messages);
    }
}

TEST_F(SyncScreenTest, ThePinIsCheckedAgainstTheOwnersRowAsStoredNow)
{
    // Signs in with the old row. From here on the signed-in user and the stored one differ, and
    // the test shows which of them counts.
    open(owner);
    // The PIN was changed on another device since this sign-in.
    query<int>([&](sql::Connection& c) {
        const auto fresh = shell::makePinCredentials("5678");
        db::UsersCompanion set;
        // Hash and salt are replaced together: a PIN checks only against the salt its hash was
        // made with.
        set.pinHash = fresh.hash;
        set.pinSalt = fresh.salt;
        return c.update(set, "id = ?", {owner.id});
    });
    // The old PIN goes first and must be refused, though it was right at sign-in; then the new one
    // is taken. Both run on one screen, so messages holds the two answers in that order.
    for (const char* typed : {"1234", "5678"}) {
        button("turnOffButton")->click();
        press(dialog("turnOffDialog"), "confirmButton");
        QDialog* pin = dialog("ownerPinDialog");
        ASSERT_NE(pin, nullptr);
        QTest::keyClicks(pin->findChild<QLineEdit*>("pinField"), typed);
        press(pin, "confirmPinButton");
        ASSERT_TRUE(pumpUntil([&] { return !shown().empty(); }));
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(fake.calls, std::vector<std::string>{"turnOffSync"});
    EXPECT_EQ(shown(), (std::vector<std::string>{"Wrong PIN. Sync is still on.", "Sync is off on this device"}));

    // Made a manager since: the right PIN no longer turns sync off.
    query<int>([&](sql::Connection& c) {
        // Only the role is set, so the PIN 5678 from above still fits and the refusal can come
        // from the role alone.
        db::UsersCompanion set;
        set.role = std::string("manager");
        return c.update(set, "id = ?", {owner.id});
    });
    button("turnOffButton")->click();
    press(dialog("turnOffDialog"), "confirmButton");
    QDialog* pin = dialog("ownerPinDialog");
    ASSERT_NE(pin, nullptr);
    QTest::keyClicks(pin->findChild<QLineEdit*>("pinField"), "5678");
    press(pin, "confirmPinButton");
    // Two messages are there from the loop, so the third is the answer to this attempt.
    ASSERT_TRUE(pumpUntil([&] { return shown().size() == 3; }));
    EXPECT_EQ(shown().back(), "Only the owner can turn off sync.");
    EXPECT_EQ(fake.calls, std::vector<std::string>{"turnOffSync"});
}

TEST_F(SyncScreenTest, NamingADeviceSendsTheTrimmedNameAndNothingForBlanks)
{
    struct Case {
        const char* typed;
        bool save;
        std::vector<std::string> calls;
    };
    // The field capitalises each word and the name is trimmed before it is sent: "  till two  "
    // becomes 'Till Two'. Nothing but spaces counts as no name and closes without a request.
    const Case cases[] = {
        {"   ", true, {}},
        {"", true, {}},
        {"till two", false, {}},
        {"  till two  ", true, {"renameDevice dev-c 'Till Two'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fake.calls.clear();
        open(owner);
        ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
        // The second row is the device without a name, so the field starts empty rather than with
        // the "Device" shown in its title.
        rows()[1]->click();
        QDialog* d = dialog("deviceNameDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Name this device");
        auto* field = d->findChild<QLineEdit*>("deviceNameField");
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(field->maxLength(), 40);
        EXPECT_FALSE(field->placeholderText().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(field, c.typed);
        if (c.save)
            QTest::keyClick(field, Qt::Key_Return);
        else
            press(d, "cancelButton");
        pumpEvents(20);
        ASSERT_TRUE(settled());
        EXPECT_EQ(fake.calls, c.calls);
        // Only a rename that was sent says something; leaving or blanks stay silent.
        EXPECT_EQ(shown(), c.calls.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Device renamed"});
    }
    // A named device starts from its name.
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    rows()[0]->click();
    QDialog* d = dialog("deviceNameDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findChild<QLineEdit*>("deviceNameField")->text(), "Counter PC");
    d->reject();
}

TEST_F(SyncScreenTest, RemovingAnUnnamedDeviceCallsItThisDevice)
{
    open(owner);
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    // Cancelled first and then confirmed, so the one request after the loop belongs to the
    // confirmation.
    for (bool confirm : {false, true}) {
        rows()[1]->findChild<QToolButton*>("removeDeviceButton")->click();
        QDialog* d = dialog("removeDeviceDialog");
        ASSERT_NE(d, nullptr);
        // With no name to quote, the title says "this device", and the text below tells which one
        // is meant by its id.
        EXPECT_EQ(d->windowTitle(), "Remove this device from sync?");
        EXPECT_EQ(d->findChild<QLabel*>("questionText")->text(),
                  "dev-c keeps its own records but stops receiving this shop's changes. It can join again later with "
                  "a new code.");
        EXPECT_EQ(d->findChild<QPushButton*>("confirmButton")->text(), "Remove");
        press(d, confirm ? "confirmButton" : "cancelButton");
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(fake.calls, std::vector<std::string>{"removeDevice dev-c"});
    EXPECT_EQ(shown(), std::vector<std::string>{"Device removed from sync"});
}

// The menu offers these to owners only, but a page reached another way must not act for anyone
// else: each is refused with its reason and nothing is sent.
TEST_F(SyncScreenTest, OnlyTheOwnerMayChangeTheShopsDevicesOrItsMembership)
{
    // An action and the words it is refused with. The fixture is passed to start because the
    // buttons and rows exist only after open() has run for the case.
    struct Case {
        const char* name;
        SyncPhase phase;
        std::function<void(SyncScreenTest&)> start;
        std::string refusal;
    };
    const Case cases[] = {
        {"turn on", SyncPhase::off, [](SyncScreenTest& t) { t.button("turnOnButton")->click(); },
         "Only the owner can turn on sync."},
        {"add a device", SyncPhase::idle, [](SyncScreenTest& t) { t.button("addDeviceButton")->click(); },
         "Only the owner can add a device."},
        {"join", SyncPhase::idle, [](SyncScreenTest& t) { t.button("joinButton")->click(); },
         "Only the owner can join another shop."},
        {"rename", SyncPhase::idle, [](SyncScreenTest& t) { t.rows()[1]->click(); },
         "Only the owner can rename devices."},
        {"remove", SyncPhase::idle,
         [](SyncScreenTest& t) { t.rows()[1]->findChild<QToolButton*>("removeDeviceButton")->click(); },
         "Only the owner can remove devices."},
    };
    for (const db::User* user : {&manager, &cashier}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(user->role + ": " + c.name);
            fake.calls.clear();
            // A usable code is ready, so a join that got past the refusal would show up in calls.
            fake.typedCode = "VP7K-2QXM";
            open(*user, phase(c.phase));
            // The rows are there even in the case where sync is off: the list is loaded in every
            // phase and only its card is hidden.
            ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
            c.start(*this);
            ASSERT_TRUE(settled());
            EXPECT_EQ(shown(), std::vector<std::string>{c.refusal});
            // Empty also means that the join was refused before the code was asked for.
            EXPECT_TRUE(fake.calls.empty()) << ::testing::PrintToString(fake.calls);
            EXPECT_TRUE(screen->findChildren<QDialog*>().empty());
        }
    }
}

// An owner made a manager on another device since signing in: the stored row decides when the
// action starts, after the questions.
TEST_F(SyncScreenTest, AnOwnerWhoseRoleChangedSinceSignInIsRefusedWhenTheActionStarts)
{
    // Here run goes through the questions to the end, because the stored role is looked at only
    // after them.
    struct Case {
        const char* name;
        SyncPhase phase;
        std::function<void(SyncScreenTest&)> run;
        std::string refusal;
    };
    const Case cases[] = {
        {"turn on", SyncPhase::off,
         [](SyncScreenTest& t) {
             t.button("turnOnButton")->click();
             t.press(t.dialog("turnOnDialog"), "confirmButton");
         },
         "Only the owner can turn on sync."},
        {"add a device", SyncPhase::idle, [](SyncScreenTest& t) { t.button("addDeviceButton")->click(); },
         "Only the owner can add a device."},
        {"join", SyncPhase::idle, [](SyncScreenTest& t) { t.button("joinButton")->click(); },
         "Only the owner can join another shop."},
        {"rename", SyncPhase::idle,
         [](SyncScreenTest& t) {
             t.rows()[1]->click();
             QDialog* d = t.dialog("deviceNameDialog");
             QTest::keyClicks(d->findChild<QLineEdit*>("deviceNameField"), "Till");
             t.press(d, "saveNameButton");
         },
         "Only the owner can rename devices."},
        {"remove", SyncPhase::idle,
         [](SyncScreenTest& t) {
             t.rows()[1]->findChild<QToolButton*>("removeDeviceButton")->click();
             t.press(t.dialog("removeDeviceDialog"), "confirmButton");
         },
         "Only the owner can remove devices."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.calls.clear();
        fake.typedCode = "VP7K-2QXM";
        // The case before left the stored row as a manager, so the role is put back before signing
        // in.
        query<int>([&](sql::Connection& conn) {
            db::UsersCompanion set;
            set.role = std::string("owner");
            return conn.update(set, "id = ?", {owner.id});
        });
        open(owner, phase(c.phase));
        ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
        // Changed only now, with the user signed in and the rows loaded. The page still takes the
        // user for an owner and opens its questions, and only the start of the action can find
        // out.
        query<int>([&](sql::Connection& conn) {
            db::UsersCompanion set;
            set.role = std::string("manager");
            return conn.update(set, "id = ?", {owner.id});
        });
        c.run(*this);
        ASSERT_TRUE(pumpUntil([&] { return !shown().empty(); }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(shown(), std::vector<std::string>{c.refusal});
        // The join asks for its code before it reaches the stored role, so "askJoinCode" is
        // allowed here; any other request would mean that the action went through.
        EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
                                [](const std::string& call) { return call != "askJoinCode"; }),
                  0)
            << ::testing::PrintToString(fake.calls);
    }
}

TEST_F(SyncScreenTest, LooksRightOffMovedAndOnInBothThemes)
{
    inBothThemes([&](bool dark) {
        const std::string theme = dark ? "_dark" : "_light";
        // The round for the other theme left the move set; the first picture needs it cleared.
        setting(kSyncMovedFromKey, "");
        open(owner, phase(SyncPhase::off));
        pumpEvents(30);
        EXPECT_TRUE(clippedTexts(screen).empty()) << ::testing::PrintToString(clippedTexts(screen));
        saveShot(host, "sync_screen_off" + theme);
        moved();
        // The same screen stays open here, so the notice has to appear when the setting changes,
        // without building the page again.
        waitForMoved();
        saveShot(host, "sync_screen_off_moved" + theme);
        // A third device makes the list longer for these pictures only; it is taken out at the end
        // so that the next theme starts with two again.
        fake.devices.devices.push_back({"dev-b", std::string("Amina's phone"), 2, std::string("2026-12-17 18:02")});
        open(owner, phase(SyncPhase::idle, std::nullopt, QDateTime::fromMSecsSinceEpoch(clock.nowMs() - 120'000)));
        ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));
        pumpEvents(30);
        EXPECT_TRUE(clippedTexts(screen).empty()) << ::testing::PrintToString(clippedTexts(screen));
        saveShot(host, "sync_screen_on" + theme);
        fake.hold = std::make_shared<QPromise<void>>();
        button("syncNowButton")->click();
        pumpEvents(30);
        saveShot(host, "sync_screen_busy" + theme);
        fake.hold->finish();
        ASSERT_TRUE(settled());
        // Both this and the extra device are undone, because the fake is shared by the rounds and
        // a finished promise cannot be started again.
        fake.hold.reset();
        fake.devices.devices.pop_back();
    });
}

} // namespace
} // namespace vp::sync::ui

namespace vp::sync::ui {
namespace {

using namespace vp::test;

// Every question of the page as drawn: nothing cut off, in both themes.
TEST(SyncScreenDialogs, ShowEveryWordInBothThemes)
{
    // A dialog to open by itself, without the screen, and the name of its picture. The questions
    // carry their full wording, since the check is whether that much text fits.
    struct Case {
        const char* shot;
        std::function<QDialog*(QWidget*)> open;
    };
    const Case cases[] = {
        {"sync_same_shop",
         [](QWidget* w) {
             // The answer function at the end is left empty in these cases: only the look of the
             // dialog matters and the test just rejects it.
             return askSyncQuestion(w, "q", "Is this the same shop as before?",
                                    "Yes: this device keeps all its records and adds any the shop doesn't have yet, for "
                                    "example orders taken here before Vostrapine moved. Choose this for your own "
                                    "shop.\n\nNo, a different shop: this device's records are replaced by that shop's "
                                    "(a backup is kept first).",
                                    "Cancel",
                                    {{"No, a different shop", "no", ChoiceLook::outlined},
                                     {"Yes, the same shop", "yes"}},
                                    {});
         }},
        {"sync_turn_on_moved",
         [](QWidget* w) {
             return askSyncQuestion(w, "q", "Is this the shop's main PC?",
                                    "Turn on sync on one device only: the shop's main PC, the one with all the records. "
                                    "It starts your shop on the live server.\n\nOn every other phone or PC, cancel and "
                                    "tap \"Join a shop with a code\" instead, with a code from the main PC (Add a "
                                    "device).",
                                    "Cancel", {{"Yes, start the shop here", "yes"}}, {});
         }},
        {"sync_turn_off",
         [](QWidget* w) {
             return askSyncQuestion(w, "q", "Turn off sync on this device?",
                                    "This device keeps its records but stops sending and receiving changes. Your other "
                                    "device will no longer see what happens here.",
                                    "Keep sync on", {{"Turn off", "yes", ChoiceLook::danger}}, {});
         }},
        {"sync_owner_pin", [](QWidget* w) { return askOwnerPin(w, [](PinAnswer) {}); }},
        {"sync_name_device", [](QWidget* w) { return askDeviceName(w, "Counter PC", {}); }},
        {"sync_remove_device",
         [](QWidget* w) {
             // The id is a long one without spaces, harder to fit than the short ids of the other
             // tests.
             return askSyncQuestion(w, "q", "Remove this device from sync?",
                                    "3f2a9c1e-77b0-4c55-9f0e-2d4b8a61c0aa keeps its own records but stops receiving this "
                                    "shop's changes. It can join again later with a new code.",
                                    "Cancel", {{"Remove", "yes"}}, {});
         }},
    };
    inBothThemes([&](bool dark) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.shot);
            // A new window for each dialog, so one that is slow to go cannot get into the next
            // picture.
            DialogHost host;
            QDialog* d = c.open(&host.window);
            pumpEvents(30);
            ASSERT_TRUE(d->isVisible());
            EXPECT_TRUE(clippedTexts(d).empty()) << ::testing::PrintToString(clippedTexts(d));
            saveShot(d, std::string(c.shot) + (dark ? "_dark" : "_light"));
            d->reject();
            pumpEvents(10);
        }
    });
}

} // namespace
} // namespace vp::sync::ui

// ---- The page in the program: its More entry and the shared controller behind it ----

namespace vp::sync::ui {
namespace {

using namespace vp::test;

TEST(SyncMoreLine, SaysByThePhaseWhatSyncDoesHere)
{
    // Idle and syncing share a line, so the menu entry does not change each time a run starts and
    // ends.
    const std::pair<SyncPhase, const char*> cases[] = {
        {SyncPhase::off, "Off: turn on to see the counter on your phone"},
        {SyncPhase::error, "On \u00b7 last sync failed"},
        {SyncPhase::idle, "On \u00b7 your shop's devices share orders and payments"},
        {SyncPhase::syncing, "On \u00b7 your shop's devices share orders and payments"},
    };
    for (const auto& [phase, line] : cases)
        EXPECT_EQ(syncMoreLine(phase), line) << phaseName(phase);
}

// A local server that lets this device create its shop and lists it, but fails every sync run:
// enough to walk the real controller from off to on and to a failed run.
class SyncInTheProgram : public testing::Test, public AppFixture {
public:
    // Answers by the end of the path. Creating, renaming and listing succeed; everything else, the
    // sync run included, falls through to the 500 with its text.
    SyncInTheProgram()
        : server([](const StubRequest& r) {
              if (r.path.ends_with("/create"))
                  return StubReply{200, R"({"shop":"shop-1","secret":"s3cret","index":1,"device_secret":"own"})"};
              if (r.path.ends_with("/rename"))
                  return StubReply{200, "{}"};
              // The listed id is the one that setup.deviceId gives below. That match is what makes
              // the row say "(this device)".
              if (r.path.ends_with("/devices"))
                  return StubReply{200, R"({"devices":[{"device":"dev-a","name":"Windows PC","idx":1,)"
                                        R"("last_seen":"2026-12-18 08:00"}]})"};
              return StubReply{500, R"({"error":"The sync server is down for a moment."})"};
          })
    {
        owner = addUser("Ada", "owner", "1234");
        manager = addUser("Mo", "manager", "1234");
        cashier = addUser("Chi", "cashier", "1234");
        // The real controller gets the fixture's database and clock but talks to the local server,
        // so the requests, the answers and the stored state are real.
        SyncControllerSetup setup;
        setup.database = container.read(db::databaseProvider);
        setup.clock = container.read(clockProvider);
        setup.makeTimer = qtSyncTimers();
        setup.baseUrl = server.baseUrl();
        setup.olderUrl = "http://127.0.0.1:1";
        // Time-outs of 3000 ms are well inside the 8000 ms waits of the long test, so a request
        // that hangs once can still end as a failed run in time.
        setup.timeouts = SyncTimeouts{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};
        setup.deviceId = [] { return std::string("dev-a"); };
        setup.temporaryFolder = tmp.paths().temporaryFolder();
        container.overrideWithValue(syncControllerSetupProvider, setup);
        // The shell's entries are registered as well, because the order test looks at the
        // neighbours of the sync entry.
        shell::ui::registerShellScreens(screens);
        registerSyncScreens(screens);
    }

    StubServer server;
    db::User owner, manager, cashier;
    shell::ui::ScreenRegistry screens;
};

TEST_F(SyncInTheProgram, OnlyOwnersSeeTheSyncEntryBetweenStaffAndActivityLog)
{
    for (const db::User* user : {&owner, &manager, &cashier}) {
        SCOPED_TRACE(user->role);
        std::vector<std::string> ids;
        for (const auto& e : screens.moreEntriesFor(*user))
            ids.push_back(e.id);
        const auto sync = std::find(ids.begin(), ids.end(), "sync");
        if (user->role != "owner") {
            EXPECT_EQ(sync, ids.end());
            // Leaving the entry out of the menu is not enough: asking for the page by its id has
            // to be refused too.
            EXPECT_THROW(screens.makePage("sync", screenContext(container, *user, screens)), shell::PermissionError);
            continue;
        }
        ASSERT_NE(sync, ids.end());
        EXPECT_EQ(*std::prev(sync), "staff");
        EXPECT_EQ(*std::next(sync), "activity_log");
        // ids was filled in the order of the entries, so the place found in it is also the index
        // of the entry.
        const auto entry = screens.moreEntriesFor(*user)[static_cast<std::size_t>(sync - ids.begin())];
        EXPECT_EQ(entry.title, "Sync");
        EXPECT_EQ(entry.icon, "sync");
        // The icon is given by name, so this checks that the name leads to a real character.
        EXPECT_TRUE(kit::iconCodepoint(entry.icon).has_value());
    }
}

TEST_F(SyncInTheProgram, TheMenuLineAndThePageFollowTheControllerFromOffToOnAndBack)
{
    signIn(owner);
    QWidget window;
    window.resize(800, 900);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menu = new shell::ui::MoreMenu(container, owner, screens);
    layout->addWidget(menu);
    window.show();
    pumpEvents(20);
    // Reads the label anew each time, so the waits below see the line change.
    const auto line = [&] { return menu->findChild<QLabel*>("entryLine_sync")->text().toStdString(); };
    EXPECT_EQ(line(), "Off: turn on to see the counter on your phone");

    auto* page = screens.makePage("sync", screenContext(container, owner, screens));
    auto* screen = qobject_cast<SyncScreen*>(page);
    ASSERT_NE(screen, nullptr);
    // Makes the page a window of its own that still belongs to window. setParent hides a widget,
    // so show() has to come after it.
    page->setParent(&window, Qt::Window);
    page->resize(800, 900);
    page->show();
    pumpEvents(20);
    EXPECT_EQ(screen->findChild<QLabel*>("statusLine")->text(), "Off on this device.");

    // Turned on from the page: the shop is made, the first run fails on the server.
    screen->findChild<QPushButton*>("turnOnButton")->click();
    QDialog* ask = nullptr;
    // The lambda stores the dialog it finds and also waits until it is visible, so ask can be used
    // right after.
    ASSERT_TRUE(pumpUntil([&] { return (ask = screen->findChild<QDialog*>("turnOnDialog")) && ask->isVisible(); }));
    ask->findChild<QPushButton*>("confirmButton")->click();
    // Creating the shop and the first sync run are real requests over a local connection, so the
    // wait is longer than usual. The create call succeeds and the run then gets the 500.
    ASSERT_TRUE(pumpUntil([&] { return line() == "On \u00b7 last sync failed"; }, 8000)) << line();
    ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }, 8000));
    saveShot(&window, "more_menu_sync_failed");
    // The words after the colon are the error text from the server's reply, while the menu line
    // keeps to the short form.
    EXPECT_EQ(screen->findChild<QLabel*>("statusLine")->text(),
              "On \u00b7 last sync failed: The sync server is down for a moment.");
    ASSERT_TRUE(pumpUntil([&] { return screen->findChildren<QAbstractButton*>("deviceRow").size() == 1; }));
    EXPECT_EQ(screen->findChild<kit::ClampedText*>("deviceTitle")->text(), "Windows PC (this device)");
    bool created = false;
    for (const auto& r : server.requests())
        created = created || r.path.ends_with("/create");
    EXPECT_TRUE(created);

    // A rename goes to the server once the controller is idle, as this device's member call.
    screen->findChild<QAbstractButton*>("deviceRow")->click();
    QDialog* naming = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (naming = screen->findChild<QDialog*>("deviceNameDialog")) && naming->isVisible(); }));
    auto* field = naming->findChild<QLineEdit*>("deviceNameField");
    // The field starts with the device's present name, "Windows PC"; without clearing it the new
    // text would be added to that.
    field->clear();
    QTest::keyClicks(field, "front till");
    naming->findChild<QPushButton*>("saveNameButton")->click();
    // Gives the body of the first rename request, or an empty string while none has arrived, so it
    // serves both as the thing to wait for and as the text to check.
    const auto renamed = [&] {
        for (const auto& r : server.requests())
            if (r.path.ends_with("/rename"))
                return r.body;
        return std::string();
    };
    ASSERT_TRUE(pumpUntil([&] { return !renamed().empty(); }, 8000));
    // The body has to name the new name and the device: "front till" is capitalised by the field
    // and arrives as "Front Till", for dev-a.
    EXPECT_NE(renamed().find("\"Front Till\""), std::string::npos) << renamed();
    EXPECT_NE(renamed().find("\"dev-a\""), std::string::npos) << renamed();
    ASSERT_TRUE(pumpUntil([&] { return !screen->busy(); }, 8000));

    // Turned off on the controller and not through the page, so both the menu line and the page
    // have to follow the shared state by themselves.
    await(container.read(syncControllerProvider)->turnOffSync());
    EXPECT_TRUE(pumpUntil([&] { return line() == "Off: turn on to see the counter on your phone"; })) << line();
    EXPECT_TRUE(pumpUntil([&] { return screen->findChild<QLabel*>("statusLine")->text() == "Off on this device."; }));
    // Deleted by hand while the window and the container still exist; deleting a child also takes
    // it out of its parent, so window does not delete it again.
    delete page;
}

} // namespace
} // namespace vp::sync::ui
