/*
 * Checks the figures a shop sees for its current day: orders and sales, money taken by method,
 * orders ready and orders overdue. Some tests put rows into a database, turn a moment and a zone
 * into bounds with todayBounds and read once with loadTodayStats. Others start a live feed on a
 * settable clock and a FakeTimer, move the clock, fire the timer and wait for a delivery; the
 * clock has to move first, because the new day is worked out from it. The last test takes the same
 * path through the program's providers, which need their overrides before the first read.
 */
#include "backoffice/today_stats.h"

#include "customers/statement_zone.h"
#include "database/database_providers.h"
#include "database/tables/customers.h"
#include "database/tables/orders.h"
#include "database/tables/payments.h"
#include "platform/platform_services.h"
#include "support/database_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp::backoffice {
namespace {

using sql::DateTime;

// New York changes its clocks twice a year and Lagos never does, and they lie on opposite sides of
// UTC. A day worked out in UTC, or taken as a fixed 24 hours, goes wrong in at least one of them.
const char* const kZones[] = {"America/New_York", "Africa/Lagos"};

// Turns a wall-clock time in the zone into an instant. Midnight on 6 December 2025 in Lagos, an
// hour ahead of UTC, is 23:00 UTC on the 5th. The times the tests pass exist exactly once in their
// zone, so no change of the clocks makes them ambiguous.
std::int64_t localMs(const QTimeZone& zone, int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), zone).toMSecsSinceEpoch();
}

// A timer the test fires itself: it keeps what it was last asked.
class FakeTimer final : public RefreshTimer {
public:
    // A second start replaces the first, so one wake-up at most is pending.
    void start(std::int64_t delayMs, std::function<void()> fire) override
    {
        delay = delayMs;
        fire_ = std::move(fire);
    }
    // Clears the delay as well as the callback, so an empty delay tells a test that no wake-up is
    // pending.
    void stop() override
    {
        delay.reset();
        fire_ = nullptr;
    }
    void fire()
    {
        ASSERT_TRUE(fire_) << "nothing asked for a wake-up";
        // Calls a copy, because the callback may ask for the next wake-up through start(), which
        // would replace fire_ while it is still running.
        auto f = fire_;
        f();
    }
    std::optional<std::int64_t> delay;

private:
    std::function<void()> fire_;
};

// What an order and a payment hold for the figures; everything else takes its default.
struct OrderSpec {
    // The day an order counts for comes from this time; dueMs decides whether it is late.
    std::int64_t receivedMs;
    std::int64_t dueMs;
    std::int64_t total;
    std::string status = "received";
    bool deleted = false;
};
struct PaymentSpec {
    int order; // index into the case's orders
    std::string method;
    // Negative for a refund, which is a payment row of its own.
    std::int64_t amount;
    std::int64_t atMs;
};

// Holds one customer and a running order number for a whole test. Clearing the orders between
// cases resets neither, so a later case carries on from the numbers already used.
class TodayFigures : public ::testing::Test, public test::DatabaseFixture {
protected:
    // Adds the customer on first use and keeps the id. The tests clear payments and orders but not
    // customers, so the id stays valid across cases.
    std::string customerId()
    {
        if (customer_.empty()) {
            customer_ = run([](sql::Connection& c) {
                db::CustomersCompanion cu;
                cu.name = std::string("Ada Obi");
                cu.phone = std::string("2348012345678");
                return c.insertReturning(cu).id;
            });
        }
        return customer_;
    }

    // Returns the ids in the order of the specs, which is what lets PaymentSpec::order point at an
    // order by its index.
    std::vector<std::string> addOrders(const std::vector<OrderSpec>& orders)
    {
        const std::string cu = customerId();
        // The numbers are set aside before the insert: a first call with four orders uses 1 to 4
        // and the next call starts at 5. The lambda works on copies and touches no member of the
        // fixture.
        const int n = numbers_;
        numbers_ += static_cast<int>(orders.size());
        return run([cu, orders, n](sql::Connection& c) {
            std::vector<std::string> ids;
            c.transaction([&] {
                int number = n;
                for (const auto& o : orders) {
                    auto row = db::OrdersCompanion::insert(std::to_string(++number), cu, DateTime::fromMs(o.dueMs),
                                                           o.total, o.total);
                    row.receivedAt = DateTime::fromMs(o.receivedMs);
                    row.status = o.status;
                    // A deleted order keeps its row and gets a deletion time, so the figures have
                    // to leave it out themselves.
                    if (o.deleted)
                        row.deletedAt = std::optional<DateTime>(DateTime::fromMs(o.receivedMs));
                    ids.push_back(c.insertReturning(row).id);
                }
            });
            return ids;
        });
    }

