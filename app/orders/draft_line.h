#pragma once
// What the Counter hands to order creation: the lines of an order being built and a package
// sold with it. They sit with the orders because creating and extending an order reads them,
// and the Counter builds on the orders, not the other way round.
#include "customers/package_balance.h"
#include "database/tables/packages.h"
#include <cstdint>
#include <optional>
#include <string>

namespace vp::orders {

// One line of an order being built. The Counter changes prices, qty and weight in place;
// other changes replace the line.
struct DraftLine {
    std::optional<std::string> garmentTypeId; // none on extra lines
    std::optional<std::string> serviceId;     // none on extra lines
    std::string itemName;                     // "Pickup", "Delivery", "<package> package" on extra lines
    std::string serviceName;                  // "" on extra lines
    std::int64_t unitPrice = 0;               // one piece, or one kilogram when weighed
    std::int64_t qty = 1;                     // 1 on a weighed line and on extra lines
    std::optional<double> weightKg;           // set only on a line priced by weight
    std::optional<std::string> notes;
    std::optional<std::string> kind;              // none for clothes; "pickup", "delivery", "package"
    std::optional<std::string> customerPackageId; // the customer package that pays for the line
    std::optional<std::string> speed;             // express option id; none = normal speed
    std::optional<std::int64_t> basePrice;        // the normal unit price of a line with a speed
    friend bool operator==(const DraftLine&, const DraftLine&) = default;
};

// A package sold together with the order being built.
struct PackageSale {
    db::Package package;
    // The customer package the sale will create, as it would read once stored.
    customers::CustomerPackageView preview;
    // Pieces left on the customer's running packages stay usable until the new one ends.
    bool carryOver = true;
    friend bool operator==(const PackageSale&, const PackageSale&) = default;
};

} // namespace vp::orders
