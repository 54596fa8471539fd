/*
 * Runs the New order page in a real window, on a page stack and over the fixture's database, and
 * judges it by the rows, messages and pages it leaves behind. A typical test seeds the shop, opens
 * the page, puts customer and lines into the page's state, calls changed() and then clicks. Reads
 * and writes of the page finish through the event loop, so results are mostly waited for, and some
 * checks that nothing was written pump for a while first. One test needs no page and checks the
 * save button's label alone.
 */
#include "counter/ui/new_order_screen.h"
#include "counter/ui/line_tiles.h"
#include "counter/item_lines.h"

#include "counter/counter_lines.h"
#include "counter/new_order_save.h"
#include "counter/order_drafts.h"
#include "counter/ui/counter_screens.h"
#include "counter/ui/routes.h"
#include "counter/counter_test_support.h"
#include "customers/packages_catalogue.h"
#include "database/tables/customers.h"
#include "database/tables/garment_types.h"
#include "database/tables/order_drafts.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "database/tables/prices.h"
#include "database/tables/services.h"
#include "orders/order_details.h"
#include "orders/ui/order_detail_screen.h"
#include "orders/ui/order_screens.h"
#include "pricing/price_list_providers.h"
#include "counter/ui/next_items_section.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "support/dialog_test_support.h"
#include "database/settings_store.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"
#include "support/typed_amount_cases.h"
#include "support/page_stack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QCursor>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace vp::counter::ui {
namespace {

using vp::test::pumpUntil;
namespace ct = vp::counter::test;

// The table name becomes part of the statement's text, as SQL has no parameter for it, so callers
// pass fixed names.
std::int64_t count(sql::Connection& c, const std::string& table)
{
    return c.query("SELECT COUNT(*) FROM " + table)[0].integer(0);
}

// A shop with one service, `items` garment types priced at 700 each, and the customer Ada.
struct NewOrderPage : ::testing::Test {
    // The currency is set for each test because prices are compared as formatted text. The window
    // starts 1280 wide, enough for two columns, with a plain first page at the bottom of the
    // stack, so a New order page above it has somewhere to go back to.
    NewOrderPage()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        root = new QWidget;
        root->setObjectName("rootPage");
        nav = vp::test::showPageStack(window, 1280, 800, root);
        // The order's page that a saved order opens, as the orders offer it.
        shell::ui::registerShellScreens(screens);
        orders::ui::registerOrderScreens(screens);
    }
    ~NewOrderPage() override
    {
        // The pages go before the database does, and their last draft write with them.
        delete nav;
        // Without this round trip the members would be destroyed straight after the pages. The
        // empty query and the pump let work that the pages left behind finish while app still
        // exists.
        app.query<int>([](sql::Connection&) { return 0; });
        vp::test::pumpEvents(20);
    }

    // Gives a test known prices and ids; only the service and the first type, the Shirt, are
    // remembered. seed(12) makes the Shirt and Item 1 to Item 11, on top of the items a new
    // database starts with.
    void seed(int items = 2)
    {
        auto ids = app.query<std::pair<std::string, std::string>>([items](sql::Connection& c) {
            const auto wash = c.insertReturning(db::ServicesCompanion::insert("Wash & Iron")).id;
            std::string first;
            for (int i = 0; i < items; ++i) {
                const auto type = c.insertReturning(db::GarmentTypesCompanion::insert(i == 0 ? "Shirt" : "Item " + std::to_string(i))).id;
                c.insert(db::PricesCompanion::insert(type, wash, 700, 1050));
                if (i == 0)
                    first = type;
            }
            return std::pair(wash, first);
        });
        washId = ids.first;
        shirtId = ids.second;
        // The row is read back as inserted, so the customer carries the id that saved orders and
        // drafts refer to.
        customer = app.query<db::Customer>([](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348000000000");
            return c.insertReturning(cu);
        });
    }

    // Returns once the shop's services have been read. A function that returns a value cannot use
    // ASSERT, so a timeout is reported and the page handed back all the same. The pointer must not
    // be used after the page has left the stack.
    NewOrderScreen* open(NewOrderStart start = {})
    {
        auto* page = new NewOrderScreen({app.container, {}, screens, {}}, std::move(start));
        nav->push(page);
        EXPECT_TRUE(pumpUntil([&] { return !page->inputs().services.empty(); }));
        return page;
    }

    // Takes its ids from seed(), which must have run before. A shirt costs 700, so two make the
    // 1,400 that several tests expect.
    orders::DraftLine shirt(std::int64_t qty = 1)
    {
        auto l = ct::line(shirtId, qty, std::nullopt, 700, washId);
        l.itemName = "Shirt";
        l.serviceName = "Wash & Iron";
        return l;
    }

    // The page with Ada and `shirts` shirts on one line, rebuilt.
    void fill(NewOrderScreen* page, std::int64_t shirts)
    {
        // Writing to the state does not redraw anything by itself, which is why changed() follows.
        // The one line replaces whatever lines the page had.
        page->orderState().customer = customer;
        page->orderState().lines = {shirt(shirts)};
        page->changed();
        vp::test::pumpEvents(10);
    }

    // Asks the database each time, so it sees what is stored and not what the page holds in
    // memory.
    std::int64_t rows(const std::string& table)
    {
        return app.query<std::int64_t>([table](sql::Connection& c) { return count(c, table); });
    }

