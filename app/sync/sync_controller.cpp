/*
 * Decides when this device syncs and keeps sync runs, consistency checks and shop changes from
 * overlapping. Timers, table changes and the comeBack hook all lead to syncNow, which runs one job
 * at a time. Creating, joining and leaving a shop pass through a queue of their own; each takes
 * shopChangeLock_, stops the automatic triggers and waits for the running job before it touches
 * the shop identity. The steps are chained futures on the UI thread, so the members need no mutex,
 * but their values can change between one step and the next and are checked again where that
 * matters.
 */
#include "sync/sync_controller.h"

#include "sync/promise_steps.h"

#include "backoffice/backups.h"
#include "backoffice/device_id.h"
#include "database/app_database.h"
#include "database/database_providers.h"
#include "platform/platform_services.h"
#include "shell/error_hooks.h"
#include "shell/formatters.h"
#include "shell/problem_log.h"
#include "shell/shop_setup.h"
#include "shell/settings_providers.h"

#include <QPointer>
#include <QTimeZone>
#include <QTimer>

namespace vp::sync {

namespace {

// Calls fn with the finished future while the controller still exists. Database and network
// futures finish on the UI thread, so fn runs there too.
template <class T, class F>
void whenDone(QFuture<T> f, SyncController* controller, F fn)
{
    // The continuation takes the future itself, not its value, so it also runs when the operation
    // failed and fn can read the failure. An exception that leaves fn would end up in the future
    // dropped here, so callbacks pass their failures to a promise instead.
    f.then([self = QPointer<SyncController>(controller), fn = std::move(fn)](QFuture<T> done) mutable {
        if (self)
            fn(done);
    });
}

QFuture<void> finishedFuture()
{
    QPromise<void> p;
    p.start();
    p.finish();
    return p.future();
}

// The failure a finished future holds, or none.
template <class T>
std::exception_ptr failureOf(QFuture<T>& done)
{
    // The future has already finished, so this does not block; it only rethrows a stored
    // exception.
    try {
        done.waitForFinished();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Local time of a moment, to the second: what sync_last_ok keeps.
QDateTime localSecond(std::int64_t ms)
{
    // The doubled remainder rounds down for negative times too: 1999 becomes 1000, and -1 becomes
    // -1000 instead of 0. The status then shows the same second that is read back from the setting
    // after a restart.
    return QDateTime::fromMSecsSinceEpoch(ms - ((ms % 1000) + 1000) % 1000, QTimeZone::systemTimeZone());
}

std::string settingOr(const db::SettingsMap& map, const std::string& key)
{
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

} // namespace

std::string phaseName(SyncPhase phase)
{
    switch (phase) {
    case SyncPhase::off:
        return "off";
    case SyncPhase::idle:
        return "idle";
    case SyncPhase::syncing:
        return "syncing";
    case SyncPhase::error:
        return "error";
    }
    return "off";
}

std::string toString(SyncPhase phase) { return "SyncPhase." + phaseName(phase); }

const std::vector<std::string>& SyncController::watchedTables()
{
    // A write to a table that is not listed here starts no debounce; its change waits for another
    // trigger.
    static const std::vector<std::string> tables{"customers", "services", "garment_types", "prices", "orders",
                                                 "order_items", "payments", "users", "activity_log", "settings"};
    return tables;
}

// One queued change of the shop identity. The promise belongs to the caller of enqueueShopChange
// and finishes even when the change is dropped without having run.
struct SyncController::ShopChange {
    bool automatic = false;
    std::function<QFuture<void>()> run;
    std::shared_ptr<QPromise<void>> promise;
};

SyncController::SyncController(SyncControllerSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup))
{
    if (!setup_.makeTimer)
        setup_.makeTimer = qtSyncTimers();
    // Each timer has one task: the regular sync, the pause after a table change, and the next
    // attempt at an automatic creation.
    periodic_ = setup_.makeTimer();
    debounce_ = setup_.makeTimer();
    retry_ = setup_.makeTimer();
}

SyncController::~SyncController()
{
    // The timer and listener callbacks hold a bare pointer to this controller, so they have to go
    // before it does.
    stopAutoSync();
}

SyncEngine SyncController::engine() const
{
    // Built anew for each operation. The SyncClient constructor throws for an address it does not
    // accept, which is why the steps that start a job call this inside a try block.
    return SyncEngine(*setup_.database, SyncClient(setup_.baseUrl, setup_.timeouts));
}

void SyncController::setStatus(SyncStatus status)
{
    // An unchanged status emits nothing, so listeners hear real changes only.
    if (status == status_)
        return;
    status_ = std::move(status);
    emit statusChanged(status_);
}

void SyncController::start()
{
    // Deferred to the event loop so that whoever creates the controller has it in hand before the
    // first status signal. Nobody waits for the resume, so its failure can only be logged.
    QTimer::singleShot(0, this, [this] {
        whenDone(resumeSync(), this, [](QFuture<void>& done) {
            if (auto failure = failureOf(done))
                shell::writeLog("sync", failure);
        });
    });
}

bool SyncController::autoSyncRunning() const { return periodic_->isPending(); }
bool SyncController::retryPending() const { return retry_->isPending(); }
bool SyncController::debouncePending() const { return debounce_->isPending(); }

// ---- Resume and the automatic creation ----

QFuture<void> SyncController::resumeSync()
{
    // A shop change decides the state itself; the resume would only get in its way.
    if (shopChangeRunning_ || !shopChanges_.empty())
        return finishedFuture();
    auto promise = startedPromise<void>();
    whenDone(checkServerMoved(engine(), setup_.olderUrl), this,
             [this, promise](QFuture<std::optional<std::string>>& moved) {
                 if (auto failure = failureOf(moved))
                     return failPromise(promise, failure);
                 // When a move is reported the resume ends here: no credentials are read, no shop
                 // is created and no automatic sync starts.
                 if (moved.result()) {
                     setStatus(SyncStatus{});
                     promise->finish();
                     return;
                 }
                 whenDone(engine().loadCredentials(), this,
                          [this, promise](QFuture<std::optional<SyncCredentials>>& loaded) {
                              if (auto failure = failureOf(loaded))
                                  return failPromise(promise, failure);
                              // Two asynchronous steps have passed since the first check, and a
                              // shop change may have been requested meanwhile. It then decides the
                              // state, and the credentials just loaded may be out of date.
                              if (shopChangeRunning_ || !shopChanges_.empty()) {
                                  promise->finish();
                                  return;
                              }
                              const auto credentials = loaded.result();
                              if (!credentials) {
                                  whenDone(autoStartSync(), this, [promise](QFuture<void>& started) {
                                      if (auto failure = failureOf(started))
                                          return failPromise(promise, failure);
                                      promise->finish();
                                  });
                                  return;
                              }
                              std::string ownId;
                              try {
                                  ownId = setup_.deviceId();
                              } catch (...) {
                                  return failPromise(promise, std::current_exception());
                              }
                              if (credentials->device == ownId) {
                                  // The phase must leave off before syncNow, which does nothing
                                  // while sync is off. The resume does not wait for that first
                                  // sync; its outcome shows in the status.
                                  setStatus(SyncStatus{SyncPhase::idle, lastOkFromSettings(), std::nullopt});
                                  startAutoSync();
                                  syncNow();
                                  promise->finish();
                                  return;
                              }
                              // The database came from another PC: its identity is not ours.
                              whenDone(leaveShop(engine(), LeaveOptions{.notifyServer = false}), this,
                                       [this, promise](QFuture<void>& left) {
                                           if (auto failure = failureOf(left))
                                               return failPromise(promise, failure);
                                           setStatus(SyncStatus{SyncPhase::off, std::nullopt, kJoinAgainMessage});
                                           promise->finish();
                                       });
                          });
             });
    return promise->future();
}

QFuture<void> SyncController::autoStartSync()
{
    if (!setup_.autoCreateShop)
        return finishedFuture();
    // Queued as automatic, so a person's choice can displace it while it waits and it is never the
    // reason for a busy message.
    return enqueueShopChange(true, [this] { return turnOnFrame(true); });
}

// ---- Automatic sync ----

void SyncController::startAutoSync()
{
    // Stopping first makes a second call harmless: the old listener is dropped before a new one is
    // registered, so one table change is not reported twice.
    stopAutoSync();
    periodic_->start(kPeriodicSyncMs, true, [this] { syncNow(); });
    if (setup_.comeBack)
        comeBack_ = setup_.comeBack([this] { syncNow(); });
    // The subscription is tied to this object, so stopAutoSync ends it by destroying the object
    // while the controller lives on.
    tableChangeContext_ = std::make_unique<QObject>();
    setup_.database->db().listen(tableChangeContext_.get(), watchedTables(), [this](const sql::TableSet&) {
        debounce_->start(kChangeDebounceMs, false, [this] { onDebounceFired(); });
    });
}

// Removes the triggers only. A job already running goes on, which is why the shop changes call
// waitUntilIdle afterwards.
void SyncController::stopAutoSync()
{
    retry_->cancel();
    periodic_->cancel();
    debounce_->cancel();
    comeBack_.reset();
    tableChangeContext_.reset();
}

void SyncController::onDebounceFired()
{
    // Sync itself writes to watched tables: pulled rows, and sync_last_ok in settings after each
    // success. Counting first lets those writes pass; syncing straight away would let each success
    // set off the next run.
    whenDone(countPendingChanges(engine()), this, [this](QFuture<std::int64_t>& counted) {
        if (auto failure = failureOf(counted)) {
            shell::writeLog("sync", failure, shell::captureStackTrace());
            return;
        }
        if (counted.result() > 0)
            syncNow();
    });
}

// ---- Jobs ----

QFuture<void> SyncController::syncNow()
{
    // The finished future returned here means only that there is nothing to wait for, not that a
    // sync took place.
    if (status_.phase == SyncPhase::off || shopChangeLock_)
        return finishedFuture();
    if (busy_) {
        // Requests during a run share its future and set one flag, so five of them lead to one
        // further run, not five. The future finishes after that further run, and so covers changes
        // made while the first was under way.
        again_ = true;
        return done_->future();
    }
    // The job is marked as taken before setStatus emits, because a listener may call syncNow again
    // from the signal. The future is kept in a local since runOnce can fail at once, and finishJob
    // then clears done_.
    busy_ = true;
    done_ = startedPromise<void>();
    auto future = done_->future();
    setStatus(SyncStatus{SyncPhase::syncing, status_.lastOk, std::nullopt});
    runOnce();
    return future;
}

void SyncController::runOnce()
{
    // Cleared at the start so that only requests made during this run ask for another.
    again_ = false;
    QFuture<SyncRunResult> run;
    try {
        run = runSyncOnce(engine());
    } catch (...) {
        onRunFailed(std::current_exception());
        return;
    }
    whenDone(run, this, [this](QFuture<SyncRunResult>& done) {
        if (auto failure = failureOf(done))
            return onRunFailed(failure);
        // The job stays busy and keeps its promise for the repeat; success is recorded only after
        // a run during which no new request came.
        if (again_)
            return runOnce();
        recordSuccess();
    });
}

void SyncController::recordSuccess()
{
    const QDateTime now = localSecond(setup_.clock->nowMs());
    const std::string text = now.toString(Qt::ISODate).toStdString();
    // Copied so the database closure needs nothing from the controller. The success time and the
    // order number are written together in one database call.
    const bool raise = raiseOrderNumberPending_;
    auto eng = engine();
    whenDone(setup_.database->run([text, raise](sql::Connection& c) {
                 db::writeSetting(c, "sync_last_ok", text);
                 // A replacing join marks the device until its first good pull; the mark
                 // outlives a restart of the program, the flag in memory does not.
                 if (raise || db::readSetting(c, shell::kJoiningShopSetting).value_or("") == "true")
                     raiseNextOrderNumber(c);
             }),
             this, [this, now, raise](QFuture<void>& written) {
                 // If the result cannot be stored the run counts as failed, and
                 // raiseOrderNumberPending_ stays set for the next success.
                 if (auto failure = failureOf(written))
                     return onRunFailed(failure);
                 if (raise)
                     raiseOrderNumberPending_ = false;
                 // The status is set before the job's future finishes, because joinShop reads the
                 // phase as soon as that future is done.
                 setStatus(SyncStatus{SyncPhase::idle, now, std::nullopt});
                 finishJob();
                 // The first success of this controller starts one background check, after
                 // finishJob because the check waits for an idle controller. The flag stays set
                 // even if that check fails.
                 if (!repairStarted_) {
                     repairStarted_ = true;
                     startBackgroundRepair();
                 }
             });
}

// Rethrown to sort by type. A SyncError carries text meant for the user; anything else,
// SyncTimeoutError included, is logged with a stack trace and shown as a general message.
void SyncController::onRunFailed(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncError& e) {
        shell::writeLog("sync", std::to_string(e.status()) + " " + e.message());
        if (e.status() == 403) {
            // The shop removed this device: only a new code brings it back.
            stopAutoSync();
            raiseOrderNumberPending_ = false;
            auto db = setup_.database;
            // The job stays busy until the shop has been left, so no new run can start with
            // credentials that are about to go. finishJob is therefore called in the inner
            // callbacks, and this branch returns without it.
            whenDone(leaveShop(engine(), LeaveOptions{.notifyServer = false}), this, [this, db](QFuture<void>& left) {
                if (auto failure = failureOf(left)) {
                    setStatus(SyncStatus{SyncPhase::off, std::nullopt, kRemovedMessage});
                    return finishJob(failure);
                }
                // Stored so that the automatic creation, which reads this setting, does not give a
                // removed device a new shop at the next start.
                whenDone(db->run([](sql::Connection& c) { db::writeSetting(c, "sync_removed", "true"); }), this,
                         [this](QFuture<void>& written) {
                             setStatus(SyncStatus{SyncPhase::off, std::nullopt, kRemovedMessage});
                             finishJob(failureOf(written));
                         });
            });
            return;
        }
        setStatus(SyncStatus{SyncPhase::error, status_.lastOk, e.message()});
    } catch (...) {
        shell::writeLog("sync", error, shell::captureStackTrace());
        setStatus(SyncStatus{SyncPhase::error, status_.lastOk, shell::desktopWording(kUnexpectedSyncMessage)});
    }
    // The future finishes without a failure here: an ordinary failed run is reported through the
    // status, and callers who need to know must look at the phase.
    finishJob();
}

void SyncController::finishJob(std::exception_ptr failure)
{
    // A request that came during a failed run or a check is dropped: the next trigger syncs.
    again_ = false;
    busy_ = false;
    // The members are reset before the promise finishes, since a continuation may start the next
    // job at once. Finishing first would let the lines above wipe out that new job's state.
    auto done = std::exchange(done_, nullptr);
    if (!done)
        return;
    if (failure)
        done->setException(failure);
    done->finish();
}

QFuture<void> SyncController::waitUntilIdle()
{
    if (!busy_)
        return finishedFuture();
    auto promise = startedPromise<void>();
    // The step calls itself until no job runs. It holds only a weak pointer to itself, as a strong
    // one would form a cycle that is never freed; the pending callback holds the strong pointer
    // that keeps it alive between rounds.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, promise, weakStep = std::weak_ptr(step)] {
        auto again = weakStep.lock();
        if (!busy_) {
            promise->finish();
            return;
        }
        if (done_) {
            // The job's own failure is its caller's business; here only its end counts.
            whenDone(done_->future(), this, [again](QFuture<void>&) { (*again)(); });
        } else {
            QTimer::singleShot(50, this, [again] { (*again)(); });
        }
    };
    (*step)();
    return promise->future();
}

QFuture<std::optional<std::string>> SyncController::checkAndRepair()
{
    auto promise = startedPromise<std::optional<std::string>>();
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, promise, weakAttempt = std::weak_ptr(attempt)] {
        auto again = weakAttempt.lock();
        whenDone(waitUntilIdle(), this, [this, promise, again](QFuture<void>&) {
            // Another job may have started between the end of the last one and this call.
            if (busy_)
                return (*again)();
            // The check takes the same slot as a sync run, so the two cannot overlap. It leaves
            // the status alone, so the screens do not show it as syncing.
            busy_ = true;
            done_ = startedPromise<void>();
            QFuture<std::optional<std::string>> check;
            try {
                check = engine().checkConsistency();
            } catch (...) {
                finishJob();
                promise->setException(std::current_exception());
                promise->finish();
                return;
            }
            whenDone(check, this, [this, promise](QFuture<std::optional<std::string>>& done) {
                // The slot is freed before the result is delivered, so a caller who reacts to it
                // by syncing does not run into this job.
                finishJob();
                if (auto failure = failureOf(done)) {
                    promise->setException(failure);
                } else {
                    promise->addResult(done.result());
                }
                promise->finish();
            });
        });
    };
    (*attempt)();
    return promise->future();
}

