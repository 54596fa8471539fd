/*
 * Pushes the outbox, pulls the server's rows and repairs differences that the server's counts
 * reveal. Push, pull and the consistency check are chains of steps joined by after(), which switch
 * between a job on the database and a call to the server and end by finishing one promise, whose
 * future the caller got at the start. Push and pull loop batch by batch inside a run object kept
 * alive by its own callbacks. Progress lives in the database, as outbox entries and a pull cursor,
 * so a run that stops midway keeps its completed batches.
 */
#include "sync/sync_engine.h"

#include "sync/promise_steps.h"

#include "database/app_database.h"
#include "sync/sync_consistency.h"
#include "sync/sync_outbox.h"

#include <QPromise>

namespace vp::sync {

// Runs and callbacks hold this by shared_ptr, so the client lives on after the engine is gone. The
// database is a plain pointer and gets no such protection.
struct SyncEngine::Shared {
    db::AppDatabase* database;
    SyncClient client;
};

namespace {

template <class R>
void finishWith(const std::shared_ptr<QPromise<R>>& promise, R value)
{
    // The result has to go in before finish(), because a finished promise takes no more results.
    promise->addResult(std::move(value));
    promise->finish();
}

// A push from batch to batch: read and seal (one job), send, commit (one job).
class PushRun : public std::enable_shared_from_this<PushRun> {
public:
    PushRun(std::shared_ptr<SyncEngine::Shared> shared, SyncCredentials credentials)
        : shared_(std::move(shared)), credentials_(std::move(credentials)), promise_(startedPromise<int>())
    {
    }
    QFuture<int> start()
    {
        nextBatch();
        return promise_->future();
    }

private:
    void nextBatch()
    {
        // The callback's copy of self is what keeps the run alive between steps, as the caller
        // holds just the future.
        auto self = shared_from_this();
        // The job gets its own copy of the credentials and so touches no member of the run from
        // the database worker.
        after(shared_->database->run([credentials = credentials_](sql::Connection& c) {
                  return readPushBatch(c, credentials);
              }),
              promise_, [self](PushBatch batch) { self->send(std::move(batch)); });
    }
    void send(PushBatch batch)
    {
        if (batch.empty()) {
            finishWith(promise_, total_);
            return;
        }
        auto self = shared_from_this();
        auto shared = std::make_shared<PushBatch>(std::move(batch));
        // A batch can hold outbox entries but no row to send. It still has to be committed, or the
        // next read would return the same entries and the loop would not end.
        if (shared->items.empty()) {
            commit(shared, Json::object());
            return;
        }
        Json body = Json::object();
        body["rows"] = shared->items;
        after(shared_->client.callSyncApi("POST", "push", credentials_, body), promise_,
              [self, shared](Json reply) { self->commit(shared, std::move(reply)); });
    }
    void commit(std::shared_ptr<PushBatch> batch, Json reply)
    {
        auto self = shared_from_this();
        // Reached only with a reply in hand, so a failed call leaves the entries in the outbox for
        // a later push.
        after(shared_->database->run([credentials = credentials_, batch, reply](sql::Connection& c) {
                  commitPushBatch(c, credentials, *batch, reply);
                  return static_cast<int>(batch->items.size());
              }),
              promise_, [self](int sent) {
                  // Counts rows, not outbox entries: three changes to one row in a batch add 1.
                  self->total_ += sent;
                  self->nextBatch();
              });
    }