    kit::SnackBarHost* snacks() { return kit::SnackBarHost::of(&window); }
    // Every message given so far that is still on screen or waiting.
    std::vector<std::string> messages()
    {
        // The message on screen comes first and the queued ones after it. One that has been shown
        // and gone is not found, so tests look soon after the action.
        std::vector<std::string> out;
        if (snacks()->isShowing())
            out.push_back(snacks()->currentText().toStdString());
        for (const auto& t : snacks()->waiting())
            out.push_back(t.toStdString());
        return out;
    }
    // Compares the whole text and searches the queue as well, since a message can be waiting
    // behind an earlier one.
    bool saw(const std::string& text)
    {
        return pumpUntil([&] {
            const auto m = messages();
            return std::find(m.begin(), m.end(), text) != m.end();
        });
    }
    // Dismissing one message can bring up the next, so this goes on until none shows. Tests that
    // loop over cases call it first, or a message left from the case before could pass for the new
    // one.
    void clearMessages()
    {
        while (snacks()->isShowing())
            snacks()->dismissCurrent();
    }
    // Null when no dialog appears in time. Only a visible one counts, as a dialog that was closed
    // can still be a child of the window for a moment.
    QDialog* leaveDialog()
    {
        QDialog* found = nullptr;
        pumpUntil([&] {
            for (auto* d : window.findChildren<QDialog*>("leaveDialog"))
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        });
        return found;
    }
    // Asks to go back and answers the dialog that asks what to do with the order.
    void leaveBy(NewOrderScreen* page, const char* button)
    {
        // A failed assertion ends this helper and not the test, so callers that rely on the answer
        // having been given wrap the call in ASSERT_NO_FATAL_FAILURE.
        page->attemptBack();
        QDialog* dialog = leaveDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>(button)->click();
    }
    // The New order page has left the stack: gone back to the first page, or, once a new order
    // is saved, replaced by that order's page.
    bool pageGone()
    {
        // Looks for the page's type anywhere in the stack, not only on top, and not by pointer,
        // because the page may have been deleted. The result is also true if no page was opened,
        // so it says something only after open().
        return pumpUntil([&] {
            for (int i = 0; i < nav->count(); ++i)
                if (qobject_cast<NewOrderScreen*>(nav->widget(i)))
                    return false;
            return true;
        });
    }
    // Makes one kind of write fail inside SQLite, for example "BEFORE INSERT ON orders":
    // RAISE(ABORT) stops the statement with an error. The trigger has one fixed name, so allow()
    // has to come before another refuse().
    void refuse(const std::string& trigger)
    {
        app.query<int>([trigger](sql::Connection& c) {
            c.execute("CREATE TEMP TRIGGER refuse " + trigger + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
            return 0;
        });
    }
    void allow()
    {
        app.query<int>([](sql::Connection& c) {
            c.execute("DROP TRIGGER refuse");
            return 0;
        });
    }

    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    // Members are destroyed from the last to the first, so the window goes before the screens and
    // the app declared above it.
    QWidget window;
    kit::Navigator* nav = nullptr;
    QWidget* root = nullptr;
    // This id and the next are empty until seed() fills them.
    std::string washId;
    std::string shirtId;
    db::Customer customer{};
};

// Cases break several rules at once to show which check comes first: customer, then lines, then
// deposit. With neither a customer nor a fitting deposit, the message is still about the customer.
// The last case breaks one rule only, by one: 1,401 against two shirts at 700.
TEST_F(NewOrderPage, SaveRefusesInTheOrderOfItsChecksAndWritesNothing)
{
    seed();
    auto* page = open();
    auto* save = page->findChild<QPushButton*>("saveOrderButton");
    struct Case {
        const char* name;
        bool withCustomer;
        std::int64_t shirts;
        std::int64_t deposit;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"no customer, no lines", false, 0, 0, "Choose a customer first"},
        {"no customer, with lines", false, 2, 99999, "Choose a customer first"},
        {"customer, no lines", true, 0, 99999, "Add at least one item"},
        {"a deposit one more than the total", true, 2, 1401, "Deposit is more than the total"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearMessages();
        page->orderState().customer = c.withCustomer ? std::optional(customer) : std::nullopt;
        page->orderState().lines.clear();
        if (c.shirts)
            page->orderState().lines = {shirt(c.shirts)};
        page->orderState().deposit = c.deposit;
        page->changed();
        vp::test::pumpEvents(5);
        save->click();
        EXPECT_TRUE(saw(c.refusal));
        // One click gives one refusal, however many rules are broken. The count works because the
        // messages were cleared at the start of the case.
        EXPECT_EQ(messages().size(), 1u);
        EXPECT_FALSE(page->orderState().saving);
        EXPECT_TRUE(save->isEnabled());
    }
    EXPECT_EQ(rows("orders"), 0);
    EXPECT_EQ(nav->current(), page);
}

// The limit itself is allowed: two shirts make 1,400. The amount is typed into the field and not
// put into the state, so the reading of the field is covered too.
TEST_F(NewOrderPage, ADepositEqualToTheTotalIsAccepted)
{
    seed();
    auto* page = open();
    fill(page, 2);
    QTest::keyClicks(page->findChild<QLineEdit*>("depositField"), "1400");
    page->findChild<QPushButton*>("saveOrderButton")->click();
    EXPECT_TRUE(pageGone());
    EXPECT_EQ(app.query<std::int64_t>([](sql::Connection& c) { return c.select<db::Order>().at(0).paid; }), 1400);
}

// A deposit typed as text that is no amount (a scan "VP:0001-1" landing in the field, "1O0O")
// stops the save with the field's message under it; nothing is written. An amount written any
// way the shop writes money is paid as that amount.
TEST_F(NewOrderPage, ADepositIsTakenOnlyAsAnAmount)
{
    seed();
    // Gets one amount for each order saved, in the order of saving, and is compared with all the
    // orders at the end.
    std::vector<std::int64_t> expected;
    for (const auto& c : vp::test::typedAmountCases()) {
        SCOPED_TRACE(vp::test::describe(c));
        // The page reads the shop's stored currency, so the shop is set to it as set-up would.
        app.query<int>([&c](sql::Connection& conn) {
            db::writeSetting(conn, "shop_currency", c.currency);
            return 0;
        });
        // Both the stored setting and the current currency are changed, so the page and this test
        // agree on how an amount is written.
        shell::setCurrentCurrency(shell::findCurrency(c.currency));
        clearMessages();
        const std::int64_t before = rows("orders");
        auto* page = open();
        // 300 shirts at 700 make 210,000, so the refusal of a deposit above the total does not get
        // in the way of the typed amounts.
        fill(page, 300);
        auto* field = page->findChild<QLineEdit*>("depositField");
        vp::test::typeInto(field, c.typed);
        vp::test::pumpEvents(5);
        auto* error = page->findChild<QLabel*>("depositError");
        ASSERT_NE(error, nullptr);
        // The error is expected before Save is clicked, as soon as the text is no amount.
        // isVisibleTo() asks whether the label would show inside the page, whatever the window's
        // own state.
        EXPECT_EQ(error->isVisibleTo(page), !c.amount.has_value());
        page->findChild<QPushButton*>("saveOrderButton")->click();
        // An accepted amount ends its case here. The saved order's page stays on the stack and the
        // next case opens above it, which pageGone() allows because it looks for the New order
        // type only.
        if (c.amount) {
            EXPECT_TRUE(pageGone());
            expected.push_back(*c.amount);
            EXPECT_EQ(rows("orders"), before + 1);
            continue;
        }
        EXPECT_TRUE(saw(std::string(kEnterTheAmount)));
        EXPECT_EQ(error->text().toStdString(), std::string(kEnterTheAmount));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.typed)) << "the text stays to be corrected";
        if (c.typed == std::string("VP:0001-1"))
            vp::test::saveShot(&window, std::string("new_order_deposit_refused_") + c.currency);
        EXPECT_EQ(rows("orders"), before);
        EXPECT_EQ(nav->current(), page);
        // Corrected, it saves.
        field->clear();
        QTest::keyClicks(field, "100");
        vp::test::pumpEvents(5);
        EXPECT_FALSE(error->isVisibleTo(page));
        page->findChild<QPushButton*>("saveOrderButton")->click();
        EXPECT_TRUE(pageGone());
        // Dollars are kept in cents, so 100 typed in USD is paid as 10,000, while in the other
        // currencies of the cases it stays 100.
        expected.push_back(c.currency == std::string("USD") ? 10000 : 100);
    }
    const auto paid = app.query<std::vector<std::int64_t>>([](sql::Connection& c) {
        std::vector<std::int64_t> out;
        // Sorted by order number, so the rows line up with the amounts collected save by save.
        for (const auto& o : c.select<db::Order>("ORDER BY number"))
            out.push_back(o.paid);
        return out;
    });
    EXPECT_EQ(paid, expected);
}

