/*
 * Checks that a piece range is read from the end of a tag text, and that a range written out reads
 * back as the same numbers.
 */
#include "shell/tag_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vp::shell::parseTagRange;
using vp::shell::TagRange;
using vp::shell::tagRangeText;

TEST(TagRange, ReadsOnlyAHyphenedRangeThatEndsTheText)
{
    struct Case {
        const char* text;
        std::optional<TagRange> range;
    };
    // The space before "to" is optional, the one after it is not: in "0042-3 to-4" just the
    // closing "-4" counts, giving 4 to 4. The twenty-digit number exceeds 64 bits and yields no
    // range.
    const std::vector<Case> cases = {
        {"0042-3 to-4", TagRange{4, 4}},
        {"0042-3\tto\t4", TagRange{3, 4}},
        {"0042-3to 4", TagRange{3, 4}},
        {"0042 3 to 4", std::nullopt},
        {"ab3 to 4", std::nullopt},
        {"0042-3 to 4-", std::nullopt},
        {"-7", TagRange{7, 7}},
        {"to 4", std::nullopt},
        {"0042-3 to 99999999999999999999", std::nullopt},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.text);
        EXPECT_EQ(parseTagRange(tc.text), tc.range);
    }
}

TEST(TagRange, WritesOnePieceAloneAndSeveralAsARange)
{
    EXPECT_EQ(tagRangeText("0042", 3, 3), "0042-3");
    EXPECT_EQ(tagRangeText("B0042", 3, 6), "B0042-3 to 6");
    EXPECT_EQ(parseTagRange(tagRangeText("A-12", 5, 9)), (TagRange{5, 9}));
}

} // namespace
