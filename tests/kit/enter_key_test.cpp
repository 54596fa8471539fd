/*
 * Builds a real dialog with controls of several kinds, types Enter at one of them and counts which
 * button reports a click. EnterDialog makes the controls and feeds the clicks of its buttons into
 * one map; enterOn moves the focus and then sends the key. The first test walks a table of focused
 * control and expected button. The second covers a disabled main button, Control held down, and a
 * button on a page with no dialog around it.
 */
#include "kit/enter_key.h"

#include "kit/answer_dialog.h"
#include "kit/choice_row.h"
#include "kit/floating_button.h"
#include "kit/switch.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <string>

namespace {

using namespace vp;

// A dialog as the screens make it: a field, a check box, a radio row, a switch, a chip, a
// floating button, "Cancel" and a main button, each counting its presses.
struct EnterDialog {
    EnterDialog()
    {
        // Installed on the application and called again for each dialog made, so repeated calls
        // must not add up. If two handlers each pressed the button, the check for a total of one
        // press would fail.
        kit::installEnterKey(*qApp);
        dialog = new QDialog;
        auto* col = new QVBoxLayout(dialog);
        field = new QLineEdit(dialog);
        field->setObjectName("field");
        col->addWidget(field);
        check = new QCheckBox("Express", dialog);
        col->addWidget(check);
        radio = new kit::ChoiceRow("Someone else", std::nullopt, std::nullopt, kit::ChoiceRow::Mark::radio, dialog);
        radio->setCheckable(true);
        col->addWidget(radio);
        toggle = new kit::ToggleSwitch(dialog);
        col->addWidget(toggle);
        // A push button inside a QDialog starts out auto-default, and such a button becomes the
        // dialog's default while it has the focus. With that turned off below, Enter on the chip
        // can go to the main button.
        chip = new QPushButton("Express", dialog);
        chip->setCheckable(true);
        // As the kit's style makes every push button.
        chip->setAutoDefault(false);
        col->addWidget(chip);
        corner = new kit::FloatingButton("person_add", "Add staff", dialog);
        const auto buttons = kit::addDialogButtons(dialog, col, 8);
        main = kit::addMainButton(buttons, "Save", "saveButton");
        // The lambda copies the pointer b, as the loop variable changes each round, and holds
        // this, so an EnterDialog must stay where it was built. The disconnect below names the
        // dialog's reject slot, so Cancel's counter stays connected.
        for (auto* b : std::initializer_list<QAbstractButton*>{buttons.cancel, main, check, radio, toggle, chip, corner})
            QObject::connect(b, &QAbstractButton::clicked, [this, b] { ++presses[b]; });
        // Cancel would close the dialog; it stays open here to count on.
        QObject::disconnect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        cancel = buttons.cancel;
        dialog->show();
        test::pumpEvents(10);
        // A control gets the keyboard's focus from setFocus only while its window is the active
        // one.
        dialog->activateWindow();
    }
    ~EnterDialog() { delete dialog; }

    // Enter as the keyboard sends it: to the control with the focus.
    void enterOn(QWidget* w, Qt::Key key = Qt::Key_Return, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w->setFocus();
        QTest::keyClick(w, key, mods);
    }

    QDialog* dialog = nullptr;
    QLineEdit* field = nullptr;
    QCheckBox* check = nullptr;
    kit::ChoiceRow* radio = nullptr;
    kit::ToggleSwitch* toggle = nullptr;
    QPushButton* chip = nullptr;
    kit::FloatingButton* corner = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* main = nullptr;
    // Reading a button that was never pressed adds it with a count of 0, which changes no total.
    std::map<QAbstractButton*, int> presses;
};

TEST(EnterKey, PressesTheFocusedButtonOrFromAnythingElseTheDialogsDefault)
{
    struct Case {
        const char* name;
        // Functions rather than pointers, because the table is built before any dialog exists and
        // each case has a dialog of its own.
        std::function<QWidget*(EnterDialog&)> focus;
        std::function<QAbstractButton*(EnterDialog&)> pressed;
        Qt::Key key = Qt::Key_Return;
        // The keypad's Enter arrives with KeypadModifier set, so a modifier as such must not stop
        // the press; Control, in the next test, must.
        Qt::KeyboardModifiers mods = Qt::NoModifier;
    };
    const std::vector<Case> cases = {
        {"a field: the main button", [](EnterDialog& d) { return d.field; }, [](EnterDialog& d) { return d.main; }},
        {"the keypad's Enter", [](EnterDialog& d) { return d.field; }, [](EnterDialog& d) { return d.main; },
         Qt::Key_Enter, Qt::KeypadModifier},
        {"Cancel focused: Cancel", [](EnterDialog& d) { return d.cancel; }, [](EnterDialog& d) { return d.cancel; }},
        {"the main button focused", [](EnterDialog& d) { return d.main; }, [](EnterDialog& d) { return d.main; }},
        {"a chip: the main button", [](EnterDialog& d) { return d.chip; }, [](EnterDialog& d) { return d.main; }},
        {"a floating button", [](EnterDialog& d) { return d.corner; }, [](EnterDialog& d) { return d.corner; }},
        {"a check box: the main button", [](EnterDialog& d) { return d.check; }, [](EnterDialog& d) { return d.main; }},
        {"a radio row: the main button", [](EnterDialog& d) { return d.radio; }, [](EnterDialog& d) { return d.main; }},
        {"a switch: the main button", [](EnterDialog& d) { return d.toggle; }, [](EnterDialog& d) { return d.main; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnterDialog d;
        QWidget* focus = c.focus(d);
        d.enterOn(focus, c.key, c.mods);
        QAbstractButton* expected = c.pressed(d);
        // This count alone would miss a second button pressed by the same key, so the sum over all
        // buttons must be 1 as well.
        EXPECT_EQ(d.presses[expected], 1);
        int total = 0;
        for (const auto& [button, count] : d.presses)
            total += count;
        EXPECT_EQ(total, 1) << "one press, of one button";
    }
}

TEST(EnterKey, PressesNothingDisabledNorWithControlHeld)
{
    EnterDialog d;
    d.main->setEnabled(false);
    // Enter from a field and from a check box both lead to the main button, so both ways are tried
    // while it is disabled.
    d.enterOn(d.field);
    d.enterOn(d.check);
    EXPECT_EQ(d.presses[d.main], 0);
    d.main->setEnabled(true);
    d.enterOn(d.cancel, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(d.presses[d.cancel], 0) << "Ctrl+Enter belongs to the page's shortcut";
    // On a page, outside any dialog, a focused button takes Enter as it takes Space.
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* start = new QPushButton("New order", &page);
    layout->addWidget(start);
    // Counts on through both keys: 1 after Enter, 2 after Space, so neither key may press twice.
    int started = 0;
    QObject::connect(start, &QPushButton::clicked, [&] { ++started; });
    page.show();
    test::pumpEvents(10);
    start->setFocus();
    // Qt itself presses a push button on Enter only if it is default or auto-default, and outside
    // a dialog it starts as neither.
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(started, 1);
    QTest::keyClick(start, Qt::Key_Space);
    EXPECT_EQ(started, 2);
}

} // namespace
