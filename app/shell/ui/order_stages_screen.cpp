#include "shell/ui/order_stages_screen.h"
