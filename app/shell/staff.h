#pragma once

// Staff users: roles, the PIN format, PIN hashing and checking, the writers of staff rows and
// the live list of users.

#include "database/tables/users.h"
#include "platform/sql/connection.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::shell {

// Roles are compared exactly: "Owner" is not an owner.
inline constexpr std::string_view kRoleOwner = "owner";
inline constexpr std::string_view kRoleManager = "manager";
inline constexpr std::string_view kRoleCashier = "cashier";

bool isOwner(const db::User& user);
// Owners and managers.
bool canManage(const db::User& user);

// 4 to 6 ASCII digits and nothing else: no blanks, no digits of other scripts.
bool isValidPin(std::string_view pin);

// PIN hashes are PBKDF2-HMAC-SHA256 over the PIN, salted with the salt text, stored as
// "pbkdf2-sha256$<iterations>$<64 hex digits>". The iteration count travels with the hash, so
// raising the default later leaves existing PINs working.
inline constexpr int kPinHashIterations = 500'000;
// Counts above this are refused when checking: a stored hash, possibly synced from another
// device, must not be able to stall the lock screen.
inline constexpr int kMaxPinHashIterations = 2'000'000;

// The count that hashPin and makePinCredentials use when none is passed: kPinHashIterations
// unless lowered, which test programs do so that making credentials stays quick.
int defaultPinHashIterations();
void setDefaultPinHashIterations(int iterations);

// The hash text of a PIN with a salt text. Throws std::invalid_argument for a count outside
// 1..kMaxPinHashIterations.
std::string hashPin(std::string_view pin, std::string_view salt, int iterations = defaultPinHashIterations());

struct PinCredentials {
    std::string hash;
    std::string salt; // 16 random bytes in Base64url with padding: 24 characters
};
// A fresh salt and the hash of the PIN with it. Throws std::invalid_argument for a PIN that is
// not isValidPin, so a PIN that could never be typed is never stored.
PinCredentials makePinCredentials(std::string_view pin, int iterations = defaultPinHashIterations());

// True when the PIN hashes to the user's stored hash, with the iteration count stored in it.
// Rows written by older versions hold a plain SHA-256 of salt + ":" + PIN as 64 lower-case hex
// digits instead; those are compared in constant time too, and upgradeLegacyPinHash replaces
// them at the next sign-in. A salt or hash that fits neither format never matches. At the
// default count one check costs a noticeable fraction of a second by design, so call it off
// the UI thread; it touches no shared state.
bool pinMatches(const db::User& user, std::string_view pin);

// Whether a stored hash is the older single SHA-256 form.
bool isLegacyPinHash(std::string_view storedHash);

// After a sign-in with `pin`: when the user's stored row still holds the older form and the
// PIN matches it, stores a fresh salt and PBKDF2 hash of the same PIN and returns the new row.
// Nothing is written (and none returned) for a row already in the current form, a PIN that no
// longer matches, or a deleted user.
std::optional<db::User> upgradeLegacyPinHash(sql::Connection& c, const std::string& userId, std::string_view pin);

// Inserts a staff row: the name trimmed, the given hash, salt and role; id, times and the
// active flag from the column defaults. Returns the stored row.
db::User addStaff(sql::Connection& c, std::string_view name, const std::string& pinHash,
                  const std::string& pinSalt, std::string_view role);

// Updates the row with that id: name (trimmed), role, active flag and updated_at; the PIN
// hash and salt only when both are given. Every other column keeps its value. Returns whether
// a row was found.
bool updateStaff(sql::Connection& c, const std::string& userId, bool active, std::string_view name,
                 const std::optional<std::string>& pinHash, const std::optional<std::string>& pinSalt,
                 std::string_view role);

// Every user that is not deleted, inactive ones included, by name in the database's text order.
std::vector<db::User> readUsers(sql::Connection& c);

// The users list, live: a new value after every change of the users table.
extern const state::Provider<state::AsyncValue<std::vector<db::User>>> usersProvider;

// User id to name from the latest users list; empty while it loads or after an error.
extern const state::Provider<std::map<std::string, std::string>> userNamesProvider;

} // namespace vp::shell
