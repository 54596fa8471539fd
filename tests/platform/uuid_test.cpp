/*
 * Checks vp::uuidV7 against fixed millisecond values: where the time, version and variant digits
 * sit in the text, and how ids made in one millisecond or the next compare.
 */
#include "platform/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Uuid, LayoutCarriesTimeVersionAndVariant)
{
    // 2024-01-01 00:00:00.123 UTC = 0x018cc251f47b ms.
    const std::string id = vp::uuidV7(1704067200123);
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id.substr(0, 8), "018cc251");
    EXPECT_EQ(id.substr(9, 4), "f47b");
    EXPECT_EQ(id[8], '-');
    EXPECT_EQ(id[13], '-');
    EXPECT_EQ(id[18], '-');
    EXPECT_EQ(id[23], '-');
    EXPECT_EQ(id[14], '7');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    for (char ch : id)
        EXPECT_TRUE(ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << id;
}

TEST(Uuid, SameMillisecondGivesDistinctIdsAndLaterMillisecondsSortLater)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(vp::uuidV7(1704067200123));
    EXPECT_EQ(seen.size(), 1000u);
    // The set is ordered as text, so this takes the largest of the thousand ids.
    EXPECT_LT(*seen.rbegin(), vp::uuidV7(1704067200124));
}

} // namespace
