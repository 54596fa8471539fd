/*
 * Checks two questions about typed text: whether it can still grow into a scanned tag, and whether
 * it is a whole one already. A scan is "VP:", an optional letter, digits, a hyphen and digits, in
 * either letter case.
 */
#include "orders/scan_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vp::orders::isScan;
using vp::orders::mayBecomeScan;

TEST(ScanText, TellsKeyByKeyWhetherABurstCanStillBeAScan)
{
    struct Case {
        std::string typed;
        bool mayBecome;
        bool whole;
    };
    // "VP:0001-1" is whole and may still grow, since another digit can follow. "VP:0001-" is only
    // a beginning, and "VP:B-1" is lost because digits must follow the letter.
    const std::vector<Case> cases = {
        {"", false, false},
        {"V", true, false},
        {"v", true, false},
        {"VP", true, false},
        {"vP:", true, false},
        {"VP:0", true, false},
        {"VP:0001", true, false},
        {"VP:0001-", true, false},
        {"VP:0001-1", true, true},
        {"vp:b0042-12", true, true},
        {"VP:B", true, false},
        {"VP:B0042-3", true, true},
        // Where a scan can no longer come of it.
        {"x", false, false},
        {"Ve", false, false},
        {"VP0", false, false},
        {"VP:-", false, false},
        {"VP:AB", false, false},
        {"VP:B-1", false, false},
        {"VP:0001-1x", false, false},
        {"VP:0001--", false, false},
        {"VP:0001 1", false, false},
        {"xVP:0001-1", false, false},
        // A code typed by hand is no scan, nor does it start one.
        {"0001-1", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(mayBecomeScan(c.typed), c.mayBecome);
        EXPECT_EQ(isScan(c.typed), c.whole);
    }
}

} // namespace
