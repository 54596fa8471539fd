/*
 * Tests the editing of an order at three levels: the customer picker alone, the details dialog
 * alone, and confirmEditOrder, which opens the dialog and stores the result. The fixture fills a
 * database with customers and one order, and each test opens a dialog over the host window. The
 * picker and details dialog report through an Answers callback, while the whole flow is judged by
 * the order row read back, the snack bar message and the errors inside the dialog. Searches and
 * saves finish through the event loop, so their results are awaited with pumpUntil. The details
 * passed to a dialog are a snapshot that later database changes do not touch.
 */
#include "orders/ui/edit_order_flow.h"

#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_screens.h"
#include "database/tables/all_tables.h"
#include "orders/order_details.h"
#include "kit/amount_field.h"
#include "orders/ui/customer_picker_dialog.h"
#include "orders/ui/edit_order_dialog.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/snack_bar.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"
#include "support/typed_amount_cases.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

#include <memory>

namespace vp::orders::ui {
namespace {

using vp::test::Answers;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// Lets the tables of cases write an absent optional briefly. One test below hides this name with a
// local registry.
constexpr std::nullopt_t none = std::nullopt;

// A shop with customers whose names share "ad" and one order of 1,000 for Ada Obi, due
// tomorrow, with 500 paid and the notes "Fold only".
struct EditOrderFlow : ::testing::Test {
    // The order of steps matters: storeOrder() looks up Ada Obi in customers, so the customers
    // must be added first.
    EditOrderFlow()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        shell::setCurrentCountry(shell::findCountry("NG"));
        for (const char* name : {"Ada Obi", "Adaeze Nwosu", "Adamu Bello", "Adanna Eze", "Adaora Okafor", "Adaku Ibe",
                                 "Adamma Uche", "Bola Ade", "Chidi Okeke"})
            customers.push_back(addCustomer(name));
        details = storeOrder(false);
        // The customer dialog comes with the customers' screens, as in the program.
        shell::ui::registerShellScreens(screens);
        customers::ui::registerCustomerScreens(screens);
        host.window.show();
    }

    // Builds a new context per call over the same container and registry, so dialogs opened one
    // after another share the database and the registered screens.
    shell::ui::ScreenContext context() { return {app.container, {}, screens, {}}; }

    db::Customer addCustomer(const std::string& name)
    {
        // The number of customers so far makes each phone different: the first gets 2348030000010,
        // the ninth 2348030000018. The suffix keeps two digits for up to 90 customers.
        const std::string phone = "23480300000" + std::to_string(10 + customers.size());
        return app.query<db::Customer>([=](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = name;
            cu.phone = phone;
            return c.insertReturning(cu);
        });
    }

    // The name must be one the constructor added, because the search result is dereferenced
    // directly. The reference points into the vector and holds until another customer is pushed.
    const db::Customer& customer(const std::string& name)
    {
        return *std::find_if(customers.begin(), customers.end(), [&](const db::Customer& c) { return c.name == name; });
    }

    // Stores an order with one line and returns it as loadOrderDetails reads it. With a package
    // the order gets number 0008, so it can stand beside the 0007 that the constructor has already
    // stored.
    OrderDetails storeOrder(bool withPackage)
    {
        const auto ada = customer("Ada Obi").id;
        // Due 86,400,000 ms, one day, after the app's own clock, which the tests also use to work
        // out today's date.
        const auto due = sql::DateTime::fromMs(app.clock.nowMs() + 24 * 3600 * 1000);
        return *app.query<std::optional<OrderDetails>>([=](sql::Connection& c) {
            auto o = db::OrdersCompanion::insert(withPackage ? "0008" : "0007", ada, due, 1000, 1000);
            o.paid = 500;
            o.notes = std::string("Fold only");
            const auto id = c.insertReturning(o).id;
            // A package row has to be inserted before the line, since the line carries its id.
            // That id is what makes usesCustomerPackage() true for the loaded details.
            auto line = db::OrderItemsCompanion::insert(id, "Shirt", "Wash", 2, 500, "0007-1 to 2");
            if (withPackage)
                line.customerPackageId = c.insertReturning(db::CustomerPackagesCompanion::insert(
                                                                ada, "Monthly", 5000, due, due, "[]"))
                                             .id;
            c.insert(line);
            return loadOrderDetails(c, id);
        });
    }

