// A stand-in for data/app.so: it does what the host's tests ask through the arguments and
// leaves marks on the window for them to read.

#include "host_interface.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QVariant>

#include <stdexcept>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
// extern "C" keeps the plain function name, by which a library's symbol can be looked up, and the
// attribute keeps it visible even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Two ways to fail, a non-zero result and an exception. Both leave before the window is marked as
// registered.
FAKE_EXPORT int vp_register_native_plugins(VpHostContext* context)
{
    if (context->arguments.contains(QStringLiteral("fail-register")))
        return 5;
    if (context->arguments.contains(QStringLiteral("throw-in-register")))
        throw std::runtime_error("no services today");
    context->window->setProperty("registered", true);
    return 0;
}

#ifndef VP_FAKE_APP_WITHOUT_MAIN
namespace {

void recordError(const char* message, bool duringPaint)
{
    // The list is kept as a property of the application, so a reader needs no symbol from this
    // library. An unset property gives an empty list, and an error during painting reads like
    // "text [paint]".
    QStringList errors = qApp->property("fakeErrors").toStringList();
    errors.append(QString::fromUtf8(message) + (duringPaint ? QStringLiteral(" [paint]") : QString()));
    qApp->setProperty("fakeErrors", errors);
}

} // namespace

FAKE_EXPORT int vp_app_main(VpHostContext* context)
{
    QMainWindow* window = context->window;
    // The marks are set before the first return, so a run that fails with 7 still shows that main
    // was called and with what.
    qApp->setProperty("appMainCalled", true);
    window->setProperty("receivedArguments", context->arguments);
    window->setProperty("receivedInterfaceVersion", context->interfaceVersion);
    window->setProperty("visibleDuringMain", window->isVisible());
    window->setProperty("registeredBeforeMain", window->property("registered").toBool());
    if (context->arguments.contains(QStringLiteral("fail-main")))
        return 7;
    if (context->arguments.contains(QStringLiteral("set-handler")))
        context->onError = recordError;
    auto* label = new QLabel(QStringLiteral("Fake screen"));
    label->setObjectName(QStringLiteral("fakeContent"));
    // The window takes ownership of the label.
    window->setCentralWidget(label);
    return 0;
}
#endif
