// The program the user starts: a window and an event loop around data/app.so, which holds
// every screen and all of the shop's logic.

#include "host_application.h"
#include "host_platform.h"
#include "host_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QString>

int main(int argc, char** argv)
{
    vp::host::settleConsole();
    vp::host::enterComApartment();

    // These names place the per-user folders: with no organisation, QStandardPaths gives
    // ~/.local/share/Vostrapine on Linux and %APPDATA%\Vostrapine on Windows.
    QCoreApplication::setApplicationName(QStringLiteral("Vostrapine"));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationVersion(QStringLiteral(VOSTRAPINE_VERSION));

    vp::host::HostApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    const int exitCode =
        vp::host::runHost(app, vp::host::defaultLibraryPath(), vp::host::programArguments());
    if (exitCode == 0)
        vp::host::leaveComApartment();
    return exitCode;
}
