/*
 * Checks the Packages tab on its own and inside the price list: how the stored settings turn it
 * on, what its cards say, and who may change it. Most tests store settings and packages first and
 * then call openTab(), which builds a new tab and waits for the lists; the price list tests keep
 * one screen open or scroll it. Writes and redraws finish later, so results are awaited with
 * pumpUntil(). Cases in a loop share one database, so what one case stores is still there for the
 * next unless it is deleted.
 */
#include "customers/ui/packages_tab.h"

#include "customers/ui/packages_tab_card.h"
#include "pricing/ui/prices_screen.h"
#include "kit/switch.h"
#include "package_screens_support.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

namespace vp::customers::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

class PackagesTabTest : public test::PackageScreensTest {
protected:
    // Deleting the tab before, which does nothing for null on the first call, leaves one tab in
    // the window. Each call therefore shows how a fresh tab reads the settings stored so far.
    PackagesTab* openTab(const db::User& user = {})
    {
        delete tab;
        tab = new PackagesTab(context(user), &host.window);
        tab->resize(700, 600);
        tab->show();
        waitForLists();
        return tab;
    }

    // Cards come in the order they are found in the tab, so comparing titles also checks how the
    // list is sorted.
    std::vector<std::string> cardTitles()
    {
        std::vector<std::string> out;
        for (auto* card : shown<PackageCard>(tab, "packageCard"))
            out.push_back(card->findChild<QLabel*>("packageTitle")->text().toStdString());
        return out;
    }
    std::vector<std::string> cardLines()
    {
        std::vector<std::string> out;
        for (auto* card : shown<PackageCard>(tab, "packageCard"))
            out.push_back(card->findChild<QLabel*>("packageLines")->text().toStdString());
        return out;
    }

    PackagesTab* tab = nullptr;
};

TEST_F(PackagesTabTest, OnlyTheExactTextTrueTurnsPackagesOn)
{
    addPackage({.id = "p1", .name = "Monthly"});
    struct Case {
        std::optional<std::string> enabled;
        bool on;
    };
    // The missing setting has to be the first case, since later cases write the key and nothing
    // removes it. Case, spaces and "1" are not forgiven: "TRUE" and " true" leave packages off.
    for (const Case& c : {Case{std::nullopt, false}, Case{"false", false}, Case{"TRUE", false}, Case{"1", false},
                          Case{" true", false}, Case{"true", true}}) {
        SCOPED_TRACE(c.enabled.value_or("<missing>"));
        if (c.enabled)
            setSetting("packages_enabled", *c.enabled);
        openTab();
        EXPECT_TRUE(tab->sellSwitch()->isVisible());
        EXPECT_EQ(tab->sellSwitch()->toggle()->isChecked(), c.on);
        EXPECT_EQ(tab->carryOverSwitch()->isVisible(), c.on);
        // The package is stored throughout, yet its card shows only while packages are on.
        EXPECT_EQ(shown(tab, "packageCard").size(), c.on ? 1u : 0u);
        // The hint stays away in both states: while packages are off it is hidden with the rest,
        // and while they are on there is one package.
        EXPECT_TRUE(shown(tab, "noPackagesText").empty());
    }
}

// The default runs the other way from the main switch: a missing or unknown value means on, and
// only the exact text "false" turns it off, so "FALSE" and "no" leave it on.
TEST_F(PackagesTabTest, CarryOverIsOnUnlessTheSettingSaysFalse)
{
    setSetting("packages_enabled", "true");
    struct Case {
        std::optional<std::string> carry;
        bool on;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"true", true}, Case{"FALSE", true}, Case{"no", true},
                          Case{"false", false}}) {
        SCOPED_TRACE(c.carry.value_or("<missing>"));
        if (c.carry)
            setSetting("package_carry_over", *c.carry);
        openTab();
        EXPECT_EQ(tab->carryOverSwitch()->toggle()->isChecked(), c.on);
    }
}

TEST_F(PackagesTabTest, WithNoDefinitionsItSaysHowToAddOneInMouseWords)
{
    setSetting("packages_enabled", "true");
    // Removal sets deleted_at and keeps the row, so this package is still in the table but must
    // count as none.
    addPackage({.id = "gone", .name = "Old"});
    app.query<int>([](sql::Connection& c) {
        c.execute("UPDATE packages SET deleted_at = 5 WHERE id = 'gone'");
        return 0;
    });
    openTab();
    EXPECT_EQ(labelText(tab, "noPackagesText"), "No packages yet. Click \"Add package\".");
    EXPECT_TRUE(shown(tab, "packageCard").empty());
}

