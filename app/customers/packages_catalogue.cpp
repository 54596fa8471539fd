#include "customers/packages_catalogue.h"

#include "database/database_providers.h"

#include <memory>
#include <string>

namespace vp::customers {

std::vector<db::Package> readPackages(sql::Connection& c)
{
    // The editor never sets sort and prices often repeat, so the row number keeps ties in one
    // order on every PC rather than the order a query plan happens to give.
    return c.select<db::Package>("WHERE deleted_at IS NULL ORDER BY sort ASC, price ASC, rowid ASC");
}

sql::WatchHandle watchPackages(sql::Database& db, QObject* context,
                               std::function<void(const std::vector<db::Package>&)> onData,
                               std::function<void(std::exception_ptr)> onError)
{
    return db.watch<std::vector<db::Package>>({std::string(db::Package::table().name)}, readPackages, context,
                                              std::move(onData), std::move(onError));
}

const state::Provider<PackagesValue> packagesProvider([](state::Ref<PackagesValue>& ref) {
    auto db = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto watch = watchPackages(
        db->db(), context.get(),
        [&ref](const std::vector<db::Package>& rows) { ref.set(PackagesValue::data(rows)); },
        [&ref](std::exception_ptr e) { ref.set(PackagesValue::error(e)); });
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return PackagesValue::loading();
});

} // namespace vp::customers
