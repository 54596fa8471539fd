// The price-list spreadsheet at the size a big shop reaches (6,000 items, 20 services, a file
// just under 1 MB): reading a file into the import's plan, applying a file that changes every
// price against one bare SQLite transaction writing the same rows, exporting the list, and one
// search keystroke on the Items tab, from the new text to the tab painted.

#include "bench_shop.h"
#include "bench_support.h"
#include "database/database_providers.h"
#include "pricing/price_list_csv.h"
#include "pricing/price_list_import.h"
#include "pricing/price_list_queries.h"
#include "pricing/speed_and_discount_writes.h"
#include "pricing/ui/item_list_view.h"
#include "pricing/ui/prices_screen.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

// With 20 services this makes 120,000 prices, the number BM_ApplyAgainstRaw expects the plan to
// change. The text of the raw activity entry spells out both numbers and does not follow these
// constants.
constexpr int kItemCount = 6'000;
constexpr int kServiceCount = 20;
constexpr double kReadGoalMs = 200.0;
constexpr double kApplyRatioGoal = 2.0;
constexpr double kExportGoalMs = 100.0;
constexpr double kKeystrokeGoalMs = 16.0;

const char* const kCategories[] = {"Men", "Women", "Children", "Household", "Shoes", "Accessories", "Traditional",
                                   "Bedding"};
const char* const kKinds[] = {"Agbada embroidered", "Native up and down", "Shirt long sleeve", "Trousers pleated",
                              "Suit two piece", "Gown evening", "Blouse silk", "Skirt pleated", "Abaya", "Duvet king",
                              "Bedsheet set", "Sneakers pair"};

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
std::string gManagerId;
// Filled by generate in index order. rawApply relies on it: position i here must be the item whose
// prices basePrice(i, s) gives.
std::vector<std::string> gItemIds;
std::vector<std::string> gServiceIds;
// The file as exported, and the same file with every price raised: the apply goes back and forth.
std::string gExported;
// BM_ReadFile and the import both use this text. Against the exported prices it differs in every
// amount.
std::string gRaised;
std::map<std::string, double> gMedianMs;
// Numbers for the summary that are not times: file sizes in bytes and the changes in the plan.
std::map<std::string, double> gCounts;

// A price depends only on the two indexes, so rawApply can work out the original again instead of
// storing it. Prices run from 500 to 10,450 in steps of 50: item 3 with service 2 gives 313 % 200
// = 113, so 500 + 113 * 50 = 6,150.
std::int64_t basePrice(int item, int service) { return 500 + ((item * 37 + service * 101) % 200) * 50; }

