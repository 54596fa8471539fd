#pragma once

// The number of live orders at each status, kept on the program's connection from the writes
// themselves, so the stage chips do not count every order after every save.
//
// The tallies live in temporary tables of the connection, kept by temporary triggers on
// orders: neither is part of the file (its indexes and triggers stay as they are), and both are
// written in the writer's transaction, so a rolled-back write takes its adjustment with it.
//
// A tally is built by scanning the orders in steps of row numbers; it covers the orders up to
// the row number it has reached, and the triggers adjust it only for those. A write between two
// steps therefore lands either in the tally (behind the scan) or in what the scan still reads,
// never in both and never in neither.
//
// Every writer of orders goes through INSERT (with or without ON CONFLICT DO UPDATE), UPDATE and
// DELETE, which the triggers see. An INSERT OR REPLACE would remove the row it replaces without
// a delete trigger (recursive triggers are off), so no writer of orders uses one; the check
// below would find and mend what it left.

#include "platform/sql/connection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vp::db {

using StageCounts = std::map<std::string, std::int64_t>;

// The row numbers one step of a scan reads at most: a few milliseconds on a shop's computer,
// so whatever the cashier does next waits for one step at most.
inline constexpr std::int64_t kStageScanRows = 8'192;

// The live collected orders the connection keeps at least, the most recently collected, so
// that the Collected chip does not read every order to find its newest.
inline constexpr std::int64_t kCollectionsKept = 1'000;

// The connection's tallies and their triggers, new and empty (the kept counts not filled).
// Runs at every opening; what an earlier opening of the same connection left is dropped.
void installStageCounts(sql::Connection& c);

// Whether the connection keeps the counts at all (the program's connection does; a connection
// opened straight on the file does not).
bool keepsStageCounts(sql::Connection& c);

// The kept counts: status → live orders, a status with none missing. None while they are not
// filled, when the connection keeps none, or when a tally has gone below zero (it is then
// emptied, to be filled again).
std::optional<StageCounts> keptStageCounts(sql::Connection& c);

// One step of filling the kept counts: at most `rows` row numbers more. Returns whether they
// are filled afterwards (at once when they already were, or when the connection keeps none).
bool fillStageCountsStep(sql::Connection& c, std::int64_t rows = kStageScanRows);

// Takes counts made by a full count in the same job as the kept counts, filled. Does nothing
// on a connection that keeps none.
void adoptStageCounts(sql::Connection& c, const StageCounts& counts);

// What one step of the check found.
struct StageCountCheckStep {
    bool finished = false;
    // Set when the check finished and the kept counts were not those of the orders; the kept
    // counts are then the counted ones.
    std::optional<StageCounts> wrongKept;
    std::optional<StageCounts> counted;
};

// The row numbers of the `limit` live orders with the status "collected" collected most
// recently, newest first, from a window the connection keeps of them: every such order
// collected after a floor (an order collected without a time is never in it). None unless the
// window is filled and holds at least `limit` orders; it is filled by the check below, after
// the counts, and it follows every write from then on.
std::optional<std::vector<std::int64_t>> lastCollectedRowids(sql::Connection& c, int limit);

// One step of checking the kept counts against the orders themselves: the kept counts are
// filled first, then the window of recent collections (a step of either is a step of the
// check), then every order is counted afresh in
// steps of at most `rows` row numbers into a tally of its own, which the triggers keep as they
// keep the counts. When the scan reaches the end the two are compared and, when they differ,
// the kept counts are replaced. Writes between the steps are taken in by both tallies, so they
// never make the check start over. On a connection that keeps no counts, finished at once.
StageCountCheckStep checkStageCountsStep(sql::Connection& c, std::int64_t rows = kStageScanRows);

} // namespace vp::db
