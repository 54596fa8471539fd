/*
 * Counts and sums the orders and payments of the present local day with one SQL statement and
 * keeps the result current. The feed turns the clock's moment into bounds, watches both tables
 * with a query fixed to those bounds, and asks the timer for a wake-up that starts the next round.
 * The provider passes each result or failure on as state and ends the feed on disposal. Values are
 * bound by position but read back by column name, so the SQL, its arguments and the list of
 * methods must change together.
 */
#include "backoffice/today_stats.h"

#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace vp::backoffice {

namespace {

// The orders of the day are those received from its midnight up to, not including, the next
// one; payments likewise by when they were recorded. Status and method words are bound like
// every other value.
constexpr const char* kTodaySql = R"(SELECT
  (SELECT COUNT(*) FROM orders
    WHERE received_at >= ?1 AND received_at < ?2 AND deleted_at IS NULL AND status <> ?4) AS orders_today,
  (SELECT COALESCE(SUM(total), 0) FROM orders
    WHERE received_at >= ?1 AND received_at < ?2 AND deleted_at IS NULL AND status <> ?4) AS sales_today,
  (SELECT COALESCE(SUM(amount), 0) FROM payments
    WHERE created_at >= ?1 AND created_at < ?2 AND deleted_at IS NULL AND method = ?7) AS cash,
  (SELECT COALESCE(SUM(amount), 0) FROM payments
    WHERE created_at >= ?1 AND created_at < ?2 AND deleted_at IS NULL AND method = ?8) AS pos,
  (SELECT COALESCE(SUM(amount), 0) FROM payments
    WHERE created_at >= ?1 AND created_at < ?2 AND deleted_at IS NULL AND method = ?9) AS transfer,
  (SELECT COUNT(*) FROM orders WHERE status = ?5 AND deleted_at IS NULL) AS ready,
  (SELECT COUNT(*) FROM orders
    WHERE status NOT IN (?5, ?6, ?4) AND due_at < ?3 AND deleted_at IS NULL) AS overdue)";

// Refuses NULL or a fraction instead of taking it for 0. The COALESCE around each SUM matters
// here: a day without payments would otherwise give NULL and fail.
std::int64_t column(const sql::ResultRow& row, const char* name)
{
    const sql::SqlValue* v = row.find(name);
    if (!v)
        throw std::runtime_error(std::string("The day's figures came back without ") + name);
    if (const auto* i = std::get_if<std::int64_t>(v))
        return *i;
    throw std::runtime_error(std::string("The day's figures came back with a ") + name + " that is not a whole number");
}

std::int64_t msOf(const QDateTime& t) { return t.toMSecsSinceEpoch(); }

} // namespace

std::int64_t TodayStats::taken(const std::string& method) const
{
    const auto it = takenByMethod.find(method);
    return it == takenByMethod.end() ? 0 : it->second;
}

std::int64_t TodayStats::moneyTaken() const
{
    std::int64_t sum = 0;
    // Walks the listed methods, not the map, so an entry under another word stays out of the sum.
    for (const auto& m : kDashboardMethods) {
        if (__builtin_add_overflow(sum, taken(m.word), &sum))
            throw std::overflow_error("Today's payments add up to more than the program can count. Check the "
                                      "amounts of today's payments.");
    }
    return sum;
}

TodayBounds todayBounds(std::int64_t nowMs, const QTimeZone& zone)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
    TodayBounds b;
    // Floor division: a moment before 1970 still belongs to the second that began before it.
    const auto seconds = [](std::int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); };
    // startOfDay gives the first moment of the date that exists in the zone, which is later than
    // 00:00 where daylight saving skips midnight.
    b.dayStart = seconds(msOf(today.startOfDay(zone)));
    b.nextDayStart = seconds(msOf(today.addDays(1).startOfDay(zone)));
    // Whole seconds delay "overdue" slightly: at 100,900 ms now is 100, so an order due at 100 is
    // not yet below it and counts from 101,000 ms.
    b.now = seconds(nowMs);
    return b;
}

// At 23:59:30 midnight is 30,000 ms away and wins over the minute; at midnight itself the date is
// already the new one, so the full 60,000 ms apply.
std::int64_t msUntilTodayRefresh(std::int64_t nowMs, const QTimeZone& zone)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
    const std::int64_t toMidnight = msOf(today.addDays(1).startOfDay(zone)) - nowMs;
    return std::max<std::int64_t>(1, std::min(kTodayRefreshMs, toMidnight));
}

const char* todayStatsSql()
{
    return kTodaySql;
}

