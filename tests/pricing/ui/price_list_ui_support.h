#pragma once

// A shop's price list on a real temporary database, and a look at the prices screen built on it.

#include "database/settings_store.h"
#include "database/tables/garment_types.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "pricing/ui/item_list_view.h"
#include "pricing/ui/prices_screen.h"
#include "shell/country_currency.h"
#include "kit/clamped_text.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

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

    // The list of the tab shown; null while it shows no cards.
    pricing::ui::ItemListView* itemList()
    {
        for (auto* list : screen->findChildren<pricing::ui::ItemListView*>("itemList"))
            if (list->isVisibleTo(screen))
                return list;
        return nullptr;
    }

    // The ids of the item cards of the list shown, in their order on the page.
    std::vector<std::string> cardIds()
    {
        std::vector<std::string> out;
        auto* list = itemList();
        if (!list)
            return out;
        const auto* model = list->itemModel();
        int lastTop = -1;
        for (int row = 0; row < model->rowCount(); ++row) {
            // Rows stand one under the other in the model's order.
            const int top = list->visualRect(model->index(row)).top();
            EXPECT_GT(top, lastTop) << "row " << row;
            lastTop = top;
            if (!model->data(model->index(row), pricing::ui::kItemRowIsHeadingRole).toBool())
                out.push_back(model->data(model->index(row), pricing::ui::kItemGarmentTypeIdRole).toString().toStdString());
        }
        return out;
    }

    // The category headings of the list shown, in their order.
    std::vector<std::string> headings()
    {
        std::vector<std::string> out;
        if (auto* list = itemList())
            for (int row = 0; row < list->itemModel()->rowCount(); ++row)
                if (const auto index = list->itemModel()->index(row);
                    index.data(pricing::ui::kItemRowIsHeadingRole).toBool())
                    out.push_back(index.data(Qt::DisplayRole).toString().toStdString());
        return out;
    }

    // The row of an item's card in the list shown, or -1.
    int rowOf(const std::string& itemId)
    {
        auto* list = itemList();
        return list ? list->itemModel()->rowOf(itemId) : -1;
    }

    // The full texts of an item's chips, in the services' order.
    std::vector<std::string> chipTexts(const std::string& itemId)
    {
        std::vector<std::string> out;
        const int row = rowOf(itemId);
        if (row < 0)
            return out;
        for (const QString& text : itemList()->itemModel()->index(row).data(pricing::ui::kItemChipTextsRole).toStringList())
            out.push_back(text.toStdString());
        return out;
    }

    // A left click on the drawn card: on the chip of the service, or on the menu button. The
    // card is scrolled into sight first, and the spot is found as the painting finds it.
    void clickOnCard(const std::string& itemId, const std::optional<std::string>& serviceId)
    {
        auto* list = itemList();
        ASSERT_NE(list, nullptr);
        const int row = list->itemModel()->rowOf(itemId);
        ASSERT_GE(row, 0) << itemId;
        list->scrollTo(list->itemModel()->index(row));
        pumpEvents(5);
        const auto layout = list->cardLayout(row);
        QRect spot = layout.menu;
        if (serviceId) {
            const auto& services = list->itemModel()->services();
            const auto it = std::find_if(services.begin(), services.end(), [&](const db::Service& s) { return s.id == *serviceId; });
            ASSERT_NE(it, services.end()) << *serviceId;
            spot = layout.chips.at(static_cast<std::size_t>(it - services.begin()));
        }
        ASSERT_TRUE(list->viewport()->rect().contains(spot.center()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spot.center());
        pumpEvents(10);
    }

    std::string message() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }

    KeepCurrencyAndCountry keep;
    AppFixture app;
    DialogHost host;
    pricing::ui::PricesScreen* screen = nullptr;
};

} // namespace vp::test
