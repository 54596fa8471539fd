/*
 * Keeps the signed-in user as notifier state, and beside it the process-wide time of the last
 * interaction. Signing in renews that time, changes the state and then queues the activity entry;
 * signing out resets the navigation, clears the state and queues an entry only if someone was
 * signed in.
 */
#include "shell/current_user.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/activity_log.h"
#include "shell/error_hooks.h"

#include <atomic>
#include <limits>
#include <string>

namespace vp::shell {

namespace {

// The lowest value marks "no time yet", since 0 is a real moment (the start of 1970).
constexpr std::int64_t kNotReadYet = std::numeric_limits<std::int64_t>::min();
std::atomic<std::int64_t> g_lastInteractionAt{kNotReadYet};

std::function<void()>& resetNavigationHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

std::int64_t lastInteractionAt(const Clock& clock)
{
    std::int64_t value = g_lastInteractionAt.load();
    if (value == kNotReadYet) {
        // When the exchange fails it loads the stored time into value, which the last line then
        // returns. If a pointer-down stores 5000 in between, the result is 5000, not now.
        const std::int64_t now = clock.nowMs();
        // A pointer-down that lands between the load and here wins over the first read.
        if (g_lastInteractionAt.compare_exchange_strong(value, now))
            return now;
    }
    return value;
}

void setLastInteractionAt(std::int64_t ms) { g_lastInteractionAt.store(ms); }

void setResetNavigationHook(std::function<void()> hook) { resetNavigationHook() = std::move(hook); }

CurrentUserNotifier::CurrentUserNotifier(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<const Clock> clock)
    : Notifier(std::nullopt), database_(std::move(database)), clock_(std::move(clock))
{
}

void CurrentUserNotifier::setSignedInUser(const db::User& user)
{
    // Set before the state, so whoever reacts to the new user already finds a fresh time.
    setLastInteractionAt(clock_->nowMs());
    setState(user);
}

QFuture<void> CurrentUserNotifier::signIn(const db::User& user)
{
    setSignedInUser(user);
    return logInBackground(std::string(action::kSignIn),
                           user.name + " signed in on " + std::string(kDeviceLabel), user.id);
}

QFuture<void> CurrentUserNotifier::signOut(std::string_view verb)
{
    // Copied before the state is cleared, because the entry still needs the name and id.
    const std::optional<db::User> previous = state();
    // Runs while the user is still held, so pages being closed do not find the state empty.
    if (const auto& hook = resetNavigationHook())
        hook();
    setState(std::nullopt);
    if (!previous)
        return QtFuture::makeReadyFuture();
    return logInBackground(std::string(action::kSignOut),
                           previous->name + " " + std::string(verb) + " on " + std::string(kDeviceLabel),
                           previous->id);
}

QFuture<void> CurrentUserNotifier::logInBackground(std::string action, std::string details, std::string userId)
{
    return logActivityInBackground(*database_, std::move(action), std::move(details), std::nullopt, std::move(userId));
}

const state::NotifierProvider<CurrentUserNotifier> currentUserProvider(
    state::makeNotifier<CurrentUserNotifier>([](state::Ref<std::shared_ptr<CurrentUserNotifier>>& ref) {
        return std::make_shared<CurrentUserNotifier>(ref.read(db::databaseProvider), ref.read(clockProvider));
    }));

} // namespace vp::shell
