#include "customers/customer_statement_provider.h"

#include "database/database_providers.h"

#include <QObject>

#include <memory>

namespace vp::customers {

const state::Family<CustomerStatementValue, StatementKey> customerStatementProvider(
    [](state::Ref<CustomerStatementValue>& ref, const StatementKey& key) {
        // Made again on every tick; each making reads once.
        ref.watch(db::orderDataTickProvider);
        auto database = ref.read(db::databaseProvider);
        auto context = std::make_shared<QObject>();
        // A watched query on no table runs once: it brings the statement back to this thread
        // and is stopped, with nothing delivered, when this making is replaced or released.
        auto once = database->db().watch<CustomerStatement>(
            {}, [key](sql::Connection& c) { return loadCustomerStatement(c, key.customerId, key.start, key.end); },
            context.get(), [&ref](const CustomerStatement& s) { ref.set(CustomerStatementValue::data(s)); },
            [&ref](std::exception_ptr e) { ref.set(CustomerStatementValue::error(e)); });
        ref.onDispose([once, context]() mutable {
            once->stop();
            context.reset();
        });
        if (const auto* last = ref.current(); last && last->hasValue())
            return *last;
        return CustomerStatementValue::loading();
    },
    state::Lifetime::ReleaseWhenUnwatched);

} // namespace vp::customers
