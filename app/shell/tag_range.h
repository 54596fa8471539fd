#pragma once

// The piece numbers at the end of an order line's tag text ("0042-3", "B0042-4 to 6"): read by
// the orders when they number new pieces and by the packages when a line is split in two.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vp::shell {

// The first and last piece number of a line's tag range.
struct TagRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    friend bool operator==(const TagRange&, const TagRange&) = default;
};

// Reads the end of a stored tag range: "0042-3" gives (3, 3), "B0042-4 to 6" (4, 6). Only the
// end of the trimmed text is read, so an order number holding "-" or digits does not disturb
// it. None for "" and for anything else without a range at its end.
std::optional<TagRange> parseTagRange(std::string_view text);

// The tag text of pieces first to last of an order: "0042-3" for one piece, "0042-3 to 6".
std::string tagRangeText(const std::string& orderNumber, std::int64_t first, std::int64_t last);

} // namespace vp::shell
