#pragma once

// The printers this computer prints on: device settings, never synced, holding the identifier
// the printing service lists, or "" for "ask each time".

#include "database/settings_store.h"
#include "platform/sql/connection.h"

#include <optional>
#include <string>
#include <string_view>

namespace vp::shell {

inline constexpr const char* kReceiptPrinterKey = "win_printer_receipts";
inline constexpr const char* kTagPrinterKey = "win_printer_tags";

// The printer stored under the key, or none when the key is absent or empty.
std::optional<std::string> chosenPrinter(const db::SettingsMap& settings, std::string_view key);

// Stores a printer choice ("" for the print dialog). Throws std::invalid_argument for a key
// that is not one of the two printer keys.
void storePrinterChoice(sql::Connection& c, const std::string& key, const std::string& printerId);

} // namespace vp::shell
