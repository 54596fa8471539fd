// The two entry points of the application library; everything else stays hidden.

#include "backoffice/restore.h"
#include "host_interface.h"
#include "program_screens.h"
#include "shell/ui/app_main.h"

#ifdef _WIN32
#define VP_EXPORT extern "C" __declspec(dllexport)
#else
#define VP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VP_EXPORT int vp_register_native_plugins(VpHostContext* context)
{
    return vp::shell::registerNativePlugins(*context);
}

VP_EXPORT int vp_app_main(VpHostContext* context)
{
    // Above every subsystem, the one place that knows them all adds every part's screens.
    return vp::shell::appMain(*context, &vp::registerProgramScreens,
                              [](const std::string& supportFolder) { vp::backoffice::applyPendingRestore(supportFolder); });
}
