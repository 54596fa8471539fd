#pragma once

#include "platform/state/container.h"

#include <QObject>
#include <QTimer>

namespace vp::backoffice::ui {

// The automatic backup while a user is signed in: once at once (not waited for), then every
// hour. Lives as long as the home shell it belongs to.
class BackupSchedule : public QObject {
    Q_OBJECT
public:
    static constexpr int kEveryMs = 60 * 60 * 1000;

    BackupSchedule(state::Container& container, QObject* parent);
    // The hourly tick: autoBackupIfDue on the database worker.
    void runScheduledBackup();

private:
    state::Container& container_;
    QTimer timer_;
};

} // namespace vp::backoffice::ui
