// The order flows of the counter on a shop with years of history (100,000 orders of 50,000
// customers): finding the order of a scanned garment tag, and cancelling an order that was paid
// in five parts and handing over one paid in five parts, each against the bare SQLite statements
// of the same rows.

#include "bench_shop.h"
#include "bench_support.h"
#include "orders/order_cancellation.h"
#include "orders/order_stages.h"
#include "orders/tag_codes.h"
#include "platform/clock.h"
#include "platform/sql/connection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

// Twice the number of customers, so each customer gets exactly two orders: customer 0 has orders 0
// and 50,000.
constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;

const std::string kManagerId = "user-manager";
// Tied to the amounts in addPaidOrder: five payments of 2,400 make up the 12,000 of an order.
// Changing one means changing the other.
constexpr int kPaymentsPerOrder = 5;

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;

// The order numbers as the device makes them: at least 4 digits, then as many as needed.
std::string orderNumber(int n)
{
    // Room for any 32-bit int with its sign and terminator. 7 becomes 0007, while 100000 keeps its
    // six digits because the width is only a minimum.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return buf;
}

// Fills the empty shop in one transaction, which spares a commit for each of the 100,000 orders.
// Customers go in first, as the orders name them.
void generate(sqlite3* db, std::int64_t nowSeconds)
{
    constexpr std::int64_t kDay = 86'400;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, nowSeconds);
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                     "due_at, subtotal, total, paid, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kOrderCount; ++i) {
        // Orders lie five minutes apart, the oldest 365 days back. The last is 29,999,700 seconds
        // later, about 18 days before now, so the remainder does not wrap at this count; it would
        // from order 103,680 on.
        const std::int64_t at = nowSeconds - 365 * kDay + (i * 300) % (360 * kDay);
        order.text(1, numbered("order", i))
            .integer(2, at)
            .integer(3, at)
            .text(4, orderNumber(i + 1))
            .text(5, numbered("customer", i % kCustomerCount))
            .text(6, i % 7 == 0 ? "collected" : "received")
            .integer(7, at)
            .integer(8, at + 2 * kDay)
            .integer(9, 12'000)
            .integer(10, 12'000)
            .integer(11, 6'000);
        // Some removed orders, so the lookup must pass them by.
        if (i % 50 == 0)
            order.integer(12, at + kDay);
        else
            order.null(12);
        // Parameter 12 is bound on both paths because SQLite keeps bindings when a statement is
        // reset. Without the explicit null, the orders after a removed one would inherit its
        // removal time.
        order.run();
    }
    // This user acts in both the cancellation and the hand-over and is named as receiver of the
    // payments, so the row must be there before either runs.
    SqlStatement manager(db, "INSERT INTO users (id, created_at, updated_at, name, role, pin_hash, pin_salt) "
                             "VALUES (?, ?, ?, 'Mona', 'manager', 'x', 'y')");
    manager.text(1, kManagerId).integer(2, nowSeconds).integer(3, nowSeconds).run();
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    // Runs once the tables are full, so the statistics the query planner relies on describe their
    // real size.
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    gDatabaseFile = filledShopDatabase(gScratchRoot, gSqliteTempFolder, generate, gGenerationSeconds);
}

std::map<std::string, double> gMedianMs;

// A scan of a live order spread over the whole history, read and looked up as the scanner's
// callback would.
void BM_FindOrderByTag(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    int n = 0;
    for (auto _ : state) {
        // The large step scatters the lookups instead of reading neighbouring rows again and
        // again. The first round gives 7,919. Removed orders sit at multiples of 50, the highest
        // being 99,950, so moving on by one cannot leave the range.
        n = (n + 7'919) % kOrderCount;
        if (n % 50 == 0)
            ++n; // a removed one
        // Numbers start at 1 while n starts at 0: for n = 7,919 the scanned text is VP:7920-3. It
        // is put together before the clock starts; parsing it is part of the measured work.
        const std::string scanned = "VP:" + orderNumber(n + 1) + "-3";
        const auto start = SteadyClock::now();
        const auto code = vp::orders::parseTagCode(scanned);
        const auto row = code ? vp::orders::findOrderByTag(*c, vp::orders::orderNumberOfTag(*code)) : std::nullopt;
        const double seconds = secondsSince(start);
        // Checked after the time is taken. Number and customer both follow from n, so a removed or
        // wrong order cannot count as a fast hit. Returning here also skips keepMedian, and the
        // failed run leaves no median behind.
        if (!row || row->order.number != orderNumber(n + 1) || row->customer.id != numbered("customer", n % kCustomerCount)) {
            state.SkipWithError("the scanned order was not found with its customer");
            return;
        }
        addTime(state, times, seconds);
    }
    keepMedian(state, gMedianMs, "find", times);
}

BENCHMARK(BM_FindOrderByTag)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A fresh order of 12,000 paid in five parts, two of them cash.
void addPaidOrder(sqlite3* db, const std::string& id, int serial, std::int64_t now)
{
    // The amounts are written into the statement: total and paid are both 12,000, so nothing is
    // owed. The letter before the serial keeps these numbers apart from the all-digit ones of the
    // generated orders.
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                           "due_at, subtotal, total, paid) VALUES (?, ?, ?, ?, ?, 'received', ?, ?, 12000, 12000, 12000)");
    order.text(1, id).integer(2, now).integer(3, now).text(4, "C" + std::to_string(serial))
        .text(5, numbered("customer", serial % kCustomerCount)).integer(6, now).integer(7, now + 86'400).run();
    SqlStatement payment(db, "INSERT INTO payments (id, created_at, updated_at, order_id, method, amount, received_by) "
                             "VALUES (?, ?, ?, ?, ?, 2400, ?)");
    // Payments 0 and 1 are cash and 2 to 4 pos. All carry the same creation time, so a query
    // ordered by it needs the rowid to settle their order.
    for (int p = 0; p < kPaymentsPerOrder; ++p)
        payment.text(1, id + "-pay" + std::to_string(p)).integer(2, now).integer(3, now).text(4, id)
            .text(5, p < 2 ? "cash" : "pos").text(6, kManagerId).run();
}

// Prepared once per run and used again for each order, so the bare side is not charged for
// compiling SQL. The refundable query takes payments of at least 1 that no other payment reverses,
// which leaves out refunds, as their amounts are negative.
struct RawCancelStatements {
    explicit RawCancelStatements(sqlite3* db)
        : actor(db, "SELECT role FROM users WHERE id = ? AND active = 1 AND deleted_at IS NULL"),
          order(db, "SELECT number, status, collected_at, total FROM orders WHERE id = ?"),
          refundable(db, "SELECT id, method, amount FROM payments p WHERE order_id = ? AND amount >= 1 AND "
                         "deleted_at IS NULL AND NOT EXISTS (SELECT 1 FROM payments r WHERE r.order_id = p.order_id "
                         "AND r.reverses_id = p.id) ORDER BY created_at, rowid"),
          refund(db, "INSERT INTO payments (id, created_at, updated_at, order_id, method, amount, note, received_by, "
                     "reverses_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          paid(db, "UPDATE orders SET paid = paid + ?, updated_at = ? WHERE id = ?"),
          packages(db, "SELECT id, replaces_id FROM customer_packages WHERE order_id = ? AND closed_at IS NULL AND "
                       "deleted_at IS NULL"),
          activity(db, "INSERT INTO activity_log (id, created_at, updated_at, action, order_id, details, user_id) "
                       "VALUES (?, ?, ?, 'order_cancelled', ?, ?, ?)"),
          cancel(db, "UPDATE orders SET updated_at = ?, status = 'cancelled', cancelled_at = ?, cancelled_by = ?, "
                     "cancel_reason = ? WHERE id = ?")
    {
    }
    SqlStatement actor, order, refundable, refund, paid, packages, activity, cancel;
};

// The same rows as the cancellation writes, by hand: the checks' reads, five refunds with the
// order's paid amount, the packages sold on it, one activity entry and the order's columns.
void rawCancel(sqlite3* db, RawCancelStatements& st, const std::string& orderId, std::int64_t now)
{
    // Takes the write lock ahead of the reads, so no other connection can change the order between
    // the checks and the writes.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    (void)st.actor.text(1, kManagerId).firstText();
    (void)st.order.text(1, orderId).firstText();
    struct Paid {
        std::string id, method;
        std::int64_t amount;
    };
    // The rows are copied out first for two reasons: SQLite's text pointers last only until the
    // next step, and the refunds go into the very table this query reads.
    std::vector<Paid> payments;
    st.refundable.text(1, orderId).eachRow([&](sqlite3_stmt* row) {
        payments.push_back({reinterpret_cast<const char*>(sqlite3_column_text(row, 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(row, 1)), sqlite3_column_int64(row, 2)});
    });
    for (const auto& p : payments) {
        // A refund is a payment with the amount negated and reverses_id set to the original, which
        // thereby stops being refundable.
        st.refund.text(1, p.id + "-r").integer(2, now).integer(3, now).text(4, orderId).text(5, p.method)
            .integer(6, -p.amount).text(7, "Refund: Duplicate order").text(8, kManagerId).text(9, p.id).run();
        // One update per refund, taking paid from 12,000 through 9,600 and so on down to 0.
        st.paid.integer(1, -p.amount).integer(2, now).text(3, orderId).run();
    }
    // Only the cost of reading matters here; the rows are stepped through and dropped.
    st.packages.text(1, orderId).eachRow([](sqlite3_stmt*) {});
    st.activity.text(1, orderId + "-log").integer(2, now).integer(3, now).text(4, orderId)
        .text(5, "Cancelled #C (12,000): Duplicate order. Refunded 12,000").text(6, kManagerId).run();
    st.cancel.integer(1, now).integer(2, now).text(3, kManagerId).text(4, "Duplicate order").text(5, orderId).run();
    // The commit belongs to the measured time, as it is part of what the write costs.
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// The in-memory twin of the row that generate inserts; id, name and role have to stay equal to it.
vp::db::User benchManager()
{
    vp::db::User manager;
    manager.id = kManagerId;
    manager.name = "Mona";
    manager.role = "manager";
    return manager;
}

// Our write and the bare statements of the same rows take turns, each on a fresh paid order, so
// a busy machine slows both alike. `ours` returns a refusal, which ends the run; `check` is a
// count of the orders named `prefix…` that must come out as `serial` when all went through.
template <class Raw, class Ours, class RawRun>
void runAgainstRaw(benchmark::State& state, const std::string& prefix, const std::string& key, int& serial,
                   Ours ours, RawRun raw, const char* check, const char* failure)
{
    // Both sides use this one connection, and so the same cache and settings. It is declared
    // outside the block that holds the statements, so they are finalized before it closes.
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> mine, bare;
    try {
        Raw statements(c->handle());
        for (auto _ : state) {
            // Whole seconds, the unit the bare statements bind for their time columns.
            const std::int64_t now = vp::sql::DateTime::fromMs(vp::systemClock().nowMs()).seconds();
            // Each round uses two serials, ours first: 1 and 2, then 3 and 4. The caller keeps the
            // counter between runs, so ids do not collide with rows already in the database.
            const std::string ourId = numbered(prefix.c_str(), ++serial), rawId = numbered(prefix.c_str(), ++serial);
            // By now serial belongs to the bare order, so ours is one less.
            addPaidOrder(c->handle(), ourId, serial - 1, now);
            addPaidOrder(c->handle(), rawId, serial, now);
            (void)c->takeNotices();

            // Both orders and their payments are in place before the clock starts, so creating
            // them is in neither time.
            auto start = SteadyClock::now();
            const std::optional<std::string> refusal = ours(*c, ourId);
            const double ourSeconds = secondsSince(start);
            // An empty result means the write went through. A refusal leaves before any median is
            // stored.
            if (refusal) {
                state.SkipWithError(refusal->c_str());
                return;
            }
            start = SteadyClock::now();
            raw(c->handle(), statements, rawId, now);
            const double rawSeconds = secondsSince(start);

            // Recorded only when both sides have finished, so the two lists stay equally long.
            // Ours alone is reported as the iteration's time; the bare one is kept for its median.
            addTime(state, mine, ourSeconds);
            bare.push_back(rawSeconds * 1e3);
        }
        // The count covers our orders and the bare ones of every run so far, since all share the
        // prefix. It must therefore equal the last serial handed out.
        if (vp::bench::SqlStatement(c->handle(), check).firstText() != std::to_string(serial))
            state.SkipWithError(failure);
    } catch (const std::exception& e) {
        // Errors thrown while preparing or running SQL end up here and mark the run as failed
        // instead of ending the program.
        state.SkipWithError(e.what());
    }
    // A later run overwrites the entries of an earlier one, so the summary shows the last.
    gMedianMs[key] = median(mine);
    gMedianMs[key + "_raw"] = median(bare);
    state.counters[key + "_ms"] = gMedianMs[key];
    state.counters["raw_ms"] = gMedianMs[key + "_raw"];
}

void BM_CancelAgainstRaw(benchmark::State& state)
{
    // Google Benchmark runs the function more than once on the same database.
    static int serial = 0;
    const auto manager = benchManager();
    // Asking for paid = 0 as well as the status makes the final count prove the refunds: an order
    // with one part left unrefunded would still hold 2,400 and be missed.
    runAgainstRaw<RawCancelStatements>(
        state, "cancel", "cancel", serial,
        [&](vp::sql::Connection& c, const std::string& id) {
            return vp::orders::cancelOrder(c, id, manager, "Duplicate order");
        },
        rawCancel, "SELECT COUNT(*) FROM orders WHERE id LIKE 'cancel%' AND status = 'cancelled' AND paid = 0",
        "not every cancelled order was refunded in full");
}

BENCHMARK(BM_CancelAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Reads what is still owed as total - paid, which is 0 for these orders, and needs no payment
// statements because a hand-over of a paid order moves no money.
struct RawCollectStatements {
    explicit RawCollectStatements(sqlite3* db)
        : actor(db, "SELECT role FROM users WHERE id = ? AND active = 1 AND deleted_at IS NULL"),
          order(db, "SELECT number, status, total - paid FROM orders WHERE id = ?"),
          activity(db, "INSERT INTO activity_log (id, created_at, updated_at, action, order_id, details, user_id) "
                       "VALUES (?, ?, ?, 'collected_by', ?, ?, ?)"),
          collect(db, "UPDATE orders SET status = 'collected', updated_at = ?, collected_at = ?, collected_how = 'other', "
                      "collected_name = ? WHERE id = ?")
    {
    }
    SqlStatement actor, order, activity, collect;
};

// The same rows as the hand-over writes, by hand: the order and the user read for the checks,
// the new status with who took the clothes, and the "collected_by" entry.
void rawCollect(sqlite3* db, RawCollectStatements& st, const std::string& orderId, std::int64_t now)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    (void)st.actor.text(1, kManagerId).firstText();
    (void)st.order.text(1, orderId).firstText();
    // Sets the status, both times and the receiver in a single update, so the row is written once.
    st.collect.integer(1, now).integer(2, now).text(3, "Tunde").text(4, orderId).run();
    st.activity.text(1, orderId + "-log").integer(2, now).integer(3, now).text(4, orderId)
        .text(5, "#C collected for Ada by Tunde").text(6, kManagerId).run();
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void BM_CollectAgainstRaw(benchmark::State& state)
{
    // Separate from the cancellation's counter, because the closing count looks at one prefix
    // only.
    static int serial = 0;
    const auto manager = benchManager();
    runAgainstRaw<RawCollectStatements>(
        state, "collect", "collect", serial,
        [&](vp::sql::Connection& c, const std::string& id) {
            // Filled within the timed call, so building the request counts towards our side.
            vp::orders::StageChange change;
            change.orderId = id;
            change.target = "collected";
            change.workflow = vp::shell::defaultWorkflow();
            change.actor = manager;
            // The same way of collecting and the same name as rawCollect writes, so both sides
            // store equal values.
            change.collection = vp::orders::CollectionChoice{"other", "Tunde"};
            return vp::orders::commitStageChange(c, change);
        },
        rawCollect, "SELECT COUNT(*) FROM orders WHERE id LIKE 'collect%' AND status = 'collected'",
        "not every order was handed over");
}

// The two seconds are counted in our measured time alone; creating orders and running the bare
// side make the real run longer.
BENCHMARK(BM_CollectAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s\n";
    // Looked up with find because indexing would add a zero entry for a benchmark that was
    // filtered out, and it would be printed as a result.
    const auto find = gMedianMs.find("find");
    if (find != gMedianMs.end())
        out << "  order of a scanned tag: " << fixed(find->second, 4) << " ms"
            << goalBelow(find->second, 1, "ms") << "\n";
    // The keys have to match those runAgainstRaw stores: the name it was given, and that name with
    // _raw added.
    printAgainstRaw(out, gMedianMs, "cancellation of an order paid in " + std::to_string(kPaymentsPerOrder) + " parts", "cancel",
                    "cancel_raw");
    printAgainstRaw(out, gMedianMs, "hand-over of an order paid in " + std::to_string(kPaymentsPerOrder) + " parts", "collect",
                    "collect_raw");
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // prepareDatabase is handed over instead of called, since the two folder names it reads are
    // still empty at this point.
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
