#include "shell/current_user.h"
