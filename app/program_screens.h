#pragma once

// Every part of the program's screens, as the program registers them. Above every subsystem,
// like the entry point that calls it; the tests of the whole program's menus call it too.

#include "backoffice/ui/backoffice_screens.h"
#include "counter/ui/counter_screens.h"
#include "customers/ui/customer_screens.h"
#include "documents/ui/document_screens.h"
#include "orders/ui/order_screens.h"
#include "pricing/ui/pricing_screens.h"
#include "pricing/ui/trash_screen.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "sync/ui/sync_status_screens.h"
#include "sync/ui/join_from_welcome.h"
#include "sync/ui/sync_screens.h"

namespace vp {

// Each part adds its tabs, More entries, pages, routes and contributions in the order the menus
// and slots show them: the tabs go before the shell's More, so Counter, Orders, Customers, Reports.
inline void registerProgramScreens(shell::ui::ScreenRegistry& screens)
{
    shell::ui::registerShellScreens(screens);
    pricing::ui::registerPricingScreens(screens);
    counter::ui::registerCounterScreens(screens);
    orders::ui::registerOrderScreens(screens);
    customers::ui::registerCustomerScreens(screens);
    pricing::ui::registerTrashScreen(screens);
    documents::ui::registerDocumentScreens(screens);
    backoffice::ui::registerBackofficeScreens(screens);
    sync::ui::registerSyncStatusScreens(screens);
    sync::ui::registerJoinFromWelcome(screens);
    sync::ui::registerSyncScreens(screens);
}

} // namespace vp
