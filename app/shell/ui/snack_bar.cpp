#include "shell/ui/snack_bar.h"
