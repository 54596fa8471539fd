#include "shell/activity_log.h"
