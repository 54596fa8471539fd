/*
 * Tests customer statements from choosing a period to the live value a screen watches. A period or
 * pair of days becomes a range from the first instant of a local day up to, but not including, the
 * first instant of a later one. Loading a customer over that range yields what was owed before,
 * the invoices and the receipts, from which the totals and closing balance are worked out. Local
 * times depend on the zone in force, so InTimeZone has to be set before a range or local instant
 * is made. Later tests join statements end to end and watch one reload after a payment.
 */
#include "customers/customer_statement.h"
#include "customers/customer_statement_provider.h"
#include "customers/statement_range.h"

#include "customers/statement_zone.h"
#include "database/tables/all_tables.h"
#include "support/app_fixture.h"
#include "support/database_fixture.h"
#include "shell/formatters.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::customers;
using sql::DateTime;
using test::InTimeZone;
using test::utcMs;
using test::utcText;

// One zone whose clocks change twice a year and one that stays at UTC+1, so day-length mistakes
// show in the first and offset mistakes in both.
constexpr const char* kNewYork = "America/New_York";
constexpr const char* kLagos = "Africa/Lagos";

// ---------------------------------------------------------------------------------------------
// Periods and ranges

TEST(StatementPeriods, NamesAndLabelsInTheirOrder)
{
    // Names and labels are collected in the order of kStatementPeriods and compared as whole
    // lists, so adding, dropping or reordering a period fails here as well as changing a text.
    std::vector<std::string> names, labels;
    for (auto p : kStatementPeriods) {
        names.emplace_back(statementPeriodName(p));
        labels.emplace_back(statementPeriodLabel(p));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"StatementPeriod.thisMonth", "StatementPeriod.lastMonth",
                                               "StatementPeriod.last3Months", "StatementPeriod.thisYear",
                                               "StatementPeriod.custom"}));
    EXPECT_EQ(labels,
              (std::vector<std::string>{"This month", "Last month", "Last 3 months", "This year", "Pick dates"}));
}

