/*
 * Tests how the lock screen treats typed PINs: each digit from the fourth starts a check, a failed
 * entry costs one try, and the fifth in a row blocks for 30 seconds. Keys go into a LockModel,
 * which reaches the outside through hooks for checking, signing in, storing and timing;
 * LockHarness fills these with recorders. The later tests connect the storing hook to a database
 * and start a second harness from what the first one left. A model built without a record gathers
 * digits but checks none until restore() supplies one.
 */
#include "shell/lock_model.h"

#include "database/settings_store.h"
#include "database/sync_capture.h"
#include "platform/crypto.h"
#include "shell/staff.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace {

using vp::shell::LockModel;
using vp::shell::LockRecord;

vp::db::User user(const std::string& id, const std::string& name, const std::string& pin)
{
    vp::db::User u;
    u.id = id;
    u.name = name;
    u.role = "cashier";
    u.pinHash = pin; // the fake checker compares with this; real hashes never hold a PIN
    u.active = true;
    return u;
}

using Store = std::function<void(const LockRecord&, const std::vector<std::string>&)>;
using Checker = std::function<bool(const vp::db::User&, const std::string&)>;

// A lock screen with its surroundings replaced by recorders. Checks answer at once unless
// deferred, in which case the test releases them in the order it wants.
class LockHarness {
public:
    // By default the earlier state is known and empty; std::nullopt means it is not known yet, and
    // the model then waits for restore(). Without a checker the PIN is compared with pinHash, and
    // without a store the records go only into the lists below.
    explicit LockHarness(std::vector<vp::db::User> users, bool deferChecks = false,
                         std::optional<LockRecord> restored = LockRecord{}, Store store = {}, Checker checker = {})
        : defer_(deferChecks), store_(std::move(store)), checker_(std::move(checker))
    {
        // The hooks capture this, so the harness has to stay at the address where it was built. A
        // harness that is handed on, as by start() below, therefore lives behind a unique_ptr.
        LockModel::Hooks hooks;
        hooks.checkPin = [this](const vp::db::User& u, const std::string& pin, std::function<void(bool)> done) {
            ++checks;
            // The verdict is settled when the check is asked for; deferring holds back only its
            // delivery.
            const bool matched = checker_ ? checker_(u, pin) : u.pinHash == pin;
            if (defer_)
                deferred.push_back([done, matched] { done(matched); });
            else
                done(matched);
        };
        hooks.signIn = [this](const vp::db::User& u, const std::string& pin) {
            signedIn.push_back(u.name);
            signInPins.push_back(pin);
            events.push_back("signed in " + u.name);
        };
        hooks.persist = [this](const LockRecord& record, const std::vector<std::string>& entries) {
            // A program that was killed writes nothing more.
            if (killed)
                return;
            // Log entries and sign-ins go into one list, so a test can tell that the wrong PINs
            // were written before the sign-in.
            events.insert(events.end(), entries.begin(), entries.end());
            // A call may bring a record without entries, for instance the try kept while digits
            // are still being typed. That shows up here but not in events.
            records.push_back(record);
            if (store_)
                store_(record, entries);
        };
        // No real timer runs. The optional holds the delay asked for and is empty once the timer
        // was cancelled or has fired.
        hooks.startFlushTimer = [this](int ms) { timerMs = ms; };
        hooks.cancelFlushTimer = [this] { timerMs.reset(); };
        model = std::make_unique<LockModel>(std::move(users), clock, hooks, std::move(restored));
    }
    void type(const std::string& digits)
    {
        for (char d : digits)
            model->onPinDigit(d);
    }
    void backspace(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            model->backspace();
    }
    void releaseChecks()
    {
        while (!deferred.empty()) {
            auto f = deferred.front();
            // Taken off the queue before it runs, so a check started by the answer joins the end
            // and is released by the same loop.
            deferred.pop_front();
            f();
        }
    }
    // Lets the flush timer fire as the UI's timer would.
    void fireTimer()
    {
        ASSERT_TRUE(timerMs.has_value());
        // Cleared before the flush, as a timer that has fired no longer runs; one started during
        // the flush would still be seen.
        timerMs.reset();
        model->flushWrongPins();
    }
    // Ends the program without the chance to write anything more.
    void kill()
    {
        // Must come before the reset: the model's destructor stores pending wrong PINs, and the
        // persist hook drops that write only if the flag is already set.
        killed = true;
        model.reset();
    }
    // True when a digit is not taken and the wait message is shown. This is more than a question:
    // it really types a 1, which stays in the PIN if the model is not blocked.
    bool refusesDigits()
    {
        const std::string before = model->pin();
        model->onPinDigit('1');
        return model->pin() == before && model->message().value_or("").starts_with("Too many wrong PINs. Wait ");
    }

