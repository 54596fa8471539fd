/*
 * Drives the customer dialog through its own widgets, on a real window and with the app fixture's
 * database behind it, and checks three outcomes: what the fields show, which rows are stored, and
 * what the dialog hands to its callback. Each test opens a dialog with open(), which keeps it in a
 * guarded pointer and counts the callbacks in answers. closed() reads that count, while gone()
 * waits for the pointer to turn null. Saving finishes later than the click, so tests pump events
 * until a condition holds. A test that opens several dialogs and asks closed() has to set answers
 * back to 0 in between.
 */
#include "customers/ui/customer_dialog.h"

#include "customers/customer_records.h"
#include "shell/country_currency.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/console_capture.h"
#include "support/keep_currency_and_country.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using customers::ui::CustomerDialog;
using customers::ui::openCustomerDialog;
using testing::HasSubstr;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// Converts to an empty optional of whatever type a table column or parameter has, so the case
// tables can say none for a customer as well as for a message.
constexpr std::nullopt_t none = std::nullopt;
// This text holds for the country that SetUp chooses; under another country the dialog would have
// to name another number.
const std::string kNigerianPhone = "Enter a valid Nigeria number, e.g. 0800 000 0000";

class CustomerDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any dialog opens, because the phone hint, the error text and the local form
        // of a stored number all follow the current country.
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        window.resize(900, 700);
        window.show();
        pumpEvents(10);
    }

    // Writes the row directly, past the dialog's checks and clean-up, so the phone has to be given
    // as it is stored: digits with the country code, such as 2348059998888. The returned row
    // carries the id that an edit needs.
    db::Customer store(const std::string& name, const std::string& phone)
    {
        return app.query<db::Customer>([name, phone](sql::Connection& c) {
            db::CustomersCompanion row;
            row.name = name;
            row.phone = phone;
            return c.insertReturning(row);
        });
    }

    // Sorted by name, so a test can compare the whole result with a list written in that order.
    std::vector<db::Customer> stored()
    {
        return app.query<std::vector<db::Customer>>(
            [](sql::Connection& c) { return c.select<db::Customer>("ORDER BY name"); });
    }

    // Replaces the pointer to any earlier dialog but leaves answers and answer alone. The callback
    // runs when the dialog finishes, not when this returns.
    CustomerDialog* open(std::optional<db::Customer> customer = none, const std::string& initialText = {})
    {
        dialog = openCustomerDialog(&window, app.container, std::move(customer), initialText,
                                    [this](std::optional<db::Customer> saved) {
                                        ++answers;
                                        answer = std::move(saved);
                                    });
        pumpEvents(10);
        return dialog;
    }

    // The three finders look inside the dialog of the latest open(), so they need one that is
    // still alive; an unknown object name gives null.
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(name); }
    QLabel* label(const char* name) { return dialog->findChild<QLabel*>(name); }
    QPushButton* button(const char* name) { return dialog->findChild<QPushButton*>(name); }
    // The message under a field, or none while it shows none.
    std::optional<std::string> shown(const char* name)
    {
        QLabel* l = label(name);
        // Asks whether the label would show if the dialog did, so the result depends on the
        // label's own state and not on the window being on screen.
        if (!l->isVisibleTo(dialog))
            return none;
        return l->text().toStdString();
    }
    void type(const char* fieldName, const QString& text)
    {
        field(fieldName)->setFocus();
        // Sends key presses to the field, so the text goes in at the cursor and counts as typed by
        // a person. setText(), used elsewhere, replaces the whole content instead.
        QTest::keyClicks(field(fieldName), text);
    }
    void clickSave() { QTest::mouseClick(button("saveButton"), Qt::LeftButton); }
    bool closed() { return answers > 0; }
    // Whether the dialog deleted itself once closed (deletions wait for the event loop).
    bool gone()
    {
        // Plain event processing can leave a deleteLater() request waiting for the outer loop, so
        // these requests are sent by hand on each round. The guarded pointer turns null once the
        // dialog is destroyed.
        return pumpUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        });
    }

    // Declared first, so it is constructed before SetUp changes the country and destroyed after
    // the app and the window.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    QWidget window;
    QPointer<CustomerDialog> dialog;
    // A count and not a flag, so that a dialog answering twice would show up as 2.
    int answers = 0;
    // None means both "no answer yet" and "closed without a customer"; answers tells the two
    // apart.
    std::optional<db::Customer> answer;
};