// The three packages cover a full definition, one no longer sold and one with damaged text.
// Services are stored as dry, wash but read "Wash & Iron, Dry Clean", because the card follows the
// sort of the services list.
TEST_F(PackagesTabTest, CardsSayWhatEachDefinitionCoversInTheListOrder)
{
    setSetting("packages_enabled", "true");
    addService("wash", "Wash & Iron", 0);
    addService("dry", "Dry Clean", 1);
    addItem("shirt", "Shirt");
    addItem("trousers", "Trousers");
    addPackage({.id = "big",
                .name = "Family",
                .price = 25000,
                .days = 1,
                .note = "Duvets not included",
                .contents = R"([{"items":["shirt"],"count":10},{"items":[],"count":20,"any":true,"except":["trousers"]}])",
                .services = R"(["dry","wash"])",
                .pickups = 2,
                .deliveries = 1});
    // Its only service id matches no service, and the card then reads "all services". Two items in
    // one group share a count, hence "Shirt or Trousers: 5 in total".
    addPackage({.id = "old",
                .name = "Starter",
                .price = 5000,
                .contents = R"([{"items":["shirt","trousers"],"count":5}])",
                .services = R"(["gone"])",
                .active = false});
    // Neither JSON text parses. The card still appears, without a contents line and with "all
    // services", so one damaged row does not spoil the list.
    addPackage({.id = "bad", .name = "Damaged", .price = 7000, .contents = "not json", .services = "{", .pickups = 0});
    test::inBothThemes([&](bool dark) {
    openTab();
    // Equal sort keys list by price, the cheaper first.
    EXPECT_EQ(cardTitles(), (std::vector<std::string>{"Starter (no longer sold) \u00b7 \u20a65,000",
                                                      "Damaged \u00b7 \u20a67,000", "Family \u00b7 \u20a625,000"}));
    EXPECT_EQ(cardLines(),
              (std::vector<std::string>{
                  "Shirt or Trousers: 5 in total\n30 days \u00b7 all services",
                  "30 days \u00b7 all services",
                  "Shirt \u00d710 \u00b7 20 pieces of any item, except Trousers \u00b7 2 pickups \u00b7 1 delivery\n"
                  "1 days \u00b7 Wash & Iron, Dry Clean\nDuvets not included"}));
    for (auto* card : shown<PackageCard>(tab, "packageCard"))
        EXPECT_EQ(card->copyButton()->toolTip().toStdString(), "Duplicate (a new package to change)");
    test::saveShot(tab, std::string("packages_tab_cards") + (dark ? "_dark" : "_light"));
    });
}

TEST_F(PackagesTabTest, ACardOpensTheEditorAndItsCopyButtonACopy)
{
    setSetting("packages_enabled", "true");
    addPackage({.id = "old", .name = "Starter", .active = false});
    openTab(signInAs("manager"));
    auto* card = shown<PackageCard>(tab, "packageCard").at(0);
    // Clicks near the left edge at half height, to hit the card itself and not its copy button.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, card->height() / 2));
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(editor()->windowTitle().toStdString(), "Edit package");
    editor()->reject();
    // The first editor must be out of sight before the copy button is tried, or the next wait
    // would find it and pass at once.
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));

    QTest::mouseClick(card->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(editor()->windowTitle().toStdString(), "Copy of Starter");
    editor()->reject();

    // The keyboard reaches the card as well.
    card->setFocus(Qt::TabFocusReason);
    // Space on the focused card must do what a click on it does, so the editor opens for the
    // package and not for a copy.
    QTest::keyClick(card, Qt::Key_Space);
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(editor()->windowTitle().toStdString(), "Edit package");
    editor()->reject();
}

TEST_F(PackagesTabTest, SwitchesWriteForAManagerAndShowACashiersRefusal)
{
    // An empty message means the change is expected to go through. before and after are the stored
    // texts of the key under test, with nullopt for no row at all.
    struct Case {
        const char* role;
        const char* row;
        std::optional<std::string> before;
        std::optional<std::string> after;
        std::string message;
        bool keyboard = false;
    };
    for (const Case& c :
         {Case{"manager", "sellPackages", std::nullopt, "true", ""},
          Case{"manager", "carryOver", "true", "false", ""},
          Case{"owner", "sellPackages", "true", "false", "", true},
          Case{"cashier", "sellPackages", std::nullopt, std::nullopt,
               "Only the owner or a manager can change the packages."},
          Case{"cashier", "carryOver", "true", "true",
               "Only the owner or a manager can change the packages.", true}}) {
        SCOPED_TRACE(std::string(c.role) + " " + c.row + (c.keyboard ? " by keyboard" : ""));
        // Both keys are deleted so that each case starts from missing settings, whatever the case
        // before it wrote.
        app.query<int>([](sql::Connection& conn) {
            conn.execute("DELETE FROM settings WHERE key IN ('packages_enabled', 'package_carry_over')");
            return 0;
        });
        // The carry-over row is hidden while packages are off, so they must be turned on before it
        // can be clicked.
        if (std::string(c.row) == "carryOver")
            setSetting("packages_enabled", "true");
        if (c.before)
            setSetting(std::string(c.row) == "carryOver" ? "package_carry_over" : "packages_enabled", *c.before);
        const char* key = std::string(c.row) == "carryOver" ? "package_carry_over" : "packages_enabled";
        openTab(signInAs(c.role));
        auto* row = std::string(c.row) == "carryOver" ? tab->carryOverSwitch() : tab->sellSwitch();
        // Remembered before the input, as success is judged by the switch leaving this state and a
        // refusal by its being back in it.
        const bool was = row->toggle()->isChecked();
        if (c.keyboard) {
            row->toggle()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(row->toggle(), Qt::Key_Space);
        } else {
            QTest::mouseClick(row->toggle(), Qt::LeftButton);
        }
        if (c.message.empty()) {
            // The write finishes after the click returns, so both the stored value and the switch
            // are awaited.
            EXPECT_TRUE(pumpUntil([&] { return test::storedSetting(app, key) == c.after; }));
            EXPECT_TRUE(pumpUntil([&] { return row->toggle()->isChecked() != was; }));
        } else {
            // On a refusal the message comes first; then the stored value must be unchanged.
            EXPECT_TRUE(pumpUntil([&] { return snackText() == c.message; })) << snackText();
            EXPECT_EQ(test::storedSetting(app, key), c.after);
            // Gives a switch that moved under the click time to go back before its state is
            // compared.
            pumpEvents(50);
            EXPECT_EQ(row->toggle()->isChecked(), was);
        }
    }
}

