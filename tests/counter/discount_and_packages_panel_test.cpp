/*
 * Checks the two places where the new order screen turns its state into ready-made texts: the
 * discount dialog with its summary row, and the panel and dialog for customer packages. Each test
 * fills a NewOrderScreenState and the shop's inputs, asks a view function for a model and compares
 * whole texts, so wording, rounding and number format are all pinned. The apply, choose and tick
 * functions change only the state; a view has to be built again to show the effect. Settings,
 * package definitions and customer packages come from shop.inputs, which tests overwrite between
 * calls.
 */
#include "counter/discount_choice.h"
#include "counter/packages_panel.h"

#include "counter/counter_lines.h"
#include "counter/counter_test_support.h"

#include <gtest/gtest.h>

namespace vp::counter {

// GoogleTest finds this by argument-dependent lookup when a row comparison fails, so it has to
// stand in the row's own namespace; in the unnamed namespace below it would be ignored and the row
// printed as raw bytes.
void PrintTo(const PackagePanelRow& row, std::ostream* os)
{
    *os << "{" << static_cast<int>(row.kind) << ", " << row.packageId << ", " << row.ticked << ", \"" << row.text
        << "\", " << row.warning.value_or("(none)") << ", " << row.dontSellButton << "}";
}

namespace {

using namespace vp::counter::test;
using pricing::DiscountPreset;
// Short form for an empty optional, used both as an argument and as the expected side of a
// comparison, where it equals any optional without a value.
constexpr std::nullopt_t none = std::nullopt;

// 2 shirts at 700 and 1 at 305 off the list: a subtotal of 1705.
NewOrderScreenState shirts()
{
    NewOrderScreenState state;
    state.customer = customer();
    state.lines = {line("shirt", 2), line("suit", 1, none, 305)};
    return state;
}

TEST(DiscountDialog, OffersNoDiscountThenThePresetsThenOtherForManagers)
{
    CounterShop shop;
    // A preset carries either a percentage (second value) or a fixed amount (third value); one of
    // each is used because their labels and deductions are worked out differently.
    const pricing::DiscountPresets presets = {DiscountPreset{"Regular", 10, none}, DiscountPreset{"Staff", none, 500}};
    NewOrderScreenState state = shirts();

    // The last argument tells whether the user may manage discounts. It changes only the free
    // amount field; the choices are built from the presets in their given order, after "No
    // discount". 10% of 1705 is 170.5, which is shown as ₦171, so a half rounds up.
    const auto cashier = discountDialogModel(state, shop.inputs, presets, false);
    EXPECT_EQ(cashier.title, "Discount");
    ASSERT_EQ(cashier.choices.size(), 3u);
    EXPECT_EQ(cashier.choices[0], (DiscountChoice{"No discount", "", none}));
    EXPECT_EQ(cashier.choices[1], (DiscountChoice{"Regular (10%)", "-₦171", presets[0]}));
    EXPECT_EQ(cashier.choices[2], (DiscountChoice{"Staff (₦500)", "-₦500", presets[1]}));
    EXPECT_FALSE(cashier.showOtherAmount);

    const auto manager = discountDialogModel(state, shop.inputs, presets, true);
    EXPECT_TRUE(manager.showOtherAmount);
    EXPECT_EQ(manager.otherAmountLabel, "Other amount");
    EXPECT_EQ(manager.otherAmountPrefix, "₦ ");
    EXPECT_EQ(manager.otherAmountText, "");
    EXPECT_EQ(manager.applyLabel, "Apply");

    // The field gets bare digits because the ₦ sign is supplied separately as its prefix.
    state.discountPreset = DiscountPreset::other(250);
    EXPECT_EQ(discountDialogModel(state, shop.inputs, presets, true).otherAmountText, "250");
    state.discountPreset = presets[1];
    EXPECT_EQ(discountDialogModel(state, shop.inputs, presets, true).otherAmountText, "")
        << "only an Other discount starts the field";
}

TEST(DiscountDialog, ApplyingAChoiceOrATypedAmount)
{
    const DiscountPreset regular{"Regular", 10, none};
    const std::optional<std::string> refused = std::string(kEnterTheAmount);
    // Two outcomes must stay distinct: zero or blank text removes the discount without a message,
    // while unreadable text keeps it and returns the message. Spaces, thousands commas and the ₦
    // sign are accepted, so "₦ 1,000" gives 1000.
    const struct {
        const char* typed;
        std::optional<DiscountPreset> expected;
        std::optional<std::string> refusal;
    } cases[] = {
        {"250", DiscountPreset::other(250), none},
        {"₦ 1,000", DiscountPreset::other(1000), none},
        {"₦ 2,500", DiscountPreset::other(2500), none},
        {"2 500", DiscountPreset::other(2500), none},
        {"0", none, none},
        {"", none, none},
        {"  ", none, none},
        // Text that is no amount leaves the discount as it was and says so.
        {"abc", regular, refused},
        {"-100", regular, refused},
        {"(100)", regular, refused},
        {"1e5", regular, refused},
        {"100abc", regular, refused},
        {"1O0O", regular, refused},
        {"VP:0001-1", regular, refused},
        {"12.5", regular, refused}, // the naira is counted without decimals here
    };
    // Every case starts from the Regular preset. With an empty start, "discount removed" and
    // "discount left alone" would look the same.
    for (const auto& c : cases) {
        NewOrderScreenState state;
        state.discountPreset = regular;
        EXPECT_EQ(applyOtherAmount(state, c.typed), c.refusal) << c.typed;
        EXPECT_EQ(state.discountPreset, c.expected) << c.typed;
    }
    NewOrderScreenState state;
    // A listed choice is stored as given, and an empty one clears the discount, which is how "No
    // discount" works.
    applyDiscountChoice(state, DiscountPreset{"Regular", 10, none});
    EXPECT_EQ(state.discountPreset, (DiscountPreset{"Regular", 10, none}));
    applyDiscountChoice(state, none);
    EXPECT_EQ(state.discountPreset, none);
}

TEST(DiscountSummary, RowTextsFollowTheDiscount)
{
    CounterShop shop;
    const pricing::DiscountPresets presets = {DiscountPreset{"Regular", 10, none}};
    // The row appears when the shop has presets or the user can manage discounts. Its value
    // depends on the money taken off, not on whether a preset is set: a preset with neither
    // percentage nor amount still reads "Add" and brings no subtotal row.
    const struct {
        const char* name;
        std::optional<DiscountPreset> preset;
        pricing::DiscountPresets shopPresets;
        bool canManage;
        bool shown;
        std::string value;
        bool subtotal;
    } cases[] = {
        {"no presets, a cashier: no row", none, {}, false, false, "Add", false},
        {"no presets, a manager", none, {}, true, true, "Add", false},
        {"a preset", DiscountPreset{"Regular", 10, none}, presets, false, true, "-₦171 · Regular", true},
        {"Other is not named", DiscountPreset::other(250), presets, false, true, "-₦250", true},
        {"a preset that takes nothing", DiscountPreset{"Empty", none, none}, presets, false, true, "Add", false},
    };
    for (const auto& c : cases) {
        NewOrderScreenState state = shirts();
        state.discountPreset = c.preset;
        const auto summary = discountSummary(state, shop.inputs, c.shopPresets, c.canManage);
        EXPECT_EQ(summary.showDiscountRow, c.shown) << c.name;
        EXPECT_EQ(summary.label, "Discount") << c.name;
        EXPECT_EQ(summary.value, c.value) << c.name;
        EXPECT_EQ(summary.showSubtotalRow, c.subtotal) << c.name;
    }
}

// Holds a customer, two running packages and one definition for sale. The packages are not yet in
// shop.inputs, so each test decides which of them the customer has; selling is off until a test
// sets packages_enabled.
class PackagesPanelTest : public ::testing::Test {
protected:
    PackagesPanelTest()
    {
        state.customer = customer();
        // Ten shirts were bought and three are left; the last list holds the remaining count for
        // each entry of the package.
        a = package("pk-a", "Family", {listed({"shirt"}, 10)}, {3}, shop.clock);
        b = package("pk-b", "Weekly", {anyItem(5)}, {5}, shop.clock);
        // Only this package has an order number and a debt, so that both the "#0012" part and the
        // warning can be seen to be optional.
        b.saleOrderNumber = "0012";
        b.owedOnSale = 500;
        def = packageDefinition("def-1", "Gold", 20000, R"([{"items":["shirt"],"count":10}])", 30);
        def.pickups = 2;
        def.note = "Best value";
        shop.inputs.packageDefinitions = {def};
    }
    CounterShop shop;
    NewOrderScreenState state;
    customers::CustomerPackageView a, b;
    db::Package def;
};

TEST_F(PackagesPanelTest, NoPanelWithoutCustomerOrWhenSellingIsOffAndNothingRuns)
{
    EXPECT_FALSE(packagesPanel(state, shop.inputs).shown) << "selling off, no packages";
    shop.inputs.settings = {{"packages_enabled", "true"}};
    // Selling is on by now, so the missing customer alone hides the panel.
    NewOrderScreenState nobody;
    EXPECT_FALSE(packagesPanel(nobody, shop.inputs).shown);

    // With a customer and selling on, the panel is never empty: a placeholder row stands in for
    // the missing packages.
    const auto panel = packagesPanel(state, shop.inputs);
    ASSERT_TRUE(panel.shown);
    ASSERT_EQ(panel.rows.size(), 1u);
    EXPECT_EQ(panel.rows[0].kind, PackagePanelRow::Kind::noActivePackage);
    EXPECT_EQ(panel.rows[0].text, "No active package");
    EXPECT_EQ(panel.sellButton, "Sell a package");
    EXPECT_EQ(panel.note, none);
}

TEST_F(PackagesPanelTest, RunningPackagesWithTicksNumbersAndWarnings)
{
    shop.inputs.customerPackages = {a, b};
    // The state keeps the unticked ids, so a package that was never touched counts as ticked.
    state.skipPackages = {"pk-b"};
    auto panel = packagesPanel(state, shop.inputs);
    ASSERT_TRUE(panel.shown) << "selling off but packages running";
    ASSERT_EQ(panel.rows.size(), 2u);
    EXPECT_EQ(panel.rows[0],
        (PackagePanelRow{PackagePanelRow::Kind::running, "pk-a", true,
            "1. Family (bought 13 Dec): 3 Shirt left · until 12 Jan 2027", none, false}));
    // The warning is a separate field that starts with its own " · ", ready to be put straight
    // after the text.
    EXPECT_EQ(panel.rows[1],
        (PackagePanelRow{PackagePanelRow::Kind::running, "pk-b", false,
            "2. Weekly #0012 (bought 13 Dec): 5 pieces of any item left · until 12 Jan 2027",
            " · not fully paid: ₦500 owed", false}));
    EXPECT_EQ(panel.note, "Ticked packages are used oldest first.");
    EXPECT_EQ(panel.sellButton, none) << "selling is off";

    shop.inputs.settings = {{"packages_enabled", "true"}};
    shop.inputs.customerPackages = {a};
    // Numbers and the note about order of use appear only when there is more than one package to
    // tell apart.
    panel = packagesPanel(state, shop.inputs);
    EXPECT_EQ(panel.rows.at(0).text, "Family (bought 13 Dec): 3 Shirt left · until 12 Jan 2027") << "one: no number";
    EXPECT_EQ(panel.note, none);
    EXPECT_EQ(panel.sellButton, "Sell another package");

    // Ticking removes the id from the skip set and unticking adds it, the reverse of what the flag
    // suggests.
    setPackageTicked(state, "pk-a", false);
    EXPECT_TRUE(state.skipPackages.count("pk-a"));
    setPackageTicked(state, "pk-a", true);
    EXPECT_FALSE(state.skipPackages.count("pk-a"));
}

TEST_F(PackagesPanelTest, APackageBeingSoldHasItsRowAndNoSellButton)
{
    shop.inputs.settings = {{"packages_enabled", "true"}};
    chooseSellPackage(state, "def-1");
    const auto panel = packagesPanel(state, shop.inputs);
    ASSERT_EQ(panel.rows.size(), 1u) << "no \"No active package\" while selling";
    const auto& row = panel.rows[0];
    EXPECT_EQ(row.kind, PackagePanelRow::Kind::sale);
    // The row bears the id the customer's new package will have, not the definition's "def-1", so
    // that ticking it works as for a running package.
    EXPECT_EQ(row.packageId, *state.saleCustomerPackageId);
    EXPECT_TRUE(row.ticked);
    EXPECT_EQ(row.text, "New: Gold package · ₦20,000 · Shirt ×10 · 2 pickups · until 13 Jan 2027");
    EXPECT_TRUE(row.dontSellButton);
    EXPECT_EQ(panel.sellButton, none);

    dontSellPackage(state);
    EXPECT_EQ(state.sellPackageId, none);

    // Selling is still on and a customer is set, so only the order being added to takes the button
    // away.
    state.addToOrderId = "order-1";
    EXPECT_EQ(packagesPanel(state, shop.inputs).sellButton, none) << "adding items sells nothing";
}

TEST_F(PackagesPanelTest, SellDialogNoticeAndChoices)
{
    // An inactive definition is there to show that the dialog filters the list by itself.
    db::Package hidden = packageDefinition("def-2", "Old", 9000, "[]");
    hidden.active = false;
    shop.inputs.packageDefinitions = {def, hidden};
    shop.inputs.customerPackages = {a};
    auto dialog = sellPackageDialog(state, shop.inputs);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Sell a package");
    EXPECT_EQ(dialog->notice,
              "Family (13 Dec) still has pieces left: used first. They stay usable until the new package ends.");
    ASSERT_EQ(dialog->choices.size(), 1u) << "only what staff can sell";
    EXPECT_EQ(dialog->choices[0],
              (SellPackageChoice{"def-1", "Gold · ₦20,000", "Shirt ×10 · 2 pickups · 30 days", "Best value"}));

    shop.inputs.customerPackages = {a, b};
    shop.inputs.settings = {{"package_carry_over", "false"}};
    // Two packages turn "has" into "have", and switching carry-over off changes the last sentence.
    // Without that setting, as above, carry-over counts as on.
    EXPECT_EQ(sellPackageDialog(state, shop.inputs)->notice,
              "Family (13 Dec), Weekly #0012 (13 Dec) still have pieces left: used first. "
              "They end on their own dates.");

    shop.inputs.customerPackages.clear();
    EXPECT_EQ(sellPackageDialog(state, shop.inputs)->notice, none);

    // Choosing one starts it ticked.
    state.skipPackages = {*state.saleCustomerPackageId};
    // The new package's id was put in the skip set as if it had been unticked earlier; choosing a
    // package must take it out, or the sale would start unused.
    chooseSellPackage(state, "def-1");
    EXPECT_EQ(state.sellPackageId, "def-1");
    EXPECT_TRUE(state.skipPackages.empty());

    // With nothing active to sell there is no dialog at all, rather than one with an empty list.
    shop.inputs.packageDefinitions = {hidden};
    EXPECT_EQ(sellPackageDialog(state, shop.inputs), std::nullopt);
    EXPECT_STREQ(kNoPackagesOnSale, "No packages yet. A manager can add them in Prices → Packages.");
}

} // namespace
} // namespace vp::counter
