#include "shell/lock_model.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using vp::shell::LockModel;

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

// A lock screen with its surroundings replaced by recorders. Checks answer at once unless
// deferred, in which case the test releases them in the order it wants.
class LockHarness {
public:
    explicit LockHarness(std::vector<vp::db::User> users, bool deferChecks = false) : defer_(deferChecks)
    {
        LockModel::Hooks hooks;
        hooks.checkPin = [this](const vp::db::User& u, const std::string& pin, std::function<void(bool)> done) {
            ++checks;
            const bool matched = u.pinHash == pin;
            if (defer_)
                deferred.push_back([done, matched] { done(matched); });
            else
                done(matched);
        };
        hooks.signIn = [this](const vp::db::User& u) {
            signedIn.push_back(u.name);
            events.push_back("signed in " + u.name);
        };
        hooks.logWrongPins = [this](const std::string& text) { events.push_back(text); };
        hooks.startFlushTimer = [this](int ms) { timerMs = ms; };
        hooks.cancelFlushTimer = [this] { timerMs.reset(); };
        model = std::make_unique<LockModel>(std::move(users), clock, hooks);
    }
    void type(const std::string& digits)
    {
        for (char d : digits)
            model->onPinDigit(d);
    }
    void releaseChecks()
    {
        while (!deferred.empty()) {
            auto f = deferred.front();
            deferred.pop_front();
            f();
        }
    }
    // Lets the flush timer fire as the UI's timer would.
    void fireTimer()
    {
        ASSERT_TRUE(timerMs.has_value());
        timerMs.reset();
        model->flushWrongPins();
    }

    vp::ManualClock clock{1'700'000'000'000};
    std::vector<std::string> events;
    std::vector<std::string> signedIn;
    std::optional<int> timerMs;
    std::deque<std::function<void()>> deferred;
    int checks = 0;
    bool defer_;
    // Last, so it goes first: leaving the screen still writes into the recorders.
    std::unique_ptr<LockModel> model;
};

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
            EXPECT_TRUE(h.signedIn.empty()) << c.who.name << " after " << i << " digits";
            h.model->onPinDigit(c.typed[i]);
        }
        EXPECT_EQ(h.signedIn, std::vector<std::string>{c.who.name});
        EXPECT_EQ(h.checks, static_cast<int>(c.signedAfter) - 3) << "one check per digit from the fourth";
    }
}

TEST(LockModel, SixDigitsWithoutAMatchCountOneWrongPinAndASeventhIsNeverTaken)
{
    LockHarness h({ada, ben});
    h.model->selectUser(ada);
    h.type("999999");
    EXPECT_EQ(h.model->message(), "Wrong PIN, try again");
    EXPECT_EQ(h.model->wrongTries(), 1);
    EXPECT_EQ(h.model->pin(), "");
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
    EXPECT_TRUE(h.model->onKey(LockModel::Key::Enter));
    EXPECT_EQ(h.model->wrongTries(), 0);
    EXPECT_EQ(h.model->pin(), "999");
    h.type("9");
    EXPECT_TRUE(h.model->onKey(LockModel::Key::Enter));
    EXPECT_EQ(h.model->wrongTries(), 1);
    EXPECT_EQ(h.model->pin(), "");
}

TEST(LockModel, FifthWrongPinBlocksAcrossAccountsAndEachEntryNamesOneAccount)
{
    LockHarness h({ada, ben});
    h.model->selectUser(ada);
    for (int i = 0; i < 4; ++i) {
        h.type("0000");
        h.model->onWrongPin();
    }
    EXPECT_TRUE(h.events.empty());
    h.model->back();
    h.model->selectUser(ben);
    h.type("0000");
    h.model->onWrongPin();
    EXPECT_EQ(h.events, (std::vector<std::string>{
                            "4 wrong PINs for Ada's account on Windows PC",
                            "1 wrong PIN for Ben's account on Windows PC: blocked for 30 seconds",
                        }));
    EXPECT_EQ(h.model->message(), "Too many wrong PINs. Wait 30 seconds");

    // 17.6 s into the block, 12.4 s remain: the wait text rounds down and adds one.
    h.clock.advance(17'600);
    h.type("5");
    EXPECT_EQ(h.model->message(), "Too many wrong PINs. Wait 13s");
    EXPECT_EQ(h.model->pin(), "");

    // After the block the count has restarted.
    h.clock.advance(12'400);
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
        EXPECT_FALSE(h.timerMs.has_value());
    }
}

TEST(LockModel, KeysAndTheSingleUser)
{
    LockHarness single({ada});
    ASSERT_TRUE(single.model->selectedUser().has_value()) << "a single user gets the PIN pad at once";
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
    h.releaseChecks();
    EXPECT_EQ(h.signedIn, std::vector<std::string>{"Ada"});
    EXPECT_EQ(h.model->wrongTries(), 0);

    // Six digits typed faster than the checks: the early match still wins.
    LockHarness fast({ada, ben}, true);
    fast.model->selectUser(ada);
    fast.type("123499");
    fast.releaseChecks();
    EXPECT_EQ(fast.signedIn, std::vector<std::string>{"Ada"});

    // A result about digits since erased does not sign in.
    LockHarness erased({ada, ben}, true);
    erased.model->selectUser(ada);
    erased.type("1234");
    erased.model->backspace();
    erased.releaseChecks();
    EXPECT_TRUE(erased.signedIn.empty());

    // A wrong six-digit PIN is counted once all its checks have answered.
    LockHarness wrong({ada, ben}, true);
    wrong.model->selectUser(ada);
    wrong.type("999999");
    EXPECT_EQ(wrong.model->wrongTries(), 0);
    wrong.releaseChecks();
    EXPECT_EQ(wrong.model->wrongTries(), 1);
}

TEST(LockModel, LeavingTheScreenWritesPendingWrongPins)
{
    std::vector<std::string> events;
    {
        LockHarness h({ada, ben});
        h.model->selectUser(ben);
        h.type("0000");
        h.model->onWrongPin();
        h.model.reset();
        events = h.events;
    }
    EXPECT_EQ(events, std::vector<std::string>{"1 wrong PIN for Ben's account on Windows PC"});
}

TEST(LockModel, RoleLabels)
{
    EXPECT_EQ(vp::shell::roleLabel("owner"), "Owner");
    EXPECT_EQ(vp::shell::roleLabel("manager"), "Manager");
    EXPECT_EQ(vp::shell::roleLabel("cashier"), "Cashier");
    EXPECT_EQ(vp::shell::roleLabel("Head washer"), "Head washer");
}

} // namespace
