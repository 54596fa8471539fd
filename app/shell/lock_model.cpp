/*
 * Runs a lock screen where a user is picked and a PIN typed, and counts wrong PINs until a timed
 * block. From the fourth digit on, the PIN so far goes to hooks_.checkPin at every digit; answers
 * are gathered per entry under the id line_, so a late one still finds the entry it belongs to. An
 * entry counts as one wrong try at most, however many of its checks failed. Tries also build a
 * batch that flush() turns into a log text, and save() hands such texts and the LockRecord to
 * hooks_.persist together. Nothing is checked or persisted until restore() has run.
 */
#include "shell/lock_model.h"

#include "database/app_database.h"
#include "database/settings_store.h"
#include "shell/activity_log.h"
#include "shell/error_hooks.h"
#include "shell/staff.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace vp::shell {

namespace {

constexpr const char* kWrongPinText = "Wrong PIN, try again";
constexpr const char* kBlockedText = "Too many wrong PINs. Wait 30 seconds";
constexpr const char* kBlockedSuffix = ": blocked for 30 seconds";

// The entire text must be the number: "12x", " 12" and a value too large for T all give none. So
// does the empty text that storeLockRecord writes for "no block". A minus sign is accepted, so
// callers handle negative values themselves.
template <class T>
std::optional<T> wholeNumber(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

// Faulty elements are skipped one by one, so a single bad entry does not lose the counts of the
// other users.
std::vector<LockRecord::Pending> readPending(const std::optional<std::string>& text)
{
    std::vector<LockRecord::Pending> out;
    if (!text || text->empty())
        return out;
    const auto doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_array())
        return out;
    for (const auto& element : doc) {
        if (!element.is_object())
            continue;
        const auto user = element.find("user");
        const auto name = element.find("name");
        const auto count = element.find("count");
        if (user == element.end() || !user->is_string() || name == element.end() || !name->is_string() ||
            count == element.end() || !count->is_number_integer())
            continue;
        const auto n = count->get<std::int64_t>();
        // The upper bound keeps the cast to int exact. An unsigned number beyond the signed 64-bit
        // range comes out of get() negative and is dropped here as well.
        if (n < 1 || n > 1'000'000)
            continue;
        out.push_back({user->get<std::string>(), name->get<std::string>(), static_cast<int>(n)});
    }
    return out;
}

std::string pendingText(const std::vector<LockRecord::Pending>& pending)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& p : pending)
        array.push_back({{"user", p.userId}, {"name", p.userName}, {"count", p.count}});
    // With the default handler, dump() throws on text that is not valid UTF-8. Replacing the bad
    // bytes lets the record be stored even when a user's name holds some.
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

LockRecord readLockRecord(sql::Connection& c)
{
    LockRecord record;
    record.wrongTries = std::max(0, wholeNumber<int>(db::readSetting(c, kPinWrongCountKey)).value_or(0));
    record.blockedUntilMs = wholeNumber<std::int64_t>(db::readSetting(c, kPinBlockedUntilKey));
    record.pending = readPending(db::readSetting(c, kPinWrongPendingKey));
    return record;
}

void storeLockRecord(sql::Connection& c, const LockRecord& record, const std::vector<std::string>& wrongPinEntries)
{
    // The log entries and the record that no longer lists them as pending are stored together or
    // not at all. Split up, a failure in between could lose a batch or log it twice at the next
    // restore.
    c.transaction([&] {
        for (const auto& text : wrongPinEntries)
            logActivity(c, action::kWrongPin, text);
        db::writeSettings(c, {
                                 {kPinWrongCountKey, std::to_string(record.wrongTries)},
                                 {kPinBlockedUntilKey,
                                  record.blockedUntilMs ? std::to_string(*record.blockedUntilMs) : std::string()},
                                 {kPinWrongPendingKey, pendingText(record.pending)},
                             });
    });
}

namespace {

// Expects a finished future. Waiting on it does not block then, but rethrows what the job threw,
// which is passed on as an error report instead of escaping into the event loop.
void reportFailure(QFuture<void> done)
{
    try {
        done.waitForFinished();
    } catch (...) {
        reportPlatformError(std::current_exception(), std::nullopt);
    }
}

} // namespace