TEST_F(CustomerDialogTest, TheInitialTextGoesToPhoneOrNameAndTheFocusToTheFirstEmptyField)
{
    const db::Customer kemi = store("Kemi Ade", "2348059998888");
    struct Case {
        const char* what;
        std::optional<db::Customer> edited;
        std::string initialText;
        QString title;
        QString name;
        QString phone;
        const char* focused;
    };
    // Text made of digits, blanks and a leading plus goes to the phone; a letter or a hyphen sends
    // all of it to the name. The focus then goes to the field left empty, and to the name when
    // both or neither are filled. In the edit cases the stored 2348059998888 shows as 0805 999
    // 8888: 234 gives way to 0.
    const std::vector<Case> cases = {
        {"nothing typed", none, "", "New customer", "", "", "customerName"},
        {"digits and blanks", none, "0803 123 4567", "New customer", "", "0803 123 4567", "customerName"},
        {"a plus number", none, "+44 7700", "New customer", "", "+44 7700", "customerName"},
        {"letters", none, "Ada", "New customer", "Ada", "", "customerPhone"},
        {"a name with digits", none, "Ada 0803", "New customer", "Ada 0803", "", "customerPhone"},
        {"a hyphenated number is no phone", none, "0803-123", "New customer", "0803-123", "", "customerPhone"},
        {"an edit ignores the text", kemi, "0803 123 4567", "Edit customer", "Kemi Ade", "0805 999 8888",
         "customerName"},
        {"an edit ignores letters too", kemi, "Bola", "Edit customer", "Kemi Ade", "0805 999 8888", "customerName"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        open(tc.edited, tc.initialText);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(label("dialogTitle")->text(), tc.title);
        EXPECT_EQ(field("customerName")->text(), tc.name);
        EXPECT_EQ(field("customerPhone")->text(), tc.phone);
        ASSERT_NE(dialog->focusWidget(), nullptr);
        EXPECT_EQ(dialog->focusWidget()->objectName(), tc.focused);
        dialog->reject();
        // The next open() overwrites the pointer, so this dialog's deletion has to be seen before
        // the next case starts.
        ASSERT_TRUE(gone());
    }
}

TEST_F(CustomerDialogTest, ShowsTheSixFieldsWithTheirLabelsNotesAndHints)
{
    open();
    struct Field {
        const char* field;
        const char* caption;
        QString label;
        QString placeholder;
    };
    const std::vector<Field> fields = {
        {"customerName", "customerNameLabel", "Name *", ""},
        {"customerPhone", "customerPhoneLabel", "Phone *", "0800 000 0000"},
        {"customerEmail", "customerEmailLabel", "Email (optional)", ""},
        {"customerAddress", "customerAddressLabel", "Address (optional)", ""},
        {"customerPreferences", "customerPreferencesLabel", "Preferences (optional)", "e.g. light starch, hang shirts"},
        {"customerNotes", "customerNotesLabel", "Notes for staff (optional)", ""},
    };
    // Below any possible position, so the first field passes even at the very top. The comparison
    // is strict, so two fields side by side would fail.
    int lastTop = -1;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        ASSERT_NE(field(f.field), nullptr);
        EXPECT_EQ(label(f.caption)->text(), f.label);
        EXPECT_EQ(label(f.caption)->textFormat(), Qt::PlainText);
        EXPECT_EQ(field(f.field)->placeholderText(), f.placeholder);
        // Measured in the dialog's coordinates, which makes fields with different parents
        // comparable.
        const int top = field(f.field)->mapTo(dialog, QPoint(0, 0)).y();
        EXPECT_GT(top, lastTop) << "in the order of the form";
        lastTop = top;
    }
    EXPECT_EQ(label("customerAddressNote")->text(), "For pickups and deliveries");
    EXPECT_EQ(label("customerPreferencesNote")->text(), "Added to the note of every new order");
    EXPECT_EQ(label("customerNotesNote")->text(), "Not printed");
    EXPECT_TRUE(field("customerPhone")->inputMethodHints() & Qt::ImhDialableCharactersOnly);
    EXPECT_TRUE(field("customerEmail")->inputMethodHints() & Qt::ImhEmailCharactersOnly);
    EXPECT_EQ(shown("customerNameError"), none);
    EXPECT_EQ(shown("customerPhoneError"), none);

    // The phone hint follows the shop's country.
    dialog->reject();
    shell::setCurrentCountry(shell::findCountry(std::string("US")));
    open();
    EXPECT_EQ(field("customerPhone")->placeholderText(), "(212) 555-0123");
}