// The pickup and delivery fees refuse such a text the same way.
TEST_F(NewOrderPage, AFeeIsTakenOnlyAsAnAmount)
{
    seed();
    shell::setCurrentCurrency(shell::findCurrency("KES"));
    // Two fees by three texts. The first two texts must be refused, while 2,500 is written with a
    // thousands comma and must let the order be saved.
    for (const char* fee : {"pickupFee", "deliveryFee"}) {
        for (const auto& [typed, amount] : std::vector<std::pair<const char*, std::optional<std::int64_t>>>{
                 {"VP:0001-1", std::nullopt}, {"1O0O", std::nullopt}, {"2,500", 2500}}) {
            SCOPED_TRACE(std::string(fee) + " " + typed);
            clearMessages();
            const std::int64_t before = rows("orders");
            auto* page = open();
            fill(page, 2);
            // An order of type both has a pickup and a delivery, so the field of either fee is on
            // show.
            page->orderState().orderType = "both";
            page->changed();
            vp::test::pumpEvents(10);
            auto* field = page->findChild<QLineEdit*>(QString(fee) + "Field");
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(field->isVisibleTo(page));
            vp::test::typeInto(field, typed);
            vp::test::pumpEvents(10);
            // The page's redraw keeps what was typed.
            EXPECT_EQ(field->text().toStdString(), typed);
            page->findChild<QPushButton*>("saveOrderButton")->click();
            if (amount) {
                EXPECT_TRUE(pageGone());
                EXPECT_EQ(rows("orders"), before + 1);
                continue;
            }
            EXPECT_TRUE(saw(std::string(kEnterTheAmount)));
            EXPECT_TRUE(page->findChild<QLabel*>(QString(fee) + "Error")->isVisibleTo(page));
            EXPECT_EQ(rows("orders"), before);
            // The order still has lines, so going back asks first. Discarding takes this page off
            // the stack before the next text is tried, or the next pageGone() would find it.
            leaveBy(page, "discardButton");
            EXPECT_TRUE(pageGone());
        }
    }
}

TEST_F(NewOrderPage, TwoQuickClicksMakeOneOrderAndItsDraftGoes)
{
    seed();
    auto* page = open();
    fill(page, 2);
    // Let an autosave write the draft, so the save has one to remove.
    ASSERT_TRUE(pumpUntil([&] { return rows("order_drafts") == 1; }));
    auto* save = page->findChild<QPushButton*>("saveOrderButton");
    // The button is disabled before the first click returns, and click() on a disabled button does
    // nothing, so the second click cannot start another save. No events are handled between the
    // two.
    save->click();
    EXPECT_FALSE(save->isEnabled());
    save->click();
    ASSERT_TRUE(pageGone());
    const auto number = app.query<std::string>([](sql::Connection& c) { return c.select<db::Order>()[0].number; });
    EXPECT_TRUE(saw("Order #" + number + " saved."));
    EXPECT_EQ(rows("orders"), 1);
    EXPECT_EQ(rows("order_drafts"), 0);
    // Nothing brings the draft back once the page is gone.
    vp::test::pumpEvents(700);
    // A late autosave has had time to run by now. A draft row here would offer an order again that
    // is already saved.
    EXPECT_EQ(rows("order_drafts"), 0);
}

// A save that does not commit, wherever it fails: the page keeps everything and Save works again.
TEST_F(NewOrderPage, AFailedSaveKeepsLinesDepositAndDraft)
{
    seed();
    struct Case {
        const char* name;
        std::string trigger;
    };
    // The triggers stop the save at two different steps. Refusing the draft's removal shows that
    // the order and the removal stand or fall together: no order row may stay when only the draft
    // could not be deleted.
    for (const Case& c : {Case{"the order row", "BEFORE INSERT ON orders"},
                          Case{"the draft's removal", "BEFORE DELETE ON order_drafts"}}) {
        SCOPED_TRACE(c.name);
        clearMessages();
        auto* page = open();
        fill(page, 3);
        page->orderState().deposit = 500;
        page->changed();
        ASSERT_TRUE(pumpUntil([&] { return rows("order_drafts") == 1; }));
        const auto before = rows("orders");
        refuse(c.trigger);
        auto* save = page->findChild<QPushButton*>("saveOrderButton");
        save->click();
        EXPECT_TRUE(saw(shell::desktopWording(kSaveFailedText)));
        EXPECT_TRUE(pumpUntil([&] { return save->isEnabled(); }));
        EXPECT_EQ(nav->current(), page);
        EXPECT_EQ(page->orderState().lines.size(), 1u);
        EXPECT_EQ(page->orderState().lines[0].qty, 3);
        EXPECT_EQ(page->orderState().deposit, 500);
        EXPECT_EQ(page->findChild<QLineEdit*>("depositField")->text(), "500");
        EXPECT_EQ(rows("orders"), before);
        // The first case ends with a successful save, so the second starts with one order and its
        // one item. The failed save must add to neither.
        EXPECT_EQ(rows("order_items"), before ? 1 : 0);
        EXPECT_EQ(rows("order_drafts"), 1);

        allow();
        clearMessages();
        // With the trigger gone the same page saves on the next click, from the state it kept, and
        // the draft goes with it.
        save->click();
        ASSERT_TRUE(pageGone());
        EXPECT_EQ(rows("orders"), before + 1);
        EXPECT_EQ(rows("order_drafts"), 0);
        for (const auto& m : messages())
            EXPECT_NE(m, shell::desktopWording(kSaveFailedText));
    }
}

// The order's page takes the place of the New order page, so the stack is the first page and the
// order, depth 2. Going back must not lead to a form whose order is already saved.
TEST_F(NewOrderPage, ASavedOrderOpensInPlaceOfThePage)
{
    seed();
    auto* page = open();
    fill(page, 2);
    page->findChild<QPushButton*>("saveOrderButton")->click();
    ASSERT_TRUE(pageGone());
    const auto id = app.query<std::string>([](sql::Connection& c) { return c.select<db::Order>()[0].id; });
    auto* saved = qobject_cast<orders::ui::OrderDetailScreen*>(nav->current());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->orderId(), id);
    EXPECT_TRUE(saved->justSaved());
    EXPECT_EQ(nav->depth(), 2) << "in place of the New order page, not over it";
    nav->goBack();
    EXPECT_EQ(nav->current(), root);
}

// A customer without lines is not enough to ask about, so the page closes with no dialog.
TEST_F(NewOrderPage, BackLeavesAnEmptyPageAtOnce)
{
    seed();
    auto* page = open();
    page->orderState().customer = customer;
    page->findChild<QToolButton*>("backButton")->click();
    EXPECT_TRUE(pageGone());
    EXPECT_EQ(window.findChild<QDialog*>("leaveDialog"), nullptr);
}