    // Needs the ids from addOrders for the same case. An index outside them throws from at()
    // instead of tying the payment to a wrong order.
    void addPayments(const std::vector<std::string>& orderIds, const std::vector<PaymentSpec>& payments)
    {
        run([orderIds, payments](sql::Connection& c) {
            c.transaction([&] {
                for (const auto& p : payments) {
                    auto row = db::PaymentsCompanion::insert(orderIds.at(p.order), p.method, p.amount);
                    row.createdAt = DateTime::fromMs(p.atMs);
                    c.insert(row);
                }
            });
            return 0;
        });
    }

    // Reads once at the given moment, without a feed, clock or timer.
    TodayStats load(std::int64_t nowMs, const QTimeZone& zone)
    {
        const TodayBounds b = todayBounds(nowMs, zone);
        return run([b](sql::Connection& c) { return loadTodayStats(c, b); });
    }

    // A feed on the fixture's database with the fixture's clock and a timer the test fires.
    struct Feed {
        std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
        std::optional<TodayStats> last;
        int deliveries = 0;
        // Declared last so that it is destroyed first, while the timer, last and deliveries its
        // callback writes to still exist.
        std::unique_ptr<TodayStatsFeed> feed;
    };
    // Set the clock before calling this: it returns after the first figures have arrived, and
    // those belong to the clock's day.
    std::unique_ptr<Feed> startFeed(const QTimeZone& zone)
    {
        auto f = std::make_unique<Feed>();
        // The callback keeps this plain pointer. It stays good when the unique_ptr is returned,
        // because the Feed itself does not move.
        auto* raw = f.get();
        // The clock belongs to the fixture, so the shared pointer gets a deleter that does
        // nothing.
        f->feed = std::make_unique<TodayStatsFeed>(
            db().db(), std::shared_ptr<const Clock>(&clock, [](const Clock*) {}), zone, f->timer,
            [raw](const TodayStats& s) {
                raw->last = s;
                ++raw->deliveries;
            },
            [](std::exception_ptr) { ADD_FAILURE() << "the figures failed"; });
        EXPECT_TRUE(test::pumpUntil([&] { return raw->last.has_value(); }));
        return f;
    }
    // Fires the timer and waits for the figures it brings.
    void fireAndWait(Feed& f)
    {
        // Counted before firing, so a delivery that comes during fire() is not missed.
        const int before = f.deliveries;
        f.timer->fire();
        EXPECT_TRUE(test::pumpUntil([&] { return f.deliveries > before; }));
    }

private:
    std::string customer_;
    int numbers_ = 0;
};

