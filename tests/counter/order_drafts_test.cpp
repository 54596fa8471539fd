/*
 * Checks how an unfinished order is kept and brought back. buildDraft copies the screen state into
 * an OrderDraft, draftJsonText turns it into JSON and saveDraftRow stores that text;
 * readOrderDrafts, fromJson and restoreDraft lead the other way. The id and the update time are
 * not in the JSON but travel beside it. Amounts are whole numbers in memory and text in the JSON,
 * written and read in the current currency, so the currency must be set beforehand. One unreadable
 * row must not hide the others.
 */
#include "counter/order_drafts.h"

#include "counter/counter_lines.h"
#include "counter/counter_test_support.h"
#include "shell/problem_log.h"
#include "support/console_capture.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

namespace vp::counter {
namespace {

using namespace vp::counter::test;
using Json = nlohmann::ordered_json;
constexpr std::nullopt_t none = std::nullopt;

// The shirt line has a speed, a base price and notes, the duvet line a weight instead, so filled
// and null keys both appear. usePackage and updatedAt keep their defaults. The discount is just a
// stored number here; nothing works it out from the lines.
OrderDraft fullDraft()
{
    OrderDraft d;
    d.id = "draft-1";
    d.customerId = "customer-1";
    d.customerName = "Ada Obi";
    d.serviceId = "wash";
    d.speed = "express";
    orders::DraftLine shirt = line("shirt", 2, "express", 1050);
    shirt.basePrice = 700;
    shirt.notes = "starch";
    orders::DraftLine duvet = line("duvet", 1, none, 1000);
    duvet.weightKg = 2.5;
    duvet.itemName = "Duvet";
    d.lines = {shirt, duvet};
    d.discount = 191;
    d.discountPreset = pricing::DiscountPreset{"Regular", 10, none}.toJson();
    d.deposit = 1000;
    d.depositMethod = "pos";
    d.notes = "Call first";
    d.dueOverride = sql::DateTime::fromMs(localMs(2026, 12, 16, 11, 0));
    d.orderType = "pickup";
    d.pickupFee = 505;
    d.deliveryFee = 0;
    d.skipPackages = {"pk-a", "pk-b"};
    d.sellPackageId = "def-1";
    return d;
}

// The exact text is compared, so key order counts: ordered_json keeps keys in the order they are
// added, where plain json sorts them by name. A fee of 0 is written as empty text, and optional
// values that are not set as null rather than left out.
TEST(DraftJson, WritesEveryKeyInItsFixedOrder)
{
    EXPECT_EQ(draftJsonText(fullDraft()),
              R"({"customerId":"customer-1","customerName":"Ada Obi","serviceId":"wash","speed":"express","lines":[)"
              R"({"garmentTypeId":"shirt","serviceId":"wash","itemName":"Shirt","serviceName":"Wash & Iron",)"
              R"("unitPrice":1050,"qty":2,"weightKg":null,"notes":"starch","speed":"express","basePrice":700},)"
              R"({"garmentTypeId":"duvet","serviceId":"wash","itemName":"Duvet","serviceName":"Wash & Iron",)"
              R"("unitPrice":1000,"qty":1,"weightKg":2.5,"notes":null,"speed":null,"basePrice":null}],)"
              R"("discount":191,"discountPreset":{"name":"Regular","percent":10},"deposit":"1000",)"
              R"("depositMethod":"pos","notes":"Call first","dueOverride":"2026-12-16T11:00:00.000",)"
              R"("orderType":"pickup","pickupFee":"505","deliveryFee":"","usePackage":true,)"
              R"("skipPackages":["pk-a","pk-b"],"sellPackageId":"def-1"})");

    // Only the id is set, and it is not part of the text, so this is the JSON of pure defaults.
    OrderDraft empty;
    empty.id = "draft-2";
    EXPECT_EQ(draftJsonText(empty),
              R"({"customerId":null,"customerName":null,"serviceId":null,"speed":null,"lines":[],"discount":0,)"
              R"("discountPreset":null,"deposit":"","depositMethod":"cash","notes":"","dueOverride":null,)"
              R"("orderType":"walkin","pickupFee":"","deliveryFee":"","usePackage":true,"skipPackages":[],)"
              R"("sellPackageId":null})");
}

TEST(DraftJson, ReadsBackWhatItWrote)
{
    const OrderDraft d = fullDraft();
    const auto updated = sql::DateTime::fromSeconds(1'765'000'000);
    OrderDraft expected = d;
    // The draft built above has no update time; fromJson puts in the one it is handed, so the
    // expected copy needs it too.
    expected.updatedAt = updated;
    EXPECT_EQ(OrderDraft::fromJson("draft-1", Json::parse(draftJsonText(d)), updated), expected);
}

// An absent or null key gives the default, and so does an empty due time. A line with just a name,
// a service and a price therefore reads as quantity 1, and a null usePackage reads as true.
TEST(DraftJson, MissingOrNullKeysTakeTheirDefaults)
{
    const OrderDraft read = OrderDraft::fromJson(
        "draft-9",
        Json::parse(R"({"lines":[{"itemName":"Shirt","serviceName":"Wash","unitPrice":700}],"dueOverride":"",)"
                    R"("customerId":null,"usePackage":null})"),
        none);
    OrderDraft expected;
    expected.id = "draft-9";
    orders::DraftLine l;
    l.itemName = "Shirt";
    l.serviceName = "Wash";
    l.unitPrice = 700;
    expected.lines = {l};
    EXPECT_EQ(read, expected);
    EXPECT_EQ(read.lines[0].qty, 1);
    EXPECT_EQ(read.depositMethod, "cash");
    EXPECT_EQ(read.orderType, "walkin");
    EXPECT_TRUE(read.usePackage);
    EXPECT_EQ(read.dueOverride, none);
}

// Drafts keep the fees and the deposit as the text of an amount field; older drafts hold them as
// they were typed, and they read as their fields read them.
TEST(DraftJson, ReadsTypedAmountsAsTheirFieldsDo)
{
    const struct {
        const char* typed;
        std::int64_t amount;
        const char* writtenBack;
    } cases[] = {
        {"1000", 1000, "1000"}, {"₦ 1,000", 1000, "1000"}, {" 1 500 ", 1500, "1500"},
        {"", 0, ""},           {"abc", 0, ""},            {"0", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CounterShop shop; // naira: no decimals
        const Json stored = {{"deposit", c.typed}, {"pickupFee", c.typed}, {"deliveryFee", c.typed}};
        const OrderDraft read = OrderDraft::fromJson("draft-old", stored, none);
        EXPECT_EQ(read.deposit, c.amount);
        EXPECT_EQ(read.pickupFee, c.amount);
        EXPECT_EQ(read.deliveryFee, c.amount);
        // Writing back evens the text out: "₦ 1,000" becomes "1000", and because 0 is written as
        // empty text, "0" and "abc" both end up blank.
        const Json written = read.toJson();
        EXPECT_EQ(written["deposit"], c.writtenBack);
        EXPECT_EQ(written["pickupFee"], c.writtenBack);
        EXPECT_EQ(written["deliveryFee"], c.writtenBack);
    }
}

TEST(DraftJson, AmountsInACurrencyWithDecimalsKeepTheirPoint)
{
    // Has to exist before the currency changes. toJson and fromJson are not handed a currency but
    // use the current one, which is shared state that outlasts a single call.
    vp::test::KeepCurrencyAndCountry keep;
    shell::setCurrentCurrency(shell::findCurrency("GHS"));
    OrderDraft d;
    d.id = "d";
    // Amounts are held in the smallest unit: with two decimals 150050 is 1500.50, while 500 is a
    // whole 5 and is written without decimals.
    d.deposit = 150050;
    d.pickupFee = 500;
    const Json written = d.toJson();
    EXPECT_EQ(written["deposit"], "1500.50");
    EXPECT_EQ(written["pickupFee"], "5");
    EXPECT_EQ(OrderDraft::fromJson("d", written, none), d);
}

// A text without a zone is local time and one ending in Z is UTC, so 10:00Z is the same moment as
// 11:00 in Lagos. Digits past the milliseconds are dropped, so .000250 adds nothing. Month 13
// gives none instead of rolling over into the next year.
TEST(DraftJson, ReadsDueTimesInTheFormsOthersWrite)
{
    const std::int64_t eleven = localMs(2026, 12, 16, 11, 0);
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"2026-12-16T11:00:00.000", eleven},
        {"2026-12-16T11:00:00.000250", eleven},
        {"2026-12-16T11:00:00", eleven},
        {"2026-12-16 11:00:00.000", eleven},
        {"2026-12-16T10:00:00.000Z", eleven}, // Lagos is UTC+1
        {"", none},
        {"soon", none},
        {"2026-13-40T11:00:00.000", none},
    };
    for (const auto& c : cases) {
        const auto read = parseDraftDateTime(c.text);
        EXPECT_EQ(read ? std::optional<std::int64_t>(read->ms) : none, c.expected) << c.text;
    }
}

// Each text is valid JSON, so parse succeeds and the exception has to come from fromJson. It must
// be std::invalid_argument, which the JSON library's own type errors are not, so letting those
// through would fail here.
TEST(DraftJson, AValueOfAnotherTypeIsRefused)
{
    // Money and counts must be JSON integers that fit a signed 64-bit value: 250.0 is refused
    // although it is whole, and 18446744073709551615 would turn into -1 if merely cast. A line has
    // no default for its item name or its price.
    const char* cases[] = {
        R"([])",
        R"("a draft")",
        R"({"customerId":5})",
        R"({"lines":{}})",
        R"({"lines":[5]})",
        R"({"lines":[{"serviceName":"Wash","unitPrice":700}]})",
        R"({"lines":[{"itemName":"Shirt","serviceName":"Wash"}]})",
        R"({"lines":[{"itemName":"Shirt","serviceName":"Wash","unitPrice":"700"}]})",
        R"({"lines":[{"itemName":"Shirt","serviceName":"Wash","unitPrice":700,"qty":1.5}]})",
        R"({"lines":[{"itemName":"Shirt","serviceName":"Wash","unitPrice":700,"weightKg":"2"}]})",
        R"({"discount":250.0})",
        R"({"discount":18446744073709551615})",
        R"({"discountPreset":"Regular"})",
        R"({"deposit":1000})",
        R"({"usePackage":"yes"})",
        R"({"skipPackages":"pk-a"})",
        R"({"skipPackages":[1]})",
        R"({"dueOverride":12})",
    };
    for (const char* text : cases)
        EXPECT_THROW(OrderDraft::fromJson("d", Json::parse(text), none), std::invalid_argument) << text;
}

// The preset decides the discount, and the stored amount stands in only when there is none: 191 is
// ignored beside "Regular", 250 alone becomes Other, and 0 alone means no discount. Inside a
// preset a value of the wrong type is passed over, not refused, so the percent "10" is dropped
// while the amount 300 stays.
TEST(DraftRestore, TakesOverTheDraftAndItsDiscount)
{
    CounterShop shop;
    const struct {
        const char* name;
        std::optional<Json> preset;
        std::int64_t discount;
        std::optional<pricing::DiscountPreset> expected;
    } cases[] = {
        {"a stored preset", Json::parse(R"({"name":"Regular","percent":10})"), 191,
         pricing::DiscountPreset{"Regular", 10, none}},
        {"an amount without a preset becomes Other", none, 250, pricing::DiscountPreset::other(250)},
        {"0 without a preset: no discount", none, 0, none},
        {"a preset with odd values keeps what reads", Json::parse(R"({"name":"Odd","percent":"10","amount":300})"), 0,
         pricing::DiscountPreset{"Odd", none, 300}},
    };
    for (const auto& c : cases) {
        OrderDraft d = fullDraft();
        d.discountPreset = c.preset;
        d.discount = c.discount;
        NewOrderScreenState state;
        // restoreDraft must replace what the state held before, not merge with it. In the case
        // without preset or amount, "Stale" has to go as well.
        state.discountPreset = pricing::DiscountPreset{"Stale", 5, none};
        state.skipPackages = {"stale"};
        restoreDraft(state, d);
        EXPECT_EQ(state.discountPreset, c.expected) << c.name;
        EXPECT_EQ(state.draftId, "draft-1") << c.name;
        EXPECT_EQ(state.lines, d.lines) << c.name;
        EXPECT_EQ(state.skipPackages, (std::set<std::string>{"pk-a", "pk-b"})) << c.name;
        EXPECT_EQ(state.sellPackageId, "def-1") << c.name;
        EXPECT_EQ(state.orderType, "pickup") << c.name;
        EXPECT_EQ(state.depositMethod, "pos") << c.name;
        EXPECT_EQ(state.deposit, 1000) << c.name;
        EXPECT_EQ(state.notes, "Call first") << c.name;
        EXPECT_EQ(state.pickupFee, 505) << c.name;
        EXPECT_EQ(state.dueOverride, d.dueOverride) << c.name;
        EXPECT_EQ(state.customer, none) << c.name << ": the screen reads the customer row";
        // The state takes over the draft's own text as last saved, so it starts out equal to what
        // is stored.
        EXPECT_EQ(state.lastSavedJson, draftJsonText(d)) << c.name;
    }
}

// Two shirts at 700 make 1400, so 10 % gives the 140 stored beside the preset. The skipped
// packages come out sorted because the state holds them in a std::set, so the order in which they
// were picked does not change the JSON.
TEST(DraftBuild, CopiesTheStateAndTheDiscountOfTheMoment)
{
    CounterShop shop;
    NewOrderScreenState state;
    state.customer = customer();
    state.draftId = "draft-1";
    state.lines = {line("shirt", 2)};
    state.discountPreset = pricing::DiscountPreset{"Regular", 10, none};
    state.notes = "note";
    state.skipPackages = {"b", "a"};
    const OrderDraft d = buildDraft(state, shop.inputs);
    EXPECT_EQ(d.id, "draft-1");
    EXPECT_EQ(d.customerId, "customer-1");
    EXPECT_EQ(d.customerName, "Ada Obi");
    EXPECT_EQ(d.discount, 140);
    EXPECT_EQ(d.discountPreset, Json::parse(R"({"name":"Regular","percent":10})"));
    EXPECT_EQ(d.skipPackages, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(d.usePackage);
    EXPECT_FALSE(d.isEmpty());

    NewOrderScreenState onlySale;
    onlySale.sellPackageId = "def-1";
    EXPECT_FALSE(buildDraft(onlySale, shop.inputs).isEmpty()) << "a screen that only sells a package keeps a draft";
    EXPECT_TRUE(buildDraft(NewOrderScreenState{}, shop.inputs).isEmpty());
}

class DraftRowsTest : public ::testing::Test {
protected:
    vp::test::DatabaseFixture fx;
};

TEST_F(DraftRowsTest, InsertOrUpdateByIdAndDeleteForGood)
{
    const auto queued = [&] { return fx.run([](sql::Connection& c) { return vp::test::rowCount(c, "sync_outbox"); }); };
    const std::int64_t queuedBefore = queued();
    OrderDraft d = fullDraft();
    fx.run([&](sql::Connection& c) { saveDraftRow(c, d); });
    // Without this step both saves would happen at the same instant, and createdAt could not be
    // seen to stay while updatedAt moves on.
    fx.clock.advance(5000);
    d.notes = "changed";
    fx.run([&](sql::Connection& c) { saveDraftRow(c, d); });
    const auto rows = fx.run([](sql::Connection& c) { return c.select<db::OrderDraftRow>(); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, "draft-1");
    EXPECT_EQ(rows[0].data, draftJsonText(d));
    EXPECT_EQ(rows[0].updatedAt.seconds(), fx.clock.nowMs() / 1000);
    EXPECT_LT(rows[0].createdAt, rows[0].updatedAt);

    fx.run([](sql::Connection& c) {
        // The row itself is deleted, not marked with deletedAt, and an id that is not in the table
        // is no error.
        deleteDraftRow(c, "draft-1");
        deleteDraftRow(c, "no-such-draft");
    });
    EXPECT_EQ(fx.run([](sql::Connection& c) { return vp::test::rowCount(c, "order_drafts"); }), 0);
    EXPECT_EQ(queued(), queuedBefore) << "drafts stay on the device that wrote them";
}

// Each row left out stands for one reason: draft-broken is JSON whose lines are no list,
// draft-garbage is not JSON at all, and draft-removed would read well but has deletedAt set.
// Reading must go on past a bad row and name its id in the log.
TEST_F(DraftRowsTest, ListsNewestFirstAndSkipsAnUnreadableRow)
{
    OrderDraft older = fullDraft();
    older.id = "draft-old";
    OrderDraft newer = fullDraft();
    newer.id = "draft-new";
    fx.run([&](sql::Connection& c) { saveDraftRow(c, older); });
    // The gaps of a minute give the rows different update times; between equal ones, newest first
    // would decide nothing.
    fx.clock.advance(60'000);
    fx.run([&](sql::Connection& c) {
        db::OrderDraftsCompanion broken;
        broken.id = std::string("draft-broken");
        broken.data = std::string(R"({"lines":"not a list"})");
        c.insert(broken);
        db::OrderDraftsCompanion notJson;
        notJson.id = std::string("draft-garbage");
        notJson.data = std::string("{{{");
        c.insert(notJson);
        db::OrderDraftsCompanion removed;
        removed.id = std::string("draft-removed");
        removed.data = draftJsonText(older);
        removed.deletedAt = sql::DateTime::fromMs(fx.clock.nowMs());
        c.insert(removed);
    });
    fx.clock.advance(60'000);
    fx.run([&](sql::Connection& c) { saveDraftRow(c, newer); });

    vp::test::ConsoleCapture console;
    const auto drafts = fx.run([](sql::Connection& c) { return readOrderDrafts(c); });
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts[0].id, "draft-new");
    EXPECT_EQ(drafts[1].id, "draft-old");
    EXPECT_TRUE(drafts[0].updatedAt);
    std::string log;
    for (const auto& l : vp::test::ConsoleCapture::lines())
        log += l + "\n";
    EXPECT_NE(log.find("[new order] An unfinished order could not be read and is not listed (draft draft-broken)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(draft draft-garbage)"), std::string::npos) << log;
}

// The screen's own draft is left out by its id alone, though it is as full as the one listed. The
// drafts that remain keep the order they were passed in.
TEST(ListedDrafts, LeaveOutTheScreensOwnAndEmptyOnes)
{
    OrderDraft a = fullDraft();
    a.id = "a";
    OrderDraft own = fullDraft();
    own.id = "own";
    OrderDraft empty;
    empty.id = "empty";
    OrderDraft onlySale;
    onlySale.id = "sale";
    onlySale.sellPackageId = "def-1";
    std::vector<std::string> ids;
    for (const auto& d : listedDrafts({a, own, empty, onlySale}, "own"))
        ids.push_back(d.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "sale"}));
}

} // namespace
} // namespace vp::counter
