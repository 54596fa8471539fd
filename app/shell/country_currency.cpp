#include "shell/country_currency.h"
