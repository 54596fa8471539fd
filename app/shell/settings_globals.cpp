#include "shell/settings_globals.h"

#include "shell/speeds.h"
#include "shell/country_currency.h"
#include "shell/order_types.h"

namespace vp::shell {

const db::SettingsMap& applySettingsToGlobals(const db::SettingsMap& settings)
{
    applyCurrencyAndCountry(settings);
    applyOrderTypes(settings);
    pricing::applySpeeds(settings);
    return settings;
}

std::string settingsFingerprint(const db::SettingsMap* settings)
{
    std::string out;
    for (const char* key : {"shop_currency", "shop_country", "order_types", "speeds"}) {
        if (!out.empty())
            out += '/';
        const auto it = settings ? settings->find(key) : db::SettingsMap::const_iterator{};
        out += settings && it != settings->end() ? it->second : std::string("null");
    }
    return out;
}

} // namespace vp::shell
