/*
 * These tests follow a tag code from its making to its use: codes are given to the pieces of an
 * order, read back from scanned or typed text, and used to find the order with its customer.
 * Numbering and parsing are checked on values in memory, the lookup on a temporary database. The
 * part before the hyphen is the order's number, and that is what links the three.
 */
#include "orders/tag_codes.h"

#include "database/tables/all_tables.h"
#include "support/database_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kNow = test::DatabaseFixture::kDefaultNowMs / 1000;

// The three item fields the numbering tests fill in. tagNo is text such as "0042-1 to 2" and may
// be empty or hold no range at all.
struct Line {
    std::string id;
    std::int64_t qty;
    std::string tagNo;
};

// Builds the details in memory with just the number and the lines; everything else keeps its
// default. Lines stay in the order given, which matters for those without a range.
OrderDetails orderOf(const std::string& number, const std::vector<Line>& lines)
{
    OrderDetails details;
    details.order.number = number;
    for (const auto& l : lines) {
        db::OrderItem item;
        item.id = l.id;
        item.qty = l.qty;
        item.tagNo = l.tagNo;
        details.items.push_back(item);
    }
    return details;
}

// (code, piece, line id) of every tag, and the pieces count they all carry.
struct Tag {
    std::string code;
    std::int64_t piece;
    std::string line;
    // Lets whole vectors of tags be compared in one expectation.
    friend bool operator==(const Tag&, const Tag&) = default;
};

