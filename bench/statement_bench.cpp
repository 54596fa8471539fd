// A customer's statement on a shop with two years of history (100,000 orders of 50,000
// customers, two lines and a payment each): one customer with 1,000 orders and 1,500 payments
// in the last year. Loading that year's statement on the calling thread, against the same five
// selects run with bare SQLite in the same run; the live statement from a new key to its value
// through the database worker; and its A4 PDF of some seventy pages.

#include "bench_shop.h"
#include "bench_support.h"
#include "customers/customer_statement.h"
#include "customers/customer_statement_provider.h"
#include "customers/statement_range.h"
#include "documents/document_settings.h"
#include "documents/document_theme.h"
#include "documents/statement_pdf.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "platform/sql/database.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

// The total for the whole shop, including the 1,200 orders of the statement's customer; the
// remaining 98,800 are spread over the others.
constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr int kCustomerOrders = 1'000;   // the statement's customer, in the last year
constexpr int kCustomerEarlier = 200;    // the same customer's orders the year before
constexpr int kCustomerPayments = 1'500; // in the last year
// Also the goal for the live statement, so the trip through the worker has to fit in the same
// budget as the bare load.
constexpr double kLoadGoalMs = 30.0;
constexpr double kPdfGoalMs = 1000.0;
// In seconds, the unit in which the database's times are stored, whereas gNowMs is in
// milliseconds.
constexpr std::int64_t kDay = 86'400;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;
// Filled by the benchmarks under the keys load, raw, live and pdf. A benchmark that did not run
// leaves no key, and printSummary then omits its line.
std::map<std::string, double> gMedianMs;
std::size_t gInvoices = 0;
std::size_t gReceipts = 0;
int gPages = 0;
// Read once, before the data is made. The generated history, each range and the PDF's clock all
// derive from it, so a run that crosses midnight still asks for the year that was filled.
std::int64_t gNowMs = 0;
const std::string kCustomerId = numbered("customer", 0);

// Today and the 364 days before it, 365 calendar days in all. It depends on gNowMs, so it must not
// be called before prepareDatabase has set that.
vp::customers::StatementRange yearRange()
{
    const QDate today = vp::customers::localDay(vp::sql::DateTime::fromMs(gNowMs));
    return vp::customers::statementRangeOfDays(today.addDays(-364), today);
}

const char* const kItems[] = {"Shirt", "Trousers", "Native attire (two-piece)", "Duvet", "Bedsheet"};

