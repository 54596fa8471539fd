// Saving a new order at the counter on a shop with years of history: the Counter's save of a
// 20-line order that sells a package and takes a deposit, against one bare SQLite transaction
// that writes the same rows with prepared statements.

#include "bench_shop.h"
#include "bench_support.h"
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

using namespace vp::bench;

// Times two ways of writing one order, the application's save and a hand-written transaction, on
// the same connection and database. Each iteration builds a separate order and draft row for
// either side, runs the save and then the raw version, and keeps both times for a ratio of
// medians. The rows stay in the database, so the tables and the customer's list of packages grow
// as the run goes on, for both sides alike. The raw side repeats values and texts that newOrder
// fixes, so the two have to be changed together.
constexpr int kOrderCount = 100'000;
constexpr int kCustomerCount = 50'000;
// The package sold with the order is not among these 20; it becomes a line of its own when the
// order is written, the 21st row.
constexpr int kLinesPerOrder = 20; // 18 clothes lines, pickup, delivery
constexpr int kRunningPackages = 3;
constexpr std::int64_t kDay = 86'400;

// Has to match the id of customer 0, to whom generate gives the running packages and newOrder the
// new order.
const std::string kCustomer = "customer-000000";
const std::string kPackageDefinition = "package-definition";

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;

// The shop's history in one transaction: customers, orders of two lines each, the package on
// sale and the saving customer's running packages (which the carry-over reaches).
void generate(sqlite3* db, std::int64_t now)
{
    // A single transaction spares a commit for each of some 350,000 rows.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    insertCustomers(db, kCustomerCount, now);
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, status, received_at, "
                        "due_at, subtotal, total, paid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SqlStatement item(db, "INSERT INTO order_items (id, created_at, updated_at, order_id, garment_type_id, item_name, "
                       "service_name, qty, unit_price, tag_no) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kOrderCount; ++i) {
        const std::string id = numbered("order", i);
        // Receipts are 300 seconds apart from a year ago onward. The last one falls 29,999,700
        // seconds in, short of the 31,104,000 of 360 days, so the remainder leaves the times in
        // rising order.
        const std::int64_t at = now - 365 * kDay + (i * 300) % (360 * kDay);
        // Seven-digit numbers starting at 1,000,000 keep the history apart from the low numbers
        // that the order counter gives out when it starts at 1.
        const std::string number = std::to_string(1'000'000 + i);
        // Each customer gets two orders, 50,000 apart: customer 0 has orders 0 and 50,000. Six
        // orders in seven are already collected.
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
        // Line ids follow from the order's index, so they cannot repeat: order 3 owns items 6 and
        // 7.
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
    SqlStatement running(db, "INSERT INTO customer_packages (id, created_at, updated_at, customer_id, name, price, "
                          "starts_at, ends_at, contents, pickups, deliveries) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // These end 5 days from now, before the package that newOrder sells. That puts them between
    // the two limits of the carry-over update, which therefore has rows to change.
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
    // Gives the query planner statistics on the filled tables; taken before the inserts they would
    // describe nearly empty ones.
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    // generate goes in as a callback and gGenerationSeconds along with it, for the summary to
    // print.
    gDatabaseFile = filledShopDatabase(gScratchRoot, gSqliteTempFolder, generate, gGenerationSeconds);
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
    // The 18 lines hold 36 pieces in quantities of 1, 2 and 3. Five lines are express at 1,050 in
    // place of 700, which brings the clothes to 28,350; the two fees add 1,000 and the package
    // 25,000, so the subtotal is 54,350.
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
    // A line with a kind is a fee and not a garment. The raw save relies on this to leave such
    // lines without a tag.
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
    // A new id on every call, so that two orders built in the same iteration do not collide on the
    // package's key.
    sale.preview.id = vp::db::newId();
    sale.preview.name = "Monthly";
    sale.preview.price = 25'000;
    sale.preview.startsAt = vp::sql::DateTime::fromMs(nowMs);
    sale.preview.endsAt = vp::sql::DateTime::fromMs(nowMs + 31 * kDay * 1000);
    sale.preview.allowances = vp::customers::parsePackageContents(sale.package.contents);
    sale.preview.left = {30};
    // Asks the save to extend the customer's running packages too, the work that the raw side does
    // in its carryOver update.
    sale.carryOver = true;
    order.packageSale = sale;
    return order;
}

// The same rows as the Counter's save, through bare SQLite: the number, the order, the package
// and its carry-over, the customer read, the lines, the deposit with paid, the two entries and
// the draft row's removal, in one transaction.
struct RawStatements {
    // Prepares the statements once, before the timed loop, so the raw time holds binding and
    // stepping but no parsing. The carry-over update skips the new package by its id and touches
    // those that are still running but end sooner than it does.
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
    // The order of these names matters twice: members are initialized in it, and rawSave unpacks
    // them by position. As they share one type, a swap would compile and run the wrong SQL.
    SqlStatement readSetting, writeSetting, insertOrder, insertPackage, carryOver, readCustomer, insertActivity,
        insertItem, insertPayment, addPaid, deleteDraft;
};

void rawSave(sqlite3* db, RawStatements& st, const vp::orders::NewOrder& order, const std::string& draftId,
             std::int64_t now)
{
    // Names are bound by position, so this list has to follow the declaration order in
    // RawStatements exactly.
    auto& [readSetting, writeSetting, insertOrder, insertPackage, carryOver, readCustomer, insertActivity,
           insertItem, insertPayment, addPaid, deleteDraft] = st;
    // Taking the write lock before the counter is read keeps another connection from reading the
    // same next number in between.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    const std::string stored = readSetting.text(1, "next_order_no").firstText();
    // A missing setting starts the count at 1. Otherwise the stored text is the number to use now,
    // and one more is written back for the next order.
    const std::int64_t n = stored.empty() ? 1 : std::stoll(stored);
    writeSetting.text(1, "next_order_no").text(2, std::to_string(n + 1)).run();
    const std::string prefix = readSetting.text(1, "order_prefix").firstText();
    char digits[24];
    // Pads to at least four digits and cuts nothing off: 7 becomes 0007 and 12345 stays as it is.
    // The longest 64-bit number, with its sign and end mark, takes 21 of the 24 bytes.
    std::snprintf(digits, sizeof digits, "%04lld", static_cast<long long>(n));
    const std::string number = prefix + digits;
    const std::string orderId = vp::db::newId();

    // Reads the package sale without testing for it, so the order passed in must have one, as
    // those from newOrder do. The price starts the sum because the package is not among
    // order.lines.
    std::int64_t subtotal = order.packageSale->package.price;
    for (const auto& line : order.lines)
        subtotal += line.unitPrice * line.qty;
    // The total is held at zero or above in case the discount exceeds the subtotal; here 54,350
    // less 1,000 gives 53,350. The deposit is not part of this insert and reaches paid through
    // addPaid below.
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
    // Written after the order, because the package row stores the id of the order it was sold on.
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
    // Moves the end of the customer's other running packages to the end of the new one. Packages
    // sold in earlier iterations belong to the same customer, so once their end lies behind the
    // new one they are moved as well.
    carryOver.integer(1, sale.preview.endsAt.seconds())
        .integer(2, now)
        .text(3, order.customerId)
        .text(4, sale.preview.id)
        .integer(5, now)
        .integer(6, sale.preview.endsAt.seconds())
        .run();
    // The name is needed for the text of the log entry that follows. That text spells out the
    // package and its price, so it has to change along with newOrder.
    const std::string name = readCustomer.text(1, order.customerId).firstText();
    insertActivity.text(1, vp::db::newId())
        .integer(2, now)
        .integer(3, now)
        .text(4, "package_sold")
        .text(5, orderId)
        .text(6, "Sold Monthly package (₦25,000) to " + name + " on #" + number)
        .null(7)
        .run();
    // Counts pieces over the whole order, not lines, so tags run on from one line to the next.
    std::int64_t piece = 1;
    auto insertLine = [&](const vp::orders::DraftLine& line) {
        std::string tag;
        // The first clothes line has one piece and gets the tag ending in -1, the second has two
        // and ends in -2 to 3, the third has three and ends in -4 to 6. A line with a kind gets an
        // empty tag and uses up no pieces.
        if (!line.kind) {
            tag = number + "-" + std::to_string(piece);
            if (line.qty > 1)
                tag += " to " + std::to_string(piece + line.qty - 1);
            piece += line.qty;
        }
        // One statement serves all 21 lines, so an absent value is bound as null; a plain line
        // must not end up with the speed or package of the line before it.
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
    // Gives the sold package its own line on the order. Its price is already in the subtotal, and
    // it points at the new package's row, which exists by now.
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
    // Adds the deposit to the order, so that paid agrees with the payment row just written.
    addPaid.integer(1, order.deposit).integer(2, now).text(3, orderId).run();
    // The amount and label are written out here and must match the discount and label that
    // newOrder sets.
    insertActivity.text(1, vp::db::newId())
        .integer(2, now)
        .integer(3, now)
        .text(4, "discount")
        .text(5, orderId)
        .text(6, "₦1,000 discount (Regular (10%)) on #" + number)
        .null(7)
        .run();
    // Removes the row that writeDraftRow added before the clock started, so the delete finds
    // something to remove.
    deleteDraft.text(1, draftId).run();
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

std::map<std::string, double> gMedianMs;

// Gives a save a stored draft to clear away. It prepares its own statement and is called outside
// both timed stretches.
void writeDraftRow(sqlite3* db, const std::string& id, std::int64_t now)
{
    SqlStatement draft(db, "INSERT INTO order_drafts (id, created_at, updated_at, data) VALUES (?, ?, ?, ?)");
    draft.text(1, id).integer(2, now).integer(3, now).text(4, R"({"lines":[]})").run();
}

// The two saves take turns within one run, so a busy machine slows both alike and the ratio
// stays a comparison of the same moments.
void BM_CounterSaveAgainstRaw(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> saves;
    std::vector<double> raws;
    try {
        // Declared after the connection and inside the try block, so the prepared statements are
        // gone before the connection closes, also when an exception ends the run.
        RawStatements statements(c->handle());
        for (auto _ : state) {
            // Both orders take this one moment as their base, so their dates match and the two
            // saves differ in their ids and numbers, not in the work.
            const std::int64_t nowMs = vp::systemClock().nowMs();
            const auto order = newOrder(nowMs);
            const auto rawOrder = newOrder(nowMs); // a package of its own
            const std::string draftId = vp::db::newId();
            const std::string rawDraftId = vp::db::newId();
            writeDraftRow(c->handle(), draftId, nowMs / 1000);
            writeDraftRow(c->handle(), rawDraftId, nowMs / 1000);
            (void)c->takeNotices();

            // The clock starts once the orders and draft rows are ready, so the time covers the
            // save by itself.
            auto start = SteadyClock::now();
            const std::string id = vp::counter::saveNewOrder(*c, order, draftId);
            const double save = secondsSince(start);
            // An empty id means that no order was written. Returning here leaves the medians
            // unset, so no ratio is formed from this run.
            if (id.empty()) {
                state.SkipWithError("the save returned no order");
                return;
            }
            start = SteadyClock::now();
            rawSave(c->handle(), statements, rawOrder, rawDraftId, nowMs / 1000);
            const double raw = secondsSince(start);

            // The application's save is the one reported to the library. The raw time is kept by
            // hand in milliseconds, the same unit as the other list, because an iteration has one
            // manual time.
            addTime(state, saves, save);
            raws.push_back(raw * 1e3);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    gMedianMs["save"] = median(saves);
    gMedianMs["raw"] = median(raws);
    state.counters["save_ms"] = gMedianMs["save"];
    state.counters["raw_ms"] = gMedianMs["raw"];
    // Guards the division when there is no raw time to compare with.
    if (gMedianMs["raw"] > 0)
        state.counters["save_over_raw"] = gMedianMs["save"] / gMedianMs["raw"];
}

// The 4 seconds are counted in reported save time. The raw saves and the preparation come on top,
// so the run takes longer than that on the clock.
BENCHMARK(BM_CounterSaveAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kOrderCount << " orders, " << kCustomerCount << " customers in "
        << fixed(gGenerationSeconds, 1) << " s\n";
    // The last two arguments are the keys under which the benchmark stored its medians, so they
    // have to stay the same in both places.
    printAgainstRaw(out, gMedianMs,
                    "counter save of a " + std::to_string(kLinesPerOrder) + "-line order with a package sale and deposit",
                    "save", "raw");
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Created before the benchmarks and kept until they are done, for the Qt parts of the
    // application's save.
    QCoreApplication app(argc, argv);
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
