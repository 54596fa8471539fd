/*
 * Exercises signing in and out against a real database in a temporary directory, with a
 * hand-driven clock. Each test adds a user, calls the notifier, and then compares three traces:
 * the state changes the listener saw, the navigation resets the hook counted, and the rows in the
 * activity log. The order matters on sign-out, where navigation must be reset while the user is
 * still signed in. The last test makes the activity write fail and looks for the failure in the
 * problem log.
 */
#include "database/database_providers.h"
#include "database/tables/activity_log.h"
#include "platform/platform_services.h"
#include "shell/current_user.h"
#include "shell/problem_log.h"
#include "shell/staff.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace vp;
using vp::test::await;
using vp::test::pumpEvents;

class CurrentUser : public ::testing::Test {
protected:
    CurrentUser()
    {
        // The fixture owns the paths and the clock, so these shared pointers get deleters that do
        // nothing. The container is declared after both members and is therefore destroyed before
        // them.
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
        // Besides counting, the hook records whether somebody was still signed in at the moment it
        // ran, which is how the order of steps in signOut becomes visible.
        shell::setResetNavigationHook([this] {
            ++navigationResets;
            signedInWhenReset.push_back(notifier().state().has_value());
        });
        // The subscription must be kept, and as the last member it ends first, before the list its
        // callback writes to.
        changes = container.listen<std::shared_ptr<shell::CurrentUserNotifier>>(
            shell::currentUserProvider, [this](const auto& n) { seen.push_back(n->state() ? n->state()->name : "none"); });
    }
    // The hook is process-wide and captures this, so it must be cleared before the fixture goes
    // away.
    ~CurrentUser() override { shell::setResetNavigationHook({}); }

    shell::CurrentUserNotifier& notifier() { return *container.read(shell::currentUserProvider); }
    db::AppDatabase& db() { return *container.read(db::databaseProvider); }
    // Goes straight to addStaff, which leaves no activity entry, so the counts in the tests cover
    // sign-ins and sign-outs alone.
    db::User addUser(const std::string& name)
    {
        return await(db().run([name](sql::Connection& c) {
            return shell::addStaff(c, name, "pbkdf2-sha256$1$00", "salt", shell::kRoleCashier);
        }));
    }
    // Sorted by rowid, so entries come back in insertion order even when the clock stood still and
    // their times are equal.
    std::vector<db::Activity> entries()
    {
        return await(db().run([](sql::Connection& c) { return c.select<db::Activity>("ORDER BY rowid"); }));
    }

    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    state::Container container;
    int navigationResets = 0;
    std::vector<bool> signedInWhenReset;
    std::vector<std::string> seen;
    state::Subscription changes;
};

TEST_F(CurrentUser, SignInHoldsTheUserRenewsInteractionAndLogsOneEntry)
{
    EXPECT_FALSE(notifier().state().has_value()) << "every start begins locked";
    const auto ada = addUser("Ada");
    // Set to zero so that the renewal by signIn shows; otherwise an old value could pass for a new
    // one.
    shell::setLastInteractionAt(0);
    clock.advance(42'000);

    await(notifier().signIn(ada));
    EXPECT_EQ(notifier().state(), ada);
    EXPECT_EQ(seen, std::vector<std::string>{"Ada"});
    EXPECT_EQ(shell::lastInteractionAt(clock), clock.nowMs());

    const auto log = entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].id.substr(0, 3), "si_");
    EXPECT_EQ(log[0].action, "sign_in");
    EXPECT_EQ(log[0].details, "Ada signed in on Windows PC");
    EXPECT_EQ(log[0].userId, ada.id);
    EXPECT_EQ(log[0].orderId, std::nullopt);
    EXPECT_EQ(log[0].createdAt, sql::DateTime::fromMs(clock.nowMs()));
    EXPECT_EQ(navigationResets, 0);
}