    // Reads the row afresh on each call, so a check sees what was stored and not what a dialog or
    // the details snapshot holds.
    db::Order storedOrder()
    {
        return app.query<db::Order>([id = details.order.id](sql::Connection& c) {
            return *c.selectOne<db::Order>("WHERE id = ?", {id});
        });
    }

    std::string message() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }
    // Waits for the message, because a save reports only after its query has come back through the
    // event loop. False means the text never appeared in the time allowed.
    bool showsMessage(const std::string& text)
    {
        return pumpUntil([&] { return message() == text; });
    }
    void signInAs(const std::string& role) { app.signIn(app.addUser("Bisi", role, "1234")); }

    // The rows the picker shows now.
    static std::vector<std::string> rowTexts(QWidget* picker)
    {
        // Tests compare this list whole, so the order of the rows counts as well as their texts.
        // Rows hidden within the picker are left out.
        std::vector<std::string> out;
        for (auto* b : picker->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(picker) && (b->objectName() == "customerChoice" || b->objectName() == "addCustomerRow"))
                out.push_back(b->text().toStdString());
        return out;
    }

    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(name); }

    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    vp::test::DialogHost host;
    std::vector<db::Customer> customers;
    OrderDetails details;
};

// ---------------------------------------------------------------------------------------------
// The customer picker

TEST_F(EditOrderFlow, ThePickerListsFiveCustomersFromTwoCharactersAndOffersANewOne)
{
    const std::string add = "Add a new customer";
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
    };
    // Text is trimmed before its length counts, so "  a  " is one character and lists nothing.
    // Eight names contain "ad"; sorted by name, the first five are shown, which leaves out Adanna,
    // Adaora and Bola Ade. Matching ignores case and looks inside the name: "ch" finds Uche as
    // well as Chidi. "zq" matches nobody, yet the row for a new customer is offered.
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {}},
        {"  a  ", {}},
        {"ad", {"Ada Obi", "Adaeze Nwosu", "Adaku Ibe", "Adamma Uche", "Adamu Bello", add}},
        {" bOLA ", {"Bola Ade", add}},
        {"zq", {add}},
        {"ch", {"Adamma Uche", "Chidi Okeke", add}},
    };
    auto* picker = openCustomerPicker(&host.window, context(), {});
    EXPECT_EQ(picker->windowTitle(), "Choose the right customer");
    EXPECT_EQ(picker->searchField()->placeholderText(), "Phone or name");
    EXPECT_EQ(picker->focusWidget(), picker->searchField()) << "the search has the cursor";
    EXPECT_EQ(picker->width(), 420);
    for (const auto& tc : cases) {
        SCOPED_TRACE(std::string("typed \"") + tc.typed + "\"");
        picker->searchField()->setText(QString::fromUtf8(tc.typed));
        // One picker serves all the cases, so it still shows the rows of the previous text until
        // the new search is done.
        EXPECT_TRUE(pumpUntil([&] { return rowTexts(picker) == tc.rows; })) << rowTexts(picker).size() << " rows";
        EXPECT_EQ(picker->offersNewCustomer(), !tc.rows.empty());
        // listed() holds customers without the row for adding one: "ad" gives six rows but five
        // listed.
        EXPECT_LE(picker->listed().size(), kPickerCustomersShown);
    }
    picker->reject();
}

