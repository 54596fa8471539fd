#pragma once
// The order being built on the New order screen, before anything of it is stored. Plain data:
// the rules that read and change it are functions over it, so they run the same in a test.
#include "customers/package_balance.h"
#include "customers/package_contents.h"
#include "database/ids.h"
#include "database/settings_store.h"
#include "database/tables/customers.h"
#include "database/tables/garment_types.h"
#include "database/tables/packages.h"
#include "database/tables/services.h"
#include "orders/draft_line.h"
#include "platform/clock.h"
#include "pricing/discount_presets.h"
#include "pricing/price_list_queries.h"
#include "platform/sql/sql_value.h"
#include "shell/order_types.h"
#include "shell/speeds.h"
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vp::counter {

// The names of the page's amount fields in NewOrderScreenState::unreadAmounts.
inline constexpr const char* kDepositField = "deposit";
inline constexpr const char* kPickupFeeField = "pickupFee";
inline constexpr const char* kDeliveryFeeField = "deliveryFee";

struct NewOrderScreenState {
    std::optional<db::Customer> customer;
    std::string customerSearch; // the customer search box, as typed
    std::string itemSearch;     // the box that filters the item grid, as typed
    // Service of the next items; none, or one not among the services, means the first service.
    std::optional<std::string> serviceId;
    std::optional<std::string> speed; // express option of the next items; none = normal
    // The lines of clothes, in the order they were entered (no kind, no customer package).
    std::vector<orders::DraftLine> lines;
    std::optional<sql::DateTime> dueOverride; // ready-by time chosen by hand
    std::optional<pricing::DiscountPreset> discountPreset;
    // Amounts in minor units, read from their fields as they are typed: 0 while a field is
    // empty or holds no amount. The totals are worked out from these, never from the texts.
    std::int64_t deposit = 0; // the amount paid now
    std::string depositMethod = "cash";
    std::string notes; // the order notes, as typed
    bool saving = false;
    std::string orderType = "walkin";
    std::int64_t pickupFee = 0;
    std::int64_t deliveryFee = 0;
    // The amount fields (kDepositField, kPickupFeeField, kDeliveryFeeField) whose text holds
    // something that is no amount, a letter or a scanned tag: their amount above is 0 meanwhile,
    // and Save refuses while one of them counts, so such a text never goes in as none.
    std::set<std::string> unreadAmounts;
    std::set<std::string> skipPackages; // customer packages the cashier unticked
    std::optional<std::string> sellPackageId;
    // The customer package a sale creates and this screen's draft row: each a new record id
    // from the start, kept for the life of the screen (a restored draft brings its own id).
    // They are always set; the optional type stays for the readers that test them.
    std::optional<std::string> saleCustomerPackageId = db::newId();
    std::optional<std::string> draftId = db::newId();
    std::optional<std::string> lastSavedJson; // the draft text written last
    bool done = false; // saved, kept as a draft or discarded: no more autosaves
    // Set when the screen adds items to an existing order (its id); no fees, sale or draft then.
    std::optional<std::string> addToOrderId;

    bool addingItems() const { return addToOrderId.has_value(); }
};

// What the Counter's rules read besides the state: the current values of the providers the
// screen watches, and the clock. Everything is a plain copy, so a rule runs the same in a test.
struct CounterInputs {
    explicit CounterInputs(const Clock& clock) : clock(&clock) {}

    pricing::PriceMap prices;         // the live price map
    shell::SpeedOptions speeds;     // the express options in force
    std::vector<db::Service> services; // live services by sort; empty while they load
    // The package definitions not deleted (by sort, then price); empty while they load.
    std::vector<db::Package> packageDefinitions;
    // The chosen customer's active packages, oldest first; empty while they load or without a
    // customer.
    std::vector<customers::CustomerPackageView> customerPackages;
    db::SettingsMap settings;    // empty while the settings first load
    shell::OrderTypes orderTypes = shell::builtInOrderTypes();
    customers::GarmentTypeNames garmentTypeNames;
    // Every garment type, removed and hidden ones included, by sort then name.
    std::vector<db::GarmentType> allGarmentTypes;
    // The ids of the garment types a new order offers.
    std::set<std::string> orderableGarmentTypeIds;
    const Clock* clock;
};

// Pieces left on a customer's running packages stay usable until a newly sold package ends,
// unless the shop switched that off: only "false" turns it off.
bool packageCarryOverEnabled(const db::SettingsMap& settings);

} // namespace vp::counter
