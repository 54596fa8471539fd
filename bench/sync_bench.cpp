// A sync batch on a shop with 100,000 orders: reading and sealing 500 changed rows and recording
// them as sent, and opening and applying a pulled batch of 500 rows, each against bare SQLite
// writing the same rows in one transaction.

#include "bench_shop.h"
#include "bench_support.h"
#include "database/app_database.h"
#include "database/tables/all_tables.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/record_envelope.h"
#include "platform/sql/connection.h"
#include "sync/sync_apply.h"
#include "sync/sync_outbox.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFuture>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

using vp::sync::Json;

// Two generated shops, a sender and a receiver, are timed through four benchmarks that come in
// pairs: the app's own sync path, then bare SQLite doing comparable row work. main must create
// both database files before the benchmarks run, since each benchmark opens one by its global
// path. batchOrder picks the rows, editBatch changes them for the push pair, and pulledBatch
// builds sealed replies from the sender's file for the apply pair. Setup stays outside the
// measured span. Medians collect in gMedianMs under text keys, which the summary looks up once the
// runs are over.
constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 20'000;
constexpr int kLinesPerOrder = 2;
constexpr int kBatchOrders = 250; // a batch: 250 orders and one line of each
constexpr std::int64_t kStart = 1'700'000'000;

// Shared through globals because a benchmark function receives nothing but its State. main fills
// the first two before makeShop reads them, and the two file paths before the benchmarks run.
std::string gScratchRoot;
std::string gSqliteTemp;
std::string gSenderFile;
std::string gReceiverFile;
double gGenerationSeconds = 0;
// Keyed by the names passed to keepMedian. printLine must use the same spelling, because a key it
// can't find drops the line or the ratio without a message.
std::map<std::string, double> gMedianMs;

void exec(sqlite3* db, const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); }

// The shop's history, with capture off, as rows that every device already knows.
void generate(sqlite3* db)
{
    // Switched off before the first insert, so the history is not queued as local edits, and
    // switched on again at the end because editBatch relies on the triggers.
    exec(db, "UPDATE sync_state SET enabled = 0");
    // One transaction holds 20,000 customers, 100,000 orders and 200,000 lines; committing each
    // insert separately would make the setup far slower.
    exec(db, "BEGIN IMMEDIATE");
    SqlStatement customer(db, "INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES (?, ?, ?, ?, ?)");
    // Customers go in before the orders that refer to them. Adding i to 10000000 keeps the phone
    // numbers distinct and of equal length.
    for (int i = 0; i < kCustomerCount; ++i)
        customer.text(1, numbered("customer", i)).integer(2, kStart).integer(3, kStart)
            .text(4, "Customer " + std::to_string(i)).text(5, "23480" + std::to_string(10000000 + i)).run();
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, received_at, due_at, "
                        "subtotal, total, paid) VALUES (?, ?, ?, ?, ?, ?, ?, 3000, 3000, 0)");
    SqlStatement item(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, item_name, service_name, qty, "
                       "unit_price, tag_no) VALUES (?, ?, ?, ?, 'Shirt', 'Wash', 1, 1500, ?)");
    for (int i = 0; i < kOrderCount; ++i) {
        const std::string id = numbered("order", i);
        const std::int64_t at = kStart + i;
        // The modulo gives each customer 5 orders: customer 3 gets orders 3, 20,003, 40,003,
        // 60,003 and 80,003. The subtotal of 3000 matches two lines of 1500, so kLinesPerOrder and
        // the literal amounts have to change together.
        order.text(1, id).integer(2, at).integer(3, at).text(4, std::to_string(i + 1))
            .text(5, numbered("customer", i % kCustomerCount)).integer(6, at).integer(7, at + 86'400).run();
        // Line ids follow from the order's index: order 7 owns items 14 and 15. Other functions
        // find an order's first line as o * kLinesPerOrder, so this numbering must stay in step
        // with them.
        for (int l = 0; l < kLinesPerOrder; ++l)
            item.text(1, numbered("item", i * kLinesPerOrder + l)).integer(2, at).integer(3, at).text(4, id)
                .text(5, std::to_string(l)).run();
    }
    exec(db, "COMMIT");
    // Gathers planner statistics once the tables are full, so that queries are planned for the
    // real row counts.
    exec(db, "ANALYZE");
    exec(db, "UPDATE sync_state SET enabled = 1");
}

// Returns the path and not the connection; each benchmark opens its own connection to the file
// later.
std::string makeShop(const std::string& name)
{
    const std::string file = vp::bench::newShopDatabase(gScratchRoot, name, gSqliteTemp);
    auto c = vp::sql::Connection::open(file, vp::systemClock());
    generate(c->handle());
    return file;
}

