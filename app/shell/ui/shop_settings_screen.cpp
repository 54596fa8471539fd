#include "shell/ui/shop_settings_screen.h"
