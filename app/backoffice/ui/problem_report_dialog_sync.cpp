/*
 * Turns the sync controller's status into the plain fields of a report, and answers with none
 * instead of letting a std::exception through.
 */
#include "backoffice/ui/problem_report_dialog_sync.h"

#include "shell/problem_log.h"
#include "sync/sync_controller.h"

namespace vp::backoffice::ui {

std::optional<ReportSyncState> syncStateForReport(state::Container& container)
{
    try {
        const auto& controller = container.read(sync::syncControllerProvider);
        if (!controller)
            return std::nullopt;
        // Kept as one copy, so the phase, time and message all come from the same reading.
        const sync::SyncStatus status = controller->status();
        ReportSyncState state;
        state.phase = sync::phaseName(status.phase);
        // Without a successful sync lastSuccess stays unset.
        if (status.lastOk)
            state.lastSuccess = status.lastOk->toString(Qt::ISODate).toStdString();
        state.message = status.message;
        return state;
    } catch (const std::exception& e) {
        // The report still goes out; it says the sync state is unknown.
        shell::writeLog("support", e);
        return std::nullopt;
    }
}

} // namespace vp::backoffice::ui