TEST(StatementRangeOfPeriod, FirstInstantsOfLocalDaysAcrossZonesYearsAndClockChanges)
{
    // The end is exclusive: the first instant after today for periods still running, and the first
    // instant of this month for last month.
    struct Case {
        const char* name;
        const char* zone;
        const char* now; // UTC
        StatementPeriod period;
        const char* start; // UTC
        const char* end;   // UTC
    };
    // Last 3 months means this month and the two before it. From 15 January 2025 it starts on 1
    // November 2024 at 00:00 in New York, still summer time and so 04:00 UTC, and ends at 00:00 on
    // 16 January in winter time, 05:00 UTC. One offset used for both ends would put one of them an
    // hour out.
    const std::vector<Case> cases = {
        // 15 January 2025, noon in New York (UTC−5 in winter, −4 in summer).
        {"this month", kNewYork, "2025-01-15T17:00:00Z", StatementPeriod::thisMonth, "2025-01-01T05:00:00Z",
         "2025-01-16T05:00:00Z"},
        {"last month rolls into last year", kNewYork, "2025-01-15T17:00:00Z", StatementPeriod::lastMonth,
         "2024-12-01T05:00:00Z", "2025-01-01T05:00:00Z"},
        {"last 3 months starts in summer time", kNewYork, "2025-01-15T17:00:00Z", StatementPeriod::last3Months,
         "2024-11-01T04:00:00Z", "2025-01-16T05:00:00Z"},
        {"this year", kNewYork, "2025-01-15T17:00:00Z", StatementPeriod::thisYear, "2025-01-01T05:00:00Z",
         "2025-01-16T05:00:00Z"},
        {"custom is this month", kNewYork, "2025-01-15T17:00:00Z", StatementPeriod::custom, "2025-01-01T05:00:00Z",
         "2025-01-16T05:00:00Z"},
        // Late on 14 January in New York, already the 15th in UTC: today is the local day.
        {"the local day, not the UTC one", kNewYork, "2025-01-15T04:30:00Z", StatementPeriod::thisMonth,
         "2025-01-01T05:00:00Z", "2025-01-15T05:00:00Z"},
        {"a 23-hour today", kNewYork, "2025-03-09T15:00:00Z", StatementPeriod::thisMonth, "2025-03-01T05:00:00Z",
         "2025-03-10T04:00:00Z"},
        {"a 25-hour today", kNewYork, "2025-11-02T20:00:00Z", StatementPeriod::thisMonth, "2025-11-01T04:00:00Z",
         "2025-11-03T05:00:00Z"},
        {"last month holding the spring change", kNewYork, "2025-04-01T16:00:00Z", StatementPeriod::lastMonth,
         "2025-03-01T05:00:00Z", "2025-04-01T04:00:00Z"},
        {"last month holding the autumn change", kNewYork, "2025-12-05T16:00:00Z", StatementPeriod::lastMonth,
         "2025-11-01T04:00:00Z", "2025-12-01T05:00:00Z"},
        // Lagos is UTC+1 all year.
        {"Lagos this month", kLagos, "2025-01-15T11:00:00Z", StatementPeriod::thisMonth, "2024-12-31T23:00:00Z",
         "2025-01-15T23:00:00Z"},
        {"Lagos last month", kLagos, "2025-01-15T11:00:00Z", StatementPeriod::lastMonth, "2024-11-30T23:00:00Z",
         "2024-12-31T23:00:00Z"},
        {"Lagos last 3 months", kLagos, "2025-01-15T11:00:00Z", StatementPeriod::last3Months,
         "2024-10-31T23:00:00Z", "2025-01-15T23:00:00Z"},
        {"Lagos this year", kLagos, "2025-01-15T11:00:00Z", StatementPeriod::thisYear, "2024-12-31T23:00:00Z",
         "2025-01-15T23:00:00Z"},
        // Just after midnight on 1 January in Lagos, still 31 December in UTC.
        {"Lagos new year's first hour", kLagos, "2024-12-31T23:30:00Z", StatementPeriod::lastMonth,
         "2024-11-30T23:00:00Z", "2024-12-31T23:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Days are cut in the zone in force, so it is switched before the range is made and lasts
        // for this case alone.
        InTimeZone zone(c.zone);
        const auto range = statementRange(c.period, DateTime::fromMs(utcMs(c.now)));
        // Comparing as text makes a failure print readable times instead of milliseconds.
        EXPECT_EQ(utcText(range.start.ms), utcText(utcMs(c.start)));
        EXPECT_EQ(utcText(range.end.ms), utcText(utcMs(c.end)));
        // The clock form reads the same moment.
        const ManualClock clock(utcMs(c.now));
        EXPECT_EQ(statementRange(c.period, clock), range);
    }
}

TEST(StatementRangeOfDays, StepsByCalendarDaysAndEndsWhereTheNextDayBegins)
{
    // The hours are the real time elapsed between start and end, stated apart from the two
    // instants so that a mistyped instant shows. The lastDay field is the first instant of the
    // range's last day.
    struct Case {
        const char* name;
        const char* zone;
        QDate first;
        QDate last;
        const char* start;   // UTC
        const char* end;     // UTC
        const char* lastDay; // UTC
        int hours;
    };
    // 8 and 9 March last 24 + 23 = 47 hours, and 2 and 3 November last 25 + 24 = 49. Stepping by
    // fixed 24-hour days would end the first range an hour late and the second an hour early.
    const std::vector<Case> cases = {
        {"a 23-hour day", kNewYork, {2025, 3, 9}, {2025, 3, 9}, "2025-03-09T05:00:00Z", "2025-03-10T04:00:00Z",
         "2025-03-09T05:00:00Z", 23},
        {"a 25-hour day", kNewYork, {2025, 11, 2}, {2025, 11, 2}, "2025-11-02T04:00:00Z", "2025-11-03T05:00:00Z",
         "2025-11-02T04:00:00Z", 25},
        {"two days ending on the spring change", kNewYork, {2025, 3, 8}, {2025, 3, 9}, "2025-03-08T05:00:00Z",
         "2025-03-10T04:00:00Z", "2025-03-09T05:00:00Z", 47},
        {"two days starting on the autumn change", kNewYork, {2025, 11, 2}, {2025, 11, 3}, "2025-11-02T04:00:00Z",
         "2025-11-04T05:00:00Z", "2025-11-03T05:00:00Z", 49},
        {"the day after the spring change", kNewYork, {2025, 3, 10}, {2025, 3, 10}, "2025-03-10T04:00:00Z",
         "2025-03-11T04:00:00Z", "2025-03-10T04:00:00Z", 24},
        {"a last day before the first gives the first day", kNewYork, {2025, 3, 9}, {2025, 3, 1},
         "2025-03-09T05:00:00Z", "2025-03-10T04:00:00Z", "2025-03-09T05:00:00Z", 23},
        {"Lagos one day", kLagos, {2025, 3, 3}, {2025, 3, 3}, "2025-03-02T23:00:00Z", "2025-03-03T23:00:00Z",
         "2025-03-02T23:00:00Z", 24},
        // Santiago's clocks jumped from 00:00 to 01:00 on 8 September 2024: that day begins at
        // 01:00 (UTC−3), the same instant as a midnight that never was.
        {"a day whose midnight is skipped", "America/Santiago", {2024, 9, 7}, {2024, 9, 8},
         "2024-09-07T04:00:00Z", "2024-09-09T03:00:00Z", "2024-09-08T04:00:00Z", 47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InTimeZone zone(c.zone);
        const auto range = statementRangeOfDays(c.first, c.last);
        EXPECT_EQ(utcText(range.start.ms), utcText(utcMs(c.start)));
        EXPECT_EQ(utcText(range.end.ms), utcText(utcMs(c.end)));
        // Going back 24 hours from the end will not do. From 10 March 04:00 UTC it reaches 23:00
        // on 8 March in New York and skips the 9th altogether, while the calendar step gives 05:00
        // UTC on the 9th.
        EXPECT_EQ(utcText(lastDayBefore(range.end).ms), utcText(utcMs(c.lastDay)));
        EXPECT_EQ(range.end.ms - range.start.ms, std::int64_t{c.hours} * 3'600'000);
        // The statement's own lastDay must agree with the range helper, and it needs no more than
        // the bounds set here.
        CustomerStatement s;
        s.start = range.start;
        s.end = range.end;
        EXPECT_EQ(lastDay(s), lastDayBefore(range.end));
    }
}

// ---------------------------------------------------------------------------------------------
// Operations on a loaded statement

StatementInvoice invoice(std::int64_t total, std::int64_t paid = 0, bool cancelled = false)
{
    // Number, time and item text are fixed because the totals tested below depend on the amounts
    // and on whether the order was cancelled.
    return StatementInvoice{"0001", DateTime::fromSeconds(0), "", total, paid, cancelled};
}

// A negative amount is a refund.
StatementReceipt receipt(std::int64_t amount)
{
    return StatementReceipt{DateTime::fromSeconds(0), "0001", "cash", amount};
}

TEST(StatementOperations, TotalsBalanceAndEmptiness)
{
    struct Case {
        const char* name;
        std::int64_t owedBefore;
        std::vector<StatementInvoice> invoices;
        std::vector<StatementReceipt> receipts;
        std::int64_t count, orders, payments, balance;
        bool empty;
    };
    // The closing balance is owed before plus orders minus payments. In the mixed case that is 200
    // + (1500 + 100) - (500 - 500 + 2000) = -200, a credit. The cancelled 3000 is neither counted
    // nor billed, and the 2000 noted as paid on the invoice is not added to the receipts. Refunds
    // above payments raise the balance: 1000 - (300 - 800) = 1500.
    const std::vector<Case> cases = {
        {"nothing at all", 0, {}, {}, 0, 0, 0, 0, true},
        {"only something owed before", 700, {}, {}, 0, 0, 0, 700, false},
        {"only credit before", -500, {}, {}, 0, 0, 0, -500, false},
        {"a cancelled order adds nothing but is not empty", 0, {invoice(3000, 0, true)}, {}, 0, 0, 0, 0, false},
        {"orders and payments", 200, {invoice(1500, 2000), invoice(100), invoice(3000, 0, true)},
         {receipt(500), receipt(-500), receipt(2000)}, 2, 1600, 2000, -200, false},
        {"refunds above payments", 0, {invoice(1000)}, {receipt(300), receipt(-800)}, 1, 1000, -500, 1500, false},
        {"a refund alone", 0, {}, {receipt(-250)}, 0, 0, -250, 250, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomerStatement s;
        s.owedBefore = c.owedBefore;
        s.invoices = c.invoices;
        s.receipts = c.receipts;
        EXPECT_EQ(ordersCount(s), c.count);
        EXPECT_EQ(ordersTotal(s), c.orders);
        EXPECT_EQ(paymentsTotal(s), c.payments);
        EXPECT_EQ(closingBalance(s), c.balance);
        // Empty means no invoices, no receipts and nothing carried over. It cannot be judged by
        // the totals, since a cancelled order leaves them at zero yet is still listed.
        EXPECT_EQ(isEmpty(s), c.empty);
    }
}

TEST(StatementOperations, SumsPastTheRangeOfAnAmountAreRefusedNotWrapped)
{
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    CustomerStatement s;
    // The sum passes the largest 64-bit amount by one, so ordersTotal must throw instead of
    // wrapping to a negative total.
    s.invoices = {invoice(big), invoice(1)};
    EXPECT_THROW(ordersTotal(s), std::overflow_error);
    CustomerStatement t;
    // Here the payments total fits, and the overflow comes from taking it away: the largest amount
    // minus -1 is one too many. The closing balance therefore needs a check of its own.
    t.owedBefore = big;
    t.receipts = {receipt(-1)};
    EXPECT_EQ(paymentsTotal(t), -1);
    EXPECT_THROW(closingBalance(t), std::overflow_error);
}

TEST(StatementOperations, PeriodTextNamesOneDayOnceAndTheLastDayByTheCalendar)
{
    struct Case {
        const char* name;
        const char* zone;
        StatementRange range;
        const char* text;
    };
    InTimeZone newYork(kNewYork); // the ranges below are made in the zone they are read in
    // The stored end is the start of the day after, so the text has to step back one calendar day:
    // a range ending at 00:00 on 10 March reads as 9 March. When that last day is also the first,
    // the date appears once, as with this month seen on the 1st.
    const std::vector<Case> cases = {
        {"one day", kNewYork, statementRangeOfDays({2025, 3, 3}, {2025, 3, 3}), "3 Mar 2025"},
        {"this month on its first day", kNewYork,
         statementRange(StatementPeriod::thisMonth, DateTime::fromMs(utcMs("2025-03-01T15:00:00Z"))), "1 Mar 2025"},
        {"a range ending on a 23-hour day", kNewYork, statementRangeOfDays({2025, 3, 1}, {2025, 3, 9}),
         "1 Mar 2025 – 9 Mar 2025"},
        {"a range ending on a 25-hour day", kNewYork, statementRangeOfDays({2025, 10, 1}, {2025, 11, 2}),
         "1 Oct 2025 – 2 Nov 2025"},
        {"last month over the autumn change", kNewYork,
         statementRange(StatementPeriod::lastMonth, DateTime::fromMs(utcMs("2025-12-05T16:00:00Z"))),
         "1 Nov 2025 – 30 Nov 2025"},
        {"the 23-hour day alone", kNewYork, statementRangeOfDays({2025, 3, 9}, {2025, 3, 9}), "9 Mar 2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CustomerStatement s;
        s.start = c.range.start;
        s.end = c.range.end;
        EXPECT_EQ(periodText(s), c.text);
    }
}

TEST(StatementOperations, MoneyOrCreditShowsCreditWithoutItsSign)
{
    // Held for the whole test because the loop changes the current currency.
    test::KeepCurrencyAndCountry keep;
    struct Case {
        const char* name;
        const char* currency;
        std::int64_t amount;
        const char* text;
    };
    // Amounts are in the currency's smallest unit, so the same -500 reads as ₦500 without minor
    // units and as $5.00 with two decimals. Zero is not a credit.
    const std::vector<Case> cases = {
        {"credit, no minor units", "NGN", -500, "₦500 credit"},
        {"owed, no minor units", "NGN", 150000, "₦150,000"},
        {"nothing", "NGN", 0, "₦0"},
        {"credit with minor units", "USD", -500, "$5.00 credit"},
        {"owed with minor units", "USD", 1, "$0.01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::setCurrentCurrency(shell::findCurrency(std::string(c.currency)));
        EXPECT_EQ(formatMoneyOrCredit(c.amount), c.text);
    }
    shell::setCurrentCurrency(shell::findCurrency(std::string("NGN")));
    // The lowest 64-bit amount has no positive counterpart, so negating it would overflow. The
    // text shows the highest amount instead, one unit less than the true figure.
    EXPECT_EQ(formatMoneyOrCredit(std::numeric_limits<std::int64_t>::min()),
              shell::formatMoney(std::numeric_limits<std::int64_t>::max()) + " credit");
}

// ---------------------------------------------------------------------------------------------
// Loading from the shop's database

// Local date-times of the zone in force.
DateTime localAt(QDate day, int hour, int minute = 0, int second = 0)
{
    // The same wall time gives different instants in New York and Lagos, so this must be called
    // after the zone is set.
    return DateTime::fromMs(QDateTime(day, QTime(hour, minute, second), Qt::LocalTime).toMSecsSinceEpoch());
}

// Adds a customer and returns the id of the stored row. The number contains the length of the
// name, so Ada Obi gets 2348070000000 and Bola 2348040000000; two names of equal length would
// share one.
std::string addCustomer(sql::Connection& c, const std::string& name, bool removed = false)
{
    db::CustomersCompanion set;
    set.name = name;
    set.phone = std::string("23480") + std::to_string(name.size()) + "0000000";
    if (removed)
        set.deletedAt = std::optional<DateTime>(DateTime::fromSeconds(1));
    return c.insertReturning(set).id;
}

// An order as a test describes it. The paid amount is stored as given and is not worked out from
// the payments added later, so a test that needs them to agree has to state both.
struct OrderIn {
    std::string number;
    DateTime receivedAt;
    std::int64_t total = 0;
    std::int64_t paid = 0;
    std::string status = "received";
    bool removed = false;
};

std::string addOrder(sql::Connection& c, const std::string& customerId, const OrderIn& o)
{
    auto set = db::OrdersCompanion::insert(o.number, customerId, DateTime::fromSeconds(o.receivedAt.seconds() + 86'400),
                                           o.total, o.total);
    // Set after the insert values because the received time decides whether the order is billed
    // before, inside or after a range.
    set.receivedAt = o.receivedAt;
    set.paid = o.paid;
    set.status = o.status;
    if (o.removed)
        set.deletedAt = std::optional<DateTime>(DateTime::fromSeconds(1));
    return c.insertReturning(set).id;
}

// A line without kg is counted by pieces and one with kg by weight. A line without a kind is an
// ordinary item; the kinds used here are package, pickup and delivery.
struct LineIn {
    std::string item;
    std::int64_t qty = 1;
    std::optional<double> kg = std::nullopt;
    std::optional<std::string> kind = std::nullopt;
    std::string service = "Wash";
    bool removed = false;
};

void addLine(sql::Connection& c, const std::string& orderId, const LineIn& l)
{
    // The trailing 100 and T1 are the same for each line because the item texts under test do not
    // depend on them.
    auto set = db::OrderItemsCompanion::insert(orderId, l.item, l.service, l.qty, 100, "T1");
    set.weightKg = l.kg;
    set.kind = l.kind;
    if (l.removed)
        set.deletedAt = std::optional<DateTime>(DateTime::fromSeconds(1));
    c.insert(set);
}

// Records a payment, or a refund when the amount is negative, at a chosen time. The order's paid
// amount is left alone; a caller that needs it raised does so itself.
void addPayment(sql::Connection& c, const std::string& orderId, const std::string& method, std::int64_t amount,
                DateTime at, bool removed = false)
{
    auto set = db::PaymentsCompanion::insert(orderId, method, amount);
    set.createdAt = at;
    if (removed)
        set.deletedAt = std::optional<DateTime>(DateTime::fromSeconds(1));
    c.insert(set);
}

// March 2025 for Ada, with each kind of order, line and payment the statement reads or leaves
// out, at the edges of the range.
std::string writeMarch(sql::Connection& c)
{
    // These are calendar days, turned into instants by localAt, so the caller must have the same
    // zone in force here as when it makes the range.
    const QDate feb28(2025, 2, 28), mar1(2025, 3, 1), mar31(2025, 3, 31), apr1(2025, 4, 1);
    const auto ada = addCustomer(c, "Ada Obi");
    const auto other = addCustomer(c, "Bola");

    // Received before the range and paid partly before, partly at its first instant.
    const auto o1 = addOrder(c, ada, {"0001", localAt(feb28, 12), 1000, 1000});
    addPayment(c, o1, "cash", 600, localAt(feb28, 23, 59));
    addPayment(c, o1, "pos", 400, localAt(mar1, 0));
    // Cancelled before the range: adds nothing billed, its payment and refund still count paid.
    const auto o5 = addOrder(c, ada, {"0005", localAt({2025, 2, 10}, 9), 700, 200, "cancelled"});
    addPayment(c, o5, "cash", 300, localAt({2025, 2, 10}, 9, 5));
    addPayment(c, o5, "cash", -100, localAt({2025, 2, 12}, 9));
    // Removed orders are left out with their payments, before and inside the range.
    const auto gone = addOrder(c, ada, {"0006", localAt({2025, 3, 5}, 10), 9999, 9999, "received", true});
    addPayment(c, gone, "cash", 9999, localAt({2025, 3, 5}, 10));
    addOrder(c, ada, {"0009", localAt({2025, 2, 1}, 10), 4444, 0, "received", true});
    // Cancelled inside the range: an invoice, its payment and refund are receipts.
    const auto o4 = addOrder(c, ada, {"0004", localAt({2025, 3, 10}, 10), 3000, 0, "cancelled"});
    // A cancelled order keeps its line, so its invoice still shows an item text.
    addLine(c, o4, {"Shirt", 3});
    addPayment(c, o4, "cash", 500, localAt({2025, 3, 10}, 10, 5));
    addPayment(c, o4, "cash", -500, localAt({2025, 3, 11}, 9));
    // Two orders at the same moment read by number, whichever was written first.
    const auto o8 = addOrder(c, ada, {"0008", localAt({2025, 3, 15}, 12), 100, 0});
    const auto o7 = addOrder(c, ada, {"0007", localAt({2025, 3, 15}, 12), 1500, 2000});
    // The removed Coat must not appear in the text. Of the two packages, Gold lacks the word
    // package and gets it put in front, while Family PACKAGE already has it in capitals.
    addLine(c, o7, {"Coat", 1, std::nullopt, std::nullopt, "Wash", true});
    addLine(c, o7, {"Gold", 1, std::nullopt, std::string("package")});
    addLine(c, o7, {"Family PACKAGE", 1, std::nullopt, std::string("package")});
    addLine(c, o7, {"Duvet", 1, 3.0});
    addPayment(c, o7, "transfer", 2000, localAt({2025, 3, 15}, 13));
    // A removed payment on an order that stays: 777 must show up neither in the receipts nor in
    // the totals.
    addPayment(c, o7, "cash", 777, localAt({2025, 3, 16}, 13), true);
    (void)o8;
    // The last minute of the range: an invoice whose lines read as one text per item.
    const auto o2 = addOrder(c, ada, {"0002", localAt(mar31, 23, 59), 2000, 50});
    // Lines of one item are joined even when others stand between them or the service differs: 2 +
    // 3 shirts and 1.25 + 1.25 kg of duvet.
    addLine(c, o2, {"Shirt", 2});
    addLine(c, o2, {"Duvet", 1, 1.25});
    addLine(c, o2, {"Shirt", 3, std::nullopt, std::nullopt, "Iron"});
    addLine(c, o2, {"Pickup", 1, std::nullopt, std::string("pickup")});
    addLine(c, o2, {"Duvet", 1, 1.25});
    // Recorded in the same second as the transfer above, after it.
    addPayment(c, o2, "Mobile money", 50, localAt({2025, 3, 15}, 13));
    // The first instant after the range.
    const auto o3 = addOrder(c, ada, {"0003", localAt(apr1, 0), 800, 0});
    // Midnight on 1 April equals the end of the range, so this order and payment belong to the
    // next statement.
    addPayment(c, o3, "cash", 800, localAt(apr1, 0));
    // Someone else's order in the range.
    const auto theirs = addOrder(c, other, {"0010", localAt({2025, 3, 12}, 10), 5000, 5000});
    addPayment(c, theirs, "cash", 5000, localAt({2025, 3, 12}, 10));
    return ada;
}

// Holds no database of its own, since the tests that loop need a new one for each zone or case.
class CustomerStatementLoad : public ::testing::Test {};

TEST_F(CustomerStatementLoad, EdgesOfTheRangeInEachZone)
{
    for (const char* zoneName : {kNewYork, kLagos}) {
        SCOPED_TRACE(zoneName);
        InTimeZone zone(zoneName);
        // Made inside the loop so that March is written once per database and under the zone being
        // tested.
        test::DatabaseFixture f;
        const auto range = statementRangeOfDays({2025, 3, 1}, {2025, 3, 31});
        const auto s = f.run([range](sql::Connection& c) {
            const auto ada = writeMarch(c);
            return loadCustomerStatement(c, ada, range.start, range.end);
        });
        EXPECT_EQ(s.customer.name, "Ada Obi");
        EXPECT_EQ(s.start, range.start);
        EXPECT_EQ(s.end, range.end);
        // Billed 1000 before the range; paid 600 + 300 − 100 before it.
        EXPECT_EQ(s.owedBefore, 200);

        // Invoices run by received time and then by number. Orders 0001 and 0005 were received
        // before March and count through owedBefore, although a payment on 0001 is still among the
        // receipts below.
        const std::vector<StatementInvoice> invoices = {
            {"0004", localAt({2025, 3, 10}, 10), "3 Shirt", 3000, 0, true},
            {"0007", localAt({2025, 3, 15}, 12), "Package: Gold, Family PACKAGE, 3 kg Duvet", 1500, 2000, false},
            {"0008", localAt({2025, 3, 15}, 12), "", 100, 0, false},
            {"0002", localAt({2025, 3, 31}, 23, 59), "5 Shirt, 2.5 kg Duvet, Pickup", 2000, 50, false},
        };
        EXPECT_EQ(s.invoices, invoices);

        // Receipts run by time, and those of the same second stay in the order they were recorded.
        // That is why 0007 comes before 0002, the reverse of their numbers.
        const std::vector<StatementReceipt> receipts = {
            {localAt({2025, 3, 1}, 0), "0001", "pos", 400},
            {localAt({2025, 3, 10}, 10, 5), "0004", "cash", 500},
            {localAt({2025, 3, 11}, 9), "0004", "cash", -500},
            {localAt({2025, 3, 15}, 13), "0007", "transfer", 2000},
            {localAt({2025, 3, 15}, 13), "0002", "Mobile money", 50},
        };
        EXPECT_EQ(s.receipts, receipts);

        // The cancelled 0004 is not counted, leaving 1500 + 100 + 2000 = 3600. The receipts come
        // to 400 + 500 - 500 + 2000 + 50 = 2450, so the customer closes owing 1350.
        EXPECT_EQ(ordersCount(s), 3);
        EXPECT_EQ(ordersTotal(s), 3600);
        EXPECT_EQ(paymentsTotal(s), 2450);
        EXPECT_EQ(closingBalance(s), 200 + 3600 - 2450);
        EXPECT_EQ(periodText(s), "1 Mar 2025 – 31 Mar 2025");
    }
}

TEST_F(CustomerStatementLoad, ItemTextsOfLineGroups)
{
    struct Case {
        const char* name;
        std::vector<LineIn> lines;
        const char* text;
    };
    // Weights are rounded to two decimals and lose trailing zeros after the point but not before
    // it: 1.257 reads 1.26, 2.50 reads 2.5 and 10.0 reads 10. Once one line of an item is weighed,
    // its unweighed pieces drop out of the text. An item keeps the place of its first line, so Tie
    // 1, Shirt 1, Tie 2 gives 3 Tie and then 1 Shirt.
    const std::vector<Case> cases = {
        {"pieces of one item over two services", {{"Shirt", 2}, {"Shirt", 3, std::nullopt, std::nullopt, "Iron"}},
         "5 Shirt"},
        {"weights of one item", {{"Duvet", 1, 1.25}, {"Duvet", 1, 1.25}}, "2.5 kg Duvet"},
        {"whole kilograms", {{"Duvet", 1, 3.0}}, "3 kg Duvet"},
        {"ten kilograms keep their zero", {{"Duvet", 1, 10.0}}, "10 kg Duvet"},
        {"two decimals", {{"Rug", 1, 1.257}}, "1.26 kg Rug"},
        {"a weighed and an unweighed line of one item read as weighed", {{"Duvet", 2}, {"Duvet", 1, 0.5}},
         "0.5 kg Duvet"},
        {"a package named without the word", {{"Gold", 1, std::nullopt, std::string("package")}}, "Package: Gold"},
        {"a package named with it in any case", {{"Silver Package", 1, std::nullopt, std::string("package")}},
         "Silver Package"},
        {"a pickup and a delivery by name alone",
         {{"Pickup", 1, std::nullopt, std::string("pickup")}, {"Delivery", 1, std::nullopt, std::string("delivery")}},
         "Pickup, Delivery"},
        {"in the order of each item's first line", {{"Tie", 1}, {"Shirt", 1}, {"Tie", 2}}, "3 Tie, 1 Shirt"},
        {"a removed line is left out", {{"Tie", 1}, {"Coat", 1, std::nullopt, std::nullopt, "Wash", true}}, "1 Tie"},
        {"quotes, right-to-left and emoji pass unchanged", {{"\"Best\" شال 👔", 1}}, "1 \"Best\" شال 👔"},
        {"no lines", {}, ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new database per case lets each one use order number 0001 and expect exactly one
        // invoice.
        test::DatabaseFixture f;
        const auto range = statementRangeOfDays({2025, 3, 1}, {2025, 3, 31});
        const auto s = f.run([&tc, range](sql::Connection& c) {
            const auto ada = addCustomer(c, "Ada");
            const auto order = addOrder(c, ada, {"0001", localAt({2025, 3, 3}, 10), 100, 0});
            for (const auto& l : tc.lines)
                addLine(c, order, l);
            return loadCustomerStatement(c, ada, range.start, range.end);
        });
        // Fatal, because the next line reads the first invoice.
        ASSERT_EQ(s.invoices.size(), 1u);
        EXPECT_EQ(s.invoices[0].itemsText, tc.text);
    }
}

TEST_F(CustomerStatementLoad, UnknownAndRemovedCustomers)
{
    test::DatabaseFixture f;
    const auto range = statementRangeOfDays({2025, 3, 1}, {2025, 3, 31});
    // Removal marks the row as deleted but leaves it stored, so its id can still be loaded, unlike
    // an id that was never written.
    const auto removedId = f.run([](sql::Connection& c) { return addCustomer(c, "Gone", true); });
    // Caught by hand so that the message can be checked too. The error has to pass out of the
    // database call with its type intact to be caught here.
    try {
        f.run([range](sql::Connection& c) { return loadCustomerStatement(c, "no-such-id", range.start, range.end); });
        ADD_FAILURE() << "an unknown customer loads nothing";
    } catch (const CustomerNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Customer not found");
    }
    // Their orders and payments stay what they were: a removed customer still has a statement.
    const auto s = f.run(
        [range, removedId](sql::Connection& c) { return loadCustomerStatement(c, removedId, range.start, range.end); });
    EXPECT_EQ(s.customer.name, "Gone");
    EXPECT_TRUE(isEmpty(s));
}

TEST_F(CustomerStatementLoad, ReadsEverythingInOneTransaction)
{
    test::DatabaseFixture f;
    const auto range = statementRangeOfDays({2025, 3, 1}, {2025, 3, 31});
    const auto statements = f.run([range](sql::Connection& c) {
        const auto ada = writeMarch(c);
        std::vector<std::string> seen;
        // The hook is set after March is written, so the writes do not enter the list. It holds a
        // reference to seen and is cleared before the lambda returns.
        c.setStatementHook([&seen](std::string_view sql) { seen.emplace_back(sql); });
        loadCustomerStatement(c, ada, range.start, range.end);
        c.setStatementHook({});
        return seen;
    });
    // The hook reports the edges of the transaction and not the reads inside it. One pair means
    // one transaction; loading in two would give four entries. A shared transaction keeps
    // invoices, receipts and the opening balance from describing different moments.
    EXPECT_EQ(statements, (std::vector<std::string>{"BEGIN IMMEDIATE", "COMMIT"}));
}

// ---------------------------------------------------------------------------------------------
// Back-to-back statements

struct Money {
    DateTime at;
    // Both kinds are written as positive amounts here; isOrder decides whether one raises or
    // lowers what is owed.
    std::int64_t amount;
    bool isOrder; // an order's total, else a payment
};

// Every closing balance is the next statement's owed before, and every payment falls in
// exactly one of the statements; the last closing balance is what the rows add up to.
void checkBackToBack(const std::vector<StatementRange>& ranges, const std::vector<Money>& money)
{
    // The ranges must be in time order and not empty, since the first and last of them bound the
    // expected sums.
    test::DatabaseFixture f;
    const auto statements = f.run([&ranges, &money](sql::Connection& c) {
        const auto ada = addCustomer(c, "Ada");
        int n = 0;
        for (const auto& m : money) {
            const std::string number = std::to_string(1000 + n++);
            if (m.isOrder) {
                addOrder(c, ada, {number, m.at, m.amount, 0});
            } else {
                // Payments hang on an order received long before every range.
                const auto order = addOrder(c, ada, {number, DateTime::fromSeconds(1'600'000'000), 0, m.amount});
                addPayment(c, order, "cash", m.amount, m.at);
            }
        }
        std::vector<CustomerStatement> out;
        // The statements are loaded after the rows are all written, so they describe the same data
        // and can be compared with each other.
        for (const auto& r : ranges)
            out.push_back(loadCustomerStatement(c, ada, r.start, r.end));
        return out;
    });
    ASSERT_EQ(statements.size(), ranges.size());
    std::vector<std::int64_t> received;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        SCOPED_TRACE(periodText(statements[i]));
        if (i + 1 < statements.size()) {
            ASSERT_EQ(ranges[i].end, ranges[i + 1].start) << "the ranges are back to back";
            // Holds if a row on a shared edge is counted once: at the instant where one range ends
            // it must be left out there and taken in by the next.
            EXPECT_EQ(closingBalance(statements[i]), statements[i + 1].owedBefore);
            // The next statement's first day is the day after this one's last.
            EXPECT_EQ(localDay(lastDay(statements[i])).addDays(1), localDay(statements[i + 1].start));
        }
        for (const auto& r : statements[i].receipts)
            received.push_back(r.amount);
    }
    // The expected figures come straight from the input rows. Payments count from the first
    // range's start up to the last range's end, while the balance also takes in what came before
    // the first range.
    std::vector<std::int64_t> paidInside;
    std::int64_t owedAtEnd = 0;
    for (const auto& m : money) {
        if (!m.isOrder && m.at >= ranges.front().start && m.at < ranges.back().end)
            paidInside.push_back(m.amount);
        if (m.at < ranges.back().end)
            owedAtEnd += m.isOrder ? m.amount : -m.amount;
    }
    // Receipts arrive in time order and the input does not, so both are sorted. A payment listed
    // twice or lost makes the lists differ.
    std::sort(received.begin(), received.end());
    std::sort(paidInside.begin(), paidInside.end());
    EXPECT_EQ(received, paidInside) << "each payment is a receipt of exactly one statement";
    // For October followed by the first four days of November, the orders come to 6900 and the
    // payments to 4095, so 2805 is owed at the end in both zones.
    EXPECT_EQ(closingBalance(statements.back()), owedAtEnd);
}

// One range per calendar day with both ends included. A last day before the first gives an empty
// list, which checkBackToBack cannot take.
std::vector<StatementRange> dayByDay(QDate first, QDate last)
{
    std::vector<StatementRange> out;
    for (QDate d = first; d <= last; d = d.addDays(1))
        out.push_back(statementRangeOfDays(d, d));
    return out;
}

// Payment amounts are powers of two, so a wrong sum shows which payments were lost or counted
// twice. In New York 01:30 on 2 November happens twice, an hour apart, and both belong to that
// day. Payment 32, at 23:30 that evening in New York, already falls on 3 November in Lagos, so the
// two zones spread the same rows over different days.
TEST(BackToBackStatements, BalancesCarryOverAcrossAMonthEndAndClockChanges)
{
    // Instants on the edges of New York's days around 1 and 2 November 2025 (the clocks go back
    // at 02:00) and 9 March 2025 (they go forward), and the same instants read in Lagos.
    // Each payment's amount is its own, so it can be found among the receipts.
    const std::vector<Money> money = {
        {DateTime::fromMs(utcMs("2025-10-20T12:00:00Z")), 5000, true},
        {DateTime::fromMs(utcMs("2025-10-25T12:00:00Z")), 1, false},
        {DateTime::fromMs(utcMs("2025-11-01T03:59:59Z")), 2, false},  // 31 Oct 23:59:59 EDT
        {DateTime::fromMs(utcMs("2025-11-01T04:00:00Z")), 4, false},  // 1 Nov 00:00 EDT
        {DateTime::fromMs(utcMs("2025-11-01T04:00:00Z")), 700, true}, // 1 Nov 00:00 EDT
        {DateTime::fromMs(utcMs("2025-11-02T05:30:00Z")), 8, false},  // 2 Nov 01:30 EDT
        {DateTime::fromMs(utcMs("2025-11-02T06:30:00Z")), 16, false}, // 2 Nov 01:30 EST
        {DateTime::fromMs(utcMs("2025-11-03T04:30:00Z")), 32, false}, // 2 Nov 23:30 EST: the 25th hour
        {DateTime::fromMs(utcMs("2025-11-03T04:30:00Z")), 900, true},
        {DateTime::fromMs(utcMs("2025-11-03T05:00:00Z")), 64, false}, // 3 Nov 00:00 EST
        {DateTime::fromMs(utcMs("2025-11-04T04:59:59Z")), 128, false},
        {DateTime::fromMs(utcMs("2025-03-09T04:59:59Z")), 256, false}, // 8 Mar 23:59:59 EST
        {DateTime::fromMs(utcMs("2025-03-09T05:00:00Z")), 512, false}, // 9 Mar 00:00 EST
        {DateTime::fromMs(utcMs("2025-03-10T03:30:00Z")), 1024, false}, // 9 Mar 23:30 EDT
        {DateTime::fromMs(utcMs("2025-03-10T03:30:00Z")), 300, true},
        {DateTime::fromMs(utcMs("2025-03-10T04:00:00Z")), 2048, false}, // 10 Mar 00:00 EDT
    };
    for (const char* zoneName : {kNewYork, kLagos}) {
        SCOPED_TRACE(zoneName);
        InTimeZone zone(zoneName);
        {
            SCOPED_TRACE("October then day by day");
            // Seen from 15 November, last month is October, which must end exactly where the range
            // for 1 November begins. This joins a range made from a period to ranges made from
            // days.
            auto ranges = std::vector<StatementRange>{
                statementRange(StatementPeriod::lastMonth, DateTime::fromMs(utcMs("2025-11-15T16:00:00Z")))};
            for (const auto& r : dayByDay({2025, 11, 1}, {2025, 11, 4}))
                ranges.push_back(r);
            checkBackToBack(ranges, money);
        }
        {
            SCOPED_TRACE("day by day over the spring change");
            // The November rows lie after these ranges and must not reach any balance. The last
            // one closes at 300 - (256 + 512 + 1024 + 2048) = -3540.
            checkBackToBack(dayByDay({2025, 3, 7}, {2025, 3, 11}), money);
        }
        {
            SCOPED_TRACE("two-day ranges over the autumn change");
            // The middle range takes in the 25-hour day, so in New York it lasts 49 hours and its
            // neighbours 48.
            checkBackToBack({statementRangeOfDays({2025, 10, 30}, {2025, 10, 31}),
                             statementRangeOfDays({2025, 11, 1}, {2025, 11, 2}),
                             statementRangeOfDays({2025, 11, 3}, {2025, 11, 4})},
                            money);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The live statement

class CustomerStatementProviderTest : public ::testing::Test, public test::AppFixture {};

TEST_F(CustomerStatementProviderTest, LoadsAgainAfterEachChangeAndIsReleasedWhenUnwatched)
{
    // Taken from the fixture's clock. The order below sits on the range's first instant, which
    // belongs to the range.
    const auto range = statementRange(StatementPeriod::thisMonth, clock);
    const auto ids = query<std::pair<std::string, std::string>>([range](sql::Connection& c) {
        const auto ada = addCustomer(c, "Ada");
        const auto order = addOrder(c, ada, {"0001", range.start, 1000, 0});
        return std::pair{ada, order};
    });
    // The provider is looked up again from this key throughout the test, so equal keys must lead
    // to the same provider.
    const StatementKey key{ids.first, range.start, range.end};
    int loadingAfterData = 0;
    bool hadData = false;
    // The subscription keeps the provider alive and watches for the statement being taken away. A
    // value that still carries data counts as data even during a reload; a loading value without
    // data is counted once data has been seen.
    auto sub = container.listen<CustomerStatementValue>(customerStatementProvider(key),
                                                        [&](const CustomerStatementValue& v) {
                                                            if (v.hasValue())
                                                                hadData = true;
                                                            else if (hadData && v.isLoading())
                                                                ++loadingAfterData;
                                                        });
    // Gives nothing until a statement has loaded, so the waits below keep pumping instead of
    // reading a value that is not there.
    const auto balance = [&]() -> std::optional<std::int64_t> {
        const auto& v = container.read(customerStatementProvider(key));
        if (!v.hasValue())
            return std::nullopt;
        return closingBalance(v.value());
    };
    ASSERT_TRUE(test::pumpUntil([&] { return balance() == 1000; }));

    // A payment's writer raises the order's paid in the same transaction.
    query<int>([order = ids.second, at = range.start](sql::Connection& c) {
        // One transaction for both writes, so a reload cannot find the payment without the raised
        // paid amount.
        c.transaction([&] {
            addPayment(c, order, "cash", 400, at);
            c.write("UPDATE orders SET paid = paid + 400 WHERE id = ?", {order}, {"orders"});
        });
        return 0;
    });
    // The order of 1000 less the payment of 400. Nothing asks for a reload here: the change to the
    // tables has to bring it about.
    ASSERT_TRUE(test::pumpUntil([&] { return balance() == 600; }));
    const auto& v = container.read(customerStatementProvider(key));
    ASSERT_EQ(v.value().invoices.size(), 1u);
    EXPECT_EQ(v.value().invoices[0].paid, 400) << "the receipts and Paid come from one reading";
    EXPECT_EQ(v.value().receipts.size(), 1u);
    EXPECT_EQ(loadingAfterData, 0) << "the screen keeps the last statement while it is read again";

    // Dropping the last subscription must release the provider at once, as no events are pumped
    // before the check.
    sub.reset();
    EXPECT_FALSE(container.exists(&customerStatementProvider(key)));
}

TEST_F(CustomerStatementProviderTest, AnUnknownCustomerIsAnError)
{
    const auto range = statementRange(StatementPeriod::thisMonth, clock);
    const StatementKey key{"no-such-id", range.start, range.end};
    // The callback does nothing; listening keeps the provider alive while the load runs.
    auto sub = container.listen<CustomerStatementValue>(customerStatementProvider(key),
                                                        [](const CustomerStatementValue&) {});
    // Waits for loading to end, not for an error, so a statement loaded by mistake fails at the
    // next check instead of running out the wait.
    ASSERT_TRUE(test::pumpUntil([&] { return !container.read(customerStatementProvider(key)).isLoading(); }));
    const auto& v = container.read(customerStatementProvider(key));
    ASSERT_TRUE(v.hasError());
    try {
        // The error is held as an exception pointer, so it is thrown again to learn its type and
        // message.
        std::rethrow_exception(v.error());
    } catch (const CustomerNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Customer not found");
    } catch (...) {
        ADD_FAILURE() << "another error than a missing customer";
    }
}

} // namespace
