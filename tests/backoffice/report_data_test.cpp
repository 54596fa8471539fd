/*
 * Checks the figures of the shop's reports: known rows go into a test database, and what
 * loadReport and loadOwedAndWaiting return is compared with sums worked out by hand or from Qt's
 * local calendar. writeWeekRows and expectedWeek are a pair, so a row changed in the first needs
 * its share changed in the second. Where days matter, InTimeZone is set before a range, a row's
 * time or an expected point is computed, because these ask where a local day starts. Later tests
 * hold the two loads to one transaction apiece, to an owner or manager as stored now, and to the
 * fixture's clock.
 */
#include "backoffice/owed_and_waiting.h"
#include "backoffice/report_data.h"
#include "backoffice/report_periods.h"
#include "backoffice/report_queries.h"

#include "backoffice/report_test_shop.h"
#include "customers/statement_zone.h"
#include "orders/order_details.h"
#include "shell/permissions.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::backoffice;
using namespace vp::test::report_shop;
using sql::DateTime;
using test::InTimeZone;

// New York changes its clocks twice a year and Lagos keeps the same offset all year, so a sum that
// holds in both does not depend on every day having 24 hours.
constexpr const char* kNewYork = "America/New_York";
constexpr const char* kLagos = "Africa/Lagos";

// ---------------------------------------------------------------------------------------------
// Totals

TEST(ReportTotals, SumsOfMoneyInClothesAndFees)
{
    struct Case {
        const char* name;
        ReportData report;
        std::int64_t moneyIn, clothes, fees;
    };
    ReportData some;
    // Refunds can leave a method below zero, and the total takes it as it is: -500 + 3000 + 20 =
    // 2520.
    some.moneyIn = {{"cash", -500}, {"pos", 3000}, {"Mobile money", 20}};
    some.clothesByService = {{"Wash & Iron", 3833}, {"", 0}, {"Dry Clean", 2700}};
    some.fees = {{"pickup", 300}, {"delivery", 400}};
    const std::vector<Case> cases = {
        {"nothing", ReportData{}, 0, 0, 0},
        {"some of each", some, 2520, 6533, 700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moneyInTotal(c.report), c.moneyIn);
        EXPECT_EQ(clothesTotal(c.report), c.clothes);
        EXPECT_EQ(feesTotal(c.report), c.fees);
    }

    // One step past either end of 64 bits must throw instead of wrapping round. Money in and fees
    // go over the top (maximum + 1), clothes under the bottom (minimum - 1).
    ReportData huge;
    huge.moneyIn = {{"cash", std::numeric_limits<std::int64_t>::max()}, {"pos", 1}};
    huge.clothesByService = {{"a", std::numeric_limits<std::int64_t>::min()}, {"b", -1}};
    huge.fees = {{"pickup", std::numeric_limits<std::int64_t>::max()}, {"delivery", 1}};
    EXPECT_THROW(moneyInTotal(huge), std::overflow_error);
    EXPECT_THROW(clothesTotal(huge), std::overflow_error);
    EXPECT_THROW(feesTotal(huge), std::overflow_error);
}

// ---------------------------------------------------------------------------------------------
// A week of a shop, at the edges of its days

struct Week {
    ReportRange range;
    // The user the loads are asked on behalf of, who also records some of the payments.
    db::User owner;
};

