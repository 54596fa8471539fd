#include "shell/ui/app_main.h"

#include "platform/platform_services.h"
#include "platform/standard_paths.h"
#include "platform/system_theme.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"
#include "shell/ui/app_root.h"
#include "shell/ui/kit/theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include <exception>
#include <functional>

namespace vp::shell {

namespace {

// One guarded registration step: a failure is reported and the other steps still run.
void registerStep(const char* name, const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        printToConsole(std::string("Could not register ") + name + ": " + e.what() +
                       ". The program may not work as expected.");
    }
}

void onUncaughtError(const char* message, bool duringPaint)
{
    if (duringPaint)
        reportFrameworkError(message, captureStackTrace());
    else
        reportPlatformError(message, captureStackTrace());
}

// The state container lives as long as the program; disposing it closes the database.
state::Container* rootContainer = nullptr;

} // namespace

int registerNativePlugins(VpHostContext&)
{
    // File selection, notifications, version and sharing come with the screens that use them.
    registerStep("the per-user folders", [] { platformServices().paths = std::make_shared<StandardPaths>(); });
    return 0;
}

int appMain(VpHostContext& context)
{
    if (context.interfaceVersion != kVpHostInterfaceVersion || !context.window)
        return 1;

    if (auto paths = platformServices().paths)
        openProblemLog(*paths);
    else
        printToConsole("Problem log unavailable: the per-user folders are not available");

    context.onError = &onUncaughtError;

    // A restore chosen in the previous run is applied at this point, before anything has the
    // database open.

    kit::applyAppTheme(*qApp, systemPrefersDark());
    rootContainer = new state::Container();
    auto* root = new ui::AppRoot(*rootContainer);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [root = QPointer<ui::AppRoot>(root)] {
        runGuarded([&] {
            // Screens go first: some still write (pending wrong PINs) while they close.
            delete root.data();
            delete rootContainer;
            rootContainer = nullptr;
        });
    });
    context.window->setCentralWidget(root);
    context.window->setWindowTitle("Vostrapine");
    return 0;
}

} // namespace vp::shell