TEST_F(NewOrderPage, EscapeWithLinesAsksAndClosingTheDialogKeepsThePage)
{
    seed();
    auto* page = open();
    fill(page, 2);
    auto* deposit = page->findChild<QLineEdit*>("depositField");
    // The key goes to a field that has the focus, so this also shows that Escape gets from a field
    // to the page.
    deposit->setFocus();
    QTest::keyClick(deposit, Qt::Key_Escape);
    QDialog* dialog = leaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(nav->current(), page);
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), "Save this order?");
    EXPECT_EQ(dialog->findChild<QLabel*>("leaveDialogText")->text().toStdString(),
              "2 items · " + shell::formatMoney(1400) +
                  "\n\nKeep as draft to finish it later: it waits at the top of New order.");
    // The buttons in their order, "Discard" in the error colour.
    std::vector<std::string> order;
    auto buttons = dialog->findChildren<QPushButton*>();
    // findChildren() follows the object tree and not the screen, so the buttons are sorted by
    // their left edge to compare what is seen from left to right.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    for (auto* b : buttons)
        order.push_back(b->text().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"Discard", "Keep as draft", "Save order"}));
    EXPECT_EQ(dialog->findChild<QPushButton*>("discardButton")->palette().color(QPalette::ButtonText),
              kit::currentAppTheme().colors.error);

    // Closing the dialog is not an answer: the page stays on top with its line, and done stays
    // false because nothing was decided.
    dialog->reject();
    vp::test::pumpEvents(20);
    EXPECT_EQ(nav->current(), page);
    EXPECT_EQ(page->orderState().lines.size(), 1u);
    EXPECT_FALSE(page->orderState().done);
}

TEST_F(NewOrderPage, KeepAsDraftClosesThePageWithTheDraftStored)
{
    seed();
    auto* page = open();
    fill(page, 2);
    // Copied before leaving, because the state it is read from goes with the page.
    const std::string draftId = *page->orderState().draftId;
    page->findChild<QToolButton*>("backButton")->click();
    QDialog* dialog = leaveDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>("keepDraftButton")->click();
    ASSERT_TRUE(pageGone());
    EXPECT_TRUE(saw(kKeptAsDraftText));
    // Reads the row back as a draft and not just as a count, so id, line and customer are checked
    // as they would be resumed.
    const auto drafts = app.query<std::vector<OrderDraft>>([](sql::Connection& c) { return readOrderDrafts(c); });
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].id, draftId);
    EXPECT_EQ(drafts[0].lines.size(), 1u);
    EXPECT_EQ(drafts[0].customerId, customer.id);
    EXPECT_EQ(rows("orders"), 0);
}

TEST_F(NewOrderPage, AKeepAsDraftThatFailsKeepsThePage)
{
    seed();
    auto* page = open();
    fill(page, 2);
    // Other tests wait for the autosave first; this one does not, so the refusal is in place when
    // the draft is to be inserted.
    refuse("BEFORE INSERT ON order_drafts");
    ASSERT_NO_FATAL_FAILURE(leaveBy(page, "keepDraftButton"));
    EXPECT_TRUE(saw(kDraftNotKeptText));
    EXPECT_EQ(nav->current(), page);
    EXPECT_FALSE(page->orderState().done);
    // Once the database takes writes again, the autosave stores it.
    allow();
    // No further edit is made in between: the page still has its draft to store and tries again by
    // itself.
    EXPECT_TRUE(pumpUntil([&] { return rows("order_drafts") == 1; }));
}

TEST_F(NewOrderPage, DiscardRemovesTheDraftAndClosesThePage)
{
    seed();
    auto* page = open();
    fill(page, 2);
    // Waits for the stored draft, so Discard has a row to remove. The long pump further down gives
    // a late autosave the time to bring the row back, which must not happen.
    ASSERT_TRUE(pumpUntil([&] { return rows("order_drafts") == 1; }));
    ASSERT_NO_FATAL_FAILURE(leaveBy(page, "discardButton"));
    ASSERT_TRUE(pageGone());
    vp::test::pumpEvents(700);
    EXPECT_EQ(rows("order_drafts"), 0);
    EXPECT_EQ(rows("orders"), 0);
}

TEST_F(NewOrderPage, SaveOrderFromTheLeaveDialogSaves)
{
    seed();
    auto* page = open();
    fill(page, 1);
    ASSERT_NO_FATAL_FAILURE(leaveBy(page, "saveButton"));
    ASSERT_TRUE(pageGone());
    EXPECT_EQ(rows("orders"), 1);
}

TEST_F(NewOrderPage, LeavingWithoutADecisionSavesTheDraftOnce)
{
    seed();
    auto* page = open();
    fill(page, 2);
    // Signing out takes every page away without asking; what was typed is kept as a draft.
    nav->popToFirst();
    // One row is expected, whether the autosave had already written the draft or the page does so
    // as it goes.
    EXPECT_TRUE(pumpUntil([&] { return rows("order_drafts") == 1; }));
}

TEST_F(NewOrderPage, TwoColumnsFrom900Wide)
{
    seed();
    auto* page = open();
    struct Case {
        int width;
        bool twoColumns;
    };
    // The same page is resized throughout, so it has to switch in both directions: 899 is one
    // column, 900 two, 599 one again. 599 and 600 give the same layout, so nothing changes there.
    for (const Case& c : {Case{899, false}, Case{900, true}, Case{599, false}, Case{600, false}, Case{1280, true}}) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 700);
        vp::test::pumpEvents(20);
        EXPECT_EQ(page->width(), c.width);
        EXPECT_EQ(page->isTwoColumns(), c.twoColumns);
        EXPECT_EQ(page->findChild<QScrollArea*>("oneColumn")->isVisible(), !c.twoColumns);
        EXPECT_EQ(page->findChild<QScrollArea*>("leftColumn")->isVisible(), c.twoColumns);
        auto* panel = page->findChild<QScrollArea*>("itemsPanelColumn");
        EXPECT_EQ(panel->isVisible(), c.twoColumns);
        if (c.twoColumns) {
            EXPECT_EQ(panel->width(), kItemsPanelWidth);
        }
        // Both parts show, and the save bar stays at the bottom of the page.
        auto* itemsPanel = page->findChild<QWidget*>("itemsPanel");
        // Both contents show in either layout while the scroll areas around them take turns, so
        // they are looked up under the page and not under one column.
        auto* left = page->findChild<QWidget*>("leftContent");
        EXPECT_TRUE(itemsPanel->isVisible());
        EXPECT_TRUE(left->isVisible());
        EXPECT_LE(left->width(), c.width);
        auto* bar = page->findChild<QWidget*>("saveBar");
        // bottom() is the last row inside a rectangle and not the one after it: in a page 700
        // high, a bar at the foot has its bottom at 699.
        EXPECT_EQ(bar->geometry().bottom(), page->height() - 1);
    }
}

