#pragma once

#include "database/settings_store.h"
#include "shell/speeds.h"
#include "shell/order_types.h"
#include "shell/workflow.h"
#include "platform/state/container.h"

#include <string>

namespace vp::shell {

// Every setting as one live map. Each map has already been applied to the program-wide
// currency, country, order types and express options when a listener sees it.
extern const state::Provider<state::AsyncValue<db::SettingsMap>> settingsProvider;

// Changes only when the currency, country, order types or express options text changes.
extern const state::Provider<std::string> settingsFingerprintProvider;

// The values the settings hold, read tolerantly from the live map (the built-in defaults while
// it loads). Each tells its listeners only when its value changes.
extern const state::Provider<OrderTypes> orderTypesProvider;
// Whether staff choose an order type on each order ("pickup_delivery").
extern const state::Provider<bool> orderTypesEnabledProvider;
extern const state::Provider<Workflow> workflowProvider;
extern const state::Provider<shell::SpeedOptions> speedsProvider;

} // namespace vp::shell