void generate(sqlite3* db, std::int64_t now)
{
    // One transaction covers the emptying and the filling. Rows that a new shop database already
    // holds in these tables would upset the exact counts the benchmarks check, and prices are
    // deleted first because they refer to items and services.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (const char* table : {"prices", "garment_types", "services", "packages"})
        check(db, sqlite3_exec(db, (std::string("DELETE FROM ") + table).c_str(), nullptr, nullptr, nullptr));
    SqlStatement user(db, "INSERT INTO users (id, created_at, updated_at, name, role, pin_hash, pin_salt) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The manager acts as the user of the import and of the raw log entry. No PIN is checked in
    // these benchmarks, so the hash and salt need only be present.
    gManagerId = "user-manager";
    user.text(1, gManagerId).integer(2, now).integer(3, now).text(4, "Bisi").text(5, "manager").text(6, "h").text(7, "s").run();
    SqlStatement service(db, "INSERT INTO services (id, created_at, updated_at, name, sort) VALUES (?, ?, ?, ?, ?)");
    for (int s = 0; s < kServiceCount; ++s) {
        gServiceIds.push_back(numbered("service", s));
        service.text(1, gServiceIds.back()).integer(2, now).integer(3, now).text(4, "Service " + std::to_string(s + 1) + " wash & press").integer(5, s).run();
    }
    SqlStatement item(db, "INSERT INTO garment_types (id, created_at, updated_at, name, category, sort) "
                          "VALUES (?, ?, ?, ?, ?, ?)");
    SqlStatement price(db, "INSERT INTO prices (id, created_at, updated_at, garment_type_id, service_id, normal, "
                           "express) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kItemCount; ++i) {
        gItemIds.push_back(numbered("item", i));
        char name[96];
        // The kind repeats every twelve items, so item 420 (420 % 12 = 0) is "Agbada embroidered
        // 00420", the one the search texts narrow down to. The longest name takes about 50 of the
        // 96 characters, and the comma in it means the cell has to be quoted in a CSV file.
        std::snprintf(name, sizeof name, "%s %05d, regular fit cotton blend", kKinds[i % std::size(kKinds)], i);
        // Seven items in a row share a category while the kind changes with each item, so the
        // kinds are spread over the categories.
        item.text(1, gItemIds.back())
            .integer(2, now)
            .integer(3, now)
            .text(4, name)
            .text(5, kCategories[(i / 7) % std::size(kCategories)])
            .integer(6, i)
            .run();
        // Every item gets a price for each service, so the list has no gaps. The id number i * 20
        // + s is unique: item 2 with service 3 is price 43. All base prices are multiples of 50,
        // so the half added for express divides without a remainder.
        for (int s = 0; s < kServiceCount; ++s)
            price.text(1, numbered("price", i * kServiceCount + s))
                .integer(2, now)
                .integer(3, now)
                .text(4, gItemIds.back())
                .text(5, gServiceIds[static_cast<std::size_t>(s)])
                .integer(6, basePrice(i, s))
                .integer(7, basePrice(i, s) * 3 / 2)
                .run();
    }
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    // SQLite gathers its planner statistics from the finished tables, so this comes after the
    // commit. The import and the bare statements then plan their queries with the same statistics.
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

// The exported text with every amount cell raised by 50: the header and the first three cells
// of a row stay as they are.
std::string raisedCopy(const std::string& csv)
{
    // Parsing takes the quotes off the cells, so each text cell has to pass through csvField again
    // on its way out. Working on parsed cells also keeps the comma inside an item's name from
    // being taken for a separator.
    const auto rows = vp::pricing::parseCsv(csv);
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            if (i)
                out += ',';
            // Empty cells are left empty, because std::stoll throws on a text without a number. An
            // amount cell "6150" becomes "6200".
            if (r > 0 && i >= 3 && !rows[r][i].empty())
                out += std::to_string(std::stoll(rows[r][i]) + 50);
            else
                out += vp::pricing::csvField(rows[r][i]);
        }
        out += "\r\n";
    }
    return out;
}

void prepare()
{
    gDatabaseFile = newShopDatabase(gScratchRoot, "shop", gSqliteTempFolder);
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    generate(c->handle(), vp::systemClock().nowMs() / 1000);
    // The export reads the database, so it has to follow generate, and the raised copy is made
    // from it. Both texts must exist before the first benchmark.
    gExported = vp::pricing::currentPriceListCsv(*c);
    gRaised = raisedCopy(gExported);
    gCounts["file bytes"] = static_cast<double>(gExported.size());
    gCounts["raised file bytes"] = static_cast<double>(gRaised.size());
    // The raised text is the one the benchmarks read, and it can be longer than the export: 9,950
    // plus 50 is 10,000, a digit more. A file over the limit stops the run here with a clear
    // message.
    if (static_cast<std::int64_t>(gRaised.size()) > vp::pricing::kMaxPriceListFileBytes)
        throw std::runtime_error("the generated file is over the import's limit: " + std::to_string(gRaised.size()) + " bytes");
}

// The list as the database holds it now, which readPriceListFile compares a file with to find what
// changes.
struct Live {
    std::vector<vp::db::GarmentType> items;
    std::vector<vp::db::Service> services;
    vp::pricing::PriceMap prices;
};

Live readLive(vp::sql::Connection& c)
{
    return {vp::pricing::readGarmentTypes(c, vp::pricing::GarmentTypeFilter{false, false}),
            vp::pricing::readServices(c), vp::pricing::priceMapOf(vp::pricing::readActivePrices(c))};
}

