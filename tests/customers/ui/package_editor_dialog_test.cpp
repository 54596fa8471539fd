/*
 * Drives the package editor as a manager or cashier would, by clicks and keys, and compares what
 * it shows and what ends up in the database. The fixture's open() starts each dialog for a new,
 * copied or existing package, and its helpers find fields and buttons by object name within
 * whichever editor is open. Because they look for the current editor, a test has to close one and
 * wait until it is gone before opening the next. Saving and removing finish after the click, so
 * results are polled for rather than read at once.
 */
#include "customers/ui/package_editor_dialog.h"

#include "customers/ui/package_item_picker.h"
#include "kit/affix_field.h"
#include "kit/amount_field.h"
#include "kit/chip.h"
#include "kit/segment_button.h"
#include "kit/switch.h"
#include "package_screens_support.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vp::customers::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

// Adds shorthand for the one open editor to the shared package screen fixture. The helpers look
// the editor up again on each call instead of keeping a pointer to it.
class PackageEditorTest : public test::PackageScreensTest {
protected:
    // With no user given, a manager is signed in. A copy needs a package, since the optional is
    // dereferenced unchecked, while an empty one without the copy flag opens the form for a new
    // package.
    PackageEditorDialog* open(const std::optional<db::Package>& package, bool copy = false,
                              const std::optional<db::User>& user = std::nullopt)
    {
        const db::User who = user ? *user : signInAs("manager");
        if (copy)
            openPackageCopy(context(who), &host.window, *package);
        else
            openPackageEditor(context(who), &host.window, package);
        // This wait is also satisfied by an editor left over from before, which would then be
        // returned as if it were the new one. That is why the loops below wait for the old one to
        // go.
        EXPECT_TRUE(pumpUntil([&] { return editor() != nullptr; }));
        waitForLists();
        return editor();
    }

    // Throws when no row has this id, so use it only for packages known to be stored.
    db::Package stored(const std::string& id)
    {
        return app.query<db::Package>([id](sql::Connection& c) { return c.selectOne<db::Package>("WHERE id = ?", {id}).value(); });
    }

