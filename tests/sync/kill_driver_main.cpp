// A device that edits and syncs until it is killed: by its parent at any moment, or by itself
// at chosen points (just before a push's result is recorded, in the middle of an apply, just
// after an apply's commit). Each edit it has committed is printed as "made <table> <id>", so
// the parent can check that nothing was lost.
//
// Arguments: data folder, server address, shop, secret, device id, device secret, random seed,
// edits.

#include "database/app_database.h"
#include "database/ids.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "platform/paths.h"
#include "platform/record_envelope.h"
#include "sync/sync_engine.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace {

using namespace vp;

template <class T>
T wait(QFuture<T> f)
{
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return f.result();
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 9)
        return 2;
    const std::string folder = argv[1];
    const QString url = QString::fromLocal8Bit(argv[2]);
    sync::SyncCredentials creds;
    creds.shop = argv[3];
    creds.secret = argv[4];
    creds.device = argv[5];
    creds.deviceSecret = argv[6];
    creds.key = std::string(32, '\x5a');
    std::mt19937 rng(static_cast<unsigned>(std::stoul(argv[7])));
    const int edits = std::stoi(argv[8]);
    const auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };

    std::filesystem::create_directories(folder + "/tmp");
    const FixedPaths paths(folder, folder + "/tmp");
    db::AppDatabase database(paths);
    const unsigned hookSeed = rng();
    wait(database.run([creds, hookSeed](sql::Connection& c) {
        if (!db::readSetting(c, "sync_shop")) {
            c.execute("UPDATE sync_state SET enabled = 1 WHERE id = 1");
            db::writeSettings(c, {{"sync_shop", creds.shop},
                                  {"sync_secret", creds.secret},
                                  {"sync_key", crypto::encodeBase64UrlNoPad(creds.key)},
                                  {"sync_device", creds.device},
                                  {sync::kDeviceSecretKey, creds.deviceSecret}});
        }
        // Killed on the worker at chosen statements: before a push's result is recorded, or
        // anywhere inside a write.
        auto hookRng = std::make_shared<std::mt19937>(hookSeed);
        c.setStatementHook([hookRng](std::string_view sqlText) {
            const int roll = std::uniform_int_distribution<int>(0, 999)(*hookRng);
            if (sqlText.rfind("DELETE FROM sync_outbox WHERE id <=", 0) == 0 && roll < 150)
                std::raise(SIGKILL);
            if (roll < 3)
                std::raise(SIGKILL);
        });
        return 0;
    }));

    sync::SyncEngine engine(database, sync::SyncClient(url));
    for (int i = 0; i < edits; ++i) {
        const std::string id = db::newId();
        const int op = std::uniform_int_distribution<int>(0, 2)(rng);
        const std::int64_t at = 1'765'000'000 + i;
        const std::string made = wait(database.run([op, id, at](sql::Connection& c) -> std::string {
            return c.transaction([&]() -> std::string {
                const auto customers = c.query("SELECT id FROM customers ORDER BY id DESC LIMIT 5");
                if (op == 0 || customers.empty()) {
                    db::CustomersCompanion s;
                    s.id = id;
                    s.name = "Customer " + id;
                    s.phone = id.substr(id.size() - 12);
                    s.createdAt = sql::DateTime::fromSeconds(at);
                    s.updatedAt = sql::DateTime::fromSeconds(at);
                    c.insert(s);
                    return "customers " + id;
                }
                if (op == 1) {
                    auto o = db::OrdersCompanion::insert(id.substr(0, 8), customers[0].text(0), sql::DateTime::fromSeconds(at), 0, 0);
                    o.id = id;
                    o.updatedAt = sql::DateTime::fromSeconds(at);
                    o.paid = 500; // as the payment writers keep it
                    c.insert(o);
                    auto p = db::PaymentsCompanion::insert(id, "cash", 500);
                    p.id = "p" + id;
                    p.updatedAt = sql::DateTime::fromSeconds(at);
                    c.insert(p);
                    return "orders " + id;
                }
                // A changed phone: a conflict when another device changed it too. The value is
                // the id's random tail, so no two edits write the same phone.
                c.execute("UPDATE customers SET phone = ?, updated_at = ? WHERE id = ?",
                          {"9" + id.substr(id.size() - 12), at, customers[0].text(0)});
                return "customers " + customers[0].text(0);
            });
        }));
        say("made " + made);
        try {
            say("pushed " + std::to_string(wait(engine.pushChanges(creds))));
            say("pulled " + std::to_string(wait(engine.pullChanges(creds))));
            if (chance(10))
                std::raise(SIGKILL); // just after an apply's commit
        } catch (const sync::SyncError& e) {
            say("sync error " + std::to_string(e.status()));
        }
    }
    database.closeDatabase();
    return 0;
}
