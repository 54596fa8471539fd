#include "shell/ui/setup_screen.h"
