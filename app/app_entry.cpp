// The two entry points of the application library; everything else stays hidden.

#include "counter/ui/counter_screens.h"
#include "customers/ui/customer_screens.h"
#include "documents/ui/document_screens.h"
#include "host_interface.h"
#include "orders/ui/order_screens.h"
#include "pricing/ui/pricing_screens.h"
#include "pricing/ui/trash_screen.h"
#include "shell/ui/app_main.h"
#include "shell/ui/shell_screens.h"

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
    return vp::shell::appMain(*context, [](vp::shell::ui::ScreenRegistry& screens) {
        // Each part of the program adds its tabs, More entries and pages here, in the order the
        // menus show them; this file is the one place above every subsystem.
        vp::shell::ui::registerShellScreens(screens);
        vp::pricing::ui::registerPricingScreens(screens);
        vp::counter::ui::registerCounterScreens(screens);
        vp::customers::ui::registerCustomerScreens(screens);
        vp::pricing::ui::registerTrashScreen(screens);
        vp::orders::ui::registerOrderScreens(screens);
        vp::documents::ui::registerDocumentScreens(screens);
    });
}
