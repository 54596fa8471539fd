/*
 * Makes the texts for the list of unfinished orders and for the customer search, without any
 * widgets. listedDrafts picks the drafts, and each one kept becomes a row. The search functions
 * trim what was typed through customerQuery first, so blanks around it never count towards the
 * minimum length.
 */
#include "counter/unfinished_orders.h"

#include "orders/order_details.h"
#include "shell/formatters.h"

#include <algorithm>

namespace vp::counter {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Characters of UTF-8 text: every byte that does not continue a sequence starts one.
std::size_t characterCount(std::string_view text)
{
    // "é" is the bytes C3 A9: C3 masked with C0 gives C0 and counts, A9 gives 80 and does not, so
    // the result is 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string unfinishedOrdersTitle(std::size_t count)
{
    return "Unfinished orders (" + std::to_string(count) + ")";
}

UnfinishedOrderRow unfinishedOrderRow(const OrderDraft& draft)
{
    std::int64_t pieces = 0;
    std::int64_t amount = 0;
    for (const auto& line : draft.lines) {
        pieces += line.qty;
        amount += orders::lineAmount(line.unitPrice, line.qty, line.weightKg);
    }
    // A discount larger than the lines gives zero, not a negative amount: 500 less 800 shows as 0.
    amount = std::max<std::int64_t>(0, amount - draft.discount);
    UnfinishedOrderRow row;
    row.draftId = draft.id;
    // A missing name and an empty one are treated alike.
    row.title = draft.customerName && !draft.customerName->empty() ? *draft.customerName : kNoCustomerYet;
    // Only exactly one piece drops the plural: "1 item", but "0 items".
    row.subtitle = std::to_string(pieces) + " item" + (pieces == 1 ? "" : "s") + " · " + shell::formatMoney(amount);
    if (draft.updatedAt)
        row.subtitle += " · " + shell::formatDateTime(*draft.updatedAt);
    return row;
}

std::vector<UnfinishedOrderRow> unfinishedOrderRows(const std::vector<OrderDraft>& drafts,
                                                    const std::string& ownDraftId)
{
    std::vector<UnfinishedOrderRow> rows;
    for (const auto& draft : listedDrafts(drafts, ownDraftId))
        rows.push_back(unfinishedOrderRow(draft));
    return rows;
}

std::string customerQuery(std::string_view typed)
{
    std::size_t begin = 0;
    std::size_t end = typed.size();
    // Blanks inside the text stay. For text of blanks alone begin reaches end, and the result is
    // empty.
    while (begin < end && isBlank(typed[begin]))
        ++begin;
    while (end > begin && isBlank(typed[end - 1]))
        --end;
    return std::string(typed.substr(begin, end - begin));
}

bool searchesCustomers(std::string_view query)
{
    return characterCount(customerQuery(query)) >= kCustomerQueryMinChars;
}

std::optional<std::string> addCustomerLabel(std::string_view query, bool foundSomeone)
{
    const std::string q = customerQuery(query);
    if (!searchesCustomers(q))
        return std::nullopt;
    // The typed text is quoted only when the search found nobody; otherwise the label is the
    // general one.
    if (foundSomeone)
        return std::string("Add a new customer");
    return "Add \"" + q + "\" as a new customer";
}

} // namespace vp::counter
