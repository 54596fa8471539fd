#pragma once

// Who is signed in, sign-in and sign-out with their activity entries, and the time of the last
// pointer-down or sign-in that the auto-lock measures from.

#include "database/app_database.h"
#include "database/tables/users.h"
#include "platform/clock.h"
#include "platform/state/container.h"

#include <QFuture>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vp::shell {

// Milliseconds since 1970 of the last pointer-down anywhere or the last sign-in, process-wide.
// Its first value is the clock's time at the first read.
std::int64_t lastInteractionAt(const Clock& clock);
void setLastInteractionAt(std::int64_t ms);

// What sign-out calls to close every dialog and pushed page of the user who leaves, so that
// only the first page is left. The app's navigator registers it; empty until then (and an
// empty hook is simply skipped). Call on the UI thread.
void setResetNavigationHook(std::function<void()> hook);

inline constexpr std::string_view kDefaultSignOutVerb = "locked the app";

// The signed-in user, or none while the program is locked. Every start begins locked. UI thread
// only. The activity entries of sign-in and sign-out are written on the database worker and
// not waited for: the state changes first and stays changed when the write fails, which then
// goes to the error hook. The returned futures finish when the entry is written or its failure
// reported; callers may ignore them.
class CurrentUserNotifier : public state::Notifier<std::optional<db::User>> {
public:
    CurrentUserNotifier(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<const Clock> clock);

    // Renews lastInteractionAt, then holds the user. Also replaces the held row after the
    // signed-in user's own row changed.
    void setSignedInUser(const db::User& user);
    // setSignedInUser, then a "sign_in" entry.
    QFuture<void> signIn(const db::User& user);
    // Resets the navigation, drops the user, then a "sign_out" entry with the verb when
    // someone was signed in.
    QFuture<void> signOut(std::string_view verb = kDefaultSignOutVerb);

private:
    QFuture<void> logInBackground(std::string action, std::string details, std::string userId);

    std::shared_ptr<db::AppDatabase> database_;
    std::shared_ptr<const Clock> clock_;
};

extern const state::NotifierProvider<CurrentUserNotifier> currentUserProvider;

} // namespace vp::shell
