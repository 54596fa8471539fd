/*
 * Connects the counter to the shell by registering a tab, a route and two keyboard shortcuts.
 * Registration builds no widgets: the lambdas handed over make a page or act on one when they are
 * called, with the context they are given then. The route handler is where a New order screen is
 * made and pushed on the navigator, while the start button and the new-order keys ask for one
 * through openNewOrder.
 */
#include "counter/ui/counter_screens.h"

#include "counter/ui/new_order_screen.h"
#include "counter/ui/routes.h"
#include "shell/error_hooks.h"
#include "kit/filled_button.h"
#include "kit/icon.h"
#include "kit/metrics.h"
#include "kit/navigator.h"
#include "kit/shortcut_keys.h"
#include "kit/tab_page_title.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vp::counter::ui {

using namespace kit;

namespace {

// Used for both the tooltip and the shortcut, so the keys shown are the keys that work.
constexpr const char* kNewOrderKeys = "Ctrl+N";

// The Counter tab until it has its dashboard: its title and the way to start an order.
QWidget* counterHome(const shell::ui::ScreenContext& context)
{
    auto* page = new QWidget;
    page->setObjectName("counterHome");
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(space::xl, kTabPageTitleTop, space::xl, kTabPageTitleTop);
    col->setSpacing(space::lg);
    auto* title = new TabPageTitle(QStringLiteral("Counter"), page);
    col->addWidget(title);
    auto* start = new QPushButton(QStringLiteral("New order"), page);
    start->setObjectName("newOrderButton");
    start->setAutoDefault(false);
    start->setToolTip(withKeys(QStringLiteral("New order"), {kNewOrderKeys}));
    start->setIcon(icon("add", ThemeRole::onPrimary));
    FilledButtonStyle{std::nullopt, QSize(200, 48)}.applyTo(*start);
    // The context is captured by value, because the button outlives the call that received the
    // reference.
    QObject::connect(start, &QPushButton::clicked, page,
                     shell::guarded([context] { openNewOrder(context, std::nullopt); }));
    col->addWidget(start, 0, Qt::AlignLeft);
    // The stretch takes up the spare height, which keeps the title and button at the top.
    col->addStretch();
    return page;
}

} // namespace

void registerCounterScreens(shell::ui::ScreenRegistry& registry)
{
    registry.addTab({.id = "counter",
                     .label = "Counter",
                     .icon = "point_of_sale",
                     .makePage =
                         [](const shell::ui::ScreenContext& context) {
                             // The first contributed page takes the place of counterHome, and
                             // further ones are not used. The lookup happens when the page is
                             // made, so a page contributed after this registration still counts.
                             const auto& pages = context.screens.contributions<CounterTabPage>();
                             return pages.empty() ? counterHome(context) : pages.front()(context);
                         },
                     .before = "more"});
    // A new order, for a customer when one is given; or, for an order's page, the same page in
    // its adding mode.
    registry.addRoute<NewOrder>([](const shell::ui::ScreenContext& context, const NewOrder& route) {
        auto* nav = navigator();
        // Without a navigator there is nowhere to put the screen, so the request is dropped before
        // one is made.
        if (!nav)
            return;
        NewOrderStart start;
        start.customer = route.customer;
        start.addTo = route.addTo;
        start.itemsAdded = route.added;
        start.sellPackage = route.sellPackage;
        nav->push(new NewOrderScreen(context, std::move(start)));
    });

    // From any page; on a New order page (or one adding items) the keys open no second one
    // and take the cursor back to where an order starts.
    registry.addShortcut({.id = "new_order",
                          .keys = {kNewOrderKeys},
                          .run = [](const shell::ui::ScreenContext& context, QWidget* page) {
                              // qobject_cast gives null for another kind of page and for a null
                              // pointer, and then a new order is opened. Both ways return true,
                              // unlike the save keys below, which return false when the page is
                              // not a New order screen.
                              if (auto* open = qobject_cast<NewOrderScreen*>(page)) {
                                  open->focusStart();
                                  return true;
                              }
                              openNewOrder(context, std::nullopt);
                              return true;
                          }});
    // Return and Enter are both listed because Qt treats the main key and the one on the number
    // pad as different keys.
    registry.addShortcut({.id = "save_new_order",
                          .keys = {"Ctrl+S", "Ctrl+Return", "Ctrl+Enter"},
                          .run = [](const shell::ui::ScreenContext&, QWidget* page) {
                              auto* open = qobject_cast<NewOrderScreen*>(page);
                              if (!open)
                                  return false;
                              open->saveOrderSafely();
                              return true;
                          }});
}

} // namespace vp::counter::ui