// 3 to 9 March 2025: in New York the clocks go forward on the 9th, so its last day has 23 hours.
Week writeWeekRows(sql::Connection& c)
{
    // The range ends where 10 March starts by the local calendar. Seven days of 24 hours from 3
    // March would run to 01:00 on the 10th in New York and wrongly take in order 0009, received at
    // 00:00.
    const QDate mar2(2025, 3, 2), mar3(2025, 3, 3), mar4(2025, 3, 4), mar5(2025, 3, 5), mar6(2025, 3, 6),
        mar7(2025, 3, 7), mar8(2025, 3, 8), mar9(2025, 3, 9), mar10(2025, 3, 10);
    const auto owner = addUser(c, "Ngozi", "owner");
    const auto cashier = addUser(c, "Tunde", "cashier");
    const auto ada = addCustomer(c, "Ada");
    // Two customers share a name, so the top customers have to be kept apart by customer and not
    // by label: the report lists Ada with 3000 and Ada with 2000, not one Ada with 5000.
    const auto otherAda = addCustomer(c, "Ada");
    const auto bola = addCustomer(c, "Bola");
    const auto chi = addCustomer(c, "Chi", true);

    // The first instant of the range: clothes of two services, a weighed duvet, a pickup fee.
    const auto o1 = addOrder(c, ada, {.number = "0001", .receivedAt = localAt(mar3, 0), .total = 3000, .paid = 1000,
                                      .discount = 200, .readyAt = localAt(mar4, 6)});
    addLine(c, o1, {.item = "Shirt", .qty = 2, .unitPrice = 500});
    addLine(c, o1, {.item = "Duvet", .qty = 1, .unitPrice = 333, .kg = 2.5}); // 832.5 gives 833
    // The clothes and the fee come to 1000 + 833 + 1500 + 300 = 3633, less 200 discount 3433,
    // while the order's stored total is 3000. Sales are expected to be 3000, so they follow the
    // stored total and not a sum of lines.
    addLine(c, o1, {.item = "Suit", .service = "Dry Clean", .qty = 1, .unitPrice = 1500});
    addLine(c, o1, {.item = "Pickup", .service = "", .unitPrice = 300, .kind = std::string("pickup")});
    addPayment(c, o1, "cash", 1000, localAt(mar3, 0, 5), owner.id);

    // The last minute of the range, for the other Ada: three shirts drawn from her package.
    const auto o2 = addOrder(c, otherAda, {.number = "0002", .receivedAt = localAt(mar9, 23, 59), .total = 2000,
                                           .paid = 500, .type = "pickup"});
    addLine(c, o2, {.item = "Shirt", .qty = 4, .unitPrice = 500});
    // Worth nothing in money but still three pieces: they count in pieces and in coveredPieces,
    // and add 0 to the clothes of their service.
    addLine(c, o2, {.item = "Shirt", .qty = 3, .unitPrice = 0, .packageId = std::string("cp-1")});
    addPayment(c, o2, "pos", 500, localAt(mar9, 23, 59), cashier.id);

    // Only a package sold: in sales, not in the orders count. Paid before there were staff.
    const auto o3 = addOrder(c, bola, {.number = "0003", .receivedAt = localAt(mar5, 10), .total = 10000,
                                       .paid = 10000});
    addLine(c, o3, {.item = "Family", .service = "", .unitPrice = 10000, .kind = std::string("package")});
    // No user id is given, so this money goes under "Not recorded" in moneyByStaff instead of
    // dropping out of the staff figures.
    addPayment(c, o3, "transfer", 10000, localAt(mar5, 10));

    // Only a delivery fee: an order all the same.
    const auto o4 = addOrder(c, bola, {.number = "0004", .receivedAt = localAt(mar6, 9), .total = 400,
                                       .type = "delivery"});
    addLine(c, o4, {.item = "Delivery", .service = "", .unitPrice = 400, .kind = std::string("delivery")});

    // Received before the range and cancelled inside it, with its refund.
    const auto o5 = addOrder(c, ada, {.number = "0005", .receivedAt = localAt({2025, 2, 20}, 9), .total = 5000,
                                      .paid = 0, .status = "cancelled", .cancelledAt = localAt(mar4, 12)});
    addLine(c, o5, {.item = "Gown", .qty = 5, .unitPrice = 1000});
    // The refund is a negative payment on its own day, 4 March. It lowers cash, Ngozi's money and
    // that day's point, although the order was received in February.
    addPayment(c, o5, "cash", -1500, localAt(mar4, 12), owner.id);

    // Received and cancelled inside the range: its deposit and refund both count in money in.
    const auto o6 = addOrder(c, bola, {.number = "0006", .receivedAt = localAt(mar7, 10), .total = 700, .paid = 0,
                                       .status = "cancelled", .cancelledAt = localAt(mar7, 11)});
    addLine(c, o6, {.item = "Shirt", .qty = 7, .unitPrice = 100});
    addPayment(c, o6, "cash", 700, localAt(mar7, 10), cashier.id);
    addPayment(c, o6, "cash", -700, localAt(mar7, 11), owner.id);

    // Received long before, ready and collected inside the range, and paid then.
    const auto o7 = addOrder(c, ada, {.number = "0007", .receivedAt = localAt({2025, 1, 10}, 10), .total = 2500,
                                      .paid = 2500, .status = "collected", .readyAt = localAt(mar8, 10),
                                      .collectedAt = localAt(mar8, 12)});
    addLine(c, o7, {.item = "Coat", .unitPrice = 2500});
    // Money in goes by the time of the payment, so this 2500 counts while the order's total,
    // received in January, stays out of sales.
    addPayment(c, o7, "pos", 2500, localAt(mar8, 12), cashier.id);

    // Just outside the range on both sides, with payments there.
    const auto o8 = addOrder(c, ada, {.number = "0008", .receivedAt = localAt(mar2, 23, 59, 59), .total = 900,
                                      .readyAt = localAt(mar2, 23, 59, 59), .collectedAt = localAt(mar2, 23, 59, 59)});
    addLine(c, o8, {.item = "Shirt", .qty = 9, .unitPrice = 100});
    // One second before the range starts, so it must not reach 3 March; order 0009 does the same
    // at the other edge, where the end itself is already outside.
    addPayment(c, o8, "cash", 900, localAt(mar2, 23, 59, 59), owner.id);
    const auto o9 = addOrder(c, ada, {.number = "0009", .receivedAt = localAt(mar10, 0), .total = 800,
                                      .readyAt = localAt(mar10, 0), .collectedAt = localAt(mar10, 0)});
    addLine(c, o9, {.item = "Shirt", .qty = 8, .unitPrice = 100});
    addPayment(c, o9, "cash", 800, localAt(mar10, 0), owner.id);

    // Removed rows inside the range count nowhere.
    const auto o10 = addOrder(c, ada, {.number = "0010", .receivedAt = localAt(mar5, 12), .total = 7777,
                                       .readyAt = localAt(mar5, 13), .collectedAt = localAt(mar5, 14),
                                       .removed = true});
    // The large quantity makes a leak easy to see: if the removed order were read, pieces would
    // jump from 12 to 89.
    addLine(c, o10, {.item = "Shirt", .qty = 77, .unitPrice = 101});
    // A removed payment on an order that is not removed, so the payment's own mark has to be
    // checked as well as the order's.
    addPayment(c, o1, "cash", 7777, localAt(mar5, 12), owner.id, true);

    // A removed customer's order still counts; its removed line does not.
    const auto o11 = addOrder(c, chi, {.number = "0011", .receivedAt = localAt(mar8, 9), .total = 1200});
    addLine(c, o11, {.item = "Blouse", .service = "Dry Clean", .unitPrice = 1200});
    addLine(c, o11, {.item = "Shirt", .qty = 9, .unitPrice = 100, .removed = true});

    return {reportRangeOfDays(mar3, mar9), owner};
}