// What the import does with a chosen file: the bytes checked and decoded, parsed, and planned
// against the live list; the parse alone beside it.
void BM_ReadFile(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    // Read once before the loop: planning writes nothing, so each iteration compares the same file
    // with the same list. The cost of this read is measured by BM_LiveRead.
    const Live live = readLive(*c);
    std::vector<double> reads;
    std::vector<double> parses;
    std::size_t changed = 0;
    for (auto _ : state) {
        auto start = SteadyClock::now();
        const auto reading = vp::pricing::readPriceListFile(gRaised, live.items, live.services, live.prices);
        const double seconds = secondsSince(start);
        // A refused file has no plan to read the count from. Returning here also leaves the
        // medians unset, so the summary drops the line.
        if (!reading.plan) {
            state.SkipWithError(reading.refusal.c_str());
            return;
        }
        changed = static_cast<std::size_t>(reading.plan->changedPrices);
        // The same text is parsed a second time to show how much of the reading is parsing. This
        // time goes into a list of its own, in milliseconds, and does not count towards the
        // iteration.
        start = SteadyClock::now();
        const auto rows = vp::pricing::parseCsv(gRaised);
        parses.push_back(secondsSince(start) * 1e3);
        // The parsed rows are used for nothing else, and the compiler could otherwise drop work
        // whose result goes unused.
        benchmark::DoNotOptimize(rows.data());
        addTime(state, reads, seconds);
    }
    gMedianMs["read"] = median(reads);
    gMedianMs["parse"] = median(parses);
    gCounts["planned changes"] = static_cast<double>(changed);
    state.counters["read_ms"] = gMedianMs["read"];
    state.counters["parse_ms"] = gMedianMs["parse"];
}

void BM_LiveRead(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const Live live = readLive(*c);
        // The clock stops while the list is still alive, so freeing its items and prices is not
        // part of the time.
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(live.prices.size());
        addTime(state, times, seconds);
    }
    gMedianMs["live read"] = median(times);
}

void BM_Export(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        const std::string text = vp::pricing::currentPriceListCsv(*c);
        // The time covers both reading the list from the database and building the whole text in
        // memory; no file is written.
        const double seconds = secondsSince(start);
        benchmark::DoNotOptimize(text.data());
        addTime(state, times, seconds);
    }
    gMedianMs["export"] = median(times);
    state.counters["export_ms"] = gMedianMs["export"];
}

// One set of speeds is handed to the import and to rawApply, so both work out express prices from
// the same setting.
vp::shell::SpeedOptions expressAtHalf() { return {vp::shell::SpeedOption{"express", "Express", 50, std::nullopt, std::nullopt, false}}; }

// The import's writes through bare SQLite: the actor's row, the live services, items and
// prices read, the largest sort, then for every pair its row found and updated, and the entry.
struct RawStatements {
    // The statements are prepared once and reused in each round. They belong to the connection and
    // must be gone before it closes, so the caller declares this object after the connection. The
    // price lookup does not filter on deleted_at, because the update that follows sets that column
    // anyway.
    explicit RawStatements(sqlite3* db)
        : readUser(db, "SELECT * FROM users WHERE id = ? AND deleted_at IS NULL"),
          readServices(db, "SELECT * FROM services WHERE deleted_at IS NULL ORDER BY sort ASC, rowid ASC"),
          readItems(db, "SELECT * FROM garment_types WHERE deleted_at IS NULL "
                        "ORDER BY sort ASC, name COLLATE BINARY ASC, rowid ASC"),
          readPrices(db, "SELECT * FROM prices WHERE deleted_at IS NULL ORDER BY rowid ASC"),
          largestSort(db, "SELECT MAX(sort) FROM garment_types"),
          findPrice(db, "SELECT id FROM prices WHERE garment_type_id = ? AND service_id = ?"),
          updatePrice(db, "UPDATE prices SET updated_at = ?, deleted_at = ?, normal = ?, express = ? WHERE id = ?"),
          insertActivity(db, "INSERT INTO activity_log (id, created_at, updated_at, action, details, user_id) "
                             "VALUES (?, ?, ?, ?, ?, ?)")
    {
    }
    SqlStatement readUser, readServices, readItems, readPrices, largestSort, findPrice, updatePrice, insertActivity;
};

