// The screens and jobs that read a whole table, on a shop of a chosen size (VP_SCALE_ORDERS:
// 10000, 100000 or 1000000 orders, half as many customers; default 10000): the orders search
// keystroke and the stage chips to the painted list, the stage counts after a save, the
// customer search, its first list and the duplicate-phone check, and the work of a sign-in.
// Each beside the plain statement of the same question run with bare SQLite on the same file in
// the same run, median and slowest, the rows of both compared. Shops are generated once per
// size and copied afresh for each run; they are kept for later runs in VP_SCALE_CACHE when it is
// set (a million orders take minutes to make), else made in the run's scratch folder and removed
// with it.

#include "bench_shop.h"
#include "bench_support.h"
#include "sized_shop.h"

#include "customers/customer_providers.h"
#include "customers/customer_records.h"
#include "customers/phone_numbers.h"
#include "customers/ui/customer_list_view.h"
#include "database/app_database.h"
#include "database/database_providers.h"
#include "orders/collection_reminders.h"
#include "orders/order_creation.h"
#include "orders/order_search.h"
#include "orders/ui/order_list_tile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/platform_services.h"
#include "platform/sql/connection.h"
#include "shell/activity_log.h"
#include "shell/activity_prune.h"
#include "shell/country_currency.h"

#if __has_include("database/search_index.h")
#include "database/search_index.h"
// Defined just when the header exists, so the benchmark also builds in a tree without the index.
// awaitOpeningWork then skips the wait, gIndexReadySeconds stays -1 and the summary leaves it out.
#define VP_SCALE_HAS_SEARCH_INDEX 1
#endif

#if __has_include("database/stage_counts.h")
#include "database/stage_counts.h"
// This one switch guards the filling and checking steps in awaitOpeningWork, BM_StageCountCheck
// and its registration; they have to come and go together, since the functions they call are
// declared in this header.
#define VP_SCALE_HAS_KEPT_COUNTS 1
#endif

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vp::bench;
namespace sized = vp::bench::sized;

// Goals at 1,000,000 orders.
constexpr double kKeystrokeGoalMs = 50;
// Held against the maximum of a figure's times, so one slow run is enough to miss it, while the
// goal above is held against the median.
constexpr double kKeystrokeSlowestGoalMs = 100;
// Also the goal of a single filling or checking step of the kept counts, not of all the steps
// together.
constexpr double kCountsGoalMs = 16;
constexpr double kCustomerGoalMs = 16;
constexpr double kSignInGoalMs = 50;

// One figure: the program's times and the bare statement's, and whether they found the same rows.
struct Figure {
    // printSummary writes a heading whenever the group differs from the figure before, so a group
    // whose figures are created at separate moments gets its heading again.
    std::string group;
    std::string what;
    // Used when the figure is first created; see figure().
    double goalMs = 0;        // 0: none
    double slowestGoalMs = 0; // 0: none
    // Milliseconds, one entry per timed run, or one per step in the stage-count figures.
    std::vector<double> ours;
    std::vector<double> bare;
    // What is counted depends on the figure: distinct ids, statuses, held phone numbers, orders
    // with a reminder, or steps.
    std::size_t rows = 0;
    std::size_t bareRows = 0;
    // While this is empty the summary prints neither bareRows nor a verdict, even if bareRows was
    // set.
    std::string rowsCheck; // "", "same rows", or what differs
};

// Filled by prepare before any benchmark is registered; the search texts, customer indexes and
// number of bare repeats are all derived from it.
sized::Shop gShop;
std::string gSqliteTemp;
// Declared before the container, so that at program end it is destroyed after the container that
// was set up with it.
std::unique_ptr<vp::FixedPaths> gPaths;
std::unique_ptr<vp::state::Container> gContainer;
std::shared_ptr<vp::db::AppDatabase> gDatabase;
// A second connection to the same file, apart from the program's own, so the plain statements see
// what the program has committed without going through its worker.
sqlite3* gBare = nullptr;
double gOpenSeconds = 0;
// -1 means not measured; zero is a valid time, so the summary tests for >= 0.
double gIndexReadySeconds = -1;
double gCountsFilledSeconds = -1;
// Keys in order of creation, because the map itself would list the figures alphabetically.
std::vector<std::string> gFigureOrder;
std::map<std::string, Figure> gFigures;

// Finds a figure or creates it. Goals count at creation and are ignored afterwards, and a repeated
// call returns the same figure, so its times add up. The reference stays valid while further
// figures are added, because map nodes do not move; several benchmarks hold two at once.
Figure& figure(const std::string& group, const std::string& what, double goalMs = 0, double slowestGoalMs = 0)
{
    const std::string key = group + " | " + what;
    auto [it, added] = gFigures.try_emplace(key);
    if (added) {
        gFigureOrder.push_back(key);
        it->second.group = group;
        it->second.what = what;
        it->second.goalMs = goalMs;
        it->second.slowestGoalMs = slowestGoalMs;
    }
    return it->second;
}

// Lower-cased by QString, so letters outside ASCII change too: " Ольга " becomes "ольга". A text
// of spaces becomes empty, and the statement builders then leave out the text condition.
std::string lowered(const std::string& text) { return QString::fromStdString(text).trimmed().toLower().toStdString(); }