// Eight items do not bring up the search and the ninth does. The page stays open meanwhile, so it
// has to take in the new item by itself.
TEST_F(NewOrderPage, TheItemSearchShowsFromNineItems)
{
    seed(1);
    // Exactly eight orderable items: the ones a new database starts with are hidden.
    app.query<int>([](sql::Connection& c) {
        c.execute("UPDATE garment_types SET active = 0");
        for (int n = 0; n < 8; ++n)
            c.insert(db::GarmentTypesCompanion::insert("Item " + std::to_string(n)));
        // The UPDATE is plain SQL, so the change of the table is reported by hand for the lists
        // that watch it. The insert of the Duvet further down reaches the page without such a
        // call.
        c.markChanged("garment_types");
        return 0;
    });
    auto* page = open();
    auto* search = page->findChild<QLineEdit*>("itemSearchField");
    ASSERT_TRUE(pumpUntil([&] { return page->inputs().orderableGarmentTypeIds.size() == 8; }))
        << page->inputs().orderableGarmentTypeIds.size();
    EXPECT_FALSE(search->isVisible());
    app.query<int>([](sql::Connection& c) {
        c.insert(db::GarmentTypesCompanion::insert("Duvet"));
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return page->inputs().orderableGarmentTypeIds.size() == 9; }));
    vp::test::pumpEvents(10);
    EXPECT_TRUE(search->isVisible());

    // A query of blanks is no query; a query that matches nothing is quoted as typed.
    auto* noMatch = page->findChild<QLabel*>("noItemMatches");
    QTest::keyClicks(search, "   ");
    vp::test::pumpEvents(10);
    EXPECT_FALSE(noMatch->isVisible());
    EXPECT_EQ(counter::itemCandidates(page->orderState(), page->inputs()).size(), 9u);
    search->clear();
    QTest::keyClicks(search, "  Kaftan ");
    vp::test::pumpEvents(10);
    EXPECT_TRUE(noMatch->isVisible());
    // The blanks around the word are dropped and its capital is kept: two blanks, Kaftan and
    // another blank are quoted as "Kaftan".
    EXPECT_EQ(noMatch->text(), "No item matches \"Kaftan\". Items are added in Prices & services.");
    search->clear();
    // Part of a name is enough and capitals do not matter: DUV finds the Duvet and none of the
    // eight others.
    QTest::keyClicks(search, "DUV");
    vp::test::pumpEvents(10);
    ASSERT_EQ(counter::itemCandidates(page->orderState(), page->inputs()).size(), 1u);
    EXPECT_EQ(counter::itemCandidates(page->orderState(), page->inputs())[0].name, "Duvet");
}

// Works out the label straight from state and inputs, with no page or window. Both sides format
// money with formatMoney(), so the result does not depend on which currency is current.
TEST(NewOrderSaveBar, LabelsByModeAndLines)
{
    ct::CounterShop shop;
    // A lambda called on the spot fills the line, so the finished one can be const. 2.5 kg at
    // 1,000 makes 2,500, and the line counts as one item, not as 2.5.
    const auto weighed = [] {
        auto l = ct::line("shirt", 1);
        l.weightKg = 2.5;
        l.unitPrice = 1000;
        return l;
    }();
    struct Case {
        const char* name;
        bool adding;
        std::vector<orders::DraftLine> lines;
        std::optional<std::string> sellPackage;
        std::string label;
    };
    const std::vector<Case> cases{
        {"one shirt", false, {ct::line("shirt", 1)}, {}, "Save order · 1 item · " + shell::formatMoney(700)},
        {"three shirts", false, {ct::line("shirt", 3)}, {}, "Save order · 3 items · " + shell::formatMoney(2100)},
        {"a weighed line counts 1", false, {weighed}, {}, "Save order · 1 item · " + shell::formatMoney(2500)},
        {"nothing", false, {}, {}, "Save order"},
        {"only a package sold", false, {}, "family", "Save · " + shell::formatMoney(20000)},
        {"adding two", true, {ct::line("shirt", 1), ct::line("trousers", 1, std::nullopt, 900)}, {},
         "Add to order · 2 items · " + shell::formatMoney(1600)},
        {"adding nothing", true, {}, {}, "Add to order"},
    };
    // The state holds only the package's id, so the label finds the 20,000 through this
    // definition. With no lines beside it the label shows the sum without a count of items.
    shop.inputs.packageDefinitions = {ct::packageDefinition("family", "Family", 20000, R"([{"items":["shirt"],"count":10}])")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NewOrderScreenState state;
        state.customer = ct::customer();
        // An order id in the state is what turns "Save order" into "Add to order"; the label needs
        // no such order in a database.
        if (c.adding)
            state.addToOrderId = "order-1";
        state.lines = c.lines;
        state.sellPackageId = c.sellPackage;
        EXPECT_EQ(saveBarLabel(state, shop.inputs), c.label);
    }
}

TEST_F(NewOrderPage, TheSaveBarShowsTheLabel)
{
    seed();
    auto* page = open();
    auto* save = page->findChild<QPushButton*>("saveOrderButton");
    // An order without lines has neither count nor sum, so the button starts with the bare words.
    EXPECT_EQ(save->text(), "Save order");
    EXPECT_GE(save->height(), 56);
    fill(page, 2);
    EXPECT_EQ(save->text().toStdString(), "Save order · 2 items · " + shell::formatMoney(1400));
}

TEST_F(NewOrderPage, AddingItemsToAnOrder)
{
    seed();
    // An order of one shirt, to add to.
    const auto details = app.query<orders::OrderDetails>([this](sql::Connection& c) {
        // The first order is stored with the save functions directly, so the only New order page
        // in this test is the one that adds to it. Its details are loaded back because the start
        // takes them and not an id.
        NewOrderScreenState state;
        state.customer = customer;
        state.lines = {shirt(1)};
        ct::CounterShop shop;
        shop.inputs.prices = {};
        const auto id = saveNewOrder(c, newOrderFromState(state, shop.inputs, std::nullopt), *state.draftId);
        return *orders::loadOrderDetails(c, id);
    });
    // Optional, so a callback that was not called can be told from one called with an empty list.
    std::optional<std::vector<std::string>> added;
    NewOrderStart start;
    start.addTo = details;
    start.itemsAdded = [&](const std::vector<std::string>& ids) { added = ids; };
    auto* page = open(start);
    EXPECT_EQ(page->findChild<QLabel*>("pageTitle")->text().toStdString(), "Add items to #" + details.order.number);
    EXPECT_EQ(page->orderState().customer->id, customer.id);
    // The two cards are both in the page and one is hidden, whereas the walk-in chip is not built
    // at all: the customer is already given by the order.
    EXPECT_FALSE(page->findChild<QWidget*>("orderCard")->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>("addingCard")->isVisible());
    EXPECT_EQ(page->findChild<QWidget*>("chip_walkin"), nullptr);
    auto* save = page->findChild<QPushButton*>("saveOrderButton");
    EXPECT_EQ(save->text(), "Add to order");

    save->click();
    EXPECT_TRUE(saw("Add at least one item"));

    page->orderState().lines = {shirt(2)};
    page->changed();
    vp::test::pumpEvents(10);
    EXPECT_EQ(save->text().toStdString(), "Add to order · 2 items · " + shell::formatMoney(1400));
    page->attemptBack();
    QDialog* dialog = leaveDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text().toStdString(),
              "Add these items to #" + details.order.number + "?");
    // Items being added are not offered as a draft, so the dialog has no such button, and the
    // draft count at the end stays 0.
    EXPECT_EQ(dialog->findChild<QPushButton*>("keepDraftButton"), nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton*>("saveButton")->text(), "Add to order");
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pageGone());
    ASSERT_TRUE(added.has_value());
    // One id for one line of two shirts: the ids count lines and not pieces. With the line of the
    // first order that makes two item rows.
    EXPECT_EQ(added->size(), 1u);
    EXPECT_EQ(rows("order_items"), 2);
    EXPECT_EQ(rows("order_drafts"), 0);
}

