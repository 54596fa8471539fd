#pragma once

// What the host program and the application library say to each other. The host loads
// data/app.so, resolves the two entry points by name and calls them in order: the platform
// services first, then the application, which fills the window.

#include <QStringList>

class QMainWindow;

extern "C" {

// Called by the host for an exception that escaped an event handler. duringPaint tells the
// application the error came from laying out or drawing a screen.
typedef void (*VpUncaughtErrorHandler)(const char* message, bool duringPaint);

struct VpHostContext {
    int interfaceVersion;          // kVpHostInterfaceVersion of the host that made it
    QMainWindow* window;           // the top-level window, not shown yet
    QStringList arguments;         // the command line without the program's path
    VpUncaughtErrorHandler onError; // set by the application, used by the host's event loop
};

typedef int (*VpRegisterNativePlugins)(VpHostContext*);
typedef int (*VpAppMain)(VpHostContext*);
}

inline constexpr int kVpHostInterfaceVersion = 1;
inline constexpr const char* kVpRegisterNativePluginsSymbol = "vp_register_native_plugins";
inline constexpr const char* kVpAppMainSymbol = "vp_app_main";
