#include "shell/ui/country_currency_picker.h"