void storeLockRecordInBackground(db::AppDatabase& database, LockRecord record, std::vector<std::string> wrongPinEntries)
{
    // The job owns its record and entries, so it does not depend on the caller's objects being
    // alive when it runs. The continuation takes the future itself, not its result, because only
    // that form is also called when the job has thrown.
    database
        .run([record = std::move(record), entries = std::move(wrongPinEntries)](sql::Connection& c) {
            storeLockRecord(c, record, entries);
        })
        .then(&database.db(), [](QFuture<void> done) { reportFailure(std::move(done)); });
}

void upgradeLegacyPinHashInBackground(db::AppDatabase& database, const db::User& user, std::string pin)
{
    if (!isLegacyPinHash(user.pinHash))
        return;
    // Only the id and the PIN travel with the job; the reference to the user may be gone by the
    // time it runs.
    database.run([id = user.id, pin = std::move(pin)](sql::Connection& c) { upgradeLegacyPinHash(c, id, pin); })
        .then(&database.db(), [](QFuture<void> done) { reportFailure(std::move(done)); });
}

// The suffix follows directly, so it brings its own punctuation: 3 with kBlockedSuffix gives "3
// wrong PINs for ...: blocked for 30 seconds", 1 gives "1 wrong PIN for ...".
std::string wrongPinsText(int count, const std::string& userName, const std::string& suffix)
{
    return std::to_string(count) + " wrong PIN" + (count == 1 ? "" : "s") + " for " + userName + "'s account on " +
           std::string(kDeviceLabel) + suffix;
}

std::string roleLabel(const std::string& role)
{
    if (role == "owner")
        return "Owner";
    if (role == "manager")
        return "Manager";
    if (role == "cashier")
        return "Cashier";
    // A role without a label here is shown as stored.
    return role;
}

// Without a restored record the screen already takes digits, but they stay unchecked until
// restore() is called. The checkPin and signIn hooks must be set, as they are called without a
// test.
LockModel::LockModel(std::vector<db::User> users, const Clock& clock, Hooks hooks, std::optional<LockRecord> restored)
    : users_(std::move(users)), clock_(clock), hooks_(std::move(hooks))
{
    if (users_.size() == 1)
        selected_ = users_.front();
    if (restored)
        restore(*restored);
}

LockModel::~LockModel()
{
    *alive_ = false;
    disposing_ = true;
    // A sign-in has already flushed and saved. Before restore() there is nothing counted, and the
    // stored record must stay as it is.
    if (signedIn_ || !restored_)
        return;
    // Leaving the screen ends the entry being typed; what is pending is written as it goes.
    endLine();
    flush("");
    save();
}

void LockModel::restore(const LockRecord& record)
{
    // Only the first record is taken; a later one would overwrite the tries counted since.
    if (restored_)
        return;
    restored_ = true;
    saved_ = record;

    const std::int64_t now = clock_.nowMs();
    wrongTries_ = std::max(0, record.wrongTries);
    // A block ends by time alone; a clock set back must not stretch it beyond its length.
    if (record.blockedUntilMs && *record.blockedUntilMs > now)
        blockedUntilMs_ = std::min(*record.blockedUntilMs, now + kBlockMs);

    std::vector<LockRecord::Pending> pending;
    for (const auto& p : record.pending)
        if (p.count > 0)
            pending.push_back(p);
    std::string lastSuffix;
    // The try that reached the count was cut off with the program before it could block.
    if (wrongTries_ >= kMaxWrongTries) {
        wrongTries_ = 0;
        blockedUntilMs_ = now + kBlockMs;
        message_ = kBlockedText;
        lastSuffix = kBlockedSuffix;
    }
    // The run that gathered these has ended, so their batch is complete.
    for (std::size_t i = 0; i < pending.size(); ++i)
        outbox_.push_back(wrongPinsText(pending[i].count, pending[i].userName,
                                        i + 1 == pending.size() ? lastSuffix : std::string()));
    save();

    // What was typed meanwhile is checked now, as it would have been digit by digit.
    if (!pin_.empty() && selected_) {
        if (blocked()) {
            pin_.clear();
            submitted_ = false;
            showWait();
        } else {
            // Works on a copy because an answer may change pin_ during the loop. "12345" is
            // checked as "1234" and then as "12345".
            const std::string typed = pin_;
            for (std::size_t length = 4; length <= typed.size() && !signedIn_; ++length)
                requestCheck(typed.substr(0, length));
            if (submitted_ && !signedIn_) {
                // With no check left running, no further answer would come to deliver the verdict,
                // so it is given here.
                const auto current = lines_.find(line_);
                if (current == lines_.end() || current->second.running == 0)
                    submitNow();
            }
        }
    }
    save();
    notify();
}

