/*
 * Numbers an order's pieces into tags and leads a typed code back to its order. On the way back
 * lookUpTag() runs the steps in turn: parseTagCode() normalises the text, orderNumberOfTag() cuts
 * off the piece number, and findOrderByTag() queries. The first step that fails ends the lookup
 * with its message. The piece number takes no part in the query.
 */
#include "orders/tag_codes.h"

#include "orders/order_creation.h"

#include <algorithm>

namespace vp::orders {

int openHandOverChecks = 0;

namespace {

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

bool isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// One or more digits from `at`; returns the position after them, or npos when there are none.
std::size_t skipDigits(std::string_view text, std::size_t at)
{
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at == start ? std::string_view::npos : at;
}

} // namespace

std::vector<GarmentTag> assignTagCodes(const OrderDetails& details)
{
    std::int64_t pieces = 0;
    for (const auto& item : details.items)
        pieces += item.qty;

    struct Entry {
        std::int64_t piece;
        // Points into details.items, which outlives the entries; the item is copied only when its
        // tag is built.
        const db::OrderItem* item;
    };
    std::vector<Entry> entries;
    std::int64_t next = 1;
    for (const auto& item : details.items) {
        // Lines of qty 2 without a range, a stored range 5-6 and qty 1 without a range give 1, 2,
        // 5, 6 and 7. A qty of 0 without a range makes last smaller than first, so it adds no tag
        // and leaves next as it was.
        const TagRange range = parseTagRange(item.tagNo).value_or(TagRange{next, next + item.qty - 1});
        for (std::int64_t n = range.first; n <= range.last; ++n)
            entries.push_back({n, &item});
        next = range.last + 1;
    }
    // Stable, so two lines that claim one number keep the order they were entered in.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.piece < b.piece; });

    std::vector<GarmentTag> tags;
    tags.reserve(entries.size());
    for (const auto& e : entries)
        tags.push_back({details.order.number + "-" + std::to_string(e.piece), e.piece, pieces, *e.item});
    return tags;
}

std::optional<std::string> parseTagCode(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string code(text);
    // Only ASCII letters can make a code, so only they are upper-cased.
    for (char& ch : code)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    // Dropped after the upper-casing, so "vp:" matches too. Blanks were trimmed before this, so
    // one between the prefix and the code stays and the text is refused.
    if (code.starts_with(kScannerPrefix))
        code.erase(0, kScannerPrefix.size());

    std::size_t at = 0;
    if (!code.empty() && code[0] >= 'A' && code[0] <= 'Z')
        at = 1;
    at = skipDigits(code, at);
    if (at == std::string::npos || at >= code.size() || code[at] != '-')
        return std::nullopt;
    // Both endings are covered here: "12-" has no digit after the dash and gives npos, while
    // "12-3x" stops at 4 of 5 characters.
    if (skipDigits(code, at + 1) != code.size())
        return std::nullopt;
    return code;
}

std::string orderNumberOfTag(std::string_view code)
{
    return std::string(code.substr(0, code.find('-')));
}

std::optional<OrderWithCustomer> findOrderByTag(sql::Connection& c, const std::string& orderNumber)
{
    auto rows = selectOrdersWithCustomers(c, "WHERE orders.number = ? AND orders.deleted_at IS NULL LIMIT 1",
                                          {orderNumber});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::string noOrderForTagMessage(std::string_view code)
{
    return "No order found for tag " + std::string(code);
}

TagLookup lookUpTag(sql::Connection& c, std::string_view text)
{
    const auto code = parseTagCode(text);
    if (!code)
        return {std::nullopt, std::string(kNotATagMessage)};
    auto row = findOrderByTag(c, orderNumberOfTag(*code));
    if (!row)
        return {std::nullopt, noOrderForTagMessage(*code)};
    return {std::move(row), {}};
}

} // namespace vp::orders
