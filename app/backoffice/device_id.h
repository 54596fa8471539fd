#pragma once

#include "platform/machine_id.h"
#include "platform/state/container.h"

#include <string>

namespace vp::backoffice {

inline constexpr const char* kInstallIdFileName = ".vp_install";

// "VP-" and two groups of four upper-case hexadecimal digits, from SHA-256 of
// "vostrapine:" + the identifier.
std::string deviceIdFrom(const std::string& identifier);

// This installation's own id: the trimmed content of ".vp_install" in the support folder. A
// missing file, or one a crash left blank, gets a new id, written to a temporary name, flushed
// and renamed into place, so the file never holds half an id. Throws when the file can be
// neither read nor written.
std::string readInstallId(const std::string& supportFolder);

// The device id: from the computer's identifier when it has one, else from the install id.
std::string getDeviceId(const MachineId& machine, const std::string& supportFolder);

// The device id of this container's installation, worked out on its first read and held for
// the run; each container is a device of its own, so a test can run two.
extern const state::Provider<std::string> deviceIdProvider;

} // namespace vp::backoffice
