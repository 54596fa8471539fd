#include "sync/ui/sync_status_screens.h"

#include "backoffice/ui/routes.h"
#include "orders/ui/routes.h"
#include "shell/ui/app_main.h"
#include "shell/ui/screen_registry.h"
#include "sync/sync_controller.h"
#include "sync/ui/sync_status_tile.h"

#include <QGuiApplication>

namespace vp::sync::ui {

namespace {

// Calls `fire` whenever the program becomes the active application again (restored, focused).
state::Subscription onProgramActive(std::function<void()> fire)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return {};
    auto connection = std::make_shared<QMetaObject::Connection>(
        QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [fire](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                fire();
        }));
    return state::Subscription([connection] { QObject::disconnect(*connection); });
}

} // namespace

void registerSyncStatusScreens(shell::ui::ScreenRegistry& registry)
{
    registry.fill<backoffice::ui::DashboardTopBar>([](const shell::ui::ScreenContext& c, QWidget* parent) -> QWidget* {
        return new SyncStatusTile(c.container, false, parent);
    });
    registry.fill<orders::ui::OrdersListAppBar>([](const shell::ui::ScreenContext& c, QWidget* parent) -> QWidget* {
        return new SyncStatusTile(c.container, true, parent);
    });
    // Only the program creates its shop by itself and listens for its return to the front; a
    // test's controller does neither.
    registry.fill<shell::ProgramStartSlot>([](state::Container& container) {
        container.overrideWith(syncControllerSetupProvider, [](state::Ref<SyncControllerSetup>& ref) {
            SyncControllerSetup setup = syncControllerSetupProvider.create()(ref);
            setup.autoCreateShop = true;
            setup.comeBack = onProgramActive;
            return setup;
        });
        container.read(syncControllerProvider);
    });
}

} // namespace vp::sync::ui
