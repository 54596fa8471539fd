#pragma once

// Texts that a strict reader of a stored JSON list must refuse as a whole. Each holds the given
// good element as well, so a reader that kept what it could read would be caught.

#include <string>
#include <utility>
#include <vector>

namespace vp::test {

// (why it is damaged, the text), for a list whose elements are objects like `good`.
inline std::vector<std::pair<std::string, std::string>> damagedJsonLists(const std::string& good)
{
    return {
        {"a text element", "[" + good + ",\"x\"]"},
        {"a number element", "[" + good + ",10]"},
        {"a null element", "[" + good + ",null]"},
        {"a list element", "[" + good + ",[]]"},
        {"an object, not a list", good},
        {"a list inside text", "\"[" + good + "]\""},
        {"a cut-off list", "[" + good},
        {"trailing garbage", "[" + good + "]x"},
        {"null", "null"},
        {"blanks", "   "},
    };
}

} // namespace vp::test
