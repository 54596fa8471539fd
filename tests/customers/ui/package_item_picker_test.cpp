/*
 * Drives the package item picker in a host window and checks what it offers, what it says and what
 * it hands back. A test puts items in the database, opens the picker through open(), works it by
 * mouse or keyboard and finds widgets by object name. The answer comes through a callback recorded
 * in answers, so the event loop is pumped until the call count moves before the answer is read.
 * open() clears that record first, so the count belongs to the latest opening.
 */
#include "customers/ui/package_item_picker.h"

#include "kit/affix_field.h"
#include "kit/chip.h"
#include "kit/choice_row.h"
#include "package_screens_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace vp::customers::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;

class PackageItemPickerTest : public test::PackageScreensTest {
protected:
    // The lists must be loaded before the picker opens, or its candidates could be missing; the
    // last pump lets layout and focus settle. An index names the group to change, and nullopt adds
    // a new one. Since a value is returned, the check is an EXPECT: a picker that never appears
    // gives a recorded failure and null.
    PackageItemPicker* open(const PackageContents& groups, std::optional<std::size_t> index)
    {
        answers = {};
        waitForLists();
        pickPackageItems(context(), &host.window, groups, index, answers.callback());
        EXPECT_TRUE(pumpUntil([&] { return picker() != nullptr; }));
        pumpEvents(20);
        return picker();
    }
    // A dismissed dialog can stay a child of the window until it is deleted, so visibility decides
    // which one counts.
    PackageItemPicker* picker()
    {
        for (auto* d : host.window.findChildren<PackageItemPicker*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // Keeps the order in which the chips are found, so comparing the result checks the item order
    // too. Chips hidden by a search are left out.
    std::vector<std::string> chipIds()
    {
        std::vector<std::string> out;
        for (auto* chip : shown<kit::Chip>(picker(), "itemChip"))
            out.push_back(chip->property("itemId").toString().toStdString());
        return out;
    }
    // A chip that is absent or filtered out is recorded as a failure. Returning straight after the
    // click skips that failure and avoids touching chips gathered before the picker redrew.
    void tick(const std::string& id)
    {
        for (auto* chip : shown<kit::Chip>(picker(), "itemChip"))
            if (chip->property("itemId").toString().toStdString() == id) {
                QTest::mouseClick(chip, Qt::LeftButton);
                pumpEvents(10);
                return;
            }
        ADD_FAILURE() << "no chip " << id;
    }
    // Null when no visible field carries the id, as for an item not ticked or while one total is
    // shared.
    QLineEdit* countOf(const std::string& id)
    {
        for (auto* field : shown<QLineEdit>(picker(), "countField"))
            if (field->property("itemId").toString().toStdString() == id)
                return field;
        return nullptr;
    }
    void done()
    {
        // at(0) throws if the button is not in sight, so the test fails there instead of reading
        // past an empty list.
        QTest::mouseClick(shown<QPushButton>(picker(), "doneButton").at(0), Qt::LeftButton);
        pumpEvents(20);
    }

    // Shirt, Trousers and Dress by their sort; a Duvet priced by weight; a hidden Coat.
    void stock()
    {
        addItem("shirt", "Shirt", 1);
        addItem("trousers", "Trousers", 2);
        addItem("dress", "Dress", 3);
        addItem("duvet", "Duvet", 4, true);
        addItem("coat", "Coat", 5, false, false);
    }

    // Holds how often the picker answered and its last answer, which is empty after a dismissal.
    test::Answers<PackageContents> answers;
};

PackageAllowance group(std::vector<std::string> items, std::int64_t count)
{
    PackageAllowance a;
    a.items = std::move(items);
    a.count = count;
    return a;
}

// Of the five items stocked, Trousers belong to the existing group, Duvet is priced by weight and
// Coat is hidden, which leaves Shirt and Dress.
TEST_F(PackageItemPickerTest, OffersOnlyItemsByThePieceThatNoOtherGroupHolds)
{
    stock();
    auto* dialog = open({group({"trousers"}, 4)}, std::nullopt);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Add items");
    EXPECT_EQ(chipIds(), (std::vector<std::string>{"shirt", "dress"}));
    EXPECT_EQ(labelText(dialog, "pickerIntro"), "Tick the items, then say how many pieces.");
    EXPECT_EQ(labelText(dialog, "summaryText"), "Tick the items this package covers");
    // Done with nothing ticked is refused: the message appears and the same dialog is still open.
    done();
    EXPECT_EQ(labelText(dialog, "pickerMessage"), "Tick at least one item");
    EXPECT_EQ(picker(), dialog);
    dialog->reject();
    ASSERT_TRUE(pumpUntil([&] { return answers.calls == 1; }));
    EXPECT_FALSE(answers.last.has_value());
}

// Checks the boundary from both sides: eight items give no search field, and Coat as the ninth
// brings it.
TEST_F(PackageItemPickerTest, TheSearchShowsOnlyPastEightCandidates)
{
    for (int i = 0; i < 8; ++i)
        addItem("i" + std::to_string(i), "Item " + std::to_string(i), i);
    struct Case {
        bool ninth;
        bool search;
    };
    // The passes share one database and Coat is not removed, so the case with eight items has to
    // run first.
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.ninth);
        if (c.ninth)
            addItem("coat", "Coat", 20);
        auto* dialog = open({}, std::nullopt);
        EXPECT_EQ(!shown(dialog, "findItem").empty(), c.search);
        if (c.search) {
            tick("i1");
            // Capitals find "Coat", so the search ignores case.
            QTest::keyClicks(shown<QLineEdit>(dialog, "findItem").at(0), "COA");
            pumpEvents(20);
            // A ticked item stays in sight whatever the search.
            EXPECT_EQ(chipIds(), (std::vector<std::string>{"i1", "coat"}));
        }
        dialog->reject();
        // The old picker must be gone before the next pass, or picker() could return it in place
        // of the new one.
        pumpUntil([&] { return picker() == nullptr; });
    }
}

