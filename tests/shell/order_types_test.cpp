/*
 * Covers the list of order types from its stored JSON text through lookups and edits to the save
 * that needs an owner. The reader is the hub: a fault in the text yields builtInOrderTypes(),
 * which is why the sample in kShopList and shopList() differs from that list. Reader, writer,
 * model and edit tests work on plain values, while the save test goes through the database of an
 * AppFixture. applyOrderTypes() and currentOrderTypes() share state that outlives a call, and
 * their test expects the built-in list on entry and ends with it in force again.
 */
#include "shell/order_types.h"

#include "database/settings_store.h"
#include "shell/permissions.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace vp::shell {
namespace {

// A usable stored list that differs from the built-in one, so a reader that wrongly accepts a
// faulty variant of it cannot pass for the fallback.
const std::string kShopList =
    R"([{"id":"walkin","name":"Counter"},{"id":"hotel","name":"Hotel run","pickup":true}])";

// The value that kShopList has to parse to, so the two must be changed together. The three
// booleans are pickup, delivery and hidden, in that order; a flag the text leaves out is false.
OrderTypes shopList()
{
    return OrderTypes{{{"walkin", "Counter", false, false, false},
                       {"hotel", "Hotel run", true, false, false}}};
}

TEST(OrderTypesReader, StoredListIsReadInOrder)
{
    EXPECT_EQ(parseOrderTypes(kShopList), shopList());
}

// One bad element discards the whole list, and good entries before it are not salvaged. With a
// numeric second name, for instance, the result is the four built-in types and not a list holding
// just "Counter".
TEST(OrderTypesReader, EveryFaultGivesTheWholeBuiltInList)
{
    struct Case {
        const char* what;
        // nullopt stands for a setting that has no stored value, which is a different input from
        // the empty text in the second row.
        std::optional<std::string> text;
    };
    // The rows go from text that is not JSON, through JSON of the wrong shape, to arrays with one
    // bad element. The trailing text row catches a reader that stops after the first complete
    // value: it would return shopList() here.
    const Case cases[] = {
        {"missing", std::nullopt},
        {"empty text", ""},
        {"not JSON", "walkin,pickup"},
        {"cut-off JSON", R"([{"id":"walkin","name":"Counter"},{"id":"hotel")"},
        {"trailing text", kShopList + " x"},
        {"JSON null", "null"},
        {"object instead of array", R"({"id":"walkin","name":"Counter"})"},
        {"empty array", "[]"},
        {"first id is not walkin", R"([{"id":"pickup","name":"Pickup"},{"id":"walkin","name":"Counter"}])"},
        {"element is not an object", R"([{"id":"walkin","name":"Counter"},"hotel"])"},
        {"second name is a number", R"([{"id":"walkin","name":"Counter"},{"id":"hotel","name":5}])"},
        {"id missing", R"([{"id":"walkin","name":"Counter"},{"name":"Hotel run"}])"},
        {"id is a number", R"([{"id":"walkin","name":"Counter"},{"id":7,"name":"Hotel run"}])"},
        {"name missing", R"([{"id":"walkin","name":"Counter"},{"id":"hotel"}])"},
        {"name is null", R"([{"id":"walkin","name":null}])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOrderTypes(c.text), builtInOrderTypes()) << c.what;
}

// A flag of the wrong type is not a fault, unlike an id or name of the wrong type: "true" as text
// and the number 1 just leave the flag false. The unknown key "colour" is ignored.
TEST(OrderTypesReader, OnlyTheJsonValueTrueSetsAFlag)
{
    const auto types = parseOrderTypes(
        R"([{"id":"walkin","name":"Counter","pickup":"true","delivery":1,"hidden":false},)"
        R"({"id":"van","name":"Van","delivery":true,"hidden":true,"colour":"red"}])");
    // ASSERT ends the test on a wrong size, so the indexing below stays in range. The fallback
    // would show up here too, as it has four entries.
    ASSERT_EQ(types.entries.size(), 2u);
    EXPECT_EQ(types.entries[0], (OrderType{"walkin", "Counter", false, false, false}));
    EXPECT_EQ(types.entries[1], (OrderType{"van", "Van", false, true, true}));
}

TEST(OrderTypesReader, OddButWellFormedEntriesStayUnchanged)
{
    // Duplicate ids, an empty name and a hidden walk-in entry are kept as stored.
    const auto types = parseOrderTypes(
        R"([{"id":"walkin","name":"","hidden":true},{"id":"x","name":"A"},{"id":"x","name":"B"}])");
    // Equality with the stored entries also proves that none of these oddities triggers the
    // fallback.
    EXPECT_EQ(types, (OrderTypes{{{"walkin", "", false, false, true},
                                  {"x", "A", false, false, false},
                                  {"x", "B", false, false, false}}}));
}

// Pins the text character for character: no spaces, id and name first, and a flag written only
// when it is true. Walk-in has no flags and so gets two keys.
TEST(OrderTypesWriter, BuiltInListGivesExactCompactText)
{
    EXPECT_EQ(orderTypesToJson(builtInOrderTypes()),
              R"([{"id":"walkin","name":"Walk-in"},)"
              R"({"id":"pickup","name":"Pickup","pickup":true},)"
              R"({"id":"delivery","name":"Delivery","delivery":true},)"
              R"({"id":"both","name":"Pickup & delivery","pickup":true,"delivery":true}])");
}

TEST(OrderTypesWriter, FlagsKeepTheirOrderAndRoundTrip)
{
    // The second type has pickup and hidden but not delivery, so its flags must come out in that
    // order with the middle one skipped. Its name tests that quotes are escaped while the accented
    // letter is written as itself.
    const OrderTypes types{{{"walkin", "Walk-in", false, false, false},
                            {"type_1a2b3c4d", "Caf\u00e9 \"run\"", true, false, true},
                            {"type_9f8e7d6c", "", false, true, false}}};
    const std::string text = orderTypesToJson(types);
    EXPECT_EQ(text, R"([{"id":"walkin","name":"Walk-in"},)"
                    R"({"id":"type_1a2b3c4d","name":"Café \"run\"","pickup":true,"hidden":true},)"
                    R"({"id":"type_9f8e7d6c","name":"","delivery":true}])");
    // Flags missing from the text come back as false and the empty name survives, so writing and
    // reading lose nothing.
    EXPECT_EQ(parseOrderTypes(text), types);
}

TEST(OrderTypeModel, CopyWithReplacesOnlyTheGivenFields)
{
    const OrderType hotel{"hotel", "Hotel run", true, false, false};
    EXPECT_EQ(hotel.copyWith({.hidden = true}), (OrderType{"hotel", "Hotel run", true, false, true}));
    // A given false must overwrite a true, as pickup shows here, so copyWith has to tell "not
    // given" apart from false.
    EXPECT_EQ(hotel.copyWith({.name = "Hotels", .pickup = false, .delivery = true}),
              (OrderType{"hotel", "Hotels", false, true, false}));
    EXPECT_EQ(hotel.copyWith({}), hotel);
}

TEST(OrderTypeModel, VisibleTypesLeaveHiddenOnesOut)
{
    const OrderTypes types{{{"walkin", "Walk-in", false, false, false},
                            {"pickup", "Pickup", true, false, true},
                            {"both", "Both", true, true, false},
                            {"van", "Van", false, true, true}}};
    // The second and fourth types are hidden, so the two left must also keep their relative order.
    const auto visible = visibleOrderTypes(types);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].id, "walkin");
    EXPECT_EQ(visible[1].id, "both");

    // Walk-in and one hidden type: a single visible entry, too few for a chooser.
    EXPECT_EQ(visibleOrderTypes(OrderTypes{{types.entries[0], types.entries[3]}}).size(), 1u);
}

