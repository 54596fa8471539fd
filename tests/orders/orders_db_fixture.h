#pragma once

// A real temporary database for the orders' writes, amounts shown in naira, and a look at every
// row to check that a refused write left nothing behind.

#include "shell/country_currency.h"
#include "support/database_fixture.h"
#include "support/database_snapshot.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

namespace vp::test {

class NairaShopDb : public ::testing::Test, public DatabaseFixture {
protected:
    void SetUp() override { shell::setCurrentCurrency(shell::findCurrency("NGN")); }
    DatabaseSnapshot snapshot()
    {
        return run([](sql::Connection& c) { return snapshotDatabase(c); });
    }

    KeepCurrencyAndCountry keep;
};

} // namespace vp::test