// Call only while blocked(), since blockedUntilMs_ is read without a test. With 29,500 ms left it
// shows 29 + 1 = "30s".
void LockModel::showWait()
{
    const std::int64_t remainingMs = *blockedUntilMs_ - clock_.nowMs();
    message_ = "Too many wrong PINs. Wait " + std::to_string(remainingMs / 1000 + 1) + "s";
}

bool LockModel::blocked() const
{
    return blockedUntilMs_ && clock_.nowMs() < *blockedUntilMs_;
}

void LockModel::notify()
{
    if (!disposing_ && hooks_.changed)
        hooks_.changed();
}

void LockModel::setUsers(std::vector<db::User> users)
{
    // selected_ is a copy of its own, so a new list does not disturb the entry being typed.
    users_ = std::move(users);
    notify();
}

void LockModel::selectUser(const db::User& user)
{
    // Choosing the same user again keeps the digits and only refreshes the stored user data.
    if (!selected_ || selected_->id != user.id) {
        endLine();
        pin_.clear();
    }
    selected_ = user;
    save();
    notify();
}

void LockModel::back()
{
    // Ending the entry may count a wrong PIN and set a message, so this comes before the message
    // is cleared. A running block stays in force for the next user chosen.
    endLine();
    selected_.reset();
    pin_.clear();
    message_.reset();
    save();
    notify();
}

void LockModel::backspace()
{
    // The PIN Enter sent is being checked: its verdict comes first.
    if (signedIn_ || submitted_)
        return;
    // Erasing a digit of a checked PIN gives that PIN up.
    if (pin_.size() >= 4)
        endLine();
    if (!pin_.empty())
        pin_.pop_back();
    save();
    notify();
}

void LockModel::onPinDigit(char digit)
{
    if (signedIn_ || !selected_)
        return;
    if (blocked()) {
        showWait();
        notify();
        return;
    }
    // A full PIN, or one sent with Enter, waits for its checks; a seventh digit is never taken.
    if (submitted_ || pin_.size() >= 6)
        return;
    pin_ += digit;
    message_.reset();
    // Until the record kept from before is known, digits are only gathered: restore() checks them.
    if (pin_.size() >= 4 && restored_)
        requestCheck(pin_);
    // The answer may already have come inside requestCheck: a sign-in sets signedIn_, and a block
    // empties pin_, so neither gets here.
    if (pin_.size() == 6 && !signedIn_)
        onWrongPin();
    save();
    notify();
}

std::int64_t LockModel::blockMsLeft() const
{
    if (!blockedUntilMs_)
        return 0;
    return std::max<std::int64_t>(0, *blockedUntilMs_ - clock_.nowMs());
}

void LockModel::tickBlock()
{
    static const std::string kWaitText = "Too many wrong PINs. Wait ";
    const std::int64_t left = blockMsLeft();
    if (left > 0) {
        // Rounds up, so 1 ms left still shows "1s" and 29,500 ms shows "30s".
        message_ = kWaitText + std::to_string((left + 999) / 1000) + "s";
    } else if (message_ && message_->starts_with(kWaitText)) {
        // kBlockedText begins with the same words, so it is cleared here too when the block ends.
        // Changing one text without the other would leave a stale message on screen.
        message_.reset();
    } else {
        return;
    }
    notify();
}

void LockModel::requestCheck(const std::string& pin)
{
    const int lineId = line_;
    Line& line = lines_[lineId];
    // Counted before the hook is called, because the answer may come during the call and takes it
    // off again.
    ++line.running;
    line.user = *selected_;
    // The answer is matched to the user it was asked for, who may no longer be the selected one
    // when it arrives.
    const db::User user = *selected_;
    std::weak_ptr<bool> alive = alive_;
    hooks_.checkPin(user, pin, [this, alive, lineId, user, pin](bool matched) {
        if (auto a = alive.lock(); a && *a)
            checkFinished(lineId, user, pin, matched);
    });
}

