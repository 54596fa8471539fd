#include "platform/standard_paths.h"
