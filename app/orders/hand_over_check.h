#pragma once

// The check of an order's garment tags before the clothes are handed over: which tags were
// checked, and what an entered code says.

#include "orders/order_details.h"
#include "orders/tag_codes.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vp::orders {

// What a hand-over check holds while it is open; nothing of it is stored.
struct HandOverCheckState {
    // One per piece, by piece number.
    std::vector<GarmentTag> tags;
    // Codes checked so far; only codes of `tags`.
    std::set<std::string> ticked;
    // The feedback of the last entry.
    std::optional<std::string> message;
    bool messageIsError = false;

    bool allTicked() const { return ticked.size() == tags.size(); }
    bool hasTag(const std::string& code) const;
};

inline constexpr std::string_view kNotOurTagMessage = "Not a Vostrapine tag";

// A check of the order's tags with nothing ticked.
HandOverCheckState newHandOverCheck(const OrderDetails& details);

// "Check items: " + ticked + " of " + tags.
std::string handOverCheckTitle(const HandOverCheckState& state);

// Ticks or unticks a tag by hand; a code that is not one of the order's changes nothing.
void setTagTicked(HandOverCheckState& state, const std::string& code, bool ticked);

// Reads an entered text. Not a tag code: the error feedback. One of the order's tags: ticked,
// with "✓ " + code. Any other code is not decided here: its code comes back, to be looked up
// by its order number (orderNumberOfTag) and finished with tagLookedUp.
std::optional<std::string> checkScannedTag(HandOverCheckState& state, std::string_view text);

// The feedback for a code that is none of the order's tags, from the order its number names
// (none: no such order).
void tagLookedUp(HandOverCheckState& state, const std::string& code, const std::optional<OrderWithCustomer>& found);

} // namespace vp::orders
