#include "shell/order_types.h"
