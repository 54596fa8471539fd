#pragma once

// A New order page's worth of state for the item grid and the line tiles: Shirt and Trousers
// (Clothes) and a Duvet by weight at Wash & Iron and Dry Clean, a Suit whose only price was
// removed, a Tie no service prices, one express option of 50 %, on a real temporary database.

#include "counter/counter_test_support.h"
#include "counter/ui/new_order_section.h"
#include "support/dialog_test_support.h"
#include "pricing/price_list_providers.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace vp::counter::ui::test {

using counter::test::garmentType;
using counter::test::price;
using counter::test::service;

struct ItemPage {
    ItemPage() : inputs(app.clock)
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        app.container.overrideWithValue(pricing::deletedPricesProvider,
                                        pricing::PriceMapValue::data(pricing::priceMapOf({price("suit", "wash", 2500)})));
        inputs.services = {service("wash", "Wash & Iron"), service("dry", "Dry Clean")};
        inputs.prices = pricing::priceMapOf({price("shirt", "wash", 700), price("trousers", "wash", 900),
                                             price("shirt", "dry", 1000), price("duvet", "wash", 1500)});
        shell::SpeedOption express;
        express.id = "express";
        express.name = "Express";
        express.percent = 50;
        inputs.speeds = {express};
        inputs.allGarmentTypes = {garmentType("shirt", "Shirt"), garmentType("trousers", "Trousers"),
                                  garmentType("duvet", "Duvet", "Household", true), garmentType("suit", "Suit"),
                                  garmentType("tie", "Tie")};
        inputs.orderableGarmentTypeIds = {"shirt", "trousers", "duvet", "suit", "tie"};
        inputs.garmentTypeNames = {{"shirt", "Shirt"}, {"trousers", "Trousers"}, {"duvet", "Duvet"}};
        host.window.setLayout(new QVBoxLayout);
    }

    // Shows a part of the page in the host window, rebuilt after every change as the page does.
    template <class Section>
    Section* show()
    {
        auto* section = new Section(page, &host.window);
        host.window.layout()->addWidget(section);
        sections.push_back(section);
        section->rebuild();
        vp::test::pumpEvents(10);
        return section;
    }

    // Focus starts in a field beside the part, as on the page, and Tab goes on to the part.
    void tabInto(QWidget* part, const char* what, QLineEdit** field = nullptr)
    {
        auto* before = new QLineEdit(&host.window);
        if (field)
            *field = before;
        host.window.layout()->addWidget(before);
        host.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
        before->setFocus();
        vp::test::pumpEvents(5);
        QTest::keyClick(before, Qt::Key_Tab);
        vp::test::pumpEvents(5);
        ASSERT_TRUE(part->hasFocus()) << "Tab reaches " << what;
    }
    // The window active again after a dialog (the offscreen platform does not do it by itself):
    // the part is still where its keys go.
    void backFromDialog(QWidget* part)
    {
        host.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
        vp::test::pumpEvents(5);
        ASSERT_TRUE(part->hasFocus());
    }

    QDialog* waitForDialog(const char* name)
    {
        EXPECT_TRUE(vp::test::pumpUntil([&] { return host.dialog(name) != nullptr; })) << name;
        vp::test::pumpEvents(10); // until it is the active window
        return host.dialog(name);
    }

    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::DialogHost host;
    NewOrderScreenState state;
    CounterInputs inputs;
    int changes = 0;
    std::vector<NewOrderSection*> sections;
    NewOrderPageContext page{app.container, state, inputs, [this] {
                                 ++changes;
                                 for (auto* s : sections)
                                     s->rebuild();
                             }};
};

} // namespace vp::counter::ui::test
