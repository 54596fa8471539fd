#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

namespace vp::shell::ui {

// The More tab: the user's card with "Lock", the registry's More entries that the user's role
// reaches, and the program's version. The registry must outlive the menu.
class MoreMenu : public QWidget {
    Q_OBJECT
public:
    MoreMenu(state::Container& container, db::User user, const ScreenRegistry& screens = screenRegistry(),
             QWidget* parent = nullptr);

    // Pushes a screen as a full page over the home shell; its back action returns here.
    static void openScreen(QWidget* screen);
};

} // namespace vp::shell::ui
