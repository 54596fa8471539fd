#pragma once

#include "backoffice/problem_report.h"
#include "platform/state/container.h"

#include <optional>

namespace vp::backoffice::ui {

// The sync state a problem report names. None for now: the program has no sync controller to
// ask yet, so the report says the state is unknown rather than guess one.
std::optional<ReportSyncState> syncStateForReport(state::Container& container);

} // namespace vp::backoffice::ui