    // Starts at a fixed time and moves only when a test moves it, so the waits come out exact.
    vp::ManualClock clock{1'700'000'000'000};
    std::vector<std::string> events;
    std::vector<std::string> signedIn;
    std::vector<std::string> signInPins;
    std::vector<LockRecord> records;
    std::optional<int> timerMs;
    std::deque<std::function<void()>> deferred;
    int checks = 0;
    bool killed = false;
    bool defer_;
    Store store_;
    Checker checker_;
    // Last, so it goes first: leaving the screen still writes into the recorders.
    std::unique_ptr<LockModel> model;
};

// The PINs have four and six digits on purpose: one is complete at the first check, the other not
// before the last possible one.
const auto ada = user("u1", "Ada", "1234");
const auto ben = user("u2", "Ben", "567890");

TEST(LockModel, CorrectPinSignsInAtTheDigitThatCompletesIt)
{
    struct Case {
        vp::db::User who;
        std::string typed;
        std::size_t signedAfter;
    };
    for (const auto& c : {Case{ada, "1234", 4}, Case{ben, "567890", 6}}) {
        LockHarness h({ada, ben});
        h.model->selectUser(c.who);
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            // Checked before each digit, so a sign-in on a partial PIN is caught at the digit that
            // caused it.
            EXPECT_TRUE(h.signedIn.empty()) << c.who.name << " after " << i << " digits";
            h.model->onPinDigit(c.typed[i]);
        }
        EXPECT_EQ(h.signedIn, std::vector<std::string>{c.who.name});
        EXPECT_EQ(h.signInPins, std::vector<std::string>{c.typed}) << "the PIN goes along to the sign-in";
        // Checks begin at the fourth digit: 4 - 3 is one for Ada, and 6 - 3 is three for Ben,
        // namely 5678, 56789 and 567890.
        EXPECT_EQ(h.checks, static_cast<int>(c.signedAfter) - 3) << "one check per digit from the fourth";
        // The first digits of a right PIN did not match on their own, and are no wrong try.
        EXPECT_EQ(h.events, std::vector<std::string>{"signed in " + c.who.name});
        // Ben's first four and five digits were kept as a try while he typed, and let go.
        const LockRecord kept = h.records.empty() ? LockRecord{} : h.records.back();
        // Whether or not something was stored on the way, no count, block or pending entry may
        // remain after a sign-in.
        EXPECT_EQ(kept, LockRecord{});
    }
}

TEST(LockModel, SixDigitsWithoutAMatchCountOneWrongPinAndASeventhIsNeverTaken)
{
    LockHarness h({ada, ben});
    h.model->selectUser(ada);
    // 9999, 99999 and 999999 are each checked and fail. The sixth digit ends the entry by itself,
    // without Enter.
    h.type("999999");
    EXPECT_EQ(h.model->message(), "Wrong PIN, try again");
    EXPECT_EQ(h.model->wrongTries(), 1);
    EXPECT_EQ(h.model->pin(), "");
    // Counted but not yet written to the log; the entry waits for the flush timer so that further
    // tries can join it.
    EXPECT_EQ(h.model->pendingWrongPins(), 1);
    h.type("9");
    EXPECT_EQ(h.model->pin(), "9") << "the next digit starts a new PIN";
    EXPECT_EQ(h.model->wrongTries(), 1);
}

TEST(LockModel, EnterCountsOnlyFromFourDigits)
{
    LockHarness h({ada, ben});
    h.model->selectUser(ada);
    h.type("999");
    // Enter is taken, hence true, but three digits were never checked, so no try is spent and they
    // stay on the pad.
    EXPECT_TRUE(h.model->onKey(LockModel::Key::Enter));
    EXPECT_EQ(h.model->wrongTries(), 0);
    EXPECT_EQ(h.model->pin(), "999");
    h.type("9");
    EXPECT_TRUE(h.model->onKey(LockModel::Key::Enter));
    EXPECT_EQ(h.model->wrongTries(), 1);
    EXPECT_EQ(h.model->pin(), "");
}

