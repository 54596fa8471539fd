// The naira starter prices a shop in another currency retires at set-up are never sold, here or
// on another device, while a price the owner removed stays what the counter falls back to.

#include "pricing/price_list_queries.h"
#include "pricing/price_list_writes.h"
#include "pricing/pricing_test_support.h"
#include "pricing/pulled_price_rules.h"
#include "shell/country_currency.h"
#include "shell/shop_setup.h"
#include "shell/staff.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;

class RetiredSeedPrices : public ::testing::Test, public test::DatabaseFixture {
protected:
    test::KeepCurrencyAndCountry keep;
    db::User owner;

    void setUpShop(const std::string& currency, const std::string& country)
    {
        shell::SetupInput in;
        in.shopName = "Nyota Dry Cleaners";
        in.ownerName = "Wanjiru";
        in.pin = "2580";
        in.pinRepeat = "2580";
        in.countryCode = country;
        in.currencyCode = currency;
        owner = run([in](sql::Connection& c) { return shell::completeSetup(c, in, "hash", "salt"); });
        shell::setCurrentCurrency(shell::findCurrency(currency));
    }
    // The first seeded pair: (garment type, service).
    std::pair<std::string, std::string> firstPair()
    {
        return run([](sql::Connection& c) {
            const auto row = c.select<db::Price>("ORDER BY rowid LIMIT 1").at(0);
            return std::pair{row.garmentTypeId, row.serviceId};
        });
    }
    pricing::PriceMap fallback()
    {
        return run([](sql::Connection& c) { return pricing::priceMapOf(pricing::readDeletedPrices(c)); });
    }
    pricing::PriceMap live()
    {
        return run([](sql::Connection& c) { return pricing::priceMapOf(pricing::readActivePrices(c)); });
    }
};

TEST_F(RetiredSeedPrices, ANewShopInAnotherCurrencyHasNothingToSell)
{
    setUpShop("KES", "KE");
    EXPECT_TRUE(live().empty());
    // Every seeded pair still has its row, but none is offered as a removed price either.
    EXPECT_EQ(run([](sql::Connection& c) { return test::rowCount(c, "prices"); }), 105);
    EXPECT_TRUE(fallback().empty());
}

TEST_F(RetiredSeedPrices, ANairaShopKeepsItsStarterPrices)
{
    setUpShop("NGN", "NG");
    EXPECT_EQ(live().size(), 105u);
    EXPECT_TRUE(fallback().empty());
}

TEST_F(RetiredSeedPrices, ThePriceTheOwnerRemovedIsStillTheFallback)
{
    setUpShop("KES", "KE");
    const auto [item, service] = firstPair();
    clock.advance(60'000);
    ASSERT_EQ(run([&](sql::Connection& c) { return pricing::setPrice(c, owner, item, service, 350, 500); }), std::nullopt);
    clock.advance(60'000);
    ASSERT_EQ(run([&](sql::Connection& c) { return pricing::removePrice(c, owner, item, service); }), std::nullopt);

    const auto offered = fallback();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered.at({item, service}).normal, 350);
    EXPECT_EQ(offered.at({item, service}).express, 500);
}

// Another device's row for a pair this device holds is merged into the local row; the mark of a
// retirement by set-up must come with it, and an owner's removal must stay an owner's removal.
TEST_F(RetiredSeedPrices, TheMarkSurvivesAMergeFromAnotherDevice)
{
    setUpShop("KES", "KE");
    const auto [item, service] = firstPair();
    ASSERT_EQ(run([&](sql::Connection& c) { return pricing::setPrice(c, owner, item, service, 350, 500); }), std::nullopt);

    struct Case {
        const char* what;
        std::int64_t pulledDeletedAt;
        std::optional<std::int64_t> offeredNormal;
    };
    const std::int64_t later = test::kNowSeconds + 600;
    const std::vector<Case> cases{
        {"retired by set-up on the other device", shell::kRetiredAtSetUpSeconds, std::nullopt},
        {"removed by the owner on the other device", later, 1200},
    };
    std::int64_t step = 0;
    for (const Case& tc : cases) {
        step += 1000;
        const std::int64_t updated = later + step;
        const std::vector<std::string> columns{"id",     "created_at", "updated_at", "deleted_at", "garment_type_id",
                                               "service_id", "normal", "express"};
        const sql::SqlArgs values{std::string("pulled-price"), updated, updated, tc.pulledDeletedAt, item, service,
                                  std::int64_t{1200}, std::int64_t{1800}};
        ASSERT_TRUE(run([&](sql::Connection& c) {
            return pricing::mergePulledPriceByKey(c, "pulled-price", updated * 1000, columns, values);
        })) << tc.what;
        const auto offered = fallback();
        EXPECT_EQ(offered.count({item, service}) ? std::optional(offered.at({item, service}).normal) : std::nullopt,
                  tc.offeredNormal)
            << tc.what;
    }
}

} // namespace
