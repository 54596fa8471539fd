#pragma once

// The owner's Trash: what was deleted from the price list, with Restore, and whatever sections
// the other parts of the program add after it (removed order lines, cancelled orders).

#include "platform/sql/connection.h"
#include "platform/state/container.h"
#include "platform/state/rebuild_scheduler.h"
#include "pricing/price_list_writes.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vp::shell::ui {
class TrashSection;
}

namespace vp::pricing::ui {

// One restore as it runs on the database worker: the refusal, or none when done.
using TrashRestore = std::function<std::optional<std::string>(sql::Connection&, const Actor&)>;

// Runs the restore for the signed-in user on the database worker, then, while `screen` still
// exists, shows its refusal or the success text in the snack bar. An error (the row gone from
// this device) goes to the problem log.
void runTrashRestore(QWidget* screen, state::Container& container, TrashRestore restore, std::string successText);

// A pushed page titled "Trash", with the sections other features put in its TrashSections slot
// (pricing/ui/routes.h) after its own. It makes no role check of its own: the restores check
// the owner.
class TrashScreen : public QWidget {
    Q_OBJECT
public:
    explicit TrashScreen(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

private:
    void rebuild();

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    shell::ui::TrashSection* items_;
    shell::ui::TrashSection* services_;
    shell::ui::TrashSection* packages_;
};

// The Trash page and its More entry (owners only), just after "Activity log".
void registerTrashScreen(shell::ui::ScreenRegistry& registry);

} // namespace vp::pricing::ui
