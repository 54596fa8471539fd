#pragma once

// A New order page's worth of state for the item grid and the line tiles: Shirt and Trousers
// (Clothes) and a Duvet by weight at Wash & Iron and Dry Clean, a Suit whose only price was
// removed, a Tie no service prices, one express option of 50 %, on a real temporary database.

#include "counter/ui/new_order_section.h"
#include "orders/ui/dialog_test_support.h"
#include "pricing/price_list_providers.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"

#include <QApplication>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace vp::counter::ui::test {

inline db::GarmentType garment(const std::string& id, const std::string& name, const std::string& category = "Clothes",
                               bool perKg = false)
{
    db::GarmentType g{};
    g.id = id;
    g.name = name;
    g.category = category;
    g.perKg = perKg;
    g.active = true;
    return g;
}

inline db::Price priceOf(const std::string& garmentTypeId, const std::string& serviceId, std::int64_t normal)
{
    db::Price p{};
    p.id = "price-" + garmentTypeId + "-" + serviceId;
    p.garmentTypeId = garmentTypeId;
    p.serviceId = serviceId;
    p.normal = normal;
    p.express = normal;
    return p;
}

inline db::Service serviceOf(const std::string& id, const std::string& name)
{
    db::Service s{};
    s.id = id;
    s.name = name;
    s.turnaroundHours = 48;
    s.expressHours = 24;
    return s;
}

struct ItemPage {
    ItemPage() : inputs(app.clock)
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        app.container.overrideWithValue(pricing::deletedPricesProvider,
                                        pricing::PriceMapValue::data(pricing::priceMapOf({priceOf("suit", "wash", 2500)})));
        inputs.services = {serviceOf("wash", "Wash & Iron"), serviceOf("dry", "Dry Clean")};
        inputs.prices = pricing::priceMapOf({priceOf("shirt", "wash", 700), priceOf("trousers", "wash", 900),
                                             priceOf("shirt", "dry", 1000), priceOf("duvet", "wash", 1500)});
        pricing::SpeedOption express;
        express.id = "express";
        express.name = "Express";
        express.percent = 50;
        inputs.speeds = {express};
        inputs.allGarmentTypes = {garment("shirt", "Shirt"), garment("trousers", "Trousers"),
                                  garment("duvet", "Duvet", "Household", true), garment("suit", "Suit"),
                                  garment("tie", "Tie")};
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