    // Returns the first match or null. Null is a normal answer here: buttonNames() and the search
    // field check use it to tell that a part is not on show.
    template <class T = QWidget>
    T* part(const char* name)
    {
        const auto found = shown<T>(editor(), name);
        return found.empty() ? nullptr : found.front();
    }
    void type(const char* field, const QString& text)
    {
        auto* line = part<QLineEdit>(field);
        ASSERT_NE(line, nullptr) << field;
        // Selecting the old text makes the first key replace it, so a prefilled "30" does not
        // become "300". An empty text would type nothing and leave the field as it was.
        line->selectAll();
        QTest::keyClicks(line, text);
    }
    void press(const char* button)
    {
        // Looked up by the common button base, so the same helper presses push buttons and the
        // choices of coverage alike.
        auto* b = part<QAbstractButton>(button);
        ASSERT_NE(b, nullptr) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The order of the result is that of the list below, not of the buttons on screen, so it
    // proves presence only.
    std::vector<std::string> buttonNames()
    {
        std::vector<std::string> out;
        for (const char* name : {"removeButton", "cancelButton", "saveButton"})
            if (part(name))
                out.push_back(name);
        return out;
    }
};

TEST_F(PackageEditorTest, ANewCopiedOrEditedPackageStartsAsItShould)
{
    addService("wash", "Wash & Iron", 0);
    addItem("shirt", "Shirt");
    addPackage({.id = "old",
                .name = "Starter",
                .price = 5000,
                .days = 14,
                .note = "Duvets not included",
                .contents = R"([{"items":["shirt"],"count":10}])",
                .services = R"(["wash"])",
                .pickups = 2,
                .deliveries = 1,
                .active = false});
    // Read back from the database rather than built by hand, so the editor gets the row as stored.
    const db::Package old = stored("old");
    // One way of opening the editor with the form it must start with. The price and counts are
    // compared as field text, so a new package has an empty price but shows "30" days and "0"
    // pickups.
    struct Case {
        const char* what;
        std::optional<db::Package> package;
        bool copy;
        std::string title, name, price, days, pickups, deliveries, summary, services;
        bool forSale;
        std::vector<std::string> buttons;
        bool nameFocused;
    };
    // A new package starts for sale with no services ticked, meaning all of them. The copy takes
    // over the contents and the off-sale state of Starter but gets a new name, and has no Remove
    // button since nothing is stored for it yet.
    for (const Case& c : {
             Case{"new", std::nullopt, false, "New package", "", "", "30", "0", "0", "Add the items it covers below",
                  "All services (tick some to limit it).", true, {"cancelButton", "saveButton"}, true},
             Case{"copy", old, true, "Copy of Starter", "Starter (copy)", "5000", "14", "2", "1", "Includes Shirt \u00d710",
                  "Only the ticked services.", false, {"cancelButton", "saveButton"}, true},
             Case{"edit", old, false, "Edit package", "Starter", "5000", "14", "2", "1", "Includes Shirt \u00d710",
                  "Only the ticked services.", false, {"removeButton", "cancelButton", "saveButton"}, false},
         }) {
        SCOPED_TRACE(c.what);
        // The dialog is opened inside the callback, so it is built anew under each theme.
        test::inBothThemes([&](bool dark) {
            auto* dialog = open(c.package, c.copy);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
            EXPECT_EQ(part<QLineEdit>("packageName")->text().toStdString(), c.name);
            EXPECT_EQ(part<QLineEdit>("packagePrice")->text().toStdString(), c.price);
            EXPECT_EQ(part<QLineEdit>("packageDays")->text().toStdString(), c.days);
            EXPECT_EQ(part<QLineEdit>("packagePickups")->text().toStdString(), c.pickups);
            EXPECT_EQ(part<QLineEdit>("packageDeliveries")->text().toStdString(), c.deliveries);
            EXPECT_EQ(labelText(dialog, "summaryText"), c.summary);
            EXPECT_EQ(labelText(dialog, "servicesLine"), c.services);
            EXPECT_EQ(part<kit::SwitchRow>("forSaleRow")->toggle()->isChecked(), c.forSale);
            EXPECT_EQ(buttonNames(), c.buttons);
            // The cursor waits in the name for a new package or a copy, where a name has to be
            // given or changed; an edit starts elsewhere.
            EXPECT_EQ(part<QLineEdit>("packageName")->hasFocus(), c.nameFocused);
            EXPECT_TRUE(part<QPushButton>("saveButton")->isDefault());
            // The prefix is the naira sign followed by a space. It is kept apart from the field's
            // text, which is why the price above reads as plain "5000".
            EXPECT_EQ(part<kit::AmountField>("packagePrice")->prefix().toStdString(), "\u20a6 ");
            EXPECT_EQ(part<kit::AffixField>("packageDays")->affix().toStdString(), "days");
            EXPECT_TRUE(test::clippedTexts(dialog).empty());
            test::saveShot(dialog, std::string("package_editor_") + c.what + (dark ? "_dark" : "_light"));
            dialog->reject();
            // Without this wait the next open() could find the dialog being closed and hand it
            // back.
            pumpUntil([&] { return editor() == nullptr; });
        });
    }
}

TEST_F(PackageEditorTest, TheLeaveOutListHasASearchOnlyPastEightItems)
{
    for (int i = 0; i < 8; ++i)
        addItem("i" + std::to_string(i), "Item " + std::to_string(i), i);
    // Priced by weight: never offered to leave out, so it does not count.
    addItem("duvet", "Duvet", 20, true);
    struct Case {
        int extra;
        bool search;
    };
    // Both cases share one database: the second adds a ninth item to the eight already there, so
    // their order matters.
    for (const Case& c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.extra);
        if (c.extra)
            addItem("coat", "Coat", 30);
        auto* dialog = open(std::nullopt);
        press("anyItemExcept");
        pumpEvents(20);
        // The duvet is the extra stored item that must not get a chip, so eight chips and then
        // nine are expected although nine and then ten items exist.
        EXPECT_EQ(shown(dialog, "leaveOutChip").size(), 8u + static_cast<unsigned>(c.extra));
        // Eight items bring no search field and nine do, which pins the limit from both sides.
        EXPECT_EQ(part("findItem") != nullptr, c.search);
        if (c.search) {
            // Of the nine names only "Coat" contains "coa", so a single chip must be left.
            QTest::keyClicks(part<QLineEdit>("findItem"), "coa");
            pumpEvents(20);
            EXPECT_EQ(shown(dialog, "leaveOutChip").size(), 1u);
        }
        dialog->reject();
        pumpUntil([&] { return editor() == nullptr; });
    }
}