TEST(AssignTagCodes, OnePerPieceByNumberWithTheGapsOfRemovedLines)
{
    struct Case {
        const char* name;
        std::string number;
        std::vector<Line> lines; // live lines, in the order they were entered
        std::vector<Tag> tags;
        std::int64_t pieces;
    };
    // A line's first number comes from its range and its quantity gives the rest: "0042-4 to 6"
    // with 3 pieces gives 4, 5 and 6. After B0007-4, a line of 2 without a range takes 5 and 6,
    // and the next takes 7. The pieces count is the sum of the live quantities, so with line b
    // removed it is 5 although the highest number is still 6.
    const std::vector<Case> cases = {
        {"three lines",
         "0042",
         {{"a", 2, "0042-1 to 2"}, {"b", 1, "0042-3"}, {"c", 3, "0042-4 to 6"}},
         {{"0042-1", 1, "a"}, {"0042-2", 2, "a"}, {"0042-3", 3, "b"}, {"0042-4", 4, "c"}, {"0042-5", 5, "c"},
          {"0042-6", 6, "c"}},
         6},
        {"the middle line removed leaves its number out",
         "0042",
         {{"a", 2, "0042-1 to 2"}, {"c", 3, "0042-4 to 6"}},
         {{"0042-1", 1, "a"}, {"0042-2", 2, "a"}, {"0042-4", 4, "c"}, {"0042-5", 5, "c"}, {"0042-6", 6, "c"}},
         5},
        {"a line without a range follows the previous line's last number",
         "B0007",
         {{"a", 1, "B0007-4"}, {"b", 2, ""}, {"c", 1, "no range"}},
         {{"B0007-4", 4, "a"}, {"B0007-5", 5, "b"}, {"B0007-6", 6, "b"}, {"B0007-7", 7, "c"}},
         4},
        {"lines entered out of number order come out sorted",
         "0009",
         {{"late", 2, "0009-3 to 4"}, {"early", 2, "0009-1 to 2"}},
         {{"0009-1", 1, "early"}, {"0009-2", 2, "early"}, {"0009-3", 3, "late"}, {"0009-4", 4, "late"}},
         4},
        {"no lines", "0001", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tags = assignTagCodes(orderOf(c.number, c.lines));
        std::vector<Tag> got;
        for (const auto& t : tags) {
            // Collected in the order returned, so the comparison below also checks that the tags
            // are sorted by number.
            got.push_back({t.code, t.piece, t.item.id});
            EXPECT_EQ(t.pieces, c.pieces) << t.code;
        }
        EXPECT_EQ(got, c.tags);
    }
}

TEST(ParseTagCode, AcceptsOnlyOneLetterDigitsHyphenDigits)
{
    struct Case {
        std::string text;
        std::optional<std::string> code;
        std::string orderNumber; // of the code, when there is one
    };
    // Outer white space and one "VP:" in either case are dropped, and the letter becomes a
    // capital: "b0042-3" gives "B0042-3". The letter belongs to the order number, so that code
    // leads to order B0042 and not 0042.
    const std::vector<Case> cases = {
        {"  vp:0042-3  ", "0042-3", "0042"},
        {"VP:0042-3", "0042-3", "0042"},
        {"b0042-3", "B0042-3", "B0042"},
        {"0042-3", "0042-3", "0042"},
        {"\t12-100\n", "12-100", "12"},
        {"0042", none, ""},
        {"AB0042-3", none, ""},
        {"0042-3x", none, ""},
        {"0042-", none, ""},
        {"-3", none, ""},
        {"B-3", none, ""},
        {"0042-3-1", none, ""},
        {"VP: 0042-3", none, ""}, // nothing is trimmed after the prefix
        {"VP:VP:0042-3", none, ""},
        {"0042 -3", none, ""},
        {"", none, ""},
        {"VP:", none, ""},
        {"\xD9\xA1-\xD9\xA2", none, ""}, // digits of another script
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto code = parseTagCode(c.text);
        EXPECT_EQ(code, c.code);
        if (code) {
            EXPECT_EQ(orderNumberOfTag(*code), c.orderNumber);
        }
    }
    // Without a hyphen there is no piece number to cut off, and the whole text is returned.
    EXPECT_EQ(orderNumberOfTag("0042"), "0042");
}

class TagLookupDb : public ::testing::Test, public test::DatabaseFixture {};

TEST_F(TagLookupDb, FindsTheLiveOrderOfANumberWithItsCustomer)
{
    // Holds the few values the checks need, copied out of the lookup so they can be compared after
    // run() has ended.
    struct Found {
        std::optional<std::string> orderId;
        std::optional<std::string> customerName;
        std::string message;
    };
    struct Case {
        std::string text;
        std::optional<std::string> order; // the key of the order expected
        std::string message;
    };
    // A cancelled order is still found, a removed one is not. The message for an unknown order
    // quotes the parsed code, so "vp:0045-2" is reported as 0045-2, while text that is no tag gets
    // a message of its own.
    const std::vector<Case> cases = {
        {"VP:0042-3", "plain", ""},
        {"0042-99", "plain", ""}, // the piece number plays no part
        {"vp:b0042-1", "prefixed", ""},
        {"0043-1", "cancelled", ""},
        {"0044-1", none, "No order found for tag 0044-1"}, // removed
        {"vp:0045-2", none, "No order found for tag 0045-2"},
        {"0042", none, "That is not a Vostrapine tag"},
        {"hello", none, "That is not a Vostrapine tag"},
    };
    const auto results = run([&](sql::Connection& c) {
        db::CustomersCompanion ada;
        ada.name = std::string("Ada");
        ada.phone = std::string("2348000000000");
        const auto customer = c.insertReturning(ada).id;
        std::map<std::string, std::string> ids;
        // Stores the new id under a key, because ids are known only after the insert and the cases
        // above have to name their orders beforehand.
        auto addOrder = [&](const std::string& key, const std::string& number, const std::string& status,
                            bool removed) {
            auto set = db::OrdersCompanion::insert(number, customer, sql::DateTime::fromSeconds(kNow), 0, 0);
            set.status = status;
            // A removed order keeps its row; the deletion time alone marks it, so the lookup has
            // to filter on it.
            if (removed)
                set.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromSeconds(kNow));
            ids[key] = c.insertReturning(set).id;
        };
        addOrder("removed", "0044", "received", true);
        // 0042 and B0042 both exist, so a lookup that ignored the letter could return the wrong
        // one.
        addOrder("plain", "0042", "received", false);
        addOrder("prefixed", "B0042", "ready", false);
        addOrder("cancelled", "0043", "cancelled", false);
        std::vector<std::pair<std::optional<std::string>, Found>> out;
        for (const auto& cs : cases) {
            const auto lookup = lookUpTag(c, cs.text);
            Found f{lookup.row ? std::optional(lookup.row->order.id) : none,
                    lookup.row ? std::optional(lookup.row->customer.name) : none, lookup.message};
            out.emplace_back(cs.order ? std::optional(ids.at(*cs.order)) : none, f);
        }
        return out;
    });
    // Results are matched to cases by index below, so a different length has to stop the test
    // here.
    ASSERT_EQ(results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        const auto& [expectedId, found] = results[i];
        EXPECT_EQ(found.orderId, expectedId);
        EXPECT_EQ(found.customerName, expectedId ? std::optional<std::string>("Ada") : none);
        EXPECT_EQ(found.message, cases[i].message);
    }
}

TEST_F(TagLookupDb, FindOrderByTagTakesTheWholeNumberOnly)
{
    const auto found = run([](sql::Connection& c) {
        db::CustomersCompanion ada;
        ada.name = std::string("Ada");
        ada.phone = std::string("2348000000000");
        const auto customer = c.insertReturning(ada).id;
        // The only order is 00421. Finding it by 0042 would mean a prefix match, and finding it by
        // % or 0042% would mean that the text was used as a search pattern.
        c.insert(db::OrdersCompanion::insert("00421", customer, sql::DateTime::fromSeconds(kNow), 0, 0));
        std::vector<bool> out;
        for (const char* number : {"0042", "00421", "%", "0042%"})
            out.push_back(findOrderByTag(c, number).has_value());
        return out;
    });
    EXPECT_EQ(found, (std::vector<bool>{false, true, false, false}));
}

} // namespace
