#include "pricing/speeds.h"
