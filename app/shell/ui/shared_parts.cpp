#include "shell/ui/shared_parts.h"
