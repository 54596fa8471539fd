#include "sync/ui/sync_screens.h"

#include "shell/error_hooks.h"
#include "shell/problem_log.h"
#include "shell/ui/more_menu.h"
#include "sync/ui/sync_screen.h"
#include "sync/ui/sync_screen_services.h"

#include <QObject>

namespace vp::sync::ui {

using shell::ui::LowestRole;
using shell::ui::ScreenContext;

namespace {

// The controller's phase as a value the screens can watch: it changes with the status. A
// controller that cannot be made leaves the line at off, with the failure logged, and the menu
// still opens.
const state::Provider<SyncPhase> syncPhaseProvider(
    [](state::Ref<SyncPhase>& ref) {
        std::shared_ptr<SyncController> controller;
        try {
            controller = ref.read(syncControllerProvider);
        } catch (...) {
            shell::writeLog("sync", std::current_exception(), shell::captureStackTrace());
            return SyncPhase::off;
        }
        const QMetaObject::Connection connection =
            QObject::connect(controller.get(), &SyncController::statusChanged, controller.get(),
                             [&ref](const SyncStatus& status) { ref.set(status.phase); });
        ref.onDispose([connection] { QObject::disconnect(connection); });
        return controller->status().phase;
    },
    true);

} // namespace

std::string syncMoreLine(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::off:
        return "Off: turn on to see the counter on your phone";
    case SyncPhase::error:
        return "On \u00b7 last sync failed";
    case SyncPhase::idle:
    case SyncPhase::syncing:
        break;
    }
    return "On \u00b7 your shop's devices share orders and payments";
}

void registerSyncScreens(shell::ui::ScreenRegistry& registry)
{
    registry.addPage({.id = "sync",
                      .label = "Sync",
                      .icon = "sync",
                      .lowestRole = LowestRole::owner,
                      .makePage = [](const ScreenContext& c) {
                          return new SyncScreen(c.container, programSyncScreenServices(c.container));
                      }});
    // After "Staff", before "Activity log"; the line below stands until the phase is read.
    registry.addMoreEntry({.id = "sync",
                           .title = "Sync",
                           .subtitle = syncMoreLine(SyncPhase::off),
                           .icon = "sync",
                           .lowestRole = LowestRole::owner,
                           .pageId = "sync",
                           .before = "activity_log"});
    registry.fill<shell::ui::MoreEntryLineSlot>(
        [](const std::string& entryId, state::RebuildScheduler& watcher) -> std::optional<std::string> {
            if (entryId != "sync")
                return std::nullopt;
            return syncMoreLine(watcher.watch(syncPhaseProvider));
        });
}

} // namespace vp::sync::ui
