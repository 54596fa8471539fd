/*
 * Tests how ready orders are picked for a reminder and how a sent reminder is recorded. The first
 * two tests work on orders built in memory: daysReady turns the waiting time into whole days, and
 * ordersWaitingAtLeast filters and sorts by it. The others use a database through ReminderShop,
 * reading the ready orders with searchOrders, writing an entry with logReminder and finding the
 * newest entry per order with selectLastReminders. Times are given as a distance back from one
 * fixed moment, so no result depends on the real clock.
 */
#include "orders/collection_reminders.h"

#include "database/tables/all_tables.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::int64_t kNowMs = test::DatabaseFixture::kDefaultNowMs;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// A negative distance gives a moment still to come: ago(-kDayMs) is a day after now.
sql::DateTime ago(std::int64_t ms) { return sql::DateTime::fromMs(kNowMs - ms); }

// With updatedAt left at now, an order counts waiting days only if its readyAt is used, so reading
// the wrong field shows up as 0 days.
db::Order orderReady(std::optional<sql::DateTime> readyAt, sql::DateTime updatedAt = ago(0))
{
    db::Order o;
    o.readyAt = readyAt;
    o.updatedAt = updatedAt;
    return o;
}

// Days are full stretches of 24 hours since the stamp, not calendar dates: 47 hours give 1 and 48
// give 2. A stamp in the future gives 0, never a negative count.
TEST(DaysReady, CountsWholeDaysFromReadyAtOrElseUpdatedAt)
{
    const ManualClock clock(kNowMs);
    struct Case {
        const char* name;
        db::Order order;
        int days;
    } cases[] = {
        {"just ready", orderReady(ago(0)), 0},
        {"a second short of a day", orderReady(ago(kDayMs - 1000)), 0},
        {"exactly a day", orderReady(ago(kDayMs)), 1},
        {"47 hours", orderReady(ago(47 * kHourMs)), 1},
        {"48 hours", orderReady(ago(48 * kHourMs)), 2},
        {"15 days and a bit", orderReady(ago(15 * kDayMs + 5 * kHourMs)), 15},
        {"ready_at wins over an older updated_at", orderReady(ago(kHourMs), ago(9 * kDayMs)), 0},
        {"no ready_at: updated_at 50 hours ago", orderReady(std::nullopt, ago(50 * kHourMs)), 2},
        {"no ready_at: updated_at just now", orderReady(std::nullopt, ago(0)), 0},
        {"a clock behind the stamp counts no days", orderReady(ago(-3 * kDayMs)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(daysReady(c.order, clock), c.days);
    }
    // readySince is the moment the days are counted from, and without a readyAt it falls back on
    // updatedAt in the same way.
    EXPECT_EQ(readySince(orderReady(std::nullopt, ago(50 * kHourMs))), ago(50 * kHourMs));
}

TEST(ReminderSelection, KeepsOrdersWaitingLongEnoughLongestWaitFirst)
{
    const ManualClock clock(kNowMs);
    // Newest received first, as the ready list comes; the waits in hours.
    std::vector<OrderWithCustomer> ready;
    // The waits sit on both sides of a limit: 72 hours are 3 full days, 71 are only 2. Two rows
    // wait 71 hours, which shows what happens on a tie.
    const std::pair<const char*, std::int64_t> waits[] = {
        {"half a day", 12}, {"two days", 47 + 24}, {"three days", 72}, {"updated eight days", 8 * 24},
        {"fifteen days", 15 * 24}, {"under three", 71}};
    for (const auto& [number, hours] : waits) {
        OrderWithCustomer row;
        row.order.number = number;
        // Rows whose name starts with "updated" get no readyAt, so the selection has to sort them
        // in by updatedAt among the others.
        if (std::string(number).rfind("updated", 0) == 0)
            row.order.updatedAt = ago(hours * kHourMs);
        else
            row.order.readyAt = ago(hours * kHourMs);
        ready.push_back(row);
    }
    // Raising minDays only cuts the list from its end, as the longest wait comes first. The two
    // rows of 71 hours keep the order they came in, "two days" before "under three", so the sort
    // must leave equal waits as they were.
    struct Case {
        int minDays;
        std::vector<std::string> numbers;
    } cases[] = {
        {0, {"fifteen days", "updated eight days", "three days", "two days", "under three", "half a day"}},
        {3, {"fifteen days", "updated eight days", "three days"}},
        {7, {"fifteen days", "updated eight days"}},
        {14, {"fifteen days"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minDays);
        std::vector<std::string> got;
        for (const auto& row : ordersWaitingAtLeast(ready, c.minDays, clock))
            got.push_back(row.order.number);
        EXPECT_EQ(got, c.numbers);
    }
}

// A shop with a customer and orders added at chosen stages and times.
struct ReminderShop : ::testing::Test {
    // Every customer gets the same phone number, so a test must tell customers apart by name or by
    // the returned id.
    std::string addCustomer(sql::Connection& c, const std::string& name)
    {
        db::CustomersCompanion cu;
        cu.name = name;
        cu.phone = std::string("2348000000000");
        return c.insertReturning(cu).id;
    }
    // Returns the new order's id. A deleted order keeps its row and status and only gets a
    // deletedAt, so queries have to leave it out themselves.
    std::string addOrder(sql::Connection& c, const std::string& customer, const std::string& number,
                         const std::string& status, std::int64_t receivedAgoMs, bool deleted = false)
    {
        auto o = db::OrdersCompanion::insert(number, customer, ago(-kDayMs), 1000, 1000);
        o.status = status;
        o.receivedAt = ago(receivedAgoMs);
        if (deleted)
            o.deletedAt = std::optional(ago(0));
        return c.insertReturning(o).id;
    }
    // The order id is not checked against an order here; an empty one makes an entry that belongs
    // to no order.
    void addEntry(sql::Connection& c, const std::string& action, std::optional<std::string> orderId,
                  std::int64_t agoMs, bool deleted = false)
    {
        auto a = db::ActivityLogCompanion::insert(action, "x");
        a.orderId = std::move(orderId);
        a.createdAt = ago(agoMs);
        if (deleted)
            a.deletedAt = std::optional(ago(0));
        c.insert(a);
    }

    test::DatabaseFixture fx;
};

// The result is sorted by time received and not by number or by time of adding: 1, 3 and 5 days
// ago give 0002, 0007, 0001. Order 0006 would come first of all, but it is deleted.
TEST_F(ReminderShop, ReadyOrdersAreTheLiveReadyOnesNewestReceivedFirstWithTheirCustomers)
{
    const auto numbers = fx.run([this](sql::Connection& c) {
        const auto ada = addCustomer(c, "Ada Obi");
        const auto bola = addCustomer(c, "Bola Ade");
        addOrder(c, ada, "0001", "ready", 5 * kDayMs);
        addOrder(c, bola, "0002", "ready", 1 * kDayMs);
        addOrder(c, ada, "0003", "received", 0);
        addOrder(c, ada, "0004", "collected", 0);
        addOrder(c, ada, "0005", "cancelled", 0);
        addOrder(c, bola, "0006", "ready", 0, /*deleted*/ true);
        addOrder(c, bola, "0007", "ready", 3 * kDayMs);
        std::vector<std::pair<std::string, std::string>> out;
        // searchOrders takes the two parts of the key in the opposite order, second before first.
        for (const auto& row : searchOrders(c, readyOrdersKey().second, readyOrdersKey().first))
            out.emplace_back(row.order.number, row.customer.name);
        return out;
    });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"0002", "Bola Ade"}, {"0007", "Bola Ade"}, {"0001", "Ada Obi"}};
    EXPECT_EQ(numbers, expected);
}

// Order 1000 + i was received 302 - i hours ago, so 1301 is the newest at 1 hour. The newest 300
// end with 1002 at 300 hours, and 1000 and 1001 fall off.
TEST_F(ReminderShop, ReadyOrdersStopAtThreeHundredKeepingTheNewest)
{
    const auto rows = fx.run([this](sql::Connection& c) {
        const auto ada = addCustomer(c, "Ada Obi");
        // One transaction around the 302 inserts means one commit instead of one for each order.
        c.transaction([&] {
            for (int i = 0; i < 302; ++i)
                addOrder(c, ada, std::to_string(1000 + i), "ready", (302 - i) * kHourMs);
        });
        return searchOrders(c, readyOrdersKey().second, readyOrdersKey().first);
    });
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_EQ(rows.front().order.number, "1301");
    EXPECT_EQ(rows.back().order.number, "1002");
}

// The entries of order-a are added out of order, so taking the last row added would give 2 days
// where the newest is 1 day old. An entry without an order, another action and "Reminder" with a
// capital must not appear, while the deleted entry of order-c still counts.
TEST_F(ReminderShop, LastReminderIsTheNewestReminderEntryPerOrderRemovedOnesIncluded)
{
    const auto last = fx.run([this](sql::Connection& c) {
        addEntry(c, "reminder", std::string("order-a"), 3 * kDayMs);
        addEntry(c, "reminder", std::string("order-a"), 1 * kDayMs);
        addEntry(c, "reminder", std::string("order-a"), 2 * kDayMs);
        addEntry(c, "reminder", std::string("order-c"), 5 * kDayMs, /*deleted*/ true);
        addEntry(c, "reminder", std::nullopt, 0);
        addEntry(c, "refund", std::string("order-b"), 0);
        addEntry(c, "Reminder", std::string("order-d"), 0);
        return selectLastReminders(c);
    });
    const LastReminders expected = {{"order-a", ago(kDayMs)}, {"order-c", ago(5 * kDayMs)}};
    EXPECT_EQ(last, expected);
}

TEST_F(ReminderShop, AReminderEntryNamesTheCustomerOrderAndReadyDateForWhoeverSentIt)
{
    struct Case {
        const char* name;
        std::optional<std::string> userId;
        bool readyAtSet;
    } cases[] = {{"signed in, ready_at set", std::string("user-1"), true},
                 {"nobody signed in, ready_at missing", std::nullopt, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        OrderWithCustomer row;
        row.order.id = "order-9";
        row.order.number = "0042";
        row.customer.name = "Ada Obi";
        // Ten days against the four of readyAt, so the date in the text shows which of the two
        // stamps was used.
        row.order.updatedAt = ago(10 * kDayMs);
        if (k.readyAtSet)
            row.order.readyAt = ago(4 * kDayMs);
        const auto since = k.readyAtSet ? ago(4 * kDayMs) : ago(10 * kDayMs);
        const auto stored = fx.run([&](sql::Connection& c) {
            const auto written = logReminder(c, row, k.userId);
            // Reads the row back by its id, so the checks see what was stored and not just what
            // logReminder returned. The id also keeps the second case apart from the first, as
            // both write to the same database.
            return c.select<db::Activity>("WHERE id = ?", {written.id});
        });
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].action, "reminder");
        EXPECT_EQ(stored[0].orderId, std::optional<std::string>("order-9"));
        EXPECT_EQ(stored[0].userId, k.userId);
        // The stored time is in whole seconds, so the expected value drops the milliseconds by
        // integer division.
        EXPECT_EQ(stored[0].createdAt, sql::DateTime::fromSeconds(kNowMs / 1000));
        EXPECT_EQ(stored[0].details,
                  "Reminded Ada Obi on WhatsApp: #0042 ready since " + shell::formatLongDate(since));
    }
}

} // namespace
