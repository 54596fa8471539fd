/*
 * Looks up and stores printer choices, with an empty identifier read the same as a missing one.
 */
#include "shell/printer_settings.h"

#include <stdexcept>

namespace vp::shell {

std::optional<std::string> chosenPrinter(const db::SettingsMap& settings, std::string_view key)
{
    const auto it = settings.find(std::string(key));
    if (it == settings.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

void storePrinterChoice(sql::Connection& c, const std::string& key, const std::string& printerId)
{
    // Checked before writing, so a wrong key leaves no stray setting behind.
    if (key != kReceiptPrinterKey && key != kTagPrinterKey)
        throw std::invalid_argument("\"" + key + "\" is not a printer setting");
    db::writeSetting(c, key, printerId);
}

} // namespace vp::shell
