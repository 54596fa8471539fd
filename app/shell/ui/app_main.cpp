#include "shell/ui/app_main.h"

namespace vp::shell {

int registerNativePlugins(VpHostContext&)
{
    return 0;
}

int appMain(VpHostContext&)
{
    return 1;
}

} // namespace vp::shell