TEST_F(EditOrderFlow, WithoutTheCustomersDialogThePickerOffersNoNewCustomer)
{
    // An empty registry has no customer dialog to open. The name hides the nullopt constant within
    // this test.
    const shell::ui::ScreenRegistry none;
    auto* picker = openCustomerPicker(&host.window, {app.container, {}, none, {}}, {});
    picker->searchField()->setText(" bOLA ");
    EXPECT_TRUE(pumpUntil([&] { return rowTexts(picker) == std::vector<std::string>{"Bola Ade"}; }))
        << rowTexts(picker).size() << " rows";
    EXPECT_FALSE(picker->offersNewCustomer());
    // Called directly because there is no row to click; it must do nothing. The events run
    // afterwards give a dialog that opens late the chance to show up in the next check.
    picker->addNewCustomer();
    pumpEvents(10);
    EXPECT_EQ(host.dialog("customerDialog"), nullptr);
    picker->reject();
}

TEST_F(EditOrderFlow, AClickedRowIsTheAnswerAndCancelGivesNone)
{
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "a row");
        Answers<db::Customer> answers;
        auto* picker = openCustomerPicker(&host.window, context(), answers.callback());
        QTest::keyClicks(picker->searchField(), "bola");
        // "bola" matches one customer, so the row found by name further down can be no other.
        ASSERT_TRUE(pumpUntil([&] { return picker->listed().size() == 1; }));
        pumpEvents(10);
        if (cancel) {
            QTest::mouseClick(button(picker, "cancelButton"), Qt::LeftButton);
        } else {
            auto* row = picker->findChild<QAbstractButton*>("customerChoice");
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->accessibleName().toStdString(), "Bola Ade, " + shell::formatPhone(customer("Bola Ade").phone));
            QTest::mouseClick(row, Qt::LeftButton);
        }
        // Exactly one call: closing the picker after a row is chosen must not add a second, empty
        // answer.
        EXPECT_EQ(answers.calls, 1);
        EXPECT_EQ(answers.last, cancel ? std::nullopt : std::optional(customer("Bola Ade")));
        pumpEvents(10);
        EXPECT_EQ(host.dialog("customerPickerDialog"), nullptr);
    }
}

TEST_F(EditOrderFlow, AddingANewCustomerStartsFromTheTypedTextAndChoosesTheSavedOne)
{
    Answers<db::Customer> answers;
    auto* picker = openCustomerPicker(&host.window, context(), answers.callback());
    // The blanks around the name test the trimming, and no stored customer matches, so the new
    // name has to come from the typed text.
    QTest::keyClicks(picker->searchField(), "  Zainab Musa ");
    ASSERT_TRUE(pumpUntil([&] { return picker->offersNewCustomer(); }));
    pumpEvents(10);
    QTest::mouseClick(picker->findChild<QAbstractButton*>("addCustomerRow"), Qt::LeftButton);
    // The picker gets this dialog from the registry in its context, which is why the fixture
    // registers the customers' screens.
    auto* added = host.dialog<customers::ui::CustomerDialog>("customerDialog");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->details().name, "Zainab Musa") << "the trimmed text";
    QTest::keyClicks(added->findChild<QLineEdit*>("customerPhone"), "08039998877");
    QTest::mouseClick(button(added, "saveButton"), Qt::LeftButton);
    // The picker answers once the new customer is stored, so the answer is awaited and not read
    // straight after the click.
    ASSERT_TRUE(pumpUntil([&] { return answers.calls == 1; }));
    ASSERT_TRUE(answers.last.has_value());
    EXPECT_EQ(answers.last->name, "Zainab Musa");
    // An id shows that the answer is the stored row and not just what was typed.
    EXPECT_FALSE(answers.last->id.empty());
}

// ---------------------------------------------------------------------------------------------
// The details dialog

