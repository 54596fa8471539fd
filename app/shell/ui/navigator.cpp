#include "shell/ui/navigator.h"
