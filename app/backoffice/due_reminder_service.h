#pragma once

#include "backoffice/due_reminders.h"
#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/notifications.h"
#include "platform/state/container.h"

#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <vector>

namespace vp::backoffice {

// The identity the reminders are shown under.
NotificationIdentity reminderIdentity();

// Keeps the plan of due reminders for this device and shows each entry once its time has come:
// a one-minute tick shows the entries after the previous tick and up to now. The plan is worked
// out again 5 seconds after the last of a burst of changes, from the previous tick's time, so an
// entry whose time passes before a re-plan is still shown, once. Runs on the UI thread.
class DueReminderService : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 60'000;
    static constexpr int kReplanDelayMs = 5'000;

    DueReminderService(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<const Clock> clock,
                       QTimeZone zone);

    // Initialises the notifications and starts the tick and a first plan; does nothing once
    // started. A failure prints "Reminders unavailable: " and the error and leaves the service
    // unstarted, so a later call tries again.
    void start(std::shared_ptr<Notifications> notifications);
    bool started() const { return started_; }

    // Asks for a new plan in 5 seconds, dropping one already asked for.
    void scheduleReplan();
    // Reads the settings and the open orders and replaces the plan when they arrive.
    void replan();
    // The tick: shows the entries after the previous tick and not after now.
    void tick();
    // Stops both timers; the service shows nothing after it.
    void stop();

    const std::vector<PlannedReminder>& plan() const { return plan_; }
    std::int64_t lastTick() const { return lastTickMs_; }
    // Whether a re-plan is waiting for its 5 seconds.
    bool replanPending() const { return debounce_.isActive(); }

private:
    std::shared_ptr<db::AppDatabase> database_;
    std::shared_ptr<const Clock> clock_;
    QTimeZone zone_;
    std::shared_ptr<Notifications> notifications_;
    bool started_ = false;
    QTimer debounce_;
    QTimer ticker_;
    std::int64_t lastTickMs_;
    std::vector<PlannedReminder> plan_;
};

// The device's reminder service, made on first read with the database and the clock; it
// re-plans after any change of the order data or of due_reminders and open_hour.
extern const state::Provider<std::shared_ptr<DueReminderService>> dueReminderServiceProvider;

// Starts the container's service with the platform's notifications.
void startDueReminders(state::Container& container);

} // namespace vp::backoffice
