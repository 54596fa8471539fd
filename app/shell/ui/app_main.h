#pragma once

#include "host_interface.h"
#include "shell/ui/screen_registry.h"

#include <functional>
#include <string>

namespace vp::shell {

// What the program starts beside its first screen, with the program's container: work that lives
// for the whole run, also behind the lock screen. Only the program runs these, never a test that
// builds an app root of its own.
struct ProgramStartSlot {
    using Contribution = std::function<void(state::Container&)>;
};

// Registers the platform services of this machine (folders, version, and the rest), each in
// its own guarded step; a failing step is reported on the console and the others still run.
int registerNativePlugins(VpHostContext& context);

// Opens the problem log, installs the error hooks, applies a pending restore, lets every part
// of the program add its screens to the registry and puts the app root into the host's window.
// Returns 0, or non-zero when the window cannot be filled.
// `applyPendingRestore` gets the application-support folder and runs before anything opens the
// database; what it throws is logged with the tag "restore" and the start goes on.
int appMain(VpHostContext& context, const std::function<void(ui::ScreenRegistry&)>& registerScreens,
            const std::function<void(const std::string& supportFolder)>& applyPendingRestore = {});

} // namespace vp::shell
