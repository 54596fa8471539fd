#pragma once

#include "database/settings_store.h"
#include "platform/state/container.h"

#include <string>

namespace vp::shell {

// Every setting as one live map. Each map has already been applied to the program-wide
// currency, country, order types and express options when a listener sees it.
extern const state::Provider<state::AsyncValue<db::SettingsMap>> settingsProvider;

// Changes only when the currency, country, order types or express options text changes.
extern const state::Provider<std::string> settingsFingerprintProvider;

} // namespace vp::shell