// Writes everything in one transaction, so there is a single commit rather than one for each of
// several hundred thousand rows. The three prepared statements are reused for every order.
void generate(sqlite3* db, std::int64_t now)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, now);
    // Numbered parameters let one binding fill several columns: ?2 is the created, updated and
    // received time, and ?7 both subtotal and total.
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid) VALUES (?1, ?2, ?2, ?3, ?4, ?5, ?2, ?6, ?7, ?7, ?8)");
    SqlStatement line(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, item_name, service_name, qty, "
                          "unit_price, tag_no, weight_kg) VALUES (?1, ?2, ?2, ?3, ?4, 'Wash & Iron', ?5, 1500, ?6, ?7)");
    SqlStatement payment(db, "INSERT INTO payments (id, created_at, updated_at, order_id, method, amount) "
                             "VALUES (?1, ?2, ?2, ?3, ?4, ?5)");
    int lines = 0;
    int payments = 0;
    // The index i decides the order's id, number, total, status and items, so apart from the dates
    // every run generates the same shop. Line and payment ids come from counters shared by all
    // orders, which keeps them unique.
    const auto addOrder = [&](int i, const std::string& customer, std::int64_t at, int paymentsOfIt) {
        const std::string id = numbered("order", i);
        // Runs from 3000 to 7000 in steps of 500: order 10 gives 10 % 9 = 1, so 3500.
        const std::int64_t total = 3000 + 500 * (i % 9);
        order.text(1, id)
            .integer(2, at)
            .text(3, std::to_string(i + 1))
            .text(4, customer)
            .text(5, i % 20 == 0 ? "cancelled" : "collected")
            .integer(6, at + 2 * kDay)
            .integer(7, total)
            .integer(8, paymentsOfIt > 0 ? total : 0)
            .run();
        for (int l = 0; l < 2; ++l) {
            line.text(1, numbered("line", lines++))
                .integer(2, at)
                .text(3, id)
                .text(4, kItems[(i + l) % 5])
                .integer(5, 1 + (i + l) % 3)
                .text(6, std::to_string(i + 1) + "-" + std::to_string(l + 1));
            // The same index that picked the item name, so the weighed lines are the duvets, at
            // 1.25 to 2.75 kg. The other lines bind null explicitly, because resetting a SQLite
            // statement does not clear earlier bindings.
            if ((i + l) % 5 == 3)
                line.real(7, 1.25 + (i % 4) * 0.5);
            else
                line.null(7);
            line.run();
        }
        for (int p = 0; p < paymentsOfIt; ++p) {
            // A second payment of the statement's customer is now and then a refund.
            const bool refund = p == 1 && i % 5 == 0;
            // The first payment comes an hour after the order and covers the total, the second a
            // day later with half of it. A total of 3500 gives 3500, then 1750, or -500 when it is
            // a refund.
            payment.text(1, numbered("payment", payments++))
                .integer(2, at + 3600 + p * kDay)
                .text(3, id)
                .text(4, p == 0 ? "cash" : "pos")
                .integer(5, refund ? -500 : total / (p + 1))
                .run();
        }
    };
    const std::int64_t yearStart = yearRange().start.seconds();
    // Runs on through all three loops, so order ids never repeat: 0 to 199 for the earlier year,
    // 200 to 1199 for the statement's year, then the rest. The formula for the rest yields
    // customers 1 to 49,999, so customer 0 gets no further orders.
    int n = 0;
    // The statement's customer: a year before the statement, then 1,000 orders in it, half of
    // them paid twice.
    for (int i = 0; i < kCustomerEarlier; ++i, ++n)
        addOrder(n, kCustomerId, yearStart - 360 * kDay + i * 1700 * 60, 1);
    // Orders fall 31,104 seconds apart, about 8.6 hours, and the last lands near day 360, leaving
    // room for a second payment inside the range. The first 500 are paid twice, which makes the
    // 1,500 payments.
    for (int i = 0; i < kCustomerOrders; ++i, ++n)
        addOrder(n, kCustomerId, yearStart + 3600 + i * (360 * kDay / kCustomerOrders),
                 i < kCustomerPayments - kCustomerOrders ? 2 : 1);
    // Everyone else over the two years.
    for (; n < kOrderCount; ++n)
        addOrder(n, numbered("customer", 1 + (n * 7) % (kCustomerCount - 1)),
                 now - 730 * kDay + (static_cast<std::int64_t>(n) * 631) % (728 * kDay), 1);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    // Has to come first, since generate() works out the statement's year from it.
    gNowMs = vp::systemClock().nowMs();
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), gNowMs / 1000);
    gGenerationSeconds = secondsSince(start);
}

// The connection is opened and configured once, outside the clock, so the figure is for repeated
// loads on an open connection and not for a first start.
void BM_LoadStatement(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    vp::sql::applyConnectionSettings(*c);
    const auto range = yearRange();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const auto s = vp::customers::loadCustomerStatement(*c, kCustomerId, range.start, range.end);
        const double seconds = secondsSince(start);
        // Kept in globals for the summary and the counters. Every iteration loads the same range,
        // so overwriting them changes nothing.
        gInvoices = s.invoices.size();
        gReceipts = s.receipts.size();
        benchmark::DoNotOptimize(s.receipts.data());
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "load", times);
    state.counters["invoices"] = static_cast<double>(gInvoices);
    state.counters["receipts"] = static_cast<double>(gReceipts);
}

