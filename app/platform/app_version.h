#pragma once

#include <string>

namespace vp {

// The program's version as the user sees it and as the update check compares it, e.g.
// "1.6.14+39": the release, then "+" and the build number. Set by the build.
std::string appVersion();

} // namespace vp