// One screen stays open while the setting changes beneath it, so this checks that the button
// follows the setting live and not just when the page is built.
TEST_F(PackagesTabTest, ThePriceListOffersAddPackageOnlyWhilePackagesAreOn)
{
    const db::User manager = signInAs("manager");
    auto* screen = new pricing::ui::PricesScreen(context(manager), &host.window);
    screen->resize(900, 700);
    screen->show();
    pumpEvents(50);
    QTest::mouseClick(screen->findChild<QAbstractButton*>("packagesSegment"), Qt::LeftButton);
    pumpEvents(50);
    // Looked up once and used for all cases: the button is hidden and shown again, not rebuilt.
    // The tab itself stays in place even while packages are off.
    auto* add = screen->findChild<QAbstractButton*>("addButton");
    struct Case {
        std::string enabled;
        bool shown;
    };
    for (const Case& c : {Case{"false", false}, Case{"True", false}, Case{"true", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.enabled);
        setSetting("packages_enabled", c.enabled);
        EXPECT_TRUE(pumpUntil([&] { return add->isVisible() == c.shown; }));
        EXPECT_EQ(shown(screen, "packagesTab").size(), 1u);
    }
    // The last case left the setting at "0", so it is turned on again before the button is
    // clicked.
    setSetting("packages_enabled", "true");
    ASSERT_TRUE(pumpUntil([&] { return add->isVisible(); }));
    EXPECT_EQ(add->text().toStdString(), "Add package");
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr; }));
    EXPECT_EQ(editor()->windowTitle().toStdString(), "New package");
    editor()->reject();
    delete screen;
}

// Prices rise from 1000 to 8000 under equal sort keys, so "Package 7" is the last card. The window
// is kept small so that eight cards need scrolling.
TEST_F(PackagesTabTest, TheLastCardStaysClearOfTheAddButton)
{
    setSetting("packages_enabled", "true");
    for (int i = 0; i < 8; ++i)
        addPackage({.id = "p" + std::to_string(i), .name = "Package " + std::to_string(i), .price = 1000 * (i + 1)});
    const db::User manager = signInAs("manager");
    auto* screen = new pricing::ui::PricesScreen(context(manager), &host.window);
    screen->resize(700, 500);
    screen->show();
    pumpEvents(50);
    QTest::mouseClick(screen->findChild<QAbstractButton*>("packagesSegment"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return shown(screen, "packageCard").size() == 8; }));
    auto* scroll = screen->findChild<QScrollArea*>("pricesScroll");
    auto* bar = scroll->verticalScrollBar();
    // A maximum above zero means the layout has run and the page really scrolls; without it the
    // check below would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 0; }));
    pumpEvents(50);
    bar->setValue(bar->maximum());
    pumpEvents(50);
    // If the range had grown after the jump, the bar would no longer be at its end and the last
    // card might be only partly in view.
    ASSERT_EQ(bar->value(), bar->maximum());
    auto* add = screen->findChild<QWidget*>("addButton");
    ASSERT_TRUE(add->isVisible());
    auto* last = shown(screen, "packageCard").back();
    // The card, the button and the viewport have different parents, so their rectangles are mapped
    // to the screen widget before being compared.
    const QRect lastOnScreen(last->mapTo(screen, QPoint(0, 0)), last->size());
    const QRect addOnScreen(add->mapTo(screen, QPoint(0, 0)), add->size());
    const QRect viewport(scroll->viewport()->mapTo(screen, QPoint(0, 0)), scroll->viewport()->size());
    // The whole last card is in sight, and the button stands below it.
    EXPECT_TRUE(viewport.contains(lastOnScreen)) << lastOnScreen.y() << "+" << lastOnScreen.height();
    EXPECT_FALSE(lastOnScreen.intersects(addOnScreen));
    test::saveShot(screen, "packages_tab_scrolled");
    delete screen;
}

} // namespace
} // namespace vp::customers::ui