// Sender and receiver differ only in the device name. The key has to be the same for both, as the
// receiver opens records that were sealed with the sender's credentials.
vp::sync::SyncCredentials credentials(const std::string& device)
{
    vp::sync::SyncCredentials out;
    out.shop = "shop";
    out.secret = "secret";
    out.device = device;
    out.key = std::string(32, '\x42');
    return out;
}

// The batch of the n-th run: 250 orders and one line of each, spread over the history.
int batchOrder(int run, int k) { return (run * 7919 + k * 397) % kOrderCount; }

// Edits the batch's rows as a cashier would, so the triggers queue them.
void editBatch(vp::sql::Connection& c, int run, std::int64_t at)
{
    c.transaction([&] {
        for (int k = 0; k < kBatchOrders; ++k) {
            const int o = batchOrder(run, k);
            c.execute("UPDATE orders SET notes = ?, updated_at = ? WHERE id = ?", {std::string("run ") + std::to_string(run), at,
                                                                                    numbered("order", o)});
            // Adding to qty changes the row even when a later run picks the same line again.
            c.execute("UPDATE order_items SET qty = qty + 1, updated_at = ? WHERE id = ?",
                      {at, numbered("item", o * kLinesPerOrder)});
        }
    });
}

void BM_SealAndRecordPush(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gSenderFile, vp::systemClock());
    const auto creds = credentials("sender");
    std::vector<double> times;
    int run = 0;
    for (auto _ : state) {
        // Done before the clock starts, so the cost of the edits and their triggers is not counted
        // as sync work.
        editBatch(*c, run, kStart + 1'000'000 + run);
        const auto start = SteadyClock::now();
        const auto batch = vp::sync::readPushBatch(*c, creds);
        vp::sync::commitPushBatch(*c, creds, batch, Json::object());
        const double seconds = secondsSince(start);
        // Each order brings one line, so a whole batch is 2 * 250 = 500 rows. Any other count
        // means the outbox held something else, and the timing would not be comparable; returning
        // here also skips keepMedian, so no median is stored by this call.
        if (batch.items.size() != 2 * kBatchOrders) {
            state.SkipWithError("the batch did not hold 500 rows");
            return;
        }
        addTime(state, times, seconds);
        ++run;
    }
    keepMedian(state, gMedianMs, "push", times);
}

