/*
 * Hands out the VOSTRAPINE_VERSION macro, fixed at compile time, as a string.
 */
#include "platform/app_version.h"

namespace vp {

std::string appVersion()
{
    return VOSTRAPINE_VERSION;
}

} // namespace vp
