#include "shell/ui/brand_mark.h"
