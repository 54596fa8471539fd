#pragma once

#include "host_interface.h"

namespace vp::shell {

// Registers the platform services of this machine (folders, version, and the rest), each in
// its own guarded step; a failing step is reported on the console and the others still run.
int registerNativePlugins(VpHostContext& context);

// Opens the problem log, installs the error hooks, applies a pending restore and puts the app
// root into the host's window. Returns 0, or non-zero when the window cannot be filled.
int appMain(VpHostContext& context);

} // namespace vp::shell
