/*
 * Drives the order types card through its switch, rows and dialog, and compares the exact text
 * stored under order_types and pickup_delivery. A Shop writes the given settings first, then
 * builds the card and waits for the settings to load. Tests find widgets by object name, act on
 * them and read the rows back. The switch and the dialog's Save and Remove each write without a
 * further step, and the rows may follow later, so tests wait for the store first and for the rows
 * after it.
 */
#include "shell/ui/order_types_section.h"
#include "database/settings_store.h"
#include "shell/settings_providers.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <regex>

namespace {

using vp::shell::ui::OrderTypesSection;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// The list the card works from when no usable one is stored. A flag that is off is left out
// instead of being written as false, so walkin carries neither flag.
const std::string kBuiltIn = R"([{"id":"walkin","name":"Walk-in"},{"id":"pickup","name":"Pickup","pickup":true},)"
                             R"({"id":"delivery","name":"Delivery","delivery":true},)"
                             R"({"id":"both","name":"Pickup & delivery","pickup":true,"delivery":true}])";

// One row as the card shows it. The fee is the label's text, so it checks how the two flags are
// put into words.
struct Row {
    std::string id, name, fee;
    friend bool operator==(const Row&, const Row&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Row& r) { return os << r.id << "|" << r.name << "|" << r.fee; }
};

// The fee text follows from the flags in the built-in list: none gives "No fee", one gives that
// flag's own fee, and both give "Pickup and delivery fees".
const std::vector<Row> kBuiltInRows{{"walkin", "Walk-in", "No fee"},
                                    {"pickup", "Pickup", "Pickup fee"},
                                    {"delivery", "Delivery", "Delivery fee"},
                                    {"both", "Pickup & delivery", "Pickup and delivery fees"}};

// One shop with someone signed in and the card on screen.
struct Shop {
    // pickupDelivery is a text and not a bool, so a test can store another spelling. It is on by
    // default because the rows and the add button are hidden while it is off.
    explicit Shop(const std::string& role = "owner", std::optional<std::string> orderTypes = std::nullopt,
                  std::string pickupDelivery = "true")
    {
        const auto user = app.addUser("Ada", role, "1234");
        app.signIn(user);
        if (orderTypes)
            setting("order_types", *orderTypes);
        // An empty argument leaves the setting unwritten, which is not the same as storing false.
        if (!pickupDelivery.empty())
            setting("pickup_delivery", pickupDelivery);
        section = std::make_unique<OrderTypesSection>(app.container);
        section->resize(480, 640);
        section->show();
        // The card has nothing to show before the settings are loaded. The result of the wait is
        // dropped, so a load that never ends shows up as a failed check in the test itself.
        pumpUntil([&] { return app.container.read(vp::shell::settingsProvider).hasValue(); });
        pumpEvents(20);
    }

