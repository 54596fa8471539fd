#pragma once

// The live figures of the Reports tab: one report per range and the owed summary, each read as
// one job on the database worker and read again after every change of the order data.

#include "backoffice/owed_and_waiting.h"
#include "backoffice/report_data.h"
#include "platform/state/async_value.h"
#include "platform/state/container.h"

#include <cstdint>

namespace vp::backoffice {

using ReportValue = state::AsyncValue<ReportData>;
using OwedAndWaitingValue = state::AsyncValue<OwedAndWaiting>;

// loadReport for the range and the signed-in user. Read again after every change of orders,
// order lines, payments, customers or customer packages, when the signed-in user changes and on
// reloadReports; while it reads again the last figures stay. Nobody signed in, or a user who is
// neither owner nor manager, gets the error "Only the owner or a manager can see the reports."
// at once. Each range is released once no screen watches it.
extern const state::Family<ReportValue, ReportRange> reportProvider;

// loadOwedAndWaiting for the signed-in user, on the same terms.
extern const state::Provider<OwedAndWaitingValue> owedAndWaitingProvider;

// Moves by one on each reloadReports; the report providers watch it.
class ReportsReloadNotifier : public state::Notifier<std::int64_t> {
public:
    ReportsReloadNotifier() : Notifier(0) {}
    void reload() { setState(state() + 1); }
};
extern const state::NotifierProvider<ReportsReloadNotifier> reportsReloadProvider;

// The Reports page's Refresh: every report and the owed summary that a screen watches are read
// again now.
void reloadReports(state::Container& container);

} // namespace vp::backoffice
