/*
 * Sets up a new shop: checks the form, then in one transaction stores the shop's name, country and
 * currency and adds its owner. Prices are retired on the way unless the currency is NGN, and an
 * exception at any step undoes the whole set-up.
 */
#include "shell/shop_setup.h"

#include "database/settings_store.h"
#include "database/tables/prices.h"
#include "shell/formatters.h"
#include "shell/staff.h"

#include <stdexcept>

namespace vp::shell {

SetupFieldErrors checkSetupFields(const SetupInput& input)
{
    SetupFieldErrors errors;
    if (!isNotBlank(input.shopName))
        errors.shopName = "Enter your shop name";
    if (!isNotBlank(input.ownerName))
        errors.ownerName = "Enter your name";
    if (!isValidPin(input.pin))
        errors.pin = "Use 4 to 6 digits";
    // Compared even when the PIN itself is refused, so both messages can appear at once.
    if (input.pinRepeat != input.pin)
        errors.pinRepeat = "PINs do not match";
    return errors;
}

void retireSeedPrices(sql::Connection& c)
{
    db::PricesCompanion set;
    // Prices are marked deleted with a fixed time, not removed; updatedAt still takes the current
    // time.
    set.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kRetiredAtSetUpSeconds));
    set.updatedAt = c.now();
    c.update(set, {});
}

db::User completeSetup(sql::Connection& c, const SetupInput& input, const std::string& pinHash,
                       const std::string& pinSalt)
{
    if (checkSetupFields(input).any())
        throw std::invalid_argument("The set-up form has a field that fails its check");

    // All or nothing: a shop left with its settings written but no owner would show the set-up
    // again over half-changed settings and, for another currency, with its prices already gone.
    return c.transaction([&] {
        // Deleted users do not count, so a shop left with only deleted users can be set up again.
        if (!c.query("SELECT 1 FROM users WHERE deleted_at IS NULL LIMIT 1").empty())
            throw ShopAlreadySetUpError();
        if (db::readSetting(c, kJoiningShopSetting) == "true")
            throw ShopJoinPendingError();
        // Dereferencing the name relies on the check above, which has already refused a blank one.
        db::writeSettings(c, {{"shop_name", *blankToNull(input.shopName)},
                              {"shop_country", input.countryCode},
                              {"shop_currency", input.currencyCode}});
        if (input.currencyCode != "NGN")
            retireSeedPrices(c);
        return addStaff(c, input.ownerName, pinHash, pinSalt, kRoleOwner);
    });
}

} // namespace vp::shell
