#include "backoffice/report_providers.h"

#include "database/database_providers.h"
#include "shell/current_user.h"
#include "shell/permissions.h"
#include "shell/staff.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vp::backoffice {

namespace {

// One making of a live value: watches what it follows, then reads once on the worker. A watched
// query on no table runs once: it brings the value back to this thread and is stopped, with
// nothing delivered, when this making is replaced or released.
template <class T>
state::AsyncValue<T> loadLive(state::Ref<state::AsyncValue<T>>& ref,
                              std::function<T(sql::Connection&, const std::optional<db::User>&)> load)
{
    using Value = state::AsyncValue<T>;
    ref.watch(db::orderDataTickProvider);
    ref.watch(reportsReloadProvider);
    const auto& users = ref.watch(shell::currentUserProvider);
    const std::optional<db::User> actor = users->state();
    // Refused at once with the held row, so a cashier never sees the last figures while the
    // worker checks the stored one.
    try {
        shell::requireManager(actor, "see the reports");
    } catch (...) {
        return Value::error(std::current_exception());
    }
    auto database = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto once = database->db().template watch<T>(
        {}, [load, actor](sql::Connection& c) { return load(c, actor); }, context.get(),
        [&ref](const T& v) { ref.set(Value::data(v)); }, [&ref](std::exception_ptr e) { ref.set(Value::error(e)); });
    ref.onDispose([once, context]() mutable {
        once->stop();
        context.reset();
    });
    if (const auto* last = ref.current(); last && last->hasValue())
        return *last;
    return Value::loading();
}

} // namespace

const state::NotifierProvider<ReportsReloadNotifier> reportsReloadProvider(state::makeNotifier<ReportsReloadNotifier>(
    [](state::Ref<std::shared_ptr<ReportsReloadNotifier>>&) { return std::make_shared<ReportsReloadNotifier>(); }));

const state::Family<ReportValue, ReportRange> reportProvider(
    [](state::Ref<ReportValue>& ref, const ReportRange& range) {
        return loadLive<ReportData>(ref, [range](sql::Connection& c, const std::optional<db::User>& actor) {
            return loadReport(c, actor, range);
        });
    },
    state::Lifetime::ReleaseWhenUnwatched);

const state::Provider<OwedAndWaitingValue> owedAndWaitingProvider(
    [](state::Ref<OwedAndWaitingValue>& ref) { return loadLive<OwedAndWaiting>(ref, loadOwedAndWaiting); },
    state::Lifetime::ReleaseWhenUnwatched);

void reloadReports(state::Container& container) { container.read(reportsReloadProvider)->reload(); }

} // namespace vp::backoffice
