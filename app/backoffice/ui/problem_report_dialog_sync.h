#pragma once

#include "backoffice/problem_report.h"
#include "platform/state/container.h"

#include <optional>

namespace vp::backoffice::ui {

// The sync state a problem report names, from the program's sync controller; none when the
// controller cannot be made (the report then says the state is unknown rather than guess one).
std::optional<ReportSyncState> syncStateForReport(state::Container& container);

} // namespace vp::backoffice::ui
