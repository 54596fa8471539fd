/*
 * Fills the screen registry with the shell's own contributions: a tab, the pages behind it, the
 * More entries that lead to them and the find shortcut. The function builds no widget itself: it
 * hands over makePage functions, which create a screen when they are called with a ScreenContext.
 * Pages and More entries are registered apart and joined by id, with the icon and lowest role
 * written out in both places. A change to a role or an id therefore has to be made twice.
 */
#include "shell/ui/shell_screens.h"

#include "shell/ui/activity_log_screen.h"
#include "shell/ui/garment_tags_screen.h"
#include "shell/ui/more_menu.h"
#include "shell/ui/order_stages_screen.h"
#include "shell/ui/shop_settings_screen.h"
#include "shell/ui/staff_screen.h"
#include "kit/shortcut_keys.h"

namespace vp::shell::ui {

using namespace kit;

// The entries use designated initialisers, so the fields must be named in the order their struct
// declares them, and a field left out keeps its default.
void registerShellScreens(ScreenRegistry& registry)
{
    // The menu gets the context's user and the registry as well as the container; no lowest role
    // is named here, unlike for the pages below.
    registry.addTab({.id = "more", .label = "More", .icon = "more_horiz", .makePage = [](const ScreenContext& c) {
                         return new MoreMenu(c.container, c.user, c.screens);
                     }});

    // Order stages is open from manager upwards, while the other four pages name owner. Its More
    // entry below repeats the manager role.
    registry.addPage({.id = "order_stages",
                      .label = "Order stages",
                      .icon = "linear_scale",
                      .lowestRole = LowestRole::manager,
                      .makePage = [](const ScreenContext& c) { return new OrderStagesScreen(c.container); }});
    registry.addPage({.id = "staff",
                      .label = "Staff",
                      .icon = "badge",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) { return new StaffScreen(c.container); }});
    registry.addPage({.id = "activity_log",
                      .label = "Activity log",
                      .icon = "manage_search",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) { return new ActivityLogScreen(c); }});
    registry.addPage({.id = "garment_tags",
                      .label = "Garment tags",
                      .icon = "qr_code_2",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) { return new GarmentTagsScreen(c.container, c.screens); }});
    // The settings page needs the registry too: it asks it for the test print contribution when
    // deciding whether to show that button.
    registry.addPage({.id = "shop_settings",
                      .label = "Shop settings",
                      .icon = "storefront",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) { return new ShopSettingsScreen(c.container, c.screens); }});

    // pageId is the link and has to equal the id of a page registered above. The entry's own id is
    // the same text, so "order_stages" appears three times: as the page, the entry and the link.
    registry.addMoreEntry({.id = "order_stages",
                           .title = "Order stages",
                           .subtitle = "Received \u2192 Washing \u2192 Ready \u2192 Collected, or your own steps",
                           .icon = "linear_scale",
                           .lowestRole = LowestRole::manager,
                           .pageId = "order_stages"});
    registry.addMoreEntry({.id = "staff",
                           .title = "Staff",
                           .subtitle = "Add cashiers and managers, reset PINs",
                           .icon = "badge",
                           .lowestRole = LowestRole::owner,
                           .pageId = "staff"});
    registry.addMoreEntry({.id = "activity_log",
                           .title = "Activity log",
                           .subtitle = "Discounts, refunds, cancellations and changes, with who did them",
                           .icon = "manage_search",
                           .lowestRole = LowestRole::owner,
                           .pageId = "activity_log"});
    // The documents put the tag style's title before the line (MoreEntryLineSlot); this text
    // stands while nobody does.
    registry.addMoreEntry({.id = "garment_tags",
                           .title = "Garment tags",
                           .subtitle = "How items are tagged and checked",
                           .icon = "qr_code_2",
                           .lowestRole = LowestRole::owner,
                           .pageId = "garment_tags"});
    registry.addMoreEntry({.id = "shop_settings",
                           .title = "Shop settings",
                           .subtitle = "Name, address, opening hours, receipt paper, auto-lock",
                           .icon = "storefront",
                           .lowestRole = LowestRole::owner,
                           .pageId = "shop_settings"});

    // Every page that searches marks its field; the keys find it on whichever page shows.
    registry.addShortcut({.id = "find",
                          .keys = {kit::kFindKeys},
                          .run = [](const ScreenContext&, QWidget* page) { return kit::focusSearchField(page); }});
}

} // namespace vp::shell::ui