void LockModel::checkFinished(int lineId, const db::User& user, const std::string& pin, bool matched)
{
    const auto it = lines_.find(lineId);
    if (it != lines_.end())
        --it->second.running;
    if (signedIn_)
        return;
    if (matched) {
        // The right PIN still on the screen signs in, whatever digits were typed after it.
        if (selected_ && selected_->id == user.id && pin_.starts_with(pin)) {
            // With "12345" on screen, a match for "1234" signs in. A match for an entry since
            // erased or for another user falls through and counts as nothing.
            signInWith(user, pin);
            return;
        }
    } else if (it != lines_.end()) {
        Line& line = it->second;
        line.missed = true;
        // The entry moved on before the answer came: the PIN it tried counts now.
        if (lineId != line_ && !line.counted) {
            // Marked first, so further misses from the same entry add no second try. The digits on
            // screen belong to a newer entry and are left alone.
            line.counted = true;
            countWrongPin(user, /*clearPin=*/false);
        }
    }
    if (submitted_) {
        const auto current = lines_.find(line_);
        if (current == lines_.end() || current->second.running == 0)
            submitNow();
    }
    dropFinishedLines();
    save();
    notify();
}

void LockModel::signInWith(const db::User& user, const std::string& pin)
{
    signedIn_ = true;
    submitted_ = false;
    // Must come before the save below, so that the batch is logged with this ending and not left
    // pending.
    flush(", then signed in");
    // A sign-in ends the row of wrong PINs.
    wrongTries_ = 0;
    blockedUntilMs_.reset();
    // Answers still on their way no longer find their entry. Clearing also keeps record() from
    // adding a missed prefix of the right PIN as a try.
    lines_.clear();
    save();
    hooks_.signIn(user, pin);
}

void LockModel::onWrongPin()
{
    // Reached by Enter from four digits on and by the sixth digit.
    if (signedIn_ || !selected_ || pin_.size() < 4 || submitted_)
        return;
    const auto it = lines_.find(line_);
    if (!restored_ || (it != lines_.end() && it->second.running > 0)) {
        // A check still running may yet sign in; the verdict waits for it.
        submitted_ = true;
        notify();
        return;
    }
    submitNow();
    save();
    notify();
}

void LockModel::submitNow()
{
    if (!closeLine(/*clearPin=*/true)) {
        // The PINs of this entry were counted when an earlier digit was erased.
        pin_.clear();
        message_ = kWrongPinText;
    }
}

void LockModel::endLine()
{
    closeLine(/*clearPin=*/false);
}

// Moves on to a new id and returns whether this entry added a try. A miss that is still on its way
// is not lost: checkFinished sees that the id has changed and counts it then.
bool LockModel::closeLine(bool clearPin)
{
    submitted_ = false;
    const auto it = lines_.find(line_);
    ++line_;
    const bool counts = it != lines_.end() && it->second.missed && !it->second.counted;
    if (counts) {
        it->second.counted = true;
        const db::User user = *it->second.user;
        countWrongPin(user, clearPin);
    }
    dropFinishedLines();
    return counts;
}

void LockModel::countWrongPin(const db::User& user, bool clearPin)
{
    // A batch belongs to one user, so another user's tries are turned into a log text first.
    if (!pendingWrongPinsUser_ || pendingWrongPinsUser_->id != user.id)
        flush("");
    pendingWrongPinsUser_ = user;
    ++pendingWrongPins_;
    // Each wrong PIN restarts the delay, so a quick row of them ends up in one log entry.
    if (hooks_.cancelFlushTimer)
        hooks_.cancelFlushTimer();
    if (hooks_.startFlushTimer)
        hooks_.startFlushTimer(kFlushDelayMs);
    if (clearPin)
        pin_.clear();
    // The count is shared by all users; switching to another one does not start it afresh.
    ++wrongTries_;
    if (wrongTries_ >= kMaxWrongTries) {
        block();
        return;
    }
    // A late answer may concern a user who is no longer on screen, and then shows no message.
    if (selected_ && selected_->id == user.id)
        message_ = kWrongPinText;
}