sql::SqlArgs todayStatsArgs(const TodayBounds& bounds)
{
    return {bounds.dayStart,       bounds.nextDayStart,      bounds.now,           std::string("cancelled"),
            std::string("ready"),  std::string("collected"), std::string("cash"), std::string("pos"),
            std::string("transfer")};
}

TodayStats loadTodayStats(sql::Connection& c, const TodayBounds& bounds)
{
    const auto rows = c.query(kTodaySql, todayStatsArgs(bounds));
    // A SELECT of scalar subqueries without FROM gives one row even when both tables are empty.
    if (rows.size() != 1)
        throw std::runtime_error("The day's figures came back as " + std::to_string(rows.size()) +
                                 " rows instead of one");
    const auto& row = rows.front();
    TodayStats s;
    s.ordersToday = column(row, "orders_today");
    s.salesToday = column(row, "sales_today");
    // The method words double as column names, so a method added to the list also needs its own
    // column in the SQL and its own bound word, or column throws here.
    for (const auto& m : kDashboardMethods)
        s.takenByMethod[m.word] = column(row, m.word);
    s.ready = column(row, "ready");
    s.overdue = column(row, "overdue");
    return s;
}

QtRefreshTimer::QtRefreshTimer()
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, shell::guarded([this] {
                         if (fire_)
                             fire_();
                     }));
}

void QtRefreshTimer::start(std::int64_t delayMs, std::function<void()> fire)
{
    fire_ = std::move(fire);
    // Starting a running QTimer restarts it, which drops the earlier wake-up. The clamp keeps the
    // cast to int in range: 0 becomes 1, and anything over a minute fires after 60,000 ms.
    timer_.start(static_cast<int>(std::clamp<std::int64_t>(delayMs, 1, kTodayRefreshMs)));
}

void QtRefreshTimer::stop()
{
    timer_.stop();
    fire_ = nullptr;
}

TodayStatsFeed::TodayStatsFeed(sql::Database& database, std::shared_ptr<const Clock> clock, QTimeZone zone,
                               std::shared_ptr<RefreshTimer> timer, Deliver deliver, Fail fail)
    : database_(database), clock_(std::move(clock)), zone_(std::move(zone)), timer_(std::move(timer)),
      deliver_(std::move(deliver)), fail_(std::move(fail))
{
    refresh();
}

// The watch's callbacks and the timer's both hold this, and the timer is shared and may outlive
// the feed, so both must be stopped here.
TodayStatsFeed::~TodayStatsFeed()
{
    if (watch_)
        watch_->stop();
    timer_->stop();
}

void TodayStatsFeed::refresh()
{
    // The clock is read once, so the bounds and the wake-up belong to the same day even when
    // midnight passes during the call.
    const std::int64_t nowMs = clock_->nowMs();
    bounds_ = todayBounds(nowMs, zone_);
    // A watched query keeps the bounds it was made with, so each new moment gets a new one; the
    // old one delivers nothing more.
    if (watch_)
        watch_->stop();
    const TodayBounds bounds = bounds_;
    watch_ = database_.watch<TodayStats>(
        {"orders", "payments"}, [bounds](sql::Connection& c) { return loadTodayStats(c, bounds); }, this,
        [this](const TodayStats& stats) { deliver_(stats); }, [this](std::exception_ptr e) { fail_(e); });
    timer_->start(msUntilTodayRefresh(nowMs, zone_), [this] { refresh(); });
}

const state::Provider<std::shared_ptr<RefreshTimer>> todayRefreshTimerProvider(
    [](auto&) -> std::shared_ptr<RefreshTimer> { return std::make_shared<QtRefreshTimer>(); });

const state::Provider<state::AsyncValue<TodayStats>> todayStatsProvider([](auto& ref) {
    auto database = ref.watch(db::databaseProvider);
    auto feed = std::make_shared<TodayStatsFeed>(
        database->db(), ref.read(clockProvider), QTimeZone::systemTimeZone(), ref.read(todayRefreshTimerProvider),
        [&ref](const TodayStats& stats) { ref.set(state::AsyncValue<TodayStats>::data(stats)); },
        [&ref](std::exception_ptr e) { ref.set(state::AsyncValue<TodayStats>::error(e)); });
    // This callback keeps the feed alive once the function returns; resetting it on disposal ends
    // the deliveries that use ref.
    ref.onDispose([feed]() mutable { feed.reset(); });
    return state::AsyncValue<TodayStats>::loading();
});

} // namespace vp::backoffice