TEST_F(PackageEditorTest, LeavingOutItemsShowsInTheSummaryAndIsSaved)
{
    addItem("shirt", "Shirt", 1);
    addItem("suit", "Suit", 2);
    auto* dialog = open(std::nullopt);
    type("packageName", "Any 20");
    type("packagePrice", "15000");
    press("anyItemExcept");
    pumpEvents(20);
    // With no number of pieces yet, the summary names the coverage alone; the count is added to it
    // once 20 is typed.
    EXPECT_EQ(labelText(dialog, "summaryText"), "Any item");
    type("packagePieces", "20");
    pumpEvents(20);
    // The chips share one object name, so the right one is picked by the item id it carries as a
    // property.
    for (auto* chip : shown<kit::Chip>(dialog, "leaveOutChip"))
        if (chip->property("itemId").toString() == "suit")
            QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(labelText(dialog, "summaryText"), "20 pieces of any item, except Suit");
    EXPECT_EQ(labelText(dialog, "coverageNote"), "What you leave out, and items priced by weight, are charged as normal.");
    pumpEvents(30);
    test::saveShot(dialog, "package_editor_any_item");
    press("saveButton");
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
    const auto packages = storedPackages();
    ASSERT_EQ(packages.size(), 1u);
    // The choice is stored as one group with an empty item list, "any" set and the left-out ids
    // under "except". The text is compared exactly, so the order of the keys counts too.
    EXPECT_EQ(packages[0].contents, R"([{"items":[],"count":20,"any":true,"except":["suit"]}])");
    EXPECT_EQ(packages[0].price, 15000);
}

TEST_F(PackageEditorTest, SaveRefusesOneMessageAtATimeAndKeepsTheForm)
{
    auto* dialog = open(std::nullopt);
    struct Step {
        const char* field;
        QString text;
        std::string message;
    };
    // Each step mends the fault before it and meets the next check. A name of blanks counts as
    // none. The last step shows the order of the checks: items are still missing, yet zero days is
    // reported first, so days are checked before items.
    for (const Step& s : {Step{"packageName", "   ", "Give the package a name"},
                          Step{"packageName", "Monthly", "Enter the price"},
                          Step{"packagePrice", "12,000", "Add the items it covers"},
                          Step{"packageDays", "0", "Enter how many days it lasts"}}) {
        SCOPED_TRACE(s.message);
        type(s.field, s.text);
        press("saveButton");
        pumpEvents(30);
        EXPECT_EQ(labelText(dialog, "packageError"), s.message);
        // Comparing pointers shows that the same dialog stayed open, not that another took its
        // place. It is fatal because the next step types into that form.
        ASSERT_EQ(editor(), dialog);
    }
    EXPECT_EQ(part<QLineEdit>("packageName")->text().toStdString(), "Monthly");
    EXPECT_TRUE(storedPackages().empty());
}

