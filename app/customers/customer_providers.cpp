#include "customers/customer_providers.h"

#include "customers/customer_records.h"
#include "database/database_providers.h"

#include <QObject>

namespace vp::customers {

namespace {

// A provider member fed by a watched query on customers; the query stops with the member.
template <class R>
state::AsyncValue<R> watchedOnCustomers(state::Ref<state::AsyncValue<R>>& ref, std::function<R(sql::Connection&)> query)
{
    using Value = state::AsyncValue<R>;
    auto database = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto watch = database->db().template watch<R>(
        {"customers"}, std::move(query), context.get(), [&ref](const R& rows) { ref.set(Value::data(rows)); },
        [&ref](std::exception_ptr e) { ref.set(Value::error(e)); });
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return Value::loading();
}

} // namespace

const state::Family<CustomerSearchValue, std::string> customerSearchProvider(
    [](state::Ref<CustomerSearchValue>& ref, const std::string& searchText) {
        return watchedOnCustomers<std::vector<db::Customer>>(
            ref, [searchText](sql::Connection& c) { return searchCustomers(c, searchText); });
    },
    // One query per text on screen, not one per keystroke ever typed.
    state::Lifetime::ReleaseWhenUnwatched);

const state::Family<CustomerValue, std::string> customerProvider(
    [](state::Ref<CustomerValue>& ref, const std::string& id) {
        return watchedOnCustomers<std::optional<db::Customer>>(
            ref, [id](sql::Connection& c) { return getCustomer(c, id); });
    },
    state::Lifetime::ReleaseWhenUnwatched);

} // namespace vp::customers