Week writeWeek(sql::Connection& c)
{
    // The rows are written in a transaction of their own that has ended before a load begins, so
    // the test that watches statements sees only what the loads run.
    return c.transaction([&] { return writeWeekRows(c); });
}

// Worked out by hand from writeWeekRows. Different figures go by different times: sales, orders,
// pieces and discounts by when the order was received, money by when it was paid, cancellations by
// when they were made, and turnaround by when the clothes were ready. Call it with the same time
// zone in force as the rows were written in, since the series holds starts of local days.
ReportData expectedWeek()
{
    ReportData r;
    r.orders = 4; // 0001, 0002, 0004, 0011; 0003 sells only a package
    // The cancelled order 0006 was received inside the range, yet its 700 is not in sales.
    r.sales = 3000 + 2000 + 10000 + 400 + 1200;
    // Order 0001 gives 2 shirts, a duvet and a suit, 0002 gives 4 paid shirts and 3 from the
    // package, and 0011 a blouse. Fee and package lines are not pieces.
    r.pieces = 4 + 7 + 1;
    r.collected = 1;
    r.moneyIn = {{"cash", 1000 - 1500 + 700 - 700}, {"pos", 500 + 2500}, {"transfer", 10000}};
    // 10 January to 8 March is 21 + 28 + 8 = 57 days, and both ends fall before the New York clock
    // change, so they are full 24-hour days in both zones. The average is (30 + 1368) / 2 = 699
    // hours.
    r.turnaroundHours = (30.0 + 57 * 24) / 2; // 0001 in 30 hours, 0007 after 57 days
    // Largest first. Bola has 10000 for the package and 400 for the delivery; the cancelled 700 is
    // left out, as it is from sales.
    r.topCustomers = {{"Bola", 10400}, {"Ada", 3000}, {"Ada", 2000}, {"Chi", 1200}};
    // Items with equal counts come in order of their labels, which keeps the three ones in a fixed
    // order.
    r.topItems = {{"Shirt", 9}, {"Blouse", 1}, {"Duvet", 1}, {"Suit", 1}};
    r.moneyByStaff = {{"Not recorded", 10000}, {"Tunde", 500 + 700 + 2500}, {"Ngozi", 1000 - 1500 - 700}};
    r.cancelled = 2;
    // 5000 from order 0005 and 700 from 0006. The first was received before the range and counts
    // because it was cancelled inside it.
    r.cancelledValue = 5700;
    r.discounts = 200;
    r.clothesByService = {{"Wash & Iron", 1000 + 833 + 2000}, {"Dry Clean", 1500 + 1200}};
    r.fees = {{"pickup", 300}, {"delivery", 400}};
    r.packagesSold = 1;
    r.packageSales = 10000;
    r.coveredPieces = 3;
    r.ordersByType = {{"walkin", 2}, {"pickup", 1}, {"delivery", 1}};
    const auto day = [](int d) { return startOfLocalDay({2025, 3, d}); };
    // One point for each day, quiet days included. On the 7th the deposit of 700 and its refund
    // cancel out and the order is not a sale, so the point reads 0 and 0. The points add up to the
    // report's own figures: 16600 in sales and 12500 in money.
    r.series = {{day(3), 3000, 1000, false}, {day(4), 0, -1500, false}, {day(5), 10000, 10000, false},
                {day(6), 400, 0, false},     {day(7), 0, 0, false},      {day(8), 1200, 2500, false},
                {day(9), 2000, 500, false}};
    return r;
}

