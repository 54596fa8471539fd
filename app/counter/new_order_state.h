#pragma once
// The order being built on the New order screen, before anything of it is stored. Plain data:
// the rules that read and change it are functions over it, so they run the same in a test.
#include "database/settings_store.h"
#include "database/tables/customers.h"
#include "orders/draft_line.h"
#include "pricing/discount_presets.h"
#include "platform/sql/sql_value.h"
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vp::counter {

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
    std::string deposit; // the amount paid now, as typed
    std::string depositMethod = "cash";
    std::string notes; // the order notes, as typed
    bool saving = false;
    std::string orderType = "walkin";
    std::string pickupFee;   // as typed
    std::string deliveryFee; // as typed
    std::set<std::string> skipPackages; // customer packages the cashier unticked
    std::optional<std::string> sellPackageId;
    // Made on first use (a new record id), kept for the life of the screen.
    std::optional<std::string> saleCustomerPackageId;
    std::optional<std::string> draftId;
    std::optional<std::string> lastSavedJson; // the draft text written last
    bool done = false; // saved, kept as a draft or discarded: no more autosaves
    // Set when the screen adds items to an existing order (its id); no fees, sale or draft then.
    std::optional<std::string> addToOrderId;

    bool addingItems() const { return addToOrderId.has_value(); }
};

// Pieces left on a customer's running packages stay usable until a newly sold package ends,
// unless the shop switched that off: only "false" turns it off.
bool packageCarryOverEnabled(const db::SettingsMap& settings);

} // namespace vp::counter