// The same rows read and recorded as sent by bare SQLite: no sealing, no JSON.
void BM_RawPushBaseline(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gSenderFile, vp::systemClock());
    sqlite3* db = c->handle();
    SqlStatement order(db, "SELECT * FROM orders WHERE id = ?");
    SqlStatement item(db, "SELECT * FROM order_items WHERE id = ?");
    SqlStatement known(db, "INSERT INTO sync_known (tbl, row_id, u) VALUES (?, ?, ?) "
                        "ON CONFLICT (tbl, row_id) DO UPDATE SET u = excluded.u");
    SqlStatement clear(db, "DELETE FROM sync_outbox");
    std::vector<double> times;
    int run = 0;
    for (auto _ : state) {
        // The offset of 10,000 gives this baseline its own sequence of batches, and its times lie
        // a million seconds after those of the sealed push.
        editBatch(*c, 10'000 + run, kStart + 2'000'000 + run);
        const auto start = SteadyClock::now();
        exec(db, "BEGIN IMMEDIATE");
        // Must call batchOrder with the same run value as editBatch above, or it would read and
        // record rows other than the ones just edited.
        for (int k = 0; k < kBatchOrders; ++k) {
            const int o = batchOrder(10'000 + run, k);
            order.text(1, numbered("order", o)).run();
            item.text(1, numbered("item", o * kLinesPerOrder)).run();
            known.text(1, "orders").text(2, numbered("order", o)).integer(3, run).run();
            known.text(1, "order_items").text(2, numbered("item", o * kLinesPerOrder)).integer(3, run).run();
        }
        // Empties the whole outbox, not just this batch, so nothing queued here is left for a
        // later push to pick up.
        clear.run();
        exec(db, "COMMIT");
        addTime(state, times, secondsSince(start));
        ++run;
    }
    keepMedian(state, gMedianMs, "raw push", times);
}

// A pull reply of 500 rows as the sender sealed them, newer than anything on the receiver.
Json pulledBatch(int run, std::int64_t at, std::int64_t position)
{
    auto c = vp::sql::Connection::open(gSenderFile, vp::systemClock());
    const auto creds = credentials("sender");
    Json rows = Json::array();
    for (int k = 0; k < kBatchOrders; ++k) {
        const int o = batchOrder(20'000 + run, k);
        for (const auto& [table, id] : {std::pair<std::string, std::string>{"orders", numbered("order", o)},
                                        {"order_items", numbered("item", o * kLinesPerOrder)}}) {
            // The definition supplies both the select list and the key names below, so value i of
            // the result belongs to column i.
            const vp::sql::TableDef& def = *vp::db::findTable(table);
            const auto r = c->query("SELECT " + def.selectList() + " FROM " + table + " WHERE id = ?", {id});
            Json record = Json::object();
            // Each column gets a key, with null for a value that is not an integer, text or real.
            // BM_RawApplyBaseline looks up each column by name in a const record, so leaving nulls
            // out would break that lookup.
            for (std::size_t i = 0; i < def.columns.size(); ++i) {
                const auto& v = r.at(0).at(i);
                if (const auto* n = std::get_if<std::int64_t>(&v))
                    record[def.columns[i].name] = *n;
                else if (const auto* s = std::get_if<std::string>(&v))
                    record[def.columns[i].name] = *s;
                else if (const auto* d = std::get_if<double>(&v))
                    record[def.columns[i].name] = *d;
                else
                    record[def.columns[i].name] = nullptr;
            }
            // Overwrites the stored time inside the record, so that it agrees with the row's "u",
            // which is the same moment times 1000: 1,703,000,000 becomes 1,703,000,000,000.
            record["updated_at"] = at;
            record["notes"] = "pulled";
            Json row = Json::object();
            row["t"] = table;
            row["id"] = id;
            row["u"] = at * 1000;
            // The table and id are passed along with the record, as in "orders/" plus the id.
            // Decryption in BM_RawApplyBaseline builds the same string, so the two forms have to
            // change together.
            row["d"] = vp::crypto::encryptRecord(creds.key, record.dump(), table + "/" + id);
            row["s"] = std::to_string(++position);
            row["by"] = "sender";
            rows.push_back(std::move(row));
        }
    }
    return Json{{"rows", rows}, {"more", false}};
}

void BM_OpenAndApplyPull(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gReceiverFile, vp::systemClock());
    const auto creds = credentials("receiver");
    std::vector<double> times;
    int run = 0;
    std::int64_t position = 0;
    for (auto _ : state) {
        // Built before the clock starts, so only opening and applying are timed, not the sender's
        // reading and sealing.
        const Json reply = pulledBatch(run, kStart + 3'000'000 + run, position);
        const auto start = SteadyClock::now();
        const auto step = vp::sync::applyPulledBatch(*c, creds, reply, position, false);
        const double seconds = secondsSince(start);
        // Matches the 500 positions pulledBatch just handed out: the first reply covers 1 to 500
        // and the next starts at 501.
        position += 2 * kBatchOrders;
        if (step.applied != 2 * kBatchOrders) {
            state.SkipWithError("the batch was not applied whole");
            return;
        }
        addTime(state, times, seconds);
        ++run;
    }
    keepMedian(state, gMedianMs, "apply", times);
}

// An upsert of every column of a table, as a plain apply writes a pulled row.
std::string fullUpsert(const vp::sql::TableDef& def)
{
    std::string names;
    std::string marks;
    std::string sets;
    for (const auto& col : def.columns) {
        names += std::string(names.empty() ? "" : ", ") + col.name;
        marks += marks.empty() ? "?" : ", ?";
        if (std::string(col.name) != "id")
            sets += std::string(sets.empty() ? "" : ", ") + col.name + " = excluded." + col.name;
    }
    return "INSERT INTO " + std::string(def.name) + " (" + names + ") VALUES (" + marks + ") ON CONFLICT (id) DO UPDATE SET " + sets;
}

// The same 500 rows (every column) written by bare SQLite in one transaction, one prepared
// upsert each: no envelopes, no JSON, no per-row rules, no totals.
void BM_RawApplyBaseline(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gReceiverFile, vp::systemClock());
    sqlite3* db = c->handle();
    std::vector<Json> replies;
    std::int64_t position = 0;
    // Prepares 64 batches, 32,000 records, ahead of the timed loop. Starting at 1000 keeps their
    // run numbers apart from the low ones used by BM_OpenAndApplyPull.
    for (int run = 0; run < 64; ++run) {
        replies.push_back(pulledBatch(1000 + run, kStart + 4'000'000 + run, position));
        position += 2 * kBatchOrders;
    }
    const auto creds = credentials("receiver");
    // The records as plain values, opened beforehand: only the writing is measured.
    std::vector<std::vector<std::pair<std::string, Json>>> batches;
    for (const auto& reply : replies) {
        std::vector<std::pair<std::string, Json>> rows;
        for (const auto& row : reply["rows"])
            rows.emplace_back(row["t"].get<std::string>(),
                              Json::parse(vp::crypto::decryptRecord(creds.key, row["d"].get<std::string>(),
                                                                    row["t"].get<std::string>() + "/" +
                                                                        row["id"].get<std::string>())));
        batches.push_back(std::move(rows));
    }
    const vp::sql::TableDef& orders = *vp::db::findTable("orders");
    const vp::sql::TableDef& items = *vp::db::findTable("order_items");
    SqlStatement order(db, fullUpsert(orders));
    SqlStatement item(db, fullUpsert(items));
    std::vector<double> times;
    std::size_t run = 0;
    for (auto _ : state) {
        // Wraps around when there are more iterations than batches: run 64 writes batch 0 again,
        // which the upsert turns into updates of existing rows.
        const auto& rows = batches[run % batches.size()];
        const auto start = SteadyClock::now();
        exec(db, "BEGIN IMMEDIATE");
        for (const auto& [table, record] : rows) {
            // Anything that isn't "orders" is written as an order line, which holds because
            // pulledBatch produces rows of just these two tables.
            const bool isOrder = table == "orders";
            SqlStatement& st = isOrder ? order : item;
            const vp::sql::TableDef& def = isOrder ? orders : items;
            for (std::size_t i = 0; i < def.columns.size(); ++i) {
                const Json& v = record[def.columns[i].name];
                // SQLite numbers parameters from 1, while the columns count from 0.
                const int at = static_cast<int>(i + 1);
                if (v.is_string())
                    st.text(at, v.get<std::string>());
                else if (v.is_number_integer())
                    st.integer(at, v.get<std::int64_t>());
                else if (v.is_number_float())
                    st.real(at, v.get<double>());
                else
                    st.null(at);
            }
            st.run();
        }
        exec(db, "COMMIT");
        addTime(state, times, secondsSince(start));
        ++run;
    }
    keepMedian(state, gMedianMs, "raw apply", times);
}

