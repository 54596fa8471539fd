/*
 * Runs a table of service names and optional short codes through serviceTagCode, which returns the
 * short text put on a garment's tag.
 */
#include "pricing/service_tag_code.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vp::pricing {
namespace {

TEST(ServiceTagCodeOnTags, ShortCodeThenInitialsOfUpToFourWordsThenTheWholeName)
{
    struct Case {
        std::string name;
        std::optional<std::string> shortCode;
        std::string expected;
    };
    // A short code wins once trimmed and capitalised, so "\tst\n" gives ST; one that is blank
    // after trimming counts as absent, so "   " falls back to the initials SI.
    const std::vector<Case> cases = {
        {"Wash & Iron", std::nullopt, "WI"},
        {"Dry Clean", std::nullopt, "DC"},
        {"Iron Only", std::nullopt, "IO"},
        {"Starch & Iron", "  st  ", "ST"},
        {"Starch & Iron", "   ", "SI"},
        {"Starch & Iron", "", "SI"},
        {"Starch & Iron", "\tst\n", "ST"},
        {"***", std::nullopt, "***"},
        // Nothing of A-Z, a-z or 0-9: the whole name, untrimmed, in capitals.
        {" *é* ", std::nullopt, " *É* "},
        // Digits count as letters.
        {"12 Hour Express", std::nullopt, "1HE"},
        {"wash and fold then press and pack", std::nullopt, "WAFT"},
        {"--dry--clean--", std::nullopt, "DC"},
        {"Très propre", std::nullopt, "TSP"}, // è splits the word
        {"Wash & Iron", "xl", "XL"},
    };
    for (const Case& c : cases) {
        // Starch & Iron appears four times, so the name alone would not tell which row failed.
        SCOPED_TRACE(c.name + " / " + c.shortCode.value_or("(none)"));
        EXPECT_EQ(serviceTagCode(c.name, c.shortCode), c.expected);
    }
}

} // namespace
} // namespace vp::pricing
