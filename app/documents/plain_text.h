#pragma once

// Small text helpers for the multi-line texts that shops type (notes, bank details, addresses).

#include <string>
#include <vector>

namespace vp::documents {

// The text without white space at either end.
std::string trimmed(const std::string& text);

// The text cut at each "\n"; one empty line for an empty text.
std::vector<std::string> splitLines(const std::string& text);

} // namespace vp::documents
