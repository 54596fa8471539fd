/*
 * Chains the asynchronous steps of a sync run, of the server-move check and of the device list.
 * Each function creates a promise, hands its future back at once and finishes the promise from the
 * innermost step, so every branch that ends early has to add its result and finish as well.
 * Credentials are loaded first where a chain needs them, and what happens without them differs: a
 * run fails, the other two give an empty answer. The steps capture copies of what they use,
 * because the calling function has returned by the time they run.
 */
#include "sync/sync_run.h"

#include "customers/merged_package_repair.h"
#include "database/app_database.h"
#include "database/settings_store.h"
#include "sync/promise_steps.h"
#include "sync/shop_membership.h"

#include <QPromise>

#include <cmath>
#include <memory>

namespace vp::sync {


QString olderSyncBaseUrl() { return QStringLiteral(VOSTRAPINE_SYNC_OLDER_URL); }

// Takes off one slash at most: "a/" gives "a", "a//" gives "a/", and empty text stays empty.
std::string stripTrailingSlash(std::string text)
{
    if (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

QString stripTrailingSlash(QString text)
{
    if (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

// The order is push, pull, repair, push. When the pull applies 12 rows and the repair splits 2
// packages, all four steps run; when it applies 0, the run ends after the pull without starting a
// repair.
QFuture<SyncRunResult> runSyncOnce(const SyncEngine& engine)
{
    auto promise = startedPromise<SyncRunResult>();
    // A plain pointer that owns nothing: the database has to outlive the whole chain.
    auto db = &engine.database();
    // The engine is copied into each step: it shares its state, so the caller may drop its own.
    auto eng = std::make_shared<SyncEngine>(engine);
    after(eng->loadCredentials(), promise, [promise, db, eng](std::optional<SyncCredentials> credentials) {
        if (!credentials)
            throw SyncError(kSyncOffMessage, 0);
        // One copy serves both pushes and the pull, so a run keeps the same credentials even if
        // the stored ones change meanwhile.
        const SyncCredentials creds = *credentials;
        after(eng->pushChanges(creds), promise, [promise, db, eng, creds](int) {
            after(eng->pullChanges(creds), promise, [promise, db, eng, creds](int applied) {
                if (applied <= 0) {
                    promise->addResult(SyncRunResult{});
                    promise->finish();
                    return;
                }
                after(db->run([](sql::Connection& c) { return customers::repairMergedPackages(c); }), promise,
                      [promise, eng, creds](std::int64_t splits) {
                          if (splits <= 0) {
                              promise->addResult(SyncRunResult{});
                              promise->finish();
                              return;
                          }
                          // The split packages are new rows the other devices need.
                          after(eng->pushChanges(creds), promise, [promise](int) {
                              promise->addResult(SyncRunResult{});
                              promise->finish();
                          });
                      });
            });
        });
    });
    return promise->future();
}

// Take base "A". Stored "B" means moved, and "B" is returned. Stored "A/" means not moved, and "A"
// is written back. Stored "A" writes nothing. With nothing stored, the older address decides in
// its place.
QFuture<std::optional<std::string>> checkServerMoved(const SyncEngine& engine, const QString& olderUrl)
{
    auto promise = startedPromise<std::optional<std::string>>();
    const std::string base = stripTrailingSlash(engine.client().baseUrl().toStdString());
    const std::string older = olderUrl.toStdString();
    auto db = &engine.database();
    auto eng = std::make_shared<SyncEngine>(engine);
    // Holds the engine copy, so handing this on from step to step keeps the engine alive until the
    // shop is left.
    const auto leave = [eng] { return leaveShop(*eng, LeaveOptions{.notifyServer = false}); };
    after(engine.loadCredentials(), promise,
          [promise, db, base, older, leave](std::optional<SyncCredentials> credentials) {
              if (!credentials) {
                  promise->addResult(std::nullopt);
                  promise->finish();
                  return;
              }
              // A setting that was never written and one stored empty are treated alike from here
              // on.
              after(db->run([](sql::Connection& c) { return db::readSetting(c, kSyncServerKey).value_or(""); }),
                    promise, [promise, db, base, older, leave](std::string stored) {
                        const std::string server = stripTrailingSlash(stored.empty() ? older : stored);
                        if (server != base) {
                            // The old address is written only once leaving is done, so the setting
                            // does not announce a move that was not carried out.
                            after(leave(), promise, [promise, db, server] {
                                after(db->run([server](sql::Connection& c) {
                                          db::writeSetting(c, kSyncMovedFromKey, server);
                                      }),
                                      promise, [promise, server] {
                                          promise->addResult(server);
                                          promise->finish();
                                      });
                            });
                            return;
                        }
                        // Compares the raw stored text, not the stripped one, so a trailing slash
                        // or an empty setting falls through to the write below. Later checks then
                        // stop here.
                        if (stored == server) {
                            promise->addResult(std::nullopt);
                            promise->finish();
                            return;
                        }
                        after(db->run([server](sql::Connection& c) { db::writeSetting(c, kSyncServerKey, server); }),
                              promise, [promise] {
                                  promise->addResult(std::nullopt);
                                  promise->finish();
                              });
                    });
          });
    return promise->future();
}

std::vector<SyncDevice> devicesFromReply(const Json& reply)
{
    std::vector<SyncDevice> out;
    // A reply of another shape gives an empty list, not an error, so callers cannot tell it from a
    // shop without devices.
    if (!reply.is_object() || !reply.contains("devices") || !reply["devices"].is_array())
        return out;
    for (const auto& entry : reply["devices"]) {
        if (!entry.is_object() || !entry.contains("device") || !entry["device"].is_string())
            continue;
        SyncDevice d;
        d.device = entry["device"].get<std::string>();
        if (entry.contains("name") && entry["name"].is_string())
            d.name = entry["name"].get<std::string>();
        if (entry.contains("idx") && entry["idx"].is_number()) {
            const double idx = entry["idx"].get<double>();
            // The range is tested before the cast because converting a double that does not fit an
            // int is undefined. Fractions are cut off, so 2.7 gives 2, while -1 or 2000000 leaves
            // the default 0.
            if (std::isfinite(idx) && idx >= 0 && idx <= 1'000'000)
                d.idx = static_cast<int>(idx);
        }
        if (entry.contains("last_seen") && entry["last_seen"].is_string())
            d.last_seen = entry["last_seen"].get<std::string>();
        out.push_back(std::move(d));
    }
    return out;
}

QFuture<std::vector<SyncDevice>> listDevices(const SyncEngine& engine, const SyncCredentials& credentials)
{
    auto promise = startedPromise<std::vector<SyncDevice>>();
    after(engine.client().callSyncApi("GET", "devices", credentials), promise, [promise](Json reply) {
        promise->addResult(devicesFromReply(reply));
        promise->finish();
    });
    return promise->future();
}

QFuture<DevicesResult> loadDevices(const SyncEngine& engine)
{
    auto promise = startedPromise<DevicesResult>();
    auto eng = std::make_shared<SyncEngine>(engine);
    after(eng->loadCredentials(), promise, [promise, eng](std::optional<SyncCredentials> credentials) {
        if (!credentials) {
            promise->addResult(DevicesResult{});
            promise->finish();
            return;
        }
        // Copied out so the last step can pair this device's id with the list without holding on
        // to the secrets.
        const std::string own = credentials->device;
        after(listDevices(*eng, *credentials), promise, [promise, own](std::vector<SyncDevice> devices) {
            promise->addResult(DevicesResult{own, std::move(devices)});
            promise->finish();
        });
    });
    return promise->future();
}

QFuture<std::int64_t> countPendingChanges(const SyncEngine& engine)
{
    // COUNT(*) returns one row even for an empty table, so at(0) finds a row and the answer is 0.
    return engine.database().run(
        [](sql::Connection& c) { return c.query("SELECT COUNT(*) AS n FROM sync_outbox").at(0).integer(0); });
}

} // namespace vp::sync