TEST_F(PackageItemPickerTest, CountsForEachItemOrOneSharedTotal)
{
    stock();
    // Each theme gets a picker of its own, and open() resets the answers, so one call is expected
    // both times.
    test::inBothThemes([&](bool dark) {
        auto* dialog = open({}, std::nullopt);
        tick("shirt");
        // With a single item both ways of counting come to the same, so the choice waits for a
        // second tick.
        EXPECT_TRUE(shown(dialog, "countChoice").empty());
        ASSERT_NE(countOf("shirt"), nullptr);
        EXPECT_EQ(countOf("shirt")->width(), 130);
        // The cast is unchecked and relies on the picker building its count fields as
        // kit::AffixField.
        EXPECT_EQ(static_cast<kit::AffixField*>(countOf("shirt"))->affix().toStdString(), "pcs");
        tick("trousers");
        EXPECT_EQ(labelText(dialog, "countQuestion"), "2 items ticked. How do they count?");
        // Everything the picker holds is in sight, the new count row too, with no scrolling.
        auto* scroll = dialog->findChild<QScrollArea*>("pickerScroll");
        QWidget* body = scroll->widget();
        // Compares the height the layout wants at its present width with the height on view;
        // anything larger would need scrolling.
        EXPECT_LE(body->layout()->totalHeightForWidth(body->width()), scroll->viewport()->height());
        ASSERT_NE(countOf("trousers"), nullptr);
        QTest::keyClicks(countOf("shirt"), "15");
        // The ellipsis stands for a count not yet entered: Shirt has 15, Trousers nothing.
        EXPECT_EQ(labelText(dialog, "summaryText"), "Shirt \u00d715 \u00b7 Trousers \u00d7\u2026");
        done();
        EXPECT_EQ(labelText(dialog, "pickerMessage"), "Enter how many for Trousers");
        test::saveShot(dialog, std::string("package_picker_each") + (dark ? "_dark" : "_light"));

        tick("dress");
        // Switching to a shared total takes the separate fields away, and the 15 typed for Shirt
        // plays no part in the answer.
        QTest::mouseClick(shown<QWidget>(dialog, "sharedCountChoice").at(0), Qt::LeftButton);
        pumpEvents(10);
        EXPECT_TRUE(shown(dialog, "countField").empty());
        auto* total = shown<QLineEdit>(dialog, "totalField").at(0);
        QTest::keyClicks(total, "30");
        EXPECT_EQ(labelText(dialog, "summaryText"), "30 pieces in total, any mix of Shirt, Trousers and Dress");
        EXPECT_TRUE(test::clippedTexts(dialog).empty());
        test::saveShot(dialog, std::string("package_picker_shared") + (dark ? "_dark" : "_light"));
        done();
        ASSERT_TRUE(pumpUntil([&] { return answers.calls == 1; }));
        ASSERT_TRUE(answers.last.has_value());
        // The answer is one group of three items with a total of 30, not three groups.
        EXPECT_EQ(*answers.last, (PackageContents{group({"shirt", "trousers", "dress"}, 30)}));
    });
}

