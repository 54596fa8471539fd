/*
 * Keeps the ticks of a hand-over check and the feedback for the last entered code. Both ways of
 * ticking, by hand and by code, test hasTag before they touch the set, so it holds only the
 * order's own codes.
 */
#include "orders/hand_over_check.h"

#include <algorithm>

namespace vp::orders {

bool HandOverCheckState::hasTag(const std::string& code) const
{
    return std::any_of(tags.begin(), tags.end(), [&](const GarmentTag& t) { return t.code == code; });
}

HandOverCheckState newHandOverCheck(const OrderDetails& details)
{
    HandOverCheckState state;
    state.tags = assignTagCodes(details);
    return state;
}

std::string handOverCheckTitle(const HandOverCheckState& state)
{
    return "Check items: " + std::to_string(state.ticked.size()) + " of " + std::to_string(state.tags.size());
}

void setTagTicked(HandOverCheckState& state, const std::string& code, bool ticked)
{
    // allTicked compares only the two counts, so a foreign code let in here could stand in for a
    // piece not checked: two of three tags plus a foreign one would pass as complete.
    if (!state.hasTag(code))
        return;
    if (ticked)
        state.ticked.insert(code);
    else
        state.ticked.erase(code);
}

std::optional<std::string> checkScannedTag(HandOverCheckState& state, std::string_view text)
{
    const auto code = parseTagCode(text);
    if (!code) {
        state.message = std::string(kNotOurTagMessage);
        state.messageIsError = true;
        return std::nullopt;
    }
    if (state.hasTag(*code)) {
        // A set, so entering the same tag again shows the tick feedback but leaves the count as it
        // was.
        state.ticked.insert(*code);
        state.message = "✓ " + *code;
        state.messageIsError = false;
        return std::nullopt;
    }
    // The message still shows the previous entry until tagLookedUp replaces it.
    return code;
}

void tagLookedUp(HandOverCheckState& state, const std::string& code, const std::optional<OrderWithCustomer>& found)
{
    state.messageIsError = true;
    if (!found)
        state.message = "Tag " + code + " is not in this order";
    else
        state.message = "Wrong order! Tag " + code + " belongs to #" + found->order.number + " · " +
                        found->customer.name + ". Keep it aside.";
}

} // namespace vp::orders
