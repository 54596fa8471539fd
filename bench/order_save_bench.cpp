// Saving a new order at the counter on a shop with years of history: the Counter's save of a
// 20-line order that sells a package and takes a deposit, against one bare SQLite transaction
// that writes the same rows with prepared statements.

#include "bench_scratch.h"
#include "counter/new_order_save.h"
#include "customers/package_contents.h"
#include "database/app_database.h"
#include "database/ids.h"
#include "orders/draft_line.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFuture>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
constexpr int kLinesPerOrder = 20; // 18 clothes lines, pickup, delivery
constexpr int kRunningPackages = 3;
constexpr std::int64_t kDay = 86'400;

const std::string kCustomer = "customer-000000";
const std::string kPackageDefinition = "package-definition";

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string numbered(const char* prefix, int n)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s-%06d", prefix, n);
    return buf;
}

void check(sqlite3* db, int rc, int expected = SQLITE_OK)
{
    if (rc != expected)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// One prepared statement, reset after every run.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db)
    {
        check(db_, sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr));
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& text(int i, const std::string& v)
    {
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int i, std::int64_t v)
    {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    Statement& null(int i)
    {
        sqlite3_bind_null(st_, i);
        return *this;
    }
    void run()
    {
        check(db_, sqlite3_step(st_), SQLITE_DONE);
        reset();
    }
    // The first column of the first row, read as text; "" when there is no row.
    std::string firstText()
    {
        const int rc = sqlite3_step(st_);
        std::string out;
        if (rc == SQLITE_ROW) {
            const auto* p = sqlite3_column_text(st_, 0);
            out.assign(p ? reinterpret_cast<const char*>(p) : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(st_, 0)));
        } else {
            check(db_, rc, SQLITE_DONE);
        }
        reset();
        return out;
    }

private:
    void reset()
    {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// The shop's history in one transaction: customers, orders of two lines each, the package on
// sale and the saving customer's running packages (which the carry-over reaches).
void generate(sqlite3* db, std::int64_t now)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    Statement customer(db, "INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES (?, ?, ?, ?, ?)");
    char phone[16];
    for (int i = 0; i < kCustomerCount; ++i) {
        std::snprintf(phone, sizeof phone, "0803%07d", i);
        customer.text(1, numbered("customer", i))
            .integer(2, now - 400 * kDay)
            .integer(3, now - 400 * kDay)
            .text(4, "Customer " + std::to_string(i))
            .text(5, phone)
            .run();
    }
    Statement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                        "due_at, subtotal, total, paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement item(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, item_name, "
                       "service_name, qty, unit_price, tag_no) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kOrderCount; ++i) {
        const std::string id = numbered("order", i);
        const std::int64_t at = now - 365 * kDay + (i * 300) % (360 * kDay);
        const std::string number = std::to_string(1'000'000 + i);
        order.text(1, id)
            .integer(2, at)
            .integer(3, at)
            .text(4, number)
            .text(5, numbered("customer", i % kCustomerCount))
            .text(6, i % 7 ? "collected" : "received")
            .integer(7, at)
            .integer(8, at + 2 * kDay)
            .integer(9, 3'000)
            .integer(10, 3'000)
            .integer(11, 3'000)
            .run();
        for (int l = 0; l < 2; ++l)
            item.text(1, numbered("item", i * 2 + l))
                .integer(2, at)
                .integer(3, at)
                .text(4, id)
                .text(5, "shirt")
                .text(6, "Shirt")
                .text(7, "Wash & iron")
                .integer(8, 1)
                .integer(9, 1'500)
                .text(10, number + "-" + std::to_string(l + 1))
                .run();
    }
    Statement running(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, name, price, "
                          "starts_at, ends_at, contents, pickups, deliveries) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int p = 0; p < kRunningPackages; ++p)
        running.text(1, numbered("running", p))
            .integer(2, now - 10 * kDay)
            .integer(3, now - 10 * kDay)
            .text(4, kCustomer)
            .text(5, "Family")
            .integer(6, 20'000)
            .integer(7, now - 10 * kDay)
            .integer(8, now + 5 * kDay)
            .text(9, R"([{"items":["shirt"],"count":20}])")
            .integer(10, 2)
            .integer(11, 2)
            .run();
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    const std::string folder = gScratchRoot + "/shop";
    std::filesystem::create_directories(folder);
    {
        const vp::FixedPaths paths(folder, gSqliteTempFolder);
        vp::db::AppDatabase db(paths);
        auto file = db.run([](vp::sql::Connection& c) { return std::string(sqlite3_db_filename(c.handle(), "main")); });
        QObject context;
        bool done = false;
        auto continued = file.then(&context, [&done](QFuture<std::string>) { done = true; });
        Q_UNUSED(continued);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        gDatabaseFile = file.result();
    }
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto start = SteadyClock::now();
    generate(c->handle(), vp::systemClock().nowMs() / 1000);
    gGenerationSeconds = secondsSince(start);
}

// The order the counter saves: 18 lines of clothes (some at a speed, some drawn on a running
// package), pickup and delivery, a 30-day package sold with it and a deposit.
vp::orders::NewOrder newOrder(std::int64_t nowMs)
{
    vp::orders::NewOrder order;
    order.userId = std::nullopt;
    order.customerId = kCustomer;
    order.deposit = 5'000;
    order.depositMethod = "cash";
    order.discount = 1'000;
    order.discountLabel = "Regular (10%)";
    order.readyBy = vp::sql::DateTime::fromMs(nowMs + 2 * kDay * 1000);
    order.orderType = "pickup_delivery";
    order.notes = "Starch the collars";
    for (int l = 0; l < kLinesPerOrder - 2; ++l) {
        vp::orders::DraftLine line;
        line.garmentTypeId = "shirt";
        line.serviceId = "wash-iron";
        line.itemName = "Shirt";
        line.serviceName = "Wash & Iron";
        line.qty = 1 + l % 3;
        line.unitPrice = l % 4 == 0 ? 1'050 : 700;
        if (l % 4 == 0) {
            line.speed = "express";
            line.basePrice = 700;
        }
        if (l % 5 == 0)
            line.customerPackageId = numbered("running", l % kRunningPackages);
        order.lines.push_back(line);
    }
    for (const char* kind : {"pickup", "delivery"}) {
        vp::orders::DraftLine fee;
        fee.kind = kind;
        fee.itemName = std::string(kind) == "pickup" ? "Pickup" : "Delivery";
        fee.unitPrice = 500;
        order.lines.push_back(fee);
    }
    vp::orders::PackageSale sale;
    sale.package.id = kPackageDefinition;
    sale.package.name = "Monthly";
    sale.package.price = 25'000;
    sale.package.days = 30;
    sale.package.contents = R"([{"items":["shirt"],"count":30}])";
    sale.preview.id = vp::db::newId();
    sale.preview.name = "Monthly";
    sale.preview.price = 25'000;
    sale.preview.startsAt = vp::sql::DateTime::fromMs(nowMs);
    sale.preview.endsAt = vp::sql::DateTime::fromMs(nowMs + 31 * kDay * 1000);
    sale.preview.allowances = vp::customers::parsePackageContents(sale.package.contents);
    sale.preview.left = {30};
    sale.carryOver = true;
    order.packageSale = sale;
    return order;
}

std::int64_t gNextNumber = 1;

// The same rows as the Counter's save, through bare SQLite: the number, the order, the package
// and its carry-over, the customer read, the lines, the deposit with paid, the two entries and
// the draft row's removal, in one transaction.
struct RawStatements {
    explicit RawStatements(sqlite3* db)
        : readSetting(db, "SELECT value FROM settings WHERE key = ?"),
          writeSetting(db, "INSERT INTO settings (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
          insertOrder(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, express, "
                          "received_at, due_at, subtotal, discount, total, notes, created_by, order_type) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          insertPackage(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, "
                            "package_id, name, price, starts_at, ends_at, contents, services, pickups, "
                            "deliveries, order_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          carryOver(db, "UPDATE customer_packages SET ends_at = ?, updated_at = ? WHERE customer_id = ? "
                        "AND id <> ? AND closed_at IS NULL AND deleted_at IS NULL AND ends_at > ? "
                        "AND ends_at < ?"),
          readCustomer(db, "SELECT name FROM customers WHERE id = ?"),
          insertActivity(db, "INSERT INTO activity_log (id, created_at, updated_at, action, order_id, "
                             "details, user_id) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          insertItem(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, "
                         "service_id, item_name, service_name, qty, unit_price, tag_no, kind, "
                         "customer_package_id, speed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          insertPayment(db, "INSERT INTO payments (id, created_at, updated_at, order_id, method, amount, "
                            "note) VALUES (?, ?, ?, ?, ?, ?, ?)"),
          addPaid(db, "UPDATE orders SET paid = paid + ?, updated_at = ? WHERE id = ?"),
          deleteDraft(db, "DELETE FROM order_drafts WHERE id = ?")
    {
    }
    Statement readSetting, writeSetting, insertOrder, insertPackage, carryOver, readCustomer, insertActivity,
        insertItem, insertPayment, addPaid, deleteDraft;
};

void rawSave(sqlite3* db, RawStatements& st, const vp::orders::NewOrder& order, const std::string& draftId,
             std::int64_t now)
{
    auto& [readSetting, writeSetting, insertOrder, insertPackage, carryOver, readCustomer, insertActivity,
           insertItem, insertPayment, addPaid, deleteDraft] = st;
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    const std::string stored = readSetting.text(1, "next_order_no").firstText();
    const std::int64_t n = stored.empty() ? 1 : std::stoll(stored);
    writeSetting.text(1, "next_order_no").text(2, std::to_string(n + 1)).run();
    const std::string prefix = readSetting.text(1, "order_prefix").firstText();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
    const std::string number = prefix + digits;
    const std::string orderId = vp::db::newId();

    std::int64_t subtotal = order.packageSale->package.price;
    for (const auto& line : order.lines)
        subtotal += line.unitPrice * line.qty;
    insertOrder.text(1, orderId)
        .integer(2, now)
        .integer(3, now)
        .text(4, number)
        .text(5, order.customerId)
        .integer(6, 1)
        .integer(7, now)
        .integer(8, order.readyBy.seconds())
        .integer(9, subtotal)
        .integer(10, order.discount)
        .integer(11, std::max<std::int64_t>(subtotal - order.discount, 0))
        .text(12, order.notes)
        .null(13)
        .text(14, order.orderType)
        .run();
    const auto& sale = *order.packageSale;
    insertPackage.text(1, sale.preview.id)
        .integer(2, now)
        .integer(3, now)
        .text(4, order.customerId)
        .text(5, sale.package.id)
        .text(6, sale.preview.name)
        .integer(7, sale.preview.price)
        .integer(8, now)
        .integer(9, sale.preview.endsAt.seconds())
        .text(10, sale.package.contents)
        .text(11, "[]")
        .integer(12, 0)
        .integer(13, 0)
        .text(14, orderId)
        .run();
    carryOver.integer(1, sale.preview.endsAt.seconds())
        .integer(2, now)
        .text(3, order.customerId)
        .text(4, sale.preview.id)
        .integer(5, now)
        .integer(6, sale.preview.endsAt.seconds())
        .run();
    const std::string name = readCustomer.text(1, order.customerId).firstText();
    insertActivity.text(1, vp::db::newId())
        .integer(2, now)
        .integer(3, now)
        .text(4, "package_sold")
        .text(5, orderId)
        .text(6, "Sold Monthly package (₦25,000) to " + name + " on #" + number)
        .null(7)
        .run();
    std::int64_t piece = 1;
    auto insertLine = [&](const vp::orders::DraftLine& line) {
        std::string tag;
        if (!line.kind) {
            tag = number + "-" + std::to_string(piece);
            if (line.qty > 1)
                tag += " to " + std::to_string(piece + line.qty - 1);
            piece += line.qty;
        }
        auto optional = [&](int i, const std::optional<std::string>& v) {
            if (v)
                insertItem.text(i, *v);
            else
                insertItem.null(i);
        };
        insertItem.text(1, vp::db::newId()).integer(2, now).integer(3, now).text(4, orderId);
        optional(5, line.garmentTypeId);
        optional(6, line.serviceId);
        insertItem.text(7, line.itemName).text(8, line.serviceName).integer(9, line.qty).integer(10, line.unitPrice);
        insertItem.text(11, tag);
        optional(12, line.kind);
        optional(13, line.customerPackageId);
        optional(14, line.speed);
        insertItem.run();
    };
    for (const auto& line : order.lines)
        insertLine(line);
    vp::orders::DraftLine packageLine;
    packageLine.kind = "package";
    packageLine.itemName = "Monthly package";
    packageLine.unitPrice = sale.package.price;
    packageLine.customerPackageId = sale.preview.id;
    insertLine(packageLine);
    insertPayment.text(1, vp::db::newId())
        .integer(2, now)
        .integer(3, now)
        .text(4, orderId)
        .text(5, order.depositMethod)
        .integer(6, order.deposit)
        .text(7, "Deposit")
        .run();
    addPaid.integer(1, order.deposit).integer(2, now).text(3, orderId).run();
    insertActivity.text(1, vp::db::newId())
        .integer(2, now)
        .integer(3, now)
        .text(4, "discount")
        .text(5, orderId)
        .text(6, "₦1,000 discount (Regular (10%)) on #" + number)
        .null(7)
        .run();
    deleteDraft.text(1, draftId).run();
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

std::map<std::string, double> gMedianMs;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void writeDraftRow(sqlite3* db, const std::string& id, std::int64_t now)
{
    Statement draft(db, "INSERT INTO order_drafts (id, created_at, updated_at, data) VALUES (?, ?, ?, ?)");
    draft.text(1, id).integer(2, now).integer(3, now).text(4, R"({"lines":[]})").run();
}

void BM_CounterSave(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    try {
        for (auto _ : state) {
            const std::int64_t nowMs = vp::systemClock().nowMs();
            auto order = newOrder(nowMs);
            const std::string draftId = vp::db::newId();
            writeDraftRow(c->handle(), draftId, nowMs / 1000);
            (void)c->takeNotices();
            const auto start = SteadyClock::now();
            const std::string id = vp::counter::saveNewOrder(*c, order, draftId);
            const double seconds = secondsSince(start);
            if (id.empty()) {
                state.SkipWithError("the save returned no order");
                return;
            }
            state.SetIterationTime(seconds);
            times.push_back(seconds * 1e3);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    gMedianMs["save"] = median(times);
    state.counters["median_ms"] = gMedianMs["save"];
}

void BM_RawSave(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    try {
        RawStatements statements(c->handle());
        for (auto _ : state) {
            const std::int64_t nowMs = vp::systemClock().nowMs();
            auto order = newOrder(nowMs);
            const std::string draftId = vp::db::newId();
            writeDraftRow(c->handle(), draftId, nowMs / 1000);
            const auto start = SteadyClock::now();
            rawSave(c->handle(), statements, order, draftId, nowMs / 1000);
            const double seconds = secondsSince(start);
            state.SetIterationTime(seconds);
            times.push_back(seconds * 1e3);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    gMedianMs["raw"] = median(times);
    state.counters["median_ms"] = gMedianMs["raw"];
    if (gMedianMs.count("save") && gMedianMs["raw"] > 0)
        state.counters["save_over_raw"] = gMedianMs["save"] / gMedianMs["raw"];
}

// The Counter's save first, so the raw run can set the ratio against it.
BENCHMARK(BM_CounterSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSave)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::string fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s\n";
    const auto save = gMedianMs.find("save");
    const auto raw = gMedianMs.find("raw");
    if (save != gMedianMs.end() && raw != gMedianMs.end() && raw->second > 0) {
        const double ratio = save->second / raw->second;
        out << "  counter save of a " << kLinesPerOrder << "-line order with a package sale and deposit: "
            << fixed(save->second, 3) << " ms; bare SQLite " << fixed(raw->second, 3) << " ms; ratio "
            << fixed(ratio, 2) << (ratio <= 2 ? "  (goal <= 2 met)" : "  (goal <= 2 MISSED)") << "\n";
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    const vp::bench::Scratch scratch;
    gScratchRoot = scratch.root;
    gSqliteTempFolder = scratch.sqliteTemp;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        prepareDatabase();
    } catch (const std::exception& e) {
        std::cerr << "cannot prepare the database: " << e.what() << "\n";
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary(std::cout);
    benchmark::Shutdown();
    return 0;
}
