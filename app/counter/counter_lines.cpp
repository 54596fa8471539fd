/*
 * Works out what an order at the counter will bill from the screen's state and the CounterInputs.
 * The usable packages are fetched once per calculation; billableOver applies them to the garment
 * lines and feeLinesOver to the pickup and delivery fees. orderTotals sums the result, adds the
 * price of a package being sold and works out the discount; linesSubtotal, discountAmount and
 * orderTotal each return one part of it. Only repriceLines changes the state it is given.
 */
#include "counter/counter_lines.h"

#include "counter/package_allocation.h"
#include "orders/order_details.h"
#include "shell/formatters.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <set>

namespace vp::counter {

std::int64_t amountOrZero(std::string_view text)
{
    return shell::parseAmountInput(text).value_or(0);
}

std::optional<std::int64_t> optionalAmount(std::string_view text)
{
    // Blank text is an amount of 0, while text that cannot be read gives none, so a caller can
    // tell a mistake from an empty field.
    if (!shell::isNotBlank(text))
        return 0;
    return shell::parseAmountInput(text);
}

void repriceLines(NewOrderScreenState& state, const pricing::PriceMap& prices, const shell::SpeedOptions& speeds)
{
    for (orders::DraftLine& line : state.lines) {
        // Lines with a kind, such as those of makeFeeLine, are left alone; a pair missing from the
        // map keeps the price it has.
        if (line.kind || !line.garmentTypeId || !line.serviceId)
            continue;
        const auto it = prices.find(pricing::PriceKey(*line.garmentTypeId, *line.serviceId));
        if (it == prices.end())
            continue;
        const std::int64_t normal = it->second.normal;
        // Starts from the list price each time, not from the line's unitPrice, so running this
        // again does not put one speed price on top of another. basePrice is kept only while a
        // speed is set.
        line.unitPrice = shell::priceForSpeed(speeds, normal, line.speed);
        if (line.speed)
            line.basePrice = normal;
        else
            line.basePrice.reset();
    }
}

namespace {

const shell::OrderType* typeById(const shell::OrderTypes& types, const std::string& id)
{
    for (const shell::OrderType& type : types.entries)
        if (type.id == id)
            return &type;
    return nullptr;
}

// The first usable package that is active and still has a pickup (delivery) to give.
const customers::CustomerPackageView* coveringFeePackage(const std::vector<customers::CustomerPackageView>& usable,
                                                         bool pickup, const Clock& clock)
{
    for (const auto& package : usable) {
        const std::int64_t left = pickup ? package.pickupsLeft : package.deliveriesLeft;
        if (left > 0 && package.isActive(clock))
            return &package;
    }
    return nullptr;
}

std::vector<orders::DraftLine> feeLinesOver(const NewOrderScreenState& state, const CounterInputs& inputs,
                                            const std::vector<customers::CustomerPackageView>& usable)
{
    std::vector<orders::DraftLine> out;
    if (state.addingItems())
        return out;
    // An unknown type gives no fee lines; one with both flags gives two, pickup first. Pickups and
    // deliveries are counted apart, so one package can cover both.
    const shell::OrderType* type = typeById(inputs.orderTypes, state.orderType);
    if (type && type->pickup)
        out.push_back(
            makeFeeLine("pickup", "Pickup", coveringFeePackage(usable, true, *inputs.clock), state.pickupFee));
    if (type && type->delivery)
        out.push_back(
            makeFeeLine("delivery", "Delivery", coveringFeePackage(usable, false, *inputs.clock), state.deliveryFee));
    return out;
}

std::vector<orders::DraftLine> billableOver(const NewOrderScreenState& state, const CounterInputs& inputs,
                                            const std::vector<customers::CustomerPackageView>& usable)
{
    // Fee lines have their package settled already, so they join after applyPackagesToLines and do
    // not pass through it.
    std::vector<orders::DraftLine> out = applyPackagesToLines(state.lines, usable, *inputs.clock);
    for (orders::DraftLine& fee : feeLinesOver(state, inputs, usable))
        out.push_back(std::move(fee));
    return out;
}

} // namespace

orders::DraftLine makeFeeLine(const std::string& kind, const std::string& itemName,
                              const customers::CustomerPackageView* package, std::int64_t fee)
{
    orders::DraftLine line;
    line.kind = kind;
    line.itemName = itemName;
    line.serviceName = "";
    line.qty = 1;
    // A covered fee stays on the order at 0 and names the package that covers it; without a
    // package the whole fee is charged.
    if (package) {
        line.unitPrice = 0;
        line.customerPackageId = package->id;
    } else {
        line.unitPrice = fee;
    }
    return line;
}

std::vector<orders::DraftLine> feeLines(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    return feeLinesOver(state, inputs, usablePackages(state, inputs));
}

std::vector<orders::DraftLine> billableLines(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    return billableOver(state, inputs, usablePackages(state, inputs));
}

OrderTotals orderTotals(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    OrderTotals totals;
    const auto sale = currentPackageSale(state, inputs);
    totals.subtotal = orders::sumOfLines(billableOver(state, inputs, usablePackages(state, inputs)));
    // The package price goes in before the discount is worked out: lines of 3000 and a package at
    // 5000 give a subtotal of 8000, and the discount is based on 8000.
    if (sale)
        totals.subtotal = orders::addMoney(totals.subtotal, sale->package.price);
    totals.discount = state.discountPreset ? state.discountPreset->amountFor(totals.subtotal) : 0;
    totals.total = orders::orderTotal(totals.subtotal, totals.discount);
    return totals;
}

// Like the two functions below, this works everything out again; call orderTotals when more than
// one figure is needed.
std::int64_t linesSubtotal(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    return orderTotals(state, inputs).subtotal;
}

std::int64_t discountAmount(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    return orderTotals(state, inputs).discount;
}

std::int64_t orderTotal(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    return orderTotals(state, inputs).total;
}

std::int64_t itemCount(const NewOrderScreenState& state)
{
    // Counts pieces, not lines: quantities 3 and 2 give 5. Fees from feeLines are built apart from
    // state.lines and do not count.
    std::int64_t count = 0;
    for (const orders::DraftLine& line : state.lines)
        count = orders::addMoney(count, line.qty);
    return count;
}

sql::DateTime packageEndDate(std::int64_t days, const Clock& clock)
{
    // A damaged row could hold any number of days; past some thousands of years QDate gives up.
    days = std::clamp<std::int64_t>(days, -1'000'000, 1'000'000);
    // The extra day below lets the last day count in full: 30 days from 10 March end at the start
    // of 10 April, and 0 days at the end of today.
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock.nowMs()).date();
    // startOfDay gives the first valid moment of the day, also where midnight falls in a
    // daylight-saving gap.
    return sql::DateTime::fromMs(today.addDays(days + 1).startOfDay().toMSecsSinceEpoch());
}

