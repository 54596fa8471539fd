#pragma once
// What the customer section of the New order screen shows before a customer is chosen: the
// unfinished orders of this device as list rows, and the customer search's query and its
// "Add" row. Plain texts; the screen lays them out.
#include "counter/order_drafts.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vp::counter {

// One row of the unfinished orders.
struct UnfinishedOrderRow {
    std::string draftId;
    std::string title;    // the customer's name, or "No customer yet"
    std::string subtitle; // "3 items · ₦2,100 · 17 Dec 2026, 10:05"
    friend bool operator==(const UnfinishedOrderRow&, const UnfinishedOrderRow&) = default;
};

inline constexpr const char* kNoCustomerYet = "No customer yet";

// "Unfinished orders (2)".
std::string unfinishedOrdersTitle(std::size_t count);

// The row of a draft: n items (the pieces of its lines, a weighing counting as 1) and the amount
// of its lines less its discount, never below 0; fees and packages are not counted.
UnfinishedOrderRow unfinishedOrderRow(const OrderDraft& draft);

// The rows of the drafts the list shows (listedDrafts), in the given order.
std::vector<UnfinishedOrderRow> unfinishedOrderRows(const std::vector<OrderDraft>& drafts,
                                                    const std::string& ownDraftId);

// Fewer characters than this and the customer search searches nothing.
inline constexpr std::size_t kCustomerQueryMinChars = 2;
// The search shows at most this many customers.
inline constexpr std::size_t kCustomerResultsShown = 5;

// The search text trimmed of white space at both ends.
std::string customerQuery(std::string_view typed);
// True when the trimmed text has kCustomerQueryMinChars characters or more (not bytes).
bool searchesCustomers(std::string_view query);

// The label of the last row of the results: "Add a new customer" when someone was found, else
// "Add \"<query>\" as a new customer"; none while the query searches nothing.
std::optional<std::string> addCustomerLabel(std::string_view query, bool foundSomeone);

} // namespace vp::counter