TEST_F(CustomerDialogTest, SavingANewCustomerStoresItAndGivesTheRowBack)
{
    open(none, "+44 7700 900123");
    type("customerName", "  Ada Obi ");
    type("customerEmail", "   ");
    type("customerPreferences", "light starch");
    clickSave();
    ASSERT_TRUE(pumpUntil([&] { return closed(); }));
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name, "Ada Obi");
    // The plus and the blanks are dropped and the foreign code 44 stays; no 234 is put in front.
    // The name loses its outer blanks, and an email of blanks is stored as none, not as empty
    // text.
    EXPECT_EQ(answer->phone, "447700900123");
    EXPECT_EQ(answer->email, none);
    EXPECT_EQ(answer->preferences, std::optional<std::string>("light starch"));
    // Compares whole rows, so the answer has to be the row as the database holds it and not just
    // the typed text.
    EXPECT_EQ(stored(), std::vector<db::Customer>{*answer});
    EXPECT_TRUE(gone());
}

TEST_F(CustomerDialogTest, BadInputShowsUnderTheFieldsAndKeepsEverything)
{
    struct Case {
        const char* what;
        QString name;
        QString phone;
        std::optional<std::string> nameError;
        std::optional<std::string> phoneError;
    };
    // The two fields are judged independently: both messages can show at once, and a good field
    // shows none. The number 803 123 456 is one digit short of the one in the next case.
    const std::vector<Case> cases = {
        {"both wrong", "   ", "803 123 456", "Enter the customer's name", kNigerianPhone},
        {"blank name", "", "0803 123 4567", "Enter the customer's name", none},
        {"short phone", "Ada", "0803", none, kNigerianPhone},
        {"no phone", "Ada", "", none, kNigerianPhone},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        open();
        field("customerName")->setText(tc.name);
        field("customerPhone")->setText(tc.phone);
        field("customerAddress")->setText("4 Allen Avenue");
        clickSave();
        // Gives a save that was started by mistake time to finish, so the checks below would
        // notice it.
        pumpEvents(50);
        EXPECT_FALSE(closed());
        EXPECT_EQ(shown("customerNameError"), tc.nameError);
        EXPECT_EQ(shown("customerPhoneError"), tc.phoneError);
        // The three blanks of the first case must still be there: the name is trimmed for storing,
        // not in the field.
        EXPECT_EQ(field("customerName")->text(), tc.name);
        EXPECT_EQ(field("customerPhone")->text(), tc.phone);
        EXPECT_EQ(field("customerAddress")->text(), "4 Allen Avenue");
        EXPECT_TRUE(button("saveButton")->isEnabled());
        EXPECT_TRUE(stored().empty());
        dialog->reject();
        ASSERT_TRUE(gone());
        // closed() looks at the count, so an answer to the reject() above would make the next case
        // look closed from the start.
        answers = 0;
    }
}

TEST_F(CustomerDialogTest, ANumberAnotherCustomerHoldsIsRefusedUntilThePhoneChanges)
{
    const db::Customer bola = store("Bola", "2348031234567");
    const db::Customer kemi = store("Kemi", "2348059998888");
    open(kemi);
    // With everything selected, the typed digits replace Kemi's number instead of being added to
    // it. They are Bola's 2348031234567 in local form, so the clash has to be found on the stored
    // form.
    field("customerPhone")->selectAll();
    type("customerPhone", "0803 123 4567");
    clickSave();
    ASSERT_TRUE(pumpUntil([&] { return shown("customerPhoneError").has_value(); }));
    EXPECT_EQ(shown("customerPhoneError"), "This number belongs to Bola");
    EXPECT_FALSE(closed());
    EXPECT_TRUE(button("saveButton")->isEnabled());
    EXPECT_EQ(stored(), (std::vector<db::Customer>{bola, kemi}));

    // Another name leaves the message; one more digit removes it.
    type("customerName", " A.");
    EXPECT_EQ(shown("customerPhoneError"), "This number belongs to Bola");
    type("customerPhone", "8");
    EXPECT_EQ(shown("customerPhoneError"), none);
    // The extra digit makes the number too long, yet the message goes: it described the old
    // number, and the new one is judged at the next save.
    EXPECT_EQ(field("customerPhone")->text(), "0803 123 45678");
}

