#include "shell/lock_model.h"

#include <algorithm>

namespace vp::shell {

namespace {
constexpr const char* kDevice = "Windows PC";
}

std::string wrongPinsText(int count, const std::string& userName, const std::string& suffix)
{
    return std::to_string(count) + " wrong PIN" + (count == 1 ? "" : "s") + " for " + userName +
           "'s account on " + kDevice + suffix;
}

std::string roleLabel(const std::string& role)
{
    if (role == "owner")
        return "Owner";
    if (role == "manager")
        return "Manager";
    if (role == "cashier")
        return "Cashier";
    return role;
}

LockModel::LockModel(std::vector<db::User> users, const Clock& clock, Hooks hooks)
    : users_(std::move(users)), clock_(clock), hooks_(std::move(hooks))
{
    if (users_.size() == 1)
        selected_ = users_.front();
}

LockModel::~LockModel()
{
    *alive_ = false;
    if (!signedIn_)
        flushWrongPins();
}

void LockModel::notify()
{
    if (hooks_.changed)
        hooks_.changed();
}

void LockModel::setUsers(std::vector<db::User> users)
{
    users_ = std::move(users);
    notify();
}

void LockModel::selectUser(const db::User& user)
{
    selected_ = user;
    notify();
}

void LockModel::back()
{
    selected_.reset();
    pin_.clear();
    message_.reset();
    wrongRequested_ = false;
    notify();
}

void LockModel::backspace()
{
    if (!pin_.empty())
        pin_.pop_back();
    wrongRequested_ = false;
    notify();
}

void LockModel::onPinDigit(char digit)
{
    if (signedIn_ || !selected_)
        return;
    const std::int64_t now = clock_.nowMs();
    if (blockedUntilMs_ && now < *blockedUntilMs_) {
        const std::int64_t remainingMs = *blockedUntilMs_ - now;
        message_ = "Too many wrong PINs. Wait " + std::to_string(remainingMs / 1000 + 1) + "s";
        notify();
        return;
    }
    // A full PIN waits for its checks; a seventh digit is never taken.
    if (pin_.size() >= 6)
        return;
    pin_ += digit;
    message_.reset();
    if (pin_.size() >= 4)
        requestCheck();
    if (pin_.size() == 6 && !signedIn_)
        onWrongPin();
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
        message_ = kWaitText + std::to_string((left + 999) / 1000) + "s";
    } else if (message_ && message_->starts_with(kWaitText)) {
        message_.reset();
    } else {
        return;
    }
    notify();
}

void LockModel::requestCheck()
{
    ++checksRunning_;
    const db::User user = *selected_;
    const std::string pin = pin_;
    std::weak_ptr<bool> alive = alive_;
    hooks_.checkPin(user, pin, [this, alive, userId = user.id, pin](bool matched) {
        if (auto a = alive.lock(); a && *a)
            checkFinished(userId, pin, matched);
    });
}

void LockModel::checkFinished(const std::string& userId, const std::string& pin, bool matched)
{
    --checksRunning_;
    if (signedIn_)
        return;
    // A result only counts while it is still about what is on the screen.
    const bool current = selected_ && selected_->id == userId && pin_.starts_with(pin);
    if (matched && current) {
        signedIn_ = true;
        wrongRequested_ = false;
        flushWrongPins(", then signed in");
        const db::User user = *selected_;
        hooks_.signIn(user);
        return;
    }
    if (checksRunning_ == 0 && wrongRequested_) {
        wrongRequested_ = false;
        countWrongPin();
    }
}

void LockModel::onWrongPin()
{
    if (signedIn_ || !selected_ || pin_.size() < 4)
        return;
    if (checksRunning_ > 0) {
        wrongRequested_ = true;
        return;
    }
    countWrongPin();
}

void LockModel::countWrongPin()
{
    const bool sameUser = pendingWrongPinsUser_ && selected_ && pendingWrongPinsUser_->id == selected_->id;
    if (!sameUser)
        flushWrongPins();
    pendingWrongPinsUser_ = selected_;
    ++pendingWrongPins_;
    if (hooks_.cancelFlushTimer)
        hooks_.cancelFlushTimer();
    if (hooks_.startFlushTimer)
        hooks_.startFlushTimer(kFlushDelayMs);
    pin_.clear();
    ++wrongTries_;
    if (wrongTries_ < kMaxWrongTries) {
        message_ = "Wrong PIN, try again";
    } else {
        wrongTries_ = 0;
        blockedUntilMs_ = clock_.nowMs() + kBlockMs;
        message_ = "Too many wrong PINs. Wait 30 seconds";
        flushWrongPins(": blocked for 30 seconds");
    }
    notify();
}

void LockModel::flushWrongPins(const std::string& suffix)
{
    if (hooks_.cancelFlushTimer)
        hooks_.cancelFlushTimer();
    if (pendingWrongPins_ == 0 || !pendingWrongPinsUser_)
        return;
    hooks_.logWrongPins(wrongPinsText(pendingWrongPins_, pendingWrongPinsUser_->name, suffix));
    pendingWrongPins_ = 0;
}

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
        if (users_.size() < 2)
            return false;
        flushWrongPins();
        back();
        return true;
    case Key::Other:
        return false;
    }
    return false;
}

} // namespace vp::shell
