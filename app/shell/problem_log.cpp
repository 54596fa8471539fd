#include "shell/problem_log.h"
