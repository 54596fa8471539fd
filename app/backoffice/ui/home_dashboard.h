#pragma once

#include "backoffice/ui/home_dashboard_tiles.h"
#include "shell/ui/screen_registry.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace vp::kit {
class BigActionButton;
class ClampedText;
} // namespace vp::kit

namespace vp::state {
class RebuildScheduler;
}

namespace vp::backoffice::ui {

class BackupReminderCard;
class FreeSetupCard;
class TipCard;

// The first page a signed-in person sees, in the Counter tab: the shop's name, who is signed in
// and the lock; the cards that ask for attention; "New order" and "Find / collect"; and today's
// figures. Made anew at each sign-in, with the shell's tabs.
class HomeDashboard : public QWidget {
    Q_OBJECT
public:
    explicit HomeDashboard(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    kit::ClampedText* title() const { return title_; }
    QLabel* userName() const { return userName_; }
    TodayTiles* tiles() const { return tiles_; }

private:
    void refresh();
    void openTile(TodayTileTap tap);

    shell::ui::ScreenContext context_;
    state::RebuildScheduler* scheduler_;
    kit::ClampedText* title_;
    QLabel* userName_;
    TodayTiles* tiles_;
};

// Puts the dashboard in the Counter tab.
void registerHomeDashboard(shell::ui::ScreenRegistry& registry);

} // namespace vp::backoffice::ui
