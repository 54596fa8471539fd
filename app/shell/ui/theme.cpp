#include "shell/ui/theme.h"
