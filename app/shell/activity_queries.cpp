#include "shell/activity_queries.h"
