/*
 * Fills the screen's set of functions with calls on one shared controller. Most go straight to it,
 * while the pairing code, rename and remove operations wait for it to be idle and then run on an
 * engine built from its setup. The functions hold the controller by shared pointer, so it lives at
 * least as long as they do.
 */
#include "sync/ui/sync_screen_services.h"

#include "sync/pairing_invite.h"
#include "sync/shop_membership.h"
#include "sync/sync_controller.h"
#include "sync/ui/join_code_dialog.h"

#include <QCoreApplication>

namespace vp::sync::ui {

namespace {

// Makes a new engine on each call; the setup's database must be present, as it is dereferenced
// unchecked.
SyncEngine engineOf(const SyncController& controller)
{
    const SyncControllerSetup& setup = controller.setup();
    return SyncEngine(*setup.database, SyncClient(setup.baseUrl, setup.timeouts));
}

// The step once the controller is idle, so it never runs beside a sync run or a check.
template <class T>
QFuture<T> whenIdle(const std::shared_ptr<SyncController>& controller, std::function<QFuture<T>()> step)
{
    // The step starts on the application object's thread, and unwrap turns the nested future into
    // a plain QFuture<T>. Callers name T themselves, since it can't be deduced from a lambda.
    return controller->waitUntilIdle()
        .then(QCoreApplication::instance(), [step = std::move(step)](QFuture<void> idle) {
            // Rethrows a failure of the wait, so the step is skipped and the returned future
            // carries the error.
            idle.waitForFinished();
            return step();
        })
        .unwrap();
}

} // namespace

SyncScreenServices programSyncScreenServices(state::Container& container)
{
    const auto controller = container.read(syncControllerProvider);
    SyncScreenServices s;
    s.status = [controller] { return controller->status(); };
    s.watchStatus = [controller](QObject* context, std::function<void()> changed) {
        // The new status is dropped, so a watcher calls `status` to get it.
        QObject::connect(controller.get(), &SyncController::statusChanged, context,
                         [changed = std::move(changed)](const SyncStatus&) { changed(); });
    };
    s.syncNow = [controller] { return controller->syncNow(); };
    s.createPairingCode = [controller] {
        return whenIdle<std::string>(controller, [controller] { return sync::createPairingCode(engineOf(*controller)); });
    };
    s.checkAndRepair = [controller] { return controller->checkAndRepair(); };
    s.turnOnSync = [controller] { return controller->turnOnSync(); };
    s.joinShop = [controller](const std::string& code, bool keep) { return controller->joinShop(code, keep); };
    s.turnOffSync = [controller] { return controller->turnOffSync(); };
    s.loadDevices = [controller] { return controller->loadDevices(); };
    s.renameDevice = [controller](const std::string& id, const std::string& name) {
        // The id and name are copied because the step may run after the caller's references have
        // ended.
        return whenIdle<void>(controller, [controller, id, name] { return sync::renameDevice(engineOf(*controller), id, name); });
    };
    s.removeDevice = [controller](const std::string& id) {
        return whenIdle<void>(controller, [controller, id] { return sync::removeDevice(engineOf(*controller), id); });
    };
    s.askJoinCode = [](QWidget* parent, std::function<void(std::optional<std::string>)> done) {
        askJoinCode(parent, [done = std::move(done)](std::optional<QString> typed) {
            // Keeps a cancelled question (none) apart from an empty code.
            done(typed ? std::optional<std::string>(typed->toStdString()) : std::nullopt);
        });
    };
    return s;
}

} // namespace vp::sync::ui