void LockModel::block()
{
    // The entry being typed is cut off. A PIN of it already found wrong still counts, as the
    // first try after the block.
    std::optional<db::User> cutOff;
    const auto it = lines_.find(line_);
    if (it != lines_.end() && it->second.missed && !it->second.counted) {
        it->second.counted = true;
        cutOff = it->second.user;
    }
    // Checks of the cut-off entry still running now belong to an old id, so a miss among them
    // counts towards the next block.
    ++line_;
    submitted_ = false;
    pin_.clear();
    wrongTries_ = 0;
    blockedUntilMs_ = clock_.nowMs() + kBlockMs;
    message_ = kBlockedText;
    flush(kBlockedSuffix);
    if (cutOff) {
        // Set after the flush, so this try opens a new batch and is not part of the one logged as
        // blocked.
        pendingWrongPinsUser_ = cutOff;
        ++pendingWrongPins_;
        ++wrongTries_;
        if (hooks_.startFlushTimer)
            hooks_.startFlushTimer(kFlushDelayMs);
    }
}

void LockModel::dropFinishedLines()
{
    for (auto it = lines_.begin(); it != lines_.end();) {
        // An old entry stays while checks run, since its counted flag decides whether a late miss
        // adds a try. The current one stays for its missed flag.
        if (it->first != line_ && it->second.running == 0)
            it = lines_.erase(it);
        else
            ++it;
    }
}

// Only moves the batch to outbox_; it reaches storage with the next save().
void LockModel::flush(const std::string& suffix)
{
    if (hooks_.cancelFlushTimer)
        hooks_.cancelFlushTimer();
    if (pendingWrongPins_ == 0 || !pendingWrongPinsUser_)
        return;
    outbox_.push_back(wrongPinsText(pendingWrongPins_, pendingWrongPinsUser_->name, suffix));
    pendingWrongPins_ = 0;
}

void LockModel::flushWrongPins(const std::string& suffix)
{
    flush(suffix);
    save();
}

LockRecord LockModel::record() const
{
    LockRecord r;
    r.wrongTries = wrongTries_;
    r.blockedUntilMs = blockedUntilMs_;
    if (pendingWrongPins_ > 0 && pendingWrongPinsUser_)
        r.pending.push_back({pendingWrongPinsUser_->id, pendingWrongPinsUser_->name, pendingWrongPins_});
    // A PIN of the entry being typed already found wrong is kept as a try, so that ending the
    // program in the middle of an entry does not take it back.
    const auto it = lines_.find(line_);
    if (it != lines_.end() && it->second.missed && !it->second.counted && it->second.user) {
        const db::User& u = *it->second.user;
        // With two tries counted and a miss in the current entry, 3 is stored. If that reaches
        // kMaxWrongTries, the next restore() blocks at once. When the entry is counted later, the
        // record comes out the same and needs no new write.
        ++r.wrongTries;
        if (!r.pending.empty() && r.pending.back().userId == u.id)
            ++r.pending.back().count;
        else
            r.pending.push_back({u.id, u.name, 1});
    }
    return r;
}

void LockModel::save()
{
    if (!restored_ || !hooks_.persist)
        return;
    LockRecord r = record();
    // Called after nearly every step, so an unchanged record with no waiting log text is not
    // written again.
    if (outbox_.empty() && saved_ && *saved_ == r)
        return;
    std::vector<std::string> entries;
    entries.swap(outbox_);
    saved_ = r;
    hooks_.persist(r, entries);
}

// Returns whether the key was used. Enter counts as used even with fewer than four digits, when it
// does nothing.
bool LockModel::onKey(Key key, char digit)
{
    if (!selected_)
        return false;
    switch (key) {
    case Key::Digit:
        onPinDigit(digit);
        return true;
    case Key::Backspace:
        backspace();
        return true;
    case Key::Enter:
        if (pin_.size() >= 4)
            onWrongPin();
        return true;
    case Key::Escape:
        // With a single user there is no list to go back to, so the key is left to others.
        if (users_.size() < 2)
            return false;
        endLine();
        // back() alone would leave the batch pending; here it is logged at once, including a try
        // that endLine() has just added.
        flush("");
        back();
        return true;
    case Key::Other:
        return false;
    }
    return false;
}

} // namespace vp::shell