// The figures of one moment over the orders and payments a shop might have, in both zones.
TEST_F(TodayFigures, CountWhatTheDayBroughtIn)
{
    for (const char* zoneName : kZones) {
        SCOPED_TRACE(zoneName);
        const QTimeZone zone(zoneName);
        const auto at = [&](int d, int h, int mi, int s = 0) { return localMs(zone, 2025, 12, d, h, mi, s); };
        const std::int64_t now = at(6, 15, 0);
        // Three days after now, so an order due then is never overdue and a case can look at the
        // other figures alone.
        const std::int64_t later = at(9, 12, 0);
        struct Case {
            const char* name;
            std::vector<OrderSpec> orders;
            std::vector<PaymentSpec> payments;
            TodayStats expected;
        };
        // Names all three methods even when nothing was taken, so the expected figures hold a zero
        // line for a method without payments.
        const auto stats = [](std::int64_t orders, std::int64_t sales, std::int64_t cash, std::int64_t pos,
                              std::int64_t transfer, std::int64_t ready, std::int64_t overdue) {
            return TodayStats{orders, sales, {{"cash", cash}, {"pos", pos}, {"transfer", transfer}}, ready, overdue};
        };
        // Payments count on their own day, whatever the day of their order: yesterday's order
        // refunded today gives pos -500 and no sale. In the boundary case 100 and 200 make 300,
        // while 400 a second before midnight and 800 at the next midnight stay out; the order at
        // 23:59:59 counts although now is 15:00. In the ready and late case four orders of 100
        // count today, as the cancelled and the deleted one do not. Two are late: due 14:59:59 and
        // 10:00. One due at exactly 15:00 is not.
        const std::vector<Case> cases{
            {"nothing yet", {}, {}, stats(0, 0, 0, 0, 0, 0, 0)},
            {"an order received and cancelled today: its deposit and refund net to nothing",
             {{at(6, 9, 0), later, 8000, "cancelled"}},
             {{0, "cash", 3000, at(6, 9, 0)}, {0, "cash", -3000, at(6, 11, 0)}},
             stats(0, 0, 0, 0, 0, 0, 0)},
            {"a refund of 500 today for yesterday's order",
             {{at(5, 10, 0), later, 500, "collected"}},
             {{0, "pos", 500, at(5, 10, 0)}, {0, "pos", -500, at(6, 10, 0)}},
             stats(0, 0, 0, -500, 0, 0, 0)},
            {"an order that only sells a package", {{at(6, 10, 0), later, 15000}}, {}, stats(1, 15000, 0, 0, 0, 0, 0)},
            {"the day's first and last second, and not the seconds around them",
             {{at(6, 0, 0), later, 100},
              {at(6, 23, 59, 59), later, 200},
              {at(5, 23, 59, 59), later, 400, "collected"},
              {at(7, 0, 0), later, 800}},
             {{0, "transfer", 100, at(6, 0, 0)},
              {1, "transfer", 200, at(6, 23, 59, 59)},
              {2, "transfer", 400, at(5, 23, 59, 59)},
              {3, "transfer", 800, at(7, 0, 0)}},
             stats(2, 300, 0, 0, 300, 0, 0)},
            {"ready whenever it became ready; late only while open and past due",
             {{at(1, 9, 0), at(2, 9, 0), 100, "ready"},
              {at(6, 9, 0), at(6, 14, 59, 59), 100, "received"},
              {at(6, 9, 0), at(6, 15, 0), 100, "received"},
              {at(6, 9, 0), at(6, 10, 0), 100, "washing"},
              {at(6, 9, 0), at(6, 10, 0), 100, "collected"},
              {at(6, 9, 0), at(6, 10, 0), 100, "cancelled"},
              {at(6, 9, 0), at(6, 10, 0), 100, "ready", true}},
             {},
             stats(4, 400, 0, 0, 0, 1, 2)},
            {"every method on its own line",
             {{at(6, 9, 0), later, 9000}},
             {{0, "cash", 1000, at(6, 9, 0)}, {0, "pos", 2000, at(6, 9, 1)}, {0, "transfer", 3000, at(6, 9, 2)}},
             stats(1, 9000, 1000, 2000, 3000, 0, 0)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Payments go before the orders they refer to, so none is left pointing at a deleted
            // order.
            run([](sql::Connection& conn) {
                conn.execute("DELETE FROM payments");
                conn.execute("DELETE FROM orders");
                return 0;
            });
            addPayments(addOrders(c.orders), c.payments);
            const TodayStats got = load(now, zone);
            EXPECT_EQ(got.ordersToday, c.expected.ordersToday);
            EXPECT_EQ(got.salesToday, c.expected.salesToday);
            EXPECT_EQ(got.takenByMethod, c.expected.takenByMethod);
            EXPECT_EQ(got.ready, c.expected.ready);
            EXPECT_EQ(got.overdue, c.expected.overdue);
            EXPECT_EQ(got.moneyTaken(), c.expected.moneyTaken());
        }
    }
}

// A day is the zone's calendar day: 23 or 25 hours across a change of the clocks.
TEST_F(TodayFigures, TheDayRunsFromMidnightToTheNextMidnight)
{
    struct Case {
        const char* zone;
        QDate day;
        std::int64_t hours;
    };
    // On 9 March New York skips an hour, and on 2 November it repeats one. The same dates in Lagos
    // are plain days of 24 hours.
    const std::vector<Case> cases{
        {"America/New_York", QDate(2025, 3, 9), 23},
        {"America/New_York", QDate(2025, 11, 2), 25},
        {"America/New_York", QDate(2025, 12, 6), 24},
        {"Africa/Lagos", QDate(2025, 3, 9), 24},
        {"Africa/Lagos", QDate(2025, 11, 2), 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.day.toString(Qt::ISODate).toStdString());
        const QTimeZone zone(c.zone);
        // Noon is clear of the night-time change, so it is one definite instant on each of these
        // days.
        const std::int64_t noon = QDateTime(c.day, QTime(12, 0), zone).toMSecsSinceEpoch();
        const TodayBounds b = todayBounds(noon, zone);
        // The bounds are in seconds and Qt's times in milliseconds, hence the factor of 1000.
        EXPECT_EQ(b.dayStart * 1000, QDateTime(c.day, QTime(0, 0), zone).toMSecsSinceEpoch());
        // For the short day this is 23 * 3600 = 82,800 seconds, for the long one 90,000.
        EXPECT_EQ(b.nextDayStart - b.dayStart, c.hours * 3600);
        EXPECT_EQ(b.now * 1000, noon);
        // Half a minute before midnight the next read is at midnight; at noon a minute on.
        EXPECT_EQ(msUntilTodayRefresh(b.nextDayStart * 1000 - 30'000, zone), 30'000);
        // Midnight is twelve hours off, so the usual interval is the shorter wait and wins.
        EXPECT_EQ(msUntilTodayRefresh(noon, zone), kTodayRefreshMs);
        // Midnight itself belongs to the new day, so the wait is a full interval. A wait of zero
        // would wake the feed again and again.
        EXPECT_EQ(msUntilTodayRefresh(b.nextDayStart * 1000, zone), kTodayRefreshMs);
    }
}

// A PC left on overnight: at midnight the figures start again from nothing, without a write.
TEST_F(TodayFigures, TheDayMovesOnAtMidnightWhileTheProgramRuns)
{
    for (const char* zoneName : kZones) {
        SCOPED_TRACE(zoneName);
        const QTimeZone zone(zoneName);
        run([](sql::Connection& conn) {
            conn.execute("DELETE FROM payments");
            conn.execute("DELETE FROM orders");
            return 0;
        });
        // Thirty seconds before the end of 1 November, which leads into New York's 25-hour day.
        const std::int64_t evening = localMs(zone, 2025, 11, 1, 23, 59, 30);
        clock.set(evening);
        const auto ids = addOrders({{localMs(zone, 2025, 11, 1, 18, 0), localMs(zone, 2025, 11, 9, 18, 0), 7000}});
        addPayments(ids, {{0, "cash", 7000, localMs(zone, 2025, 11, 1, 18, 0)}});

        auto f = startFeed(zone);
        EXPECT_EQ(f->last->ordersToday, 1);
        EXPECT_EQ(f->last->taken("cash"), 7000);
        ASSERT_TRUE(f->timer->delay.has_value());
        EXPECT_EQ(*f->timer->delay, 30'000) << "woken at midnight, not a minute later";

        clock.set(localMs(zone, 2025, 11, 2, 0, 0));
        fireAndWait(*f);
        EXPECT_EQ(f->last->ordersToday, 0);
        EXPECT_EQ(f->last->salesToday, 0);
        EXPECT_EQ(f->last->taken("cash"), 0);
        // The feed's own bounds have moved too, not just the figures it delivered.
        EXPECT_EQ(f->feed->bounds(), todayBounds(clock.nowMs(), zone));

        // Yesterday's evening again on a clock put back: its order is today's once more.
        clock.set(evening);
        fireAndWait(*f);
        EXPECT_EQ(f->last->ordersToday, 1);
    }
}

// An order falls due while the program runs: "Overdue" counts it within a minute, and the
// order marked ready leaves it at once.
TEST_F(TodayFigures, AnOrderTurnsOverdueWhileTheProgramRuns)
{
    for (const char* zoneName : kZones) {
        SCOPED_TRACE(zoneName);
        const QTimeZone zone(zoneName);
        run([](sql::Connection& conn) {
            conn.execute("DELETE FROM payments");
            conn.execute("DELETE FROM orders");
            return 0;
        });
        clock.set(localMs(zone, 2025, 12, 6, 10, 0));
        // Due thirty seconds after the clock's 10:00:00, so the order is still on time when the
        // feed starts.
        const auto ids = addOrders({{localMs(zone, 2025, 12, 6, 8, 0), localMs(zone, 2025, 12, 6, 10, 0, 30), 100}});

        auto f = startFeed(zone);
        EXPECT_EQ(f->last->overdue, 0);
        ASSERT_TRUE(f->timer->delay.has_value());
        EXPECT_LE(*f->timer->delay, kTodayRefreshMs);

        // Moves on by exactly what the feed asked for. With a wait of one minute the clock reads
        // 10:01:00, half a minute past the due time.
        clock.advance(*f->timer->delay);
        fireAndWait(*f);
        EXPECT_EQ(f->last->overdue, 1);

        // A write brings new figures without waiting for the timer.
        const int before = f->deliveries;
        run([id = ids.front()](sql::Connection& c) {
            db::OrdersCompanion ready;
            ready.status = std::string("ready");
            c.update(ready, "id = ?", {id});
            return 0;
        });
        // Waits for a delivery newer than the write that also shows the order gone from the late
        // ones, so an earlier delivery cannot satisfy it.
        ASSERT_TRUE(test::pumpUntil([&] { return f->deliveries > before && f->last->overdue == 0; }));
        EXPECT_EQ(f->last->ready, 1);

        // A payment recorded now shows too.
        addPayments(ids, {{0, "transfer", 100, clock.nowMs()}});
        EXPECT_TRUE(test::pumpUntil([&] { return f->last->taken("transfer") == 100; }));
    }
}

// The provider of the program takes the machine's zone and the container's clock and timer.
TEST(TodayStatsProvider, FollowsTheMachinesZoneAndWakesWithItsTimer)
{
    for (const char* zoneName : kZones) {
        SCOPED_TRACE(zoneName);
        // Has to come before systemTimeZone() is read; the check on the zone's id shows that the
        // switch took effect.
        test::InTimeZone in(zoneName);
        const QTimeZone zone = QTimeZone::systemTimeZone();
        ASSERT_EQ(zone.id().toStdString(), zoneName);
        test::TempDir tmp;
        // One minute before 9 March, the day that has 23 hours in New York.
        ManualClock clock(localMs(zone, 2025, 3, 8, 23, 59));
        auto timer = std::make_shared<FakeTimer>();
        // Declared after the folder, clock and timer, so it goes before them. That is why the
        // overrides can share the folder's paths and the clock through deleters that do nothing.
        state::Container container;
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
        container.overrideWithValue(todayRefreshTimerProvider, std::shared_ptr<RefreshTimer>(timer));

        // The first read starts the figures, and they cannot be there until events have been
        // pumped.
        EXPECT_TRUE(container.read(todayStatsProvider).isLoading());
        ASSERT_TRUE(test::pumpUntil([&] { return container.read(todayStatsProvider).hasValue(); }));
        EXPECT_EQ(container.read(todayStatsProvider).value().ordersToday, 0);
        EXPECT_EQ(timer->delay, std::optional<std::int64_t>(60'000));

        const std::int64_t midnight = localMs(zone, 2025, 3, 9, 0, 0);
        // The order is received at 00:01 on the 9th and due 24 hours after midnight, which in New
        // York is 01:00 on the 10th.
        test::await(container.read(db::databaseProvider)->run([midnight](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Bayo");
            cu.phone = std::string("2348012345679");
            const auto id = c.insertReturning(cu).id;
            auto o = db::OrdersCompanion::insert("1", id, DateTime::fromMs(midnight + 86'400'000), 2500, 2500);
            o.receivedAt = DateTime::fromMs(midnight + 60'000);
            c.insert(o);
        }));
        // A fixed wait, since the right outcome is that nothing changes and there is no event to
        // wait for.
        test::pumpEvents(100);
        EXPECT_EQ(container.read(todayStatsProvider).value().ordersToday, 0) << "tomorrow's order is not today's";

        // Two minutes past midnight, one minute after the order came in, so the new day's figures
        // include it.
        clock.set(midnight + 120'000);
        timer->fire();
        ASSERT_TRUE(test::pumpUntil([&] { return container.read(todayStatsProvider).value().ordersToday == 1; }));
        EXPECT_EQ(container.read(todayStatsProvider).value().salesToday, 2500);
        // Disposed by hand, not at the end of the scope, so that the test can still look at the
        // timer afterwards.
        container.dispose();
        EXPECT_FALSE(timer->delay.has_value()) << "the timer stops with the figures";
    }
}

} // namespace
} // namespace vp::backoffice