// "%" + text + "%", the user's "%", "_" and "\" standing for themselves, as the program binds it.
std::string containsPattern(const std::string& text)
{
    // "50%_a" becomes "%50\%\_a%". The backslashes have this meaning only in a LIKE that carries
    // ESCAPE '\', so pattern and clause must be used together.
    std::string out = "%";
    for (char ch : text) {
        // The backslash is escaped too; otherwise a typed one would change the meaning of the
        // character after it.
        if (ch == '%' || ch == '_' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "%";
}

// A set drops the order of the rows, so comparing two results tells whether the same orders were
// found and not whether they were sorted alike.
std::set<std::string> idsOf(const std::vector<vp::orders::OrderWithCustomer>& rows)
{
    std::set<std::string> out;
    for (const auto& r : rows)
        out.insert(r.order.id);
    return out;
}

std::set<std::string> idsOf(const std::vector<vp::db::Customer>& rows)
{
    std::set<std::string> out;
    for (const auto& r : rows)
        out.insert(r.id);
    return out;
}

// Runs `job` on the database worker and waits for it here; its result.
template <class F>
auto onWorker(F&& job)
{
    // The caller does not go on until the job's result is there, which is why jobs can capture the
    // caller's local variables by reference. An empty job serves as a way to wait for the worker.
    return awaitFuture(gDatabase->run(std::forward<F>(job)));
}

// Runs the bare statement `times` times, timing each; the first column of the last run's rows.
std::set<std::string> runBare(Figure& f, const std::string& sql, const std::vector<std::string>& args, int times)
{
    // Made once, before any clock starts, and reused for all the repeats.
    SqlStatement st(gBare, sql);
    std::set<std::string> ids;
    for (int i = 0; i < times; ++i) {
        // Cleared at each repeat, so the result is that of the last run and not a union of all.
        ids.clear();
        // SQLite numbers parameters from 1, so args[0] goes to ?1.
        for (std::size_t a = 0; a < args.size(); ++a)
            st.text(static_cast<int>(a + 1), args[a]);
        const auto start = SteadyClock::now();
        // Reading every column makes SQLite fetch the whole row, as a program showing it would
        // have to; stepping alone could leave columns unread and look too fast.
        st.eachRow([&](sqlite3_stmt* row) {
            for (int col = 0; col < sqlite3_column_count(row); ++col)
                benchmark::DoNotOptimize(sqlite3_column_text(row, col));
            // Column 0 must be the id, which is why the statements handed in here name it before
            // the star. A null id is kept as an empty string.
            const auto* id = sqlite3_column_text(row, 0);
            ids.insert(id ? reinterpret_cast<const char*>(id) : "");
        });
        f.bare.push_back(secondsSince(start) * 1e3);
    }
    // Distinct ids, so rows that share an id count once.
    f.bareRows = ids.size();
    return ids;
}

void compareRows(Figure& f, const std::set<std::string>& ours, const std::set<std::string>& bare)
{
    if (ours == bare) {
        f.rowsCheck = "same rows";
        return;
    }
    // With ours {a, b, c} and bare {b, c, d, e}, one id is only in ours. That leaves 3 - 1 = 2
    // shared ids, so 4 - 2 = 2 are only in the statement's result.
    std::size_t onlyOurs = 0;
    for (const auto& id : ours)
        onlyOurs += bare.count(id) == 0;
    f.rowsCheck = "ROWS DIFFER (" + std::to_string(onlyOurs) + " only in the program's, " +
                  std::to_string(bare.size() - (ours.size() - onlyOurs)) + " only in the statement's)";
}

// The number of runs for most figures; the customer benchmarks double it.
constexpr int kRepeats = 11;

// Runs of a plain statement beside each figure: at a million orders one reads for seconds, and
// three runs give its median as well.
int bareRepeats() { return gShop.orders >= 1'000'000 ? 3 : kRepeats; }

// ---- orders search and chips -------------------------------------------------------------

struct OrderSearch {
    std::string what;
    // Without a status the search covers all orders except cancelled ones, not simply all.
    std::optional<std::string> status;
    std::string text;
};

// The Part's one SELECT for a status (or none) and a text.
std::pair<std::string, std::vector<std::string>> partOrdersStatement(const OrderSearch& s)
{
    // The two conditions that hold for all searches stand here; the status, the text and the sort
    // order are appended below. The join is an inner one, so an order without its customer row is
    // not found.
    std::string sql = "SELECT orders.id, orders.*, customers.* FROM orders JOIN customers ON customers.id = "
                      "orders.customer_id WHERE orders.deleted_at IS NULL";
    // Filled in step with the ?N numbers written into the SQL, since runBare binds by position.
    std::vector<std::string> args;
    if (s.status) {
        // The number is taken before the value is added, hence the + 1: the status is always ?1.
        sql += " AND orders.status = ?" + std::to_string(args.size() + 1);
        args.push_back(*s.status);
    } else {
        sql += " AND orders.status <> 'cancelled'";
    }
    const std::string q = lowered(s.text);
    if (!q.empty()) {
        args.push_back(containsPattern(q));
        // Here the value is already in the list, so its size is the number: ?2 after a status, ?1
        // without one. The same parameter serves both the order number and the name.
        const std::string p = "?" + std::to_string(args.size());
        sql += " AND (orders.number LIKE " + p + " ESCAPE '\\' OR LOWER(customers.name) LIKE " + p + " ESCAPE '\\'";
        const std::string digits = vp::customers::phoneSearchDigits(q);
        // The program's own constant is used, so that a text with few digits does not search
        // phones on one side and skip them on the other.
        if (digits.size() >= vp::orders::kPhoneSearchMinDigits) {
            args.push_back("%" + digits + "%");
            sql += " OR customers.phone LIKE ?" + std::to_string(args.size());
        }
        sql += ")";
    }
    // Sorting matters although compareRows ignores order: it decides which 300 rows survive the
    // limit. Collected orders are ranked by collection time, all others by the time they were
    // received.
    sql += s.status && *s.status == vp::orders::kCollectedStatus ? " ORDER BY orders.collected_at DESC"
                                                                  : " ORDER BY orders.received_at DESC";
    sql += " LIMIT 300";
    return {sql, args};
}

// Filled by defineSearches. A benchmark's argument is an index into this list, so it must not
// change once the benchmarks are registered.
std::vector<OrderSearch> gOrderSearches;
std::vector<OrderSearch> gChips;

// One keystroke (or chip) a run: the key's provider member watched afresh, its query on the
// worker, the rows back here, into the Orders tab's list and painted.
void orderListFigure(benchmark::State& state, const std::string& group, const OrderSearch& search, double goal,
                     double slowestGoal)
{
    Figure& f = figure(group, search.what, goal, slowestGoal);
    // Declared before the list that receives it, so it is destroyed after it.
    const vp::shell::ui::ScreenRegistry screens;
    vp::orders::ui::OrderListView list({*gContainer, {}, screens, {}});
    // A fixed size keeps the number of rows to paint the same from run to run.
    list.resize(800, 600);
    list.show();
    // Lets the first showing of the empty list finish here, so that it does not fall into the
    // first timed keystroke.
    QCoreApplication::processEvents();
    std::set<std::string> shown;
    std::size_t rows = 0;
    // The three functions passed in name the provider for a text, put the delivered rows into the
    // list, and tell how many rows the list then holds.
    const bool typed = typeKeystrokes(
        state, *gContainer, {search.text},
        [&](const std::string& text) -> const auto& {
            return vp::orders::orderSearchProvider({text, search.status});
        },
        [&](const auto& orders) {
            shown = idsOf(orders);
            list.setRows(orders);
            // Both the layout and the repaint are forced at once. Left to Qt they would wait for a
            // later turn of the event loop and could escape the timing.
            list.doItemsLayout();
            list.viewport()->repaint();
        },
        [&] { return static_cast<std::size_t>(list.model()->rowCount()); }, f.ours, rows);
    // Without a completed series there is nothing to compare, so the figure keeps an empty check
    // and the plain statement is not run.
    if (!typed)
        return;
    f.rows = shown.size();
    const auto [sql, args] = partOrdersStatement(search);
    // The plain statement runs after all timed keystrokes, so the two do not compete for the file.
    compareRows(f, shown, runBare(f, sql, args, bareRepeats()));
}

void BM_OrdersSearchKeystroke(benchmark::State& state)
{
    // In range because prepare registers the arguments 0 to size - 1.
    const auto& s = gOrderSearches[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(s.what);
    orderListFigure(state, "orders search keystroke", s, kKeystrokeGoalMs, kKeystrokeSlowestGoalMs);
}

void BM_StageChip(benchmark::State& state)
{
    const auto& s = gChips[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(s.what);
    orderListFigure(state, "stage chip", s, kKeystrokeGoalMs, kKeystrokeSlowestGoalMs);
}

// A fast typist: each text 80 ms after the one before, each new text's list taking the place
// of the last one's (whose member is released), timed from the last keystroke to its list.
void BM_TypingBurst(benchmark::State& state)
{
    Figure& f = figure("orders search keystroke", "\"zzqx\" typed 80 ms a key: last key to its list",
                       kKeystrokeGoalMs, kKeystrokeSlowestGoalMs);
    const std::vector<std::string> texts = {"z", "zz", "zzq", "zzqx"};
    std::size_t rows = 0;
    for (auto _ : state) {
        // Lives outside the key loop, so assigning to it drops the previous key's subscription.
        // The new listen call runs first and the old subscription goes after it.
        vp::state::Subscription sub;
        bool delivered = false;
        std::string error;
        SteadyClock::time_point lastKey;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Captured by value in the callback, which can run after this loop turn has ended.
            const bool last = i + 1 == texts.size();
            lastKey = SteadyClock::now();
            sub = gContainer->listen<vp::orders::OrderListValue>(
                vp::orders::orderSearchProvider({texts[i], std::nullopt}),
                [&, last](const vp::orders::OrderListValue& v) {
                    // Lists of the earlier keys are ignored, and so is anything after the first
                    // answer to the last key.
                    if (!last || delivered)
                        return;
                    // A state with neither value nor error means still loading, and the wait goes
                    // on. An error also ends the wait; otherwise the loop below would never
                    // finish.
                    if (v.hasValue()) {
                        rows = v.value().size();
                        delivered = true;
                    } else if (v.hasError()) {
                        error = v.errorText();
                        delivered = true;
                    }
                });
            if (!last) {
                // Counted from the keystroke itself, so time spent in listen is part of the 80 ms
                // and does not slow the typing.
                const auto until = lastKey + std::chrono::milliseconds(80);
                // Events are handled during the pause, so answers to earlier keys can arrive in
                // between, as they would with a real typist. The 5 ms limit keeps the pause close
                // to its length.
                while (SteadyClock::now() < until)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
        }
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Nothing is laid out or painted here, so this time ends at delivery, unlike the single
        // keystrokes of the same group.
        addTime(state, f.ours, secondsSince(lastKey));
        sub.reset();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The next burst starts on an idle worker.
        onWorker([](vp::sql::Connection&) {});
    }
    // No plain statement is run for this figure, so the summary shows the row count alone.
    f.rows = rows;
}

// ---- stage counts after a save ------------------------------------------------------------

const char* const kCountsStatement =
    "SELECT status, COUNT(id) FROM orders WHERE deleted_at IS NULL GROUP BY status";

// A cashier saves a one-line order while the Orders tab watches the counts: from the save's
// commit on the worker to the new counts delivered here.
void BM_CountsAfterSave(benchmark::State& state)
{
    Figure& f = figure("stage counts", "counts ready after a save", kCountsGoalMs);
    Figure& save = figure("stage counts", "the save itself (worker)");
    std::map<std::string, std::int64_t> latest;
    // Counts values and errors alike. The waits below look for a change in this number, so an
    // error ends them too.
    int deliveries = 0;
    SteadyClock::time_point deliveredAt;
    std::string error;
    auto sub = gContainer->listen<vp::orders::OrderCountsValue>(
        vp::orders::orderCountsByStatusProvider, [&](const vp::orders::OrderCountsValue& v) {
            if (v.hasValue()) {
                latest = v.value();
                deliveredAt = SteadyClock::now();
                ++deliveries;
            } else if (v.hasError()) {
                error = v.errorText();
                ++deliveries;
            }
        });
    // The first counts come from the subscription itself. They must be in before the loop starts,
    // or they would be taken for the answer to the first save.
    while (deliveries == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    vp::orders::NewOrder order;
    order.customerId = sized::customerId(1);
    // Relative to the shop's own time, two days on, and not to the clock of the machine.
    order.readyBy = vp::sql::DateTime::fromSeconds(gShop.nowSeconds + 2 * sized::kDaySeconds);
    vp::orders::DraftLine line;
    line.itemName = "Shirt";
    line.serviceName = "Wash & iron";
    line.unitPrice = 1'500;
    line.qty = 2;
    order.lines = {line};
    order.orderType = "walkin";

    for (auto _ : state) {
        // Read before the save starts: the new counts may arrive while onWorker is still waiting,
        // and the loop below must then not wait for another delivery.
        const int before = deliveries;
        const auto start = SteadyClock::now();
        // The time is taken on the worker as soon as createOrder returns. The steady clock is
        // shared by all threads, so it can be set against times taken here, and the way back from
        // the worker falls to the counts and not to the save.
        const auto committedAt = onWorker([&](vp::sql::Connection& c) {
            vp::orders::createOrder(c, order);
            return SteadyClock::now();
        });
        while (deliveries == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        // Measured from the moment the job was handed over, so any wait for the worker is
        // included.
        save.ours.push_back(std::chrono::duration<double>(committedAt - start).count() * 1e3);
        addTime(state, f.ours, std::chrono::duration<double>(deliveredAt - committedAt).count());
    }
    // Ended before the comparison, so no further delivery can change the counts being compared.
    sub.reset();

    // The delivered counts against the Part's grouped count, each run of it timed.
    std::map<std::string, std::int64_t> bare;
    SqlStatement st(gBare, kCountsStatement);
    for (int i = 0; i < bareRepeats(); ++i) {
        // Also needed for correctness: a status left from an earlier repeat would otherwise stay
        // in the map.
        bare.clear();
        const auto start = SteadyClock::now();
        st.eachRow([&](sqlite3_stmt* row) {
            bare[reinterpret_cast<const char*>(sqlite3_column_text(row, 0))] = sqlite3_column_int64(row, 1);
        });
        f.bare.push_back(secondsSince(start) * 1e3);
    }
    f.rows = latest.size();
    f.bareRows = bare.size();
    // Maps are equal only if they hold the same statuses with the same numbers. A status with a
    // zero count on one side and absent on the other therefore counts as a difference, and GROUP
    // BY gives no row for an empty status.
    f.rowsCheck = latest == bare ? "same counts" : "COUNTS DIFFER";
}

// ---- customers ----------------------------------------------------------------------------

struct CustomerSearch {
    std::string what;
    // Typed within one figure, whose times are thus a mix of all these texts.
    std::vector<std::string> texts;
};
std::vector<CustomerSearch> gCustomerSearches;

std::pair<std::string, std::vector<std::string>> partCustomersStatement(const std::string& text)
{
    const std::string q = lowered(text);
    std::string sql = "SELECT id, * FROM customers WHERE deleted_at IS NULL";
    std::vector<std::string> args;
    // With no text there is no condition, and the statement gives the first 200 live customers by
    // name.
    if (!q.empty()) {
        args.push_back(containsPattern(q));
        const std::string digits = vp::customers::phoneSearchDigits(q);
        // The name pattern is always ?1 and the digits ?2, so fixed numbers suffice here. Below
        // three digits the second argument must stay out, as the statement would have no place for
        // it.
        if (digits.size() >= 3) {
            args.push_back("%" + digits + "%");
            sql += " AND (LOWER(name) LIKE ?1 ESCAPE '\\' OR phone LIKE ?2)";
        } else {
            sql += " AND LOWER(name) LIKE ?1 ESCAPE '\\'";
        }
    }
    return {sql + " ORDER BY name LIMIT 200", args};
}

void BM_CustomerSearch(benchmark::State& state)
{
    const auto& s = gCustomerSearches[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(s.what);
    Figure& f = figure("customer search keystroke", s.what, kCustomerGoalMs);
    vp::customers::ui::CustomerListView list;
    list.resize(800, 600);
    list.show();
    QCoreApplication::processEvents();
    auto& model = *list.customerModel();
    std::map<std::string, std::set<std::string>> shownByText;
    // Carries the text from the provider function to the function that receives the rows, which is
    // not told what was typed. It relies on a text's rows arriving before the next text is asked
    // for.
    std::string lastText;
    std::size_t rows = 0;
    const bool typed = typeKeystrokes(
        state, *gContainer, s.texts,
        [&](const std::string& text) -> const auto& {
            lastText = text;
            return vp::customers::customerSearchProvider(text);
        },
        [&](const auto& customers) {
            shownByText[lastText] = idsOf(customers);
            model.setCustomers(customers);
            list.doItemsLayout();
            list.viewport()->repaint();
        },
        [&] { return static_cast<std::size_t>(model.rowCount()); }, f.ours, rows);
    if (!typed)
        return;
    std::size_t shownTotal = 0;
    for (const auto& text : s.texts)
        shownTotal += shownByText[text].size();
    // Whole-number average: texts with 200, 200 and 37 rows give 437 / 3 = 145.
    f.rows = s.texts.empty() ? 0 : shownTotal / s.texts.size(); // per text, as the statement's below
    // Equal names straddling the 200th row may be either customer: compare ids only when the
    // list is not full.
    std::size_t differ = 0;
    std::size_t bareTotal = 0;
    for (const auto& text : s.texts) {
        const auto [sql, args] = partCustomersStatement(text);
        // One run per text, so the figure's bare median is taken across the texts and not over
        // repeats of one.
        const auto bare = runBare(f, sql, args, 1);
        bareTotal += bare.size();
        const auto& ours = shownByText[text];
        // The sizes must agree in any case. With 200 rows on both sides, different ids are
        // accepted; with 37 on both sides, a single different id counts as a difference.
        if (ours.size() != bare.size() || (bare.size() < 200 && ours != bare))
            ++differ;
    }
    f.bareRows = s.texts.empty() ? 0 : bareTotal / s.texts.size();
    f.rowsCheck = differ == 0 ? "same rows" : "ROWS DIFFER for " + std::to_string(differ) + " texts";
}

// The customer dialog's check before a save: a number held by a live customer, and a new one.
void BM_DuplicatePhoneCheck(benchmark::State& state)
{
    Figure& f = figure("customers", "duplicate-phone check (worker)", kCustomerGoalMs);
    // Brought into the normalised form before the lookup, because the check compares whole numbers
    // for equality. With 5,000 customers this is the number at index 1666.
    const std::string held = vp::customers::normalisePhone(sized::typedPhone(gShop.customers / 3)).value();
    const std::string fresh = vp::customers::normalisePhone("0909 999 0001").value();
    // Even runs look up the held number and odd runs the new one, so 22 runs give 11 of each.
    int n = 0;
    for (auto _ : state) {
        const std::string& phone = n++ % 2 ? fresh : held;
        // The clock runs inside the job, so neither the wait for the worker nor the way back is
        // counted.
        const auto seconds = onWorker([&](vp::sql::Connection& c) {
            const auto start = SteadyClock::now();
            benchmark::DoNotOptimize(vp::customers::findCustomerByPhone(c, phone, std::nullopt).has_value());
            return secondsSince(start);
        });
        addTime(state, f.ours, seconds);
    }
    SqlStatement st(gBare, "SELECT * FROM customers WHERE phone = ? AND deleted_at IS NULL");
    for (int i = 0; i < bareRepeats(); ++i) {
        // The same alternation as above, and binding is kept out of the timed part here as well.
        st.text(1, i % 2 ? fresh : held);
        const auto start = SteadyClock::now();
        benchmark::DoNotOptimize(st.run());
        f.bare.push_back(secondsSince(start) * 1e3);
    }
    // The timed runs throw their answers away, so both are asked for once more to be compared.
    const auto ours = onWorker([&](vp::sql::Connection& c) {
        return std::make_pair(vp::customers::findCustomerByPhone(c, held, std::nullopt).has_value(),
                              vp::customers::findCustomerByPhone(c, fresh, std::nullopt).has_value());
    });
    // run() gives the number of rows, which serves as the plain statement's answer.
    st.text(1, held);
    const int heldRows = st.run();
    st.text(1, fresh);
    const int freshRows = st.run();
    // The rows column: how many of the two numbers are held.
    f.rows = static_cast<std::size_t>(ours.first) + static_cast<std::size_t>(ours.second);
    f.bareRows = static_cast<std::size_t>(heldRows + freshRows);
    // Exactly one row counts as held. Two live customers with the same number would show as a
    // difference, although the program answers yes.
    f.rowsCheck = (ours.first == (heldRows == 1) && ours.second == (freshRows == 1)) ? "same answers" : "ANSWERS DIFFER";
}

// ---- sign-in ------------------------------------------------------------------------------

void barePrune(Figure& f)
{
    // Worked out once, so all repeats use the same limits. After the first repeat little or
    // nothing is left to delete, and the later ones mainly time the search for old rows.
    const auto limits = vp::shell::activityKeepLimits(vp::systemClock().nowMs());
    SqlStatement all(gBare, "DELETE FROM activity_log WHERE created_at < ?");
    SqlStatement signIns(gBare,
                         "DELETE FROM activity_log WHERE action IN ('sign_in', 'sign_out') AND created_at < ?");
    SqlStatement begin(gBare, "BEGIN IMMEDIATE");
    SqlStatement commit(gBare, "COMMIT");
    for (int i = 0; i < bareRepeats(); ++i) {
        // The transaction's begin and commit are inside the timing, since the write to disk is
        // part of what a prune costs.
        const auto start = SteadyClock::now();
        begin.run();
        all.integer(1, limits.keepAllFrom).run();
        signIns.integer(1, limits.keepSignInsFrom).run();
        commit.run();
        f.bare.push_back(secondsSince(start) * 1e3);
    }
}

// The first sign-in of a program run: the prune has no mark yet.
void BM_PruneFirstSignIn(benchmark::State& state)
{
    Figure& f = figure("sign-in", "activity-log prune, first sign-in of a run (worker)", kSignInGoalMs);
    for (auto _ : state) {
        const auto seconds = onWorker([](vp::sql::Connection& c) {
            // A sign-in writes its entry before the prune; it is written here too but stays
            // outside the clock.
            vp::shell::logActivity(c, vp::shell::action::kSignIn, "Signed in");
            // A new memory in each run is what makes each of them a first sign-in. Moved out of
            // the job, it would turn the later runs into the case measured by the next benchmark.
            vp::shell::ActivityPruneMemory memory;
            const auto start = SteadyClock::now();
            benchmark::DoNotOptimize(vp::shell::pruneActivityLogSince(c, memory));
            return secondsSince(start);
        });
        addTime(state, f.ours, seconds);
    }
    barePrune(f);
}

// A later sign-in (after auto-lock): the mark of the earlier prune is kept.
void BM_PruneLaterSignIn(benchmark::State& state)
{
    Figure& f = figure("sign-in", "activity-log prune, later sign-in (worker)", kSignInGoalMs);
    // Shared, so that all jobs use the same memory and it lives as long as any job holding it.
    auto memory = std::make_shared<vp::shell::ActivityPruneMemory>();
    // Sets the mark outside the timing; without it the first timed run would be a first sign-in.
    onWorker([memory](vp::sql::Connection& c) { vp::shell::pruneActivityLogSince(c, *memory); });
    for (auto _ : state) {
        const auto seconds = onWorker([memory](vp::sql::Connection& c) {
            vp::shell::logActivity(c, vp::shell::action::kSignIn, "Signed in");
            const auto start = SteadyClock::now();
            benchmark::DoNotOptimize(vp::shell::pruneActivityLogSince(c, *memory));
            return secondsSince(start);
        });
        addTime(state, f.ours, seconds);
    }
    barePrune(f);
}

// One row for each order that has a reminder, so the number of rows can be compared with the size
// of the program's map.
const char* const kLastRemindersStatement =
    "SELECT order_id, MAX(created_at) AS t FROM activity_log WHERE action = 'reminder' AND order_id IS NOT NULL "
    "GROUP BY order_id";

void bareLastReminders(Figure& f, std::size_t ours)
{
    SqlStatement st(gBare, kLastRemindersStatement);
    for (int i = 0; i < bareRepeats(); ++i) {
        const auto start = SteadyClock::now();
        f.bareRows = static_cast<std::size_t>(st.run());
        f.bare.push_back(secondsSince(start) * 1e3);
    }
    f.rows = ours;
    // Compares how many orders have a reminder, not which ones or when.
    f.rowsCheck = ours == f.bareRows ? "same orders" : "ORDERS DIFFER";
}

// The Reminders screen's first read of the map.
void BM_LastRemindersFirstRead(benchmark::State& state)
{
    Figure& f = figure("sign-in", "last reminders, first read (worker)", kSignInGoalMs);
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto seconds = onWorker([&rows](vp::sql::Connection& c) {
            // Created anew in each run, so nothing read earlier can be reused and every run is a
            // full first read.
            vp::orders::LastRemindersSince since;
            const auto start = SteadyClock::now();
            rows = since.refresh(c).size();
            return secondsSince(start);
        });
        addTime(state, f.ours, seconds);
    }
    bareLastReminders(f, rows);
}

// While the Reminders screen is open: a reminder written, the map brought up to date.
void BM_LastRemindersAfterWrite(benchmark::State& state)
{
    Figure& f = figure("sign-in", "last reminders after a log write (worker)", kSignInGoalMs);
    auto since = std::make_shared<vp::orders::LastRemindersSince>();
    // The full read is done here, untimed, so that the runs below measure catching up after a
    // single new entry.
    onWorker([since](vp::sql::Connection& c) { since->refresh(c); });
    std::size_t rows = 0;
    int n = 0;
    for (auto _ : state) {
        // The number goes up with each run, so each reminder is for another order and the map has
        // a new entry to take in, not just a later time for an old one.
        const std::string orderId = numbered("reminded-order", n++);
        const auto seconds = onWorker([&rows, since, orderId](vp::sql::Connection& c) {
            vp::shell::logActivity(c, vp::shell::action::kReminder, "Reminded", orderId);
            const auto start = SteadyClock::now();
            rows = since->refresh(c).size();
            return secondsSince(start);
        });
        addTime(state, f.ours, seconds);
    }
    bareLastReminders(f, rows);
}

#ifdef VP_SCALE_HAS_KEPT_COUNTS
// The once-per-run check of the kept stage counts that the first sign-in starts: every step's
// worker time, and the whole check's.
void BM_StageCountCheck(benchmark::State& state)
{
    Figure& f = figure("sign-in", "stage-count check, one step (worker)", kCountsGoalMs);
    Figure& whole = figure("sign-in", "stage-count check, all steps of one run (worker)");
    std::size_t steps = 0;
    for (auto _ : state) {
        double total = 0;
        // Reset for each run, so the figure shows the steps of the last check and not the sum of
        // all three.
        steps = 0;
        // Each step is a job of its own, leaving room on the worker for other jobs in between. The
        // loop ends when a step reports that the check is finished.
        for (bool finished = false; !finished;) {
            const auto [done, seconds] = onWorker([](vp::sql::Connection& c) {
                const auto start = SteadyClock::now();
                const bool over = vp::db::checkStageCountsStep(c).finished;
                return std::make_pair(over, secondsSince(start));
            });
            finished = done;
            // Stored directly, not through addTime: a run has many steps, but the benchmark
            // library takes one time per run, which is the total below.
            f.ours.push_back(seconds * 1e3);
            total += seconds;
            ++steps;
        }
        addTime(state, whole.ours, total);
    }
    whole.rows = steps; // the steps, shown in the rows column
    SqlStatement st(gBare, kCountsStatement);
    for (int i = 0; i < bareRepeats(); ++i) {
        const auto start = SteadyClock::now();
        // Kept but not printed, because the figure has no check text; the grouped count is there
        // for its time.
        whole.bareRows = static_cast<std::size_t>(st.run());
        whole.bare.push_back(secondsSince(start) * 1e3);
    }
}
#endif

// ---- the run ------------------------------------------------------------------------------

int sizeFromEnvironment()
{
    const char* v = std::getenv("VP_SCALE_ORDERS");
    const int n = v ? std::atoi(v) : 10'000;
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-5" all lead to the default
    // of 10,000.
    return n > 0 ? n : 10'000;
}

std::string gScratchRoot;

std::string cacheRoot()
{
    const char* v = std::getenv("VP_SCALE_CACHE");
    // A variable that is set but empty is treated as unset, and the shops then go to the scratch
    // folder.
    return v && *v ? std::string(v) : gScratchRoot + "/shops";
}

// A name shared by few customers: the first rare family name from the middle of the list on.
std::string rareName()
{
    // Starts in the middle, so the result does not depend on the first customers, and the same
    // shop always gives the same name.
    for (int i = gShop.customers / 2; i < gShop.customers; ++i) {
        const std::string name = sized::customerName(i);
        const auto space = name.find(' ');
        // In a name without a space, find returns npos and npos + 1 wraps to 0, so the whole name
        // is taken as the family name.
        const std::string family = name.substr(space + 1);
        // Accepts six bytes with no capital after the first letter and not in the list of common
        // family names. Any one of these failing moves on to the next customer.
        if (family.size() == 6 && family.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1) == std::string::npos &&
            std::find(sized::kLastNames.begin(), sized::kLastNames.end(), family) == sized::kLastNames.end())
            return name;
    }
    // Reached only if no customer in the second half qualifies; the search then still has a name
    // to type.
    return "Ngozi Okafor";
}

void defineSearches()
{
    const std::string phoneTyped = sized::typedPhone(gShop.customers / 8).substr(0, 10); // "0813 012 3"
    const std::string rare = rareName();
    // The position in the list is the benchmark's argument, so a new entry in the middle shifts
    // the numbers of those after it.
    gOrderSearches = {
        {"order number \"4242\"", std::nullopt, "4242"},
        {"phone digits \"" + phoneTyped + "\"", std::nullopt, phoneTyped},
        {"a name \"" + lowered(rare) + "\"", std::nullopt, lowered(rare)},
        {"a common name \"ali\"", std::nullopt, "ali"},
        {"a full common name \"ngozi okafor\"", std::nullopt, "ngozi okafor"},
        {"non-Latin \"ольга\"", std::nullopt, "ольга"},
        {"text matching nothing \"zzqx\"", std::nullopt, "zzqx"},
        {"1 character \"a\"", std::nullopt, "a"},
        {"2 characters \"ok\"", std::nullopt, "ok"},
        {"all orders (no text)", std::nullopt, ""},
    };
    // Chips carry a status and no text, so their statement has the status as its only parameter.
    gChips = {
        {"Received", std::string("received"), ""}, {"Washing", std::string("washing"), ""},
        {"Ready", std::string("ready"), ""},       {"Collected", std::string("collected"), ""},
        {"Cancelled", std::string("cancelled"), ""},
    };
    const std::string family = rare.substr(rare.find(' ') + 1);
    // Each entry is one benchmark. Its bare times hold one value per text, so the entry with the
    // empty text has a single one.
    gCustomerSearches = {
        {"name", {"ngo", "ngozi", "okafor", "ngozi oka", lowered(family), "zzqx"}},
        {"phone", {"0803 1", "0803 12", phoneTyped, "0905 3", sized::typedPhone(gShop.customers / 2)}},
        {"1-2 characters", {"n", "ok"}},
        {"first list (empty text)", {""}},
    };
}

// Waits until the work the opening starts in the background is done, so the figures measure
// the paths a cashier meets for the rest of the day.
void awaitOpeningWork()
{
#ifdef VP_SCALE_HAS_SEARCH_INDEX
    const auto start = SteadyClock::now();
    for (;;) {
        // Asked through the worker, where the connection lives. The answer is looked for about
        // every 50 ms, so the reported time can be late by about that much.
        if (onWorker([](vp::sql::Connection& c) { return vp::db::searchIndexReady(c); }))
            break;
        QThread::msleep(50);
        // Keeps this thread's events moving during the wait, in case something queued here needs
        // them.
        QCoreApplication::processEvents();
        if (secondsSince(start) > 1800)
            throw std::runtime_error("the search index was not ready after 30 minutes");
    }
    gIndexReadySeconds = secondsSince(start);
#endif
#ifdef VP_SCALE_HAS_KEPT_COUNTS
    // The Orders tab's counts fill the kept counts a step per job from the sign-in on; here the
    // steps run back to back, each one's worker time kept.
    const auto countsStart = SteadyClock::now();
    Figure& step = figure("sign-in", "stage counts filling after the opening, one step (worker)", kCountsGoalMs);
    // The steps must be complete before the check further down, which works on the kept counts.
    // The time limit turns a filling that never ends into an error instead of a hang.
    for (bool filled = false; !filled;) {
        const auto [done, seconds] = onWorker([](vp::sql::Connection& c) {
            const auto start = SteadyClock::now();
            const bool over = vp::db::fillStageCountsStep(c);
            return std::make_pair(over, secondsSince(start));
        });
        filled = done;
        step.ours.push_back(seconds * 1e3);
        if (secondsSince(countsStart) > 600)
            throw std::runtime_error("the kept stage counts were not filled after 10 minutes");
    }
    step.rows = step.ours.size(); // the steps, shown in the rows column
    gCountsFilledSeconds = secondsSince(countsStart);
    // The first sign-in then checks the kept counts, which also fills the window of recent
    // collections that the Collected chip reads: the cashier's lists from then on are measured.
    Figure& check = figure("sign-in", "stage-count check at the first sign-in, one step (worker)", kCountsGoalMs);
    for (bool finished = false; !finished;) {
        const auto [done, seconds] = onWorker([](vp::sql::Connection& c) {
            const auto start = SteadyClock::now();
            const bool over = vp::db::checkStageCountsStep(c).finished;
            return std::make_pair(over, secondsSince(start));
        });
        finished = done;
        check.ours.push_back(seconds * 1e3);
    }
    check.rows = check.ours.size();
    // The step times are added up instead of timing the loop, so the waits between the jobs are
    // left out.
    double total = 0;
    for (const double ms : check.ours)
        total += ms;
    // A single entry, so median and slowest are the same number in the summary.
    figure("sign-in", "stage-count check at the first sign-in, all steps (worker)").ours.push_back(total);
#endif
}

void prepare()
{
    const int orders = sizeFromEnvironment();
    // Comes first because the paths, the plain connection and the searches all depend on the shop
    // it returns.
    gShop = sized::shopOfSize(orders, cacheRoot(), gSqliteTemp);
    gPaths = std::make_unique<vp::FixedPaths>(gShop.folder, gSqliteTemp);
    gContainer = std::make_unique<vp::state::Container>();
    // The paths must be in place before the database provider is read, or the container would have
    // no way to know which shop to open.
    usePaths(*gContainer, *gPaths);
    gDatabase = gContainer->read(vp::db::databaseProvider);
    const auto start = SteadyClock::now();
    // The empty job comes back once the worker has got as far as running it, which makes this the
    // time until the database can be used. What the read call above does itself is not included.
    onWorker([](vp::sql::Connection&) {});
    gOpenSeconds = secondsSince(start);
    awaitOpeningWork();
    // Opened after the background work, so it cannot get in its way. It is writable because
    // barePrune deletes, and without the create flag a missing file is an error instead of a new
    // empty database.
    check(gBare, sqlite3_open_v2(gShop.file.c_str(), &gBare, SQLITE_OPEN_READWRITE, nullptr));
    // Must come before the registrations, which take their argument ranges from the lists it
    // fills.
    defineSearches();

    // DenseRange includes its upper end, so ten searches need the range 0 to 9.
    const auto count = [](std::size_t n) { return static_cast<int>(n) - 1; };
    // Registered here and not by macro, because the number of arguments is known only now. The
    // iterations are fixed, so the library does not choose its own number and each figure has a
    // known count of times.
    benchmark::RegisterBenchmark("BM_OrdersSearchKeystroke", BM_OrdersSearchKeystroke)
        ->DenseRange(0, count(gOrderSearches.size()))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRepeats);
    benchmark::RegisterBenchmark("BM_TypingBurst", BM_TypingBurst)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("BM_StageChip", BM_StageChip)
        ->DenseRange(0, count(gChips.size()))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRepeats);
    // Each of these runs adds an order to the run's copy of the shop, so the benchmarks after it
    // meet 21 more orders.
    benchmark::RegisterBenchmark("BM_CountsAfterSave", BM_CountsAfterSave)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(21);
    benchmark::RegisterBenchmark("BM_CustomerSearch", BM_CustomerSearch)
        ->DenseRange(0, count(gCustomerSearches.size()))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2 * kRepeats);
    benchmark::RegisterBenchmark("BM_DuplicatePhoneCheck", BM_DuplicatePhoneCheck)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2 * kRepeats);
    // These four share one setup. The order matters for the data: each writes entries to the
    // activity log that the following ones then find there.
    for (auto* b : {benchmark::RegisterBenchmark("BM_PruneFirstSignIn", BM_PruneFirstSignIn),
                    benchmark::RegisterBenchmark("BM_PruneLaterSignIn", BM_PruneLaterSignIn),
                    benchmark::RegisterBenchmark("BM_LastRemindersFirstRead", BM_LastRemindersFirstRead),
                    benchmark::RegisterBenchmark("BM_LastRemindersAfterWrite", BM_LastRemindersAfterWrite)})
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRepeats);
#ifdef VP_SCALE_HAS_KEPT_COUNTS
    benchmark::RegisterBenchmark("BM_StageCountCheck", BM_StageCountCheck)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
#endif
}

