#include "pricing/price_list_providers.h"

#include "database/database_providers.h"

#include <functional>
#include <memory>

namespace vp::pricing {
namespace {

// A provider's create function over one watched query: the rows, turned into the provider's
// data by `shape`, replace the value on every delivery, and a failed run shows its error. The
// query stops when the provider is disposed.
template <class Rows>
using StartWatch = std::function<sql::WatchHandle(sql::Database&, QObject*, OnRows<Rows>, OnQueryError)>;

template <class Rows, class Data, class Shape>
typename state::Provider<state::AsyncValue<Data>>::Create watchedRows(StartWatch<Rows> start, Shape shape)
{
    using Value = state::AsyncValue<Data>;
    return [start = std::move(start), shape](state::Ref<Value>& ref) {
        auto db = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        auto watch = start(
            db->db(), context.get(), [&ref, shape](const Rows& rows) { ref.set(Value::data(shape(rows))); },
            [&ref](std::exception_ptr e) { ref.set(Value::error(e)); });
        ref.onDispose([watch, context]() mutable {
            watch->stop();
            context.reset();
        });
        return Value::loading();
    };
}

// The same over a reader of one table that has no watched form of its own.
template <class Row>
StartWatch<std::vector<Row>> watchOf(std::vector<Row> (*read)(sql::Connection&))
{
    return [read](sql::Database& db, QObject* context, OnRows<std::vector<Row>> onData, OnQueryError onError) {
        return db.watch<std::vector<Row>>({std::string(Row::table().name)}, read, context, std::move(onData),
                                          std::move(onError));
    };
}

template <class Rows>
Rows asIs(const Rows& rows)
{
    return rows;
}

template <class Row>
auto listOf(StartWatch<std::vector<Row>> start)
{
    return watchedRows<std::vector<Row>, std::vector<Row>>(std::move(start), asIs<std::vector<Row>>);
}

auto garmentTypesWhere(GarmentTypeFilter filter)
{
    return listOf<db::GarmentType>([filter](sql::Database& db, QObject* context,
                                            OnRows<std::vector<db::GarmentType>> onData, OnQueryError onError) {
        return watchGarmentTypes(db, filter, context, std::move(onData), std::move(onError));
    });
}

auto priceMapOver(StartWatch<std::vector<db::Price>> start)
{
    return watchedRows<std::vector<db::Price>, PriceMap>(std::move(start), priceMapOf);
}

// A text map of the latest garment types. While the list loads again or shows an error, the
// map made from the last list delivered stays.
template <class Build>
GarmentTypeTextMap textMapOfAllGarmentTypes(state::Ref<GarmentTypeTextMap>& ref, Build build)
{
    const GarmentTypesValue& all = ref.watch(allGarmentTypesProvider);
    if (all.hasValue())
        return build(all.value());
    if (const GarmentTypeTextMap* last = ref.current())
        return *last;
    return {};
}

} // namespace

const state::Provider<ServicesValue> servicesProvider(listOf<db::Service>(watchServices));

const state::Provider<GarmentTypesValue> allGarmentTypesProvider(
    garmentTypesWhere({.activeOnly = false, .includeDeleted = true}));
const state::Provider<GarmentTypesValue> orderableGarmentTypesProvider(garmentTypesWhere({}));
const state::Provider<GarmentTypesValue> priceListGarmentTypesProvider(garmentTypesWhere({.activeOnly = false}));

const state::Provider<GarmentTypeTextMap> garmentTypeNamesProvider(
    [](state::Ref<GarmentTypeTextMap>& ref) { return textMapOfAllGarmentTypes(ref, garmentTypeNamesOf); },
    /*notifyOnlyWhenChanged=*/true);
const state::Provider<GarmentTypeTextMap> garmentTypeStatusProvider(
    [](state::Ref<GarmentTypeTextMap>& ref) { return textMapOfAllGarmentTypes(ref, garmentTypeStatusesOf); },
    /*notifyOnlyWhenChanged=*/true);

const state::Provider<PriceMapValue> pricesProvider(priceMapOver(watchActivePrices));
const state::Provider<PriceMapValue> deletedPricesProvider(priceMapOver(watchOf<db::Price>(readDeletedPrices)));

// Only the Trash shows these: their queries run while it is open, not for the rest of the run.
const state::Provider<ServicesValue> deletedServicesProvider(listOf<db::Service>(watchOf<db::Service>(readDeletedServices)),
                                                             state::Lifetime::ReleaseWhenUnwatched);
const state::Provider<GarmentTypesValue> deletedGarmentTypesProvider(
    listOf<db::GarmentType>(watchOf<db::GarmentType>(readDeletedGarmentTypes)), state::Lifetime::ReleaseWhenUnwatched);
const state::Provider<PackagesValue> deletedPackagesProvider(listOf<db::Package>(watchOf<db::Package>(readDeletedPackages)),
                                                             state::Lifetime::ReleaseWhenUnwatched);

} // namespace vp::pricing
