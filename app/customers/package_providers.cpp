/*
 * Reads a customer's packages with their uses, keeps that reading live for each customer id, and
 * derives the packages switch from the shop settings. The history provider starts a database watch
 * that runs the same load function on each reading and passes the result or the error into its
 * ref, until disposal stops the watch.
 */
#include "customers/package_providers.h"

#include "database/database_providers.h"
#include "shell/settings_providers.h"

#include <QObject>

namespace vp::customers {

std::vector<CustomerPackageHistoryEntry> loadCustomerPackageHistory(sql::Connection& c, const std::string& customerId)
{
    std::vector<CustomerPackageHistoryEntry> history;
    for (auto& view : loadCustomerPackageViews(c, customerId)) {
        // Must run before the next line, which moves the view, id included, into the entry.
        auto usage = loadPackageUsage(c, view.id);
        history.push_back(CustomerPackageHistoryEntry{std::move(view), std::move(usage)});
    }
    return history;
}

const state::Family<CustomerPackageHistoryValue, std::string> customerPackageHistoryProvider(
    [](state::Ref<CustomerPackageHistoryValue>& ref, const std::string& customerId) {
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        // The same tables that move the order data tick: anything that can change a balance,
        // a sale order's number or what is owed on it.
        auto watch = db->db().watch<std::vector<CustomerPackageHistoryEntry>>(
            {"orders", "order_items", "payments", "customers", "customer_packages"},
            [customerId](sql::Connection& c) { return loadCustomerPackageHistory(c, customerId); }, context.get(),
            [&ref](const std::vector<CustomerPackageHistoryEntry>& history) {
                ref.set(CustomerPackageHistoryValue::data(history));
            },
            [&ref](std::exception_ptr e) { ref.set(CustomerPackageHistoryValue::error(e)); });
        // The captures keep the watch handle and its context alive until disposal. The lambda is
        // mutable because reset() changes the captured pointer.
        ref.onDispose([watch, context]() mutable {
            watch->stop();
            context.reset();
        });
        // Stands until the watch delivers its first list or error through ref.
        return CustomerPackageHistoryValue::loading();
    },
    // One query per customer shown, not one per customer ever opened.
    state::Lifetime::ReleaseWhenUnwatched);

const state::Provider<bool> packagesEnabledProvider(
    [](state::Ref<bool>& ref) {
        const auto& settings = ref.watch(shell::settingsProvider);
        if (!settings.hasValue())
            return false;
        // A missing key leaves packages off, and so does any other spelling, such as "TRUE" or
        // "1".
        const auto it = settings.value().find("packages_enabled");
        return it != settings.value().end() && it->second == "true";
    },
    /*notifyOnlyWhenChanged=*/true);

} // namespace vp::customers
