// Searching customers while typing, on a shop with 50,000 customers: one keystroke of 3 or more
// characters (a name and a phone number) from the new text to the list painted with its rows,
// through the search provider, the database worker and back, against the same query run with
// bare SQLite on the calling thread.

#include "bench_shop.h"
#include "bench_support.h"
#include "customers/customer_providers.h"
#include "customers/phone_numbers.h"
#include "customers/ui/customer_list_view.h"
#include "database/app_database.h"
#include "database/database_providers.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "shell/country_currency.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QFuture>
#include <QObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;

constexpr int kCustomerCount = 50'000;
constexpr double kGoalMs = 16.0;

// What a cashier types, a character at a time from the third on.
const std::vector<std::string> kNameTexts = {"oka", "okaf", "okafo", "okafor", "ngo", "ngoz", "ngozi", "emeka o"};
// Typed the local way, with spaces and mostly a leading 0, while generate stores numbers that
// begin with 2348; phoneSearchDigits stands between the two in the bare search. No generated
// number begins with 234812, so the last text can match only further inside a number, if at all.
const std::vector<std::string> kPhoneTexts = {"080", "0803", "0803 1", "0803 12", "0803 123", "803 123 4", "0812 34"};

// generate picks from both name lists with a fixed modulus of 16, so their sizes and that number
// have to change together.
const std::array<const char*, 16> kFirstNames = {"Ngozi", "Emeka", "Chinedu", "Aisha", "Tunde", "Funke", "Ibrahim",
                                                 "Kemi", "Bola", "Uche", "Amaka", "Segun", "Yetunde", "Musa",
                                                 "Zainab", "Obinna"};
const std::array<const char*, 16> kLastNames = {"Okafor", "Adeyemi", "Bello", "Eze", "Ogunleye", "Nwosu", "Abubakar",
                                                "Okonkwo", "Balogun", "Ibe", "Lawal", "Onyeka", "Adebayo", "Umar",
                                                "Chukwu", "Afolabi"};

std::string gScratchRoot;
std::string gSqliteTempFolder;
std::string gDatabaseFile;
double gGenerationSeconds = 0;
// Keyed by benchmark: "name" and "phone" for the app's path, and the same words after "raw " for
// bare SQLite. printSummary pairs them by that prefix.
std::map<std::string, double> gMedianMs;

// 50,000 customers with Nigerian numbers in their stored form; every 50th one removed.
void generate(sqlite3* db, std::int64_t now)
{
    // One transaction around all the inserts; without it SQLite would commit each of the 50,000
    // rows on its own.
    check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    sqlite3_stmt* st = nullptr;
    check(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO customers (id, created_at, updated_at, name, phone, deleted_at) "
                                 "VALUES (?, ?, ?, ?, ?, ?)",
                                 -1, &st, nullptr));
    char id[32];
    char phone[24];
    for (int i = 0; i < kCustomerCount; ++i) {
        std::snprintf(id, sizeof id, "customer-%06d", i);
        // The two digits after 2348 cycle through 03, 05, 07, 09, 11, 13 and 15. The multiplier
        // shares no factor with 10,000,000, so the last seven digits differ for every customer;
        // customer 7 gets 2348030055433. The largest product, about 396 million, still fits an
        // int.
        std::snprintf(phone, sizeof phone, "2348%02d%07d", 3 + (i % 7) * 2, (i * 7919) % 10'000'000);
        // The first name changes with every customer and the last name every 16, giving 256 pairs
        // before they repeat; customer 17 is "Emeka Adeyemi 17". The number at the end keeps names
        // distinct. About 3,100 customers are called Okafor, far more than the 200 rows a search
        // returns.
        const std::string name = std::string(kFirstNames[static_cast<std::size_t>(i % 16)]) + " " +
                                 kLastNames[static_cast<std::size_t>((i / 16) % 16)] + " " + std::to_string(i);
        // SQLITE_TRANSIENT makes SQLite copy the text, as the buffers are overwritten and name is
        // destroyed on each pass.
        sqlite3_bind_text(st, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, now);
        sqlite3_bind_int64(st, 3, now);
        sqlite3_bind_text(st, 4, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, phone, -1, SQLITE_TRANSIENT);
        if (i % 50 == 49)
            sqlite3_bind_int64(st, 6, now);
        else
            sqlite3_bind_null(st, 6);
        check(db, sqlite3_step(st), SQLITE_DONE);
        // A stepped statement must be reset before SQLite accepts new bindings for the next
        // customer.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    sqlite3_finalize(st);
    check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    // Gathers the statistics SQLite's planner uses to choose between indexes, once the rows are
    // all in place.
    check(db, sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr));
}

void prepareDatabase()
{
    gDatabaseFile = filledShopDatabase(gScratchRoot, gSqliteTempFolder, generate, gGenerationSeconds);
}