TEST(OrderTypeModel, FeeLabelFollowsTheFlags)
{
    struct Case {
        bool pickup, delivery;
        const char* label;
    };
    // All four combinations of the two flags. Id and name are the same throughout, so the label
    // can depend on the flags alone.
    for (const Case& c : {Case{false, false, "No fee"}, Case{true, false, "Pickup fee"},
                          Case{false, true, "Delivery fee"},
                          Case{true, true, "Pickup and delivery fees"}})
        EXPECT_EQ(orderTypeFeeLabel(OrderType{"x", "X", c.pickup, c.delivery, false}), c.label)
            << c.pickup << c.delivery;
}

TEST(OrderTypeModel, FeeLinesFollowTheTypeAndAnUnknownIdHasNone)
{
    OrderTypes types = builtInOrderTypes();
    types.entries.push_back(OrderType{"van", "Van", true, true, true}); // hidden types still count
    const struct {
        const char* id;
        bool pickup, delivery;
    } cases[] = {{"walkin", false, false}, {"pickup", true, false}, {"delivery", false, true},
                 {"both", true, true},     {"van", true, true},     {"gone", false, false}};
    // Both lookups take only an id and search the list for it. "gone" is in no entry and must
    // answer false twice, not fail.
    for (const auto& c : cases) {
        EXPECT_EQ(orderTypeHasPickup(types, c.id), c.pickup) << c.id;
        EXPECT_EQ(orderTypeHasDelivery(types, c.id), c.delivery) << c.id;
    }
}

