#include "shell/shop_setup.h"
