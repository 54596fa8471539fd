#pragma once

// The live readings of sold packages that the customer page and the order screens watch.

#include "customers/package_balance.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <string>
#include <vector>

namespace vp::customers {

// One package of a customer with the orders that drew on it.
struct CustomerPackageHistoryEntry {
    CustomerPackageView view;
    std::vector<PackageUsage> usage;

    friend bool operator==(const CustomerPackageHistoryEntry&, const CustomerPackageHistoryEntry&) = default;
};

// Every package of the customer, newest first, each with its uses.
std::vector<CustomerPackageHistoryEntry> loadCustomerPackageHistory(sql::Connection& c, const std::string& customerId);

using CustomerPackageHistoryValue = state::AsyncValue<std::vector<CustomerPackageHistoryEntry>>;

// loadCustomerPackageHistory by customer id, read again after every change of orders, order
// lines, payments, customers or customer packages.
extern const state::Family<CustomerPackageHistoryValue, std::string> customerPackageHistoryProvider;

// Whether the shop sells packages: only the exact setting text "true" turns them on; while the
// settings load they are off.
extern const state::Provider<bool> packagesEnabledProvider;

} // namespace vp::customers
