#include "backoffice/ui/support_facts.h"

#include "backoffice/device_id.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"

#include <exception>

namespace vp::backoffice::ui {

std::optional<std::string> supportSetting(state::Container& container, const std::string& key)
{
    const auto* settings = container.read(shell::settingsProvider).valueOrNull();
    if (!settings)
        return std::nullopt;
    // Looked up with find, so a setting never written stays distinct from one stored as empty
    // text.
    const auto it = settings->find(key);
    if (it == settings->end())
        return std::nullopt;
    return it->second;
}

std::string supportDeviceId(state::Container& container)
{
    try {
        return container.read(deviceIdProvider);
    } catch (...) {
        shell::writeLog("support", std::current_exception());
        return "?";
    }
}

} // namespace vp::backoffice::ui
