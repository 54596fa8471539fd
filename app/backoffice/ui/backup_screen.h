#pragma once

#include "shell/ui/screen_registry.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::backoffice::ui {

// "Backup & restore": when the last backup was made, the backup folder and its choice, "Back up
// now" and "Restore from a backup file". Rebuilt whenever the settings change, so a backup
// made by the hourly timer shows at once.
class BackupScreen : public QWidget {
    Q_OBJECT
public:
    explicit BackupScreen(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    // The three actions.
    void chooseFolder(std::function<void(bool chosen)> then = {});
    void runBackupNow();
    void restoreFromBackup();

private:
    void refresh();
    void setBusy(bool busy);

    state::Container& container_;
    state::RebuildScheduler* scheduler_;
    QLabel* lastBackup_;
    QLabel* phoneCopy_;
    QLabel* folder_;
    QPushButton* chooseFolder_;
    QPushButton* backUpNow_;
    QPushButton* restore_;
    QProgressBar* progress_;
    bool busy_ = false;
};

} // namespace vp::backoffice::ui
