#include "backoffice/ui/problem_report_dialog_sync.h"

namespace vp::backoffice::ui {

std::optional<ReportSyncState> syncStateForReport(state::Container&)
{
    return std::nullopt;
}

} // namespace vp::backoffice::ui
