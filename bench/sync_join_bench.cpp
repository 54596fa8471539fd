// A device joining a big shop: the real sync server holds a shop of 100,000 orders and 50,000
// customers; a device with records of its own joins it with a code, replacing its records (the
// safety copy and its read-back, the wipe and the switch, then the first pull of the whole
// shop). Measured: the join's wall time and the longest the UI thread went without running its
// event loop meanwhile; and queueing every row of the shop for upload.
//
// VP_SYNC_JOIN_BENCH_ORDERS sets the shop's size (customers are half the orders) for a quick
// look; the goals are for the full size.

#include "bench_shop.h"
#include "bench_support.h"
#include "backoffice/backups.h"
#include "database/app_database.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/sql/connection.h"
#include "sync/pairing_invite.h"
#include "sync/shop_membership.h"
#include "sync/sync_controller.h"
#include "sync/sync_engine.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimeZone>
#include <QTimer>

#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace vp::bench;
using namespace vp;

constexpr double kJoinGoalSeconds = 180;
constexpr double kStallGoalMs = 50;
constexpr double kRequeueGoalSeconds = 2;

int gOrders = 100'000;
std::string gRoot;
std::string gSqliteTemp;
QString gServerUrl;
std::unique_ptr<QProcess> gServer;
std::string gCode;
std::string gJoinerFolder;
std::string gSourceFolder;
std::map<std::string, double> gFigures;

// Orders "<prefix>-order-000000" … of the customers "<prefix>-customer-…", with capture off, in
// one transaction.
void fillShop(sqlite3* db, const std::string& prefix, int orders, std::int64_t now)
{
    auto exec = [db](const char* sql) { check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr)); };
    const int customers = std::max(1, orders / 2);
    exec("UPDATE sync_state SET enabled = 0");
    exec("BEGIN IMMEDIATE");
    SqlStatement customer(db, "INSERT INTO customers (id, created_at, updated_at, name, phone) VALUES (?, ?, ?, ?, ?)");
    for (int i = 0; i < customers; ++i)
        customer.text(1, prefix + numbered("-customer", i)).integer(2, now).integer(3, now)
            .text(4, "Customer " + std::to_string(i)).text(5, "0803" + std::to_string(1000000 + i)).run();
    SqlStatement order(db, "INSERT INTO orders (id, created_at, updated_at, number, customer_id, received_at, due_at, "
                           "subtotal, total, paid) VALUES (?, ?, ?, ?, ?, ?, ?, 3000, 3000, 0)");
    for (int i = 0; i < orders; ++i) {
        const std::int64_t at = now - orders + i;
        order.text(1, prefix + numbered("-order", i)).integer(2, at).integer(3, at)
            .text(4, numbered("", i + 1).substr(1)).text(5, prefix + numbered("-customer", i % customers))
            .integer(6, at).integer(7, at + 86'400).run();
    }
    exec("COMMIT");
    exec("ANALYZE");
}

void startServer()
{
    gServer = std::make_unique<QProcess>();
    gServer->setProgram(VP_SYNC_SERVER_PROGRAM);
    gServer->setArguments({"--db", QString::fromStdString(gRoot + "/server.sqlite"), "--port", "0"});
    gServer->setProcessChannelMode(QProcess::SeparateChannels);
    gServer->setStandardErrorFile(QString::fromStdString(gRoot + "/server.log"));
    gServer->start();
    if (!gServer->waitForStarted(10000))
        throw std::runtime_error("the sync server did not start");
    QElapsedTimer waited;
    waited.start();
    while (!gServer->canReadLine() && waited.elapsed() < 10000)
        gServer->waitForReadyRead(200);
    const QString line = QString::fromUtf8(gServer->readLine()).trimmed();
    if (!line.startsWith("listening on "))
        throw std::runtime_error("the sync server said: " + line.toStdString());
    gServerUrl = line.mid(QStringLiteral("listening on ").size());
}

// The shop on the server: a device fills its database, creates the shop (which queues every row)
// and pushes it all; then it leaves a code for the joiner.
void prepare()
{
    if (const QByteArray size = qgetenv("VP_SYNC_JOIN_BENCH_ORDERS"); !size.isEmpty())
        gOrders = std::max(2, size.toInt());
    startServer();
    const auto started = SteadyClock::now();
    const std::string sourceFile = newShopDatabase(gRoot, "source", gSqliteTemp);
    gSourceFolder = gRoot + "/source";
    {
        auto c = sql::Connection::open(sourceFile, systemClock());
        fillShop(c->handle(), "shop", gOrders, systemClock().nowMs() / 1000);
    }
    const FixedPaths sourcePaths(gSourceFolder, gSqliteTemp);
    db::AppDatabase source(sourcePaths);
    const sync::SyncEngine engine(source, sync::SyncClient(gServerUrl));
    awaitFuture(sync::createShop(engine, "bench-source"));
    const auto credentials = awaitFuture(engine.loadCredentials());
    const int pushed = awaitFuture(engine.pushChanges(*credentials));
    gFigures["server_fill_s"] = secondsSince(started);
    gFigures["rows_on_server"] = pushed;
    gCode = awaitFuture(sync::createPairingCode(engine));

    // The joiner has a shop's worth of its own: the copy and the wipe have work to do.
    const std::string joinerFile = newShopDatabase(gRoot, "joiner", gSqliteTemp);
    gJoinerFolder = gRoot + "/joiner";
    auto c = sql::Connection::open(joinerFile, systemClock());
    fillShop(c->handle(), "own", gOrders / 2, systemClock().nowMs() / 1000);
}

