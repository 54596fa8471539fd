#include "orders/order_details_providers.h"

#include "database/database_providers.h"

#include <QObject>

namespace vp::orders {

sql::WatchHandle watchOrderDetails(sql::Database& db, const std::string& orderId, QObject* context,
                                   std::function<void(const std::optional<OrderDetails>&)> onData,
                                   std::function<void(std::exception_ptr)> onError)
{
    return db.watch<std::optional<OrderDetails>>(
        {"orders", "customers"}, [orderId](sql::Connection& c) { return loadOrderDetails(c, orderId); }, context,
        std::move(onData), std::move(onError));
}

const state::Family<OrderDetailsValue, std::string> orderDetailsProvider(
    [](state::Ref<OrderDetailsValue>& ref, const std::string& orderId) {
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        auto watch = watchOrderDetails(
            db->db(), orderId, context.get(),
            [&ref](const std::optional<OrderDetails>& details) { ref.set(OrderDetailsValue::data(details)); },
            [&ref](std::exception_ptr e) { ref.set(OrderDetailsValue::error(e)); });
        ref.onDispose([watch, context]() mutable {
            watch->stop();
            context.reset();
        });
        return OrderDetailsValue::loading();
    },
    // One query per order on screen, not one per order ever opened.
    state::Lifetime::ReleaseWhenUnwatched);

const state::Family<CustomerPackagesValue, std::string> customerPackagesProvider(
    [](state::Ref<CustomerPackagesValue>& ref, const std::string& customerId) {
        // Made again on every tick; each making reads once.
        ref.watch(db::orderDataTickProvider);
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        // A watched query on no table runs once: it brings the result back to this thread and
        // is stopped, with nothing delivered, when this making is replaced or released.
        auto once = db->db().watch<std::vector<customers::CustomerPackageView>>(
            {}, [customerId](sql::Connection& c) { return customers::activeCustomerPackages(c, customerId); },
            context.get(),
            [&ref](const std::vector<customers::CustomerPackageView>& views) {
                ref.set(CustomerPackagesValue::data(views));
            },
            [&ref](std::exception_ptr e) { ref.set(CustomerPackagesValue::error(e)); });
        ref.onDispose([once, context]() mutable {
            once->stop();
            context.reset();
        });
        // While it reads again the screens keep showing the last list rather than a spinner.
        if (const auto* last = ref.current(); last && last->hasValue())
            return *last;
        return CustomerPackagesValue::loading();
    },
    state::Lifetime::ReleaseWhenUnwatched);

} // namespace vp::orders
