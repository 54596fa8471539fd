#pragma once

// What the dialogs that correct a saved order offer and say, worked out from plain rows so the
// screens only draw it: the services and price of a changed line, the texts of removing a line
// and the money line of a cancellation.

#include "database/tables/order_items.h"
#include "database/tables/payments.h"
#include "database/tables/services.h"
#include "orders/order_details.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "pricing/price_list_queries.h"
#include "shell/speeds.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::orders {

// The price list and speeds as stored now, read in one job so they agree with each other.
struct PriceListNow {
    std::vector<db::Service> services; // live, in their sort order
    pricing::PriceMap prices;          // live prices by (garment type id, service id)
    shell::SpeedOptions speeds;      // hidden ones included

    friend bool operator==(const PriceListNow&, const PriceListNow&) = default;
};
PriceListNow readPriceListNow(sql::Connection& c);

// A line drawn from a customer package: it costs only what a faster speed adds.
bool isCoveredLine(const db::OrderItem& line);

// The live services with a price for the line's garment type, in their order; for a covered
// line whose package names services, only those.
std::vector<db::Service> servicesOffered(const OrderDetails& details, const db::OrderItem& line,
                                         const std::vector<db::Service>& liveServices, const pricing::PriceMap& prices);

// The speed a change of the line starts at (none = normal): an old express order's lines
// count as express.
std::optional<std::string> startingSpeed(const OrderDetails& details, const db::OrderItem& line);

// The unit price of the line with this service at this speed; none when the line's garment
// type has no price for the service. A covered line gets only the surcharge (0 at normal).
std::optional<std::int64_t> priceForChoice(const db::OrderItem& line, const pricing::PriceMap& prices,
                                           const shell::SpeedOptions& speeds,
                                           const std::optional<std::string>& serviceId,
                                           const std::optional<std::string>& speedId);

// "₦1,500 each" (" per kg" for a weighed line), followed by " (was ₦1,200)" when the line was
// stored at another price.
std::string priceLineText(const db::OrderItem& line, std::int64_t price);

// Everything the change dialog needs, fixed when it opens.
struct LineEditOffer {
    db::OrderItem line;
    std::vector<db::Service> services; // offered
    pricing::PriceMap prices;
    shell::SpeedOptions speeds;
    std::optional<std::string> speed; // where the choice starts
};
LineEditOffer lineEditOffer(const OrderDetails& details, const db::OrderItem& line, PriceListNow priceList);

// What the remove dialog asks: "Remove 2 x Shirt?" and what removing does.
struct RemoveLineTexts {
    std::string title;
    std::string text;
    friend bool operator==(const RemoveLineTexts&, const RemoveLineTexts&) = default;
};
RemoveLineTexts removeLineTexts(const OrderDetails& details, const db::OrderItem& line, const Clock& clock);

// The reasons a cancellation offers, the first chosen at the start; the last asks for a text.
inline constexpr std::array<std::string_view, 4> kCancelReasons = {
    "Entered by mistake", "Duplicate order", "Customer changed their mind", "Other"};
inline constexpr std::string_view kOtherReason = "Other";

// The reason stored: the typed text, trimmed, for "Other"; the chosen reason otherwise. Blank
// when "Other" has no text, which cannot be confirmed.
std::string cancelReason(std::string_view chosen, const std::string& otherText);

// "Nothing was paid on this order." or "Give back ₦1,500 (₦1,000 Cash, ₦500 POS). It is
// recorded as a refund, so the day's cash count stays right."
std::string cancelMoneyText(const std::vector<db::Payment>& refundable);

} // namespace vp::orders
