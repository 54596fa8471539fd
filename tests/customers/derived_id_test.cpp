#include "customers/derived_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vp::customers::derivedId;

TEST(DerivedId, IsTheStartOfTheSha256OfTheUtf8TextInUuidForm)
{
    struct Case {
        std::string text;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c442-98fc-1c14-9afb-f4c8996fb924"},
        {"abc", "ba7816bf-8f01-cfea-4141-40de5dae2223"},
        {"\xC3\xA9", "4a99557e-4033-c353-9de2-eb65472017ca"}, // é as UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(derivedId(c.text), c.id) << c.text;
}

TEST(DerivedId, TellsApartTextsThatDifferOnlyInOneCharacter)
{
    // A line split for two older packages must give two ids; the same split gives one.
    const std::string line = "0190aa00-0000-7000-8000-000000000001";
    EXPECT_EQ(derivedId(line + "/o1"), derivedId(line + "/o1"));
    EXPECT_NE(derivedId(line + "/o1"), derivedId(line + "/o2"));
}

} // namespace