// Manual time makes the benchmark report the seconds measured inside each loop, leaving out the
// edits and reply building that also happen there.
BENCHMARK(BM_SealAndRecordPush)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawPushBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenAndApplyPull)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawApplyBaseline)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void printLine(std::ostream& out, const char* what, const char* key, const char* rawKey)
{
    // A benchmark left out by a command-line filter, or stopped by an error before keepMedian, may
    // have no median, and then its line is skipped.
    const auto it = gMedianMs.find(key);
    if (it == gMedianMs.end())
        return;
    out << "  " << what << ": " << fixed(it->second, 2) << " ms"
        << goalBelow(it->second, 200, "ms");
    const auto raw = gMedianMs.find(rawKey);
    // The ratio needs a baseline above zero to divide by. With 60 ms against 12 ms it prints 5.0.
    if (raw != gMedianMs.end() && raw->second > 0)
        out << "; bare SQLite writing the same rows " << fixed(raw->second, 2) << " ms, ratio "
            << fixed(it->second / raw->second, 1);
    out << "\n";
}

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians, 500-row batches)\n";
    out << "  generated two shops of " << kOrderCount << " orders, " << kOrderCount * kLinesPerOrder << " lines, "
        << kCustomerCount << " customers in " << fixed(gGenerationSeconds, 1) << " s\n";
    printLine(out, "read, seal and record a push", "push", "raw push");
    printLine(out, "open and apply a pull (totals and cursor included)", "apply", "raw apply");
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Lives until main returns, so the folders stay available through the benchmarks and the
    // summary.
    const vp::bench::Scratch scratch;
    gScratchRoot = scratch.root;
    gSqliteTemp = scratch.sqliteTemp;
    // Takes the library's own flags out of argv first; whatever remains is reported as
    // unrecognized, and the program ends before the slow generation starts.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        // One span covers both shops, so the summary's generation time is for the two together.
        const auto start = SteadyClock::now();
        gSenderFile = makeShop("sender");
        gReceiverFile = makeShop("receiver");
        gGenerationSeconds = secondsSince(start);
    } catch (const std::exception& e) {
        std::cerr << "cannot prepare the databases: " << e.what() << "\n";
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary(std::cout);
    benchmark::Shutdown();
    return 0;
}