TEST(OrderTypeEdits, AddingAppendsATrimmedTypeAfterEveryEntry)
{
    OrderTypes before = shopList();
    // Hiding the last entry shows that the new type goes after hidden entries too, and that adding
    // does not alter them.
    before.entries[1].hidden = true;

    // The new id is "type_" plus the last eight characters of the record id: a final group of
    // 5a6b1c2d3e4f gives type_1c2d3e4f. Blanks and the tab around the name are dropped.
    const auto after = addOrderType(before, "  Hotel run \t", true, true,
                                    "0190f3c2-7a1b-7c3d-9e4f-5a6b1c2d3e4f");
    ASSERT_EQ(after.entries.size(), 3u);
    EXPECT_EQ(after.entries[0], before.entries[0]);
    EXPECT_EQ(after.entries[1], before.entries[1]);
    EXPECT_EQ(after.entries[2], (OrderType{"type_1c2d3e4f", "Hotel run", true, true, false}));
    // The edit returns a new list; the one passed in still has its two entries.
    EXPECT_EQ(before.entries.size(), 2u);
}

TEST(OrderTypeEdits, AddingWithAFreshRecordIdGivesTypeAndEightCharacters)
{
    // With no record id passed the ending differs from run to run, so only its form can be
    // checked: eight lowercase hex digits.
    const auto after = addOrderType(builtInOrderTypes(), "Office drop-off", false, true);
    ASSERT_EQ(after.entries.size(), 5u);
    EXPECT_TRUE(std::regex_match(after.entries[4].id, std::regex("type_[0-9a-f]{8}")))
        << after.entries[4].id;
}

TEST(OrderTypeEdits, ReplacingKeepsIdAndPosition)
{
    // The id "x" is at positions 1 and 3 with another type between them, to show that a
    // replacement reaches every duplicate in place.
    const OrderTypes types{{{"walkin", "Walk-in", false, false, false},
                            {"x", "A", true, false, false},
                            {"pickup", "Pickup", true, false, false},
                            {"x", "B", false, false, false}}};
    const OrderType renamed{"x", "Hotel", false, true, false};

    const auto after = replaceOrderType(types, renamed);
    EXPECT_EQ(after, (OrderTypes{{types.entries[0], renamed, types.entries[2], renamed}}));
    // An id that is not in the list changes nothing; the type is not appended instead.
    EXPECT_EQ(replaceOrderType(types, OrderType{"nope", "N", true, true, true}), types);

    // Removing is an edit: the type stays in the list, hidden.
    const auto removed = replaceOrderType(builtInOrderTypes(),
                                          builtInOrderTypes().entries[2].copyWith({.hidden = true}));
    EXPECT_EQ(removed.entries.size(), 4u);
    EXPECT_TRUE(removed.entries[2].hidden);
    EXPECT_EQ(removed.entries[2].name, "Delivery");
}

TEST(OrderTypeLookup, HiddenTypesResolveAndUnknownIdsFallBack)
{
    const OrderTypes types{{{"walkin", "Counter", false, false, false},
                            {"van", "Van", false, true, true},
                            {"van", "Second van", true, true, false}}};

    EXPECT_EQ(orderTypeName(types, "walkin"), "Counter");
    EXPECT_EQ(resolveOrderType(types, "van"), types.entries[1]); // hidden, first of duplicates
    EXPECT_EQ(findOrderType(types, "ghost"), std::nullopt);
    EXPECT_EQ(resolveOrderType(types, "ghost"), (OrderType{"ghost", "Other", false, false, false}));

    // A list without a walk-in entry still names walk-in orders.
    const OrderTypes noWalkIn{{{"van", "Van", false, true, false}}};
    EXPECT_EQ(resolveOrderType(noWalkIn, "walkin"),
              (OrderType{"walkin", "Walk-in", false, false, false}));
}