// Guards the empty case, since max_element would return the end iterator, which must not be read.
double slowest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void printSummary(std::ostream& out)
{
    out << "\nShop: " << gShop.orders << " orders, " << gShop.customers << " customers, " << gShop.activityRows
        << " activity entries; generated in " << fixed(gShop.generationSeconds, 1) << " s (cached in "
        << gShop.cacheFolder << "); opened in " << fixed(gOpenSeconds * 1e3, 1) << " ms";
    if (gIndexReadySeconds >= 0)
        out << "; search index ready " << fixed(gIndexReadySeconds, 2) << " s after the opening";
    if (gCountsFilledSeconds >= 0)
        out << "; kept stage counts filled " << fixed(gCountsFilledSeconds, 2) << " s after that";
    out << "\nEach figure: the program's median (slowest) ms; the plain statement with bare SQLite median (slowest) "
           "ms; rows\n";
    std::string group;
    // Collects the times of all figures in the keystroke group, the typing burst included, for one
    // overall median and maximum.
    std::vector<double> allKeystrokes;
    for (const auto& key : gFigureOrder) {
        const Figure& f = gFigures[key];
        if (f.group != group) {
            group = f.group;
            out << group << ":\n";
        }
        const double med = median(f.ours);
        const double slow = slowest(f.ours);
        out << "  " << f.what << ": " << fixed(med, 2) << " (" << fixed(slow, 1) << ")";
        if (!f.bare.empty())
            out << "; bare " << fixed(median(f.bare), 2) << " (" << fixed(slowest(f.bare), 1) << ")";
        out << "; rows " << f.rows;
        if (!f.rowsCheck.empty())
            out << " / " << f.bareRows << ", " << f.rowsCheck;
        if (f.goalMs > 0)
            out << goalBelow(med, f.goalMs, "ms");
        if (f.slowestGoalMs > 0)
            out << " slowest" << goalBelow(slow, f.slowestGoalMs, "ms");
        out << "\n";
        if (f.group == "orders search keystroke")
            allKeystrokes.insert(allKeystrokes.end(), f.ours.begin(), f.ours.end());
    }
    if (!allKeystrokes.empty())
        out << "orders search keystroke, every text: " << fixed(median(allKeystrokes), 2) << " ("
            << fixed(slowest(allKeystrokes), 1) << ")" << goalBelow(median(allKeystrokes), kKeystrokeGoalMs, "ms")
            << " slowest" << goalBelow(slowest(allKeystrokes), kKeystrokeSlowestGoalMs, "ms") << "\n";
    out << "(goals hold at 1,000,000 orders)\n";
    out.flush();
    // The shop closes before the run's scratch folder goes.
    if (gBare)
        sqlite3_close(gBare);
    // Cleared so that nothing later takes the closed connection for an open one.
    gBare = nullptr;
    // This reference to the database is dropped first, so that it does not keep the database alive
    // once the container is disposed of. The container itself goes last, while the paths still
    // exist.
    gDatabase.reset();
    if (gContainer)
        gContainer->dispose();
    gContainer.reset();
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any widget is made, and the list views are widgets, so a plain
    // QGuiApplication would not do.
    QApplication app(argc, argv);
    // Set before prepare runs, so that the opening, the typed phone numbers and the searches all
    // work under the same country.
    vp::shell::setCurrentCountry(vp::shell::findCountry(std::string("NG")));
    // The two folder strings are still empty at this point. prepare and printSummary are handed
    // over as functions, because the first needs the scratch folders to be known and the second
    // needs the finished figures.
    return runBenchmarksInScratch(argc, argv, gScratchRoot, gSqliteTemp, prepare, printSummary);
}
