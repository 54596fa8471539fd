/*
 * Checks what a user is offered and told when editing or removing an order line or cancelling an
 * order: services, speeds, prices and dialog texts. Most tests are tables of cases run against one
 * small price list, kLive, kPrices and kSpeeds, with lines built by shirtLine() and coveredLine()
 * and then altered. These need no database, but the ones that compare money texts must set the
 * currency to naira first. The last test uses a real database to check how that price list is read
 * from the tables and the settings.
 */
#include "orders/line_edit_choices.h"

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;

db::Service service(std::string id, std::string name)
{
    db::Service s{};
    s.id = std::move(id);
    s.name = std::move(name);
    return s;
}

// The id is put together before the two strings are moved from; after the moves they could no
// longer be relied on. Express is stored equal to normal, so a dearer price in these tests can
// come only from a speed's percentage.
db::Price price(std::string garmentType, std::string serviceId, std::int64_t normal)
{
    db::Price p{};
    p.id = "price-" + garmentType + "-" + serviceId;
    p.garmentTypeId = std::move(garmentType);
    p.serviceId = std::move(serviceId);
    p.normal = normal;
    p.express = normal;
    return p;
}

// The id doubles as the name. The percentage is what the speed adds to the normal price, so 50
// turns 600 into 900.
shell::SpeedOption speed(std::string id, std::int64_t percent, bool hidden = false)
{
    shell::SpeedOption o;
    o.id = id;
    o.name = id;
    o.percent = percent;
    o.hidden = hidden;
    return o;
}

// A shirt washed, its line at 1,000.
db::OrderItem shirtLine()
{
    db::OrderItem line{};
    line.id = "line-1";
    line.orderId = "order-1";
    line.garmentTypeId = std::string("shirt");
    line.serviceId = std::string("wash");
    line.itemName = "Shirt";
    line.serviceName = "Wash";
    line.qty = 2;
    line.unitPrice = 1000;
    line.tagNo = "0012-1 to 2";
    return line;
}

// The same shirt paid for by package cp-1, the key detailsWithPackage() files its package under.
// Its stored unit price is 0, which is what the "was" part of a price text compares with.
db::OrderItem coveredLine()
{
    auto line = shirtLine();
    line.customerPackageId = std::string("cp-1");
    line.unitPrice = 0;
    return line;
}

// An order with one package, cp-1. The string is stored as given, so a case can pass a damaged
// list; with no string the list is the empty JSON array.
OrderDetails detailsWithPackage(std::optional<std::string> services)
{
    OrderDetails d;
    d.order.id = "order-1";
    d.order.number = "0012";
    db::CustomerPackage package{};
    package.id = "cp-1";
    package.name = "Family";
    if (services)
        package.services = *services;
    else
        package.services = "[]";
    d.customerPackages["cp-1"] = package;
    return d;
}

// The order of this list matters: the offered services are expected in it, whatever order a
// package names them in.
const std::vector<db::Service> kLive = {service("wash", "Wash"), service("iron", "Iron"), service("dry", "Dry clean"),
                                        service("fold", "Fold")};
// Fold has a price for a gown but none for a shirt. That makes it the live service a shirt line
// must not be offered.
const pricing::PriceMap kPrices = pricing::priceMapOf(
    {price("shirt", "wash", 1000), price("shirt", "iron", 600), price("shirt", "dry", 2000), price("gown", "fold", 300)});
// Rush is hidden but stays in the list, because a hidden speed must still give a price.
const shell::SpeedOptions kSpeeds = {speed("express", 50), speed("rush", 100, /*hidden=*/true)};

std::vector<std::string> ids(const std::vector<db::Service>& services)
{
    std::vector<std::string> out;
    for (const auto& s : services)
        out.push_back(s.id);
    return out;
}

