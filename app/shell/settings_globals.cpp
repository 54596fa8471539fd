#include "shell/settings_globals.h"

#include "shell/speeds.h"
#include "shell/country_currency.h"
#include "shell/order_types.h"

namespace vp::shell {

const db::SettingsMap& applySettingsToGlobals(const db::SettingsMap& settings)
{
    applyCurrencyAndCountry(settings);
    applyOrderTypes(settings);
    shell::applySpeeds(settings);
    return settings;
}

std::string settingsFingerprint(const db::SettingsMap* settings)
{
    std::string out;
    bool first = true;
    for (const char* key : {"shop_currency", "shop_country", "order_types", "speeds"}) {
        // Joined by position, not by what came before: a stored empty text is a part too.
        if (!first)
            out += '/';
        first = false;
        if (!settings) {
            out += "null";
            continue;
        }
        const auto it = settings->find(key);
        out += it != settings->end() ? it->second : std::string("null");
    }
    return out;
}

} // namespace vp::shell
