/*
 * Checks what the price list writes store, refuse and log, mostly by running them against a test
 * database, and checks the text and field helpers whose results go into those writes. Database
 * tests start from two services, a shirt and a manager, make each write inside run() and read the
 * rows back in later run() calls. A write's refusal comes back as optional text, so an empty
 * optional means success. Comparing snapshots from before and after shows that refused, failed or
 * repeated writes left nothing behind. Expected timestamps are kNowSeconds plus whatever the test
 * moved the clock by. The current currency is state shared across calls, so tests that depend on
 * it set it first.
 */
#include "pricing/price_list_writes.h"

#include "database/settings_store.h"
#include "pricing/item_writes.h"
#include "pricing/price_list_queries.h"
#include "pricing/pricing_test_support.h"
#include "pricing/service_writes.h"
#include "pricing/speed_and_discount_writes.h"
#include "shell/country_currency.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <variant>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::pricing;
using test::kNowSeconds;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Compares equal to any empty std::optional, so it reads as "not refused" for a write's result and
// as "not set" for a nullable column or option field.
constexpr std::nullopt_t none = std::nullopt;

class PriceListWrites : public ::testing::Test, public test::DatabaseFixture {
protected:
    // As a member it is constructed before SetUp changes the current currency and destroyed after
    // the test body, so it spans the whole change.
    test::KeepCurrencyAndCountry keep;
    // Passed as the actor wherever a write is expected to be allowed.
    db::User manager;
    void SetUp() override
    {
        // Log texts and express rounding depend on the current currency. In NGN a stored 700 is
        // written as ₦700, with no minor unit, and the expected values below count on that.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        manager = run([](sql::Connection& c) {
            test::stockTwoServicesAndAShirt(c);
            return test::addUser(c, "manager");
        });
    }
    // Returns a value that can be compared, so a test can show that nothing changed without naming
    // the tables a write might have touched.
    test::DatabaseSnapshot snapshot()
    {
        return run([](sql::Connection& c) { return test::snapshotDatabase(c); });
    }
    // There is no filter on deletedAt, so removed prices are returned too. The tests need that to
    // see the deletion time and to notice a second row for the same item and service.
    std::vector<db::Price> pricesOf(const std::string& item)
    {
        return run([&](sql::Connection& c) { return c.select<db::Price>("WHERE garment_type_id = ? ORDER BY rowid", {item}); });
    }
};

// ---------------------------------------------------------------------------------------------
// Prices

