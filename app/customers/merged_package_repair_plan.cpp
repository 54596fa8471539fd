#include "customers/merged_package_repair_plan.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace vp::customers {

namespace {

constexpr std::string_view kPickup = "pickup";
constexpr std::string_view kDelivery = "delivery";

// Gives back what the lines of one kind hold beyond what the merged package keeps of its own.
void planTrips(std::vector<PlannedLine>& lines, std::string_view kind, std::int64_t own)
{
    std::vector<PlannedLine*> ofKind;
    std::int64_t used = 0;
    for (auto& l : lines) {
        if (l.onNewerPackage() && l.line.kind == kind) {
            ofKind.push_back(&l);
            used = plusHeld(used, l.onNewer);
        }
    }
    movePiecesToPackage(ofKind, minusHeld(used, own));
}

} // namespace

std::int64_t plusHeld(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::int64_t minusHeld(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return out;
}

std::vector<PlannedLine> planningOrder(std::vector<PackageLine> lines)
{
    std::vector<PlannedLine> planned;
    planned.reserve(lines.size());
    for (auto& l : lines) {
        PlannedLine p;
        p.onNewer = l.qty;
        p.tagRange = shell::parseTagRange(l.tagNo);
        p.firstPiece = p.tagRange ? p.tagRange->first : 0;
        p.line = std::move(l);
        planned.push_back(std::move(p));
    }
    // The row number is never a key: rows that came by sync sit in another order on each device.
    std::sort(planned.begin(), planned.end(), [](const PlannedLine& a, const PlannedLine& b) {
        const auto& x = a.line;
        const auto& y = b.line;
        return std::tie(x.receivedAt, x.createdAt, x.orderNumber, a.firstPiece, x.id) <
               std::tie(y.receivedAt, y.createdAt, y.orderNumber, b.firstPiece, y.id);
    });
    return planned;
}

void movePiecesToPackage(const std::vector<PlannedLine*>& lines, std::int64_t n)
{
    for (PlannedLine* l : lines) {
        if (n < 1)
            return;
        if (l->onNewer <= n) {
            n = minusHeld(n, l->onNewer);
            l->movesWhole = true;
            l->onNewer = 0;
            continue;
        }
        l->onNewer -= n;
        l->toOlder = plusHeld(l->toOlder, n);
        return;
    }
}

void planSplit(std::vector<PlannedLine>& lines, const PackageContents& contents, std::int64_t pickups,
               std::int64_t deliveries, const CarriedTrips& carried)
{
    for (const auto& entry : contents) {
        if (entry.carried == 0)
            continue;
        // The lines as the earlier entries left them: a line moved whole is no longer here, a line
        // split keeps what is still on the merged package.
        std::vector<PlannedLine*> covered;
        std::int64_t used = 0;
        for (auto& l : lines) {
            if (l.onNewerPackage() && !l.line.kind && entry.covers(l.line.garmentTypeId)) {
                covered.push_back(&l);
                used = plusHeld(used, l.onNewer);
            }
        }
        movePiecesToPackage(covered, minusHeld(used, entry.count));
    }
    planTrips(lines, kPickup, minusHeld(pickups, carried.pickups));
    planTrips(lines, kDelivery, minusHeld(deliveries, carried.deliveries));
}

} // namespace vp::customers
