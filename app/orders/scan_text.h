#pragma once

// What a garment-tag scanner types: "VP:", a tag code, then Enter. These tell, key by key,
// whether what was typed so far can still become such a scan, so the keys of a scan can be
// kept from the focused control until it is known whether they were one.

#include <string_view>

namespace vp::orders {

// Whether `typed` (the characters of one quick burst, Enter not included) can still grow into
// a scan: "VP:" in any case, or a part of it, then the first characters of a tag code (at most
// one letter, digits, "-", digits). The empty text is not a start.
bool mayBecomeScan(std::string_view typed);

// Whether `typed` is a whole scan: it starts with "VP:" in any case and reads as a tag code.
// A code typed by hand, without the prefix, is no scan.
bool isScan(std::string_view typed);

} // namespace vp::orders
