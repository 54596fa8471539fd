#pragma once
// The money of an order being built: lines repriced from the price list, the lines that are
// billed (clothes with the customer's packages applied, then the pickup and delivery lines),
// the subtotal, the discount and the total. Everything is worked out afresh from the state and
// the providers' current values each time it is read; nothing here touches the database.
#include "counter/new_order_state.h"
#include "orders/order_money.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vp::counter {

// What a typed amount field is worth: parseAmountInput of the text, 0 when unreadable.
std::int64_t amountOrZero(std::string_view text);

// The refusal of an amount field whose text is no amount.
inline constexpr std::string_view kEnterTheAmount = "Enter the amount";

// An amount field that may be left empty, read strictly: 0 when blank, the amount when the text
// reads as one, none when it holds anything else ("1O0O", "VP:0001-1", "-100"), which must be
// refused rather than taken as 0 or as the digits inside it.
std::optional<std::int64_t> optionalAmount(std::string_view text);

// Brings every line of clothes to the current price list and express options: unitPrice is the
// normal price at the line's own speed, basePrice the normal price when the line has a speed.
// A line whose (garment type, service) has no price keeps what it has; a line with a kind is
// left alone.
void repriceLines(NewOrderScreenState& state, const pricing::PriceMap& prices,
                  const shell::SpeedOptions& speeds);

// A pickup or delivery line: free and naming the package when one pays for it, else at the fee.
orders::DraftLine makeFeeLine(const std::string& kind, const std::string& itemName,
                              const customers::CustomerPackageView* package, std::int64_t fee);

// The pickup line, then the delivery line, as the order type asks; none while adding items.
std::vector<orders::DraftLine> feeLines(const NewOrderScreenState& state, const CounterInputs& inputs);

// The lines of clothes with the usable packages applied, followed by the fee lines.
std::vector<orders::DraftLine> billableLines(const NewOrderScreenState& state, const CounterInputs& inputs);

// The sum of the billable lines plus the price of a package being sold. orders::MoneyOverflowError when it
// does not fit.
std::int64_t linesSubtotal(const NewOrderScreenState& state, const CounterInputs& inputs);
// The chosen preset's amount of the subtotal; 0 without one.
std::int64_t discountAmount(const NewOrderScreenState& state, const CounterInputs& inputs);
// orders::orderTotal of the subtotal and discount.
std::int64_t orderTotal(const NewOrderScreenState& state, const CounterInputs& inputs);

// The subtotal, discount and total worked out together (one pass over the lines).
struct OrderTotals {
    std::int64_t subtotal = 0;
    std::int64_t discount = 0;
    std::int64_t total = 0;
    friend bool operator==(const OrderTotals&, const OrderTotals&) = default;
};
OrderTotals orderTotals(const NewOrderScreenState& state, const CounterInputs& inputs);

// The pieces on the order: the sum of qty over the lines of clothes (a weighed line counts 1).
std::int64_t itemCount(const NewOrderScreenState& state);

// The local midnight that begins the day `days` + 1 after today: a package bought now can be
// used through the whole of day today + days.
sql::DateTime packageEndDate(std::int64_t days, const Clock& clock);

// The customer package that selling this definition creates, as it would read once stored.
customers::CustomerPackageView previewCustomerPackage(const std::string& id, const db::Package& package,
                                                      const Clock& clock);

// The package sold with the order: none while adding items, when none is chosen, or when the
// chosen definition is no longer among the definitions (its `active` flag is not looked at).
std::optional<orders::PackageSale> currentPackageSale(const NewOrderScreenState& state,
                                                      const CounterInputs& inputs);

// Items the customer's usable packages still cover by name but the price list no longer
// offers, in the order of all garment types; weighed items are left out.
std::vector<db::GarmentType> packageOnlyItems(const NewOrderScreenState& state, const CounterInputs& inputs);

} // namespace vp::counter
