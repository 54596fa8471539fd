#pragma once

#include "database/tables/users.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vp::shell::ui {

// Slot: the second line of a More entry that follows live values (the tag style leads the
// "Garment tags" line), in place of the entry's fixed subtitle. Given an entry's id, a
// contribution gives the line as it is now, reading the values through `watcher`, or nothing
// for an entry not its own; the menu asks again whenever a value read that way changes.
struct MoreEntryLineSlot {
    using Contribution =
        std::function<std::optional<std::string>(const std::string& entryId, state::RebuildScheduler& watcher)>;
};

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
