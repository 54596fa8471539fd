#include "shell/lock_model.h"