    void setting(const std::string& key, const std::string& value) { vp::test::putSetting(app, key, value); }
    std::optional<std::string> stored(const std::string& key) { return vp::test::storedSetting(app, key); }
    std::vector<Row> rows()
    {
        std::vector<Row> out;
        // Hidden rows are skipped, so an empty result is how a test sees that the switch is off.
        for (auto* r : section->findChildren<QAbstractButton*>("orderTypeRow"))
            if (r->isVisibleTo(section.get()))
                out.push_back({r->property("typeId").toString().toStdString(),
                               r->findChild<QLabel*>("orderTypeName")->text().toStdString(),
                               r->findChild<QLabel*>("orderTypeFee")->text().toStdString()});
        return out;
    }
    // Null when no visible row has this id, which includes a type that is hidden.
    QAbstractButton* row(const std::string& id)
    {
        for (auto* r : section->findChildren<QAbstractButton*>("orderTypeRow"))
            if (r->isVisibleTo(section.get()) && r->property("typeId").toString().toStdString() == id)
                return r;
        return nullptr;
    }
    // Only a visible dialog counts, so null also tells a test that the dialog has closed.
    QDialog* dialog()
    {
        for (auto* d : section->findChildren<QDialog*>("orderTypeDialog"))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    QAbstractButton* toggle() { return section->findChild<QAbstractButton*>("pickupDeliverySwitch"); }
    QPushButton* addButton() { return section->findChild<QPushButton*>("addOrderTypeButton"); }
    QString message() { return vp::kit::SnackBarHost::of(section.get())->currentText(); }

    // Declared before the section and so destroyed after it, while the section still has the
    // container it was given.
    vp::test::AppFixture app;
    std::unique_ptr<OrderTypesSection> section;
};

// Null both without a dialog and without such a button, so a test can ask whether a button is
// offered. Clicking the result needs the button to be there.
QAbstractButton* child(QDialog* d, const char* name)
{
    return d ? d->findChild<QAbstractButton*>(name) : nullptr;
}

TEST(OrderTypesSection, AddingStoresTheBuiltInListWithTheTrimmedTypeAppended)
{
    Shop shop;
    EXPECT_EQ(shop.rows(), kBuiltInRows);
    shop.addButton()->click();
    QDialog* d = shop.dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle(), "New order type");
    EXPECT_EQ(d->width(), 400);
    EXPECT_EQ(child(d, "removeButton"), nullptr) << "nothing to remove when adding";
    auto* name = d->findChild<QLineEdit*>("orderTypeName");
    EXPECT_EQ(name->placeholderText(), "e.g. Hotel run, Office drop-off");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_FALSE(child(d, "pickupSwitch")->isChecked());
    EXPECT_FALSE(child(d, "deliverySwitch")->isChecked());

    name->setText("  Hotel run  ");
    child(d, "pickupSwitch")->click();
    QTest::keyClick(name, Qt::Key_Return); // Enter saves as "Save" does
    ASSERT_TRUE(pumpUntil([&] { return shop.stored("order_types").has_value(); }));

    const std::string text = *shop.stored("order_types");
    std::smatch m;
    // The new id differs between runs, so it is taken from the stored text and the rest is
    // compared exactly. The raw string needs its own delimiter because the pattern contains a
    // bracket followed by a quote, which would end a plain one.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re("id":"(type_[0-9a-f]{8})")re"))) << text;
    // Takes the closing bracket off the built-in list and appends the new entry. Only pickup was
    // switched on, so delivery does not appear. The built-in types are written too, although
    // nothing was stored before.
    EXPECT_EQ(text, kBuiltIn.substr(0, kBuiltIn.size() - 1) + R"(,{"id":")" + m[1].str() +
                        R"(","name":"Hotel run","pickup":true}])");
    std::vector<Row> expected = kBuiltInRows;
    expected.push_back({m[1].str(), "Hotel run", "Pickup fee"});
    EXPECT_TRUE(pumpUntil([&] { return shop.rows() == expected; })) << ::testing::PrintToString(shop.rows());
}