// One keystroke: a new text's provider member is read, its query runs on the worker, the rows
// come back to this thread, go into the list's model and the list paints them. The member is
// released afterwards, so every keystroke pays for a query of its own.
void keystrokes(benchmark::State& state, const std::vector<std::string>& texts, const std::string& key)
{
    const vp::FixedPaths paths(gScratchRoot + "/shop", gSqliteTempFolder);
    vp::state::Container container;
    usePaths(container, paths);
    vp::customers::ui::CustomerListView list;
    // The list is shown and its first events handled before any keystroke, so opening the window
    // is not counted in the first sample.
    list.resize(800, 600);
    list.show();
    QCoreApplication::processEvents();
    auto& model = *list.customerModel();
    std::vector<double> times;
    std::size_t rows = 0;
    try {
        const bool typed = typeKeystrokes(
            state, container, texts,
            [](const std::string& text) -> const auto& { return vp::customers::customerSearchProvider(text); },
            [&](const auto& customers) {
                // Qt would normally put off both layout and painting to a later event.
                // doItemsLayout and repaint do them at once, so they are finished when this
                // callback returns and fall inside the keystroke.
                model.setCustomers(customers);
                list.doItemsLayout();
                list.viewport()->repaint();
            },
            [&] { return static_cast<std::size_t>(model.rowCount()); }, times, rows);
        if (!typed)
            return;
    } catch (const std::exception& e) {
        // An exception ends the measurement as a skipped benchmark, but the container is still
        // disposed of below.
        state.SkipWithError(e.what());
    }
    // The callbacks refer to list and model, which are declared after container and so destroyed
    // before it. Disposing here ends the container's work while both still exist.
    container.dispose();
    keepMedian(state, gMedianMs, key, times);
    // Average rows per keystroke: a total of 480 over 3 keystrokes gives 160. The check avoids
    // dividing by zero when no keystroke was timed.
    state.counters["rows"] = times.empty() ? 0 : static_cast<double>(rows) / static_cast<double>(times.size());
}

// The same statements as searchCustomers, prepared once and run here.
void rawSearches(benchmark::State& state, const std::vector<std::string>& texts, const std::string& key)
{
    sqlite3* db = nullptr;
    check(db, sqlite3_open_v2(gDatabaseFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* byName = nullptr;
    sqlite3_stmt* byBoth = nullptr;
    // SQLite's LIKE ignores case for ASCII letters, so "oka" finds Okafor. The pattern starts with
    // a wildcard, so an index on name cannot narrow the search.
    check(db, sqlite3_prepare_v2(db,
                                 "SELECT * FROM customers WHERE deleted_at IS NULL AND name LIKE ? ESCAPE '\\' "
                                 "ORDER BY name LIMIT 200",
                                 -1, &byName, nullptr));
    check(db, sqlite3_prepare_v2(db,
                                 "SELECT * FROM customers WHERE deleted_at IS NULL AND (name LIKE ? ESCAPE '\\' "
                                 "OR instr(phone, ?) > 0) ORDER BY name LIMIT 200",
                                 -1, &byBoth, nullptr));
    std::vector<double> times;
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& text = texts[next++ % texts.size()];
        // Timing starts before the digits are extracted and the pattern is built, as that work
        // belongs to a search too.
        const auto start = SteadyClock::now();
        const std::string digits = vp::customers::phoneSearchDigits(text);
        // The phone column is searched only with three digits or more. A text such as "okafo" has
        // none and uses the name statement.
        sqlite3_stmt* st = digits.size() >= 3 ? byBoth : byName;
        // The text goes into the pattern unescaped, which holds because none of the sample texts
        // contains %, _ or a backslash.
        const std::string namePattern = "%" + text + "%";
        sqlite3_bind_text(st, 1, namePattern.c_str(), -1, SQLITE_TRANSIENT);
        // The name statement has a single parameter, so there is nothing to bind at position 2.
        if (st == byBoth)
            sqlite3_bind_text(st, 2, digits.c_str(), -1, SQLITE_TRANSIENT);
        // The loop has no reset of its own, so it relies on readEveryRow leaving the statement
        // ready for new bindings.
        benchmark::DoNotOptimize(readEveryRow(st));
        addTime(state, times, secondsSince(start));
    }
    // Both statements go before the connection, because sqlite3_close refuses to close while a
    // statement is still open.
    sqlite3_finalize(byName);
    sqlite3_finalize(byBoth);
    sqlite3_close(db);
    keepMedian(state, gMedianMs, key, times);
}

void BM_KeystrokeByName(benchmark::State& state) { keystrokes(state, kNameTexts, "name"); }
void BM_KeystrokeByPhone(benchmark::State& state) { keystrokes(state, kPhoneTexts, "phone"); }
void BM_RawSearchByName(benchmark::State& state) { rawSearches(state, kNameTexts, "raw name"); }
void BM_RawSearchByPhone(benchmark::State& state) { rawSearches(state, kPhoneTexts, "raw phone"); }

BENCHMARK(BM_KeystrokeByName)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_KeystrokeByPhone)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSearchByName)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawSearchByPhone)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printSummary(std::ostream& out)
{
    out << "\nSummary (medians)\n";
    out << "  generated " << kCustomerCount << " customers in " << fixed(gGenerationSeconds, 1) << " s\n";
    for (const char* kind : {"name", "phone"}) {
        const auto found = gMedianMs.find(kind);
        const auto raw = gMedianMs.find(std::string("raw ") + kind);
        // A benchmark left out by a filter has no entry, and its line is dropped. A missing bare
        // figure drops only the comparison.
        if (found == gMedianMs.end())
            continue;
        out << "  search keystroke by " << kind << ", text to painted list: " << fixed(found->second, 3) << " ms"
            << goalBelow(found->second, kGoalMs, "ms");
        if (raw != gMedianMs.end() && raw->second > 0)
            out << "; bare SQLite query " << fixed(raw->second, 3) << " ms; ratio "
                << fixed(found->second / raw->second, 2);
        out << "\n";
    }
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before any benchmark runs, to match the Nigerian numbers that generate writes and the
    // texts typed.
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTempFolder, prepareDatabase, printSummary);
}