// Every way an entry of checked PINs can end costs one wrong try, and the fifth in a row blocks
// as Enter does. Each case is one try, made five times over.
TEST(LockModel, AbandonedChecksCountAndBlockAtTheFifth)
{
    struct Case {
        const char* what;
        bool deferChecks;
        std::function<void(LockHarness&, int round)> oneTry;
    };
    const std::vector<Case> cases{
        {"four digits, then Backspace", false,
         [](LockHarness& h, int) {
             h.type("0000");
             h.backspace();
         }},
        {"five digits, then Backspace to nothing", false,
         [](LockHarness& h, int) {
             h.type("00000");
             h.backspace(5);
         }},
        {"another last digit each time", false,
         [](LockHarness& h, int round) {
             // Only the first round types 000, and each Backspace leaves it standing. The PINs
             // checked are thus 0000, 0001, 0002 and so on, the way someone would run through the
             // last digit without ever pressing Enter.
             if (round == 0)
                 h.type("000");
             h.type(std::to_string(round));
             h.backspace();
         }},
        {"four digits, then the back arrow", false,
         [](LockHarness& h, int) {
             h.type("0000");
             h.model->back();
             h.model->selectUser(ada);
         }},
        {"five digits, then Escape", false,
         [](LockHarness& h, int) {
             h.type("00000");
             h.model->onKey(LockModel::Key::Escape);
             h.model->selectUser(ada);
         }},
        {"Backspace before the check answers", true,
         [](LockHarness& h, int) {
             h.type("0000");
             h.backspace();
             // The verdict arrives for a PIN that is no longer on the pad. It still counts, or a
             // quick Backspace would make each guess free.
             h.releaseChecks();
             // Clears the remaining 000, which is too short to have been checked, so the next
             // round starts empty.
             h.backspace(3);
         }},
        {"Enter, then Backspace before the check answers", true,
         [](LockHarness& h, int) {
             h.type("0000");
             h.model->onKey(LockModel::Key::Enter);
             // After Enter the pad is locked until the verdict, so this erases nothing. The wrong
             // verdict then empties the pad, and the round needs no clearing of its own.
             h.backspace();
             h.releaseChecks();
         }},
        {"the back arrow before the checks of five digits answer", true,
         [](LockHarness& h, int) {
             h.type("00000");
             h.model->back();
             // The checks of 0000 and 00000 both answer after the screen went back to the tiles.
             // Together they are one try.
             h.releaseChecks();
             h.model->selectUser(ada);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LockHarness h({ada, ben}, c.deferChecks);
        h.model->selectUser(ada);
        for (int round = 0; round < 4; ++round) {
            c.oneTry(h, round);
            // Checked after each round, so a way of ending an entry that costs nothing, or two
            // tries, is caught where it happens.
            EXPECT_EQ(h.model->wrongTries(), round + 1);
        }
        EXPECT_FALSE(h.model->blocked());
        c.oneTry(h, 4);
        EXPECT_TRUE(h.model->blocked());
        EXPECT_TRUE(h.refusesDigits());
        EXPECT_TRUE(h.signedIn.empty());
        // However the entries were batched (Escape writes at once), they add up to the five
        // wrong PINs and the last one tells of the block.
        int logged = 0;
        for (const auto& e : h.events)
            logged += std::stoi(e);
        EXPECT_EQ(logged, 5);
        // Asserted because back() on an empty vector is undefined.
        ASSERT_FALSE(h.events.empty());
        EXPECT_TRUE(h.events.back().ends_with("for Ada's account on Windows PC: blocked for 30 seconds"))
            << h.events.back();
    }
}

TEST(LockModel, ThePinsOfOneEntryAreOneTry)
{
    // 1234, 12345 and 123456 are one PIN typed out: one try, as the sixth digit ends it.
    LockHarness six({ada, ben});
    six.model->selectUser(ben);
    six.type("123456");
    EXPECT_EQ(six.model->wrongTries(), 1);
    // One check each at four, five and six digits, yet the three failures add up to a single try.
    EXPECT_EQ(six.checks, 3);

    // Erasing the fifth digit gives up 12345 (one try); 1234 was part of it and is not counted
    // again when the entry goes on to 12346 and ends with Enter.
    LockHarness corrected({ada, ben});
    corrected.model->selectUser(ben);
    corrected.type("12345");
    corrected.backspace();
    // The Backspace itself gives up the checked PIN, so the try is counted before any Enter.
    EXPECT_EQ(corrected.model->wrongTries(), 1);
    EXPECT_EQ(corrected.model->message(), "Wrong PIN, try again");
    EXPECT_EQ(corrected.model->pin(), "1234") << "the digits before stay for the correction";
    corrected.type("6");
    corrected.model->onKey(LockModel::Key::Enter);
    // 12346 is a new PIN, checked after 12345 had been counted, and so costs a second try.
    EXPECT_EQ(corrected.model->wrongTries(), 2);
    EXPECT_EQ(corrected.model->pin(), "");

    // Erasing back into a PIN already counted and sending it costs nothing more.
    LockHarness resent({ada, ben});
    resent.model->selectUser(ben);
    resent.type("12345");
    resent.backspace();
    resent.model->onKey(LockModel::Key::Enter);
    EXPECT_EQ(resent.model->wrongTries(), 1);
    EXPECT_EQ(resent.model->message(), "Wrong PIN, try again");
    EXPECT_EQ(resent.model->pin(), "");

    // A right PIN after a mistyped fifth digit signs in; only the mistyped PIN was a try.
    LockHarness mistyped({ada, ben});
    mistyped.model->selectUser(ben);
    // 5678 and 56781 are both checked and fail. Erasing the 1 counts the try, and 90 then
    // completes 567890.
    mistyped.type("56781");
    mistyped.backspace();
    mistyped.type("90");
    EXPECT_EQ(mistyped.signedIn, std::vector<std::string>{"Ben"});
    // The pending try and the sign-in share one log line, and that line is written before the
    // sign-in hook is called.
    EXPECT_EQ(mistyped.events, (std::vector<std::string>{"1 wrong PIN for Ben's account on Windows PC, then signed in",
                                                         "signed in Ben"}));
}

TEST(LockModel, FifthWrongPinBlocksAcrossAccountsAndEachEntryNamesOneAccount)
{
    LockHarness h({ada, ben});
    h.model->selectUser(ada);
    for (int i = 0; i < 4; ++i) {
        h.type("0000");
        // Ends the entry as OK does. The name does not decide the verdict: with a right PIN whose
        // check is still running, this call costs no try.
        h.model->onWrongPin();
    }
    // Four tries and still nothing in the log, because tries on one account are gathered into one
    // line.
    EXPECT_TRUE(h.events.empty());
    h.model->back();
    h.model->selectUser(ben);
    h.type("0000");
    h.model->onWrongPin();
    // The count runs on across accounts, 4 + 1 = 5, but a log line names one account. So there are
    // two lines, and only the one for the fifth try tells of the block.
    EXPECT_EQ(h.events, (std::vector<std::string>{
                            "4 wrong PINs for Ada's account on Windows PC",
                            "1 wrong PIN for Ben's account on Windows PC: blocked for 30 seconds",
                        }));
    EXPECT_EQ(h.model->message(), "Too many wrong PINs. Wait 30 seconds");

    // 17.6 s into the block, 12.4 s remain: the wait text rounds down and adds one.
    h.clock.advance(17'600);
    // 12,400 ms divided by 1000 is 12, plus one gives 13. The added second means the text never
    // tells the user to wait 0s while the block still runs.
    h.type("5");
    EXPECT_EQ(h.model->message(), "Too many wrong PINs. Wait 13s");
    EXPECT_EQ(h.model->pin(), "");

    // After the block the count has restarted.
    h.clock.advance(12'400);
    // 17,600 and 12,400 ms make exactly 30 seconds, so the block is already over at its end time
    // and not a millisecond later.
    h.type("0000");
    h.model->onWrongPin();
    EXPECT_EQ(h.model->message(), "Wrong PIN, try again");
}

TEST(LockModel, WrongPinsAreWrittenTogetherWhenTheTimerFiresOrTheRightPinFollows)
{
    {
        LockHarness h({ada, ben});
        h.model->selectUser(ada);
        h.type("0000");
        h.model->onWrongPin();
        h.type("1111");
        h.model->onWrongPin();
        // The second wrong PIN leaves the timer running, so both can be written in one go.
        EXPECT_EQ(h.timerMs, LockModel::kFlushDelayMs);
        h.fireTimer();
        EXPECT_EQ(h.events, std::vector<std::string>{"2 wrong PINs for Ada's account on Windows PC"});
    }
    {
        LockHarness h({ada, ben});
        h.model->selectUser(ada);
        h.type("0000");
        h.model->onWrongPin();
        h.type("1111");
        h.model->onWrongPin();
        h.type("1234");
        EXPECT_EQ(h.events, (std::vector<std::string>{"2 wrong PINs for Ada's account on Windows PC, then signed in",
                                                      "signed in Ada"}));
        // The sign-in has written what was pending, so the timer is cancelled as well.
        EXPECT_FALSE(h.timerMs.has_value());
    }
}

TEST(LockModel, KeysAndTheSingleUser)
{
    LockHarness single({ada});
    ASSERT_TRUE(single.model->selectedUser().has_value()) << "a single user gets the PIN pad at once";
    // With one user there is no choice of tiles to go back to, so Escape is not taken and the PIN
    // pad stays. The back arrow is treated differently, as the next lines show.
    EXPECT_FALSE(single.model->onKey(LockModel::Key::Escape));
    EXPECT_TRUE(single.model->selectedUser().has_value());
    single.model->back();
    EXPECT_FALSE(single.model->selectedUser().has_value()) << "the back arrow still shows the tile";

    LockHarness two({ada, ben});
    EXPECT_FALSE(two.model->selectedUser().has_value());
    EXPECT_FALSE(two.model->onKey(LockModel::Key::Digit, '1')) << "no keys before a tile is chosen";
    two.model->selectUser(ada);
    EXPECT_TRUE(two.model->onKey(LockModel::Key::Digit, '7'));
    EXPECT_TRUE(two.model->onKey(LockModel::Key::Backspace));
    EXPECT_EQ(two.model->pin(), "");
    EXPECT_EQ(two.model->wrongTries(), 0) << "digits never checked are no try";
    // False says that the key was not used.
    EXPECT_FALSE(two.model->onKey(LockModel::Key::Other));
    two.type("0000");
    two.model->onWrongPin();
    EXPECT_TRUE(two.model->onKey(LockModel::Key::Escape));
    EXPECT_FALSE(two.model->selectedUser().has_value());
    EXPECT_EQ(two.events, std::vector<std::string>{"1 wrong PIN for Ada's account on Windows PC"})
        << "Escape writes pending wrong PINs";
}

TEST(LockModel, SlowChecksNeverLoseARightPinNorCountItWrong)
{
    // OK pressed while the check of a right PIN is still running: the PIN signs in.
    LockHarness h({ada, ben}, /*deferChecks=*/true);
    h.model->selectUser(ada);
    h.type("1234");
    h.model->onWrongPin();
    EXPECT_EQ(h.model->wrongTries(), 0);
    EXPECT_FALSE(h.model->okEnabled()) << "the PIN sent is being checked";
    h.backspace();
    // The Backspace came after OK, so it must not change the PIN whose verdict is awaited;
    // otherwise a right PIN could be lost.
    EXPECT_EQ(h.model->pin(), "1234") << "keys wait for the verdict on the PIN sent";
    h.releaseChecks();
    EXPECT_EQ(h.signedIn, std::vector<std::string>{"Ada"});
    EXPECT_EQ(h.model->wrongTries(), 0);

    // Six digits typed faster than the checks: the early match still wins.
    LockHarness fast({ada, ben}, true);
    fast.model->selectUser(ada);
    // The checks of 1234, 12349 and 123499 are now all waiting. They are released in the order
    // asked for, so the match arrives first although two more digits follow it on the pad.
    fast.type("123499");
    fast.releaseChecks();
    EXPECT_EQ(fast.signedIn, std::vector<std::string>{"Ada"});

    // A result about digits since erased does not sign in, and a right PIN is no wrong try.
    LockHarness erased({ada, ben}, true);
    erased.model->selectUser(ada);
    erased.type("1234");
    // Unlike the first case, nothing was sent with OK, so this Backspace does take a digit away.
    erased.backspace();
    erased.releaseChecks();
    EXPECT_TRUE(erased.signedIn.empty());
    EXPECT_EQ(erased.model->wrongTries(), 0);

    // A wrong six-digit PIN is counted once all its checks have answered.
    LockHarness wrong({ada, ben}, true);
    wrong.model->selectUser(ada);
    wrong.type("999999");
    // The entry is full, but three verdicts are open and any of them could be a match, so nothing
    // may be counted yet.
    EXPECT_EQ(wrong.model->wrongTries(), 0);
    wrong.releaseChecks();
    EXPECT_EQ(wrong.model->wrongTries(), 1);
}

TEST(LockModel, LeavingTheScreenWritesPendingWrongPins)
{
    struct Case {
        const char* what;
        std::function<void(LockHarness&)> before;
        std::string entry;
    };
    const std::vector<Case> cases{
        {"a counted wrong PIN",
         [](LockHarness& h) {
             h.type("0000");
             h.model->onWrongPin();
         },
         "1 wrong PIN for Ben's account on Windows PC"},
        {"a checked PIN still on the screen", [](LockHarness& h) { h.type("00000"); },
         "1 wrong PIN for Ben's account on Windows PC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> events;
        std::vector<LockRecord> records;
        {
            LockHarness h({ada, ben});
            h.model->selectUser(ben);
            c.before(h);
            // Destroys the model while the harness still lives, so that what the destructor stores
            // reaches the recorders and can be copied out.
            h.model.reset();
            events = h.events;
            records = h.records;
        }
        EXPECT_EQ(events, std::vector<std::string>{c.entry});
        ASSERT_FALSE(records.empty());
        EXPECT_TRUE(records.back().pending.empty()) << "written, so no longer pending";
        // Writing the log line empties the pending list but keeps the count: closing and reopening
        // the program must not win back a try.
        EXPECT_EQ(records.back().wrongTries, 1);
    }
}

TEST(LockModel, KeysWaitForTheRecordKeptFromBefore)
{
    // With a single user the PIN pad is open at once, so digits can be typed without choosing a
    // tile.
    LockHarness h({ada}, false, std::nullopt);
    h.type("0000");
    h.model->onWrongPin();
    EXPECT_EQ(h.checks, 0) << "no PIN is tried before an earlier block is known";
    EXPECT_EQ(h.model->pin(), "0000") << "the digits are gathered meanwhile";
    EXPECT_FALSE(h.model->okEnabled()) << "Enter was taken and waits for the check";
    EXPECT_TRUE(h.records.empty());

    LockRecord kept;
    kept.wrongTries = 3;
    // The pending tries, 2 + 1, are the same three that wrongTries counts. The count is for
    // blocking, the list for the log lines still to be written.
    kept.pending = {{"u2", "Ben", 2}, {"u1", "Ada", 1}};
    h.model->restore(kept);
    EXPECT_EQ(h.checks, 1) << "the PIN that waited is checked";
    // Three tries from the record and the waiting 0000, which proves wrong, make four.
    EXPECT_EQ(h.model->wrongTries(), 4);
    EXPECT_EQ(h.events, (std::vector<std::string>{"2 wrong PINs for Ben's account on Windows PC",
                                                  "1 wrong PIN for Ada's account on Windows PC"}))
        << "what an earlier run left pending is written at once";
    h.type("0000");
    h.model->onWrongPin();
    EXPECT_TRUE(h.model->blocked()) << "the count went on from the earlier run";

    // A right PIN typed meanwhile signs in once the record is known.
    LockHarness early({ada}, false, std::nullopt);
    early.type("1234");
    EXPECT_TRUE(early.signedIn.empty());
    early.model->restore(LockRecord{});
    EXPECT_EQ(early.signedIn, std::vector<std::string>{"Ada"});

    // A record that says blocked refuses the digits that waited for it.
    LockHarness later({ada}, false, std::nullopt);
    later.type("1234");
    LockRecord blocked;
    // Ten seconds are left, which the wait text shows as 10 + 1 = 11s.
    blocked.blockedUntilMs = later.clock.nowMs() + 10'000;
    later.model->restore(blocked);
    // The waiting digits are dropped unchecked. Even a right PIN must not get past a block by
    // being typed before the record is known.
    EXPECT_EQ(later.checks, 0);
    EXPECT_TRUE(later.signedIn.empty());
    EXPECT_EQ(later.model->pin(), "");
    EXPECT_EQ(later.model->message(), "Too many wrong PINs. Wait 11s");

    // A block that lies far ahead (a clock set back) lasts at most its own length.
    LockHarness farAhead({ada}, false, std::nullopt);
    LockRecord stretched;
    // A whole day ahead, far more than any block started by the model itself.
    stretched.blockedUntilMs = farAhead.clock.nowMs() + 86'400'000;
    farAhead.model->restore(stretched);
    EXPECT_TRUE(farAhead.model->blocked());
    // One block length later the screen is open again, though the stored end still lies almost a
    // day off.
    farAhead.clock.advance(LockModel::kBlockMs);
    EXPECT_FALSE(farAhead.model->blocked());
}

// The record on a real database, written and read the way the lock screen does.
class LockRecordKept : public ::testing::Test {
protected:
    std::optional<LockRecord> stored()
    {
        return app.query<LockRecord>([](vp::sql::Connection& c) { return vp::shell::readLockRecord(c); });
    }
    Store storeInDatabase()
    {
        return [this](const LockRecord& record, const std::vector<std::string>& entries) {
            // The record and its log entries are handed over in one call, so the stored pending
            // list and the log change together.
            app.query<int>([&](vp::sql::Connection& c) {
                vp::shell::storeLockRecord(c, record, entries);
                return 0;
            });
        };
    }
    // A lock screen of a new run of the program over the same database.
    std::unique_ptr<LockHarness> start(std::vector<vp::db::User> users = {ada, ben})
    {
        // Built without a record, as at a program start, when the stored state has yet to be read.
        auto h = std::make_unique<LockHarness>(std::move(users), false, std::nullopt, storeInDatabase());
        // The clock is set before restore(), which compares the stored end of a block with the
        // present.
        h->clock.set(clockMs);
        // This can already write to the log: tries that the last run left pending are logged here.
        h->model->restore(*stored());
        return h;
    }
    std::vector<std::string> logged()
    {
        return app.query<std::vector<std::string>>([](vp::sql::Connection& c) {
            std::vector<std::string> out;
            // The rowid order gives the entries in the order they were written.
            for (const auto& row : c.query("SELECT details FROM activity_log WHERE action = 'wrong_pin' ORDER BY rowid"))
                out.push_back(row.text(0));
            return out;
        });
    }
    // Makes that many failed entries with a PIN neither user has. With two users on the screen one
    // must have been selected first, as keys are not taken before that.
    static void wrong(LockHarness& h, int times)
    {
        for (int i = 0; i < times; ++i) {
            h.type("0000");
            h.model->onWrongPin();
        }
    }

    vp::test::AppFixture app;
    // The time at which the next start() begins. Each harness has a clock of its own, so a test
    // moves this value to let time pass between two runs.
    std::int64_t clockMs = 1'700'000'000'000;
};

TEST_F(LockRecordKept, TheCountAndThePendingEntrySurviveAKill)
{
    auto first = start();
    first->model->selectUser(ada);
    wrong(*first, 3);
    first->kill();
    // The flush timer never fired and the kill stopped the last write, so the three tries exist
    // only in the stored record.
    EXPECT_TRUE(logged().empty());

    auto second = start();
    // Nothing was typed in the second run yet: restoring the record was enough to write the line.
    EXPECT_EQ(logged(), std::vector<std::string>{"3 wrong PINs for Ada's account on Windows PC"});
    second->model->selectUser(ada);
    wrong(*second, 1);
    EXPECT_FALSE(second->model->blocked());
    wrong(*second, 1);
    EXPECT_TRUE(second->model->blocked()) << "the fifth in a row across the two runs blocks";
    // The second line says 2, not 5, because the first three were logged already; the block still
    // follows from 3 + 2.
    EXPECT_EQ(logged(), (std::vector<std::string>{"3 wrong PINs for Ada's account on Windows PC",
                                                  "2 wrong PINs for Ada's account on Windows PC: blocked for 30 seconds"}));
}

TEST_F(LockRecordKept, ABlockSurvivesAKillAndEndsByTime)
{
    auto first = start();
    first->model->selectUser(ada);
    wrong(*first, 5);
    ASSERT_TRUE(first->model->blocked());
    // Ten seconds of the block pass between the runs. The second run starts with 20 left, shown as
    // 21s.
    clockMs += 10'000;
    first->kill();

    auto second = start();
    second->model->selectUser(ada);
    EXPECT_TRUE(second->refusesDigits());
    EXPECT_EQ(second->model->message(), "Too many wrong PINs. Wait 21s") << "20 s of the block are left";
    second->clock.advance(20'000);
    second->type("1234");
    EXPECT_EQ(second->signedIn, std::vector<std::string>{"Ada"});
    // Just one line for the block: the second run restores it without logging it again.
    EXPECT_EQ(logged(), std::vector<std::string>{"5 wrong PINs for Ada's account on Windows PC: blocked for 30 seconds"});
}

TEST_F(LockRecordKept, AWrongPinOfAnEntryCutOffByAKillStillCounts)
{
    auto first = start();
    first->model->selectUser(ada);
    wrong(*first, 4);
    first->type("00000"); // checked and wrong, the entry not yet ended
    first->kill();

    auto second = start();
    second->model->selectUser(ada);
    // Four finished tries and the one stored while its digits were still on the pad make five.
    // Without that early store, killing the program before the entry ends would make each guess
    // free.
    EXPECT_TRUE(second->refusesDigits()) << "the cut-off PIN was the fifth";
    // The first run had all five tries still pending, so the one line comes from the second run.
    EXPECT_EQ(logged(), std::vector<std::string>{"5 wrong PINs for Ada's account on Windows PC: blocked for 30 seconds"});
}

TEST_F(LockRecordKept, AClosedScreenWritesOnceAndASignInEndsTheRow)
{
    auto first = start();
    first->model->selectUser(ben);
    wrong(*first, 2);
    first->model.reset(); // an orderly end: the entry is written as the screen goes
    EXPECT_EQ(logged(), std::vector<std::string>{"2 wrong PINs for Ben's account on Windows PC"});

    auto second = start();
    EXPECT_EQ(logged().size(), 1u) << "nothing is written twice";
    second->model->selectUser(ben);
    // The count outlives the orderly end, although its log line is already written.
    EXPECT_EQ(second->model->wrongTries(), 2);
    // 2 + 2 is four, one short of a block, so the right PIN can still be typed.
    wrong(*second, 2);
    second->type("567890");
    ASSERT_EQ(second->signedIn, std::vector<std::string>{"Ben"});
    // The sign-in clears the stored record too; otherwise the next run would carry on from four.
    EXPECT_EQ(stored(), LockRecord{});

    auto third = start();
    third->model->selectUser(ben);
    // Had the old count stayed, the first of these would have been the fifth try and blocked.
    wrong(*third, 4);
    EXPECT_FALSE(third->model->blocked()) << "a sign-in started the count afresh";
}

TEST_F(LockRecordKept, StoredValuesAreReadTolerantlyAndNeverSynced)
{
    for (const char* key : {vp::shell::kPinWrongCountKey, vp::shell::kPinBlockedUntilKey, vp::shell::kPinWrongPendingKey}) {
        const auto& synced = vp::db::syncedSettingKeys();
        // With one of these keys on the synced list, a block or count on one device would reach
        // the others.
        EXPECT_EQ(std::find(synced.begin(), synced.end(), key), synced.end()) << key << " belongs to the device";
    }
    struct Case {
        const char* what;
        vp::db::SettingsMap stored;
        LockRecord expected;
    };
    // Unreadable text is treated as nothing stored, so it cannot keep anyone from the lock screen.
    // A faulty pending element is dropped by itself: of the four in the last row, the bare number,
    // the one without a count and the one with count 0 go, and Ben stays. The negative count
    // becomes 0.
    const std::vector<Case> cases{
        {"nothing stored", {}, {}},
        {"all three",
         {{"pin_wrong_count", "3"}, {"pin_blocked_until", "1700000030000"},
          {"pin_wrong_pending", R"([{"user":"u1","name":"Ada","count":2}])"}},
         {3, 1'700'000'030'000, {{"u1", "Ada", 2}}}},
        {"faulty texts",
         {{"pin_wrong_count", "three"}, {"pin_blocked_until", "soon"}, {"pin_wrong_pending", "[{"}},
         {}},
        {"a negative count and faulty elements among good ones",
         {{"pin_wrong_count", "-2"},
          {"pin_wrong_pending", R"([1,{"user":"u1","name":"Ada"},{"user":"u2","name":"Ben","count":1},)"
                                R"({"user":"u3","name":"Cy","count":0}])"}},
         {0, std::nullopt, {{"u2", "Ben", 1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app.query<int>([&](vp::sql::Connection& conn) {
            // Removes what the row before stored, as a row sets only some of the keys. The
            // underscore is escaped because LIKE would otherwise let it match any character.
            conn.execute("DELETE FROM settings WHERE key LIKE 'pin\\_%' ESCAPE '\\'");
            for (const auto& [key, value] : c.stored)
                vp::db::writeSetting(conn, key, value);
            return 0;
        });
        EXPECT_EQ(stored(), c.expected);
    }

    // What is stored reads back as it was.
    LockRecord record{4, 1'700'000'099'000, {{"u2", "Ben", 3}, {"u1", "Ada \"A\" Obi", 1}}};
    // The name holds quotation marks, which must be escaped in the JSON text of the pending list,
    // and the two elements must keep their order.
    storeInDatabase()(record, {});
    EXPECT_EQ(stored(), record);
}

TEST_F(LockRecordKept, ALegacyPinSignsInOnceAndIsThenStoredAsPbkdf2)
{
    // Only the salt is used; the hash is made below in the older form, the SHA-256 of salt, colon
    // and PIN.
    const std::string salt = vp::shell::makePinCredentials("2468").salt;
    const auto olga = app.query<vp::db::User>([&](vp::sql::Connection& c) {
        return vp::shell::addStaff(c, "Olga", vp::crypto::sha256Hex(salt + ":2468"), salt, "owner");
    });
    // Reads the row afresh on each call, so a later sign-in is checked against the hash that the
    // one before it stored.
    const auto row = [&] {
        return *app.query<std::optional<vp::db::User>>(
            [&](vp::sql::Connection& c) { return c.selectOne<vp::db::User>("WHERE id = ?", {olga.id}); });
    };
    // Takes the place of the fake checker, which would compare the typed PIN with the hash text
    // and never match here.
    const Checker realCheck = [](const vp::db::User& u, const std::string& pin) { return vp::shell::pinMatches(u, pin); };
    // Sign-ins upgrade the row as the lock screen does.
    const auto signInOnce = [&](const std::string& pin) {
        LockHarness h({row()}, false, LockRecord{}, {}, realCheck);
        h.type(pin);
        // Ends the entry when the PIN was wrong. With the right one the sign-in has already
        // happened at the fourth digit.
        h.model->onWrongPin();
        // The upgrade needs the PIN itself, which cannot be had from a hash, so it takes the one
        // passed along with the sign-in. After a wrong PIN the list is empty and the row stays as
        // it was.
        for (const auto& p : h.signInPins)
            app.query<int>([&](vp::sql::Connection& c) {
                vp::shell::upgradeLegacyPinHash(c, olga.id, p);
                return 0;
            });
        return !h.signedIn.empty();
    };

    EXPECT_FALSE(signInOnce("2469")) << "a wrong PIN on an older row fails";
    // A failed try must leave the older hash in place, or the owner's right PIN might no longer
    // match.
    EXPECT_TRUE(vp::shell::isLegacyPinHash(row().pinHash));
    EXPECT_TRUE(signInOnce("2468"));
    EXPECT_EQ(row().pinHash.rfind("pbkdf2-sha256$", 0), 0u) << "stored again in the current form";
    EXPECT_TRUE(signInOnce("2468")) << "and it still signs in";
    // The upgraded row must still refuse a wrong PIN, not merely accept the right one.
    EXPECT_FALSE(signInOnce("2469"));
}

} // namespace
