#include "shell/ui/async_value_view.h"
