#pragma once

// A new shop's database for a benchmark, made by the program's own start (schema, indexes,
// seed) in a folder of the run's scratch, so the measured work meets the real tables; and the
// waits on the event loop for what the program hands back to this thread.

#include "bench_support.h"
#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "platform/state/container.h"

#include <QCoreApplication>
#include <QFuture>
#include <QObject>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vp::bench {

// Runs the event loop until `future` has finished; its result.
template <class T>
T awaitFuture(QFuture<T> future)
{
    QObject context;
    bool done = false;
    auto continued = future.then(&context, [&done](QFuture<T>) { done = true; });
    Q_UNUSED(continued);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// The database file of a new shop in `root`/`name`; SQLite's temporary files go to `sqliteTemp`.
inline std::string newShopDatabase(const std::string& root, const std::string& name, const std::string& sqliteTemp)
{
    const std::string folder = root + "/" + name;
    std::filesystem::create_directories(folder);
    const FixedPaths paths(folder, sqliteTemp);
    db::AppDatabase database(paths);
    return awaitFuture(
        database.run([](sql::Connection& c) { return std::string(sqlite3_db_filename(c.handle(), "main")); }));
}

// A new shop's database in `root`/shop, filled by `fill` with the handle and now in whole
// seconds; `fillSeconds` gets how long the filling took. Returns the file.
inline std::string filledShopDatabase(const std::string& root, const std::string& sqliteTemp,
                                      const std::function<void(sqlite3*, std::int64_t)>& fill, double& fillSeconds)
{
    std::string file = newShopDatabase(root, "shop", sqliteTemp);
    auto c = sql::Connection::open(file, systemClock());
    const auto start = SteadyClock::now();
    fill(c->handle(), systemClock().nowMs() / 1000);
    fillSeconds = secondsSince(start);
    return file;
}

// The container's folders are `paths`, which outlive it.
inline void usePaths(state::Container& container, const FixedPaths& paths)
{
    container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&paths, [](const Paths*) {}));
}

// What a provider's first answer cost, from `start` to its value or error on this thread.
struct FirstAnswer {
    double seconds = 0;
    std::string error; // empty when a value came
};

// Listens to `provider` and runs the event loop until its first value, which goes to `show`, or
// its error arrives. The listener is released after the time is taken.
template <class V, class F>
FirstAnswer awaitFirstAnswer(state::Container& container, SteadyClock::time_point start,
                             const state::Provider<V>& provider, F&& show)
{
    FirstAnswer answer;
    bool delivered = false;
    auto sub = container.listen<V>(provider, [&](const V& v) {
        if (v.hasValue()) {
            show(v.value());
            delivered = true;
        } else if (v.hasError()) {
            answer.error = v.errorText();
            delivered = true;
        }
    });
    while (!delivered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    answer.seconds = secondsSince(start);
    sub.reset();
    return answer;
}

// Keystrokes into a search list, one a run: the next of `texts` read through `providerOf(text)`
// afresh, its first answer put on the list by `show`, timed to there, and `shownRows()` added
// to `rows`. An error ends the benchmark with it and returns false.
template <class ProviderOf, class Show, class ShownRows>
bool typeKeystrokes(benchmark::State& state, state::Container& container, const std::vector<std::string>& texts,
                    ProviderOf providerOf, Show show, ShownRows shownRows, std::vector<double>& timesMs,
                    std::size_t& rows)
{
    std::size_t next = 0;
    for (auto _ : state) {
        const std::string& text = texts[next++ % texts.size()];
        const auto start = SteadyClock::now();
        const auto answer = awaitFirstAnswer(container, start, providerOf(text), show);
        if (!answer.error.empty()) {
            state.SkipWithError(answer.error.c_str());
            return false;
        }
        rows += shownRows();
        addTime(state, timesMs, answer.seconds);
    }
    return true;
}

} // namespace vp::bench
