#include "shell/ui/session_gate.h"