// The five selects of the load as bare SQLite statements, prepared once, every column of
// every row read.
void BM_RawSelects(benchmark::State& state)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(gDatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    // The first select takes only the customer, the second adds the start of the range for the
    // totals before it, and the other three take start and end. They have to stay in step with
    // loadCustomerStatement, or the comparison stops being like for like.
    const char* const sqls[] = {
        "SELECT * FROM customers WHERE id = ?1",
        "SELECT (SELECT COALESCE(SUM(total), 0) FROM orders WHERE customer_id = ?1 AND deleted_at IS NULL"
        " AND status <> 'cancelled' AND received_at < ?2), (SELECT COALESCE(SUM(p.amount), 0) FROM payments p"
        " JOIN orders o ON o.id = p.order_id WHERE o.customer_id = ?1 AND o.deleted_at IS NULL"
        " AND p.deleted_at IS NULL AND p.created_at < ?2)",
        "SELECT id, number, received_at, total, paid, status FROM orders WHERE customer_id = ?1"
        " AND deleted_at IS NULL AND received_at >= ?2 AND received_at < ?3 ORDER BY received_at, number",
        "SELECT i.order_id, COALESCE(i.kind, ''), i.item_name, COALESCE(SUM(i.qty), 0), MAX(i.weight_kg IS NOT NULL),"
        " TOTAL(COALESCE(i.weight_kg, 0)), MIN(i.rowid) AS first_line FROM order_items i JOIN orders o ON o.id = i.order_id"
        " WHERE o.customer_id = ?1 AND o.deleted_at IS NULL AND i.deleted_at IS NULL"
        " AND o.received_at >= ?2 AND o.received_at < ?3 GROUP BY i.order_id, i.kind, i.item_name ORDER BY first_line",
        "SELECT p.created_at, o.number, p.method, p.amount FROM payments p JOIN orders o ON o.id = p.order_id"
        " WHERE o.customer_id = ?1 AND o.deleted_at IS NULL AND p.deleted_at IS NULL"
        " AND p.created_at >= ?2 AND p.created_at < ?3 ORDER BY p.created_at, p.rowid",
    };
    std::vector<sqlite3_stmt*> statements;
    for (const char* sql : sqls) {
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr));
        statements.push_back(st);
    }
    const auto range = yearRange();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        std::size_t rows = 0;
        for (auto* st : statements) {
            sqlite3_bind_text(st, 1, kCustomerId.c_str(), -1, SQLITE_TRANSIENT);
            // Binding a parameter the statement does not have is an error in SQLite, so the range
            // is bound only where the SQL asks for it.
            if (sqlite3_bind_parameter_count(st) >= 2)
                sqlite3_bind_int64(st, 2, range.start.seconds());
            if (sqlite3_bind_parameter_count(st) >= 3)
                sqlite3_bind_int64(st, 3, range.end.seconds());
            rows += readEveryRow(st);
        }
        benchmark::DoNotOptimize(rows);
        addTime(state, times, secondsSince(start));
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so they
    // go first.
    for (auto* st : statements)
        sqlite3_finalize(st);
    sqlite3_close(db);
    keepMedian(state, gMedianMs, "raw", times);
}