void PrintEntries(const std::vector<ReportEntry>& entries, std::ostream& os)
{
    for (const auto& e : entries)
        os << " (" << e.label << ", " << e.value << ")";
    os << "\n";
}

void PrintMap(const std::map<std::string, std::int64_t>& values, std::ostream& os)
{
    for (const auto& [k, v] : values)
        os << " " << k << "=" << v;
    os << "\n";
}

} // namespace

namespace vp::backoffice {
// GoogleTest finds this by looking in the namespace of ReportData, which is why the unnamed
// namespace is closed around it. It is used when a comparison of two reports fails, so a new field
// of ReportData should be printed here too, or a difference in it will not show in the message.
void PrintTo(const ReportData& r, std::ostream* os)
{
    *os << "orders " << r.orders << " sales " << r.sales << " pieces " << r.pieces << " collected " << r.collected
        << " cancelled " << r.cancelled << " (" << r.cancelledValue << ") discounts " << r.discounts
        << " packages " << r.packagesSold << " (" << r.packageSales << ") covered " << r.coveredPieces
        << " turnaround " << (r.turnaroundHours ? std::to_string(*r.turnaroundHours) : "none") << "\n moneyIn";
    PrintMap(r.moneyIn, *os);
    *os << " topCustomers";
    PrintEntries(r.topCustomers, *os);
    *os << " topItems";
    PrintEntries(r.topItems, *os);
    *os << " moneyByStaff";
    PrintEntries(r.moneyByStaff, *os);
    *os << " clothesByService";
    PrintEntries(r.clothesByService, *os);
    *os << " fees";
    PrintMap(r.fees, *os);
    *os << " ordersByType";
    PrintMap(r.ordersByType, *os);
    *os << " series";
    for (const auto& p : r.series)
        *os << " [" << dayKey(localDay(p.date)) << (p.isMonth ? " month" : "") << " " << p.sales << "/" << p.moneyIn
            << "]";
}
} // namespace vp::backoffice