class IdleTimer final : public sync::SyncTimer {
public:
    void start(int, bool, std::function<void()>) override { pending_ = true; }
    void cancel() override { pending_ = false; }
    bool isPending() const override { return pending_; }

private:
    bool pending_ = false;
};

// The longest time between two turns of the event loop while it lives: a 2 ms timer notes each
// gap.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setInterval(2);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
            if (gap > kStallGoalMs)
                ++over_;
            longestMs_ = std::max(longestMs_, gap);
            last_ = now;
        });
        last_ = SteadyClock::now();
        timer_.start();
    }
    double longestMs() const { return longestMs_; }
    int stallsOverGoal() const { return over_; }

private:
    QTimer timer_;
    SteadyClock::time_point last_;
    int over_ = 0;
    double longestMs_ = 0;
};

void BM_ReplacingJoin(benchmark::State& state)
{
    for (auto _ : state) {
        const FixedPaths paths(gJoinerFolder, gSqliteTemp);
        auto database = std::make_shared<db::AppDatabase>(paths);
        sync::SyncControllerSetup s;
        s.database = database;
        s.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
        s.makeTimer = [] { return std::make_unique<IdleTimer>(); };
        s.baseUrl = gServerUrl;
        s.olderUrl = gServerUrl;
        s.deviceId = "bench-joiner";
        s.temporaryFolder = gSqliteTemp;
        const std::string support = gJoinerFolder;
        const std::string temporary = gSqliteTemp;
        s.safetyCopy = [support, temporary](sql::Connection& c) {
            return backoffice::backupBeforeJoin(c, support, backoffice::BackupPlace{temporary, QTimeZone::utc()});
        };
        s.comeBack = [](std::function<void()>) { return state::Subscription(); };
        s.currentSettings = [] { return std::optional<db::SettingsMap>(); };
        // Opened before the clock starts, as the program's database is.
        awaitFuture(database->run([](sql::Connection&) { return 0; }));
        sync::SyncController controller(s);

        const auto start = SteadyClock::now();
        double stall = 0;
        {
            StallMeter meter;
            awaitFuture(controller.joinShop(gCode));
            stall = meter.longestMs();
            gFigures["stalls_over_goal"] = meter.stallsOverGoal();
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        gFigures["join_s"] = seconds;
        gFigures["join_stall_ms"] = stall;
        gFigures["orders_after_join"] = static_cast<double>(awaitFuture(database->run([](sql::Connection& c) {
            return c.query("SELECT COUNT(*) FROM orders").at(0).integer(0);
        })));
        state.counters["longest_stall_ms"] = stall;

        // Queueing every row of what the device now holds.
        const auto queued = awaitFuture(database->run([](sql::Connection& c) {
            const auto begun = SteadyClock::now();
            const std::int64_t n = sync::requeueAllRows(c, c.clock().nowMs());
            return std::make_pair(n, secondsSince(begun));
        }));
        gFigures["requeued_rows"] = static_cast<double>(queued.first);
        gFigures["requeue_s"] = queued.second;
        state.counters["requeue_s"] = queued.second;
        awaitFuture(controller.waitUntilIdle());
        controller.stopAutoSync();
    }
}
BENCHMARK(BM_ReplacingJoin)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void printSummary(std::ostream& out)
{
    const auto figure = [](const char* key) { return gFigures.count(key) ? gFigures.at(key) : -1.0; };
    out << "\nA replacing join of a shop of " << gOrders << " orders and " << gOrders / 2 << " customers ("
        << static_cast<long long>(figure("rows_on_server")) << " rows on the server, put there in "
        << fixed(figure("server_fill_s"), 1) << " s):\n";
    out << "  join (code, safety copy and read-back, wipe, first pull): " << fixed(figure("join_s"), 2) << " s"
        << goalBelow(figure("join_s"), kJoinGoalSeconds, "s") << "\n";
    out << "  longest UI-thread stall during the join: " << fixed(figure("join_stall_ms"), 1) << " ms"
        << goalBelow(figure("join_stall_ms"), kStallGoalMs, "ms") << "; "
        << static_cast<long long>(figure("stalls_over_goal")) << " turns over " << limitText(kStallGoalMs) << " ms\n";
    out << "  orders on the device after the join: " << static_cast<long long>(figure("orders_after_join")) << "\n";
    out << "  requeueAllRows of " << static_cast<long long>(figure("requeued_rows")) << " rows: "
        << fixed(figure("requeue_s"), 3) << " s" << goalBelow(figure("requeue_s"), kRequeueGoalSeconds, "s") << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The server goes before the scratch folder that holds its database.
    const auto stopServer = [] {
        if (gServer) {
            gServer->terminate();
            gServer->waitForFinished(5000);
            gServer.reset();
        }
    };
    const int code = runBenchmarksInScratch(argc, argv, gRoot, gSqliteTemp, prepare, [&](std::ostream& out) {
        printSummary(out);
        stopServer();
    });
    stopServer();
    return code;
}
