/*
 * Undoes the merge of two customer packages: it works out what the newer one took over, plans
 * which lines return to the older one, then writes the lines, both packages and a log entry in one
 * transaction. splitMergedPackage makes its plan and its refusals before the first write, so
 * returning false leaves the rows untouched. writeLines carries out the plan, and the two package
 * rows are updated after it. repairMergedPackages repeats this over freshly read candidates until
 * only those it has set aside are left.
 */
#include "customers/merged_package_repair.h"

#include "customers/derived_id.h"
#include "customers/merged_package_repair_plan.h"
#include "customers/merged_package_repair_reads.h"
#include "customers/package_contents.h"
#include "database/settings_store.h"
#include "shell/activity_log.h"
#include "shell/formatters.h"
#include "shell/tag_range.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vp::customers {

namespace {

// The older package's share of the merged package's trips, between 0 and all of them.
std::int64_t carriedShare(std::int64_t own, std::int64_t carried)
{
    // With 7 trips in all, a carried figure of 2 gives 2 and one of -3 gives 0; a negative total
    // gives 0 too.
    return std::max<std::int64_t>(0, std::min(carried, own));
}

// Counts the trips above the definition's allowance as carried: 7 pickups against a definition of
// 5 make 2. Without a definition row it falls back to what the older package still has left, which
// must be read before writeLines moves lines there, since moved lines count as uses of it.
CarriedTrips carriedTrips(sql::Connection& c, const db::CustomerPackage& newer, const db::CustomerPackage& older)
{
    if (newer.packageId) {
        // The definition, removed or not, tells what the package brought of its own.
        if (const auto definition = readDefinitionAllowance(c, *newer.packageId))
            return {carriedShare(newer.pickups, minusHeld(newer.pickups, definition->pickups)),
                    carriedShare(newer.deliveries, minusHeld(newer.deliveries, definition->deliveries))};
    }
    const TripsLeft left = readTripsLeft(c, older);
    return {carriedShare(newer.pickups, std::min(newer.pickups, left.pickups)),
            carriedShare(newer.deliveries, std::min(newer.deliveries, left.deliveries))};
}

std::string splitId(const PlannedLine& l, const db::CustomerPackage& older)
{
    // The same text on every device, so two devices splitting the same line meet in one row.
    return derivedId(l.line.id + "/" + older.id);
}

// The tag text of pieces a to b of the line: its own text, unchanged, when it has no range.
std::string tagText(const PlannedLine& l, std::int64_t a, std::int64_t b)
{
    if (!l.tagRange)
        return l.line.tagNo;
    return shell::tagRangeText(l.line.orderNumber, a, b);
}

// Writes each planned line once: moved whole, or split into a new line of its first pieces on
// the older package and the rest left on the merged one.
void writeLines(sql::Connection& c, const std::vector<PlannedLine>& lines, const db::CustomerPackage& older,
                sql::DateTime now)
{
    for (const auto& l : lines) {
        const auto& line = l.line;
        if (l.movesWhole) {
            db::OrderItemsCompanion moved;
            moved.customerPackageId = std::optional<std::string>(older.id);
            moved.updatedAt = now;
            c.update(moved, "id = ?", {line.id});
            continue;
        }
        if (l.toOlder < 1)
            continue;
        const std::int64_t first = l.tagRange ? l.tagRange->first : 0;
        const std::int64_t last = l.tagRange ? l.tagRange->last : 0;
        // A range of 3 to 7 giving 2 pieces has firstKept 5: the new line gets 3 to 4, the old one
        // keeps 5 to 7.
        const std::int64_t firstKept = plusHeld(first, l.toOlder);
        // The plan holds only some columns, so the full row is read for the copy, before the
        // update below shrinks it.
        const auto whole = readOrderLine(c, line.id);
        if (!whole)
            throw std::logic_error("The order line " + line.id + " went while it was being split");
        c.insert(whole->toCompanion().copyWith({.id = splitId(l, older),
                                                .createdAt = now,
                                                .updatedAt = now,
                                                .qty = l.toOlder,
                                                .tagNo = tagText(l, first, minusHeld(firstKept, 1)),
                                                .customerPackageId = std::optional<std::string>(older.id)}));
        db::OrderItemsCompanion kept;
        kept.qty = l.onNewer;
        kept.tagNo = tagText(l, firstKept, last);
        kept.updatedAt = now;
        c.update(kept, "id = ?", {line.id});
    }
}

std::string splitLogText(sql::Connection& c, const db::CustomerPackage& newer, const db::CustomerPackage& older)
{
    return "Split " + customerNameForLog(c, newer.customerId) + "'s " + newer.name + " packages bought " +
           shell::formatDate(older.startsAt, c.clock()) + " and " + shell::formatDate(newer.startsAt, c.clock()) +
           " back into two (an app version before 1.5 had merged them)";
}

} // namespace

