#include "shell/ui/app_main.h"

#include "database/database_providers.h"
#include "platform/desktop_url_opener.h"
#if defined(_WIN32)
#include "platform/machine_id_win.h"
#include "platform/notifications_win.h"
#else
#include "platform/dbus_notifications.h"
#include "platform/machine_id.h"
#endif
#include "platform/platform_services.h"
#include "platform/share.h"
#include "platform/standard_paths.h"
#include "platform/system_theme.h"
#include "platform/ui/qt_printing.h"
#include "platform/ui/widget_file_dialogs.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"
#include "shell/ui/app_root.h"
#include "shell/ui/program_quit.h"
#include "kit/navigator.h"
#include "kit/theme.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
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

// File and print dialogs open over the page on screen, so that leaving the page or locking the program
// closes them with it.
QWidget* dialogParent()
{
    if (auto* nav = kit::navigator(); nav && nav->current())
        return nav->current();
    return QApplication::activeWindow();
}

// The state container lives as long as the program; disposing it closes the database.
state::Container* rootContainer = nullptr;

} // namespace

int registerNativePlugins(VpHostContext&)
{
    auto& services = platformServices();
    registerStep("the file dialogs", [&] { services.fileDialogs = std::make_shared<WidgetFileDialogs>(&dialogParent); });
#if defined(_WIN32)
    registerStep("the desktop notifications", [&] { services.notifications = std::make_shared<ToastNotifications>(); });
    registerStep("this computer's identifier", [&] { services.machineId = std::make_shared<RegistryMachineId>(); });
#else
    registerStep("the desktop notifications", [&] { services.notifications = std::make_shared<DBusNotifications>(); });
    registerStep("this computer's identifier", [&] { services.machineId = std::make_shared<FileMachineId>(); });
#endif
    // The version needs no step: it is built into this library (appVersion).
    registerStep("the per-user folders", [&] { services.paths = std::make_shared<StandardPaths>(); });
    registerStep("sharing", [&] { services.share = std::make_shared<SaveDialogShare>(services.fileDialogs); });
    registerStep("opening links", [&] { services.urlOpener = std::make_shared<DesktopUrlOpener>(); });
    registerStep("printing", [&] { services.printing = std::make_shared<QtPrinting>(&dialogParent); });
    return 0;
}

int appMain(VpHostContext& context, const std::function<void(ui::ScreenRegistry&)>& registerScreens,
            const std::function<void(const std::string& supportFolder)>& applyPendingRestore)
{
    if (context.interfaceVersion != kVpHostInterfaceVersion || !context.window)
        return 1;

    if (auto paths = platformServices().paths)
        openProblemLog(*paths);
    else
        printToConsole("Problem log unavailable: the per-user folders are not available");

    context.onError = &onUncaughtError;

    // A restore chosen in the previous run is applied at this point, before anything has the
    // database open. A failure never keeps the shop from starting with the files that are there.
    if (applyPendingRestore) {
        try {
            const auto paths = platformServices().paths;
            if (!paths)
                throw std::runtime_error("the per-user folders are not available");
            applyPendingRestore(paths->applicationSupportFolder());
        } catch (...) {
            writeLog("restore", std::current_exception(), captureStackTrace());
        }
    }

    registerScreens(ui::screenRegistry());

    kit::applyAppTheme(*qApp, systemPrefersDark());
    rootContainer = new state::Container();
    // The screen says why the database could not be opened; the log keeps it for later.
    rootContainer->overrideWithValue(db::databaseOpenFailureReportProvider,
                                     db::OpenFailureReport([](std::exception_ptr error) {
                                         writeLog("error", "Could not open the database: " + describeError(error));
                                     }));
    // A stray change file set aside at the opening: the owner is told at once what was moved and
    // where it is, and the log keeps it.
    rootContainer->overrideWithValue(
        db::databaseSetAsideNoticeProvider,
        db::SetAsideNotice([window = QPointer<QMainWindow>(context.window)](const std::string& message) {
            writeLog("database", message);
            if (!window)
                return;
            auto* box = new QMessageBox(QMessageBox::Information, "A file was set aside",
                                        QString::fromStdString(message), QMessageBox::Ok, window);
            box->setObjectName("setAsideNotice");
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        }));
    for (const auto& start : ui::screenRegistry().contributions<ProgramStartSlot>())
        runGuarded([&] { start(*rootContainer); });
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
    // Stopped from outside, the program closes as when its window is closed, so the database
    // is closed normally and the last draft is written.
    ui::quitOnTerminationSignal(context.window);
    return 0;
}

} // namespace vp::shell
