#include "shell/ui/activity_log_screen.h"