TEST_F(CurrentUser, SetSignedInUserReplacesTheRowWithoutLogging)
{
    const auto ada = addUser("Ada");
    await(notifier().signIn(ada));
    db::User renamed = ada;
    renamed.name = "Ada O.";
    clock.advance(5'000);
    notifier().setSignedInUser(renamed);
    EXPECT_EQ(notifier().state(), renamed);
    EXPECT_EQ(shell::lastInteractionAt(clock), clock.nowMs());
    // Gives a write that was started without being awaited time to land; without this wait an
    // unwanted entry could be missed. The one entry counted is from signIn.
    pumpEvents(50);
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(CurrentUser, SignOutResetsNavigationFirstThenLogsTheVerb)
{
    const auto bola = addUser("Bola");
    struct Case {
        std::optional<std::string> verb;
        const char* details;
    };
    const Case cases[] = {
        {std::nullopt, "Bola locked the app on Windows PC"},
        {std::string("was locked after 5 minutes unused"), "Bola was locked after 5 minutes unused on Windows PC"},
        {std::string("was signed out to join another shop"), "Bola was signed out to join another shop on Windows PC"},
    };
    for (const auto& k : cases) {
        await(notifier().signIn(bola));
        // Without an argument signOut uses its default wording, "locked the app"; a given verb
        // replaces that part of the sentence.
        await(k.verb ? notifier().signOut(*k.verb) : notifier().signOut());
        EXPECT_FALSE(notifier().state().has_value());
        const auto log = entries();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().action, "sign_out");
        EXPECT_EQ(log.back().details, k.details);
        EXPECT_EQ(log.back().userId, bola.id);
        EXPECT_EQ(log.back().id.substr(0, 3), "si_");
    }
    // Three rounds of one sign-in and one sign-out each make six entries.
    EXPECT_EQ(entries().size(), 6u);
    EXPECT_EQ(navigationResets, 3);
    EXPECT_EQ(signedInWhenReset, (std::vector<bool>{true, true, true}))
        << "pages close while the leaving user's screens are still up";
    EXPECT_EQ(seen, (std::vector<std::string>{"Bola", "none", "Bola", "none", "Bola", "none"}));
}

TEST_F(CurrentUser, SignOutWithNobodySignedInLogsNothing)
{
    await(notifier().signOut());
    pumpEvents(50);
    EXPECT_EQ(navigationResets, 1);
    EXPECT_FALSE(notifier().state().has_value());
    EXPECT_TRUE(entries().empty());

    // An empty hook must be accepted, since sign-out can run when no navigator is registered; the
    // count therefore stays at 1.
    shell::setResetNavigationHook({});
    await(notifier().signOut("was locked after 1 minutes unused"));
    EXPECT_EQ(navigationResets, 1) << "no navigator registered: nothing to reset";
    EXPECT_TRUE(entries().empty());
}

TEST_F(CurrentUser, FailedActivityWriteKeepsTheStateAndReachesTheErrorLog)
{
    const auto ada = addUser("Ada");
    // The trigger aborts every insert into activity_log while other tables still work. Being
    // temporary, it belongs to this connection and vanishes with it.
    await(db().run([](sql::Connection& c) {
        c.execute("CREATE TEMP TRIGGER refuse_activity BEFORE INSERT ON activity_log "
                  "BEGIN SELECT RAISE(ABORT, 'activity log refused'); END");
    }));
    shell::openProblemLog(tmp.paths());
    // The path is fetched while the log is open, because the log is reset before the file is read.
    const auto logFile = shell::problemLogPath();

    await(notifier().signIn(ada));
    // The failed write must not undo the sign-in or surface through the awaited call.
    EXPECT_EQ(notifier().state(), ada);
    await(notifier().signOut());
    EXPECT_FALSE(notifier().state().has_value());
    shell::resetProblemLog();

    EXPECT_TRUE(entries().empty());
    ASSERT_TRUE(logFile.has_value());
    std::ifstream in(*logFile);
    std::stringstream text;
    text << in.rdbuf();
    std::size_t count = 0;
    // Steps one character past each match so that the search moves on. Two matches are expected,
    // one from signIn and one from signOut.
    for (std::size_t at = 0; (at = text.str().find("[error] activity log refused", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 2u) << text.str();
}

} // namespace
