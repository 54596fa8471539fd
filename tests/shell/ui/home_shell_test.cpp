/*
 * Builds a HomeShell over a registry of screens and checks what it makes of it: navigation for the
 * width, colours for the theme, pages for the user's role, and shortcuts for the page on screen.
 * The registry is filled first and then handed to the shell, which calls the registered makers
 * with a context carrying the user. Time comes from the fixture's clock, so idle locking is tested
 * by advancing it and calling checkAutoLock. Layout changes, deletions and log writes may finish
 * later, so the tests pump events or wait for a condition before they look.
 */
#include "database/settings_store.h"
#include "shell/settings_providers.h"
#include "shell/ui/home_shell.h"
#include "shell/ui/brand_mark.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/setting_writes.h"
#include "support/signed_in_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QShortcut>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <string>
#include <tuple>
#include <vector>

namespace {

using vp::shell::ui::HomeShell;
using vp::test::pumpUntil;

// Holds the registry and the app for each test. The shells are locals of the test bodies, so they
// are destroyed before the registry and container they were given.
class HomeShellTest : public ::testing::Test {
protected:
    // The shell's own tab, and stand-ins for those the features put before More.
    HomeShellTest()
    {
        // Comes first so that the entries added below can name "more" as the tab they go in front
        // of.
        vp::shell::ui::registerShellScreens(screens);
        for (const auto& [id, label, icon] : std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"counter", "Counter", "point_of_sale"},
                 {"orders", "Orders", "local_laundry_service"},
                 {"customers", "Customers", "people"}}) {
            // The label is captured by copy, because the page is made later, when this loop's
            // values are gone.
            screens.addTab({.id = id,
                            .label = label,
                            .icon = icon,
                            .makePage = [label](const vp::shell::ui::ScreenContext&) {
                                return new QLabel(QString::fromStdString(label));
                            },
                            .before = "more"});
        }
    }

    // A failed write ends this helper and marks the test as failed, but the calling test still
    // runs on.
    void setting(const std::string& key, const std::string& value)
    {
        ASSERT_TRUE(vp::test::putSetting(app, key, value));
    }
    // Counts the log rows whose details equal the whole text. COUNT always gives one row, so
    // taking the first is valid even when nothing matches.
    std::int64_t signOuts(const std::string& details)
    {
        return app.query<std::int64_t>([details](vp::sql::Connection& c) {
            return c.query("SELECT COUNT(*) FROM activity_log WHERE action = 'sign_out' AND details = ?", {details})[0]
                .integer(0);
        });
    }

    vp::shell::ui::ScreenRegistry screens;
    vp::test::AppFixture app;
};

TEST_F(HomeShellTest, NavigationByWidth)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    HomeShell shell(app.container, ada, screens);
    shell.show();
    struct Case {
        int width;
        std::string kind;
        bool wordMark;
    };
    // The widths sit on both sides of each limit: 839 still has the bar and 840 the rail, 1199 the
    // narrow rail and 1200 the extended one, which alone shows the word.
    for (const auto& c : {Case{839, "bar", false}, Case{840, "rail", false}, Case{1199, "rail", false},
                          Case{1200, "extendedRail", true}}) {
        shell.resize(c.width, 700);
        vp::test::pumpEvents(10);
        EXPECT_EQ(shell.navigationKind(), c.kind) << c.width;
        const bool bar = c.kind == "bar";
        // Waits for the right navigation to be there and also for the other one to be gone, since
        // a replaced widget can outlive the resize for a moment.
        ASSERT_TRUE(pumpUntil([&] {
            return shell.findChild<QWidget*>(bar ? "navigationBar" : "navigationRail") != nullptr &&
                   shell.findChild<QWidget*>(bar ? "navigationRail" : "navigationBar") == nullptr;
        })) << c.width;
        auto* word = shell.findChild<QLabel*>("wordMark");
        EXPECT_EQ(word != nullptr, c.wordMark) << c.width;
    }
}

