#pragma once

#include "shell/country_currency.h"

namespace vp::test {

// Puts the process-wide currency and country back as it found them, so tests that change them
// do not leak into each other.
class KeepCurrencyAndCountry {
public:
    KeepCurrencyAndCountry() : currency_(shell::currentCurrency()), country_(shell::currentCountry()) {}
    ~KeepCurrencyAndCountry()
    {
        shell::setCurrentCurrency(currency_);
        shell::setCurrentCountry(country_);
    }
    KeepCurrencyAndCountry(const KeepCurrencyAndCountry&) = delete;
    KeepCurrencyAndCountry& operator=(const KeepCurrencyAndCountry&) = delete;

private:
    shell::Currency currency_;
    shell::Country country_;
};

} // namespace vp::test
