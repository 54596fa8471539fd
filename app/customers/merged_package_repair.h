#pragma once

// Versions before 1.5 sold a new package to a customer who still had pieces left on an older one
// by merging the two: the older package was closed, the new one named it in `replaces_id`,
// carried its leftover pieces, pickups and deliveries, and the lines that used any of them drew
// on the new one. This splits such a pair back into two packages, each with its own lines.

#include "platform/sql/connection.h"

#include <cstdint>
#include <string>

namespace vp::customers {

// Splits one merged package in a transaction of its own (BEGIN IMMEDIATE, or a savepoint inside
// the caller's), every read inside it, so that a change since the candidates were read is seen:
// - true when it split the package, and when there is nothing left to split (the package is
//   gone, closed or names no older package any more);
// - false, writing nothing, when the older package is missing or removed, or when a line the
//   split would add already exists (another device's split still arriving in parts).
// Times come from the connection's clock. An error rolls the split back and reaches the caller.
bool splitMergedPackage(sql::Connection& c, const std::string& candidateId);

// One pass over every merged package, oldest start first: splits each in its own transaction,
// then reads the candidates again, so a chain of merges comes apart in one pass. A candidate
// whose split returned false waits for the next pass. Returns the number of splits that returned
// true; an error ends the pass after rolling back the split it happened in.
std::int64_t repairMergedPackages(sql::Connection& c);

} // namespace vp::customers
