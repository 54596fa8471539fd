#include "host_run.h"

#include "host_application.h"
#include "host_interface.h"
#include "host_platform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLibrary>
#include <QMainWindow>
#include <QWindow>

#include <cstdio>

namespace vp::host {

namespace {

// The main window: closing it ends the program even while other top-level windows (a
// detached dialog, a print preview) are still open.
class HostWindow final : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* event) override
    {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            QCoreApplication::quit();
    }
};

int fail(const QString& reason)
{
    std::fprintf(stderr, "Vostrapine cannot start: %s\n", qPrintable(reason));
    std::fflush(stderr);
    return 1;
}

// Calls one entry point; an exception thrown out of it counts as a failure, since nothing on
// the other side of the library boundary would catch it.
template <class EntryPoint>
int callEntryPoint(EntryPoint entryPoint, VpHostContext& context, const char* name)
{
    try {
        const int result = entryPoint(&context);
        if (result != 0)
            return fail(QStringLiteral("%1 returned %2").arg(QLatin1String(name)).arg(result));
        return 0;
    } catch (...) {
        return fail(QStringLiteral("%1 failed: %2")
                        .arg(QLatin1String(name), QString::fromStdString(describeCurrentException())));
    }
}

} // namespace

QString defaultLibraryPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/") +
           QStringLiteral(VP_APP_LIBRARY_FILE);
}

int runHost(HostApplication& app, const QString& libraryPath, const QStringList& arguments)
{
    // Every symbol is resolved now, so a library built against other libraries fails here with
    // a message instead of later in the middle of a screen. The library is never unloaded:
    // its code runs until the last of its objects is gone at exit.
    QLibrary library(libraryPath);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load())
        return fail(library.errorString());
    const auto registerNativePlugins =
        reinterpret_cast<VpRegisterNativePlugins>(library.resolve(kVpRegisterNativePluginsSymbol));
    const auto appMain = reinterpret_cast<VpAppMain>(library.resolve(kVpAppMainSymbol));
    if (!registerNativePlugins)
        return fail(QStringLiteral("%1 has no entry point %2")
                        .arg(libraryPath, QLatin1String(kVpRegisterNativePluginsSymbol)));
    if (!appMain)
        return fail(QStringLiteral("%1 has no entry point %2")
                        .arg(libraryPath, QLatin1String(kVpAppMainSymbol)));

    // Declared after the library, so the window and everything the application put into it
    // go first.
    HostWindow window;
    window.setWindowTitle(QStringLiteral("Vostrapine"));
    // Device-independent pixels: Qt scales them to the monitor. move() places the frame, so
    // the title bar stays on the screen.
    window.move(10, 10);
    window.resize(1280, 720);
    window.winId();
    if (!window.windowHandle())
        return fail(QStringLiteral("the window could not be made"));
    prepareMainWindow(&window);

    VpHostContext context{kVpHostInterfaceVersion, &window, arguments, nullptr};
    app.setContext(&context);
    struct ForgetContext {
        HostApplication& app;
        ~ForgetContext() { app.setContext(nullptr); }
    } forgetContext{app};

    if (callEntryPoint(registerNativePlugins, context, kVpRegisterNativePluginsSymbol) != 0)
        return 1;
    if (callEntryPoint(appMain, context, kVpAppMainSymbol) != 0)
        return 1;

    // Shown only now that the application has filled it, so the first frame is its screen
    // rather than an empty window.
    window.show();
    return app.exec();
}

} // namespace vp::host
