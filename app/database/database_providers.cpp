/*
 * Wires the database into the state container: the two callback providers default to doing
 * nothing, the database provider hands them to the one AppDatabase, and the tick provider counts
 * the changes that database announces for five tables.
 */
#include "database/database_providers.h"

#include "platform/platform_services.h"

#include <QObject>

namespace vp::db {

const state::Provider<OpenFailureReport> databaseOpenFailureReportProvider([](auto&) {
    return OpenFailureReport([](std::exception_ptr) {});
});

const state::Provider<SetAsideNotice> databaseSetAsideNoticeProvider([](auto&) {
    return SetAsideNotice([](const std::string&) {});
});

const state::Provider<std::shared_ptr<AppDatabase>> databaseProvider([](auto& ref) {
    auto db = std::make_shared<AppDatabase>(ref.read(pathsProvider), ref.read(clockProvider),
                                            ref.read(databaseOpenFailureReportProvider),
                                            ref.read(databaseSetAsideNoticeProvider));
    // Closes explicitly, since a shared pointer held elsewhere would otherwise keep the database
    // open after the container is gone.
    ref.onDispose([db] { db->closeDatabase(); });
    return db;
});

const state::Provider<state::AsyncValue<std::int64_t>> orderDataTickProvider([](auto& ref) {
    auto db = ref.read(databaseProvider);
    auto context = std::make_shared<QObject>();
    auto counter = std::make_shared<std::int64_t>(0);
    db->db().listen(context.get(), {"orders", "order_items", "payments", "customers", "customer_packages"},
                    [&ref, counter](const sql::TableSet&) {
                        ref.set(state::AsyncValue<std::int64_t>::data(++*counter));
                    });
    // The closure holds the last reference to the context, so disposal destroys the object the
    // listener is registered with.
    ref.onDispose([context]() mutable { context.reset(); });
    return state::AsyncValue<std::int64_t>::loading();
});

} // namespace vp::db
