/*
 * Turns stored rows into the choices and texts of the dialogs that correct a saved order.
 * lineEditOffer combines the order with a PriceListNow into one offer; priceForChoice can then
 * price a picked service and speed from the offer's own map and speeds, and priceLineText puts
 * that price into words. Nothing here writes to the database: readPriceListNow reads from it, and
 * the other functions work on their arguments alone.
 */
#include "orders/line_edit_choices.h"

#include "customers/package_contents.h"
#include "database/settings_store.h"
#include "orders/order_line_changes.h"
#include "orders/order_subtotal.h"
#include "orders/payments.h"
#include "shell/formatters.h"

#include <algorithm>
#include <utility>

namespace vp::orders {

PriceListNow readPriceListNow(sql::Connection& c)
{
    PriceListNow now;
    now.services = pricing::readServices(c);
    now.prices = pricing::priceMapOf(pricing::readActivePrices(c));
    now.speeds = shell::parseSpeeds(db::readSettingsMap(c));
    return now;
}

bool isCoveredLine(const db::OrderItem& line) { return line.customerPackageId && !line.customerPackageId->empty(); }

std::vector<db::Service> servicesOffered(const OrderDetails& details, const db::OrderItem& line,
                                         const std::vector<db::Service>& liveServices, const pricing::PriceMap& prices)
{
    // Empty means no limit. It stays empty for a line that isn't covered, for a package not found
    // among the order's packages and for one that names no services, and the check against it is
    // then skipped.
    std::vector<std::string> listed;
    if (isCoveredLine(line)) {
        const auto package = details.customerPackages.find(*line.customerPackageId);
        if (package != details.customerPackages.end())
            listed = customers::parseStringList(package->second.services);
    }
    const std::string garmentType = line.garmentTypeId.value_or("");
    std::vector<db::Service> offered;
    for (const db::Service& service : liveServices) {
        // A line without a garment type, such as a pickup, is offered no service at all; the blank
        // fallback above only lets the key be built and is never looked up.
        if (!line.garmentTypeId || !prices.contains({garmentType, service.id}))
            continue;
        if (!listed.empty() && std::find(listed.begin(), listed.end(), service.id) == listed.end())
            continue;
        offered.push_back(service);
    }
    return offered;
}

std::optional<std::string> startingSpeed(const OrderDetails& details, const db::OrderItem& line)
{
    return shell::effectiveSpeedId(line, details.order, details.items);
}

std::optional<std::int64_t> priceForChoice(const db::OrderItem& line, const pricing::PriceMap& prices,
                                           const shell::SpeedOptions& speeds,
                                           const std::optional<std::string>& serviceId,
                                           const std::optional<std::string>& speedId)
{
    if (!line.garmentTypeId || !serviceId)
        return std::nullopt;
    const auto price = prices.find({*line.garmentTypeId, *serviceId});
    if (price == prices.end())
        return std::nullopt;
    const std::int64_t normal = price->second.normal;
    const std::int64_t atSpeed = shell::priceForSpeed(speeds, normal, speedId);
    // With a normal price of 1,000 and 1,500 at the chosen speed, a covered line costs 500 and an
    // ordinary one 1,500. The price must exist for a covered line too, since the difference is
    // taken from it.
    return isCoveredLine(line) ? atSpeed - normal : atSpeed;
}

std::string priceLineText(const db::OrderItem& line, std::int64_t price)
{
    std::string text = shell::formatMoney(price) + (line.weightKg ? " per kg" : " each");
    if (price != line.unitPrice)
        text += " (was " + shell::formatMoney(line.unitPrice) + ")";
    return text;
}

LineEditOffer lineEditOffer(const OrderDetails& details, const db::OrderItem& line, PriceListNow priceList)
{
    LineEditOffer offer;
    offer.line = line;
    // Has to run before the prices are moved out on the next line, as it reads them to filter the
    // services. priceList is this function's own copy, so the moves don't touch the caller's.
    offer.services = servicesOffered(details, line, priceList.services, priceList.prices);
    offer.prices = std::move(priceList.prices);
    offer.speeds = std::move(priceList.speeds);
    offer.speed = startingSpeed(details, line);
    return offer;
}

RemoveLineTexts removeLineTexts(const OrderDetails& details, const db::OrderItem& line, const Clock& clock)
{
    RemoveLineTexts texts;
    // An empty kind counts as none, just as an empty package id does in isCoveredLine.
    const bool extra = line.kind && !line.kind->empty();
    texts.title = extra ? "Remove " + extraLineLabel(details, line, clock) + "?"
                        : "Remove " + qtyText(line) + " " + line.itemName + "?";
    texts.text = "The order total goes down by " + shell::formatMoney(itemAmount(line)) + ".";
    // A package line is an extra line too, so it is told apart first. Other extras, such as a
    // pickup, get neither sentence: they have no package to cancel and no tags to throw away.
    if (line.kind == std::optional<std::string>("package"))
        texts.text += " The package is cancelled; anything it covered goes back to normal prices on new orders.";
    else if (!extra)
        texts.text += " Throw away its printed tags (Tag " + line.tagNo + ").";
    return texts;
}

std::string cancelReason(std::string_view chosen, const std::string& otherText)
{
    // The typed text counts only under "Other"; text left over from an earlier choice is ignored
    // once another reason is chosen.
    if (chosen == kOtherReason)
        return shell::blankToNull(otherText).value_or("");
    return std::string(chosen);
}

std::string cancelMoneyText(const std::vector<db::Payment>& refundable)
{
    if (refundable.empty())
        return "Nothing was paid on this order.";
    std::int64_t sum = 0;
    std::vector<std::string> listed;
    for (const db::Payment& p : refundable) {
        // The sum and the list come from the same rows, so they agree. Payments aren't grouped by
        // method: two of ₦500 in cash are listed as two entries, not as one of ₦1,000.
        sum = addMoney(sum, p.amount);
        listed.push_back(shell::formatMoney(p.amount) + " " + paymentMethodLabel(p.method));
    }
    return "Give back " + shell::formatMoney(sum) + " (" + shell::joinTexts(listed, ", ") +
           "). It is recorded as a refund, so the day's cash count stays right.";
}

} // namespace vp::orders
