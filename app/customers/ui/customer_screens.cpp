/*
 * Registers the customers' tab, routes and slot contents with the screen registry. No widget is
 * built at registration: the entries are functions that create a page or open a dialog when
 * called, using the context they are given then. Full pages are pushed on the kit's navigator,
 * while the customer dialog opens over the widget its route names.
 */
#include "customers/ui/customer_screens.h"

#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_list_view.h"
#include "customers/ui/customer_packages_section.h"
#include "customers/ui/customer_screen.h"
#include "customers/ui/customers_screen.h"
#include "customers/ui/package_editor_dialog.h"
#include "customers/ui/packages_tab.h"
#include "customers/ui/merged_package_repair_at_sign_in.h"
#include "customers/ui/routes.h"
#include "customers/ui/statement_screen.h"
#include "orders/ui/routes.h"
#include "pricing/ui/routes.h"
#include "shell/formatters.h"
#include "shell/ui/screen_registry.h"
#include "kit/navigator.h"

namespace vp::customers::ui {

void registerCustomerScreens(shell::ui::ScreenRegistry& registry)
{
    registry.addTab({.id = "customers",
                     .label = "Customers",
                     .icon = "people",
                     .makePage =
                         [](const shell::ui::ScreenContext& c) {
                             // The offers() checks below run when the page is built, not at
                             // registration, so the orders' route may be registered after this
                             // function has run.
                             auto* screen = new CustomersScreen(c.container);
                             // A customer's orders are found by the phone as the list shows it,
                             // so the search field reads as the person would type it.
                             if (c.screens.offers<orders::ui::OrdersList>())
                                 screen->list()->setOpenOrders([c](const db::Customer& customer) {
                                     // The handler holds its own copy of the context, because rows
                                     // are clicked long after makePage has returned.
                                     c.screens.open(c, orders::ui::OrdersList{
                                                           .customer = customer,
                                                           .search = shell::formatPhone(customer.phone)});
                                 });
                             if (c.screens.offers<CustomerPage>())
                                 screen->list()->setOpenCustomer([c](const db::Customer& customer) {
                                     // Only the id travels: the page watches the row itself and so
                                     // follows later changes. StatementPage, by contrast, carries
                                     // the whole customer.
                                     c.screens.open(c, CustomerPage{customer.id});
                                 });
                             return screen;
                         },
                     .before = "more"});
    registry.addRoute<CustomerPage>([](const shell::ui::ScreenContext& c, const CustomerPage& page) {
        // Without a navigator the route does nothing, and as the screen is created only inside
        // this check, none is left without an owner.
        if (auto* nav = kit::navigator())
            nav->push(new CustomerScreen(c, page.customerId));
    });
    registry.addRoute<StatementPage>([](const shell::ui::ScreenContext& c, const StatementPage& page) {
        if (auto* nav = kit::navigator())
            nav->push(new StatementScreen(c, page.customer));
    });
    registry.addRoute<CustomerForm>([](const shell::ui::ScreenContext& c, const CustomerForm& form) {
        openCustomerDialog(form.over, c.container, form.customer, form.initialText, form.done);
    });
    // The tab's add action opens the package editor with no package, which starts a new one.
    registry.fill<pricing::ui::PricesPackagesTab>(
        {.makeBody = [](const shell::ui::ScreenContext& c, QWidget* parent) { return new PackagesTab(c, parent); },
         .add = [](const shell::ui::ScreenContext& c, QWidget* page) { openPackageEditor(c, page, std::nullopt); }});
    // CustomerScreen::customerBody() calls this each time it builds a body and places the section
    // between the details card and the buttons.
    registry.fill<CustomerPagePackages>(
        [](const shell::ui::ScreenContext& c, const db::Customer& customer, QWidget* parent) -> QWidget* {
            return new CustomerPackagesSection(c, customer, parent);
        });
    addMergedPackageRepairAtSignIn(registry);
}

} // namespace vp::customers::ui
