/*
 * Builds the rows, draft lines and shop inputs that the Counter's tests start from, with defaults
 * that agree with each other: a line made with the defaults costs 700, the same as the shop's
 * washed shirt. The free functions return plain values that a test may alter before use.
 * CounterShop puts them together with a clock that the test controls, and the package builder
 * takes that clock so that its dates fit the shop's present.
 */
#pragma once

// Small builders for the Counter's tests: a shop with shirts and trousers at two services, one
// express option, customer packages as the provider would deliver them, and local times.

#include "counter/new_order_state.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vp::counter::test {

// Milliseconds of a local wall-clock time in the process's zone.
inline std::int64_t localMs(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toMSecsSinceEpoch();
}

// Goes the opposite way to localMs and in the same zone, so a test can state a local midnight as
// text whatever the zone's offset is.
inline std::string localText(sql::DateTime t)
{
    return QDateTime::fromMSecsSinceEpoch(t.ms, Qt::LocalTime).toString("ddd yyyy-MM-dd HH:mm").toStdString();
}

// Monday 14 December 2026, 10:20 (Africa/Lagos in these tests).
inline std::int64_t mondayMs()
{
    return localMs(2026, 12, 14, 10, 20);
}

inline db::Service service(const std::string& id, const std::string& name, std::int64_t turnaround = 48,
                           std::int64_t express = 24)
{
    db::Service s{};
    s.id = id;
    s.name = name;
    s.turnaroundHours = turnaround;
    s.expressHours = express;
    return s;
}

inline db::GarmentType garmentType(const std::string& id, const std::string& name,
                                   const std::string& category = "Clothes", bool perKg = false)
{
    db::GarmentType g{};
    g.id = id;
    g.name = name;
    g.category = category;
    g.perKg = perKg;
    g.active = true;
    return g;
}

// The express field repeats the normal price. A test that expects 1050 for an express shirt can
// therefore get it only from the speed option's percent, not from this row.
inline db::Price price(const std::string& garmentTypeId, const std::string& serviceId, std::int64_t normal)
{
    db::Price p{};
    p.id = "price-" + garmentTypeId + "-" + serviceId;
    p.garmentTypeId = garmentTypeId;
    p.serviceId = serviceId;
    p.normal = normal;
    p.express = normal;
    return p;
}

inline shell::SpeedOption speed(const std::string& id, std::int64_t percent,
                                  std::optional<std::int64_t> maxHours = std::nullopt)
{
    shell::SpeedOption o;
    o.id = id;
    o.name = id == "express" ? "Express" : id;
    o.percent = percent;
    o.max = maxHours;
    return o;
}

// Naming a speed does not add its surcharge: the line keeps the unitPrice given, and has no
// basePrice, until repriceLines runs. Tests of repricing pass a price such as 0 or 1 to show that
// it gets replaced. Any service other than "wash" is named "Dry Clean".
inline orders::DraftLine line(const std::string& garmentTypeId, std::int64_t qty,
                              std::optional<std::string> speedId = std::nullopt, std::int64_t unitPrice = 700,
                              const std::string& serviceId = "wash")
{
    orders::DraftLine l;
    l.garmentTypeId = garmentTypeId;
    l.serviceId = serviceId;
    l.itemName = garmentTypeId == "shirt" ? "Shirt" : garmentTypeId;
    l.serviceName = serviceId == "wash" ? "Wash & Iron" : "Dry Clean";
    l.unitPrice = unitPrice;
    l.qty = qty;
    l.speed = std::move(speedId);
    return l;
}

inline customers::PackageAllowance listed(std::vector<std::string> items, std::int64_t count)
{
    customers::PackageAllowance a;
    a.items = std::move(items);
    a.count = count;
    return a;
}

inline customers::PackageAllowance anyItem(std::int64_t count, std::vector<std::string> except = {})
{
    customers::PackageAllowance a;
    a.any = true;
    a.count = count;
    a.except = std::move(except);
    return a;
}

// A running package as the provider delivers it: started the day before, ending in 30 days.
inline customers::CustomerPackageView package(const std::string& id, const std::string& name,
                                              customers::PackageContents allowances,
                                              std::vector<std::int64_t> left, const Clock& clock)
{
    customers::CustomerPackageView v;
    v.id = id;
    v.name = name;
    v.price = 10000;
    v.startsAt = sql::DateTime::fromMs(clock.nowMs() - 24LL * 3600 * 1000);
    v.endsAt = sql::DateTime::fromMs(clock.nowMs() + 30LL * 24 * 3600 * 1000);
    v.allowances = std::move(allowances);
    // Needs one entry for each allowance, in the same order. Pickups and deliveries are not set
    // here; a test that needs them assigns them afterwards.
    v.left = std::move(left);
    return v;
}

inline db::Customer customer(const std::string& id = "customer-1", const std::string& name = "Ada Obi")
{
    db::Customer c{};
    c.id = id;
    c.name = name;
    c.phone = "2348000000000";
    return c;
}

// The contents are passed as JSON text, an array with one object per allowance, while the package
// builder above takes allowances already parsed.
inline db::Package packageDefinition(const std::string& id, const std::string& name, std::int64_t price,
                                     const std::string& contents, std::int64_t days = 30)
{
    db::Package p{};
    p.id = id;
    p.name = name;
    p.price = price;
    p.days = days;
    p.contents = contents;
    p.services = "[]";
    p.active = true;
    return p;
}

// The shop of the worked example: Shirt 700 and Trousers 900 at Wash & Iron and Dry Clean, one
// express option of 50 %, the built-in order types, naira.
class CounterShop {
public:
    explicit CounterShop(std::int64_t nowMs = mondayMs()) : clock(nowMs), inputs(clock)
    {
        // Changes a setting of the whole process, not of this object, so creating a shop is enough
        // to make amounts format in naira.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        inputs.services = {service("wash", "Wash & Iron", 48, 24), service("dry", "Dry Clean", 72, 24)};
        // The gaps are used by tests: trousers have no price at "dry", and the suit has a name but
        // no price at all, so a suit line keeps the price it was given.
        inputs.prices = pricing::priceMapOf({price("shirt", "wash", 700), price("trousers", "wash", 900),
                                             price("shirt", "dry", 1000)});
        inputs.speeds = {speed("express", 50)};
        inputs.garmentTypeNames = {{"shirt", "Shirt"}, {"trousers", "Trousers"}, {"suit", "Suit"}};
    }

    // Members are built in the order declared. This one exists before the constructor body sets
    // the currency and is destroyed last, and clock has to stand before inputs, which is built
    // from it.
    vp::test::KeepCurrencyAndCountry keep;
    ManualClock clock;
    CounterInputs inputs;
};

} // namespace vp::counter::test
