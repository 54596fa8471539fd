#pragma once

#include "database/settings_store.h"
#include "database/tables/users.h"
#include "shell/ui/screen_registry.h"

#include <QTimeZone>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace vp::state {
class RebuildScheduler;
}

namespace vp::backoffice::ui {

// What the backup warning says and what its button is called.
struct BackupReminder {
    std::string text;
    std::string button;
    friend bool operator==(const BackupReminder&, const BackupReminder&) = default;
};

// The warning the owner gets when backups are not set up or the last one is more than 2 whole
// days old; none for anyone else, while the settings load, or while backups are recent.
std::optional<BackupReminder> backupReminder(const db::SettingsMap* settings, const std::optional<db::User>& user,
                                             std::int64_t nowMs, const QTimeZone& zone);

// The backup warning on the home dashboard; hidden while backupReminder gives none. Its button
// opens "Backup & restore". Named "backupReminderCard", its text "backupReminderText" and its
// button "backupReminderButton".
class BackupReminderCard : public QWidget {
    Q_OBJECT
public:
    explicit BackupReminderCard(const shell::ui::ScreenContext& context, QWidget* parent = nullptr);

private:
    void refresh();

    shell::ui::ScreenContext context_;
    state::RebuildScheduler* scheduler_;
    QLabel* text_;
    QPushButton* button_;
};

} // namespace vp::backoffice::ui
