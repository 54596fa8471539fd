#include "platform/app_version.h"

#include <gtest/gtest.h>

#include <regex>

namespace vp {
namespace {

// The update check and the version shown to users read it as release "+" build number.
TEST(AppVersionTest, IsAReleaseAndABuildNumber)
{
    EXPECT_TRUE(std::regex_match(appVersion(), std::regex(R"(\d+\.\d+\.\d+\+\d+)"))) << appVersion();
}

} // namespace
} // namespace vp
