#include "host_platform.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QWindow>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>
#include <string>

// The window class, its registration and DPI scaling are Qt's: Qt 6 runs per-monitor aware
// (version 2, as the manifest also declares), creates the window scaled to its monitor,
// follows WM_DPICHANGED and lets Windows scale the frame. What Qt does not do in 6.4 is below.

namespace vp::host {

namespace {

// The icon group of the program's resources (vostrapine_win.rc).
constexpr int kProgramIconResource = 101;

// Windows 10 1809 and later; older headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;

// Longer arguments are cut here: Windows' own limit for a whole command line.
constexpr std::size_t kMaxArgumentUnits = 32767;

bool reopenStream(const char* device, const char* mode, std::FILE* stream)
{
#if defined(_MSC_VER)
    std::FILE* reopened = nullptr;
    return freopen_s(&reopened, device, mode, stream) == 0 && reopened;
#else
    return std::freopen(device, mode, stream) != nullptr;
#endif
}

// A GUI program's standard streams start unconnected (descriptor -2, or a handle of -2) unless
// whoever started it redirected them, in which case they must stay where they were sent.
bool streamIsConnected(std::FILE* stream)
{
    const int fd = _fileno(stream);
    if (fd < 0)
        return false;
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && handle != -2;
}

// After the streams were pointed at a new console, C++'s own streams must write through them
// again and forget errors from writes that went nowhere.
void resynchroniseStreams()
{
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::wcout.clear();
    std::wcerr.clear();
    std::wclog.clear();
}

void connectStreamsToConsole(bool onlyUnconnected)
{
    if (!onlyUnconnected || !streamIsConnected(stdout)) {
        if (!reopenStream("CONOUT$", "w", stdout))
            _dup2(_fileno(stdout), 1);
    }
    if (!onlyUnconnected || !streamIsConnected(stderr)) {
        if (!reopenStream("CONOUT$", "w", stderr))
            _dup2(_fileno(stdout), 2);
    }
    resynchroniseStreams();
}

// A console of our own for a program started from the desktop under a debugger.
void openDebugConsole()
{
    if (!AllocConsole())
        return;
    connectStreamsToConsole(false);
}

// UTF-16 to UTF-8; an empty text when the argument is empty or holds an unpaired surrogate,
// so one broken argument cannot shift the others.
QString utf16ToUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    const int length = static_cast<int>(wcsnlen(text, kMaxArgumentUnits));
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(),
                                            size, nullptr, nullptr);
    if (written != size)
        return {};
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QIcon programIcon()
{
    const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                    MAKEINTRESOURCEW(kProgramIconResource),
                                                    IMAGE_ICON, 256, 256, LR_SHARED));
    if (!icon)
        return {};
    // LR_SHARED: the system owns the handle, so it is not destroyed here.
    const QImage image = QImage::fromHICON(icon);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

bool isThemeChange(const MSG& message)
{
    if (message.message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // The switch between light and dark apps in the Settings app arrives as this broadcast.
    return message.message == WM_SETTINGCHANGE && message.lParam &&
           std::wcscmp(reinterpret_cast<const wchar_t*>(message.lParam), L"ImmersiveColorSet") == 0;
}

// Reapplies the title bar theme when Windows announces a change of colours. Lives as a child
// of the window, so it stops listening when the window goes.
class TitleBarThemeFollower final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TitleBarThemeFollower(QWidget* window) : QObject(window), window_(window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_generic_MSG" || !window_)
            return false;
        const auto* msg = static_cast<const MSG*>(message);
        const WId id = window_->internalWinId();
        if (!id || msg->hwnd != reinterpret_cast<HWND>(id) || !isThemeChange(*msg))
            return false;
        applyTitleBarTheme(window_->windowHandle());
        // Qt still sees the message: its palette and fonts may follow the same change.
        return false;
    }

private:
    QPointer<QWidget> window_;
};

} // namespace

void settleConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        connectStreamsToConsole(true);
    else if (IsDebuggerPresent())
        openDebugConsole();
}

void enterComApartment()
{
    // Qt's Windows integration joins the same single-threaded apartment later; a failure here
    // shows up there, so the result is not looked at.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void leaveComApartment()
{
    CoUninitialize();
}

QStringList programArguments()
{
    QStringList arguments;
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.append(utf16ToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

void prepareMainWindow(QWidget* window)
{
    if (!window)
        return;
    const QIcon icon = programIcon();
    if (!icon.isNull())
        window->setWindowIcon(icon);
    window->winId();
    applyTitleBarTheme(window->windowHandle());
    new TitleBarThemeFollower(window);
}

void applyTitleBarTheme(QWindow* window)
{
    if (!window)
        return;
    DWORD appsUseLightTheme = 0;
    DWORD size = sizeof(appsUseLightTheme);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &appsUseLightTheme, &size);
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = appsUseLightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kUseImmersiveDarkMode, &dark,
                          sizeof(dark));
}

} // namespace vp::host
