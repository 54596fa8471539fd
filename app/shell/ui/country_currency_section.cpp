#include "shell/ui/country_currency_section.h"
