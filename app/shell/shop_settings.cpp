#include "shell/shop_settings.h"
