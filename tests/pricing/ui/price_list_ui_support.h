#pragma once

// A shop's price list on a real temporary database, and a look at the prices screen built on it.

#include "database/settings_store.h"
#include "database/tables/garment_types.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "pricing/ui/prices_screen.h"
#include "shell/country_currency.h"
#include "shell/ui/kit/clamped_text.h"
#include "shell/ui/kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace vp::test {

class PriceListShop : public ::testing::Test {
protected:
    // A new database comes with a starter price list; each test stocks its own.
    PriceListShop()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        app.query<int>([](sql::Connection& c) {
            c.execute("DELETE FROM prices");
            c.execute("DELETE FROM garment_types");
            c.execute("DELETE FROM services");
            return 0;
        });
    }

    void addService(const std::string& id, const std::string& name, std::int64_t sort, std::int64_t hours = 48,
                    std::int64_t expressHours = 24, std::optional<std::string> shortCode = std::nullopt)
    {
        app.query<int>([=](sql::Connection& c) {
            auto row = db::ServicesCompanion::insert(name);
            row.id = id;
            row.sort = sort;
            row.turnaroundHours = hours;
            row.expressHours = expressHours;
            row.shortCode = shortCode;
            c.insert(row);
            return 0;
        });
    }

    void addItem(const std::string& id, const std::string& name, const std::string& category, bool perKg = false,
                 std::int64_t sort = 0, bool active = true)
    {
        app.query<int>([=](sql::Connection& c) {
            auto row = db::GarmentTypesCompanion::insert(name);
            row.id = id;
            row.category = category;
            row.perKg = perKg;
            row.sort = sort;
            row.active = active;
            c.insert(row);
            return 0;
        });
    }

    void addPrice(const std::string& itemId, const std::string& serviceId, std::int64_t normal)
    {
        app.query<int>([=](sql::Connection& c) {
            c.insert(db::PricesCompanion::insert(itemId, serviceId, normal, normal));
            return 0;
        });
    }

    void setSetting(const std::string& key, const std::string& value)
    {
        app.query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }

    // The screen over the test's window, as the navigator would show it, once its lists are in.
    pricing::ui::PricesScreen* openScreen(int width = 900, int height = 700)
    {
        screen = new pricing::ui::PricesScreen(app.container, &host.window);
        host.window.resize(width, height);
        screen->resize(width, height);
        screen->show();
        pumpUntil([&] { return !screen->findChild<QWidget*>("asyncLoading"); });
        pumpEvents(20);
        return screen;
    }

    template <class T = QWidget>
    std::vector<T*> visible(const char* name)
    {
        std::vector<T*> out;
        for (auto* w : screen->findChildren<T*>(name))
            if (w->isVisibleTo(screen))
                out.push_back(w);
        return out;
    }

    // The names on the visible item cards, in their order on the page.
    std::vector<std::string> cardIds()
    {
        std::vector<std::string> out;
        auto cards = visible("itemCard");
        std::sort(cards.begin(), cards.end(), [&](QWidget* a, QWidget* b) {
            return a->mapTo(screen, QPoint()).y() < b->mapTo(screen, QPoint()).y();
        });
        for (auto* card : cards)
            out.push_back(card->property("garmentTypeId").toString().toStdString());
        return out;
    }

    std::vector<std::string> chipTexts(const std::string& itemId)
    {
        std::vector<std::string> out;
        for (auto* card : visible("itemCard"))
            if (card->property("garmentTypeId").toString().toStdString() == itemId)
                for (auto* chip : card->findChildren<QPushButton*>("priceChip"))
                    out.push_back(chip->accessibleName().toStdString());
        return out;
    }

    std::string message() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }

    KeepCurrencyAndCountry keep;
    AppFixture app;
    DialogHost host;
    pricing::ui::PricesScreen* screen = nullptr;
};

} // namespace vp::test