TEST_F(EditOrderFlow, TheDialogShowsTheOrderAndTheDiscountOnlyToManagers)
{
    // The discount is written straight to the database, so the details have to be loaded again
    // below before a dialog can show it.
    app.query<int>([id = details.order.id](sql::Connection& c) {
        c.execute("UPDATE orders SET discount = 150 WHERE id = ?", {id});
        return 0;
    });
    details = *app.query<std::optional<OrderDetails>>(
        [id = details.order.id](sql::Connection& c) { return loadOrderDetails(c, id); });
    for (bool manager : {false, true}) {
        SCOPED_TRACE(manager ? "manager" : "cashier");
        auto* dialog = openEditOrderDialog(&host.window, context(), details, manager, {});
        EXPECT_EQ(dialog->windowTitle(), "Edit order #0007");
        EXPECT_EQ(dialog->width(), 420);
        EXPECT_EQ(dialog->findChild<QLabel*>("customerName")->text(), "Ada Obi");
        EXPECT_EQ(dialog->findChild<QLabel*>("customerPhone")->text().toStdString(),
                  shell::formatPhone(customer("Ada Obi").phone));
        EXPECT_EQ(dialog->findChild<QLabel*>("readyByText")->text().toStdString(),
                  "Ready by " + shell::formatDateTime(details.order.dueAt));
        EXPECT_EQ(dialog->findChild<QLabel*>("notesLabel")->text(), "Order notes (one per line)");
        EXPECT_EQ(dialog->findChild<QLabel*>("notesHint")->text(), "Printed on the invoice for the customer to check");
        EXPECT_EQ(dialog->notesField()->toPlainText(), "Fold only");
        EXPECT_EQ(dialog->focusWidget(), dialog->notesField()) << "the notes have the cursor";
        // Without manager rights the field does not exist at all, so discountField() is null and
        // must be checked before use.
        EXPECT_EQ(dialog->discountField() != nullptr, manager);
        if (manager) {
            EXPECT_EQ(dialog->discountField()->text(), "150");
            EXPECT_EQ(dialog->discountField()->prefix(), "₦ ");
        }
        // One line high when short; five lines at most.
        const int oneLine = dialog->notesField()->height();
        const auto bar = [&] { return dialog->notesField()->verticalScrollBarPolicy(); };
        EXPECT_EQ(bar(), Qt::ScrollBarAlwaysOff) << "what shows whole needs no scroll bar";
        dialog->notesField()->setPlainText("1\n2\n3");
        const int threeLines = dialog->notesField()->height();
        dialog->notesField()->setPlainText("1\n2\n3\n4\n5\n6\n7\n8");
        EXPECT_GT(threeLines, oneLine);
        // From one line to three adds two line heights. Eight lines adding the same again over
        // three means the field stopped growing at 3 + 2 = 5.
        EXPECT_EQ(dialog->notesField()->height() - threeLines, threeLines - oneLine) << "five lines, no more";
        EXPECT_EQ(bar(), Qt::ScrollBarAsNeeded) << "more than five lines scroll";
        QTest::keyClick(dialog, Qt::Key_Escape);
        pumpEvents(10);
        EXPECT_EQ(host.dialog("editOrderDialog"), nullptr) << "Escape closes";
    }
}

