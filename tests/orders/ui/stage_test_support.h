#pragma once

// A shop with one customer and her orders, a signed-in user when asked, the recording link
// opener and a ready message, for the tests of the stage screens; and the plainest order, for
// the tests of the other order screens.

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "orders/order_creation.h"
#include "orders/order_details.h"
#include "orders/tag_codes.h"
#include "shell/country_currency.h"
#include "shell/settings_providers.h"
#include "shell/ui/screen_registry.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace vp::orders::ui::test {

using vp::test::pumpEvents;
using vp::test::saveShot;
using vp::test::pumpUntil;

// A walk-in order of one Shirt at 2,000 for Ada Obi, whose row is added now; not yet saved, so
// that a test can take a deposit with it.
inline NewOrder walkInShirtOrder(sql::Connection& c)
{
    db::CustomersCompanion cu;
    cu.name = std::string("Ada Obi");
    cu.phone = std::string("2348000000000");
    NewOrder o;
    o.customerId = c.insertReturning(cu).id;
    o.orderType = "walkin";
    DraftLine shirt;
    shirt.itemName = "Shirt";
    shirt.unitPrice = 2000;
    o.lines = {shirt};
    return o;
}

struct StageShop {
    StageShop()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        platform.install(app.container);
        openHandOverChecks = 0;
        // Keeps the settings loaded, as the running program's screens do.
        settingsWatch = app.container.listen<state::AsyncValue<db::SettingsMap>>(
            shell::settingsProvider, [](const state::AsyncValue<db::SettingsMap>&) {});
        pumpUntil([&] { return app.container.read(shell::settingsProvider).hasValue(); });
    }
    ~StageShop()
    {
        openHandOverChecks = 0;
    }

    // An order of 2,000 (a line of two shirts and one of a suit) for Ada Obi at `status`.
    OrderDetails storeOrder(const std::string& status = "received", std::int64_t paid = 0,
                            const std::string& orderType = "walkin")
    {
        const auto id = app.query<std::string>([=, this](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("+234 800 000 0000");
            NewOrder o;
            o.customerId = c.insertReturning(cu).id;
            o.orderType = orderType;
            o.readyBy = sql::DateTime::fromMs(app.clock.nowMs() + 86'400'000);
            DraftLine shirts;
            shirts.itemName = "Shirt";
            shirts.serviceName = "Wash & iron";
            shirts.unitPrice = 500;
            shirts.qty = 2;
            DraftLine suit;
            suit.itemName = "Suit";
            suit.serviceName = "Dry clean";
            suit.unitPrice = 1000;
            suit.notes = std::string("Stain on sleeve");
            o.lines = {shirts, suit};
            const auto orderId = createOrder(c, o);
            db::OrdersCompanion set;
            set.status = status;
            c.update(set, "id = ?", {orderId});
            if (paid)
                c.execute("UPDATE orders SET paid = ? WHERE id = ?", {paid, orderId});
            return orderId;
        });
        return load(id);
    }
    OrderDetails load(const std::string& id)
    {
        return *app.query<std::optional<OrderDetails>>([id](sql::Connection& c) { return loadOrderDetails(c, id); });
    }
    db::Order order(const std::string& id) { return load(id).order; }
    std::vector<db::Payment> payments(const std::string& id)
    {
        return app.query<std::vector<db::Payment>>(
            [id](sql::Connection& c) { return c.select<db::Payment>("WHERE order_id = ? ORDER BY rowid", {id}); });
    }
    // "action: details" of the entries of the order, oldest first.
    std::vector<std::string> activity(const std::string& orderId)
    {
        return app.query<std::vector<std::string>>([orderId](sql::Connection& c) {
            std::vector<std::string> out;
            for (const auto& a : c.select<db::Activity>("WHERE order_id = ? ORDER BY rowid", {orderId}))
                out.push_back(a.action + ": " + a.details);
            return out;
        });
    }
    void setting(const std::string& key, const std::string& value) { vp::test::putSetting(app, key, value); }
    db::User signInAs(const std::string& role)
    {
        auto user = app.addUser("Bola " + role, role, "1234");
        app.signIn(user);
        return user;
    }

    std::string message()
    {
        return kit::SnackBarHost::of(&host.window)->currentText().toStdString();
    }
    bool showsMessage(const std::string& text)
    {
        return pumpUntil([&] { return message() == text; });
    }
    void dismissMessages()
    {
        auto* bar = kit::SnackBarHost::of(&host.window);
        while (bar->isShowing() || !bar->waiting().empty())
            bar->dismissCurrent();
    }
    QDialog* waitForDialog(const char* name)
    {
        pumpUntil([&] { return host.dialog(name) != nullptr; });
        return host.dialog(name);
    }
    template <class T = QPushButton>
    void click(QDialog* dialog, const char* name)
    {
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<T*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::FakePlatform platform;
    // What the order's page opens other features' screens through: none here.
    shell::ui::ScreenRegistry screens;
    vp::test::DialogHost host;
    state::Subscription settingsWatch;
};

} // namespace vp::orders::ui::test
