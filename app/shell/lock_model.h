#pragma once

// What the lock screen does with the keys it gets: picking a user, PIN digits, wrong PINs,
// the block after five in a row, and the wrong-PIN entries for the activity log. The PIN
// check is asynchronous because it is deliberately slow; results may arrive in any order.

#include "database/tables/users.h"
#include "platform/clock.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vp::shell {

class LockModel {
public:
    struct Hooks {
        // Checks a PIN off the UI thread and calls done(matched) on the UI thread later.
        std::function<void(const db::User&, const std::string& pin, std::function<void(bool)> done)> checkPin;
        std::function<void(const db::User&)> signIn;
        // Appends one "wrong_pin" activity entry with this text.
        std::function<void(const std::string& details)> logWrongPins;
        // Runs flushWrongPins() after the delay unless cancelled or restarted.
        std::function<void(int delayMs)> startFlushTimer;
        std::function<void()> cancelFlushTimer;
        // Tells the screen that something it shows changed.
        std::function<void()> changed;
    };

    enum class Key { Digit, Backspace, Enter, Escape, Other };

    static constexpr int kMaxWrongTries = 5;
    static constexpr int kBlockMs = 30'000;
    static constexpr int kFlushDelayMs = 120'000;

    LockModel(std::vector<db::User> users, const Clock& clock, Hooks hooks);
    ~LockModel();
    LockModel(const LockModel&) = delete;
    LockModel& operator=(const LockModel&) = delete;

    const std::vector<db::User>& users() const { return users_; }
    const std::optional<db::User>& selectedUser() const { return selected_; }
    const std::string& pin() const { return pin_; }
    const std::optional<std::string>& message() const { return message_; }
    int wrongTries() const { return wrongTries_; }
    int pendingWrongPins() const { return pendingWrongPins_; }
    bool okEnabled() const { return pin_.size() >= 4; }
    // Milliseconds until digits are taken again after five wrong PINs; 0 when they are now.
    std::int64_t blockMsLeft() const;

    // The users list changed while the screen stays up: the typing state is kept.
    void setUsers(std::vector<db::User> users);
    void selectUser(const db::User& user);
    // The back arrow: the tiles again. Pending wrong PINs stay for the flush timer.
    void back();
    void backspace();
    void onPinDigit(char digit);
    // The "OK" button and Enter: the PIN typed so far is wrong unless a check still running
    // says otherwise.
    void onWrongPin();
    void flushWrongPins(const std::string& suffix = "");
    // While digits are refused the wait text counts down the whole seconds left ("Wait 29s");
    // when the wait is over it goes. The screen calls this as each second passes.
    void tickBlock();
    // Returns whether the key was handled.
    bool onKey(Key key, char digit = 0);

private:
    void requestCheck();
    void checkFinished(const std::string& userId, const std::string& pin, bool matched);
    void countWrongPin();
    void notify();

    std::vector<db::User> users_;
    const Clock& clock_;
    Hooks hooks_;
    std::optional<db::User> selected_;
    std::string pin_;
    std::optional<std::string> message_;
    int wrongTries_ = 0;
    std::optional<std::int64_t> blockedUntilMs_;
    int pendingWrongPins_ = 0;
    std::optional<db::User> pendingWrongPinsUser_;
    int checksRunning_ = 0;
    bool wrongRequested_ = false;
    bool signedIn_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "1 wrong PIN for Ada's account on Windows PC", "4 wrong PINs for ...".
std::string wrongPinsText(int count, const std::string& userName, const std::string& suffix);

// The label under a user's tile: "Owner", "Manager", "Cashier", or the role text itself.
std::string roleLabel(const std::string& role);

} // namespace vp::shell