TEST(LineEditChoices, ServicesOfferedArePricedForTheItemAndLimitedByThePackage)
{
    auto noItem = shirtLine();
    // Prices are looked up by item and service together, so without an item no service can have
    // one.
    noItem.garmentTypeId.reset();
    auto notInDetails = coveredLine();
    // This id is not among the order's packages, so there is no list to limit the services by,
    // even though the line counts as covered.
    notInDetails.customerPackageId = std::string("cp-elsewhere");
    const struct {
        const char* name;
        db::OrderItem line;
        std::optional<std::string> packageServices;
        std::vector<std::string> offered;
    } cases[] = {
        {"every live service priced for the item, in their order", shirtLine(), none, {"wash", "iron", "dry"}},
        {"a plain line ignores the package's list", shirtLine(), std::string(R"(["iron"])"), {"wash", "iron", "dry"}},
        {"a covered line only the package's services", coveredLine(), std::string(R"(["dry","iron"])"), {"iron", "dry"}},
        {"a package listing an unpriced service offers only priced ones", coveredLine(),
         std::string(R"(["fold","wash"])"), {"wash"}},
        {"a package listing nothing leaves every priced one", coveredLine(), std::string("[]"), {"wash", "iron", "dry"}},
        {"a damaged list leaves every priced one", coveredLine(), std::string("not json"), {"wash", "iron", "dry"}},
        {"a package not on the order leaves every priced one", notInDetails, std::string(R"(["dry"])"),
         {"wash", "iron", "dry"}},
        {"a line without an item is offered nothing", noItem, none, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the order too: a package listing dry before iron still gives iron, dry, as in
        // kLive.
        EXPECT_EQ(ids(servicesOffered(detailsWithPackage(c.packageServices), c.line, kLive, kPrices)), c.offered);
    }
}

TEST(LineEditChoices, ThePriceOfAChoiceAndHowItReads)
{
    // The weight makes the price read "per kg" instead of "each". The price itself stays the one
    // for a single kilogram, so 2.5 kg of wash still shows 1,000 and not 2,500.
    auto weighed = shirtLine();
    weighed.weightKg = 2.5;
    weighed.qty = 1;
    // Iron at 600 with express is 600 + 50% = 900, and with rush 600 + 100% = 1,200. A covered
    // line pays the surcharge alone: 50% of wash at 1,000 is 500. The "was" part appears when the
    // result differs from the line's stored unit price, so iron at 900 shows "was ₦1,000" and wash
    // at 1,000 shows nothing.
    const struct {
        const char* name;
        db::OrderItem line;
        std::optional<std::string> service;
        std::optional<std::string> speed;
        std::optional<std::int64_t> price;
        std::string text;
    } cases[] = {
        {"normal speed is the list price", shirtLine(), "wash", none, 1000, "₦1,000 each"},
        {"express adds its percentage", shirtLine(), "iron", "express", 900, "₦900 each (was ₦1,000)"},
        {"a hidden speed still prices", shirtLine(), "iron", "rush", 1200, "₦1,200 each (was ₦1,000)"},
        {"an unknown speed is the normal price", shirtLine(), "wash", "gone", 1000, "₦1,000 each"},
        {"a changed price list shows the stored price", shirtLine(), "dry", none, 2000, "₦2,000 each (was ₦1,000)"},
        {"a covered line costs nothing at normal", coveredLine(), "wash", none, 0, "₦0 each"},
        {"a covered line costs only the surcharge", coveredLine(), "wash", "express", 500, "₦500 each (was ₦0)"},
        {"a weighed line is priced per kg", weighed, "wash", none, 1000, "₦1,000 per kg"},
        {"a weighed line at another price", weighed, "iron", none, 600, "₦600 per kg (was ₦1,000)"},
        {"no price for the service", shirtLine(), "fold", "express", none, ""},
        {"no service", shirtLine(), none, none, none, ""},
    };
    test::KeepCurrencyAndCountry keep;
    // The expected texts are in naira, so this has to come before the first one is built.
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = priceForChoice(c.line, kPrices, kSpeeds, c.service, c.speed);
        EXPECT_EQ(p, c.price);
        // No price means no text to build, so the empty texts in the table are placeholders and
        // are not compared.
        if (p) {
            EXPECT_EQ(priceLineText(c.line, *p), c.text);
        }
    }
}