TEST_F(CustomerDialogTest, AnEditThatKeepsItsNumberSaves)
{
    store("Bola", "2348031234567");
    const db::Customer kemi = store("Kemi", "2348059998888");
    open(kemi);
    field("customerName")->setText("Kemi Ade");
    field("customerAddress")->setText(" 12 Broad Street ");
    clickSave();
    ASSERT_TRUE(pumpUntil([&] { return closed(); }));
    ASSERT_TRUE(answer);
    // The same id shows that the row was updated and that Kemi's own number did not count as
    // taken.
    EXPECT_EQ(answer->id, kemi.id);
    EXPECT_EQ(answer->name, "Kemi Ade");
    EXPECT_EQ(answer->phone, "2348059998888");
    EXPECT_EQ(answer->address, std::optional<std::string>("12 Broad Street"));
}

TEST_F(CustomerDialogTest, AFailedSaveIsLoggedAndShowsTheFailureTextWithEverythingKept)
{
    // A customer that another device removed from the database meanwhile.
    db::Customer gone;
    // No row has this id, so the update finds nothing to change. The empty table at the end shows
    // that the save did not insert the customer instead.
    gone.id = "gone";
    gone.name = "Gone";
    gone.phone = "2348031234567";
    test::ConsoleCapture console;
    open(gone);
    field("customerNotes")->setText("Calls after 5");
    clickSave();
    // The failure text appears in the main window's snack bar, while the dialog stays open with
    // its fields filled for another try.
    ASSERT_TRUE(pumpUntil([&] { return kit::SnackBarHost::of(&window)->isShowing(); }));
    EXPECT_EQ(kit::SnackBarHost::of(&window)->currentText().toStdString(),
              "The customer couldn't be saved. Click Save again; if it keeps happening, use More \u2192 Report a "
              "problem.");
    EXPECT_FALSE(closed());
    EXPECT_TRUE(button("saveButton")->isEnabled());
    EXPECT_EQ(field("customerName")->text(), "Gone");
    EXPECT_EQ(field("customerNotes")->text(), "Calls after 5");
    bool logged = false;
    for (const auto& line : test::ConsoleCapture::lines())
        logged = logged || line.find("[customer]") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(stored().empty());
}

TEST_F(CustomerDialogTest, CancelAndEscapeCloseWithoutACustomer)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        answers = 0;
        open(none, "Ada");
        if (escape)
            QTest::keyClick(field("customerName"), Qt::Key_Escape);
        else
            QTest::mouseClick(button("cancelButton"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return closed(); }));
        // An empty answer is also the starting value, so this count is what proves that the dialog
        // replied.
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, none);
        EXPECT_TRUE(gone());
    }
    EXPECT_TRUE(stored().empty());
}

TEST_F(CustomerDialogTest, AShortWindowScrollsTheFormAndKeepsTheButtons)
{
    window.resize(900, 420);
    pumpEvents(10);
    open();
    auto* form = dialog->findChild<QScrollArea*>("customerForm");
    ASSERT_NE(form, nullptr);
    EXPECT_LE(dialog->height(), window.height());
    // A range above 0 means the form is taller than its view and can be scrolled.
    EXPECT_GT(form->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(button("saveButton")->isVisible());
    // Maps the button's bottom edge into the dialog, which shows that the whole button fits and
    // not just its top.
    EXPECT_LE(button("saveButton")->mapTo(dialog, QPoint(0, button("saveButton")->height())).y(), dialog->height());
}

TEST_F(CustomerDialogTest, TwoQuickClicksOnSaveStoreOneCustomer)
{
    open(none, "Ada");
    type("customerPhone", "0803 123 4567");
    clickSave();
    // No events are pumped after the click, so the dialog has to mark itself as saving within the
    // click itself.
    EXPECT_TRUE(dialog->isSaving());
    EXPECT_FALSE(button("saveButton")->isEnabled());
    // Called directly because a disabled button swallows clicks; this tests the method's own guard
    // against a second save.
    dialog->saveCustomerDialog();
    ASSERT_TRUE(pumpUntil([&] { return closed(); }));
    // Leaves time for a second save, if one had started, to store its row and answer.
    pumpEvents(50);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(stored().size(), 1u);
}

} // namespace