TEST_F(EditOrderFlow, TheChosenCustomerAndReadyByBecomeTheChanges)
{
    // What is done in the dialog, followed by what the resulting OrderEdit must hold. An absent
    // value in the edit means that part of the order is unchanged.
    struct Case {
        const char* name;
        std::optional<std::string> pick; // the customer chosen in the picker; none: not opened
        bool pickTime;
        bool manager;
        const char* discount; // typed over the field
        // Holds the customer's name; the check turns it into the id, since ids are not known until
        // the customers are stored.
        std::optional<std::string> customerId;
        bool dueChanged;
        // 0 and none differ: 0 sets the discount to nothing, while none leaves it out of the edit,
        // as for a cashier.
        std::optional<std::int64_t> discountChange;
    };
    // Choosing the order's own customer again is no change, so that case expects the same edit as
    // touching nothing.
    const std::vector<Case> cases = {
        {"nothing touched, cashier", none, false, false, "", none, false, none},
        {"the order's own customer chosen again", "Ada Obi", false, false, "", none, false, none},
        {"another customer", "Bola Ade", false, false, "", "Bola Ade", false, none},
        {"a new ready-by", none, true, false, "", none, true, none},
        {"a manager clearing the discount", none, false, true, "", none, false, 0},
        {"a manager's discount", none, false, true, "300", none, false, 300},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Answers<OrderEdit> answers;
        auto* dialog = openEditOrderDialog(&host.window, context(), details, tc.manager, answers.callback());
        if (tc.pick) {
            QTest::mouseClick(button(dialog, "changeCustomerButton"), Qt::LeftButton);
            auto* picker = host.dialog<CustomerPickerDialog>("customerPickerDialog");
            ASSERT_NE(picker, nullptr);
            QTest::keyClicks(picker->searchField(), QString::fromStdString(*tc.pick));
            // The list is empty until a search finds someone. The first customer is the wanted one
            // even if the results for a shorter text arrive first: "Ad" already puts Ada Obi on
            // top.
            ASSERT_TRUE(pumpUntil([&] { return !picker->listed().empty(); }));
            picker->choose(picker->listed().front());
            EXPECT_EQ(dialog->findChild<QLabel*>("customerName")->text().toStdString(), *tc.pick);
        }
        // Declared outside the branch because the saved edit is compared with the same day further
        // down.
        QDate day;
        if (tc.pickTime) {
            QTest::mouseClick(button(dialog, "changeReadyByButton"), Qt::LeftButton);
            auto* days = host.dialog("readyByDateDialog");
            ASSERT_NE(days, nullptr);
            auto* calendar = days->findChild<QCalendarWidget*>("readyByCalendar");
            // Taken from the app's clock in local time, so the limits below do not depend on the
            // computer's date. The calendar reaches 60 days either way.
            const QDate today = QDateTime::fromMSecsSinceEpoch(app.clock.nowMs()).date();
            EXPECT_EQ(calendar->minimumDate(), today.addDays(-60));
            EXPECT_EQ(calendar->maximumDate(), today.addDays(60));
            EXPECT_EQ(calendar->selectedDate(), QDateTime::fromMSecsSinceEpoch(details.order.dueAt.ms).date());
            day = today.addDays(3);
            calendar->setSelectedDate(day);
            QTest::mouseClick(button(days, "okButton"), Qt::LeftButton);
            // The date and the time are asked one after the other: accepting the day opens the
            // second dialog, which may take a turn of the event loop.
            ASSERT_TRUE(pumpUntil([&] { return host.dialog("readyByTimeDialog") != nullptr; }));
            auto* time = host.dialog("readyByTimeDialog");
            time->findChild<QTimeEdit*>("readyByTime")->setTime(QTime(10, 15));
            QTest::mouseClick(button(time, "okButton"), Qt::LeftButton);
            // The dialog holds the new time as soon as both steps are accepted, before anything is
            // saved.
            EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(dialog->readyBy().ms), QDateTime(day, QTime(10, 15)));
        }
        if (tc.manager) {
            // Emptied first, so that the typed text replaces what the field held; with nothing
            // typed, the field is saved empty and gives 0.
            dialog->discountField()->clear();
            QTest::keyClicks(dialog->discountField(), tc.discount);
        }
        QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
        ASSERT_EQ(answers.calls, 1);
        ASSERT_TRUE(answers.last.has_value());
        const OrderEdit& edit = *answers.last;
        EXPECT_EQ(edit.customerId, tc.customerId ? std::optional(customer(*tc.customerId).id) : none);
        EXPECT_EQ(edit.dueAt.has_value(), tc.dueChanged);
        if (tc.dueChanged) {
            EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(edit.dueAt->ms), QDateTime(day, QTime(10, 15)));
        }
        EXPECT_EQ(edit.discount, tc.discountChange);
        // The notes are part of the edit even when nobody touched them.
        EXPECT_EQ(edit.notes, "Fold only");
        pumpEvents(10);
    }
}