TEST_F(PriceListWrites, SetPriceRevivesThePairsRowAndLogsWithTheLabel)
{
    // The label is built by the caller and handed to the write, which puts it at the start of the
    // activity entry.
    const std::string label = priceLabel("Shirt", "Wash & Iron");
    EXPECT_EQ(label, "Shirt · Wash & Iron");
    EXPECT_EQ(run([&](sql::Connection& c) { return setPrice(c, manager, "g-shirt", "s-wash", 700, 1050, label); }), none);
    const auto first = pricesOf("g-shirt");
    ASSERT_EQ(first.size(), 1u);

    // The clock takes milliseconds: 60'000 here appears as kNowSeconds + 60 in the stored deletion
    // time.
    clock.advance(60'000);
    EXPECT_EQ(run([&](sql::Connection& c) { return removePrice(c, manager, "g-shirt", "s-wash", label); }), none);
    EXPECT_EQ(pricesOf("g-shirt").at(0).deletedAt, test::secondsAt(kNowSeconds + 60));
    // Removing what is not offered changes and logs nothing.
    const auto removed = snapshot();
    EXPECT_EQ(run([&](sql::Connection& c) { return removePrice(c, manager, "g-shirt", "s-wash", label); }), none);
    EXPECT_EQ(run([&](sql::Connection& c) { return removePrice(c, manager, "g-shirt", "s-dry", label); }), none);
    EXPECT_EQ(snapshot(), removed);

    clock.advance(60'000);
    // No label is passed this time, and the activity list at the end holds no entry for 800, so a
    // write without a label goes unlogged.
    EXPECT_EQ(run([&](sql::Connection& c) { return setPrice(c, manager, "g-shirt", "s-wash", 800, 1200); }), none);
    const auto revived = pricesOf("g-shirt");
    ASSERT_EQ(revived.size(), 1u);
    // Removal keeps the row and marks it deleted. Setting a price again must reuse that row under
    // its old id and clear the mark, instead of inserting a second row for the pair.
    EXPECT_EQ(revived[0].id, first[0].id);
    EXPECT_EQ(revived[0].normal, 800);
    EXPECT_EQ(revived[0].express, 1200);
    EXPECT_EQ(revived[0].deletedAt, std::nullopt);
    // Two advances of 60 seconds each give 120.
    EXPECT_EQ(revived[0].updatedAt, test::secondsAt(kNowSeconds + 120));
    run([](sql::Connection& c) {
        EXPECT_EQ(test::activityEntries(c), (Entries{{"price", "Shirt · Wash & Iron: ₦700 (express ₦1,050)"},
                                                     {"price", "Shirt · Wash & Iron: no longer offered"}}));
    });
}

TEST_F(PriceListWrites, StoredExpressFollowsTheFirstVisibleOption)
{
    struct Case {
        const char* name;
        shell::SpeedOptions speeds;
        std::int64_t normal;
        std::int64_t express;
    };
    // The express price is the normal price plus the percentage of the first option that is not
    // hidden, rounded up to a multiple of 50 in this currency. For 710 at 50 percent that is 1065,
    // stored as 1100. With option A hidden, B's 100 percent applies and 700 becomes 1400. With no
    // options the express price equals the normal one, and a normal price of 0 gives 0 instead of
    // counting as missing.
    const std::vector<Case> cases = {
        {"none", {}, 700, 700},
        {"50 percent", {shell::SpeedOption{"express", "Express", 50, none, none, false}}, 700, 1050},
        {"rounded up to 50", {shell::SpeedOption{"express", "Express", 50, none, none, false}}, 710, 1100},
        {"hidden first", {shell::SpeedOption{"a", "A", 50, none, none, true}, shell::SpeedOption{"b", "B", 100, none, none, false}}, 700, 1400},
        {"zero is a price", {shell::SpeedOption{"express", "Express", 50, none, none, false}}, 0, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(expressPriceFor(tc.speeds, tc.normal), tc.express);
    }
}

// ---------------------------------------------------------------------------------------------
// Role refusals and whole transactions

TEST_F(PriceListWrites, EveryWriteRefusesAnyoneButManagersAndOwners)
{
    // The gown gets a price of its own so that removePrice and duplicateGarmentType have live data
    // to work on, apart from the shirt's price that setPrice writes.
    run([](sql::Connection& c) {
        test::addItem(c, "g-gown", "Gown");
        test::addPrice(c, "p1", "g-gown", "s-wash", 900);
    });
    using Write = std::function<std::optional<std::string>(sql::Connection&, const Actor&)>;
    // In the owner pass at the end these run in this order on one database, so order matters when
    // adding a case. For example, updateService on s-wash has to come before removeService on it.
    // saveServiceOrder still names s-wash after its removal and is expected to succeed.
    const std::vector<std::pair<const char*, Write>> writes = {
        {"setPrice", [](sql::Connection& c, const Actor& a) { return setPrice(c, a, "g-shirt", "s-wash", 1, 1, "x"); }},
        {"removePrice", [](sql::Connection& c, const Actor& a) { return removePrice(c, a, "g-gown", "s-wash", "x"); }},
        {"addService", [](sql::Connection& c, const Actor& a) { return addService(c, a, "Starch", 48, 24, ""); }},
        {"updateService", [](sql::Connection& c, const Actor& a) { return updateService(c, a, "s-wash", "W", 1, 1, ""); }},
        {"removeService", [](sql::Connection& c, const Actor& a) { return removeService(c, a, "s-wash"); }},
        {"saveServiceOrder", [](sql::Connection& c, const Actor& a) { return saveServiceOrder(c, a, {"s-dry", "s-wash"}); }},
        {"saveSpeeds", [](sql::Connection& c, const Actor& a) { return saveSpeeds(c, a, {}); }},
        {"saveDiscountPresets", [](sql::Connection& c, const Actor& a) { return saveDiscountPresets(c, a, {}); }},
        {"saveGarmentType",
         [](sql::Connection& c, const Actor& a) { return saveGarmentType(c, a, none, "Kaftan", "Bags", false, {}).refusal; }},
        {"storeItemCategories", [](sql::Connection& c, const Actor& a) { return storeItemCategories(c, a, {"A"}); }},
        {"setGarmentTypeShown", [](sql::Connection& c, const Actor& a) { return setGarmentTypeShown(c, a, "g-shirt", false); }},
        {"duplicateGarmentType", [](sql::Connection& c, const Actor& a) { return duplicateGarmentType(c, a, "g-gown").refusal; }},
        {"saveGarmentTypeOrder", [](sql::Connection& c, const Actor& a) { return saveGarmentTypeOrder(c, a, {"g-gown"}); }},
    };
    // The last case has the right role but an inactive account, so checking the role name alone
    // would not be enough to refuse it.
    const std::vector<test::RoleCase> refused = {
        {"nobody signed in", none}, {"cashier", "cashier"}, {"inactive manager", "manager", false}};
    for (const auto& rc : refused) {
        // The user is added before the snapshot is taken; otherwise the new user row itself would
        // show up as a difference.
        const auto actor = run([&](sql::Connection& c) { return test::addUserOf(c, rc); });
        const auto before = snapshot();
        for (const auto& [name, write] : writes) {
            SCOPED_TRACE(std::string(rc.name) + ": " + name);
            EXPECT_EQ(run([&](sql::Connection& c) { return write(c, actor); }), std::string(kOnlyManagerChangesPrices));
        }
        // One comparison after the whole list is enough, since a change by any of the refused
        // writes would still show here.
        EXPECT_EQ(snapshot(), before) << rc.name;
    }
    // The same calls with the same arguments must succeed for an owner. This shows that the
    // refusals above came from the role and not from bad arguments.
    const auto owner = run([](sql::Connection& c) { return test::addUser(c, "owner"); });
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run([&](sql::Connection& c) { return write(c, owner); }), none);
    }
}

TEST_F(PriceListWrites, AFailedPriceWriteTakesItsEntryWithIt)
{
    const auto before = snapshot();
    EXPECT_THROW(run([&](sql::Connection& c) {
                     // Simulates a full disk at the first statement that mentions the quoted
                     // prices table. Statements that don't mention it, such as one that writes the
                     // activity entry, go through, which is how a half-finished write could arise.
                     c.setStatementHook([](std::string_view sqlText) {
                         if (sqlText.find("\"prices\"") != std::string_view::npos)
                             throw sql::SqlError(13, "database or disk is full");
                     });
                     std::optional<std::string> result;
                     try {
                         result = setPrice(c, manager, "g-shirt", "s-wash", 700, 700, "Shirt · Wash & Iron");
                     } catch (...) {
                         // The hook belongs to the connection, so it is cleared before the
                         // exception leaves; otherwise later statements on this connection that
                         // name the table would fail too. The rethrow lets run() see the failure,
                         // and EXPECT_THROW needs it as well.
                         c.setStatementHook({});
                         throw;
                     }
                     c.setStatementHook({});
                     return result;
                 }),
                 sql::SqlError);
    // Equality here means the price and its log entry share one transaction: neither is kept
    // without the other.
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------------------------
// Services

TEST(ServiceTexts, HoursLabels)
{
    // Positive multiples of 24 are shown as days and everything else as hours, so 48 is "2 days"
    // but 36 stays "36 hours". Zero and -24 also divide evenly by 24 and must still read as hours.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 hours"}, {1, "1 hour"}, {2, "2 hours"}, {23, "23 hours"}, {24, "1 day"},
        {36, "36 hours"}, {48, "2 days"}, {72, "3 days"}, {25, "25 hours"}, {-24, "-24 hours"},
    };
    for (const auto& [hours, label] : cases)
        EXPECT_EQ(hoursLabel(hours), label) << hours;
}

TEST(ServiceTexts, HoursFieldsFallBackWhenNotWholeNumbers)
{
    // Each row is the typed text, the fallback and the expected hours. Spaces around the number
    // are ignored, and zero and negative whole numbers are taken as typed. Empty text, decimals,
    // words and numbers too large for 64 bits give the fallback.
    const std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> cases = {
        {"36", 48, 36}, {" 72 ", 48, 72}, {"", 48, 48}, {"0", 48, 0}, {"-5", 24, -5},
        {"1.5", 24, 24}, {"two", 48, 48}, {"99999999999999999999", 48, 48},
    };
    for (const auto& [text, fallback, hours] : cases)
        EXPECT_EQ(hoursFromField(text, fallback), hours) << text;
    // The name is trimmed for the message in the same way as it is when the service is stored.
    EXPECT_EQ(serviceAddedMessage("  Starch & Iron "), "Starch & Iron added. Set its prices under Items & prices.");
    EXPECT_EQ(removeServiceTitle("Starch"), "Remove Starch?");
}

TEST_F(PriceListWrites, ServicesAreAddedLastChangedRemovedAndOrdered)
{
    // A service that is already deleted holds the highest sort, 7. New services are numbered after
    // it, so the two added below get 8 and 9; skipping deleted rows would give lower numbers.
    run([](sql::Connection& c) { test::addService(c, "s-gone", "Old", 7, kNowSeconds - 100); });
    // The short code is trimmed and put in upper case, so " dc " is stored as "DC". A code of
    // nothing but spaces, as for Steam, is stored as null and not as empty text.
    EXPECT_EQ(run([&](sql::Connection& c) { return addService(c, manager, "  Starch ", 36, 12, " dc "); }), none);
    EXPECT_EQ(run([&](sql::Connection& c) { return addService(c, manager, "Steam", 48, 24, "   "); }), none);
    EXPECT_EQ(run([&](sql::Connection& c) { return addService(c, manager, "   ", 48, 24, ""); }),
              std::string(kServiceNeedsName));
    clock.advance(1'000);
    EXPECT_EQ(run([&](sql::Connection& c) { return updateService(c, manager, "s-wash", " Wash ", 72, 6, "wi"); }), none);
    run([](sql::Connection& c) {
        const auto starch = c.selectOne<db::Service>("WHERE name = 'Starch'");
        ASSERT_TRUE(starch);
        EXPECT_EQ(starch->sort, 8);
        EXPECT_EQ(starch->turnaroundHours, 36);
        EXPECT_EQ(starch->expressHours, 12);
        EXPECT_EQ(starch->shortCode, std::optional<std::string>("DC"));
        const auto steam = c.selectOne<db::Service>("WHERE name = 'Steam'");
        EXPECT_EQ(steam->sort, 9);
        EXPECT_EQ(steam->shortCode, std::nullopt);
        const auto wash = c.selectOne<db::Service>("WHERE id = 's-wash'");
        EXPECT_EQ(wash->name, "Wash");
        // An update leaves the service where it was in the order; the new name, hours and code
        // don't touch sort.
        EXPECT_EQ(wash->sort, 1);
        EXPECT_EQ(wash->shortCode, std::optional<std::string>("WI"));
        EXPECT_EQ(wash->updatedAt, test::secondsAt(kNowSeconds + 1));
        // A live price on s-dry, added just before that service is removed, to show what the
        // removal does to prices.
        test::addPrice(c, "p1", "g-shirt", "s-dry", 1000);
    });

    EXPECT_EQ(run([&](sql::Connection& c) { return removeService(c, manager, "s-dry"); }), none);
    const auto removed = snapshot();
    // Removing a service twice is accepted, but the second call must leave the database as it was,
    // with no second log entry.
    EXPECT_EQ(run([&](sql::Connection& c) { return removeService(c, manager, "s-dry"); }), none);
    EXPECT_EQ(snapshot(), removed);
    run([](sql::Connection& c) {
        EXPECT_EQ(test::deletedSeconds(c, "services", "s-dry"), kNowSeconds + 1);
        // Removing a service does not delete its prices: this row stays live, so code that reads
        // prices can't take a live price as proof of a live service.
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p1"), none);
        // Of the service writes so far, the removal is the one that logged; adding and updating
        // left no entry.
        EXPECT_EQ(test::activityEntries(c), (Entries{{"price", "Removed the service Dry Clean"}}));
    });

    // A, B, C with A dragged below C.
    EXPECT_EQ(run([&](sql::Connection& c) {
                  const auto ids = std::vector<std::string>{"s-wash", "s-dry", "s-gone"};
                  // Each id's position in the list becomes its sort, counted from 0. The deleted
                  // s-gone is listed as well and is renumbered from 7 to 1 like the others.
                  return saveServiceOrder(c, manager, {ids[1], ids[2], ids[0]});
              }),
              none);
    run([](sql::Connection& c) {
        std::vector<std::pair<std::string, std::int64_t>> sorts;
        // Rows are read by id, not by sort, so the indexes below stay fixed and a wrong number
        // shows up against the right service.
        for (const auto& r : c.query("SELECT id, sort FROM services WHERE id IN ('s-wash', 's-dry', 's-gone') ORDER BY id"))
            sorts.emplace_back(r.text(0), r.integer(1));
        EXPECT_EQ(sorts[0], (std::pair<std::string, std::int64_t>{"s-dry", 0}));
        EXPECT_EQ(sorts[1], (std::pair<std::string, std::int64_t>{"s-gone", 1}));
        EXPECT_EQ(sorts[2], (std::pair<std::string, std::int64_t>{"s-wash", 2}));
    });
}

// ---------------------------------------------------------------------------------------------
// Express options and discount presets

TEST(SpeedEditor, ChecksInOrder)
{
    // Stands for the option being edited. A successful check takes its id from here and the other
    // values from the fields.
    const shell::SpeedOption edited{"express", "Express", 50, none, none, false};
    struct Case {
        SpeedOptionFields fields;
        std::variant<shell::SpeedOption, std::string> result;
    };
    // Fields are name, percent, from hours and to hours. The percent must be a whole number from 0
    // to 1000, both ends included. A start without an end is refused, while an end alone is fine.
    // A start equal to the end is allowed, but 12 to 6 is reversed. A start that can't be read,
    // such as "six", is treated as left empty and doesn't cause a refusal.
    const std::vector<Case> cases = {
        {{" ", "50", "", ""}, std::string(kSpeedNeedsName)},
        {{"Fast", "", "", ""}, std::string(kSpeedNeedsPercent)},
        {{"Fast", "-1", "", ""}, std::string(kSpeedNeedsPercent)},
        {{"Fast", "1001", "", ""}, std::string(kSpeedNeedsPercent)},
        {{"Fast", "fifty", "", ""}, std::string(kSpeedNeedsPercent)},
        {{"Fast", "50", "6", ""}, std::string(kSpeedNeedsMostHours)},
        {{"Fast", "50", "12", "6"}, std::string(kSpeedHoursReversed)},
        {{" Fast ", "0", "", ""}, shell::SpeedOption{"express", "Fast", 0, none, none, false}},
        {{"Fast", "1000", "12", "12"}, shell::SpeedOption{"express", "Fast", 1000, 12, 12, false}},
        {{"Fast", " 50 ", "", "12"}, shell::SpeedOption{"express", "Fast", 50, none, 12, false}},
        {{"Fast", "50", "six", "12"}, shell::SpeedOption{"express", "Fast", 50, none, 12, false}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.fields.name + "|" + tc.fields.percent + "|" + tc.fields.from + "|" + tc.fields.to);
        // The result holds either the finished option or the refusal text, so one comparison
        // covers both outcomes.
        EXPECT_EQ(checkSpeedOptionFields(tc.fields, edited), tc.result);
    }
    // With no option being edited the id stays empty, and addSpeedOption fills it in when the
    // option joins the list.
    const auto fresh = checkSpeedOptionFields({"Fast", "20", "", ""}, none);
    ASSERT_TRUE(std::holds_alternative<shell::SpeedOption>(fresh));
    EXPECT_EQ(std::get<shell::SpeedOption>(fresh).id, "");
}

TEST(SpeedEditor, ListEditsAndRowTexts)
{
    const shell::SpeedOptions options = {shell::SpeedOption{"express", "Express", 50, none, none, false}};
    // The last eight characters of this id become the new option's id, here speed_12345678.
    const std::string id = "0190aaaa-bbbb-7ccc-8ddd-eeee12345678";
    const auto added = addSpeedOption(options, shell::SpeedOption{"", "Same day", 100, 6, 12, true}, id);
    ASSERT_EQ(added.size(), 2u);
    // The option was passed in as hidden but comes out visible: adding an option always shows it.
    EXPECT_EQ(added[1], (shell::SpeedOption{"speed_12345678", "Same day", 100, 6, 12, false}));
    // Replacing matches on id and keeps the position in the list. That matters because the first
    // visible option sets the stored express price.
    const auto hidden = replaceSpeedOption(added, added[0].hiddenCopy());
    EXPECT_TRUE(hidden[0].hidden);
    EXPECT_EQ(hidden[1], added[1]);
    // An id that isn't in the list changes nothing; the option is not appended.
    EXPECT_EQ(replaceSpeedOption(added, shell::SpeedOption{"nope", "X", 1, none, none, false}), added);
    EXPECT_EQ(speedOptionTitle(added[1]), "Same day · +100%");
    EXPECT_EQ(speedOptionSubtitle(added[0]), "Ready in each service's express time");
    // Without a window the subtitle refers to each service's own express hours; with one it uses
    // the shared window label, so both places word it alike.
    EXPECT_EQ(speedOptionSubtitle(added[1]), "Ready in " + *shell::speedWindowLabel(added[1]));
}

TEST(DiscountEditor, SaveOnlyWithANameAndAValueInRange)
{
    test::KeepCurrencyAndCountry keep;
    // USD has two decimals, so amounts are held in cents and "12.50" becomes 1250.
    shell::setCurrentCurrency(shell::findCurrency("USD"));
    struct Case {
        std::string name;
        DiscountKind kind;
        std::string value;
        std::optional<DiscountPreset> preset;
    };
    // A preset carries either a percent or an amount, with the other left empty. Percentages run
    // from 1 to 100, so 0 and 101 give no preset. Spaces and the percent sign are dropped before
    // reading, which turns "1 0 %" into 10. A blank name, an unreadable value or an amount too
    // large to hold also gives no preset.
    const std::vector<Case> cases = {
        {" Regular ", DiscountKind::percent, "10", DiscountPreset{"Regular", 10, none}},
        {"All", DiscountKind::percent, "100", DiscountPreset{"All", 100, none}},
        {"Too much", DiscountKind::percent, "101", none},
        {"Typed", DiscountKind::percent, "1 0 %", DiscountPreset{"Typed", 10, none}},
        {"Zero", DiscountKind::percent, "0", none},
        {"Empty", DiscountKind::percent, "", none},
        {"  ", DiscountKind::percent, "10", none},
        {"Staff", DiscountKind::amount, "12.50", DiscountPreset{"Staff", none, 1250}},
        {"Letters", DiscountKind::amount, "abc", none},
        {"Huge", DiscountKind::amount, "99999999999999999999", none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name + " " + tc.value);
        EXPECT_EQ(checkDiscountPresetFields(tc.name, tc.kind, tc.value), tc.preset);
    }
}

TEST(DiscountEditor, AValueThatIsNoNumberOfItsKindIsRefusedWithTheFieldsMessage)
{
    test::KeepCurrencyAndCountry keep;
    struct Case {
        const char* currency;
        DiscountKind kind;
        std::string value;
        std::optional<std::string> refusal;
        std::optional<DiscountPreset> preset;
    };
    const std::string percent(kDiscountNeedsPercent);
    const std::string amount(kDiscountNeedsAmount);
    // The percent sign may stand on either side of the number, and an amount may carry the
    // currency symbol, spaces and thousands commas. The letter O typed for a zero, a minus sign,
    // brackets and exponents are refused instead of being stripped down to some other number.
    // "12.5" is refused in NGN, which has no decimals here, while "0.125" in USD is 12.5 cents and
    // rounds up to 13.
    const std::vector<Case> cases = {
        {"NGN", DiscountKind::percent, "1O", percent, none},
        {"NGN", DiscountKind::percent, "-5", percent, none},
        {"NGN", DiscountKind::percent, "12.5", percent, none},
        {"NGN", DiscountKind::percent, "VP:0001-1", percent, none},
        {"NGN", DiscountKind::percent, "%15", none, DiscountPreset{"Staff", 15, none}},
        {"NGN", DiscountKind::percent, " 15 % ", none, DiscountPreset{"Staff", 15, none}},
        {"NGN", DiscountKind::amount, "1O0O", amount, none},
        {"NGN", DiscountKind::amount, "(100)", amount, none},
        {"NGN", DiscountKind::amount, "1e5", amount, none},
        {"NGN", DiscountKind::amount, "12.5", amount, none},
        {"NGN", DiscountKind::amount, "₦ 2,500", none, DiscountPreset{"Staff", none, 2500}},
        {"USD", DiscountKind::amount, "0.125", none, DiscountPreset{"Staff", none, 13}},
        // An empty field is refused without a word, as before.
        {"NGN", DiscountKind::amount, "", none, none},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string(tc.currency) + " \"" + tc.value + "\"");
        // Set for each case before both calls, because the same amount text is read differently in
        // each currency.
        shell::setCurrentCurrency(shell::findCurrency(tc.currency));
        EXPECT_EQ(discountValueRefusal(tc.kind, tc.value), tc.refusal);
        // The two functions must agree: wherever there is a refusal there is no preset. The empty
        // field is the one case that gives neither.
        EXPECT_EQ(checkDiscountPresetFields("Staff", tc.kind, tc.value), tc.preset);
    }
}

TEST_F(PriceListWrites, SpeedsAndPresetsAreStoredWhole)
{
    // A shop on the older single-option keys keeps that option under its id when one is added.
    run([](sql::Connection& c) {
        db::writeSettings(c, {{"express_label", "Express"}, {"express_markup", "50"}, {"express_enabled", "1"}});
        // The speeds row has to go, so that parseSpeeds builds its list from the single-option
        // keys written above.
        c.execute("DELETE FROM settings WHERE key = 'speeds'");
    });
    const auto older = run([](sql::Connection& c) { return shell::parseSpeeds(db::readSettingsMap(c)); });
    ASSERT_EQ(older.size(), 1u);
    ASSERT_EQ(older[0].id, "express");
    const auto options =
        addSpeedOption(older, shell::SpeedOption{"", "Same day", 100, none, 8, false}, "0190aaaa-bbbb-7ccc-8ddd-eeee87654321");
    EXPECT_EQ(run([&](sql::Connection& c) { return saveSpeeds(c, manager, options); }), none);
    // Reading back the whole list shows that the older option was saved along with the new one,
    // under the id "express", and not replaced by it.
    EXPECT_EQ(run([](sql::Connection& c) { return shell::parseSpeeds(db::readSettingsMap(c)); }), options);

    // One preset of each kind, so the round trip covers both the percent and the amount form.
    const DiscountPresets presets = {DiscountPreset{"Regular", 10, none}, DiscountPreset{"Staff", none, 500}};
    EXPECT_EQ(run([&](sql::Connection& c) { return saveDiscountPresets(c, manager, presets); }), none);
    EXPECT_EQ(run([](sql::Connection& c) { return parseDiscountPresets(db::readSetting(c, "discount_presets")); }), presets);
}

// ---------------------------------------------------------------------------------------------
// Items

db::GarmentType itemIn(const std::string& category)
{
    db::GarmentType g;
    g.category = category;
    return g;
}

TEST(ItemTexts, CategoryChoices)
{
    struct Case {
        const char* name;
        db::SettingsMap settings;
        std::vector<db::GarmentType> items;
        std::vector<std::string> choices;
    };
    // The choices are the stored lines, or the built-in list when the setting is missing or empty,
    // followed by categories in use that aren't there yet. In the last case the setting splits
    // into four lines: the blank one and "By weight" are dropped and " Women" keeps its leading
    // space. The items then add "men", since comparison is case sensitive, but not "By weight" or
    // the empty category.
    const std::vector<Case> cases = {
        {"built in plus those in use",
         {},
         {itemIn("Kids"), itemIn("Shoes"), itemIn("Shoes")},
         {"Clothes", "Native wear", "Kids", "Household", "Accessories", "Shoes"}},
        {"empty setting counts as missing", {{"item_categories", ""}}, {}, {"Clothes", "Native wear", "Kids", "Household", "Accessories"}},
        {"stored lines, blanks and By weight dropped",
         {{"item_categories", "Men\n \nBy weight\n Women"}},
         {itemIn("By weight"), itemIn("men"), itemIn("")},
         {"Men", " Women", "men"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(itemCategories(tc.settings, tc.items), tc.choices);
    }
    EXPECT_EQ(initialCategory(none), "Clothes");
    // "By weight" is not offered as a choice, so an item that still has it opens with the default
    // category, as a new item does.
    EXPECT_EQ(initialCategory(itemIn("By weight")), "Clothes");
    EXPECT_EQ(initialCategory(itemIn("Men")), "Men");
    EXPECT_TRUE(itemDialogCanSave("Kaftan", "Men"));
    EXPECT_FALSE(itemDialogCanSave(" ", "Men"));
    EXPECT_FALSE(itemDialogCanSave("Kaftan", "  "));
    EXPECT_EQ(itemAddedMessage(" Duvet ", true), "Duvet added. Now set its prices per kg.");
    EXPECT_EQ(itemAddedMessage("Shirt", false), "Shirt added. Now set its prices.");
    EXPECT_EQ(itemUnitChangedMessage(true), "Check its prices: they are now per kg.");
    EXPECT_EQ(itemUnitChangedMessage(false), "Check its prices: they are now per piece.");
}

TEST(ItemTexts, CopyNames)
{
    // The set of taken names is in lower case and candidates are compared that way, while the
    // result keeps the source's spelling. Candidates are tried as (copy), (copy 2), (copy 3) and
    // so on until one is free, so a taken (copy 2) doesn't stop a free (copy) from being used. A
    // source that already ends in (copy) keeps that ending and gets another.
    const std::vector<std::tuple<std::string, std::set<std::string>, std::string>> cases = {
        {"Shirt", {"shirt"}, "Shirt (copy)"},
        {"Shirt", {"shirt", "shirt (copy)", "shirt (copy 2)"}, "Shirt (copy 3)"},
        {"Shirt", {"shirt (copy 2)"}, "Shirt (copy)"},
        {"Shirt (copy)", {"shirt (copy) (copy)"}, "Shirt (copy) (copy 2)"},
    };
    for (const auto& [source, taken, name] : cases)
        EXPECT_EQ(copyName(source, taken), name) << source;
}

TEST_F(PriceListWrites, ItemsSaveWithTheirCategories)
{
    const std::vector<std::string> choices = {"Clothes", "Men"};
    // The deleted item's sort of 40 still counts, which is why the next new item gets 41.
    run([](sql::Connection& c) { test::addItem(c, "g-gone", "Old", kNowSeconds - 100, false, 40); });
    // No id means a new item. "Bags" is not among the choices once trimmed, so it is appended to
    // them and the whole list is written to the setting, one category per line.
    const auto added = run([&](sql::Connection& c) { return saveGarmentType(c, manager, none, " Duvet ", " Bags ", true, choices); });
    ASSERT_TRUE(added.item);
    EXPECT_EQ(added.item->name, "Duvet");
    EXPECT_EQ(added.item->category, "Bags");
    EXPECT_TRUE(added.item->perKg);
    EXPECT_TRUE(added.item->active);
    EXPECT_EQ(added.item->sort, 41);
    EXPECT_EQ(run([](sql::Connection& c) { return db::readSetting(c, "item_categories"); }),
              std::optional<std::string>("Clothes\nMen\nBags"));

    // A category among the choices writes no setting.
    run([](sql::Connection& c) { db::writeSetting(c, "item_categories", "kept"); });
    clock.advance(1'000);
    const auto changed =
        run([&](sql::Connection& c) { return saveGarmentType(c, manager, std::string("g-shirt"), "Shirt ", "Men", true, choices); });
    ASSERT_TRUE(changed.item);
    EXPECT_TRUE(changed.item->perKg);
    EXPECT_EQ(changed.item->sort, 1);
    EXPECT_EQ(changed.item->updatedAt, test::secondsAt(kNowSeconds + 1));
    EXPECT_EQ(run([](sql::Connection& c) { return db::readSetting(c, "item_categories"); }), std::optional<std::string>("kept"));
    EXPECT_EQ(run([&](sql::Connection& c) { return saveGarmentType(c, manager, none, " ", "Men", false, choices).refusal; }),
              std::string(kItemNeedsNameAndCategory));

    // The given list replaces the stored one as a whole; nothing from the old setting is merged
    // in.
    EXPECT_EQ(run([&](sql::Connection& c) { return storeItemCategories(c, manager, {"Men", "Women"}); }), none);
    EXPECT_EQ(run([](sql::Connection& c) { return db::readSetting(c, "item_categories"); }),
              std::optional<std::string>("Men\nWomen"));
    run([](sql::Connection& c) { EXPECT_TRUE(test::activityEntries(c).empty()); });
}

TEST_F(PriceListWrites, HidingKeepsEverythingButTheFlag)
{
    run([](sql::Connection& c) { test::addPrice(c, "p1", "g-shirt", "s-wash", 700); });
    clock.advance(1'000);
    // Hiding and showing again must end where it began apart from updatedAt. The price has to stay
    // live throughout, because a hidden item can come back.
    EXPECT_EQ(run([&](sql::Connection& c) { return setGarmentTypeShown(c, manager, "g-shirt", false); }), none);
    EXPECT_EQ(run([&](sql::Connection& c) { return setGarmentTypeShown(c, manager, "g-shirt", true); }), none);
    run([](sql::Connection& c) {
        const auto item = c.selectOne<db::GarmentType>("WHERE id = 'g-shirt'");
        EXPECT_TRUE(item->active);
        EXPECT_EQ(item->sort, 1);
        EXPECT_EQ(item->category, "Men");
        EXPECT_EQ(item->updatedAt, test::secondsAt(kNowSeconds + 1));
        EXPECT_EQ(test::deletedSeconds(c, "prices", "p1"), none);
        EXPECT_TRUE(test::activityEntries(c).empty());
    });
}

TEST_F(PriceListWrites, DuplicatesCarryLivePricesAndTakeTheNextCopyName)
{
    run([](sql::Connection& c) {
        // The first two copies take (copy) and, ignoring case, (copy 2). The third is deleted, so
        // its name is free to use again, but its sort of 9 still counts and the new copy gets 10.
        test::addItem(c, "g-c1", "Shirt (copy)", none, false, 5);
        test::addItem(c, "g-c2", "shirt (COPY 2)", none, false, 6);
        test::addItem(c, "g-c3", "Shirt (copy 3)", kNowSeconds - 100, false, 9);
        test::addPrice(c, "p1", "g-shirt", "s-wash", 700);
        // A deleted price, which must not come back to life on the copy; just the s-wash price is
        // carried over.
        test::addPrice(c, "p2", "g-shirt", "s-dry", 1200, kNowSeconds - 100);
        db::GarmentTypesCompanion hide;
        // The source is hidden so that the active flag expected on the copy can't have been
        // carried over from it.
        hide.active = false;
        c.update(hide, "id = 'g-shirt'");
    });
    const auto copy = run([&](sql::Connection& c) { return duplicateGarmentType(c, manager, "g-shirt"); });
    ASSERT_TRUE(copy.item);
    EXPECT_EQ(copy.item->name, "Shirt (copy 3)");
    EXPECT_EQ(copy.item->category, "Men");
    EXPECT_FALSE(copy.item->perKg);
    EXPECT_TRUE(copy.item->active);
    EXPECT_EQ(copy.item->sort, 10);
    const auto prices = pricesOf(copy.item->id);
    ASSERT_EQ(prices.size(), 1u);
    EXPECT_EQ(prices[0].serviceId, "s-wash");
    EXPECT_EQ(prices[0].normal, 700);
    EXPECT_EQ(prices[0].express, 750);
    run([](sql::Connection& c) {
        // The copied prices are covered by this one entry and don't log entries of their own.
        EXPECT_EQ(test::activityEntries(c), (Entries{{"price", "Duplicated Shirt as Shirt (copy 3) (with its prices)"}}));
    });
}

TEST_F(PriceListWrites, ItemOrderPutsTheTabFirstAndKeepsDeletedSorts)
{
    run([](sql::Connection& c) {
        // Items sold per kg and per piece alternate in sort, so the expected order shows both
        // groups being pulled apart. The shirt from SetUp has sort 1.
        test::addItem(c, "g-k1", "Duvet", none, true, 2);
        test::addItem(c, "g-p2", "Gown", none, false, 3);
        test::addItem(c, "g-k2", "Wash & fold", none, true, 4);
        test::addItem(c, "g-p3", "Tie", none, false, 5);
        test::addItem(c, "g-gone", "Old", kNowSeconds - 100, false, 77);
    });
    const auto items = run([](sql::Connection& c) { return readGarmentTypes(c, GarmentTypeFilter{false, false}); });
    // Takes the new order of one tab and appends the remaining items in the order they already
    // had: the two per kg items lead, then the pieces with sorts 1, 3 and 5.
    const auto order = completeGarmentTypeOrder({"g-k2", "g-k1"}, items);
    EXPECT_EQ(order, (std::vector<std::string>{"g-k2", "g-k1", "g-shirt", "g-p2", "g-p3"}));
    EXPECT_EQ(run([&](sql::Connection& c) { return saveGarmentTypeOrder(c, manager, order); }), none);
    run([](sql::Connection& c) {
        std::vector<std::string> names;
        // The second filter flag includes deleted items. Old keeps its 77 because it wasn't in the
        // saved order, while the listed items are renumbered from 0.
        for (const auto& g : readGarmentTypes(c, GarmentTypeFilter{false, true}))
            names.push_back(g.name + ":" + std::to_string(g.sort));
        EXPECT_EQ(names, (std::vector<std::string>{"Wash & fold:0", "Duvet:1", "Shirt:2", "Gown:3", "Tie:4", "Old:77"}));
        EXPECT_TRUE(test::activityEntries(c).empty());
    });
}

} // namespace