namespace {

TEST(LoadReport, AWeekOfEveryKindOfOrderLineAndPaymentInEachZone)
{
    for (const char* zoneName : {kNewYork, kLagos}) {
        SCOPED_TRACE(zoneName);
        // Must come before the rows are written and stay until expectedWeek has run: both turn
        // calendar days into instants, and they agree only under the same zone.
        InTimeZone zone(zoneName);
        // A fresh database for each zone, so that the rows of the first do not count again in the
        // second.
        test::DatabaseFixture f;
        const auto report = f.run([](sql::Connection& c) {
            const auto week = writeWeek(c);
            return loadReport(c, week.owner, week.range);
        });
        EXPECT_EQ(report, expectedWeek());
        // Cash -500, pos 3000 and transfer 10000. The two totals after it come to 3833 + 2700 of
        // clothes and 300 + 400 of fees.
        EXPECT_EQ(moneyInTotal(report), 12500);
        EXPECT_EQ(clothesTotal(report), 6533);
        EXPECT_EQ(feesTotal(report), 700);
    }
}

TEST(LoadReport, AQuietRangeIsAllZerosWithAPointForEveryDay)
{
    for (const char* zoneName : {kNewYork, kLagos}) {
        SCOPED_TRACE(zoneName);
        InTimeZone zone(zoneName);
        test::DatabaseFixture f;
        const auto range = reportRangeOfDays({2025, 3, 3}, {2025, 3, 9});
        const auto report = f.run([range](sql::Connection& c) {
            // Orders and payments only outside the range.
            const auto owner = addUser(c, "Ngozi", "owner");
            const auto ada = addCustomer(c, "Ada");
            // A range includes its start and excludes its end, so an order received exactly at the
            // end belongs to the next day.
            const auto o = addOrder(c, ada, {.number = "0001", .receivedAt = range.end, .total = 500});
            addLine(c, o, {.item = "Shirt", .unitPrice = 500});
            addPayment(c, o, "cash", 500, DateTime::fromMs(range.start.ms - 1000));
            return loadReport(c, owner, range);
        });
        ReportData expected;
        for (int d = 3; d <= 9; ++d)
            expected.series.push_back({startOfLocalDay({2025, 3, d}), 0, 0, false});
        EXPECT_EQ(report, expected);
        // With no order made ready there is nothing to average, and the field stays empty; a zero
        // would read as clothes ready at once.
        EXPECT_FALSE(report.turnaroundHours.has_value());
    }
}

// ---------------------------------------------------------------------------------------------
// Weighed lines

TEST(LoadReport, WeighedLinesAddWhatTheOrderCharges)
{
    struct Case {
        std::int64_t unitPrice;
        double kg;
        std::int64_t amount;
    };
    // The report rounds in SQL and the order in C++, and both must reach the same whole amount.
    // Adding a half and rounding down would fail the third case, since 0.49999999999999994 + 0.5
    // is already 1 in a double. Cutting off the fraction would give 1004 for 1000 × 1.005. A
    // weight of 0 is still a weight: with a quantity of 1, falling back to price by piece would
    // give 7. The last amount does not fit a signed 32-bit integer.
    const std::vector<Case> cases = {
        {333, 2.5, 833},                   // 832.5, half away from zero
        {-333, 2.5, -833},                 // a negative price rounds away from zero too
        {1, 0.49999999999999994, 0},       // a hair under a half stays down
        {3, 0.5, 2},                       // 1.5
        {1000, 1.005, 1005},               // 1.005 is stored a hair under: 1004.9999999999999
        {250, 0.1, 25},                    // 25.000000000000004
        {1, 0.5, 1},                       // exactly a half
        {-1, 0.5, -1},
        {7, 0, 0},
        {1'000'000'007, 3.3, 3'300'000'023}, // 3300000023.1
    };
    test::DatabaseFixture f;
    const auto amounts = f.run([&cases](sql::Connection& c) {
        const auto o = addOrder(c, addCustomer(c, "Ada"), {.number = "0001", .receivedAt = DateTime::fromSeconds(1)});
        std::vector<std::pair<std::int64_t, std::int64_t>> out; // SQL's, the order's
        for (const auto& k : cases) {
            const auto line = addLine(c, o, {.item = "Duvet", .qty = 1, .unitPrice = k.unitPrice, .kg = k.kg});
            const auto rows =
                c.query("SELECT " + kLineAmountSql + " AS amount FROM order_items i WHERE i.id = ?", {line.id});
            // The same stored line is measured both ways, so a difference can come only from the
            // two calculations.
            out.emplace_back(rows.at(0).integer(0), orders::itemAmount(line));
        }
        return out;
    });
    // Stops the test here if a case gave no amounts, because the loop below indexes both lists
    // together.
    ASSERT_EQ(amounts.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].unitPrice) + " × " + std::to_string(cases[i].kg));
        EXPECT_EQ(amounts[i].second, cases[i].amount) << "the order's own line amount";
        EXPECT_EQ(amounts[i].first, cases[i].amount) << "the report's line amount";
    }
}

// ---------------------------------------------------------------------------------------------
// The chart's days are SQLite's local days

