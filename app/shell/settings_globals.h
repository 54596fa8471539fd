#pragma once

#include "database/settings_store.h"

#include <string>

namespace vp::shell {

// Puts the shop's currency, country, order types and express options of a new settings map
// into the program-wide values that formatting reads, and returns the map unchanged.
const db::SettingsMap& applySettingsToGlobals(const db::SettingsMap& settings);

// The four settings behind those values as one text; "null" for a key without a row and for
// all four before any map is known.
std::string settingsFingerprint(const db::SettingsMap* settings);

} // namespace vp::shell
