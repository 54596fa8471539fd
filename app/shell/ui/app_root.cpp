#include "shell/ui/app_root.h"
