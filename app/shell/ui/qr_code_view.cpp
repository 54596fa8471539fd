#include "shell/ui/qr_code_view.h"
