#include "shell/ui/garment_tags_screen.h"
