#include "platform/app_version.h"
