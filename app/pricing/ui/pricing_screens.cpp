/*
 * Registers a page that makes a PricesScreen when asked, and a More entry that leads to it by the
 * shared id "prices".
 */
#include "pricing/ui/pricing_screens.h"

#include "pricing/ui/prices_screen.h"
#include "shell/ui/screen_registry.h"

namespace vp::pricing::ui {

using shell::ui::LowestRole;
using shell::ui::ScreenContext;

void registerPricingScreens(shell::ui::ScreenRegistry& registry)
{
    // The page gets the whole context, not just its container: with the container alone its
    // Packages tab would have neither body nor add button.
    registry.addPage({.id = "prices",
                      .label = "Prices & services",
                      .icon = "sell",
                      .lowestRole = LowestRole::manager,
                      .makePage = [](const ScreenContext& c) { return new PricesScreen(c); }});
    registry.addMoreEntry({.id = "prices",
                           .title = "Prices & services",
                           .subtitle = "Items, prices, services and turnaround times",
                           .icon = "sell",
                           .lowestRole = LowestRole::manager,
                           .pageId = "prices",
                           .before = "order_stages"});
}

} // namespace vp::pricing::ui
