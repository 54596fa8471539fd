#pragma once

#include "platform/state/container.h"

#include <optional>
#include <string>

namespace vp::backoffice::ui {

// A shop setting as the support messages name it: none while the settings load or when the
// setting was never written.
std::optional<std::string> supportSetting(state::Container& container, const std::string& key);

// The device id for a support message; "?" (and the reason in the log) when it cannot be had, so
// the message still goes.
std::string supportDeviceId(state::Container& container);

} // namespace vp::backoffice::ui