TEST_F(EditOrderFlow, AnOrderUsingAPackageKeepsItsCustomerInTheDialog)
{
    // Replaces the fixture's details with a second order, whose line is tied to a package of Ada
    // Obi.
    details = storeOrder(true);
    ASSERT_TRUE(usesCustomerPackage(details));
    auto* dialog = openEditOrderDialog(&host.window, context(), details, false, {});
    QTest::mouseClick(button(dialog, "changeCustomerButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage(keepsItsCustomerMessage("Ada Obi")));
    // Without this wait, a picker that opened late would escape the next check.
    pumpEvents(10);
    EXPECT_EQ(host.dialog("customerPickerDialog"), nullptr);
    EXPECT_EQ(dialog->customer(), details.customer);
    dialog->reject();
}

TEST_F(EditOrderFlow, ADiscountThatCannotBeStoredIsRefusedInTheDialog)
{
    struct Case {
        const char* typed;
        std::string error;
    };
    // The first number is one more than the largest signed 64-bit value, 9223372036854775807. Text
    // that is not a number gets a different message from a number that is too large.
    const std::vector<Case> cases = {
        {"9223372036854775808", std::string(kDiscountTooLarge)},
        {"99999999999999999999999", std::string(kDiscountTooLarge)},
        {"ten", std::string(kDiscountNotAnAmount)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.typed);
        Answers<OrderEdit> answers;
        auto* dialog = openEditOrderDialog(&host.window, context(), details, true, answers.callback());
        QTest::keyClicks(dialog->discountField(), tc.typed);
        QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
        auto* error = dialog->findChild<QLabel*>("discountError");
        // No wait is needed: the dialog refuses such text itself during the click, before anything
        // is handed to the callback.
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text().toStdString(), tc.error);
        EXPECT_EQ(answers.calls, 0) << "the dialog stays open";
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog->discountField(), Qt::Key_Backspace);
        EXPECT_FALSE(error->isVisible()) << "typing clears the refusal";
        dialog->reject();
        pumpEvents(10);
    }
}

// ---------------------------------------------------------------------------------------------
// The whole flow

TEST_F(EditOrderFlow, SavingStoresTheChangesAndSaysSo)
{
    // Someone is signed in before the flow starts because the flow, unlike openEditOrderDialog,
    // takes no manager flag. A cashier gets no discount field.
    signInAs("cashier");
    confirmEditOrder(&host.window, context(), details);
    auto* dialog = host.dialog<EditOrderDialog>("editOrderDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->discountField(), nullptr);
    dialog->notesField()->setPlainText("No starch");
    QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage("Order updated"));
    const auto order = storedOrder();
    EXPECT_EQ(order.notes, std::optional<std::string>("No starch"));
    EXPECT_EQ(order.revision, 1);
    // Saving without a discount field leaves the stored discount as it was.
    EXPECT_EQ(order.discount, 0);
}

