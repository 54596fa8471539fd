/*
 * Counts why old lines cannot be repeated and puts the counts into one sentence. The checks mirror
 * those of repeatSteps over the same lists, so a line that function keeps is counted nowhere here.
 */
#include "counter/repeat_skips.h"

#include <algorithm>

namespace vp::counter {

namespace {

std::string counted(int n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

RepeatSkips repeatSkips(const std::vector<db::OrderItem>& items, const std::vector<db::GarmentType>& orderable,
                        const std::vector<db::Service>& services, const pricing::PriceMap& prices)
{
    RepeatSkips skips;
    for (const auto& old : items) {
        const bool itemThere =
            old.garmentTypeId && std::any_of(orderable.begin(), orderable.end(),
                                             [&](const db::GarmentType& g) { return g.id == *old.garmentTypeId; });
        if (!itemThere) {
            ++skips.itemGone;
            continue;
        }
        const bool serviceThere = old.serviceId && std::any_of(services.begin(), services.end(), [&](const db::Service& s) {
                                      return s.id == *old.serviceId;
                                  });
        if (!serviceThere) {
            ++skips.serviceGone;
            continue;
        }
        // Both ids are known to be set here, since the two checks above moved on to the next line
        // otherwise.
        if (prices.find({*old.garmentTypeId, *old.serviceId}) == prices.end())
            ++skips.noPrice;
    }
    return skips;
}

std::string nothingRepeatedMessage(const RepeatSkips& skips)
{
    // Two items gone and one price missing read "Nothing added from the last order: all 3 lines
    // were skipped (2 items no longer offered, 1 without a price today)."
    std::vector<std::string> why;
    if (skips.itemGone > 0)
        why.push_back(counted(skips.itemGone, "item no longer offered", "items no longer offered"));
    if (skips.serviceGone > 0)
        why.push_back(counted(skips.serviceGone, "service no longer offered", "services no longer offered"));
    if (skips.noPrice > 0)
        why.push_back(counted(skips.noPrice, "without a price today", "without a price today"));
    // The sentence speaks for the whole order, so it fits only when no line could be repeated.
    const int n = skips.total();
    std::string text = "Nothing added from the last order: ";
    text += n == 1 ? std::string("its one line was skipped") : "all " + std::to_string(n) + " lines were skipped";
    if (!why.empty()) {
        text += " (";
        for (std::size_t i = 0; i < why.size(); ++i)
            text += (i == 0 ? "" : ", ") + why[i];
        text += ")";
    }
    return text + ".";
}

} // namespace vp::counter