// A line's own speed comes first. The express flag of the order counts for a line without a speed
// only while none of the order's clothes carries one; as soon as one does, a missing speed means
// normal. Pickup lines get no speed, even on an express order.
TEST(LineEditChoices, TheChangeStartsAtTheLinesSpeed)
{
    auto express = shirtLine();
    express.speed = std::string("express");
    auto pickup = shirtLine();
    pickup.kind = std::string("pickup");
    const struct {
        const char* name;
        bool expressOrder;
        db::OrderItem line;
        std::vector<db::OrderItem> clothes;
        std::optional<std::string> speed;
    } cases[] = {
        {"a normal line", false, shirtLine(), {shirtLine()}, none},
        {"a line with its own speed", false, express, {express}, "express"},
        {"an old express order's line without a speed", true, shirtLine(), {shirtLine()}, "express"},
        {"an express order whose lines carry speeds", true, shirtLine(), {shirtLine(), express}, none},
        {"an extra line has no speed", true, pickup, {shirtLine()}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrderDetails d;
        d.order.express = c.expressOrder;
        // The clothes decide how the order's express flag is read. The line being edited is passed
        // separately, which is why the pickup case can leave it out of the items.
        d.items = c.clothes;
        EXPECT_EQ(startingSpeed(d, c.line), c.speed);
        PriceListNow now{kLive, kPrices, kSpeeds};
        const auto offer = lineEditOffer(d, c.line, now);
        EXPECT_EQ(offer.speed, c.speed);
        EXPECT_EQ(offer.line, c.line);
        // The whole list is handed on, the hidden rush included.
        EXPECT_EQ(offer.speeds, kSpeeds);
    }
}

TEST(LineEditChoices, WhatTheRemoveDialogSays)
{
    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    ManualClock clock(test::DatabaseFixture::kDefaultNowMs);
    // 2.5 kg at 1,000 per kg takes 2,500 off the total, while the plain shirt line takes off 2 x
    // 1,000 = 2,000.
    auto weighed = shirtLine();
    weighed.itemName = "Duvet";
    weighed.qty = 1;
    weighed.weightKg = 2.5;
    weighed.unitPrice = 1000;
    weighed.tagNo = "0012-3";
    // Still has the shirt's item and service ids, so it is the kind that must make the dialog
    // treat it as an extra. The empty tag number leaves out the sentence about printed tags.
    auto pickup = shirtLine();
    pickup.kind = std::string("pickup");
    pickup.itemName = "Pickup";
    pickup.unitPrice = 500;
    pickup.qty = 1;
    pickup.tagNo = "";
    // Copied after the pickup's changes, so it takes over the price of 500, the quantity of 1 and
    // the empty tag; the package line below does the same and then sets its own price.
    auto delivery = pickup;
    delivery.kind = std::string("delivery");
    delivery.itemName = "Delivery";
    auto package = pickup;
    package.kind = std::string("package");
    package.itemName = "Family";
    package.unitPrice = 15000;
    const OrderDetails details = detailsWithPackage(none);
    const struct {
        const char* name;
        db::OrderItem line;
        RemoveLineTexts texts;
    } cases[] = {
        {"clothes", shirtLine(),
         {"Remove 2 x Shirt?", "The order total goes down by ₦2,000. Throw away its printed tags (Tag 0012-1 to 2)."}},
        {"weighed clothes", weighed,
         {"Remove 2.5 kg Duvet?", "The order total goes down by ₦2,500. Throw away its printed tags (Tag 0012-3)."}},
        {"pickup", pickup, {"Remove Pickup?", "The order total goes down by ₦500."}},
        {"delivery", delivery, {"Remove Delivery?", "The order total goes down by ₦500."}},
        {"package sale without its package row", package,
         {"Remove Family?", "The order total goes down by ₦15,000. The package is cancelled; anything it covered goes "
                            "back to normal prices on new orders."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(removeLineTexts(details, c.line, clock), c.texts);
    }
}

TEST(LineEditChoices, TheCancellationsReasonAndMoneyLine)
{
    // The typed text counts only when "Other" is chosen, and is trimmed. Blank text gives an empty
    // reason, which cancelOrder refuses.
    const struct {
        std::string_view chosen;
        std::string other;
        std::string reason;
    } reasons[] = {
        {"Entered by mistake", "ignored", "Entered by mistake"},
        {"Duplicate order", "", "Duplicate order"},
        {"Customer changed their mind", "", "Customer changed their mind"},
        {"Other", "", ""},
        {"Other", " \t ", ""},
        {"Other", "  lost the ticket ", "lost the ticket"},
    };
    for (const auto& r : reasons) {
        SCOPED_TRACE(std::string(r.chosen) + "/" + r.other);
        EXPECT_EQ(cancelReason(r.chosen, r.other), r.reason);
    }

    test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("NGN"));
    const auto paid = [](std::int64_t amount, std::string method) {
        db::Payment p{};
        p.amount = amount;
        p.method = std::move(method);
        return p;
    };
    // The total is the sum of the payments, 1,000 + 500 = 1,500, followed by each amount with its
    // method. A method without a display name, such as "card", is shown as stored.
    const struct {
        const char* name;
        std::vector<db::Payment> refundable;
        std::string text;
    } money[] = {
        {"nothing paid", {}, "Nothing was paid on this order."},
        {"a deposit and a payment", {paid(1000, "cash"), paid(500, "pos")},
         "Give back ₦1,500 (₦1,000 Cash, ₦500 POS). It is recorded as a refund, so the day's cash count stays right."},
        {"a transfer and an unknown method", {paid(250, "transfer"), paid(70, "card")},
         "Give back ₦320 (₦250 Transfer, ₦70 card). It is recorded as a refund, so the day's cash count stays right."},
    };
    for (const auto& m : money) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(cancelMoneyText(m.refundable), m.text);
    }
}

class PriceListNowDb : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(PriceListNowDb, ReadsLiveServicesPricesAndTheStoredSpeeds)
{
    const auto now = run([](sql::Connection& c) {
        auto press = db::ServicesCompanion::insert("Press");
        // The high sort numbers place Press and Gone behind services with lower ones. Press at 100
        // is then last only if the deleted Gone at 101 is left out.
        press.sort = 100;
        const auto pressId = c.insertReturning(press).id;
        auto gone = db::ServicesCompanion::insert("Gone");
        gone.sort = 101;
        gone.deletedAt = sql::DateTime::fromSeconds(1);
        c.insert(gone);
        const auto coat = c.insertReturning(db::GarmentTypesCompanion::insert("Coat")).id;
        c.insert(db::PricesCompanion::insert(coat, pressId, 700, 1000));
        const auto hat = c.insertReturning(db::GarmentTypesCompanion::insert("Hat")).id;
        // The price row is marked deleted while its item and service are both live, so only the
        // mark on the price itself can keep it out.
        auto removed = db::PricesCompanion::insert(hat, pressId, 9999, 9999);
        removed.deletedAt = sql::DateTime::fromSeconds(1);
        c.insert(removed);
        db::writeSetting(c, "speeds", R"([{"id":"same-day","name":"Same day","percent":80}])");
        auto read = readPriceListNow(c);
        return std::make_tuple(read, pressId, coat, hat);
    });
    const auto& [read, pressId, coat, hat] = now;
    // back() on an empty list would be undefined, so the test has to stop here if nothing was
    // read.
    ASSERT_FALSE(read.services.empty());
    EXPECT_EQ(read.services.back().name, "Press") << "live services in their sort order";
    for (const auto& s : read.services)
        EXPECT_NE(s.name, "Gone");
    // Stops the test when the price is missing, since at() would throw. Keys are item first, then
    // service.
    ASSERT_TRUE(read.prices.contains({coat, pressId}));
    EXPECT_EQ(read.prices.at({coat, pressId}).normal, 700);
    EXPECT_FALSE(read.prices.contains({hat, pressId})) << "a removed price is not offered";
    ASSERT_EQ(read.speeds.size(), 1u);
    EXPECT_EQ(read.speeds[0].id, "same-day");
    EXPECT_EQ(read.speeds[0].percent, 80);
}

} // namespace