void readAll(SqlStatement& st)
{
    // Each column is fetched as text so that SQLite decodes the whole row; stepping through the
    // rows alone would cost less than a real read of the list.
    st.eachRow([](sqlite3_stmt* row) {
        for (int col = 0; col < sqlite3_column_count(row); ++col)
            benchmark::DoNotOptimize(sqlite3_column_text(row, col));
    });
}

// The prices written are the generated ones plus raise, so 0 restores the exported list. The
// statements must belong to this connection, and no transaction may be open on it.
void rawApply(sqlite3* db, RawStatements& st, const vp::shell::SpeedOptions& speeds, std::int64_t raise, std::int64_t now)
{
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    // The results of these reads are thrown away. They are here so that the bare transaction bears
    // the same reading as the import it is compared with.
    readAll(st.readUser.text(1, gManagerId));
    readAll(st.readServices);
    readAll(st.readItems);
    readAll(st.readPrices);
    benchmark::DoNotOptimize(st.largestSort.firstText());
    for (int i = 0; i < kItemCount; ++i)
        for (int s = 0; s < kServiceCount; ++s) {
            // The row's id is looked up pair by pair, 120,000 times, although it could be computed
            // from the indexes: finding the row is part of the work being compared.
            const std::string id = st.findPrice.text(1, gItemIds[static_cast<std::size_t>(i)])
                                       .text(2, gServiceIds[static_cast<std::size_t>(s)])
                                       .firstText();
            const std::int64_t normal = basePrice(i, s) + raise;
            // NULL for deleted_at leaves the price active. The express price is derived from the
            // new normal price and not raised by itself.
            st.updatePrice.integer(1, now)
                .null(2)
                .integer(3, normal)
                .integer(4, vp::pricing::expressPriceFor(speeds, normal))
                .text(5, id)
                .run();
        }
    st.insertActivity.text(1, numbered("entry", static_cast<int>(now % 1'000'000)))
        .integer(2, now)
        .integer(3, now)
        .text(4, "price")
        .text(5, "Imported the price list: 6000 items (0 new), 120000 prices set")
        .text(6, gManagerId)
        .run();
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

// Each round the import writes the raised file over the exported prices and the bare
// transaction writes the exported prices back, so both change all 120,000 prices; the two take
// turns so a busy machine slows both alike.
void BM_ApplyAgainstRaw(benchmark::State& state)
{
    auto c = vp::sql::Connection::open(gDatabaseFile, vp::systemClock());
    const auto speeds = expressAtHalf();
    std::vector<double> applies;
    std::vector<double> raws;
    // Failures inside are thrown and caught below, so one place reports them to the library and an
    // exception does not end the whole program.
    try {
        const auto manager = c->selectOne<vp::db::User>("WHERE id = ?", {gManagerId});
        RawStatements statements(c->handle());
        for (auto _ : state) {
            // The list and the plan are made anew in each round and outside the timing, because
            // the raw transaction of the round before has rewritten every price.
            const Live live = readLive(*c);
            const auto reading = vp::pricing::readPriceListFile(gRaised, live.items, live.services, live.prices);
            if (!reading.plan)
                throw std::runtime_error(reading.refusal);
            // The bare side always writes 120,000 rows. A plan with fewer changes would give the
            // import less to do and make the ratio meaningless.
            if (reading.plan->changedPrices != kItemCount * kServiceCount)
                throw std::runtime_error("the plan does not change every price");
            (void)c->takeNotices();

            auto start = SteadyClock::now();
            const auto refusal = vp::pricing::applyPriceListImport(*c, *reading.plan, speeds, manager, false);
            const double apply = secondsSince(start);
            if (refusal)
                throw std::runtime_error(*refusal);
            (void)c->takeNotices();

            start = SteadyClock::now();
            // The order matters. This puts the exported prices back after the import, so the next
            // round's plan again finds every price changed; with the two swapped, the second round
            // would start from raised prices and find nothing to do.
            rawApply(c->handle(), statements, speeds, 0, vp::systemClock().nowMs() / 1000);
            const double raw = secondsSince(start);

            // Only the import counts as the iteration's time in the library's report. The bare
            // time is kept in its own list and shown as a counter.
            addTime(state, applies, apply);
            raws.push_back(raw * 1e3);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    gMedianMs["apply"] = median(applies);
    gMedianMs["raw apply"] = median(raws);
    state.counters["apply_ms"] = gMedianMs["apply"];
    state.counters["raw_ms"] = gMedianMs["raw apply"];
}

// What a cashier types into the Items tab's search, from the whole list: one letter (nearly
// every card stays), a kind (one card in twelve), an item's number (one card), the search
// cleared, a letter no item has, and cleared again.
const std::vector<std::string> kTyped = {"a", "ag", "agbada", "agbada embroidered 004", "agbada embroidered 0042",
                                         "agbada embroidered 00420", "", "z", "zz", ""};

// The cards the Items tab's list holds now; none while the tab is still loading.
std::size_t itemCards(const QWidget& screen)
{
    // The screen can hold more than one list of this name. The one for items priced per kilo is
    // passed over, and the count is of the cards the current search keeps, not of all items.
    for (const auto* list : screen.findChildren<vp::pricing::ui::ItemListView*>("itemList"))
        if (!list->itemModel()->perKg())
            return static_cast<std::size_t>(list->itemModel()->keptCount());
    // Zero keeps the loading loop in BM_SearchKeystroke waiting until a list exists.
    return 0;
}

// One keystroke: the text set in the search field (the tab's list is refiltered on the
// change), the events it posts handled and the page rendered. Anything the event loop deletes
// after the paint is timed apart.
void BM_SearchKeystroke(benchmark::State& state)
{
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    std::vector<double> times;
    std::vector<double> frees;
    std::map<std::string, std::vector<double>> byText;
    {
        // The block ends the screen's life before the container it was built on is disposed of
        // further down. Swapping the two would leave the screen with a container already shut
        // down.
        vp::pricing::ui::PricesScreen screen(container);
        screen.resize(800, 900);
        screen.show();
        // Found by object name, as the list is in itemCards, so a rename in the screen has to be
        // followed here.
        auto* search = screen.findChild<QLineEdit*>("itemSearch");
        // Loading needs the event loop, so events are handled in slices of up to 50 ms until all
        // 6,000 cards are there or ten minutes have passed. The time kept as the first build
        // includes the first paint.
        QElapsedTimer loading;
        loading.start();
        while (itemCards(screen) < kItemCount && loading.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Shown means painted: the first paint lays every card out.
        benchmark::DoNotOptimize(screen.grab().cacheKey());
        gMedianMs["first build"] = static_cast<double>(loading.elapsed());
        // Checked again because the loop above also ends when the time runs out. Keystrokes on a
        // half-loaded list would be timed against too few cards.
        const bool shown = itemCards(screen) >= kItemCount;
        if (!shown)
            state.SkipWithError("the Items tab never showed the whole list");
        std::size_t next = 0;
        for (auto _ : state) {
            if (!shown)
                break;
            // The texts are taken in order and each starts from the result of the one before, so
            // their sequence is part of what is measured: the first "" has to bring back all cards
            // after a search that left one.
            const std::string& text = kTyped[next++ % kTyped.size()];
            const auto start = SteadyClock::now();
            search->setText(QString::fromStdString(text));
            QCoreApplication::processEvents();
            // Grabbing renders the widget into a pixmap at once, so the time includes the painting
            // without waiting for the window system to ask for it.
            const QPixmap shot = screen.grab();
            const double seconds = secondsSince(start);
            benchmark::DoNotOptimize(shot.cacheKey());
            const auto freeStart = SteadyClock::now();
            // Objects given to deleteLater are destroyed here, so the cost lands in a list of its
            // own and does not spill into the next keystroke.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            frees.push_back(secondsSince(freeStart) * 1e3);
            addTime(state, times, seconds);
            // The key joins the text and the cards left, such as "agbada" with 500 cards, one in
            // twelve of 6,000. The two cleared searches share a key when both bring back the whole
            // list, and their median is then taken together.
            byText["\"" + text + "\" (" + std::to_string(itemCards(screen)) +
                   " cards)"]
                .push_back(seconds * 1e3);
        }
    }
    container.dispose();
    gMedianMs["keystroke"] = median(times);
    gMedianMs["keystroke free"] = median(frees);
    // The quote that opens each of these keys after "keystroke " sets them apart from "keystroke"
    // and "keystroke free"; printSummary picks them out by it.
    for (const auto& [text, ms] : byText)
        gMedianMs["keystroke " + text] = median(ms);
    state.counters["median_ms"] = gMedianMs["keystroke"];
}

BENCHMARK(BM_ReadFile)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LiveRead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Export)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Six rounds, each with an import and a restoring transaction. The last one leaves the exported
// prices in the file for the search benchmark registered after it.
BENCHMARK(BM_ApplyAgainstRaw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
// Ten iterations take each text once. The size is read while the program's globals are being set
// up, from top to bottom within a source file, so this line has to stay below kTyped.
BENCHMARK(BM_SearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(static_cast<benchmark::IterationCount>(kTyped.size()));

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  price list of " << kItemCount << " items x " << kServiceCount << " services: file "
        << fixed(gCounts["raised file bytes"] / 1024.0, 0) << " KiB (limit "
        << vp::pricing::kMaxPriceListFileBytes / 1024 << " KiB)\n";
    if (const auto read = gMedianMs.find("read"); read != gMedianMs.end())
        out << "  parse + plan of the file (" << fixed(gCounts["planned changes"], 0)
            << " prices changed): " << fixed(read->second, 3) << " ms" << goalBelow(read->second, kReadGoalMs, "ms")
            << "; the parse alone " << fixed(gMedianMs["parse"], 3) << " ms; reading the live list for it "
            << fixed(gMedianMs["live read"], 3) << " ms\n";
    const auto apply = gMedianMs.find("apply");
    const auto raw = gMedianMs.find("raw apply");
    // Both halves are needed for a ratio, and a raw median of zero would mean dividing by zero.
    // With 300 ms against 200 ms the ratio is 1.5, within the goal of 2.0.
    if (apply != gMedianMs.end() && raw != gMedianMs.end() && raw->second > 0) {
        const double ratio = apply->second / raw->second;
        out << "  apply of a file changing every price: " << fixed(apply->second, 1) << " ms; bare SQLite "
            << fixed(raw->second, 1) << " ms; ratio " << fixed(ratio, 2) << goalAtMost(ratio, kApplyRatioGoal)
            << "\n";
    }
    if (const auto exported = gMedianMs.find("export"); exported != gMedianMs.end())
        out << "  export of the list: " << fixed(exported->second, 3) << " ms"
            << goalBelow(exported->second, kExportGoalMs, "ms") << "\n";
    if (const auto keystroke = gMedianMs.find("keystroke"); keystroke != gMedianMs.end()) {
        out << "  Items tab first shown with every card: " << fixed(gMedianMs["first build"], 0) << " ms\n";
        out << "  search keystroke, text to the tab rendered: " << fixed(keystroke->second, 1) << " ms"
            << goalBelow(keystroke->second, kKeystrokeGoalMs, "ms") << "; deferred deletions after it "
            << fixed(gMedianMs["keystroke free"], 1) << " ms\n";
        // The map is sorted, so the texts come out in alphabetical order and not as typed. Cutting
        // ten characters removes "keystroke " and leaves the quoted text with its number of cards.
        for (const auto& [key, ms] : gMedianMs)
            if (key.rfind("keystroke \"", 0) == 0)
                out << "    " << key.substr(10) << ": " << fixed(ms, 1) << " ms\n";
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Widgets and pixmaps need a full QApplication, and it must exist before the first of them is
    // made.
    QApplication app(argc, argv);
    // The country is a setting of the whole process, so it is chosen before the list is exported
    // and before the prices screen is built.
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepare, printSummary);
}