// A new key of the live statement, from the first watch to its value on this thread: the job on
// the database worker and the trip back included.
void BM_LiveStatement(benchmark::State& state)
{
    // The folder name must match the shop name given to newShopDatabase in prepareDatabase, so
    // that the worker opens the generated file.
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    const auto range = yearRange();
    std::vector<double> times;
    // Moves the end of the range on by one millisecond per iteration, so no key repeats and no run
    // can be answered from the value of an earlier one.
    std::int64_t shift = 0;
    for (auto _ : state) {
        // Each run a key of its own, as a new range picked on the screen.
        const vp::customers::StatementKey key{kCustomerId, range.start, vp::sql::DateTime::fromMs(range.end.ms + shift++)};
        const auto start = SteadyClock::now();
        const auto answer = awaitFirstAnswer(container, start, vp::customers::customerStatementProvider(key),
                                             [](const vp::customers::CustomerStatement& s) {
                                                 benchmark::DoNotOptimize(s.invoices.size());
                                             });
        if (!answer.error.empty()) {
            state.SkipWithError(answer.error.c_str());
            break;
        }
        addTime(state, times, answer.seconds);
    }
    // Reached after an error too, since the loop breaks instead of returning, and done while paths
    // is still alive.
    container.dispose();
    keepMedian(state, gMedianMs, "live", times);
}

// Counts pages by handing the PDF to the external pdfinfo tool. Gives 0 if the file cannot be
// written, the tool is missing or takes over 20 seconds, or its output has no page line.
int pagesOf(const QByteArray& pdf)
{
    QTemporaryFile file;
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush())
        return 0;
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {file.fileName()});
    if (!p.waitForFinished(20000))
        return 0;
    // A line such as "Pages:   70" loses its first six characters and the blanks, leaving 70.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

void BM_StatementPdf(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto range = yearRange();
    // Loaded once before the loop, so the timings hold the building of the document and no
    // database work.
    const auto statement = vp::customers::loadCustomerStatement(*c, kCustomerId, range.start, range.end);
    vp::documents::DocumentSettings settings;
    settings.shopName = "Sparkle Cleaners";
    settings.shopAddress = "12 Allen Avenue, Ikeja";
    settings.bankDetails = "GTBank\n0123456789";
    settings.userName = "Bisi";
    const vp::ManualClock clock(gNowMs);
    // Done ahead of the loop so that the first timed build does not carry the cost of loading the
    // theme.
    vp::documents::loadDocumentTheme();
    std::vector<double> times;
    QByteArray pdf;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        pdf = vp::documents::buildStatementPdf(statement, settings, clock);
        addTime(state, times, secondsSince(start));
    }
    // Only the last document is inspected, after timing, as starting a process for each one would
    // slow the run.
    gPages = pagesOf(pdf);
    keepMedian(state, gMedianMs, "pdf", times);
    state.counters["pages"] = gPages;
    state.counters["kB"] = pdf.size() / 1024.0;
}

BENCHMARK(BM_LoadStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSelects)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiveStatement)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
// Given twice the minimum time of the others because one document may take up to a second, which
// would otherwise leave very few samples for the median.
BENCHMARK(BM_StatementPdf)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders of " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s; the statement holds " << gInvoices << " invoices and " << gReceipts
        << " receipts\n";
    if (const auto load = gMedianMs.find("load"); load != gMedianMs.end())
        out << "  loadCustomerStatement of the year: " << fixed(load->second, 3) << " ms"
            << goalBelow(load->second, kLoadGoalMs, "ms") << "\n";
    printAgainstRaw(out, gMedianMs, "load against the same selects", "load", "raw");
    if (const auto live = gMedianMs.find("live"); live != gMedianMs.end())
        out << "  live statement, new key to value through the worker: " << fixed(live->second, 3) << " ms"
            << goalBelow(live->second, kLoadGoalMs, "ms") << "\n";
    if (const auto pdf = gMedianMs.find("pdf"); pdf != gMedianMs.end())
        out << "  buildStatementPdf (" << gPages << " pages): " << fixed(pdf->second, 1) << " ms"
            << goalBelow(pdf->second, kPdfGoalMs, "ms") << "\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt chooses its platform plugin while QGuiApplication is being constructed, so this has to
    // come before it.
    drawOffscreenUnlessChosen();
    QGuiApplication app(argc, argv);
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    // prepareDatabase needs both folder globals filled, and the benchmarks need the file it makes;
    // printSummary reads what they leave behind.
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