void SyncController::startBackgroundRepair()
{
    whenDone(checkAndRepair(), this, [](QFuture<std::optional<std::string>>& done) {
        // Its result is not shown and a failure is left for the next check: sync itself goes on.
        (void)failureOf(done);
    });
}

// ---- What the screens read ----

std::optional<QDateTime> SyncController::lastOkFromSettings() const
{
    // No time is reported when the settings are not loaded yet, when nothing is stored, or when
    // the text is not a date. A missing time is thus never an error for the caller.
    if (!setup_.currentSettings)
        return std::nullopt;
    const auto map = setup_.currentSettings();
    if (!map)
        return std::nullopt;
    const std::string text = settingOr(*map, "sync_last_ok");
    if (text.empty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toLocalTime();
}

QFuture<DevicesResult> SyncController::loadDevices() const
{
    return sync::loadDevices(engine());
}

// ---- Shop changes, one at a time ----

QFuture<void> SyncController::enqueueShopChange(bool automatic, std::function<QFuture<void>()> op)
{
    // At most one change asked for by a person may be running or waiting; a second fails at once
    // with the busy message. A running automatic creation does not count as busy: it is left to
    // end, and the person's change follows it.
    if (!automatic) {
        const bool userChangeRunning = shopChangeRunning_ && !shopChangeRunningIsAutomatic_;
        bool userChangeQueued = false;
        for (const auto& c : shopChanges_)
            userChangeQueued = userChangeQueued || !c->automatic;
        if (userChangeRunning || userChangeQueued)
            return failedFuture(std::make_exception_ptr(SyncError(kShopChangeBusyMessage, 0)));
        // A person's choice wins over a creation the controller only planned.
        retry_->cancel();
        // Only automatic changes can be in the queue at this point. Their promises finish without
        // a failure, so resumeSync, which may be waiting for one, ends normally.
        for (auto& c : shopChanges_)
            c->promise->finish();
        shopChanges_.clear();
    }
    auto change = std::make_unique<ShopChange>();
    change->automatic = automatic;
    change->run = std::move(op);
    change->promise = startedPromise<void>();
    auto future = change->promise->future();
    // The future was taken before the move, because the change may run, and even end, inside the
    // next call.
    shopChanges_.push_back(std::move(change));
    runNextShopChange();
    return future;
}

void SyncController::runNextShopChange()
{
    if (shopChangeRunning_ || shopChanges_.empty())
        return;
    // Taken out of the queue before it runs, so that enqueueShopChange can clear the queue without
    // touching the change under way. The callback below keeps it alive until its end.
    std::shared_ptr<ShopChange> change(shopChanges_.front().release());
    shopChanges_.pop_front();
    shopChangeRunning_ = true;
    shopChangeRunningIsAutomatic_ = change->automatic;
    QFuture<void> run;
    try {
        run = change->run();
    } catch (...) {
        // A change that throws before returning a future is treated like one that failed later;
        // otherwise shopChangeRunning_ would stay set and the queue would stand still.
        run = failedFuture(std::current_exception());
    }
    whenDone(run, this, [this, change](QFuture<void>& done) {
        // The flags are cleared before the promise finishes, so a continuation may queue another
        // change at once. The lock is released here as well, whichever way the change ended.
        shopChangeRunning_ = false;
        shopChangeLock_ = false;
        if (auto failure = failureOf(done))
            change->promise->setException(failure);
        change->promise->finish();
        runNextShopChange();
    });
}

QFuture<void> SyncController::turnOnSync()
{
    return enqueueShopChange(false, [this] { return turnOnFrame(false); });
}

// Creates a shop for this device, either because a person asked or by itself. The automatic form
// checks first whether it is still wanted, and treats a SyncError as a reason to try later rather
// than as a failure.
QFuture<void> SyncController::turnOnFrame(bool automatic)
{
    auto promise = startedPromise<void>();
    auto db = setup_.database;
    // The automatic creation asks again when its turn comes: a join or a person may have given
    // this device its shop meanwhile, or the owner may have turned sync off.
    auto mayCreate = automatic ? db->run([](sql::Connection& c) {
        if (db::readSetting(c, "sync_off_by_owner").value_or("") == "true" ||
            db::readSetting(c, "sync_removed").value_or("") == "true" ||
            !db::readSetting(c, kSyncMovedFromKey).value_or("").empty())
            return false;
        return !loadCredentials(c).has_value();
    })
                               : QtFuture::makeReadyFuture(true);
    whenDone(mayCreate, this, [this, promise, db, automatic](QFuture<bool>& allowed) {
        if (auto failure = failureOf(allowed))
            return failPromise(promise, failure);
        if (!allowed.result()) {
            // Not being allowed is a normal end for the automatic creation: the promise finishes
            // without a failure, and the status and the triggers stay as they were.
            promise->finish();
            return;
        }
        // The order matters: the lock makes syncNow refuse new runs, then the triggers stop, and
        // only then is the wait for the running job sure to be the last one. Creating while a job
        // ran could change the credentials under it.
        shopChangeLock_ = true;
        stopAutoSync();
        whenDone(waitUntilIdle(), this, [this, promise, db, automatic](QFuture<void>&) {
            QFuture<SyncCredentials> creating;
            // A missing device id or a refused address becomes a failed future, so the callback
            // below handles it together with the server's errors.
            try {
                creating = createShop(engine(), setup_.deviceId());
            } catch (...) {
                creating = QtFuture::makeExceptionalFuture<SyncCredentials>(std::current_exception());
            }
            whenDone(creating, this, [this, promise, db, automatic](QFuture<SyncCredentials>& created) {
                if (auto failure = failureOf(created)) {
                    shopChangeLock_ = false;
                    if (automatic) {
                        try {
                            // A SyncError, such as no internet, plans another attempt and ends
                            // without a failure, since nobody is waiting for an answer. The later
                            // attempt goes through the queue again and repeats the checks above.
                            // Other errors fall through to the promise.
                            std::rethrow_exception(failure);
                        } catch (const SyncError&) {
                            // Every failed attempt sets a new retry: the stop above cancelled the old one.
                            if (!retry_->isPending())
                                retry_->start(kAutoStartRetryMs, false, [this] { autoStartSync(); });
                            promise->finish();
                            return;
                        } catch (...) {
                        }
                    }
                    return failPromise(promise, failure);
                }
                whenDone(db->run([](sql::Connection& c) {
                             db::writeSettings(c, {{"sync_off_by_owner", ""}, {"sync_removed", ""}});
                         }),
                         this, [this, promise](QFuture<void>& written) {
                             // The lock has to be released and the phase set to idle before
                             // syncNow below; with either left as it was, syncNow would return
                             // without syncing.
                             shopChangeLock_ = false;
                             if (auto failure = failureOf(written))
                                 return failPromise(promise, failure);
                             retry_->cancel();
                             setStatus(SyncStatus{SyncPhase::idle, std::nullopt, std::nullopt});
                             startAutoSync();
                             // An ordinary failure of this first sync does not undo or fail the
                             // creation. The shop exists, the error shows in the status, and the
                             // triggers just started will sync again.
                             whenDone(syncNow(), this, [promise](QFuture<void>& synced) {
                                 if (auto failure = failureOf(synced))
                                     return failPromise(promise, failure);
                                 promise->finish();
                             });
                         });
            });
        });
    });
    return promise->future();
}

// Moves this device into another device's shop with the typed code, in the same order as a
// creation: lock, stop, wait, join, clear the marks, first sync. Unlike a creation, it is reported
// as done only if that first sync succeeded.
QFuture<void> SyncController::joinShop(const std::string& code, bool keepOwnRecords)
{
    return enqueueShopChange(false, [this, code, keepOwnRecords] {
        auto promise = startedPromise<void>();
        auto db = setup_.database;
        shopChangeLock_ = true;
        stopAutoSync();
        whenDone(waitUntilIdle(), this, [this, promise, db, code, keepOwnRecords](QFuture<void>&) {
            JoinRequest request;
            request.typedCode = code;
            request.safetyCopy = setup_.safetyCopy;
            request.temporaryFolder = setup_.temporaryFolder;
            request.keepOwnRecords = keepOwnRecords;
            QFuture<SyncCredentials> joined;
            try {
                // Read inside the try block, as it may throw. The lock is released on each failing
                // path, since sync would otherwise stay refused until the change ended.
                request.deviceId = setup_.deviceId();
                joined = joinWithCode(engine(), std::move(request));
            } catch (...) {
                shopChangeLock_ = false;
                return failPromise(promise, std::current_exception());
            }
            whenDone(joined, this, [this, promise, db, keepOwnRecords](QFuture<SyncCredentials>& done) {
                if (auto failure = failureOf(done)) {
                    shopChangeLock_ = false;
                    return failPromise(promise, failure);
                }
                whenDone(db->run([](sql::Connection& c) {
                             db::writeSettings(c, {{"sync_off_by_owner", ""}, {"sync_removed", ""}});
                         }),
                         this, [this, promise, keepOwnRecords](QFuture<void>& written) {
                             shopChangeLock_ = false;
                             if (auto failure = failureOf(written))
                                 return failPromise(promise, failure);
                             // A device taking the shop's records may have had numbers in it
                             // before: it continues above the highest of its prefix.
                             raiseOrderNumberPending_ = !keepOwnRecords;
                             setStatus(SyncStatus{SyncPhase::idle, std::nullopt, std::nullopt});
                             startAutoSync();
                             // recordSuccess of this very run reads raiseOrderNumberPending_, so
                             // the flag must be set before this call. If the run fails, the flag
                             // stays set for a later one, and the device keeps its new identity
                             // while the automatic triggers go on.
                             whenDone(syncNow(), this, [this, promise](QFuture<void>& synced) {
                                 if (auto failure = failureOf(synced))
                                     return failPromise(promise, failure);
                                 // The device has the shop's identity but not yet its records:
                                 // the join is not done until its first pull is.
                                 if (status_.phase != SyncPhase::idle)
                                     return failPromise(promise, std::make_exception_ptr(SyncError(
                                                                     status_.message.value_or("Sync failed"), 0)));
                                 promise->finish();
                             });
                         });
            });
        });
        return promise->future();
    });
}

QFuture<void> SyncController::turnOffSync()
{
    return enqueueShopChange(false, [this] {
        auto promise = startedPromise<void>();
        auto db = setup_.database;
        shopChangeLock_ = true;
        stopAutoSync();
        whenDone(waitUntilIdle(), this, [this, promise, db](QFuture<void>&) {
            // Called with the default options, unlike the two places where the identity is foreign
            // or already removed and the server is not told.
            whenDone(leaveShop(engine()), this, [this, promise, db](QFuture<void>& left) {
                if (auto failure = failureOf(left)) {
                    shopChangeLock_ = false;
                    return failPromise(promise, failure);
                }
                whenDone(db->run([](sql::Connection& c) {
                             // The owner's choice is stored so that the automatic creation does
                             // not turn sync on again at the next start.
                             db::writeSettings(c, {{"sync_last_ok", ""}, {"sync_off_by_owner", "true"}});
                         }),
                         this, [this, promise](QFuture<void>& written) {
                             shopChangeLock_ = false;
                             raiseOrderNumberPending_ = false;
                             // Set before the write's result is looked at: the shop has been left
                             // by then, so sync is off even if the settings could not be written.
                             setStatus(SyncStatus{});
                             if (auto failure = failureOf(written))
                                 return failPromise(promise, failure);
                             promise->finish();
                         });
            });
        });
        return promise->future();
    });
}

// ---- The program's controller ----

const state::Provider<SyncControllerSetup> syncControllerSetupProvider([](state::Ref<SyncControllerSetup>& ref) {
    SyncControllerSetup setup;
    setup.database = ref.read(db::databaseProvider);
    setup.clock = ref.read(clockProvider);
    setup.makeTimer = qtSyncTimers();
    setup.baseUrl = defaultSyncBaseUrl();
    setup.olderUrl = olderSyncBaseUrl();
    state::Container& container = ref.container();
    // The id is read when a step asks for it, not here, so a failure surfaces in the try blocks of
    // those steps. The container is held by reference and has to outlive the controller.
    setup.deviceId = [&container] { return container.read(backoffice::deviceIdProvider); };
    const auto paths = ref.read(pathsProvider);
    setup.temporaryFolder = paths->temporaryFolder();
    setup.safetyCopy = [paths](sql::Connection& c) {
        return backoffice::backupBeforeJoin(c, paths->applicationSupportFolder(),
                                            backoffice::BackupPlace{paths->temporaryFolder(), QTimeZone::systemTimeZone()});
    };
    // Read anew on each call, so the controller sees the settings as they are then; none is
    // returned while they are still loading or have failed.
    setup.currentSettings = [&container]() -> std::optional<db::SettingsMap> {
        const auto& value = container.read(shell::settingsProvider);
        if (!value.hasValue())
            return std::nullopt;
        return value.value();
    };
    return setup;
});

const state::Provider<std::shared_ptr<SyncController>> syncControllerProvider([](auto& ref) {
    auto controller = std::make_shared<SyncController>(ref.read(syncControllerSetupProvider));
    // The callback holds the controller, so it lives at least until the provider is disposed of,
    // and its triggers are stopped then even if someone else still holds a pointer to it.
    ref.onDispose([controller] { controller->stopAutoSync(); });
    controller->start();
    return controller;
});

} // namespace vp::sync