TEST_F(HomeShellTest, TheRailIsDividedInTheMutedOutlineColourAndItsMarkSitsOverTheIcons)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        vp::kit::applyAppTheme(*qApp, dark);
        // Read after the theme is applied, so the expected colours are those of this pass.
        const auto& colours = vp::kit::currentAppTheme().colors;
        HomeShell shell(app.container, ada, screens);
        shell.show();
        // One width on each side of the 1200 limit: 1000 gives the narrow rail and 1920 the
        // extended one.
        for (int width : {1000, 1920}) {
            SCOPED_TRACE(width);
            shell.resize(width, 700);
            ASSERT_TRUE(pumpUntil([&] {
                auto* rail = shell.findChild<QWidget*>("navigationRail");
                return rail && rail->property("extended").toBool() == (width >= 1200);
            }));
            vp::test::pumpEvents(10);
            auto* divider = shell.findChild<QWidget*>("railDivider");
            ASSERT_NE(divider, nullptr);
            const QImage img = shell.grab().toImage();
            // The divider's geometry is relative to its parent while the image starts at the
            // shell's corner, so the two agree only as long as that parent shares the shell's
            // origin.
            const QColor line = img.pixelColor(divider->geometry().center());
            EXPECT_EQ(line.name().toStdString(), colours.outlineVariant.name().toStdString()) << "not the text colour";

            auto* rail = shell.findChild<QWidget*>("navigationRail");
            auto* mark = rail->findChild<vp::shell::ui::BrandMark*>();
            auto* tab = rail->findChild<QWidget*>("tab_Counter");
            ASSERT_NE(mark, nullptr);
            ASSERT_NE(tab, nullptr);
            // In the extended rail the mark may start at most 8 pixels to the right of the tab's
            // left edge. In the narrow rail the two centres may differ by one pixel, which leaves
            // room for rounding of odd widths.
            if (width >= 1200)
                EXPECT_LE(mark->geometry().left(), tab->geometry().left() + 8) << "it starts the row with the word";
            else
                EXPECT_LE(std::abs(mark->geometry().center().x() - tab->geometry().center().x()), 1)
                    << "centred over the icons";
        }
    }
    // The theme belongs to the whole application, so it is put back to light for the tests that
    // run after this one.
    vp::kit::applyAppTheme(*qApp, false);
}

// The rail's background, its divider and the chosen tab's wash are style sheets, which no
// palette reaches: a shell made in one theme must take the other's colours at a switch, and back.
TEST_F(HomeShellTest, TheRailFollowsASwitchBetweenLightAndDark)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    vp::kit::applyAppTheme(*qApp, false);
    HomeShell shell(app.container, ada, screens);
    shell.show();
    shell.resize(1000, 700);
    ASSERT_TRUE(pumpUntil([&] { return shell.findChild<QWidget*>("railDivider") != nullptr; }));
    // The shell is made in light, so these steps switch it to dark, back to light and to dark
    // again, with the same widgets expected to follow each time.
    for (bool dark : {true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        vp::kit::applyAppTheme(*qApp, dark);
        vp::test::pumpEvents(10);
        const auto& colours = vp::kit::currentAppTheme().colors;
        const QImage img = shell.grab().toImage();
        auto* divider = shell.findChild<QWidget*>("railDivider");
        auto* rail = shell.findChild<QWidget*>("navigationRail");
        auto* tab = rail->findChild<QToolButton*>("tab_Counter");
        ASSERT_NE(tab, nullptr);
        // The wash sampled further down is that of a chosen tab, so the test stops here if the
        // first tab is not the chosen one.
        ASSERT_TRUE(tab->isChecked());
        EXPECT_EQ(img.pixelColor(divider->geometry().center()).name().toStdString(),
                  colours.outlineVariant.name().toStdString());
        // The rail's own background, below the last tab.
        const QPoint railFloor = rail->mapTo(&shell, QPoint(rail->width() / 2, rail->height() - 4));
        EXPECT_EQ(img.pixelColor(railFloor).name().toStdString(), colours.surfaceContainer.name().toStdString());
        // The chosen tab's wash, just inside its rounded corner.
        const QPoint wash = tab->mapTo(&shell, QPoint(tab->width() / 2, 2));
        EXPECT_EQ(img.pixelColor(wash).name().toStdString(), colours.secondaryContainer.name().toStdString());
    }
    vp::kit::applyAppTheme(*qApp, false);
}

