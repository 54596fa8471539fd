/*
 * Reports a failed check on stderr, flushed first because abort() need not write out buffered
 * streams.
 */
#include "platform/sql/debug_check.h"

#include <cstdio>
#include <cstdlib>

namespace vp::sql {

void debugCheckFailed(const char* condition, const char* message, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, message, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace vp::sql