TEST_F(NewOrderPage, DiscardWhileAddingWritesNothing)
{
    seed();
    const auto details = app.query<orders::OrderDetails>([this](sql::Connection& c) {
        NewOrderScreenState state;
        state.customer = customer;
        state.lines = {shirt(1)};
        ct::CounterShop shop;
        const auto id = saveNewOrder(c, newOrderFromState(state, shop.inputs, std::nullopt), *state.draftId);
        return *orders::loadOrderDetails(c, id);
    });
    NewOrderStart start;
    start.addTo = details;
    auto* page = open(start);
    page->orderState().lines = {shirt(2)};
    page->changed();
    // Gives an autosave time to run. While items are being added no draft row may come from it,
    // and the order keeps its one item.
    vp::test::pumpEvents(700);
    ASSERT_NO_FATAL_FAILURE(leaveBy(page, "discardButton"));
    ASSERT_TRUE(pageGone());
    vp::test::pumpEvents(20);
    EXPECT_EQ(rows("order_items"), 1);
    EXPECT_EQ(rows("order_drafts"), 0);
}

TEST_F(NewOrderPage, NothingIsCutOffInEitherThemeOrSize)
{
    // Twelve items bring up the item search, and the two settings below bring up the order types
    // and the discounts, so these parts are included when texts are checked for being cut off.
    seed(12);
    app.query<int>([](sql::Connection& c) {
        db::writeSetting(c, "pickup_delivery", "true");
        db::writeSetting(c, "discount_presets", R"([{"name":"Regular","percent":10}])");
        return 0;
    });
    vp::test::inBothThemes([&](bool dark) {
        auto* page = open();
        fill(page, 3);
        page->orderState().orderType = "pickup";
        page->orderState().pickupFee = 500;
        page->orderState().deposit = 1000;
        page->orderState().notes = "Collar is frayed";
        page->changed();
        // The chip is built only after the page has read the setting, so it is waited for before
        // anything is looked up on it.
        ASSERT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("chip_pickup") != nullptr; }));
        vp::test::pumpEvents(10);
        EXPECT_EQ(page->findChild<QPushButton*>("chip_pickup")->isChecked(), true);
        EXPECT_TRUE(page->findChild<QWidget*>("pickupFee")->isVisible());
        EXPECT_TRUE(page->findChild<QWidget*>("discountRow")->isVisible());
        EXPECT_TRUE(page->findChild<QLineEdit*>("itemSearchField")->isVisible());
        // One width on each side of the 900 limit, so the two-column and the one-column layout are
        // both checked in each theme.
        for (const auto& [w, h] : {std::pair(1280, 800), std::pair(800, 700)}) {
            window.resize(w, h);
            vp::test::pumpEvents(30);
            EXPECT_EQ(vp::test::clippedTexts(page), std::vector<std::string>{}) << w;
            vp::test::saveShot(page, "new_order_" + std::to_string(w) + (dark ? "_dark" : "_light"));
        }
        // A page that leaves the stack without a decision stores its lines as a draft, as the
        // sign-out test shows. Setting done first marks the order as dealt with, so the next page
        // starts without one.
        page->orderState().done = true;
        nav->pop();
        vp::test::pumpEvents(10);
    });
}

// A chosen customer brings a card above the grid, which would push the tiles away from under the
// pointer. With the pointer over the grid the page has to make up for that; otherwise the column
// stays at its top and the grid moves down.
TEST_F(NewOrderPage, ChoosingTheCustomerLeavesTheItemGridWhereItWas)
{
    seed(12);
    struct Case {
        int width;
        int height;
        bool pointerOverGrid;
    };
    for (const Case& c : {Case{1280, 800, true}, Case{800, 600, true}, Case{1280, 800, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.pointerOverGrid ? " pointer over the grid" : " from the keyboard"));
        window.resize(c.width, c.height);
        auto* page = open();
        vp::test::pumpEvents(30);
        auto* grid = page->findChild<QWidget*>("itemGridSlot");
        auto* column = page->findChild<QScrollArea*>(c.width >= 900 ? "leftColumn" : "oneColumn");
        ASSERT_TRUE(grid && column);
        // Measured in the window's coordinates, so scrolling of the column is included and a grid
        // that looks still gives the same point.
        const auto where = [&] { return grid->mapTo(&window, QPoint(0, 0)); };
        const QPoint before = where();
        QWidget* rest = c.pointerOverGrid ? grid : page->findChild<QWidget*>("saveBar");
        // Over the grid's first row, or the middle of the save bar.
        const QPoint pointer = rest->mapToGlobal(c.pointerOverGrid ? QPoint(40, 40) : rest->rect().center());
        QCursor::setPos(pointer);
        vp::test::pumpEvents(5);
        // The outcome depends on where the pointer is, so a platform that does not move it stops
        // the test here and not at a misleading check later.
        ASSERT_EQ(QCursor::pos(), pointer);
        page->orderState().customer = customer;
        page->changed();
        vp::test::pumpEvents(30);
        ASSERT_TRUE(page->findChild<QWidget*>("customerSlot")->isVisible());
        const QPoint after = where();
        if (c.pointerOverGrid) {
            // The tiles stay under the pointer.
            EXPECT_EQ(after, before) << "the grid moved by " << after.y() - before.y() << " px";
        } else {
            // Away from the pointer, the customer's card shows whole at the top.
            EXPECT_EQ(column->verticalScrollBar()->value(), 0);
            EXPECT_GT(after.y(), before.y());
        }
        vp::test::saveShot(page, "new_order_customer_chosen_" + std::to_string(c.width) +
                                     (c.pointerOverGrid ? "" : "_keyboard"));
        page->orderState().done = true;
        nav->pop();
        vp::test::pumpEvents(10);
    }
}

