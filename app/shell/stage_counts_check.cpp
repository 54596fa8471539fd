/*
 * Runs the stage count check as a chain of database jobs: each job's answer comes back on the
 * application object's thread, which submits the next job or ends the chain. The shared
 * StageCountCheckRun carries the progress from job to job, and its started flag turns later starts
 * away. The chain holds the database only weakly between jobs, so a check under way does not keep
 * it alive.
 */
#include "shell/stage_counts_check.h"

#include "database/database_providers.h"
#include "shell/error_hooks.h"
#include "shell/problem_log.h"

#include <QCoreApplication>
#include <QFuture>

#include <optional>
#include <string>

namespace vp::shell {

namespace {

// Joins the pairs in the order the container yields them: counts of 2 for "a" and 1 for "b" read
// "a 2, b 1". No pairs gives "none", so the log sentence has no gap.
std::string countsText(const db::StageCounts& counts)
{
    std::string out;
    for (const auto& [status, live] : counts)
        out += (out.empty() ? "" : ", ") + status + " " + std::to_string(live);
    return out.empty() ? "none" : out;
}

} // namespace

const state::Provider<std::shared_ptr<StageCountCheckRun>> stageCountCheckRunProvider(
    [](state::Ref<std::shared_ptr<StageCountCheckRun>>&) { return std::make_shared<StageCountCheckRun>(); });

void runStageCountCheck(std::weak_ptr<sql::Database> db, std::shared_ptr<StageCountCheckRun> run,
                        std::function<void(const db::StageCountCheckStep&)> finished, std::int64_t rows)
{
    // This lock lasts to the end of the call, so the database stays alive while the job is
    // submitted, although db itself is moved into the continuation.
    const auto database = db.lock();
    if (!database || database->isClosed())
        return;
    run->started = true;
    database->run([rows](sql::Connection& c) { return db::checkStageCountsStep(c, rows); })
        .then(QCoreApplication::instance(),
              [db = std::move(db), run, finished = std::move(finished), rows](QFuture<db::StageCountCheckStep> done) {
                  const auto database = db.lock();
                  if (!database || database->isClosed())
                      return;
                  std::optional<db::StageCountCheckStep> step;
                  // result() rethrows what the job threw; runGuarded then answers false and the
                  // chain stops with run->finished still false.
                  if (!runGuarded([&] { step = done.result(); }))
                      return;
                  ++run->steps;
                  if (!step->finished) {
                      runStageCountCheck(db, run, finished, rows);
                      return;
                  }
                  run->finished = true;
                  if (step->wrongKept)
                      writeLog("stage counts", "The orders' counts by stage had gone wrong and were counted again: kept " +
                                                   countsText(*step->wrongKept) + "; counted " +
                                                   countsText(step->counted.value_or(db::StageCounts{})));
                  if (finished)
                      finished(*step);
              });
}

bool startStageCountCheck(state::Container& container)
{
    auto run = container.read(stageCountCheckRunProvider);
    if (run->started)
        return false;
    // Shares ownership with the AppDatabase but points at the Database inside it, so the weak
    // pointer made from it expires when the AppDatabase's last owner lets go.
    const auto app = container.read(db::databaseProvider);
    // The database object lives in the AppDatabase the container holds; the check holds neither.
    std::shared_ptr<sql::Database> database(app, &app->db());
    runStageCountCheck(database, run);
    return true;
}

} // namespace vp::shell
