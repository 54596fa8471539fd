#pragma once

// The moves of one split worked out on plain data before anything is written: which of the
// merged package's lines go to the older package whole and which give it their first pieces.

#include "customers/merged_package_repair_reads.h"
#include "customers/package_contents.h"
#include "shell/tag_range.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vp::customers {

// One line of the merged package as the plan stands.
struct PlannedLine {
    PackageLine line;
    std::optional<shell::TagRange> tagRange; // the pieces of its tag text; none without a range
    std::int64_t firstPiece = 0;             // the range's first piece, 0 without one
    std::int64_t onNewer = 0;    // pieces still on the merged package
    std::int64_t toOlder = 0;    // pieces planned to go to the older package in a new line
    bool movesWhole = false;     // the whole line goes to the older package

    // Whether the line still draws on the merged package: a line that moves whole has left it.
    bool onNewerPackage() const { return !movesWhole; }
};

// The lines in the order pieces are given back: by the time their order was received, then the
// time the line was written, then what every device stores alike (order number, first piece of
// the tag range, line id), so that two devices plan the same moves for the same rows.
std::vector<PlannedLine> planningOrder(std::vector<PackageLine> lines);

// Plans to give n pieces of these lines back to the older package, walking them in order: a line
// with at most n pieces still on the merged package moves whole; the first with more gives its
// first n pieces and ends the walk. n below 1 moves nothing.
void movePiecesToPackage(const std::vector<PlannedLine*>& lines, std::int64_t n);

// What the merged package carried in from the older one, beyond its own.
struct CarriedTrips {
    std::int64_t pickups = 0;
    std::int64_t deliveries = 0;
};

// Plans the whole split: for every entry that carried pieces, in order, the covered clothes lines
// as the earlier entries left them; then the pickup lines and the delivery lines. `pickups` and
// `deliveries` are the merged package's own, carried ones included.
void planSplit(std::vector<PlannedLine>& lines, const PackageContents& contents, std::int64_t pickups,
               std::int64_t deliveries, const CarriedTrips& carried);

// a + b and a - b held at the ends of the range: counts from old versions and other devices may
// be anything, and a wrapped count would move the wrong lines.
std::int64_t plusHeld(std::int64_t a, std::int64_t b);
std::int64_t minusHeld(std::int64_t a, std::int64_t b);

} // namespace vp::customers
