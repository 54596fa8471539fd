/*
 * Looks up one shop setting, where a missing key counts as on.
 */
#include "counter/new_order_state.h"

namespace vp::counter {

bool packageCarryOverEnabled(const db::SettingsMap& settings)
{
    const auto it = settings.find("package_carry_over");
    return it == settings.end() || it->second != "false";
}

} // namespace vp::counter