TEST_F(HomeShellTest, ANewFingerprintRebuildsThePagesAndKeepsTheTab)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    HomeShell shell(app.container, ada, screens);
    shell.setTabIndex(2);
    // Kept only to compare addresses; the old page is not used after the rebuild, when it may
    // already be deleted.
    QWidget* before = shell.page(2);
    shell.setFingerprint("GHS/GH/null/null");
    EXPECT_EQ(shell.tabIndex(), 2);
    EXPECT_NE(shell.page(2), before);
    QWidget* rebuilt = shell.page(2);
    shell.setFingerprint("GHS/GH/null/null");
    EXPECT_EQ(shell.page(2), rebuilt) << "the same fingerprint keeps the pages";
}

// The limit has to be passed, not just reached: with 2 minutes set, 120,000 ms of idle time keeps
// the user signed in, and 135,000 ms locks.
TEST_F(HomeShellTest, AutoLockAfterTheSetMinutesWithoutAClick)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    setting("auto_lock_minutes", "2");
    // The lock shows as an empty currentUserProvider, so the user must really be signed in first
    // and not only be passed to the shell.
    app.signIn(ada);
    HomeShell shell(app.container, ada, screens);

    app.clock.advance(2 * 60'000);
    shell.checkAutoLock();
    EXPECT_TRUE(app.container.read(vp::shell::currentUserProvider)->state().has_value()) << "exactly 2 minutes";

    app.clock.advance(15'000);
    shell.checkAutoLock();
    EXPECT_FALSE(app.container.read(vp::shell::currentUserProvider)->state().has_value());
    // The log row can arrive after the user is cleared, so this waits for it. The text carries the
    // minutes that were set.
    ASSERT_TRUE(pumpUntil([&] { return signOuts("Ada was locked after 2 minutes unused on Windows PC") == 1; }));
}

TEST_F(HomeShellTest, ZeroOrLessNeverLocksAndFaultyValuesMeanTen)
{
    const auto ada = app.addUser("Ada", "owner", "1234");
    struct Case {
        std::string value;
        std::int64_t idleMs;
        bool locks;
    };
    // Zero and below stay unlocked even after ten days. The value "abc" counts as ten minutes:
    // 600,000 ms does not lock, and one more millisecond does.
    const std::vector<Case> cases{
        {"0", 10LL * 24 * 3600 * 1000, false},
        {"-5", 10LL * 24 * 3600 * 1000, false},
        {"abc", 10 * 60'000, false},
        {"abc", 10 * 60'000 + 1, true},
        {"2.5", 10 * 60'000 + 1, true},
    };
    for (const auto& c : cases) {
        setting("auto_lock_minutes", c.value);
        app.signIn(ada);
        // Made anew for each case, after the setting is written and the user signed in, so the
        // idle time starts from here.
        HomeShell shell(app.container, ada, screens);
        app.clock.advance(c.idleMs);
        shell.checkAutoLock();
        EXPECT_EQ(!app.container.read(vp::shell::currentUserProvider)->state().has_value(), c.locks) << c.value;
        // Ends the session also where nothing locked, so the next case starts with a new sign-in.
        vp::test::await(app.container.read(vp::shell::currentUserProvider)->signOut());
    }
    EXPECT_EQ(signOuts("Ada was locked after 0 minutes unused on Windows PC"), 0);
}

// The shell asks the registry which entries the user's role reaches and numbers only those. Pages
// get a selectTab function in their context, with which they can move the shell to another tab by
// its id.
TEST_F(HomeShellTest, PagesComeFromTheRegistryAndCanSelectATabById)
{
    vp::shell::ui::ScreenRegistry own;
    // These two are captured by reference in the page maker, which runs again on a rebuild, so
    // they are declared before the shell and outlive it.
    std::vector<std::string> builtFor;
    std::function<void(const std::string&)> selectTab;
    own.addTab({.id = "counter", .label = "Counter", .makePage = [&](const vp::shell::ui::ScreenContext& c) {
                    builtFor.push_back(c.user.name);
                    selectTab = c.selectTab;
                    return new QLabel("counter page");
                }});
    // Sits between the other two on purpose: it is left out for a cashier, so "orders" gets index
    // 1 and not 2.
    own.addTab({.id = "reports",
                .label = "Reports",
                .lowestRole = vp::shell::ui::LowestRole::manager,
                .makePage = [](const vp::shell::ui::ScreenContext&) { return new QLabel("reports page"); }});
    own.addTab({.id = "orders", .label = "Orders", .makePage = [](const vp::shell::ui::ScreenContext&) {
                    return new QLabel("orders page");
                }});
    const auto ben = app.addUser("Ben", "cashier", "1234");
    HomeShell shell(app.container, ben, own);
    ASSERT_EQ(shell.tabCount(), 2);
    EXPECT_EQ(qobject_cast<QLabel*>(shell.page(1))->text(), "orders page");
    EXPECT_NE(shell.findChild<QToolButton*>("tab_Orders"), nullptr);
    EXPECT_EQ(builtFor, std::vector<std::string>{"Ben"});

    // Filled while the counter page was being made, and still usable from outside the page
    // afterwards.
    ASSERT_TRUE(selectTab);
    selectTab("orders");
    EXPECT_EQ(shell.tabIndex(), 1);
    EXPECT_TRUE(shell.findChild<QToolButton*>("tab_Orders")->isChecked());
    selectTab("reports"); // not offered to a cashier
    EXPECT_EQ(shell.tabIndex(), 1);

    shell.setFingerprint("GHS/GH/null/null");
    EXPECT_EQ(builtFor, (std::vector<std::string>{"Ben", "Ben"})) << "a new fingerprint builds the pages again";
}

TEST_F(HomeShellTest, CompanionsAreMadeOnceForTheSignedInUserAndGoWithTheShell)
{
    vp::shell::ui::ScreenRegistry own;
    own.addTab({.id = "counter", .label = "Counter", .makePage = [](const vp::shell::ui::ScreenContext&) {
                    return new QLabel("counter page");
                }});
    std::vector<std::string> madeFor;
    QPointer<QObject> companion;
    // The shell is the new object's parent, so Qt deletes it together with the shell, and the
    // QPointer then turns null by itself.
    own.addShellCompanion([&](const vp::shell::ui::ScreenContext& c, QWidget* shell) {
        madeFor.push_back(c.user.name);
        companion = new QObject(shell);
    });
    // An empty function is refused at registration, before a shell could try to call it.
    EXPECT_THROW(own.addShellCompanion({}), std::logic_error);
    {
        // Lives only in this inner block, so the check after it sees what remains once the shell
        // is destroyed.
        HomeShell shell(app.container, app.addUser("Ben", "cashier", "1234"), own);
        shell.setFingerprint("GHS/GH/null/null");
        EXPECT_EQ(madeFor, std::vector<std::string>{"Ben"}) << "rebuilding the pages makes no second one";
        EXPECT_FALSE(companion.isNull());
    }
    EXPECT_TRUE(companion.isNull());
}

// With no tabs there is no valid index: asking for 3 leaves the index at 0, and page 0 is a null
// pointer. The wide layout and a rebuild must also cope with that.
TEST_F(HomeShellTest, AnEmptyRegistryGivesAnEmptyFrame)
{
    const vp::shell::ui::ScreenRegistry none;
    const auto ada = app.addUser("Ada", "owner", "1234");
    HomeShell shell(app.container, ada, none);
    EXPECT_EQ(shell.tabCount(), 0);
    shell.setTabIndex(3);
    EXPECT_EQ(shell.tabIndex(), 0);
    shell.resize(1300, 700);
    shell.setFingerprint("GHS/GH/null/null");
    EXPECT_EQ(shell.page(0), nullptr);
}

// The registry's keys: heard on the page on screen, pushed or a tab's, each entry of the keys
// asked in turn until one takes them; not for a role the entry does not reach, not under a
// dialog, not once the lock screen has put the shell away, and gone with the shell.
TEST_F(HomeShellTest, KeysActOnThePageOnScreenAndNeverUnderADialogOrTheLock)
{
    using vp::shell::ui::ScreenContext;
    vp::shell::ui::ScreenRegistry own;
    own.addTab({.id = "counter", .label = "Counter", .makePage = [](const ScreenContext&) {
                    return new QLabel("counter page");
                }});
    std::vector<std::string> calls;
    // Names a page by its label text, so the recorded calls show which page a shortcut was given;
    // a page of another type gives "?".
    const auto name = [](QWidget* page) {
        auto* label = qobject_cast<QLabel*>(page);
        return label ? label->text().toStdString() : std::string("?");
    };
    // The returned bool says whether the key was taken. This entry takes it only on the pushed
    // page, so on the counter page Ctrl+K goes on to the next entry that has it.
    own.addShortcut({.id = "first", .keys = {"Ctrl+K"}, .run = [&](const ScreenContext& c, QWidget* page) {
                         calls.push_back("first on " + name(page) + " for " + c.user.name);
                         return name(page) == "pushed page";
                     }});
    own.addShortcut({.id = "second", .keys = {"Ctrl+J", "Ctrl+K"}, .run = [&](const ScreenContext&, QWidget* page) {
                         calls.push_back("second on " + name(page));
                         return true;
                     }});
    own.addShortcut({.id = "managers",
                     .keys = {"Ctrl+M"},
                     .lowestRole = vp::shell::ui::LowestRole::manager,
                     .run = [&](const ScreenContext&, QWidget*) {
                         calls.push_back("managers");
                         return true;
                     }});
    // Declared after the registry and the list of calls, because the shortcut functions refer to
    // both for as long as the shell lives.
    vp::test::SignedInShell s(app.container, app.addUser("Ben", "cashier", "1234"), own);

    const struct {
        const char* keys;
        std::vector<std::string> calls;
    } onTheTab[] = {
        {"Ctrl+K", {"first on counter page for Ben", "second on counter page"}},
        {"Ctrl+J", {"second on counter page"}},
        {"Ctrl+M", {}},
        {"Ctrl+L", {}},
    };
    for (const auto& c : onTheTab) {
        calls.clear();
        s.press(c.keys);
        EXPECT_EQ(calls, c.calls) << c.keys;
    }

    s.nav->push(new QLabel("pushed page"));
    vp::test::pumpEvents(10);
    calls.clear();
    s.press("Ctrl+K");
    EXPECT_EQ(calls, std::vector<std::string>{"first on pushed page for Ben"}) << "taken by the first entry";

    // A dialog open over the page has the keys.
    auto* dialog = new QDialog(s.nav->current());
    dialog->open();
    // Opening does not wait for the dialog to close, so the test makes sure it is the active modal
    // window before it presses the keys.
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeModalWidget() == dialog; }));
    calls.clear();
    s.press("Ctrl+K");
    s.press("Ctrl+J");
    EXPECT_TRUE(calls.empty()) << calls.front();
    dialog->reject();
    s.nav->pop();
    // Window shortcuts are heard only in the active window, and closing the dialog may leave the
    // test window inactive for a while.
    s.window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &s.window; }));
    s.press("Ctrl+J");
    EXPECT_EQ(calls, std::vector<std::string>{"second on counter page"}) << "heard again once the dialog went";

    // The session gate hides the shell before the lock screen takes its place.
    s.shell->hide();
    calls.clear();
    s.press("Ctrl+K");
    EXPECT_TRUE(calls.empty());

    // Watches the shell without owning it, as replacing the root page is what must delete it.
    const QPointer<HomeShell> shell = s.shell;
    s.nav->replaceRoot(new QLabel("lock screen"));
    // Objects given to deleteLater go when their DeferredDelete event is handled, so those events
    // are sent at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(pumpUntil([&] { return shell.isNull(); }));
    // Activated again so that a silent key shows the shortcut is gone, and not just that the
    // window lacks focus.
    s.window.activateWindow();
    s.press("Ctrl+K");
    EXPECT_TRUE(calls.empty());
    // Silence alone could also come from a shortcut that is merely disabled, so the window is
    // searched for one left behind.
    for (auto* shortcut : s.window.findChildren<QShortcut*>())
        EXPECT_NE(shortcut->key(), QKeySequence("Ctrl+K")) << "the shell's shortcuts went with it";
}

} // namespace