TEST(OrderTypesSection, EditDialogChangesOnlyWhatItOffers)
{
    struct Case {
        const char* what;
        std::string row;
        bool offersFlags; // the two switches and "Remove"
        // Has to end by closing the dialog, since the loop expects none to be open straight
        // afterwards.
        std::function<void(QDialog*)> act;
        std::optional<std::string> stored; // none: nothing is written
    };
    const auto nameField = [](QDialog* d) { return d->findChild<QLineEdit*>("orderTypeName"); };
    const std::vector<Case> cases{
        {"walk-in: only its name", "walkin", false,
         [&](QDialog* d) {
             // The spaces are trimmed before storing. The expected text replaces the first entry
             // only and takes the rest of the built-in list from its pickup entry onwards.
             nameField(d)->setText(" Counter ");
             child(d, "saveButton")->click();
         },
         R"([{"id":"walkin","name":"Counter"},)" + kBuiltIn.substr(kBuiltIn.find(R"({"id":"pickup")"))},
        {"rename and a second flag keep the id and place", "pickup", true,
         [&](QDialog* d) {
             // Pickup is already on and stays on, so the entry ends up with both flags, in its old
             // place and with its old id.
             nameField(d)->setText("Pick & drop");
             child(d, "deliverySwitch")->click();
             child(d, "saveButton")->click();
         },
         R"([{"id":"walkin","name":"Walk-in"},{"id":"pickup","name":"Pick & drop","pickup":true,"delivery":true},)"
         R"({"id":"delivery","name":"Delivery","delivery":true},)"
         R"({"id":"both","name":"Pickup & delivery","pickup":true,"delivery":true}])"},
        {"remove hides the type as opened, dropping dialog edits", "delivery", true,
         [&](QDialog* d) {
             // Both edits are made and then thrown away: the stored entry keeps the name Delivery,
             // has no pickup flag and gains hidden. The type stays in the list instead of being
             // taken out.
             nameField(d)->setText("Renamed");
             child(d, "pickupSwitch")->click();
             child(d, "removeButton")->click();
         },
         R"([{"id":"walkin","name":"Walk-in"},{"id":"pickup","name":"Pickup","pickup":true},)"
         R"({"id":"delivery","name":"Delivery","delivery":true,"hidden":true},)"
         R"({"id":"both","name":"Pickup & delivery","pickup":true,"delivery":true}])"},
        {"cancel", "both", true,
         [&](QDialog* d) {
             nameField(d)->setText("Changed");
             child(d, "cancelButton")->click();
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shop shop;
        ASSERT_NE(shop.row(c.row), nullptr);
        shop.row(c.row)->click();
        // The click has returned with the dialog still open, so the card must not run it with
        // exec(), which would block here.
        QDialog* d = shop.dialog();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Order type");
        EXPECT_EQ(nameField(d)->text().toStdString(), shop.row(c.row)->findChild<QLabel*>("orderTypeName")->text().toStdString());
        EXPECT_EQ(child(d, "pickupSwitch") != nullptr, c.offersFlags);
        EXPECT_EQ(child(d, "deliverySwitch") != nullptr, c.offersFlags);
        EXPECT_EQ(child(d, "removeButton") != nullptr, c.offersFlags);
        c.act(d);
        // The dialog closes without waiting for the write, which is awaited further down.
        EXPECT_EQ(shop.dialog(), nullptr);
        if (c.stored) {
            ASSERT_TRUE(pumpUntil([&] { return shop.stored("order_types").has_value(); }));
            EXPECT_EQ(*shop.stored("order_types"), *c.stored);
            // The rows to expect are worked out from the expected text. In the remove case that
            // leaves walkin, pickup and both.
            const auto types = vp::shell::parseOrderTypes(c.stored);
            std::vector<std::string> visibleIds, shownIds;
            for (const auto& t : vp::shell::visibleOrderTypes(types))
                visibleIds.push_back(t.id);
            EXPECT_TRUE(pumpUntil([&] {
                // Cleared on each try, or ids from earlier tries would pile up. The vector lives
                // outside the lambda so that a failure can print the last try.
                shownIds.clear();
                for (const auto& r : shop.rows())
                    shownIds.push_back(r.id);
                return shownIds == visibleIds;
            })) << ::testing::PrintToString(shownIds);
        } else {
            // Gives a stray write time to arrive before its absence is checked.
            pumpEvents(100);
            EXPECT_EQ(shop.stored("order_types"), std::nullopt);
        }
    }
}

TEST(OrderTypesSection, AnEmptyNameKeepsTheDialogOpenAndStoresNothing)
{
    Shop shop;
    shop.addButton()->click();
    QDialog* d = shop.dialog();
    ASSERT_NE(d, nullptr);
    auto* name = d->findChild<QLineEdit*>("orderTypeName");
    name->setText("   ");
    // Both ways to save are tried, the button and then Return. Neither may close the dialog or
    // store a name that is blank after trimming.
    child(d, "saveButton")->click();
    QTest::keyClick(name, Qt::Key_Return);
    pumpEvents(100);
    EXPECT_EQ(shop.dialog(), d);
    EXPECT_EQ(shop.stored("order_types"), std::nullopt);
}

TEST(OrderTypesSection, UnusableStoredTypesShowTheBuiltInsAndStayUntilTheNextEdit)
{
    // In order: no JSON at all, an object in place of a list, an empty list, a list without
    // walkin, and a name that is a number. The last has a good walkin entry, yet the whole list is
    // given up.
    const std::vector<std::string> faulty{
        "not json",
        R"({"id":"walkin","name":"Walk-in"})",
        "[]",
        R"([{"id":"pickup","name":"Pickup","pickup":true}])",
        R"([{"id":"walkin","name":"Walk-in"},{"id":"type_1","name":5}])",
    };
    for (const auto& text : faulty) {
        SCOPED_TRACE(text);
        Shop shop("owner", text);
        EXPECT_EQ(shop.rows(), kBuiltInRows);
        pumpEvents(100);
        EXPECT_EQ(shop.stored("order_types"), text);

        // The edit starts from the built-in types on screen, so saving it replaces the faulty text
        // with a full list and one changed name.
        shop.row("walkin")->click();
        ASSERT_NE(shop.dialog(), nullptr);
        shop.dialog()->findChild<QLineEdit*>("orderTypeName")->setText("Counter");
        child(shop.dialog(), "saveButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return shop.stored("order_types") != text; }));
        EXPECT_EQ(*shop.stored("order_types"),
                  R"([{"id":"walkin","name":"Counter"},)" + kBuiltIn.substr(kBuiltIn.find(R"({"id":"pickup")")));
    }
}

TEST(OrderTypesSection, TheSwitchShowsOnlyTheTextTrueAndStoresAtOnceLeavingTheTypesAlone)
{
    const std::string mine = R"([{"id":"walkin","name":"Walk-in"},{"id":"type_abcd1234","name":"Hotel","hidden":true}])";
    // Only the exact lower-case text counts as on, so TRUE shows as off, with no rows and no add
    // button, although usable types are stored.
    Shop shop("owner", mine, "TRUE");
    EXPECT_FALSE(shop.toggle()->isChecked());
    EXPECT_TRUE(shop.rows().empty());
    EXPECT_FALSE(shop.addButton()->isVisibleTo(shop.section.get()));

    shop.toggle()->click();
    ASSERT_TRUE(pumpUntil([&] { return shop.stored("pickup_delivery") == "true"; }));
    EXPECT_TRUE(pumpUntil([&] { return shop.rows() == std::vector<Row>{{"walkin", "Walk-in", "No fee"}}; }))
        << "the hidden type has no row";
    EXPECT_TRUE(shop.addButton()->isVisibleTo(shop.section.get()));

    shop.toggle()->click();
    ASSERT_TRUE(pumpUntil([&] { return shop.stored("pickup_delivery") == "false"; }));
    EXPECT_TRUE(pumpUntil([&] { return shop.rows().empty(); }));
    EXPECT_FALSE(shop.addButton()->isVisibleTo(shop.section.get()));
    // After switching on and off again, the types are the same text as before, hidden entry
    // included.
    EXPECT_EQ(shop.stored("order_types"), mine);
}

TEST(OrderTypesSection, AManagerIsToldWhyAndTheCardKeepsTheStoredState)
{
    // With no pickup_delivery stored, the switch starts as off.
    Shop shop("manager", std::nullopt, "");
    shop.toggle()->click();
    ASSERT_TRUE(pumpUntil([&] { return shop.message() == "Only the owner can change the order types."; }));
    // A click flips a checkable button by itself, so the card has to turn it back after the
    // refusal, or it would show a value that was never stored.
    EXPECT_FALSE(shop.toggle()->isChecked());
    EXPECT_EQ(shop.stored("pickup_delivery"), std::nullopt);
}

} // namespace