TEST(LoadReport, EachPaymentAndOrderLandsOnItsLocalDayAcrossClockChanges)
{
    struct Case {
        const char* name;
        const char* zone;
        QDate first;
        QDate last;
    };
    const std::vector<Case> cases = {
        {"spring change", kNewYork, {2025, 3, 7}, {2025, 3, 11}},
        {"autumn change", kNewYork, {2025, 10, 31}, {2025, 11, 4}},
        {"Lagos", kLagos, {2025, 3, 7}, {2025, 3, 11}},
        {"months over both changes", kNewYork, {2025, 2, 20}, {2025, 11, 10}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        InTimeZone zone(k.zone);
        test::DatabaseFixture f;
        const auto range = reportRangeOfDays(k.first, k.last);
        // Every 20 minutes (every 3 hours over months) and the second before, over the range and
        // an hour either side, an order of 1 and a payment of 2; the expected sums per point come
        // from Qt's local calendar.
        const std::int64_t step = rangeDays(range) >= kMonthPointsFromDays ? 3 * 3600 : 20 * 60;
        // In the short ranges every midnight is hit exactly, along with the second before it. A
        // normal day then holds 72 steps and 144 moments, the 23-hour day in March 138 and the
        // 25-hour day in November 150. Over months the wider step gives about 4,200 moments
        // instead of about 38,000, and the starts of months from April to November still fall on a
        // step.
        std::vector<DateTime> moments;
        for (std::int64_t s = range.start.seconds() - 3600; s < range.end.seconds() + 3600; s += step) {
            moments.push_back(DateTime::fromSeconds(s));
            moments.push_back(DateTime::fromSeconds(s - 1));
        }
        const auto report = f.run([&moments, range](sql::Connection& c) {
            const auto owner = addUser(c, "Ngozi", "owner");
            const auto ada = addCustomer(c, "Ada");
            // Carries all the payments but was received in 1970, far outside the ranges, so it
            // adds no sale to any point.
            const auto anchor = addOrder(c, ada, {.number = "A", .receivedAt = DateTime::fromSeconds(1)});
            // SQLite commits each write made outside a transaction on its own, which would be slow
            // for thousands of rows.
            c.transaction([&] {
                int n = 0;
                for (const auto& t : moments) {
                    addOrder(c, ada, {.number = std::to_string(++n), .receivedAt = t, .total = 1});
                    addPayment(c, anchor, "cash", 2, t);
                }
            });
            return loadReport(c, owner, range);
        });
        // Sorted by date, as the series is expected to be, so the two can be walked side by side.
        // Steps are shorter than a day, so every day of the range has an entry and the sizes can
        // be compared.
        std::map<QDate, std::pair<std::int64_t, std::int64_t>> byPoint;
        const bool months = rangeDays(range) >= kMonthPointsFromDays;
        for (const auto& t : moments) {
            if (t < range.start || t >= range.end)
                continue;
            QDate d = localDay(t);
            // A month's point is dated on its first day even if the range starts later: a range
            // from 20 February has its first point at 1 February, holding only the moments from
            // the 20th on.
            if (months)
                d = QDate(d.year(), d.month(), 1);
            byPoint[d].first += 1;
            byPoint[d].second += 2;
        }
        ASSERT_EQ(report.series.size(), byPoint.size());
        std::size_t i = 0;
        for (const auto& [day, sums] : byPoint) {
            SCOPED_TRACE(dayKey(day));
            const auto& p = report.series[i++];
            EXPECT_EQ(p.date, startOfLocalDay(day));
            EXPECT_EQ(p.isMonth, months);
            EXPECT_EQ(p.sales, sums.first);
            EXPECT_EQ(p.moneyIn, sums.second);
        }
        // Each moment adds 1 to sales and 2 to money in, so the halves agree only if orders and
        // payments were taken over the same moments.
        EXPECT_EQ(report.sales, moneyInTotal(report) / 2) << "every moment inside the range counted once";
    }
}

// ---------------------------------------------------------------------------------------------
// One reading, for owners and managers only

TEST(ReportLoads, EachReadsInOneTransaction)
{
    test::DatabaseFixture f;
    const auto statements = f.run([](sql::Connection& c) {
        const auto week = writeWeek(c);
        std::vector<std::string> seen;
        c.setStatementHook([&seen](std::string_view sql) { seen.emplace_back(sql); });
        loadReport(c, week.owner, week.range);
        loadOwedAndWaiting(c, week.owner);
        // The hook writes to a local vector by reference, so it is taken off before that vector
        // goes away.
        c.setStatementHook({});
        return seen;
    });
    // The match is exact: a load that opened a second transaction, and so might see the data at
    // two different times, would add another pair to the list.
    EXPECT_EQ(statements, (std::vector<std::string>{"BEGIN IMMEDIATE", "COMMIT", "BEGIN IMMEDIATE", "COMMIT"}));
}

TEST(ReportLoads, OnlyAnActiveOwnerOrManagerAsStoredNowSeesThem)
{
    struct Case {
        const char* name;
        std::optional<std::string> heldRole;  // the row held since sign-in; none: nobody signed in
        std::optional<std::string> storedRole; // the row as stored now; none: removed
        bool active;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {"owner", "owner", "owner", true, true},
        {"manager", "manager", "manager", true, true},
        {"cashier", "cashier", "cashier", true, false},
        {"nobody signed in", std::nullopt, std::nullopt, true, false},
        {"manager made cashier on another device", "manager", "cashier", true, false},
        {"manager switched off", "manager", "manager", false, false},
        {"owner removed", "owner", std::nullopt, true, false},
        {"cashier made manager since sign-in", "cashier", "manager", true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        test::DatabaseFixture f;
        const auto outcome = f.run([&k](sql::Connection& c) {
            std::optional<db::User> actor;
            if (k.heldRole) {
                // For a removed owner the row is stored with the role "owner" and then marked
                // deleted, so the removal alone has to be what refuses it.
                auto stored = addUser(c, "Sam", k.storedRole.value_or("owner"), k.active);
                if (!k.storedRole)
                    c.execute("UPDATE users SET deleted_at = 1 WHERE id = ?", {stored.id});
                actor = stored;
                // The held copy now says what was true at sign-in and may differ from the stored
                // row. A load that believed the copy would let in the manager made cashier and
                // turn away the cashier made manager.
                actor->role = *k.heldRole;
                actor->active = true;
            }
            const auto ada = addCustomer(c, "Ada");
            // Received now and unpaid, so the same 500 is today's sales and the amount owed; a
            // load that is allowed must also return the right figure.
            addOrder(c, ada, {.number = "0001", .receivedAt = c.now(), .total = 500});
            // Gets one entry from each load, the report first: empty for the right figure,
            // otherwise the message. Only a PermissionError counts as a refusal; another exception
            // leaves the lambda and is not taken for one.
            std::vector<std::string> errors;
            const auto range = periodRange(Period::today, c.now());
            try {
                const auto r = loadReport(c, actor, range);
                errors.push_back(r.sales == 500 ? "" : "wrong figures");
            } catch (const shell::PermissionError& e) {
                errors.emplace_back(e.what());
            }
            try {
                const auto o = loadOwedAndWaiting(c, actor);
                errors.push_back(o.owedTotal == 500 ? "" : "wrong figures");
            } catch (const shell::PermissionError& e) {
                errors.emplace_back(e.what());
            }
            return errors;
        });
        const std::string expected = k.allowed ? "" : std::string(kReportsForManagers);
        EXPECT_EQ(outcome, (std::vector<std::string>{expected, expected}));
    }
    // The expected messages above are built from the constant itself, so this is the line that
    // fixes its wording.
    EXPECT_EQ(kReportsForManagers, "Only the owner or a manager can see the reports.");
}

// ---------------------------------------------------------------------------------------------
// Owed and waiting

TEST(LoadOwedAndWaiting, UnpaidOrdersOldestFirstAndReadyOrdersWaitingOverAWeek)
{
    // Ages are counted back from the time the fixture's clock starts at, since the load measures
    // waiting by that clock and not by the computer's.
    const std::int64_t now = test::DatabaseFixture::kDefaultNowMs / 1000;
    const std::int64_t week = kWaitingAfterSeconds;
    test::DatabaseFixture f;
    struct Row {
        const char* number;
        std::int64_t receivedAgo; // seconds before now
        std::int64_t total;
        std::int64_t paid;
        const char* status;
        std::optional<std::int64_t> readyAgo;
        bool removed;
        bool customerRemoved;
    };
    // Each row differs from a listed one in a single respect or sits on a limit. The one ready for
    // exactly a week is not waiting yet, while one second more puts an order on the list. The
    // names double as order numbers, so a failure tells which row is wrong.
    const std::vector<Row> rows = {
        {"overpaid", 900, 1000, 1200, "received", std::nullopt, false, false},
        {"collected unpaid", 50'000, 1000, 0, "collected", 40'000, false, false},
        {"part paid", 90'000, 3000, 1000, "received", std::nullopt, false, false},
        {"cancelled unpaid", 80'000, 4000, 0, "cancelled", std::nullopt, false, false},
        {"removed unpaid", 70'000, 5000, 0, "received", std::nullopt, true, false},
        {"removed customer's", 60'000, 600, 100, "received", std::nullopt, false, true},
        {"ready a week ago", 20 * 86'400, 700, 700, "ready", week, false, false},
        {"ready a week and a second ago", 21 * 86'400, 800, 0, "ready", week + 1, false, false},
        {"ready a month ago", 40 * 86'400, 900, 900, "ready", 30 * 86'400, false, false},
        {"collected long after ready", 40 * 86'400, 100, 100, "collected", 30 * 86'400, false, false},
        {"removed ready", 40 * 86'400, 100, 100, "ready", 30 * 86'400, true, false},
    };
    const auto result = f.run([&](sql::Connection& c) {
        const auto owner = addUser(c, "Ngozi", "owner");
        const auto ada = addCustomer(c, "Ada");
        const auto gone = addCustomer(c, "Gone", true);
        for (const auto& r : rows) {
            OrderIn o{.number = r.number, .receivedAt = DateTime::fromSeconds(now - r.receivedAgo), .total = r.total,
                      .paid = r.paid, .status = r.status, .removed = r.removed};
            if (r.readyAgo)
                o.readyAt = DateTime::fromSeconds(now - *r.readyAgo);
            addOrder(c, r.customerRemoved ? gone : ada, o);
        }
        // An order whose customer never reached this device is left out.
        c.execute("PRAGMA foreign_keys = OFF");
        addOrder(c, "no-such-customer", {.number = "orphan", .receivedAt = DateTime::fromSeconds(now), .total = 99});
        c.execute("PRAGMA foreign_keys = ON");
        return loadOwedAndWaiting(c, owner);
    });
    const auto numbers = [](const std::vector<orders::OrderWithCustomer>& list) {
        std::vector<std::string> out;
        for (const auto& o : list)
            out.push_back(o.order.number);
        return out;
    };
    // Ordered by when they were received: 21 days, then 90,000, 60,000 and 50,000 seconds ago. A
    // collected order still owes, and so does that of a removed customer; cancelled and removed
    // orders do not.
    EXPECT_EQ(numbers(result.owedOrders),
              (std::vector<std::string>{"ready a week and a second ago", "part paid", "removed customer's",
                                        "collected unpaid"}));
    // What is left to pay on each, 4300 in all. The order overpaid by 200 is not listed and does
    // not lower the sum either.
    EXPECT_EQ(result.owedTotal, 800 + 2000 + 500 + 1000);
    // The second one is also unpaid and so stands in both lists. An order already collected is not
    // waiting, however long ago it was ready.
    EXPECT_EQ(numbers(result.waitingOrders),
              (std::vector<std::string>{"ready a month ago", "ready a week and a second ago"}));
    // Ends the test before the first element is read from an empty list.
    ASSERT_FALSE(result.owedOrders.empty());
    EXPECT_EQ(result.owedOrders[0].customer.name, "Ada") << "each order comes with its customer";
}

TEST(LoadOwedAndWaiting, AnOrderStartsWaitingAsTheClockMovesOn)
{
    test::DatabaseFixture f;
    // The order is ready at the very time the clock starts, so the waiting time in each case is
    // simply how far the clock has moved.
    const std::int64_t readyAt = test::DatabaseFixture::kDefaultNowMs / 1000;
    const auto owner = f.run([readyAt](sql::Connection& c) {
        const auto owner = addUser(c, "Ngozi", "owner");
        addOrder(c, addCustomer(c, "Ada"), {.number = "0001", .receivedAt = DateTime::fromSeconds(readyAt - 3600),
                                            .total = 100, .paid = 100, .status = "ready",
                                            .readyAt = DateTime::fromSeconds(readyAt)});
        return owner;
    });
    struct Case {
        std::int64_t after;
        std::size_t waiting;
    };
    for (const auto& k : std::vector<Case>{{0, 0}, {kWaitingAfterSeconds, 0}, {kWaitingAfterSeconds + 1, 1}}) {
        SCOPED_TRACE(k.after);
        // Set from readyAt each time and not added to the last value, in milliseconds while the
        // cases are in seconds. The stored rows stay as they were, so only the clock can change
        // the answer.
        f.clock.set((readyAt + k.after) * 1000);
        const auto result = f.run([&owner](sql::Connection& c) { return loadOwedAndWaiting(c, owner); });
        EXPECT_EQ(result.waitingOrders.size(), k.waiting);
    }
}

} // namespace
