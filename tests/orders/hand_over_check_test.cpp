/*
 * Tests the check of an order's pieces against their tags before it is handed over.
 * newHandOverCheck builds the state from the order's lines, then checkScannedTag or setTagTicked
 * changes the ticked tags in it. A scanned code that is well formed but not among the order's tags
 * is returned by checkScannedTag; the caller looks up the order with findOrderByTag and passes the
 * answer to tagLookedUp, which writes the message. The first tests need no database, the last one
 * runs this whole path against one.
 */
#include "orders/hand_over_check.h"

#include "database/tables/all_tables.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;
using Codes = std::set<std::string>;

// Order 0412 with a line of two pieces and one of one.
OrderDetails order0412()
{
    OrderDetails d;
    d.order.number = "0412";
    // A line of two pieces has one text for both tags, so the check has to spread it out: these
    // two lines make the three tags 0412-1, 0412-2 and 0412-3.
    const std::vector<std::pair<std::string, std::int64_t>> lines = {{"0412-1 to 2", 2}, {"0412-3", 1}};
    for (const auto& [tag, qty] : lines) {
        db::OrderItem item;
        item.id = tag;
        item.qty = qty;
        item.tagNo = tag;
        d.items.push_back(item);
    }
    return d;
}

TEST(HandOverCheck, AnOrderWithoutClothesHasNothingToCheck)
{
    auto state = newHandOverCheck(OrderDetails{});
    EXPECT_EQ(handOverCheckTitle(state), "Check items: 0 of 0");
    // With no tags there is none left unticked, so an empty order counts as done.
    EXPECT_TRUE(state.allTicked());
}

TEST(HandOverCheck, EntriesTickOrSayWhatIsWrong)
{
    struct Case {
        const char* text;
        std::optional<std::string> lookUp; // the code left for the lookup
        Codes ticked;
        std::optional<std::string> message;
        bool error;
    };
    // Each entry follows the ones before it.
    const std::vector<Case> cases = {
        {"hello", none, {}, "Not a Vostrapine tag", true},
        {"VP:0412-2", none, {"0412-2"}, "✓ 0412-2", false},
        {"  vp:0412-2 ", none, {"0412-2"}, "✓ 0412-2", false}, // a second scan changes nothing
        {"0412-3", none, {"0412-2", "0412-3"}, "✓ 0412-3", false},
        {"0412", none, {"0412-2", "0412-3"}, "Not a Vostrapine tag", true},
        {"0412-9", "0412-9", {"0412-2", "0412-3"}, "Not a Vostrapine tag", true}, // left for the lookup
        {"vp:0099-1", "0099-1", {"0412-2", "0412-3"}, "Not a Vostrapine tag", true},
        {"VP:0412-1", none, {"0412-1", "0412-2", "0412-3"}, "✓ 0412-1", false},
    };
    // One state goes through the whole table, so the ticks add up from entry to entry and the
    // order of the cases matters.
    auto state = newHandOverCheck(order0412());
    EXPECT_EQ(handOverCheckTitle(state), "Check items: 0 of 3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The returned code has lost its spaces and prefix: "vp:0099-1" comes back as "0099-1". It
        // is empty both for a tag that was ticked and for text that is no tag, such as "0412"
        // without a piece number.
        EXPECT_EQ(checkScannedTag(state, c.text), c.lookUp);
        EXPECT_EQ(state.ticked, c.ticked);
        EXPECT_EQ(state.message, c.message);
        EXPECT_EQ(state.messageIsError, c.error);
    }
    EXPECT_TRUE(state.allTicked());
    EXPECT_EQ(handOverCheckTitle(state), "Check items: 3 of 3");
}

TEST(HandOverCheck, TickingByHandOnlyTakesTheOrdersTags)
{
    // Tags that are not in the order are ignored without an error: 0412-7 has the right number but
    // no such piece, and 0099-1 is of another order.
    auto state = newHandOverCheck(order0412());
    setTagTicked(state, "0412-1", true);
    setTagTicked(state, "0412-7", true);
    setTagTicked(state, "0099-1", true);
    EXPECT_EQ(state.ticked, (Codes{"0412-1"}));
    setTagTicked(state, "0412-2", true);
    setTagTicked(state, "0412-3", true);
    EXPECT_TRUE(state.allTicked());
    setTagTicked(state, "0412-2", false);
    EXPECT_EQ(handOverCheckTitle(state), "Check items: 2 of 3");
    EXPECT_FALSE(state.allTicked());
}

class HandOverLookupDb : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(HandOverLookupDb, ACodeOfNoTagOfTheOrderNamesTheOrderItBelongsTo)
{
    run([](sql::Connection& c) {
        for (const auto& [number, name] : std::vector<std::pair<std::string, std::string>>{{"0099", "Tunde Bello"},
                                                                                           {"0412", "Ada Obi"}}) {
            db::CustomersCompanion cu;
            cu.name = name;
            cu.phone = std::string("2348000000000");
            // The inner insert runs first, since the order needs the id of its customer.
            c.insert(db::OrdersCompanion::insert(number, c.insertReturning(cu).id,
                                                 sql::DateTime::fromSeconds(1'765'000'000), 100, 100));
        }
    });
    struct Case {
        const char* code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"0099-1", "Wrong order! Tag 0099-1 belongs to #0099 · Tunde Bello. Keep it aside."},
        {"0412-9", "Wrong order! Tag 0412-9 belongs to #0412 · Ada Obi. Keep it aside."},
        {"7777-1", "Tag 7777-1 is not in this order"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto state = newHandOverCheck(order0412());
        // Starts from the message of an earlier good scan, so the test fails if the lookup leaves
        // it standing.
        state.message = "✓ 0412-1";
        state.messageIsError = false;
        const auto code = checkScannedTag(state, c.code);
        ASSERT_EQ(code, std::optional<std::string>(c.code));
        // The order number is the part of the tag before the piece, "0099" for "0099-1". No order
        // has the number 7777, so the lookup finds nothing and the message names no order.
        const auto found = run([n = orderNumberOfTag(*code)](sql::Connection& conn) { return findOrderByTag(conn, n); });
        tagLookedUp(state, *code, found);
        EXPECT_EQ(state.message, c.message);
        EXPECT_TRUE(state.messageIsError);
        // A lookup only explains the code; it must not tick anything, even when the order found is
        // 0412 itself.
        EXPECT_TRUE(state.ticked.empty());
    }
}

} // namespace
