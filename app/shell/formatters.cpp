#include "shell/formatters.h"
