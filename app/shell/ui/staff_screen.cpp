#include "shell/ui/staff_screen.h"