TEST_F(PackageEditorTest, ADoubleClickOnSaveStoresOnePackage)
{
    auto* dialog = open(std::nullopt);
    type("packageName", "Pickups only");
    type("packagePrice", "3000");
    // Pickups alone are enough to make a package, so no items are needed for this save to succeed.
    type("packagePickups", "4");
    auto* save = part<QPushButton>("saveButton");
    QTest::mouseClick(save, Qt::LeftButton);
    // The further clicks and the Return key arrive after a save has already been asked for. They
    // must not start a second one, or two packages would be stored.
    QTest::mouseDClick(save, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
    // A second write could still land after the dialog has closed, so time is given for it before
    // counting.
    pumpEvents(100);
    EXPECT_EQ(storedPackages().size(), 1u);
    EXPECT_EQ(packageLogEntries(), 1);
}

TEST_F(PackageEditorTest, ACashiersSaveOrRemoveIsRefusedInTheDialog)
{
    addPackage({.id = "p", .name = "Monthly", .price = 9000, .pickups = 1});
    // Kept as the yardstick: after both refusals the stored row must equal it in full.
    const db::Package before = stored("p");
    // Passed to open() explicitly, because without a user it would sign in a manager and nothing
    // would be refused.
    const db::User cashier = signInAs("cashier");
    struct Case {
        const char* what;
        bool remove;
    };
    for (const Case& c : {Case{"save", false}, Case{"remove", true}}) {
        SCOPED_TRACE(c.what);
        // The cashier can open the form and press its buttons; the refusal comes only when the
        // action is carried out, and it is shown in the editor.
        auto* dialog = open(before, false, cashier);
        if (c.remove) {
            press("removeButton");
            QDialog* question = nullptr;
            ASSERT_TRUE(pumpUntil([&] { return (question = host.dialog("removePackageQuestion")) != nullptr; }));
            QTest::mouseClick(question->findChild<QPushButton*>("confirmRemoveButton"), Qt::LeftButton);
        } else {
            type("packageName", "Renamed");
            press("saveButton");
        }
        ASSERT_TRUE(pumpUntil([&] { return !dialog->isBusy() && labelText(dialog, "packageError") != "<none>"; }));
        // Finding the text at position 0 makes this a test of how the message begins; the rest of
        // it is left open.
        EXPECT_EQ(labelText(dialog, "packageError").rfind("Only the owner or a manager can ", 0), 0u)
            << labelText(dialog, "packageError");
        EXPECT_EQ(editor(), dialog);
        EXPECT_EQ(stored("p"), before);
        // The setup leaves no log entry of its own, so zero here means the refused action was not
        // logged either.
        EXPECT_EQ(packageLogEntries(), 0);
        dialog->reject();
        pumpUntil([&] { return editor() == nullptr; });
    }
}

TEST_F(PackageEditorTest, RemoveAsksFirstAndCancelKeepsTheDefinition)
{
    addPackage({.id = "p", .name = "Monthly", .price = 9000, .pickups = 1});
    auto* dialog = open(stored("p"));
    press("removeButton");
    QDialog* question = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (question = host.dialog("removePackageQuestion")) != nullptr; }));
    EXPECT_EQ(question->windowTitle().toStdString(), "Remove Monthly?");
    EXPECT_EQ(labelText(question, "removePackageText"), "Customers who bought it keep what is left of theirs.");
    test::saveShot(question, "package_remove_question");
    // Escape is sent to the question and must close that alone: the editor below stays open and
    // the package stays stored.
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return host.dialog("removePackageQuestion") == nullptr; }));
    EXPECT_EQ(editor(), dialog);
    EXPECT_EQ(storedPackages().size(), 1u);

    // The second round shows that a cancelled question can be asked again, and that confirming it
    // removes the package and closes the editor too.
    press("removeButton");
    ASSERT_TRUE(pumpUntil([&] { return (question = host.dialog("removePackageQuestion")) != nullptr; }));
    QTest::mouseClick(question->findChild<QPushButton*>("confirmRemoveButton"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
    EXPECT_TRUE(storedPackages().empty());
}

TEST_F(PackageEditorTest, GroupRowsNameTheirItemsAndStatesAndGoWithoutAsking)
{
    addItem("shirt", "Shirt", 1);
    // The last argument makes the coat a hidden item. It is still part of the stored group, so its
    // row must name it, marked as hidden.
    addItem("coat", "Coat", 2, false, false);
    addItem("tee", "T-shirt", 3);
    addPackage({.id = "p",
                .name = "Mixed",
                .price = 9000,
                .contents = R"([{"items":["shirt"],"count":10},{"items":["shirt","coat","tee"],"count":6}])"});
    const db::Package before = stored("p");
    auto* dialog = open(before);
    std::vector<std::string> rows;
    for (auto* row : shown<QAbstractButton>(dialog, "groupRow"))
        rows.push_back(row->text().toStdString());
    // A group of one item reads as item and count, "Shirt ×10". In a group of several the count is
    // shared, so the names are joined with "or" and 6 is given as the total.
    EXPECT_EQ(rows, (std::vector<std::string>{"Shirt \u00d710", "Shirt, Coat (hidden) or T-shirt: 6 in total"}));
    test::saveShot(dialog, "package_editor_groups");
    // The remove button is looked up inside the first row, since the rows' buttons share a name.
    // Pressing it drops that group from the form at once, without a question.
    QTest::mouseClick(shown<QAbstractButton>(dialog, "groupRow")[0]->findChild<QToolButton*>("removeGroupButton"),
                      Qt::LeftButton);
    pumpEvents(30);
    EXPECT_EQ(shown(dialog, "groupRow").size(), 1u);
    EXPECT_EQ(editor(), dialog);
    dialog->reject();
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
    // The group was taken out of the form only. Dismissing the dialog must leave the stored
    // package with both groups.
    EXPECT_EQ(stored("p"), before);
}

TEST_F(PackageEditorTest, TheKeyboardAloneFillsAndSavesANewPackage)
{
    addService("wash", "Wash & Iron", 0);
    auto* dialog = open(std::nullopt);
    // Keys go to whatever has the focus, not to a named field, so this works only if the dialog
    // opens with the cursor in the name and Tab leads from there to the price.
    QTest::keyClicks(QApplication::focusWidget(), "Pickups");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "2500");
    // From Lasts on to Pickups, past the way and the add button, never through the buttons.
    std::vector<std::string> walked;
    // The bound of twenty ends the walk when Tab never reaches the field; the assertion after the
    // loop then reports it. The name is recorded after each move, so the list includes the
    // destination but not the price field it started from.
    for (int i = 0; i < 20 && QApplication::focusWidget()->objectName() != "packagePickups"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "packagePickups");
    // The two ways are one stop, as a pair of radio buttons are: the chosen one.
    EXPECT_EQ(walked,
              (std::vector<std::string>{"packageDays", "onlyTheseItems", "addItemsButton", "packagePickups"}));
    QTest::keyClicks(QApplication::focusWidget(), "3");
    // Return in a field saves because the Save button is the dialog's default.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
    const auto packages = storedPackages();
    ASSERT_EQ(packages.size(), 1u);
    EXPECT_EQ(packages[0].name, "Pickups");
    EXPECT_EQ(packages[0].price, 2500);
    EXPECT_EQ(packages[0].pickups, 3);

    // Escape is Cancel: nothing written.
    dialog = open(std::nullopt);
    // Text is entered first, so Escape has something to throw away; the count of stored packages
    // must stay at one.
    QTest::keyClicks(QApplication::focusWidget(), "Never");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
    EXPECT_EQ(storedPackages().size(), 1u);
}

TEST_F(PackageEditorTest, ALongNameWrapsTheTitlesInsteadOfCuttingThem)
{
    addPackage({.id = "p",
                .name = "Family bundle for the whole household with duvets, curtains and school uniforms",
                .price = 9000,
                .pickups = 1});
    const db::Package long_ = stored("p");
    // The copy's title puts "Copy of" before the name, which makes it longer than the name itself
    // and a harder test of wrapping.
    auto* copy = open(long_, true);
    // Compared with an empty vector rather than tested for emptiness, so a failure prints the
    // texts that were cut.
    EXPECT_EQ(test::clippedTexts(copy), std::vector<std::string>{});
    copy->reject();
    ASSERT_TRUE(pumpUntil([&] { return editor() == nullptr; }));

    auto* edit = open(long_);
    // The question repeats the package name in its title, so it has to wrap the long name as well.
    press("removeButton");
    QDialog* question = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (question = host.dialog("removePackageQuestion")) != nullptr; }));
    pumpEvents(20);
    EXPECT_EQ(test::clippedTexts(question), std::vector<std::string>{});
    // The question is closed before the editor it was opened from.
    question->reject();
    edit->reject();
}

} // namespace
} // namespace vp::customers::ui
