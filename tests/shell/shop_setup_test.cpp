/*
 * Tests the first set-up of a shop against a freshly made database in a temporary folder. A
 * SetupInput and ready-made PIN credentials go into completeSetup, which stores the shop's
 * settings, retires the seeded prices if the currency is not naira, and adds the owner last.
 * ShopState then reads back what those steps left behind. Refused set-ups must leave the data as
 * it was, whether the cause is a failed write, bad fields, existing staff or a join still in
 * progress.
 */
#include "database/app_database.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "shell/shop_setup.h"
#include "shell/staff.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace vp;
using vp::test::await;

// A snapshot of the data set-up may touch, taken before and after so a test can compare the two.
struct ShopState {
    db::SettingsMap settings;
    std::int64_t livePrices = 0;
    std::int64_t retiredPricesNow = 0;
    std::int64_t liveItems = 0;
    std::int64_t services = 0;
    std::vector<db::User> users;
};

class ShopSetup : public ::testing::Test {
protected:
    // Waits for the database work to finish and hands back its result, so tests read as plain
    // steps and an error from the callback reaches EXPECT_THROW.
    template <class F>
    auto run(F f)
    {
        return await(db.run(std::move(f)));
    }
    ShopState state()
    {
        return run([](sql::Connection& c) {
            // Suits only queries that give one row with one whole number; std::get throws for
            // another type.
            const auto count = [&](const char* sql, const sql::SqlArgs& args = {}) {
                return std::get<std::int64_t>(c.query(sql, args).at(0).at(0));
            };
            // Same clock and whole seconds as the stored times. Moving the clock between set-up
            // and state() would make retiredPricesNow zero, as updated_at would no longer equal
            // this.
            const std::int64_t now = sql::DateTime::fromMs(c.clock().nowMs()).seconds();
            ShopState s;
            s.settings = db::readSettingsMap(c);
            s.livePrices = count("SELECT COUNT(*) FROM prices WHERE deleted_at IS NULL");
            // Retired by set-up: marked with the set-up mark, updated now so the change wins everywhere.
            s.retiredPricesNow = count("SELECT COUNT(*) FROM prices WHERE deleted_at = ? AND updated_at = ?",
                                       {shell::kRetiredAtSetUpSeconds, now});
            s.liveItems = count("SELECT COUNT(*) FROM garment_types WHERE deleted_at IS NULL");
            s.services = count("SELECT COUNT(*) FROM services WHERE deleted_at IS NULL");
            s.users = c.select<db::User>();
            return s;
        });
    }
    // The names carry blanks, tabs and a line break so that each set-up also exercises trimming.
    // The two PIN fields agree, and a test that wants a refusal changes one of them.
    static shell::SetupInput input(std::string currency = "NGN", std::string country = "NG")
    {
        shell::SetupInput in;
        in.shopName = "  Sparkle Laundry \t";
        in.ownerName = "\n Ada Obi  ";
        in.pin = "2580";
        in.pinRepeat = "2580";
        in.countryCode = std::move(country);
        in.currencyCode = std::move(currency);
        return in;
    }
    db::User setUp(const shell::SetupInput& in)
    {
        // The hash and salt are passed beside the input, not worked out from in.pin by this
        // helper. The credentials are copied into the callback, so it does not reach back into the
        // fixture.
        return run([in, creds = credentials](sql::Connection& c) {
            return shell::completeSetup(c, in, creds.hash, creds.salt);
        });
    }

    // The order of these members matters: db is built from the folder and the clock, so both must
    // come first, and they are then destroyed after it.
    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    db::AppDatabase db{tmp.paths(), clock};
    // Made from the same PIN that input() fills in. Change both together, or pinMatches would fail
    // for an owner who typed the right PIN.
    shell::PinCredentials credentials = shell::makePinCredentials("2580", 3);
};

TEST_F(ShopSetup, NairaShopKeepsTheSeededPrices)
{
    const auto owner = setUp(input());
    const auto s = state();
    EXPECT_EQ(s.livePrices, 105);
    EXPECT_EQ(s.settings.at("shop_name"), "Sparkle Laundry");
    EXPECT_EQ(s.settings.at("shop_country"), "NG");
    EXPECT_EQ(s.settings.at("shop_currency"), "NGN");
    ASSERT_EQ(s.users.size(), 1u);
    EXPECT_EQ(s.users[0], owner);
}

