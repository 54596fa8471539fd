#include "shell/workflow.h"
