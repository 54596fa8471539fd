#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace vp::shell::ui {

// One entry of the More tab.
struct MoreEntry {
    std::string icon; // the Material name of the icon before the title
    std::string title;
    std::string subtitle;
    std::function<QWidget*(state::Container&)> makeScreen; // pushed as a new page
};

// The entries the user is offered, in their order; the screens check the role again
// themselves.
std::vector<MoreEntry> moreEntries(const db::User& user);

// The More tab: the user's card with "Lock", the entries for the user's role, and the
// program's version.
class MoreMenu : public QWidget {
    Q_OBJECT
public:
    MoreMenu(state::Container& container, db::User user, QWidget* parent = nullptr);

    // Pushes a screen as a full page over the home shell; its back action returns here.
    static void openScreen(QWidget* screen);
};

} // namespace vp::shell::ui
