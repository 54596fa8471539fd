/*
 * Runs the repair as a chain of jobs on the database's worker, each continuing on the
 * application's thread. readCandidates fills a queue, splitNext takes one id per job, and an empty
 * queue leads back to readCandidates, which ends the pass when it finds no new ids. A shared
 * RepairPass carries the queue, the skipped ids and the count from job to job, and its promise is
 * completed by finish or fail.
 */
#include "customers/merged_package_repair_job.h"

#include "customers/merged_package_repair.h"
#include "customers/merged_package_repair_reads.h"
#include "shell/error_hooks.h"

#include <QCoreApplication>
#include <QPromise>

#include <deque>
#include <exception>
#include <set>
#include <string>
#include <vector>

namespace vp::customers {

namespace {

// Kept alive by the continuations that hold it; the worker jobs get copies of what they need
// rather than the pass itself.
struct RepairPass {
    std::shared_ptr<db::AppDatabase> database;
    std::set<std::string> skipped;
    std::deque<std::string> toSplit;
    std::int64_t split = 0;
    QPromise<std::int64_t> promise;
};

using Pass = std::shared_ptr<RepairPass>;

void finish(const Pass& pass)
{
    pass->promise.addResult(pass->split);
    pass->promise.finish();
}

void fail(const Pass& pass, std::exception_ptr error)
{
    pass->promise.setException(error);
    pass->promise.finish();
}

void splitNext(Pass pass);

void readCandidates(Pass pass)
{
    if (pass->database->isClosed())
        return finish(pass);
    pass->database
        ->run([skipped = pass->skipped](sql::Connection& c) {
            std::vector<std::string> ids;
            for (auto& id : readMergedPackageCandidates(c))
                if (!skipped.count(id))
                    ids.push_back(std::move(id));
            return ids;
        })
        .then(QCoreApplication::instance(), [pass](QFuture<std::vector<std::string>> read) {
            std::vector<std::string> ids;
            try {
                // The continuation takes the future, not its value, so that a failed job still
                // gets here and result() rethrows its error; otherwise the promise would stay
                // unfinished.
                ids = read.result();
            } catch (...) {
                return fail(pass, std::current_exception());
            }
            if (ids.empty())
                return finish(pass);
            pass->toSplit.assign(ids.begin(), ids.end());
            splitNext(pass);
        });
}

void splitNext(Pass pass)
{
    if (pass->toSplit.empty())
        return readCandidates(pass);
    // Ids still queued are dropped, and the count so far becomes the result.
    if (pass->database->isClosed())
        return finish(pass);
    std::string id = std::move(pass->toSplit.front());
    pass->toSplit.pop_front();
    pass->database->run([id](sql::Connection& c) { return splitMergedPackage(c, id); })
        .then(QCoreApplication::instance(), [pass, id](QFuture<bool> done) {
            bool splitOrGone = false;
            try {
                splitOrGone = done.result();
            } catch (...) {
                return fail(pass, std::current_exception());
            }
            if (splitOrGone)
                ++pass->split;
            else
                pass->skipped.insert(id);
            splitNext(pass);
        });
}

} // namespace

QFuture<std::int64_t> runMergedPackageRepair(std::shared_ptr<db::AppDatabase> database)
{
    auto pass = std::make_shared<RepairPass>();
    pass->database = std::move(database);
    pass->promise.start();
    QFuture<std::int64_t> future = pass->promise.future();
    // With the database already closed this finishes the pass at once, with 0.
    readCandidates(pass);
    return future;
}

void startMergedPackageRepair(std::shared_ptr<db::AppDatabase> database)
{
    runMergedPackageRepair(std::move(database)).then(QCoreApplication::instance(), [](QFuture<std::int64_t> done) {
        try {
            // The future has finished by now, so this does not block; it rethrows the stored
            // error.
            done.waitForFinished();
        } catch (...) {
            shell::reportPlatformError(std::current_exception(), std::nullopt);
        }
    });
}

} // namespace vp::customers
