#include "platform/system_theme.h"