customers::CustomerPackageView previewCustomerPackage(const std::string& id, const db::Package& package,
                                                      const Clock& clock)
{
    customers::CustomerPackageView view;
    view.id = id;
    view.name = package.name;
    view.price = package.price;
    view.startsAt = sql::DateTime::fromMs(clock.nowMs());
    view.endsAt = packageEndDate(package.days, clock);
    view.allowances = customers::parsePackageContents(package.contents);
    view.left.reserve(view.allowances.size());
    // left runs parallel to allowances, index for index, and packageOnlyItems relies on this.
    // Nothing is used yet, so each starts full.
    for (const auto& allowance : view.allowances)
        view.left.push_back(allowance.pieces());
    view.services = customers::parseStringList(package.services);
    view.pickups = view.pickupsLeft = package.pickups;
    view.deliveries = view.deliveriesLeft = package.deliveries;
    view.owedOnSale = 0;
    view.replaced = false;
    return view;
}

std::optional<orders::PackageSale> currentPackageSale(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    if (state.addingItems() || !state.sellPackageId)
        return std::nullopt;
    // An id that no definition has gives none, and orderTotals then adds nothing.
    for (const db::Package& package : inputs.packageDefinitions) {
        if (package.id != *state.sellPackageId)
            continue;
        orders::PackageSale sale;
        sale.package = package;
        sale.preview = previewCustomerPackage(state.saleCustomerPackageId.value_or(""), package, *inputs.clock);
        sale.carryOver = packageCarryOverEnabled(inputs.settings);
        return sale;
    }
    return std::nullopt;
}

std::vector<db::GarmentType> packageOnlyItems(const NewOrderScreenState& state, const CounterInputs& inputs)
{
    std::set<std::string> listed;
    for (const auto& package : usablePackages(state, inputs)) {
        for (std::size_t i = 0; i < package.allowances.size(); ++i) {
            const auto& allowance = package.allowances[i];
            // Only allowances for named items with pieces left count; the index check covers a
            // left shorter than allowances.
            if (allowance.any || i >= package.left.size() || package.left[i] <= 0)
                continue;
            listed.insert(allowance.items.begin(), allowance.items.end());
        }
    }
    std::vector<db::GarmentType> out;
    if (listed.empty())
        return out;
    for (const db::GarmentType& type : inputs.allGarmentTypes) {
        // Looping over allGarmentTypes keeps its order, and a type that two packages name is still
        // listed once. perKg types and those already orderable are left out.
        if (listed.count(type.id) && !inputs.orderableGarmentTypeIds.count(type.id) && !type.perKg)
            out.push_back(type);
    }
    return out;
}

} // namespace vp::counter
