#pragma once

// The check of the kept stage counts (database/stage_counts.h) against the orders themselves:
// once per program run, started at the first sign-in, one bounded job at a time in the
// background. A difference is mended and written to the problem log.

#include "database/stage_counts.h"
#include "platform/sql/database.h"
#include "platform/state/container.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vp::shell {

// How far this program run's check has come.
struct StageCountCheckRun {
    bool started = false;
    bool finished = false;
    // The jobs it took, each at most one step of kStageScanRows row numbers.
    int steps = 0;
};

// One per container: sign-ins after the first, and after an auto-lock, find it started.
extern const state::Provider<std::shared_ptr<StageCountCheckRun>> stageCountCheckRunProvider;

// Runs the check's steps on `db` one job after another, each submitted when the one before has
// come back, so whatever was submitted meanwhile runs first. A difference found is written to
// the problem log under "stage counts"; `finished` then gets the last step. An error ends the
// check with one problem-log entry; a closed database ends it quietly.
void runStageCountCheck(std::weak_ptr<sql::Database> db, std::shared_ptr<StageCountCheckRun> run,
                        std::function<void(const db::StageCountCheckStep&)> finished = {},
                        std::int64_t rows = db::kStageScanRows);

// Starts this program run's check on the container's database unless it was started before.
// Returns whether it started it.
bool startStageCountCheck(state::Container& container);

} // namespace vp::shell
