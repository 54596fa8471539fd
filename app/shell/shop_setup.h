#pragma once

// Setting up a new shop on first run: the form's checks and the writes behind
// "Start using Vostrapine". Signing the new owner in is the caller's step.

#include "database/tables/users.h"
#include "platform/sql/connection.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vp::shell {

struct SetupInput {
    std::string shopName;
    std::string ownerName;
    std::string pin;
    std::string pinRepeat;
    std::string countryCode = "NG";
    std::string currencyCode = "NGN";
};

// One message per field that fails its check, none for a field that passes.
struct SetupFieldErrors {
    std::optional<std::string> shopName;
    std::optional<std::string> ownerName;
    std::optional<std::string> pin;
    std::optional<std::string> pinRepeat;

    bool any() const { return shopName || ownerName || pin || pinRepeat; }
    friend bool operator==(const SetupFieldErrors&, const SetupFieldErrors&) = default;
};

// Names must hold something besides blanks; the PIN is checked as typed (blanks make it
// invalid) and the repeat must equal it exactly.
SetupFieldErrors checkSetupFields(const SetupInput& input);

// The removal time that marks a price retired by set-up rather than removed by the owner. The
// seeded prices are in naira, so in a shop counting in another currency they were never its own
// and nothing may fall back to them. The mark lives in the row itself, so sync carries it with
// the row (and through a merge by garment type and service); an owner's removal is always dated
// to its own moment, so never to this one.
inline constexpr std::int64_t kRetiredAtSetUpSeconds = 0;

// Marks every row of prices retired by set-up (deleted as of kRetiredAtSetUpSeconds), updated
// now so the change is the newest on every device: the seeded prices are in naira.
void retireSeedPrices(sql::Connection& c);

// Thrown by completeSetup when the shop already has staff: set-up must never be a way to make
// a second owner.
class ShopAlreadySetUpError : public std::runtime_error {
public:
    ShopAlreadySetUpError() : std::runtime_error("This shop is already set up") {}
};

// A device-local setting, "true" from the moment this device took a shop's records in place of
// its own until the shop's first records (its staff among them) have arrived. Meanwhile the
// device belongs to a shop it has not yet heard from: setting up a new owner and shop name here
// would push them to every device of that shop.
inline constexpr const char* kJoiningShopSetting = "sync_joining";

// Thrown by completeSetup while kJoiningShopSetting is "true".
class ShopJoinPendingError : public std::runtime_error {
public:
    ShopJoinPendingError()
        : std::runtime_error("This device has joined a shop and is still getting its records. Keep the app open; "
                             "sign in with your PIN once your staff have arrived.")
    {
    }
};

// Writes "shop_name" (trimmed), "shop_country", "shop_currency", retires the seeded prices
// unless the currency is "NGN", and adds the owner with the given PIN credentials, all in one
// transaction. Returns the owner's row. Throws std::invalid_argument when checkSetupFields
// finds a fault, ShopAlreadySetUpError when a user that is not deleted exists, and
// ShopJoinPendingError while this device waits for a joined shop's records.
db::User completeSetup(sql::Connection& c, const SetupInput& input, const std::string& pinHash,
                       const std::string& pinSalt);

} // namespace vp::shell
