#include "shell/staff.h"
