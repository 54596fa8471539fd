#pragma once

#include <string>
#include <string_view>

namespace vp::sql {

// A LIKE pattern that finds the text anywhere, with the text's own "%", "_" and "\" taken
// literally: the statement must name "\" as the escape character (ESCAPE '\').
std::string containsLikePattern(std::string_view text);

} // namespace vp::sql
