#pragma once

// Checks of how the SQL layer is used. They stay on in the RelWithDebInfo builds the tests run
// (where NDEBUG silences assert()); a build defines VP_NO_DEBUG_CHECKS to leave them out.

namespace vp::sql {

// Prints what was violated and where, then aborts: a misuse must stop the run that made it.
[[noreturn]] void debugCheckFailed(const char* condition, const char* message, const char* file, int line);

} // namespace vp::sql

#if defined(VP_NO_DEBUG_CHECKS)
#define VP_DEBUG_ASSERT(condition, message) ((void)0)
#else
#define VP_DEBUG_ASSERT(condition, message)                                                        \
    ((condition) ? (void)0 : ::vp::sql::debugCheckFailed(#condition, message, __FILE__, __LINE__))
#endif
