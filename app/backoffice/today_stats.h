#pragma once

// The day's figures of the home dashboard: what came in since the local midnight, what waits on
// the rack and what is late. They follow the clock: the day moves on at each local midnight and
// "overdue" is measured against the present minute, so a PC left on overnight never shows
// yesterday's money under today.

#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "platform/state/container.h"

#include <QObject>
#include <QTimeZone>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vp::backoffice {

// The payment methods the dashboard lists, in their order: the stored word and its label.
struct DashboardMethod {
    const char* word;
    const char* label;
};
inline constexpr std::array<DashboardMethod, 3> kDashboardMethods{{
    {"cash", "Cash"},
    {"pos", "POS"},
    {"transfer", "Transfer"},
}};

struct TodayStats {
    // Orders received today, cancelled ones left out, and the sum of their totals.
    std::int64_t ordersToday = 0;
    std::int64_t salesToday = 0;
    // Payments recorded today by method word (refunds, stored negative, reduce them); one
    // entry for each of kDashboardMethods.
    std::map<std::string, std::int64_t> takenByMethod;
    // Orders on the rack, whenever they became ready.
    std::int64_t ready = 0;
    // Open orders whose due time has passed.
    std::int64_t overdue = 0;

    // The method's amount, 0 when it has no entry.
    std::int64_t taken(const std::string& method) const;
    // The three methods together. Throws std::overflow_error when the sum does not fit.
    std::int64_t moneyTaken() const;

    friend bool operator==(const TodayStats&, const TodayStats&) = default;
};

// What the figures are counted between, in whole Unix seconds: the local midnight that began
// the day, the next one, and the present moment.
struct TodayBounds {
    std::int64_t dayStart = 0;
    std::int64_t nextDayStart = 0;
    std::int64_t now = 0;
    friend bool operator==(const TodayBounds&, const TodayBounds&) = default;
};

// The bounds of the local day that holds `nowMs`. A day is a calendar day of the zone, so one
// that loses or gains an hour to daylight saving is 23 or 25 hours long.
TodayBounds todayBounds(std::int64_t nowMs, const QTimeZone& zone);

// The longest the figures may wait before they are read again.
inline constexpr std::int64_t kTodayRefreshMs = 60'000;
// How long from `nowMs` until the figures must be read again: a minute, or less when the next
// local midnight comes sooner. Never less than 1.
std::int64_t msUntilTodayRefresh(std::int64_t nowMs, const QTimeZone& zone);

// The one query of the figures: one row of seven columns.
TodayStats loadTodayStats(sql::Connection& c, const TodayBounds& bounds);
// Its text and the values it is run with, in their order, for a measure of the bare statement.
const char* todayStatsSql();
sql::SqlArgs todayStatsArgs(const TodayBounds& bounds);

// What wakes the figures up again. The program's is a single-shot QTimer; tests fire their own.
class RefreshTimer {
public:
    virtual ~RefreshTimer() = default;
    // Calls `fire` once after `delayMs`, dropping a wake-up already asked for.
    virtual void start(std::int64_t delayMs, std::function<void()> fire) = 0;
    virtual void stop() = 0;
};

class QtRefreshTimer final : public RefreshTimer {
public:
    QtRefreshTimer();
    void start(std::int64_t delayMs, std::function<void()> fire) override;
    void stop() override;

private:
    QTimer timer_;
    std::function<void()> fire_;
};

// Keeps the figures of the present day: reads them at once, again after every commit that
// writes orders or payments, and again whenever the timer fires (at the latest each minute and
// at each local midnight), each time with the bounds of that moment.
class TodayStatsFeed : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<void(const TodayStats&)>;
    using Fail = std::function<void(std::exception_ptr)>;

    TodayStatsFeed(sql::Database& database, std::shared_ptr<const Clock> clock, QTimeZone zone,
                   std::shared_ptr<RefreshTimer> timer, Deliver deliver, Fail fail);
    ~TodayStatsFeed() override;

    // The bounds the query runs with now.
    const TodayBounds& bounds() const { return bounds_; }
    // Takes the clock's present moment, runs the query with its bounds and asks the timer for
    // the next wake-up.
    void refresh();

private:
    sql::Database& database_;
    std::shared_ptr<const Clock> clock_;
    QTimeZone zone_;
    std::shared_ptr<RefreshTimer> timer_;
    Deliver deliver_;
    Fail fail_;
    TodayBounds bounds_;
    sql::WatchHandle watch_;
};

// The timer the day's figures wake up with; tests put their own in its place.
extern const state::Provider<std::shared_ptr<RefreshTimer>> todayRefreshTimerProvider;

// The day's figures, kept for the whole run: loading until the first row, then each new row;
// an error while the query fails.
extern const state::Provider<state::AsyncValue<TodayStats>> todayStatsProvider;

} // namespace vp::backoffice