// A scroll bar that took its width from the content would shift or narrow it. At a height of 4,000
// the column needs no bar and at 500 it does; left edge and width of grid and search must be equal
// in both. The vertical place is not compared.
TEST_F(NewOrderPage, NothingMovesSidewaysWhenTheColumnsScrollBarComesOrGoes)
{
    seed();
    struct Case {
        int width;
        const char* column;
    };
    for (const Case& c : {Case{1280, "leftColumn"}, Case{800, "oneColumn"}}) {
        SCOPED_TRACE(c.column);
        window.resize(c.width, 4000);
        auto* page = open();
        vp::test::pumpEvents(30);
        auto* column = page->findChild<QScrollArea*>(c.column);
        auto* grid = page->findChild<QWidget*>("itemGridSlot");
        auto* search = page->findChild<QWidget*>("customerSearchField");
        ASSERT_TRUE(column && grid && search);
        const auto place = [&](QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
        ASSERT_FALSE(column->verticalScrollBar()->isVisible()) << "all of it shows at this height";
        const QRect gridTall = place(grid);
        const QRect searchTall = place(search);
        window.resize(c.width, 500);
        vp::test::pumpEvents(30);
        ASSERT_TRUE(column->verticalScrollBar()->isVisible());
        EXPECT_EQ(place(grid).x(), gridTall.x());
        EXPECT_EQ(place(grid).width(), gridTall.width());
        EXPECT_EQ(place(search).x(), searchTall.x());
        EXPECT_EQ(place(search).width(), searchTall.width());
        page->orderState().done = true;
        nav->pop();
        vp::test::pumpEvents(10);
    }
}

TEST_F(NewOrderPage, AWeighedLineWithLongTextsShowsEveryLineWhole)
{
    seed();
    struct Case {
        int width;
        int height;
    };
    vp::test::inBothThemes([&](bool dark) {
        for (const Case& c : {Case{1280, 800}, Case{800, 600}}) {
            SCOPED_TRACE(std::to_string(c.width) + (dark ? " dark" : " light"));
            window.resize(c.width, c.height);
            auto* page = open();
            // The weight turns a line of one shirt into a weighed one, and the long note gives its
            // tile more text than the line above it has.
            auto weighed = shirt();
            weighed.itemName = "Wash & Fold";
            weighed.weightKg = 3.45;
            weighed.notes = "white, stain on collar, keep away from the dryer";
            page->orderState().customer = customer;
            page->orderState().lines = {shirt(2), weighed};
            page->changed();
            vp::test::pumpEvents(30);
            auto* lines = page->findChild<OrderLinesPanel*>("orderLines");
            ASSERT_NE(lines, nullptr);
            ASSERT_EQ(lines->tiles().size(), 2u);
            // The last tile ends inside the panel: no line of it is cut off at the foot.
            EXPECT_GE(lines->height(), lines->tileRect(1).bottom() + 1)
                << "panel " << lines->height() << " for tiles ending at " << lines->tileRect(1).bottom() + 1;
            // The height needed depends on the width, so the panel is compared with what it asks
            // for at the width it really has. A height worked out for another width would cut off
            // the last tile or leave a gap.
            EXPECT_EQ(lines->height(), lines->heightForWidth(lines->width()));
            vp::test::saveShot(page, "new_order_weighed_line_" + std::to_string(c.width) + (dark ? "_dark" : "_light"));
            page->orderState().done = true;
            nav->pop();
            vp::test::pumpEvents(10);
        }
    });
}

TEST_F(NewOrderPage, OrderTypeChipsOnlyWhenTheShopChoosesTypes)
{
    seed();
    struct Case {
        const char* name;
        std::string setting;
        bool shown;
    };
    for (const Case& c : {Case{"off", "false", false}, Case{"on", "true", true}}) {
        SCOPED_TRACE(c.name);
        app.query<int>([&](sql::Connection& conn) {
            db::writeSetting(conn, "pickup_delivery", c.setting);
            return 0;
        });
        auto* page = open();
        // With the setting off, this wait can end at once, before the setting has even been read.
        // The pump and the second check after it catch chips that come late.
        EXPECT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("orderTypeChips")->isVisible() == c.shown; }));
        vp::test::pumpEvents(20);
        EXPECT_EQ(page->findChild<QWidget*>("orderTypeChips")->isVisible(), c.shown);
        nav->pop();
    }
}

TEST_F(NewOrderPage, ADraftResumesWithItsCustomerAndLines)
{
    seed();
    NewOrderScreenState before;
    before.customer = customer;
    before.lines = {shirt(4)};
    before.deposit = 300;
    ct::CounterShop shop;
    const OrderDraft draft = buildDraft(before, shop.inputs);
    // The same draft is stored as a row and handed to the page, so saving the order has a row to
    // remove.
    app.query<int>([&](sql::Connection& c) {
        saveDraftRow(c, draft);
        return 0;
    });
    NewOrderStart start;
    start.draft = draft;
    auto* page = open(start);
    // A draft refers to its customer by id, so the customer's record can arrive after the page has
    // opened and is waited for.
    ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer.has_value(); }));
    EXPECT_EQ(page->orderState().customer->id, customer.id);
    EXPECT_EQ(page->orderState().draftId, draft.id);
    ASSERT_EQ(page->orderState().lines.size(), 1u);
    EXPECT_EQ(page->orderState().lines[0].qty, 4);
    EXPECT_EQ(page->findChild<QLineEdit*>("depositField")->text(), "300");
    // Saving it removes that draft, not another one.
    page->findChild<QPushButton*>("saveOrderButton")->click();
    ASSERT_TRUE(pageGone());
    EXPECT_EQ(rows("orders"), 1);
    EXPECT_EQ(rows("order_drafts"), 0);
}

TEST_F(NewOrderPage, TheCounterTabStartsANewOrder)
{
    seed();
    // A registry of its own, because the fixture's has no counter screens. The shell's screens are
    // registered first, yet the Counter has to be the first tab.
    shell::ui::ScreenRegistry registry;
    shell::ui::registerShellScreens(registry);
    registerCounterScreens(registry);
    const auto user = app.addUser("Bola", "cashier", "1234");
    const auto tabs = registry.tabsFor(user);
    ASSERT_EQ(tabs.size(), 2u) << "the Counter, then the shell's More";
    EXPECT_EQ(tabs[0].id, "counter");
    EXPECT_EQ(tabs[0].label, "Counter");
    EXPECT_EQ(tabs[0].icon, "point_of_sale");
    auto* home = tabs[0].makePage({app.container, user, registry, {}});
    // As a child of the first page the home lies inside the page stack and is deleted with it. The
    // click below must push the new page onto that same stack.
    home->setParent(root);
    auto* start = home->findChild<QPushButton*>("newOrderButton");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "New order");
    start->click();
    auto* page = qobject_cast<NewOrderScreen*>(nav->current());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->orderState().customer.has_value());
    EXPECT_EQ(page->findChild<QLabel*>("pageTitle")->text(), "New order");
}

