/*
 * Checks how the stored text of one setting becomes an on/off value and which values a new counter
 * screen starts with.
 */
#include "counter/new_order_state.h"

#include <gtest/gtest.h>

namespace vp::counter {
namespace {

TEST(PackageCarryOver, OnlyFalseTurnsItOff)
{
    const struct {
        std::optional<std::string> stored;
        bool expected;
    } cases[] = {
        {std::nullopt, true}, {"true", true}, {"", true}, {"False", true}, {"0", true}, {"false", false},
    };
    for (const auto& c : cases) {
        db::SettingsMap settings;
        // A missing key must stay missing, because an empty stored text is a case of its own; both
        // leave the carry-over on.
        if (c.stored)
            settings["package_carry_over"] = *c.stored;
        EXPECT_EQ(packageCarryOverEnabled(settings), c.expected) << c.stored.value_or("(missing)");
    }
}

TEST(NewOrderScreenState, StartsAsAnEmptyWalkInPaidInCash)
{
    const NewOrderScreenState state;
    EXPECT_EQ(state.orderType, "walkin");
    EXPECT_EQ(state.depositMethod, "cash");
    EXPECT_TRUE(state.lines.empty());
    EXPECT_FALSE(state.addingItems());
}

} // namespace
} // namespace vp::counter
