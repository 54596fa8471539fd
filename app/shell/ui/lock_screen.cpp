#include "shell/ui/lock_screen.h"