    std::shared_ptr<SyncEngine::Shared> shared_;
    SyncCredentials credentials_;
    std::shared_ptr<QPromise<int>> promise_;
    int total_ = 0;
};

// A pull from batch to batch: read the cursor (one job), fetch, open and apply (one job).
class PullRun : public std::enable_shared_from_this<PullRun> {
public:
    PullRun(std::shared_ptr<SyncEngine::Shared> shared, SyncCredentials credentials, bool fullPull)
        : shared_(std::move(shared)), credentials_(std::move(credentials)), full_(fullPull),
          promise_(startedPromise<int>())
    {
    }
    QFuture<int> start()
    {
        nextBatch(true);
        return promise_->future();
    }

private:
    void nextBatch(bool first)
    {
        auto self = shared_from_this();
        // The cursor is read again for every batch instead of being carried along, so the loop
        // advances as far as the database has recorded.
        after(shared_->database->run([](sql::Connection& c) { return readPullCursor(c); }), promise_,
              [self, first](std::int64_t since) {
                  // Decided on the first batch alone, then kept for the whole run: a pull that
                  // starts at 0 stays full after its cursor has moved on.
                  if (first && since == 0)
                      self->full_ = true;
                  self->fetch(since);
              });
    }
    void fetch(std::int64_t since)
    {
        auto self = shared_from_this();
        after(shared_->client.callSyncApi("GET", "pull", credentials_, std::nullopt, std::nullopt,
                                          {{"since", std::to_string(since)}, {"limit", std::to_string(kSyncBatchRows)}}),
              promise_, [self, since](Json reply) { self->apply(since, std::move(reply)); });
    }
    void apply(std::int64_t since, Json reply)
    {
        auto self = shared_from_this();
        after(shared_->database->run([credentials = credentials_, reply = std::move(reply), since,
                                      full = full_](sql::Connection& c) {
                  return applyPulledBatch(c, credentials, reply, since, full);
              }),
              promise_, [self](PullStep step) {
                  self->total_ += step.applied;
                  // Either sign ends the loop: no more rows on the server, or a step that reports
                  // itself ended even though more is set.
                  if (step.more && !step.ended)
                      self->nextBatch(false);
                  else
                      finishWith(self->promise_, self->total_);
              });
    }

    std::shared_ptr<SyncEngine::Shared> shared_;
    SyncCredentials credentials_;
    bool full_;
    std::shared_ptr<QPromise<int>> promise_;
    int total_ = 0;
};

} // namespace

SyncEngine::SyncEngine(db::AppDatabase& database, SyncClient client)
    : shared_(std::make_shared<Shared>(Shared{&database, std::move(client)}))
{
}

const SyncClient& SyncEngine::client() const { return shared_->client; }

db::AppDatabase& SyncEngine::database() const { return *shared_->database; }

QFuture<std::optional<SyncCredentials>> SyncEngine::loadCredentials() const
{
    // The sync:: prefix is needed, since the plain name would find this member function instead of
    // the free one.
    return shared_->database->run([](sql::Connection& c) { return sync::loadCredentials(c); });
}

QFuture<int> SyncEngine::pushChanges(const SyncCredentials& credentials) const
{
    // The run must already belong to a shared_ptr when start() calls shared_from_this().
    return std::make_shared<PushRun>(shared_, credentials)->start();
}

QFuture<int> SyncEngine::pullChanges(const SyncCredentials& credentials, bool fullPull) const
{
    return std::make_shared<PullRun>(shared_, credentials, fullPull)->start();
}

QFuture<int> SyncEngine::applyPulledRows(std::vector<PulledRow> rows) const
{
    return shared_->database->run(
        [rows = std::move(rows)](sql::Connection& c) { return sync::applyPulledRows(c, rows); });
}

// Compares the server's counts with the local rows, then pulls and pushes just as needed. With 3
// missing and 0 requeued it does a full pull and no push; with 0 missing and 2 requeued it goes
// straight to the push.
QFuture<std::optional<std::string>> SyncEngine::checkConsistency() const
{
    using Result = std::optional<std::string>;
    auto promise = startedPromise<Result>();
    auto shared = shared_;
    // A copy of the engine shares the same state, so later steps can start a pull or push after
    // the original has gone.
    const SyncEngine self = *this;
    after(loadCredentials(), promise, [promise, shared, self](std::optional<SyncCredentials> credentials) {
        if (!credentials) {
            finishWith(promise, Result{});
            return;
        }
        after(shared->client.callSyncApi("GET", "counts", *credentials), promise,
              [promise, shared, self, credentials](Json reply) {
                  after(shared->database->run([reply](sql::Connection& c) { return compareAndRequeue(c, reply); }),
                        promise, [promise, self, credentials](ConsistencyRepair repair) {
                            // Held as a function because it runs either at once or after the pull;
                            // the two never overlap within a check.
                            auto push = [promise, self, credentials, repair] {
                                if (repair.requeued == 0) {
                                    finishWith(promise, repairText(repair));
                                    return;
                                }
                                after(self.pushChanges(*credentials), promise,
                                      [promise, repair](int) { finishWith(promise, repairText(repair)); });
                            };
                            if (repair.missing == 0) {
                                push();
                                return;
                            }
                            after(self.pullChanges(*credentials, true), promise, [push](int) { push(); });
                        });
              });
    });
    return promise->future();
}

} // namespace vp::sync
