#pragma once

// What the lock screen does with the keys it gets: picking a user, PIN digits, wrong PINs,
// the block after five in a row, and the wrong-PIN entries for the activity log. The PIN
// check is asynchronous because it is deliberately slow; results may arrive in any order.
//
// Every PIN that was checked and did not match costs a wrong try, however its entry ends:
// Enter, the sixth digit, Backspace over it, the back arrow, Escape or leaving the screen. The
// PINs of one entry that each extend the one before (the fourth, fifth and sixth digit of one
// attempt) are one try, as the person typed one PIN; a PIN that turns out to begin the right
// one is no try at all. The count, the block and the entries not yet logged are kept on the
// device, so ending the program resets none of them.

#include "database/tables/users.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::db {
class AppDatabase;
}

namespace vp::shell {

// The lock screen's state that outlives the program: settings of this device only (none of
// them is synced), written together.
struct LockRecord {
    struct Pending {
        std::string userId;
        std::string userName;
        int count = 0;
        friend bool operator==(const Pending&, const Pending&) = default;
    };

    // Wrong PINs in a row, a checked PIN of the entry still being typed included.
    int wrongTries = 0;
    // Digits are refused until then (Unix milliseconds).
    std::optional<std::int64_t> blockedUntilMs;
    // Wrong PINs not yet in the activity log, one element per account, oldest first.
    std::vector<Pending> pending;

    friend bool operator==(const LockRecord&, const LockRecord&) = default;
};

inline constexpr const char* kPinWrongCountKey = "pin_wrong_count";
inline constexpr const char* kPinBlockedUntilKey = "pin_blocked_until";
inline constexpr const char* kPinWrongPendingKey = "pin_wrong_pending";

// The stored record; a missing or unreadable key reads as its empty value.
LockRecord readLockRecord(sql::Connection& c);
// Stores the record and appends the "wrong_pin" activity entries in one transaction, so an
// entry is either in the log and no longer pending, or still pending.
void storeLockRecord(sql::Connection& c, const LockRecord& record, const std::vector<std::string>& wrongPinEntries);

// storeLockRecord on the database worker, for the screen that must not wait for it. Jobs run
// in the order they were sent, so the last record sent is the one kept. A failure goes to the
// error hook.
void storeLockRecordInBackground(db::AppDatabase& database, LockRecord record, std::vector<std::string> wrongPinEntries);

// upgradeLegacyPinHash on the database worker after a sign-in with a row in the older form;
// nothing is sent for a row already in the current form. A failure goes to the error hook and
// leaves the older form, which keeps working.
void upgradeLegacyPinHashInBackground(db::AppDatabase& database, const db::User& user, std::string pin);

class LockModel {
public:
    struct Hooks {
        // Checks a PIN off the UI thread and calls done(matched) on the UI thread later.
        std::function<void(const db::User&, const std::string& pin, std::function<void(bool)> done)> checkPin;
        // The PIN that matched comes along, so a hash in an older form can be stored again.
        std::function<void(const db::User&, const std::string& pin)> signIn;
        // Keeps the record and appends these "wrong_pin" entries to the activity log, together.
        std::function<void(const LockRecord&, const std::vector<std::string>& wrongPinEntries)> persist;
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

    // `restored` is the record kept from before. Without it, digits are gathered but no PIN is
    // checked until restore() brings it, so none is tried before an earlier block is known.
    LockModel(std::vector<db::User> users, const Clock& clock, Hooks hooks,
              std::optional<LockRecord> restored = LockRecord{});
    ~LockModel();
    LockModel(const LockModel&) = delete;
    LockModel& operator=(const LockModel&) = delete;

    // Takes over the record kept from before (only the first call counts): its count and block
    // go on, and its pending wrong PINs are written to the activity log at once, since the run
    // that gathered them has ended. Then the PIN typed meanwhile is checked.
    void restore(const LockRecord& record);
    bool restored() const { return restored_; }

    const std::vector<db::User>& users() const { return users_; }
    const std::optional<db::User>& selectedUser() const { return selected_; }
    const std::string& pin() const { return pin_; }
    const std::optional<std::string>& message() const { return message_; }
    int wrongTries() const { return wrongTries_; }
    int pendingWrongPins() const { return pendingWrongPins_; }
    // True while digits are refused.
    bool blocked() const;
    // Off while fewer than 4 digits are typed and while the PIN sent by Enter is being checked.
    bool okEnabled() const { return pin_.size() >= 4 && !submitted_; }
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
    // says otherwise; until the checks have answered, further keys are not taken.
    void onWrongPin();
    void flushWrongPins(const std::string& suffix = "");
    // While digits are refused the wait text counts down the whole seconds left ("Wait 29s");
    // when the wait is over it goes. The screen calls this as each second passes.
    void tickBlock();
    // Returns whether the key was handled.
    bool onKey(Key key, char digit = 0);

private:
    // The PINs checked since the entry began or last lost a digit: each one extends the one
    // before, so together they are one try.
    struct Line {
        int running = 0;
        bool missed = false;
        bool counted = false;
        std::optional<db::User> user;
    };

    void requestCheck(const std::string& pin);
    void showWait();
    void checkFinished(int line, const db::User& user, const std::string& pin, bool matched);
    void signInWith(const db::User& user, const std::string& pin);
    void submitNow();
    void endLine();
    // Ends the current entry, counting it once if one of its checked PINs missed; says whether
    // it counted now.
    bool closeLine(bool clearPin);
    void countWrongPin(const db::User& user, bool clearPin);
    void block();
    // Moves the pending wrong PINs into one entry for the next save.
    void flush(const std::string& suffix);
    void dropFinishedLines();
    LockRecord record() const;
    void save();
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
    int line_ = 0;
    std::map<int, Line> lines_;
    bool submitted_ = false;
    bool signedIn_ = false;
    bool restored_ = false;
    bool disposing_ = false;
    std::vector<std::string> outbox_;
    std::optional<LockRecord> saved_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "1 wrong PIN for Ada's account on Windows PC", "4 wrong PINs for ...".
std::string wrongPinsText(int count, const std::string& userName, const std::string& suffix);

// The label under a user's tile: "Owner", "Manager", "Cashier", or the role text itself.
std::string roleLabel(const std::string& role);

} // namespace vp::shell
