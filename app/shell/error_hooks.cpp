#include "shell/error_hooks.h"