// A refused save keeps the dialog open with everything typed and says why there; corrected,
// the same dialog saves it all.
TEST_F(EditOrderFlow, ARefusedSaveKeepsTheDialogWithEverythingTyped)
{
    signInAs("manager");
    confirmEditOrder(&host.window, context(), details);
    auto* dialog = host.dialog<EditOrderDialog>("editOrderDialog");
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(dialog->discountField(), nullptr);
    dialog->notesField()->setPlainText("Fold only\nCall before delivery");
    // The order is 1,000 with 500 paid, which leaves 500 to pay, so 501 is the smallest whole
    // amount refused. The field starts empty because the order has no discount.
    QTest::keyClicks(dialog->discountField(), "501");
    QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);

    auto* error = dialog->findChild<QLabel*>("discountError");
    // This refusal comes from the attempt to save and not from reading the field, so it arrives
    // later and has to be awaited.
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), std::string(kDiscountMoreThanLeftToPay));
    ASSERT_EQ(host.dialog<EditOrderDialog>("editOrderDialog"), dialog) << "the dialog stays";
    EXPECT_EQ(dialog->notesField()->toPlainText(), "Fold only\nCall before delivery");
    EXPECT_EQ(dialog->discountField()->text(), "501");
    // Save must be usable again, or the corrected amount could not be sent from the same dialog.
    EXPECT_TRUE(button(dialog, "saveButton")->isEnabled());
    EXPECT_EQ(message(), "") << "said in the dialog, not behind it";
    EXPECT_EQ(storedOrder().discount, 0);
    // The save is all or nothing: the notes were valid, but they are not stored when the discount
    // is refused.
    EXPECT_EQ(storedOrder().notes, std::optional<std::string>("Fold only"));
    EXPECT_EQ(vp::test::clippedTexts(dialog), std::vector<std::string>{});
    vp::test::saveShot(dialog, "edit_order_dialog_refused");

    // Backspace turns 501 into 50 and the 0 makes it 500, exactly what is left to pay, which is
    // accepted.
    QTest::keyClick(dialog->discountField(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->discountField(), "0");
    QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
    EXPECT_TRUE(showsMessage("Order updated"));
    EXPECT_EQ(host.dialog("editOrderDialog"), nullptr);
    EXPECT_EQ(storedOrder().discount, 500);
    EXPECT_EQ(storedOrder().notes, std::optional<std::string>("Fold only\nCall before delivery"));
}

