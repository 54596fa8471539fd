/*
 * Takes the keyboard's focus away from a button in several ways and checks where it ends up once
 * events have run. Page builds a window of named controls, and redrawPart swaps its middle part
 * for a new one whose buttons carry the same object names. The first three tests expect the focus
 * back: after a disabled spell, after a redraw, and after a dialog with a redraw. The last one
 * expects a focus moved by code or by Tab to be left alone.
 */
#include "kit/focus_keeper.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace vp;
using test::pumpEvents;
using test::pumpUntil;

// A page as the order page is built: stage chips first, then a part with its buttons (drawn
// anew when what it shows changes), then a field.
struct Page {
    Page()
    {
        kit::installFocusKeeper(*qApp);
        layout = new QVBoxLayout(&window);
        auto* chips = new QHBoxLayout;
        for (const char* stage : {"Received", "Washing", "Ready"}) {
            auto* chip = new QPushButton(stage, &window);
            // All three chips share this name, so the object name does not tell one chip from
            // another.
            chip->setObjectName("stageChip");
            chips->addWidget(chip);
        }
        layout->addLayout(chips);
        part = makePart();
        layout->addWidget(part);
        field = new QLineEdit(&window);
        field->setObjectName("noteField");
        layout->addWidget(field);
        window.show();
        pumpEvents(20);
        window.activateWindow();
        // An ASSERT cannot be used in a constructor, so a window that fails to become active is
        // reported here and the test runs on.
        EXPECT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
    }

    QWidget* makePart()
    {
        auto* p = new QWidget(&window);
        auto* row = new QHBoxLayout(p);
        for (const char* name : {"printButton", "whatsAppButton", "tipButton"}) {
            auto* b = new QPushButton(name, p);
            b->setObjectName(name);
            row->addWidget(b);
        }
        return p;
    }
    // Searches the current part, not the window: after a redraw the old part, with buttons of the
    // same names, stays a child of the window until its deferred delete runs.
    QPushButton* button(const char* name) const { return part->findChild<QPushButton*>(name); }

    // The part drawn anew, as after a change the dialog made: the old one hidden and deleted.
    void redrawPart()
    {
        QWidget* fresh = makePart();
        layout->replaceWidget(part, fresh);
        // Hiding the part makes Qt move the focus off the button inside it, so the focus is lost
        // while the old button still exists.
        part->hide();
        part->deleteLater();
        part = fresh;
        // A widget made after its window was shown starts hidden, and a hidden button cannot take
        // the focus.
        part->show();
    }

    QWidget window;
    QVBoxLayout* layout = nullptr;
    QWidget* part = nullptr;
    QLineEdit* field = nullptr;
};

// With no focus widget at all the cast gives null, so this is false then too.
bool focusIsOnAButton()
{
    return qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr;
}

TEST(FocusKeeper, AButtonBusyWithItsWorkGetsTheFocusBackAndNoneOtherHoldsItMeanwhile)
{
    Page page;
    QPushButton* print = page.button("printButton");
    print->setFocus();
    // Qt moves the focus off a widget that gets disabled, on to the next one in the tab order,
    // which here would be another button.
    print->setEnabled(false);
    pumpEvents(20);
    EXPECT_FALSE(focusIsOnAButton()) << "the focus waits on "
                                     << QApplication::focusWidget()->objectName().toStdString();
    print->setEnabled(true);
    EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == print; }));
}

TEST(FocusKeeper, APartDrawnAnewGivesTheFocusToItsNewButton)
{
    Page page;
    page.button("tipButton")->setFocus();
    page.redrawPart();
    EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == page.button("tipButton"); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

TEST(FocusKeeper, AfterADialogTheFocusIsBackOnItsOpenerEvenWhenThePageWasRedrawn)
{
    Page page;
    page.button("whatsAppButton")->setFocus();
    auto* dialog = new QDialog(&page.window);
    auto* dialogField = new QLineEdit(dialog);
    dialog->open();
    dialogField->setFocus();
    pumpEvents(20);
    dialog->accept();
    // Redrawn before any events run, so the button that opened the dialog is already replaced when
    // the focus is due back.
    page.redrawPart();
    delete dialog;
    page.window.activateWindow();
    EXPECT_TRUE(pumpUntil([&] { return QApplication::focusWidget() == page.button("whatsAppButton"); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
}

TEST(FocusKeeper, FocusPutSomewhereOnPurposeMeanwhileStaysThere)
{
    Page page;
    QPushButton* print = page.button("printButton");
    print->setFocus();
    print->setEnabled(false);
    pumpEvents(20);
    // Moved while the print button is still disabled; enabling it again must not pull the focus
    // out of the field.
    page.field->setFocus();
    print->setEnabled(true);
    pumpEvents(20);
    EXPECT_EQ(QApplication::focusWidget(), page.field);
    // A Tab from a control still there is the person's move.
    page.button("tipButton")->setFocus();
    QTest::keyClick(page.button("tipButton"), Qt::Key_Tab);
    pumpEvents(20);
    EXPECT_EQ(QApplication::focusWidget(), page.field);
}

} // namespace
