/*
 * Gives package screen tests an emptied catalogue, a host window and helpers to add rows, sign
 * staff in, wait and find widgets. The constructor clears the tables and registers the tab; a test
 * then adds its own rows, opens a screen and calls waitForLists(), because the lists arrive after
 * the screen is built. Widgets are found by object name and visibility, so a renamed one turns up
 * as missing at run time and not as a compile error.
 */
#pragma once

// A shop on a real temporary database for the package screens: its services, items and package
// definitions, a signed-in manager or cashier, and the price list's Packages tab filled as the
// program fills it.

#include "customers/ui/package_editor_dialog.h"
#include "customers/ui/packages_tab.h"
#include "database/settings_store.h"
#include "database/tables/garment_types.h"
#include "database/tables/packages.h"
#include "database/tables/services.h"
#include "customers/packages_catalogue.h"
#include "pricing/price_list_providers.h"
#include "pricing/ui/routes.h"
#include "shell/country_currency.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"
#include "support/screen_routes.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <optional>
#include <string>
#include <vector>

namespace vp::test {

// contents and services are JSON text stored as given, so a test can also store text that does not
// parse. Designated initialisers must follow the order of these fields. Prices are whole currency
// units: 25000 shows as ₦25,000.
struct PackageRow {
    std::string id;
    std::string name;
    std::int64_t price = 10000;
    std::int64_t days = 30;
    std::optional<std::string> note;
    std::string contents = "[]";
    std::string services = "[]";
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
    bool active = true;
    std::int64_t sort = 0;
};

class PackageScreensTest : public ::testing::Test {
protected:
    PackageScreensTest()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        // Removes rows already in the tables, so counts and orders in a test depend on its own
        // rows alone. The block returns 0 because query() is asked for an int.
        app.query<int>([](sql::Connection& c) {
            c.execute("DELETE FROM prices");
            c.execute("DELETE FROM garment_types");
            c.execute("DELETE FROM services");
            c.execute("DELETE FROM packages");
            return 0;
        });
        // The price list gets the tab's body and its add action through the registry. Passing
        // nullopt to the editor starts a new package instead of editing one.
        screens.fill<pricing::ui::PricesPackagesTab>(
            {.makeBody = [](const shell::ui::ScreenContext& c,
                            QWidget* parent) -> QWidget* { return new customers::ui::PackagesTab(c, parent); },
             .add = [](const shell::ui::ScreenContext& c, QWidget* page) {
                 customers::ui::openPackageEditor(c, page, std::nullopt);
             }});
        // A short showing time keeps the message of one case from lasting long into the next.
        kit::SnackBarHost::of(&host.window)->setDuration(std::chrono::milliseconds(50));
    }

    void addService(const std::string& id, const std::string& name, std::int64_t sort)
    {
        // The block copies its arguments, so it does not depend on how long the caller's strings
        // live.
        app.query<int>([=](sql::Connection& c) {
            auto row = db::ServicesCompanion::insert(name);
            row.id = id;
            row.sort = sort;
            c.insert(row);
            return 0;
        });
    }

    // perKg marks an item priced by weight, and active set to false hides it from the picker.
    void addItem(const std::string& id, const std::string& name, std::int64_t sort = 0, bool perKg = false,
                 bool active = true)
    {
        app.query<int>([=](sql::Connection& c) {
            auto row = db::GarmentTypesCompanion::insert(name);
            row.id = id;
            row.sort = sort;
            row.perKg = perKg;
            row.active = active;
            c.insert(row);
            return 0;
        });
    }

    // Writes the row directly and not through the editor, which is how a test gets a removed
    // service or damaged JSON into the table.
    void addPackage(const PackageRow& p)
    {
        app.query<int>([=](sql::Connection& c) {
            db::PackagesCompanion row;
            row.id = p.id;
            row.name = p.name;
            row.price = p.price;
            row.days = p.days;
            row.note = p.note;
            row.contents = p.contents;
            row.services = p.services;
            row.pickups = p.pickups;
            row.deliveries = p.deliveries;
            row.active = p.active;
            row.sort = p.sort;
            c.insert(row);
            return 0;
        });
    }

    // A failed ASSERT leaves only this helper; the test goes on with the failure recorded.
    void setSetting(const std::string& key, const std::string& value) { ASSERT_TRUE(putSetting(app, key, value)); }

    // A new member of staff with the role, each with a name and PIN of their own.
    db::User signInAs(const std::string& role)
    {
        // Counting up keeps names and PINs distinct: the first manager is "manager 1" with PIN
        // 1001.
        ++staffAdded;
        const db::User user = app.addUser(role + " " + std::to_string(staffAdded), role, std::to_string(1000 + staffAdded));
        app.signIn(user);
        return user;
    }

    // The definitions stored and not removed, by name.
    std::vector<db::Package> storedPackages()
    {
        return app.query<std::vector<db::Package>>([](sql::Connection& c) {
            return c.select<db::Package>("WHERE deleted_at IS NULL ORDER BY name");
        });
    }
    int packageLogEntries()
    {
        return app.query<int>([](sql::Connection& c) {
            return static_cast<int>(c.query("SELECT id FROM activity_log WHERE action = 'package'").size());
        });
    }

    // Until the price list's lists and the packages have come in, as a screen that watches them
    // then shows them.
    void waitForLists()
    {
        // A list that loaded empty still has a value, so a test without packages gets past this
        // wait.
        ASSERT_TRUE(pumpUntil([&] {
            return app.container.read(pricing::allGarmentTypesProvider).hasValue() &&
                   app.container.read(pricing::orderableGarmentTypesProvider).hasValue() &&
                   app.container.read(pricing::servicesProvider).hasValue() &&
                   app.container.read(customers::packagesProvider).hasValue();
        }));
        pumpEvents(30);
    }

    shell::ui::ScreenContext context(const db::User& user = {}) { return screenContext(app.container, user, screens); }

    // isVisibleTo() asks whether a widget would show if root did, so the result does not depend on
    // root itself being on screen. The order found is kept.
    template <class T = QWidget>
    std::vector<T*> shown(QWidget* root, const char* name)
    {
        std::vector<T*> out;
        for (auto* w : root->findChildren<T*>(name))
            if (w->isVisibleTo(root))
                out.push_back(w);
        return out;
    }
    std::string labelText(QWidget* root, const char* name)
    {
        const auto labels = shown<QLabel>(root, name);
        return labels.empty() ? "<none>" : labels.front()->text().toStdString();
    }

    // The package editor open over the window, or null.
    customers::ui::PackageEditorDialog* editor()
    {
        for (auto* d : host.window.findChildren<customers::ui::PackageEditorDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    std::string snackText() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }

    // Declared first, so it is built before the constructor body sets the currency and destroyed
    // after the app and the window.
    KeepCurrencyAndCountry keep;
    AppFixture app;
    DialogHost host;
    shell::ui::ScreenRegistry screens;
    int staffAdded = 0;
};

} // namespace vp::test
