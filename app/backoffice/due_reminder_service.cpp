/*
 * Holds a plan of reminders in memory and shows its entries as the clock passes them. Changes of
 * orders or settings reach scheduleReplan, whose timer leads to replan; that reads on the
 * database's worker and replaces plan_ back on the application's thread. tick and replan meet in
 * lastTickMs_, the instant up to which entries have been dealt with. Neither does anything until
 * start has succeeded.
 */
#include "backoffice/due_reminder_service.h"

#include "database/database_providers.h"
#include "database/settings_store.h"
#include "platform/platform_services.h"
#include "platform/while_alive.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"

#include <QCoreApplication>

namespace vp::backoffice {

namespace {

struct PlanInputs {
    std::vector<ReminderOrder> orders;
    int openHour = kDefaultOpenHour;
};

// Reduces the settings to the two values the plan depends on, such as "false/9". Settings not
// loaded yet and missing keys both read "null", so loading a map without either key does not count
// as a change.
std::string settingsKey(const state::AsyncValue<db::SettingsMap>& settings)
{
    auto part = [&](const char* key) -> std::string {
        if (!settings.hasValue())
            return "null";
        const auto it = settings.value().find(key);
        return it == settings.value().end() ? "null" : it->second;
    };
    return part("due_reminders") + "/" + part("open_hour");
}

} // namespace

NotificationIdentity reminderIdentity()
{
    return {"Vostrapine", "Vostrapine.Vostrapine.App", "6f1c2c58-6b1e-4c43-9a5d-0d6d2b8c4a21"};
}

DueReminderService::DueReminderService(std::shared_ptr<db::AppDatabase> database,
                                       std::shared_ptr<const Clock> clock, QTimeZone zone)
    : database_(std::move(database)), clock_(std::move(clock)), zone_(std::move(zone)),
      lastTickMs_(clock_->nowMs())
{
    // Without single shot the timer would go on re-planning every 5 seconds after one change.
    debounce_.setSingleShot(true);
    debounce_.setInterval(kReplanDelayMs);
    connect(&debounce_, &QTimer::timeout, this, shell::guarded([this] { replan(); }));
    ticker_.setInterval(kTickMs);
    connect(&ticker_, &QTimer::timeout, this, shell::guarded([this] { tick(); }));
}

void DueReminderService::start(std::shared_ptr<Notifications> notifications)
{
    if (started_)
        return;
    try {
        if (!notifications)
            throw std::runtime_error("no notification service");
        notifications->initialise(reminderIdentity());
    } catch (...) {
        shell::printToConsole("Reminders unavailable: " + shell::describeError(std::current_exception()));
        return;
    }
    // Set only once initialise has returned: tick checks started_ and then uses notifications_
    // without a null check.
    notifications_ = std::move(notifications);
    started_ = true;
    ticker_.start();
    replan();
}

void DueReminderService::scheduleReplan()
{
    // Starting a running timer begins its wait anew: changes at 0, 3 and 6 seconds give one plan,
    // at 11.
    debounce_.start();
}

void DueReminderService::replan()
{
    if (!started_)
        return;
    database_
        ->run([](sql::Connection& c) {
            PlanInputs inputs;
            // With reminders off the orders stay empty, and so does the plan made from them, which
            // also clears entries planned earlier.
            if (remindersOn(db::readSetting(c, "due_reminders")))
                inputs.orders = openOrdersForReminders(c);
            inputs.openHour = openHourFrom(db::readSetting(c, "open_hour"));
            return inputs;
        })
        .then(QCoreApplication::instance(), whileAlive(this, [this](QFuture<PlanInputs> done) {
            // The continuation takes the future, not its value, so that a failed read is rethrown
            // by result() inside the guard; plan_ then keeps its old entries.
            shell::runGuarded([&] {
                const PlanInputs inputs = done.result();
                // From the previous tick, not from now: what fell due since then is shown next.
                plan_ = planReminders(inputs.orders, lastTickMs_, inputs.openHour, zone_);
            });
        }));
}

void DueReminderService::tick()
{
    if (!started_)
        return;
    const std::int64_t now = clock_->nowMs();
    for (const auto& entry : plan_) {
        // After ticks at 10:00 and 10:01, an entry at exactly 10:01 was shown by the second and is
        // skipped by the third. If the computer slept for hours, the first tick afterwards shows
        // everything in between.
        if (entry.atMs <= lastTickMs_ || entry.atMs > now)
            continue;
        try {
            notifications_->show(reminderNotificationId(entry), entry.title, entry.body);
        } catch (...) {
            // One notice that fails to show keeps none of the others back.
        }
    }
    // Moves on even past an entry that failed to show, so that one is not tried again.
    lastTickMs_ = now;
}

void DueReminderService::stop()
{
    debounce_.stop();
    ticker_.stop();
    started_ = false;
}

const state::Provider<std::shared_ptr<DueReminderService>> dueReminderServiceProvider([](auto& ref) {
    auto database = ref.watch(db::databaseProvider);
    auto service = std::make_shared<DueReminderService>(database, ref.read(clockProvider), QTimeZone::systemTimeZone());
    // The listeners hold the service weakly, so a subscription does not keep it alive.
    std::weak_ptr<DueReminderService> weak = service;
    state::Container& container = ref.container();
    auto orders = std::make_shared<state::Subscription>(
        container.listen<state::AsyncValue<std::int64_t>>(db::orderDataTickProvider, [weak](const state::AsyncValue<std::int64_t>&) {
            if (auto s = weak.lock())
                s->scheduleReplan();
        }));
    auto lastKey = std::make_shared<std::string>(settingsKey(container.read(shell::settingsProvider)));
    auto settings = std::make_shared<state::Subscription>(
        container.listen<state::AsyncValue<db::SettingsMap>>(shell::settingsProvider, [weak, lastKey](const state::AsyncValue<db::SettingsMap>& map) {
            // The listener hears of every change to the settings map, so the key is compared to
            // keep unrelated settings from causing a database read.
            const std::string key = settingsKey(map);
            if (key == *lastKey)
                return;
            *lastKey = key;
            if (auto s = weak.lock())
                s->scheduleReplan();
        }));
    // The subscriptions go first, so no late change can start the debounce timer again after stop.
    ref.onDispose([service, orders, settings] {
        orders->reset();
        settings->reset();
        service->stop();
    });
    return service;
});

void startDueReminders(state::Container& container)
{
    const auto& service = container.read(dueReminderServiceProvider);
    std::shared_ptr<Notifications> notifications;
    // A failure to get the notifications costs only the reminders; the caller carries on.
    try {
        notifications = container.read(notificationsProvider);
    } catch (...) {
        shell::printToConsole("Reminders unavailable: " + shell::describeError(std::current_exception()));
        return;
    }
    service->start(std::move(notifications));
}

} // namespace vp::backoffice
