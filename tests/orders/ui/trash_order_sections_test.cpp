#include "orders/ui/trash_order_sections.h"

#include "database/tables/all_tables.h"
#include "pricing/price_list_providers.h"
#include "pricing/pricing_test_support.h"
#include "pricing/ui/trash_screen.h"
#include "shell/ui/trash_sections.h"
#include "pricing/ui/trash_test_support.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/clamped_text.h"
#include "kit/navigator.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"
#include "support/page_stack.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace vp::orders::ui {
namespace {

using pricing::ui::TrashScreen;
using shell::ui::TrashSection;
using pricing::ui::trash_test::emptyText;
using pricing::ui::trash_test::section;
using pricing::ui::trash_test::visibleRows;
using test::pumpEvents;
using test::pumpUntil;
using test::saveShot;
using test::secondsAt;

constexpr std::int64_t kNow = 1'765'000'000;

std::string when(std::int64_t seconds) { return shell::formatDateTime(secondsAt(seconds)); }

db::OrderItem line(const std::string& name, std::int64_t qty, std::int64_t unitPrice, std::optional<double> kg,
                   std::int64_t removedAt)
{
    db::OrderItem item;
    item.itemName = name;
    item.qty = qty;
    item.unitPrice = unitPrice;
    item.weightKg = kg;
    item.deletedAt = secondsAt(removedAt);
    return item;
}

class TrashOrderTexts : public ::testing::Test {
protected:
    TrashOrderTexts() { shell::setCurrentCurrency(shell::findCurrency("NGN")); }
    test::KeepCurrencyAndCountry keep;
};

TEST_F(TrashOrderTexts, ARemovedLineShowsItsQuantityOrWeightNameAndAmount)
{
    struct Case {
        const char* name;
        db::OrderItem item;
        TrashRowTexts want;
    };
    db::Order order;
    order.number = "0012";
    const std::vector<Case> cases = {
        {"pieces", line("Shirt", 3, 500, std::nullopt, kNow - 60),
         {"3 x Shirt (\u20A61,500)", "#0012 \u00B7 removed " + when(kNow - 60)}},
        {"weighed", line("Mixed wash", 1, 800, 2.5, kNow - 90),
         {"2.5 kg Mixed wash (\u20A62,000)", "#0012 \u00B7 removed " + when(kNow - 90)}},
        {"whole kilograms", line("Duvet", 1, 700, 3.0, kNow),
         {"3 kg Duvet (\u20A62,100)", "#0012 \u00B7 removed " + when(kNow)}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(removedItemTexts({k.item, order}), k.want);
    }
}

TEST_F(TrashOrderTexts, ACancelledOrderShowsThePartsOfItsCancellationItHas)
{
    struct Case {
        const char* name;
        std::optional<std::int64_t> cancelledAt;
        std::optional<std::string> reason;
        std::string subtitle;
    };
    const std::vector<Case> cases = {
        {"time and reason", kNow - 600, "Customer changed mind",
         "Cancelled " + when(kNow - 600) + " \u00B7 Customer changed mind"},
        {"time only", kNow - 600, std::nullopt, "Cancelled " + when(kNow - 600)},
        {"reason only", std::nullopt, "Duplicate", "Duplicate"},
        {"neither", std::nullopt, std::nullopt, ""},
        {"a blank reason counts as none", std::nullopt, std::string("  "), ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        OrderWithCustomer row;
        row.order.number = "0013";
        row.order.total = 4500;
        row.order.cancelledAt = k.cancelledAt ? std::optional(secondsAt(*k.cancelledAt)) : std::nullopt;
        row.order.cancelReason = k.reason;
        row.customer.name = "Chioma";
        EXPECT_EQ(cancelledOrderTexts(row), (TrashRowTexts{"#0013 \u00B7 Chioma \u00B7 \u20A64,500", k.subtitle}));
    }
}

// The whole Trash with the orders' sections, over a root page, the owner signed in.
class TrashWithOrders : public ::testing::Test {
protected:
    TrashWithOrders()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        kit::applyAppTheme(*qApp, false);
        registerTrashOrderSections(screens);
        app.query<int>([](sql::Connection& c) {
            test::clearPriceList(c);
            return 0;
        });
        app.signIn(app.addUser("Ada", "owner", "1234"));
        nav = test::showPageStack(window, 760, 1400);
    }
    ~TrashWithOrders() override
    {
        delete nav;
        pumpEvents(10);
    }

    TrashScreen* open()
    {
        nav->push(new TrashScreen({app.container, {}, screens, {}}));
        auto* page = qobject_cast<TrashScreen*>(nav->current());
        EXPECT_NE(page, nullptr);
        // The lists load on the database worker; the sections redraw on the turn after.
        EXPECT_TRUE(pumpUntil([&] {
            return pricing::ui::trash_test::priceListTrashLoaded(app.container) &&
                   app.container.read(removedOrderItemsProvider).hasValue() &&
                   app.container.read(cancelledOrdersProvider).hasValue();
        }));
        pumpEvents(30);
        return page;
    }

    // An order of Chioma's: a live line and, when asked, a removed one; cancelled when asked.
    std::string addOrder(const std::string& number, bool cancelled, std::optional<std::int64_t> lineRemovedAt)
    {
        return app.query<std::string>([&](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = "Chioma " + number;
            cu.phone = "+234 800 000 " + number;
            const auto customer = c.insertReturning(cu).id;
            auto o = db::OrdersCompanion::insert(number, customer, secondsAt(kNow + 86'400), 4500, 4500);
            if (cancelled) {
                o.status = std::string("cancelled");
                o.cancelledAt = std::optional(secondsAt(kNow - 300));
                o.cancelReason = std::optional<std::string>("Customer changed mind");
            }
            const auto order = c.insertReturning(o).id;
            c.insert(db::OrderItemsCompanion::insert(order, "Shirt", "Washing", 3, 1500, number + "-1"));
            if (lineRemovedAt) {
                auto removed = db::OrderItemsCompanion::insert(order, "Blouse", "Washing", 2, 500, number + "-4");
                removed.deletedAt = std::optional(secondsAt(*lineRemovedAt));
                c.insert(removed);
            }
            return order;
        });
    }

    static std::vector<TrashRowTexts> rows(TrashSection* s) { return pricing::ui::trash_test::rows<TrashRowTexts>(s); }

    std::string shownPageTitle()
    {
        auto* title = nav->current()->findChild<QLabel*>("pageTitle");
        return title ? title->text().toStdString() : std::string();
    }

    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    // Holds the orders' sections, as the program's registry does.
    shell::ui::ScreenRegistry screens;
    QWidget window;
    kit::Navigator* nav = nullptr;
};

TEST_F(TrashWithOrders, AnEmptyDatabaseShowsEveryEmptyText)
{
    auto* page = open();
    std::vector<std::pair<std::string, std::string>> shown;
    for (auto* s : page->findChildren<TrashSection*>())
        shown.emplace_back(s->titleLabel()->text().toStdString(), emptyText(s));
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{"Price list items", "Nothing deleted."},
                                                                        {"Services", "Nothing deleted."},
                                                                        {"Packages for sale", "Nothing deleted."},
                                                                        {"Removed from orders", "Nothing removed."},
                                                                        {"Cancelled orders", "None."}}));
    saveShot(page, "trash_empty");
}

TEST_F(TrashWithOrders, RemovedLinesAndCancelledOrdersShowAsRowsThatOpenTheirOrder)
{
    app.query<int>([](sql::Connection& c) {
        test::addItem(c, "g1", "Shirt", kNow - 3'600);
        test::addItem(c, "g2", std::string(120, 'L') + " long item name", kNow - 7'200);
        test::addService(c, "s1", "Ironing", 100, kNow - 3'600);
        db::PackagesCompanion p;
        p.id = "p1";
        p.name = "Family bundle";
        p.price = 25'000;
        p.contents = "[]";
        p.deletedAt = std::optional(secondsAt(kNow - 3'600));
        c.insert(p);
        return 0;
    });
    addOrder("0012", false, kNow - 120);
    addOrder("0013", true, std::nullopt);
    auto* page = open();
    for (const char* name : {"trashItems", "trashServices", "trashPackages"})
        EXPECT_FALSE(visibleRows(section(page, name)).empty()) << name;
    EXPECT_EQ(rows(section(page, "trashRemovedItems")),
              (std::vector<TrashRowTexts>{{"2 x Blouse (\u20A61,000)", "#0012 \u00B7 removed " + when(kNow - 120)}}));
    EXPECT_EQ(rows(section(page, "trashCancelledOrders")),
              (std::vector<TrashRowTexts>{{"#0013 \u00B7 Chioma 0013 \u00B7 \u20A64,500",
                                           "Cancelled " + when(kNow - 300) + " \u00B7 Customer changed mind"}}));
    EXPECT_EQ(emptyText(section(page, "trashRemovedItems")), "");
    EXPECT_EQ(emptyText(section(page, "trashCancelledOrders")), "");
    for (const char* name : {"trashRemovedItems", "trashCancelledOrders"}) {
        const auto shown = visibleRows(section(page, name));
        ASSERT_EQ(shown.size(), 1u) << name;
        EXPECT_NE(shown.front()->findChild<QWidget*>("trashRowChevron"), nullptr) << name;
    }
    saveShot(page, "trash_rows");

    struct Case {
        const char* section;
        std::string title;
    };
    for (const Case& k : {Case{"trashRemovedItems", "Order #0012"}, Case{"trashCancelledOrders", "Order #0013"}}) {
        SCOPED_TRACE(k.section);
        const auto shown = visibleRows(section(page, k.section));
        ASSERT_EQ(shown.size(), 1u);
        QWidget* row = shown.front();
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        ASSERT_TRUE(pumpUntil([&] { return nav->depth() == 3; }));
        EXPECT_TRUE(pumpUntil([&] { return shownPageTitle() == k.title; })) << shownPageTitle();
        // Escape goes back to the Trash, which is still there.
        QTest::keyClick(nav->current(), Qt::Key_Escape);
        ASSERT_TRUE(pumpUntil([&] { return nav->depth() == 2; }));
        EXPECT_EQ(nav->current(), page);
    }

    // Enter on a focused row opens it as a click does.
    const auto shown = visibleRows(section(page, "trashCancelledOrders"));
    ASSERT_EQ(shown.size(), 1u);
    QWidget* row = shown.front();
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return nav->depth() == 3; }));
    EXPECT_TRUE(pumpUntil([&] { return shownPageTitle() == "Order #0013"; })) << shownPageTitle();
}

TEST_F(TrashWithOrders, ARowFollowsItsListAsOrdersChange)
{
    const std::string order = addOrder("0012", false, std::nullopt);
    auto* page = open();
    EXPECT_EQ(emptyText(section(page, "trashCancelledOrders")), "None.");
    app.query<int>([&](sql::Connection& c) {
        db::OrdersCompanion change;
        change.status = std::string("cancelled");
        change.cancelReason = std::optional<std::string>("Duplicate");
        c.update(change, "id = ?", {order});
        return 0;
    });
    EXPECT_TRUE(pumpUntil([&] { return rows(section(page, "trashCancelledOrders")).size() == 1; }));
    EXPECT_EQ(rows(section(page, "trashCancelledOrders")).front().subtitle, "Duplicate");
}

} // namespace
} // namespace vp::orders::ui
