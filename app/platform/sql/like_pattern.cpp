/*
 * Puts a backslash before each wildcard or backslash in the text, then wraps it in %: 50% becomes
 * %50\%%.
 */
#include "platform/sql/like_pattern.h"

namespace vp::sql {

std::string containsLikePattern(std::string_view text)
{
    std::string pattern = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\')
            pattern += '\\';
        pattern += ch;
    }
    pattern += '%';
    return pattern;
}

} // namespace vp::sql