// The group changed is at index 1, so its own items are offered again while Trousers, held by
// group 0, stay out.
TEST_F(PackageItemPickerTest, ChangingAGroupStartsFromIt)
{
    stock();
    struct Case {
        const char* what;
        PackageAllowance changed;
        bool shared;
        std::string countOrTotal;
    };
    for (const Case& c : {Case{"one item", group({"shirt"}, 12), false, "12"},
                          Case{"shared", group({"shirt", "dress"}, 20), true, "20"}}) {
        SCOPED_TRACE(c.what);
        auto* dialog = open({group({"trousers"}, 3), c.changed}, 1);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Change");
        EXPECT_EQ(chipIds(), (std::vector<std::string>{"shirt", "dress"}));
        if (c.shared) {
            EXPECT_TRUE(shown<kit::ChoiceRow>(dialog, "sharedCountChoice").at(0)->isChecked());
            EXPECT_EQ(shown<QLineEdit>(dialog, "totalField").at(0)->text().toStdString(), c.countOrTotal);
        } else {
            EXPECT_EQ(countOf("shirt")->text().toStdString(), c.countOrTotal);
            tick("dress");
            // A second item brings the choice, on a count for each, the first count kept.
            EXPECT_TRUE(shown<kit::ChoiceRow>(dialog, "eachCountChoice").at(0)->isChecked());
            EXPECT_EQ(countOf("shirt")->text().toStdString(), c.countOrTotal);
        }
        dialog->reject();
        pumpUntil([&] { return picker() == nullptr; });
    }
}

TEST_F(PackageItemPickerTest, TheKeyboardAloneTicksCountsAndFinishes)
{
    stock();
    auto* dialog = open({}, std::nullopt);
    // Guards the uses of focusWidget() below, which would otherwise dereference null.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->property("itemId").toString().toStdString(), "shirt");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    pumpEvents(10);
    // Tab walks the chips, then the count row, and only then the buttons.
    std::vector<std::string> walked;
    // The limit of ten ends the loop if Tab never reaches the count field. Only landing places are
    // recorded, so the Shirt chip it starts from is missing: Trousers, Dress, then the field.
    for (int i = 0; i < 10 && QApplication::focusWidget()->objectName() != "countField"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "countField");
    EXPECT_EQ(walked, (std::vector<std::string>{"itemChip", "itemChip", "countField"}));
    QTest::keyClicks(QApplication::focusWidget(), "5");
    // Return in the count field finishes the picker just as the Done button does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return answers.calls == 1; }));
    ASSERT_TRUE(answers.last.has_value());
    EXPECT_EQ(*answers.last, (PackageContents{group({"shirt"}, 5)}));
    EXPECT_EQ(picker(), nullptr);
    (void)dialog;
}

} // namespace
} // namespace vp::customers::ui