// A refusal that is not about the discount is said above the buttons, the dialog kept as well.
TEST_F(EditOrderFlow, ARefusalOfTheOrderItselfIsSaidInTheDialog)
{
    signInAs("cashier");
    confirmEditOrder(&host.window, context(), details);
    auto* dialog = host.dialog<EditOrderDialog>("editOrderDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->notesField()->setPlainText("Deliver on Monday");
    // Meanwhile the order is collected on another screen.
    app.query<int>([id = details.order.id](sql::Connection& c) {
        // The open dialog still holds the older details, so the collection is noticed when the
        // save is tried. Any non-null time will do; created_at is at hand.
        c.execute("UPDATE orders SET collected_at = created_at WHERE id = ?", {id});
        return 0;
    });
    QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
    auto* error = dialog->findChild<QLabel*>("saveError");
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_FALSE(error->text().isEmpty());
    EXPECT_EQ(host.dialog<EditOrderDialog>("editOrderDialog"), dialog);
    EXPECT_EQ(dialog->notesField()->toPlainText(), "Deliver on Monday");
    vp::test::saveShot(dialog, "edit_order_dialog_order_refused");
    // The typed notes live on in the dialog while the database keeps the old ones.
    EXPECT_EQ(storedOrder().notes, std::optional<std::string>("Fold only"));
    dialog->reject();
    pumpEvents(10);
}

// Text that is no amount in the discount field is refused with the field's own message.
TEST_F(EditOrderFlow, TheDiscountIsTakenOnlyAsAnAmount)
{
    vp::test::KeepCurrencyAndCountry keepHere;
    signInAs("owner");
    // The cases share one order, so the last accepted amount stays in the database and is what a
    // refused case must still find there.
    std::int64_t stored = 0;
    for (const auto& c : vp::test::typedAmountCases()) {
        SCOPED_TRACE(vp::test::describe(c));
        // Set before the dialog opens, so that its field is built for the currency of the case.
        shell::setCurrentCurrency(shell::findCurrency(c.currency));
        // Nothing paid yet, so every amount of the table fits under what is left to pay.
        app.query<int>([id = details.order.id](sql::Connection& conn) {
            // The total is worked out from the discount an earlier case left behind, which keeps
            // the row consistent: a stored 300 gives a total of 999,700.
            conn.execute("UPDATE orders SET paid = 0, subtotal = 1000000, total = 1000000 - discount WHERE id = ?", {id});
            return 0;
        });
        confirmEditOrder(&host.window, context(), details);
        auto* dialog = host.dialog<EditOrderDialog>("editOrderDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->discountField()->clear();
        vp::test::typeInto(dialog->discountField(), c.typed);
        QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
        if (c.amount) {
            ASSERT_TRUE(pumpUntil([&] { return host.dialog("editOrderDialog") == nullptr; }));
            // The dialog closing is not taken as proof of the save; the row itself has to show the
            // amount.
            ASSERT_TRUE(pumpUntil([&] { return storedOrder().discount == *c.amount; }));
            stored = *c.amount;
            // Clears the success message, so that each case starts without the one before it.
            kit::SnackBarHost::of(&host.window)->dismissCurrent();
            continue;
        }
        auto* error = dialog->findChild<QLabel*>("discountError");
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text().toStdString(), std::string(kDiscountNotAnAmount));
        EXPECT_EQ(host.dialog<EditOrderDialog>("editOrderDialog"), dialog);
        EXPECT_EQ(storedOrder().discount, stored);
        dialog->reject();
        pumpEvents(10);
    }
}

TEST_F(EditOrderFlow, TheSaveGoesThroughWhenTheScreenHasGone)
{
    signInAs("cashier");
    // A screen of its own, which can be deleted while the host window lives on to show or not show
    // a message.
    auto* screen = new QWidget(&host.window);
    screen->show();
    confirmEditOrder(screen, context(), details);
    auto* dialog = screen->findChild<EditOrderDialog*>("editOrderDialog");
    ASSERT_NE(dialog, nullptr);
    dialog->notesField()->setPlainText("Deliver");
    QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
    // Deleted straight after the click, with no events run in between, so the save's result finds
    // the screen gone. Qt deletes the dialog with its parent, so the dialog pointer must not be
    // used from here on.
    delete screen;
    EXPECT_TRUE(pumpUntil([&] { return storedOrder().notes == std::optional<std::string>("Deliver"); }));
    // The row is already stored; the extra time is for a message that might still follow.
    pumpEvents(50);
    EXPECT_EQ(message(), "") << "nothing is said once the screen is gone";
}

// ---------------------------------------------------------------------------------------------
// As drawn

TEST_F(EditOrderFlow, BothDialogsAreDrawnWithNothingCutOff)
{
    vp::test::inBothThemes([&](bool dark) {
        const std::string theme = dark ? "dark" : "light";
        auto* dialog = openEditOrderDialog(&host.window, context(), details, true, {});
        dialog->notesField()->setPlainText("Fold only\nNo starch on the collar");
        // An amount too large to store brings up the error line, so the dialog is checked and
        // drawn at its fullest.
        QTest::keyClicks(dialog->discountField(), "99999999999999999999999");
        QTest::mouseClick(button(dialog, "saveButton"), Qt::LeftButton);
        pumpEvents(20);
        EXPECT_EQ(vp::test::clippedTexts(dialog), std::vector<std::string>{});
        vp::test::saveShot(dialog, "edit_order_dialog_" + theme);

        auto* picker = openCustomerPicker(dialog, context(), {});
        QTest::keyClicks(picker->searchField(), "ad");
        // The search is awaited until the list is full, so that the check for cut-off text covers
        // the greatest number of rows.
        ASSERT_TRUE(pumpUntil([&] { return picker->listed().size() == kPickerCustomersShown; }));
        pumpEvents(20);
        EXPECT_EQ(vp::test::clippedTexts(picker), std::vector<std::string>{});
        vp::test::saveShot(picker, "customer_picker_dialog_" + theme);
        // The picker is closed first because it is a child of the dialog.
        picker->reject();
        dialog->reject();
        pumpEvents(10);
    });
}

} // namespace
} // namespace vp::orders::ui
