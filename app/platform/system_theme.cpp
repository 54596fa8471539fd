#include "platform/system_theme.h"

#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QtGlobal>

#include <atomic>

#if defined(Q_OS_WIN)
#include <QSettings>
#endif

namespace vp {

namespace {

#if !defined(Q_OS_WIN)
// The platform's answer from the last time its palette could be read.
std::atomic<bool> lastPlatformPaletteWasDark{false};

bool gtkThemeIsDark()
{
    // GTK_THEME=Adwaita:dark is how a user forces the dark variant of a GTK theme; Qt's GTK
    // platform theme follows it, so the program should too when no such theme is loaded.
    return qEnvironmentVariable("GTK_THEME").contains(QLatin1String(":dark"), Qt::CaseInsensitive);
}
#endif

} // namespace

bool systemPrefersDark()
{
#if defined(Q_OS_WIN)
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    bool ok = false;
    const int appsUseLightTheme = personalize.value(QStringLiteral("AppsUseLightTheme")).toInt(&ok);
    return ok && appsUseLightTheme == 0;
#else
    if (gtkThemeIsDark())
        return true;
    // Only the palette the platform made has an empty resolve mask; one the program set has
    // its roles marked, and its colours say nothing about the desktop.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPalette palette = QGuiApplication::palette();
        if (palette.resolveMask() == 0)
            lastPlatformPaletteWasDark = palette.color(QPalette::Window).lightness() < 128;
    }
    return lastPlatformPaletteWasDark;
#endif
}

} // namespace vp
