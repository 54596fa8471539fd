#include "shell/ui/order_types_section.h"