TEST_F(ShopSetup, OtherCurrencyRetiresEveryPriceButKeepsItemsAndServices)
{
    // One hour in milliseconds. Without the move, an updated_at equal to now could be left over
    // from when the prices were seeded; after it, only set-up can have written that time.
    clock.advance(3'600'000);
    setUp(input("USD", "US"));
    const auto s = state();
    EXPECT_EQ(s.livePrices, 0);
    // All 105 prices that were live are marked as retired, and none is removed from the table.
    EXPECT_EQ(s.retiredPricesNow, 105);
    EXPECT_EQ(s.liveItems, 40);
    EXPECT_EQ(s.services, 3);
    EXPECT_EQ(s.settings.at("shop_country"), "US");
    EXPECT_EQ(s.settings.at("shop_currency"), "USD");
}

TEST_F(ShopSetup, OwnerIsStoredTrimmedAsActiveOwnerWithTheGivenPin)
{
    const auto owner = setUp(input("GHS", "GH"));
    EXPECT_EQ(owner.name, "Ada Obi");
    EXPECT_EQ(owner.role, "owner");
    EXPECT_TRUE(owner.active);
    EXPECT_EQ(owner.pinHash, credentials.hash);
    EXPECT_EQ(owner.pinSalt, credentials.salt);
    // The stored hash and salt must work for signing in, so the right PIN is tried along with one
    // that differs in its last digit.
    EXPECT_TRUE(shell::pinMatches(owner, "2580"));
    EXPECT_FALSE(shell::pinMatches(owner, "2581"));
}

TEST_F(ShopSetup, FieldChecksGiveOneMessagePerFailingField)
{
    constexpr const char* kShop = "Enter your shop name";
    constexpr const char* kOwner = "Enter your name";
    constexpr const char* kPin = "Use 4 to 6 digits";
    constexpr const char* kRepeat = "PINs do not match";
    struct Case {
        const char* shop;
        const char* owner;
        const char* pin;
        const char* repeat;
        // The expected message of each field; nullptr: it passes.
        const char* shopError;
        const char* ownerError;
        const char* pinError;
        const char* repeatError;
    };
    // Names are trimmed before the check but PINs are not: " 1234" fails as a PIN, and "1234 "
    // fails as a repeat of "1234". A short PIN repeated correctly gives only the PIN message. With
    // "12a4" and an empty repeat both messages appear, so one failing field does not hide another.
    const Case cases[] = {
        {"Sparkle", "Ada", "1234", "1234", nullptr, nullptr, nullptr, nullptr},
        {"Sparkle", "Ada", "123456", "123456", nullptr, nullptr, nullptr, nullptr},
        {" \t ", "Ada", "1234", "1234", kShop, nullptr, nullptr, nullptr},
        {"Sparkle", "\xc2\xa0", "1234", "1234", nullptr, kOwner, nullptr, nullptr}, // a no-break space
        {"", "", "1234", "1234", kShop, kOwner, nullptr, nullptr},
        {"Sparkle", "Ada", "123", "123", nullptr, nullptr, kPin, nullptr},
        {"Sparkle", "Ada", "1234567", "1234567", nullptr, nullptr, kPin, nullptr},
        {"Sparkle", "Ada", " 1234", " 1234", nullptr, nullptr, kPin, nullptr},
        {"Sparkle", "Ada", "1234", "1234 ", nullptr, nullptr, nullptr, kRepeat},
        {"Sparkle", "Ada", "1234", "4321", nullptr, nullptr, nullptr, kRepeat},
        {"Sparkle", "Ada", "12a4", "", nullptr, nullptr, kPin, kRepeat},
    };
    const auto message = [](const char* m) { return m ? std::optional<std::string>(m) : std::nullopt; };
    for (const auto& k : cases) {
        shell::SetupInput in;
        in.shopName = k.shop;
        in.ownerName = k.owner;
        in.pin = k.pin;
        in.pinRepeat = k.repeat;
        const auto errors = shell::checkSetupFields(in);
        const std::string label = std::string(k.shop) + "|" + k.owner + "|" + k.pin + "|" + k.repeat;
        EXPECT_EQ(errors.shopName, message(k.shopError)) << label;
        EXPECT_EQ(errors.ownerName, message(k.ownerError)) << label;
        EXPECT_EQ(errors.pin, message(k.pinError)) << label;
        EXPECT_EQ(errors.pinRepeat, message(k.repeatError)) << label;
        EXPECT_EQ(errors.any(), k.shopError || k.ownerError || k.pinError || k.repeatError) << label;
    }
}

