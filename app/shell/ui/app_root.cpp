/*
 * Lays a navigator over the whole widget, puts the session gate on it as the first page and ties
 * the widget to the application object. The constructor sets two things that reach beyond the
 * widget, an event filter on the application and the hook that returns to the first page; the
 * destructor takes both back. Presses seen by the filter move the last interaction time, and
 * palette or theme events may switch the app theme.
 */
#include "shell/ui/app_root.h"

#include "platform/platform_services.h"
#include "platform/system_theme.h"
#include "shell/current_user.h"
#include "shell/error_hooks.h"
#include "shell/ui/program_quit.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "shell/ui/session_gate.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QVBoxLayout>

namespace vp::shell::ui {

using namespace kit;

AppRoot::AppRoot(state::Container& container, QWidget* parent)
    : QWidget(parent), container_(container), navigator_(new Navigator(this))
{
    setObjectName("appRoot");
    setWindowTitle("Vostrapine");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(navigator_);
    navigator_->push(new SessionGate(container_, navigator_));
    // The hook is held outside this object, so it keeps a QPointer and does nothing once the
    // navigator is gone.
    setResetNavigationHook([nav = QPointer<Navigator>(navigator_)] {
        if (nav)
            nav->popToFirst();
    });
    qApp->installEventFilter(this);

    // Heard on every screen, the lock screen and set-up too, but not under a dialog or a menu,
    // which has the keyboard first.
    auto* quit = new QShortcut(QKeySequence::fromString(QString::fromLatin1(kQuitKeys), QKeySequence::PortableText), this);
    quit->setObjectName("quitShortcut");
    quit->setContext(Qt::WindowShortcut);
    quit->setAutoRepeat(false);
    connect(quit, &QShortcut::activated, this, guarded([this] {
                if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
                    return;
                quitProgram(window());
            }));
}

AppRoot::~AppRoot()
{
    qApp->removeEventFilter(this);
    setResetNavigationHook({});
}

bool AppRoot::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    // Qt can hand one press to the native window object and then to a widget; the widget test
    // skips the first.
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        // Only presses count as use: typing alone must not keep the program unlocked.
        if (watched->isWidgetType())
            setLastInteractionAt(container_.read(clockProvider)->nowMs());
        break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::ThemeChange:
        if (watched == qApp) {
            const bool dark = systemPrefersDark();
            // A palette event that leaves light or dark as it was ends here without applying the
            // theme again.
            if ((currentAppTheme().brightness == Brightness::dark) != dark)
                applyAppTheme(*qApp, dark);
        }
        break;
    default:
        break;
    }
    // The base returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace vp::shell::ui
