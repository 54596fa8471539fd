#pragma once

// Storing a staff member's own signature: only ever the row of the person signed in.

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace vp::documents {

// Why a signature was not stored; the message is for the person at the counter.
class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kSignInFirst = "Nobody is signed in. Sign in, then save your signature.";
inline constexpr const char* kStaffRowGone =
    "Your staff record is no longer on this computer (removed, perhaps on another device).";
inline constexpr const char* kNotASignaturePicture = "The signature is not a picture this program can print.";

// Stores `signature` (the Base64 text of a PNG, at most 480 × 180; none removes the
// signature) in the row of the signed-in user, `signedIn` as the session holds it, with a new
// updated_at, and returns that row as stored now. Nobody else's row is touched, whatever the
// text. SignatureError when nobody is signed in, the user's row is gone, or the text is no
// such picture; the database's own errors pass through. Nothing is written on any error.
db::User saveSignature(sql::Connection& c, const std::optional<db::User>& signedIn,
                       const std::optional<std::string>& signature);

// Whether a stored signature text is one this program made: standard Base64 of a PNG picture
// no larger than 480 × 180. A damaged value (synced from a device that wrote something else)
// is not.
bool isSignatureText(const std::string& text);

} // namespace vp::documents