TEST_F(ShopSetup, ARefusedSetupLeavesNothingWritten)
{
    const auto before = state();
    ASSERT_EQ(before.livePrices, 105);
    // Makes sure the currency key has no row yet; otherwise the comparisons below might not notice
    // one left by a refused set-up.
    ASSERT_FALSE(before.settings.count("shop_currency"));

    // The owner is the last write: refusing it must take the settings and the retired prices back.
    run([](sql::Connection& c) {
        c.execute("CREATE TEMP TRIGGER refuse_users BEFORE INSERT ON users "
                  "BEGIN SELECT RAISE(ABORT, 'users refused'); END");
    });
    EXPECT_THROW(setUp(input("USD", "US")), sql::SqlError);
    auto after = state();
    EXPECT_EQ(after.settings, before.settings);
    EXPECT_EQ(after.livePrices, 105);
    EXPECT_TRUE(after.users.empty());

    // The trigger goes first, so the next refusal can come only from the PIN repeat, which is
    // reported with a different exception type.
    run([](sql::Connection& c) { c.execute("DROP TRIGGER temp.refuse_users"); });
    auto bad = input("USD", "US");
    bad.pinRepeat = "2581";
    EXPECT_THROW(setUp(bad), std::invalid_argument);
    after = state();
    EXPECT_EQ(after.settings, before.settings);
    EXPECT_EQ(after.livePrices, 105);
}

TEST_F(ShopSetup, ASecondSetupIsRefusedWhileStaffExist)
{
    const auto owner = setUp(input());
    // Uses another currency on purpose: if the refusal came too late, the 105 naira prices would
    // already be retired.
    auto again = input("USD", "US");
    again.ownerName = "Someone Else";
    EXPECT_THROW(setUp(again), shell::ShopAlreadySetUpError);
    const auto s = state();
    EXPECT_EQ(s.settings.at("shop_currency"), "NGN");
    EXPECT_EQ(s.livePrices, 105);
    ASSERT_EQ(s.users.size(), 1u);
    EXPECT_EQ(s.users[0].id, owner.id);
}

} // namespace

namespace {

// A device that took a shop's records in place of its own waits for them: a new owner and shop
// name made meanwhile would reach every device of that shop.
TEST_F(ShopSetup, SetupIsRefusedWhileAJoinedShopsRecordsAreOnTheirWay)
{
    // Only the text "true" is tried as a pending join; an empty marker must behave like no row at
    // all, or a finished join would block set-up for good.
    struct Case {
        const char* marker; // nullptr: no row
        bool refused;
    };
    for (const Case k : {Case{"true", true}, Case{"", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(k.marker ? k.marker : "(no row)");
        run([&](sql::Connection& c) {
            // Each round starts with no staff, since the owner made in one round would cause a
            // ShopAlreadySetUpError in the next. The shop name is removed as well, so that finding
            // none after the refusal proves nothing was written.
            c.execute("DELETE FROM users");
            c.execute("DELETE FROM settings WHERE key IN ('shop_name', ?)", {std::string(shell::kJoiningShopSetting)});
            if (k.marker)
                db::writeSetting(c, shell::kJoiningShopSetting, k.marker);
            return 0;
        });
        if (k.refused) {
            EXPECT_THROW(setUp(input()), shell::ShopJoinPendingError);
            const auto s = state();
            EXPECT_TRUE(s.users.empty());
            EXPECT_EQ(s.settings.count("shop_name"), 0u);
        } else {
            EXPECT_EQ(setUp(input()).name, "Ada Obi");
        }
    }
}

} // namespace