TEST(OrderTypesEnabled, OnlyTheTextTrueSwitchesChoosingOn)
{
    EXPECT_FALSE(orderTypesEnabled({}));
    EXPECT_TRUE(orderTypesEnabled({{"pickup_delivery", "true"}}));
    // The comparison is exact: no case folding, no trimming and no numeric form. A missing key, as
    // in the empty map above, also means off.
    for (const char* off : {"false", "True", "1", "", " true"})
        EXPECT_FALSE(orderTypesEnabled({{"pickup_delivery", off}})) << off;
}

TEST(OrderTypesGlobal, FollowsEveryAppliedSettingsMap)
{
    EXPECT_EQ(currentOrderTypes(), builtInOrderTypes());

    applyOrderTypes({{"order_types", kShopList}, {"shop_name", "Sparkle"}});
    EXPECT_EQ(currentOrderTypes(), shopList());

    // Faulty text does not leave the previous good list in force; it puts the built-in one back.
    applyOrderTypes({{"order_types", "[{]"}});
    EXPECT_EQ(currentOrderTypes(), builtInOrderTypes());

    applyOrderTypes({{"order_types", kShopList}});
    // Each map counts as the complete settings and is not merged with the last. The shop list is
    // applied just before so that the return to the built-in list is visible.
    applyOrderTypes({{"pickup_delivery", "true"}});
    EXPECT_EQ(currentOrderTypes(), builtInOrderTypes());
}

TEST(OrderTypesSave, OnlyAnActiveOwnerAsStoredNowStoresTypesOrTheSwitch)
{
    test::AppFixture app;
    const auto owner = app.addUser("Ada", "owner", "1234");
    const auto manager = app.addUser("Bo", "manager", "1234");
    const auto cashier = app.addUser("Cy", "cashier", "1234");
    const auto retired = app.addUser("Di", "owner", "1234", /*active=*/false);
    // Signed in as an owner; made a manager on another device since.
    auto demoted = app.addUser("Ed", "manager", "1234");
    // Changes only the copy held in memory; the stored row still says manager, and that row must
    // decide.
    demoted.role = "owner";
    // Signed in as an owner; the row was deleted since.
    auto deleted = app.addUser("Flo", "owner", "1234");
    app.query<int>([&](sql::Connection& c) {
        c.execute("UPDATE users SET deleted_at = 1 WHERE id = ?", {deleted.id});
        return 0;
    });
    // A fixed record id makes the added type's id type_12345678, so the stored text can be
    // compared exactly.
    const auto types = addOrderType(builtInOrderTypes(), "Hotel run", false, true, "0000-12345678");
    struct Case {
        const char* who;
        std::optional<db::User> actor;
        bool allowed;
    };
    const std::vector<Case> cases{{"manager", manager, false},          {"cashier", cashier, false},
                                  {"inactive owner", retired, false},   {"nobody", std::nullopt, false},
                                  {"owner made manager", demoted, false}, {"deleted owner", deleted, false},
                                  {"owner", owner, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        // Runs one write and turns a PermissionError into its message, so that success and refusal
        // compare as plain strings. Other exceptions are not caught here.
        const auto attempt = [&](std::function<void(sql::Connection&)> write) {
            return app.query<std::string>([&](sql::Connection& conn) {
                try {
                    write(conn);
                    return std::string("stored");
                } catch (const PermissionError& e) {
                    return std::string(e.what());
                }
            });
        };
        const std::string refused = "Only the owner can change the order types.";
        EXPECT_EQ(attempt([&](auto& conn) { saveOrderTypes(conn, c.actor, types); }), c.allowed ? "stored" : refused);
        EXPECT_EQ(attempt([&](auto& conn) { savePickupDelivery(conn, c.actor, true); }), c.allowed ? "stored" : refused);
        const auto stored = app.query<std::pair<std::optional<std::string>, std::optional<std::string>>>(
            [](sql::Connection& conn) {
                return std::pair{db::readSetting(conn, "order_types"), db::readSetting(conn, "pickup_delivery")};
            });
        // The refused come first, so a refusal finds nothing stored.
        if (c.allowed) {
            EXPECT_EQ(stored.first, orderTypesToJson(types));
            EXPECT_EQ(stored.second, "true");
        } else {
            // The message alone is not enough: a refused call must also leave both settings
            // without a value.
            EXPECT_EQ(stored.first, std::nullopt);
            EXPECT_EQ(stored.second, std::nullopt);
        }
    }
}

} // namespace
} // namespace vp::shell
