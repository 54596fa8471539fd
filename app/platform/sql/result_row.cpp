/*
 * Gives access to the values of one query result by name or by position. A name is turned into a
 * position through the ResultColumns object that the rows share, and each row then reads its own
 * values there. Access by position also converts between integer, real and text, and throws on
 * NULL.
 */
#include "platform/sql/result_row.h"

#include "platform/sql/field_codec.h"

#include <charconv>

namespace vp::sql {

ResultColumns::ResultColumns(std::vector<std::string> names) : names_(std::move(names))
{
    // The index keys are views into the strings of names_, so those must stay unchanged from here
    // on.
    index_.reserve(names_.size());
    for (int i = 0; i < static_cast<int>(names_.size()); ++i)
        index_.emplace(names_[i], i); // the first of duplicate names wins
}

int ResultColumns::indexOf(std::string_view name, int hint) const
{
    // The hint counts only when the name at that place matches, so a wrong one merely costs the
    // lookup.
    if (hint >= 0 && hint < static_cast<int>(names_.size()) && names_[hint] == name)
        return hint;
    auto it = index_.find(name);
    return it == index_.end() ? -1 : it->second;
}

const SqlValue* ResultRow::find(std::string_view name, int hint) const
{
    const int i = columns_->indexOf(name, hint);
    return i < 0 ? nullptr : &values_[static_cast<std::size_t>(i)];
}

std::int64_t ResultRow::integer(std::size_t i) const
{
    const SqlValue& v = values_.at(i);
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    if (auto p = std::get_if<double>(&v)) {
        try {
            return wholeNumberOfReal(*p);
        } catch (const RowReadError&) {
            rethrowNamingColumn(names().at(i));
        }
    }
    if (auto p = std::get_if<std::string>(&v)) {
        std::int64_t out = 0;
        auto [end, ec] = std::from_chars(p->data(), p->data() + p->size(), out);
        // Parsing must reach the end of the text: 12a yields 12 but stops early, so it is refused.
        if (ec != std::errc() || end != p->data() + p->size())
            throw FormatError("Invalid integer: " + *p);
        return out;
    }
    throw NullValueError();
}

std::string ResultRow::text(std::size_t i) const
{
    const SqlValue& v = values_.at(i);
    if (auto p = std::get_if<std::string>(&v))
        return *p;
    if (auto p = std::get_if<std::int64_t>(&v))
        return std::to_string(*p);
    if (auto p = std::get_if<double>(&v))
        return std::to_string(*p);
    throw NullValueError();
}

} // namespace vp::sql