bool splitMergedPackage(sql::Connection& c, const std::string& candidateId)
{
    return c.transaction([&]() -> bool {
        const auto newer = readSoldPackage(c, candidateId);
        // True here cannot keep repairMergedPackages looping: a package in any of these states is
        // no longer among the candidates.
        if (!newer || newer->deletedAt || !newer->replacesId || newer->closedAt)
            return true;
        const auto older = readSoldPackage(c, *newer->replacesId);
        if (!older || older->deletedAt)
            return false;
        const sql::DateTime now = c.now();

        PackageContents contents = parsePackageContents(newer->contents);
        const CarriedTrips carried = carriedTrips(c, *newer, *older);

        std::vector<PlannedLine> lines = planningOrder(readPackageLines(c, newer->id));
        planSplit(lines, contents, newer->pickups, newer->deliveries, carried);
        // Only split lines add a row, so only their ids can clash; all are checked before
        // writeLines so that false leaves nothing half written.
        for (const auto& l : lines)
            if (!l.movesWhole && l.toOlder > 0 && orderLineExists(c, splitId(l, *older)))
                return false;
        writeLines(c, lines, *older, now);

        for (auto& entry : contents)
            entry.carried = 0;
        db::CustomerPackagesCompanion keptOnNewer;
        keptOnNewer.contents = encodePackageContents(contents);
        keptOnNewer.pickups = minusHeld(newer->pickups, carried.pickups);
        keptOnNewer.deliveries = minusHeld(newer->deliveries, carried.deliveries);
        // An empty replacesId takes the package out of the candidates; left set,
        // repairMergedPackages would find it again in each round and never end.
        keptOnNewer.replacesId = std::optional<std::string>();
        keptOnNewer.updatedAt = now;
        c.update(keptOnNewer, "id = ?", {newer->id});

        db::CustomerPackagesCompanion reopened;
        // Reopening also uncovers the next link of a chain: an older package that itself names a
        // replaced one becomes a candidate in the next read.
        reopened.closedAt = std::optional<sql::DateTime>();
        // Carrying over lets the older package's pieces run as long as the newer one's.
        const bool carryOver = db::readSetting(c, "package_carry_over") != std::optional<std::string>("false");
        // A missing setting counts as carrying over, and the end is only moved later, not earlier.
        if (carryOver && newer->endsAt > older->endsAt)
            reopened.endsAt = newer->endsAt;
        reopened.updatedAt = now;
        c.update(reopened, "id = ?", {older->id});

        shell::logActivity(c, shell::action::kPackage, splitLogText(c, *newer, *older), newer->orderId,
                           std::string(shell::kAutomaticUserId));
        return true;
    });
}

std::int64_t repairMergedPackages(sql::Connection& c)
{
    // Ids whose split returned false may come back in each read, so they are left out for the loop
    // to end.
    std::set<std::string> skipped;
    std::int64_t split = 0;
    for (;;) {
        std::vector<std::string> candidates;
        for (auto& id : readMergedPackageCandidates(c))
            if (!skipped.count(id))
                candidates.push_back(std::move(id));
        if (candidates.empty())
            return split;
        for (const auto& id : candidates) {
            if (splitMergedPackage(c, id))
                ++split;
            else
                skipped.insert(id);
        }
    }
}

} // namespace vp::customers
