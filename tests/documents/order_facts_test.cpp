/*
 * Checks the facts the documents read off an order: its express names, whether it only sells a
 * package, its piece count, the customer's first name and the name of its order type. The express
 * options are shared state outside the order, so the fixture swaps in two known ones before each
 * test and restores the earlier ones afterwards. The tests start from the sample walk-in order and
 * change its lines.
 */
#include "documents/order_facts.h"

#include "documents/order_samples.h"
#include "shell/speeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::documents;

// Puts the express options in force back as the test found them.
class OrderFacts : public ::testing::Test {
protected:
    // The member is initialised before the body runs, so it holds the options as they were before
    // the replacement.
    OrderFacts() : before_(shell::currentSpeeds())
    {
        shell::applySpeeds({{"speeds", R"([{"id":"express","name":"Express","percent":50},)"
                                         R"({"id":"same_day","name":"Same day","percent":100}])"}});
    }
    // Runs even when an assertion ended the test early, so later tests do not inherit these
    // options.
    ~OrderFacts() override { shell::applySpeeds({{"speeds", shell::speedsToJson(before_)}}); }

private:
    shell::SpeedOptions before_;
};

TEST_F(OrderFacts, SpeedNamesAreDistinctInFirstSeenOrder)
{
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> speeds;
        bool oldExpressFlag;
        std::optional<std::string> names;
    };
    // An id missing from the options falls back to "Express". The order's old flag gives the same
    // name when no line has a speed, and with neither there is no name at all.
    const std::vector<Case> cases = {
        {"all normal", {std::nullopt, std::nullopt}, false, std::nullopt},
        {"one express", {std::nullopt, "express"}, false, "Express"},
        {"two kinds, repeated", {"same_day", "express", "same_day"}, false, "Same day + Express"},
        {"an id the shop dropped", {"overnight"}, false, "Express"},
        {"an old express order without line speeds", {std::nullopt, std::nullopt}, true, "Express"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = test::walkInOrder();
        d.items.clear();
        for (std::size_t i = 0; i < c.speeds.size(); ++i) {
            d.items.push_back(test::clothesLine("Shirt", "Wash", 1, 100, "T" + std::to_string(i)));
            d.items.back().speed = c.speeds[i];
        }
        d.order.express = c.oldExpressFlag;
        EXPECT_EQ(speedNames(d), c.names);
    }
}

TEST_F(OrderFacts, PackageSalePiecesAndLabels)
{
    auto d = test::walkInOrder();
    EXPECT_FALSE(isPackageSale(d));
    // Quantities are added up, not lines: 2 shirts and 1 suit make 3.
    EXPECT_EQ(pieceCount(d), 3);
    d.items.clear();
    EXPECT_FALSE(isPackageSale(d)) << "no lines at all sells nothing";
    // A pickup fee alone is no package sale. With no clothes lines, one extra of kind "package"
    // makes it one, even beside other extras, and extras never add to the pieces.
    d.extraLines.push_back(test::extraLine("pickup", "Pickup", 500));
    EXPECT_FALSE(isPackageSale(d));
    d.extraLines.push_back(test::extraLine("package", "Family 20", 25000));
    EXPECT_TRUE(isPackageSale(d));
    EXPECT_EQ(pieceCount(d), 0);

    // The name is cut at its first space and not trimmed beforehand, so " Ada" gives an empty
    // first name.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Ada Obi", "Ada"}, {"Chukwuemeka", "Chukwuemeka"}, {"Mary Jane Watson", "Mary"}, {"", ""}, {" Ada", ""}};
    for (const auto& [name, first] : names)
        EXPECT_EQ(firstName(name), first) << name;
}

TEST_F(OrderFacts, OrderTypesAgainstTheShopsTypes)
{
    EXPECT_EQ(currentOrderTypeName("walkin"), "Walk-in");
    // An id that matches none of the shop's types still gets a printable name.
    EXPECT_EQ(currentOrderTypeName("gone"), "Other");
}

} // namespace
