#pragma once

#include "platform/clock.h"

#include <string>

namespace vp::db {

// The id of a new record: a time-ordered UUID of version 7 as 36 characters of text.
std::string newId(const Clock& clock = systemClock());

} // namespace vp::db
