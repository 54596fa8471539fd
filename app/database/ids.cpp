/*
 * Makes record ids whose order follows the given clock's milliseconds.
 */
#include "database/ids.h"

#include "platform/uuid.h"

namespace vp::db {

std::string newId(const Clock& clock)
{
    return uuidV7(clock.nowMs());
}

} // namespace vp::db