// Another feature (the customer's page) opens New order for a customer with the sale of a
// package started; without the flag nothing is sold.
TEST_F(NewOrderPage, TheRouteStartsThePackageSaleOnlyWhenAskedTo)
{
    seed();
    shell::ui::ScreenRegistry registry;
    shell::ui::registerShellScreens(registry);
    registerCounterScreens(registry);
    const std::string noneOnSale = "No packages yet. A manager can add them in Prices → Packages.";
    // The shop has no packages on sale, so a sale that is started gives itself away by the message
    // that there are none, and no package has to be set up.
    for (const bool sell : {false, true}) {
        SCOPED_TRACE(sell ? "with the flag" : "without it");
        clearMessages();
        registry.open({app.container, {}, registry, {}}, NewOrder{.customer = customer, .addTo = std::nullopt, .added = {}, .sellPackage = sell});
        auto* page = qobject_cast<NewOrderScreen*>(nav->current());
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer.has_value(); }));
        EXPECT_EQ(page->orderState().customer->id, customer.id);
        if (sell) {
            EXPECT_TRUE(saw(noneOnSale));
        } else {
            // Once the packages on sale are known the sale would have started.
            ASSERT_TRUE(pumpUntil([&] { return app.container.read(customers::packagesProvider).valueOrNull(); }));
            vp::test::pumpEvents(50);
            EXPECT_TRUE(messages().empty());
        }
        nav->pop();
        vp::test::pumpEvents(10);
    }
}

// The cursor starts where an order starts, whichever way the page was opened and however often:
// in the customer field, or, with the customer already known, in the item search, else on the
// tiles.
TEST_F(NewOrderPage, TheCursorStartsWhereTheOrderStartsEveryTime)
{
    seed();
    // Only the two items of the shop (no item search), and then nine (with it).
    // The shop's own service comes first, so its prices are on the tiles.
    const auto items = [this](bool nine) {
        // The flag stands for more items than the search threshold and not for an exact count: it
        // switches on all types, those of a new database included.
        app.query<int>([this, nine](sql::Connection& c) {
            c.execute("UPDATE services SET sort = -1 WHERE id = ?", {washId});
            c.execute("UPDATE garment_types SET active = 0 WHERE name NOT IN ('Shirt', 'Item 1')");
            if (nine)
                c.execute("UPDATE garment_types SET active = 1");
            c.markChanged("garment_types");
            c.markChanged("services");
            return 0;
        });
        // Until the shop's lists read the change: a page opens with the items of the moment.
        ASSERT_TRUE(pumpUntil([&] {
            // The pointer is null until the list has been read, which counts as not ready yet.
            const auto* orderable = app.container.read(pricing::orderableGarmentTypesProvider).valueOrNull();
            return orderable && (orderable->size() > kItemSearchThreshold) == nine;
        }));
    };
    const auto details = app.query<orders::OrderDetails>([this](sql::Connection& c) {
        NewOrderScreenState state;
        state.customer = customer;
        state.lines = {shirt(1)};
        ct::CounterShop shop;
        shop.inputs.prices = {};
        const auto id = saveNewOrder(c, newOrderFromState(state, shop.inputs, std::nullopt), *state.draftId);
        return *orders::loadOrderDetails(c, id);
    });
    NewOrderScreenState withAda;
    withAda.customer = customer;
    withAda.lines = {shirt(2)};
    NewOrderScreenState nobody;
    nobody.lines = {shirt(3)};
    ct::CounterShop shop;
    // The two drafts are only built and not stored; the page gets them through its start.
    const OrderDraft adasDraft = buildDraft(withAda, shop.inputs);
    const OrderDraft draftWithoutCustomer = buildDraft(nobody, shop.inputs);

    const struct {
        const char* how;
        bool nineItems;
        // A function and not a ready value, so each case makes a new start, which open() then
        // moves into the page.
        std::function<NewOrderStart()> start;
        const char* cursor;
    } cases[] = {
        {"from the counter", false, [] { return NewOrderStart{}; }, "customerSearchField"},
        {"from the counter again", false, [] { return NewOrderStart{}; }, "customerSearchField"},
        {"from the counter, nine items", true, [] { return NewOrderStart{}; }, "customerSearchField"},
        {"for a customer", false, [&] {
             NewOrderStart s;
             s.customer = customer;
             return s;
         }, "itemGrid"},
        {"for a customer, nine items", true, [&] {
             NewOrderStart s;
             s.customer = customer;
             return s;
         }, "itemSearchField"},
        {"a draft without a customer", false, [&] {
             NewOrderStart s;
             s.draft = draftWithoutCustomer;
             return s;
         },
         "customerSearchField"},
        {"a draft with its customer", true, [&] {
             NewOrderStart s;
             s.draft = adasDraft;
             return s;
         }, "itemSearchField"},
        {"adding items to an order", false, [&] {
             NewOrderStart s;
             s.addTo = details;
             return s;
         }, "itemGrid"},
        {"adding items again", false, [&] {
             NewOrderStart s;
             s.addTo = details;
             return s;
         }, "itemGrid"},
    };
    // A widget has the keyboard focus only while its window is active, so without this the cases
    // would fail whatever the page did.
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        items(c.nineItems);
        // Takes the cursor back to the first page, so the focus found later was set by the page
        // under test and is not left from the case before.
        root->setFocus();
        auto* page = open(c.start());
        // Derived from the expected cursor: the cases that expect the customer field are those
        // that start without a customer.
        const bool withCustomer = std::string(c.cursor) != "customerSearchField";
        ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer.has_value() == withCustomer; }));
        // Widgets are told apart by object name. The focus is polled, because the page can place
        // the cursor after it has opened; on a timeout the message names the widget that has it.
        const bool settled = pumpUntil([&] {
            return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == c.cursor;
        });
        EXPECT_TRUE(settled) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                             : std::string("nothing"));
        page->orderState().done = true;
        nav->pop();
        vp::test::pumpEvents(20);
    }
}

// Choosing the customer from the field takes the cursor on to the items, not to the button that
// happens to follow the field.
TEST_F(NewOrderPage, AfterTheCustomerIsChosenTheCursorGoesToTheItems)
{
    seed();
    window.activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return QApplication::activeWindow() == &window; }));
    auto* page = open();
    auto* field = page->findChild<QLineEdit*>("customerSearchField");
    ASSERT_TRUE(pumpUntil([&] { return field->hasFocus(); }));
    QTest::keyClicks(field, "Ada");
    // The results appear some time after the typing, so the first one is waited for; until then
    // Down and Return would have nothing to choose.
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("customerResult_0") != nullptr; }));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return page->orderState().customer.has_value(); }));
    // Either place is right: the search shows only above the item threshold, and this test does
    // not fix how many items the shop has.
    const bool settled = pumpUntil([&] {
        return QApplication::focusWidget() && (QApplication::focusWidget()->objectName() == "itemSearchField" ||
                                               QApplication::focusWidget()->objectName() == "itemGrid");
    });
    EXPECT_TRUE(settled) << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                         : std::string("nothing"));
}

} // namespace
} // namespace vp::counter::ui
