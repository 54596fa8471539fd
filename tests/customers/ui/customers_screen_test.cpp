/*
 * Drives the customers screen, its list, its add dialog and its registration as a tab through
 * synthetic clicks and keys, against a database the tests fill directly. A typical test stores
 * rows, opens the screen and pumps events until the list has caught up, because the data arrives
 * after the widget is shown. What a row shows is read through the model's roles, while click
 * positions and elided text come from the row delegate's own layout. The later tests build the
 * page through a screen registry instead, to see which routes its rows reach.
 */
#include "customers/ui/customers_screen.h"

#include "customers/customer_providers.h"

#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_list_view.h"
#include "customers/ui/customer_screen.h"
#include "customers/ui/customer_screens.h"
#include "customers/ui/routes.h"
#include "support/page_stack.h"
#include "orders/ui/routes.h"
#include "shell/ui/screen_registry.h"
#include "shell/ui/shell_screens.h"
#include "support/screen_routes.h"
#include "shell/country_currency.h"
#include "kit/theme.h"
#include "support/app_fixture.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vp;
using customers::ui::CustomerDialog;
using customers::ui::CustomerListView;
using customers::ui::CustomersScreen;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// What one row tells the reader, gathered from three model roles. The defaulted equality lets a
// test compare a whole list, order included, in a single expectation.
struct Shown {
    QString name;
    QString phone;
    QString initial;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Shown. Without it a failed comparison would not print the rows as readable text.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << s.name.toStdString() << " / " << s.phone.toStdString() << " / " << s.initial.toStdString();
}

// Holds the container and at most one open screen. The finders look widgets up by object name
// inside that screen, so they need openScreen() first; the tests that build their page from a
// registry leave the screen pointer null and must not call them.
class CustomersScreenTest : public ::testing::Test {
protected:
    // The expected phone texts depend on the country: with NG set, a number starting with 234 is
    // shown in its local form and others keep their plus and country code.
    void SetUp() override { shell::setCurrentCountry(shell::findCountry(std::string("NG"))); }

    // Inserts straight into the database, past the dialog and its checks. Phones are therefore
    // given here as they are stored: digits only, with the country code and without a plus.
    void store(const std::vector<std::pair<std::string, std::string>>& customers)
    {
        app.query<int>([customers](sql::Connection& c) {
            for (const auto& [name, phone] : customers) {
                db::CustomersCompanion row;
                row.name = name;
                row.phone = phone;
                c.insert(row);
            }
            return 0;
        });
    }

    // Calling this again replaces the previous screen. Ten milliseconds or so of pumping does not
    // promise a loaded list, so callers still wait for the row count they expect.
    void openScreen(QSize size = {800, 600})
    {
        screen = std::make_unique<CustomersScreen>(app.container);
        screen->resize(size);
        screen->show();
        pumpEvents(10);
    }

    CustomerListView* list() { return screen->findChild<CustomerListView*>("customerList"); }
    QLineEdit* search() { return screen->findChild<QLineEdit*>("customerSearch"); }
    // A missing widget counts as not showing, so this can be polled before the empty state has
    // ever been built.
    bool showsEmpty()
    {
        auto* empty = screen->findChild<QWidget*>("customersEmpty");
        return empty && empty->isVisible();
    }
    // A hidden list yields no rows whatever its model still holds. Waiting for a row count here
    // therefore also proves that the list is visible.
    std::vector<Shown> rows()
    {
        std::vector<Shown> out;
        if (!list()->isVisible())
            return out;
        auto* model = list()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex i = model->index(r, 0);
            out.push_back({i.data(Qt::DisplayRole).toString(), i.data(customers::ui::kCustomerPhoneRole).toString(),
                           i.data(customers::ui::kCustomerInitialRole).toString()});
        }
        return out;
    }
    std::vector<QString> names()
    {
        std::vector<QString> out;
        for (const auto& r : rows())
            out.push_back(r.name);
        return out;
    }
    // Types the text into the search field as a person would, and waits for its list.
    void searchFor(const QString& text, std::function<bool()> settled)
    {
        // Clearing first means the new keys do not add to the last search. Each key then changes
        // the text once, so a search for "nedu" passes through "n", "ne" and "ned" on its way.
        search()->clear();
        QTest::keyClicks(search(), text);
        // A fatal failure here returns from this helper only; the calling test carries on to its
        // next line.
        ASSERT_TRUE(pumpUntil(settled));
    }

    // Members are destroyed in reverse order: the screen goes first, then the app whose container
    // it uses, and last this object. Keep the three in this order.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    std::unique_ptr<CustomersScreen> screen;
};

TEST_F(CustomersScreenTest, ListsCustomersByNameWithBadgeAndFormattedPhone)
{
    // The third name is spelled in UTF-8 bytes, C3 89 for É. The escape ends at the "m" because
    // that is not a hex digit; a following letter from a to f would be swallowed into it.
    store({{"bola", "2348031234567"}, {"Ada Obi", "447700900123"}, {"\xC3\x89mile", "2348059998888"}});
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));
    // 2348031234567 loses its 234, gains a leading 0 and is grouped as 0803 123 4567, while
    // 447700900123 only gains a plus. The badge takes the first letter in upper case, so "bola"
    // gives "B", and the accented É stays whole.
    EXPECT_EQ(rows(), (std::vector<Shown>{{"Ada Obi", "+447700900123", "A"},
                                          {"bola", "0803 123 4567", "B"},
                                          {"\u00C9mile", "0805 999 8888", "\u00C9"}}));
    EXPECT_EQ(screen->findChild<QLabel*>("pageTitle")->text(), "Customers");
    EXPECT_EQ(search()->placeholderText(), "Name or phone");
    EXPECT_FALSE(showsEmpty());
    EXPECT_EQ(list()->bottomRoom(), 88);
}

TEST_F(CustomersScreenTest, TheSearchFieldNarrowsTheListAndNoMatchShowsNoCustomersYet)
{
    store({{"Nedu Obi", "2348031234567"}, {"Kemi", "2348059998888"}, {"Chinedu", "2347012345678"}});
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));

    // The match ignores case and may fall inside a word: "nedu" finds both "Nedu Obi" and
    // "Chinedu". The result is in name order, not in the order the rows were stored.
    searchFor("nedu", [&] { return names() == std::vector<QString>{"Chinedu", "Nedu Obi"}; });
    // Only the text on screen keeps a query; the keystrokes before it let theirs go.
    EXPECT_TRUE(app.container.exists(&customers::customerSearchProvider("nedu")));
    for (const char* earlier : {"", "n", "ne", "ned"})
        EXPECT_FALSE(app.container.exists(&customers::customerSearchProvider(earlier))) << earlier;
    // Kemi is stored as 2348059998888, which does not contain "0805". She is found only if the
    // search also understands the local form, where 0 stands in place of 234.
    searchFor("0805", [&] { return names() == std::vector<QString>{"Kemi"}; });
    // A search without a match brings up the same empty widget as a shop without customers, and
    // the list is hidden rather than left blank.
    searchFor("nobody", [&] { return showsEmpty(); });
    EXPECT_FALSE(list()->isVisible());
    search()->clear();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));
}

TEST_F(CustomersScreenTest, AnEmptyShopShowsNoCustomersYet)
{
    // Nothing is stored beforehand, so the empty state has to come from the first load itself.
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return showsEmpty(); }));
    auto* text = screen->findChild<QLabel*>("customersEmptyText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "No customers yet");
}

TEST_F(CustomersScreenTest, TwoHundredFiftyCustomersListTheFirstTwoHundred)
{
    std::vector<std::pair<std::string, std::string>> many;
    // Counting down stores the rows in the reverse of name order. A list that took the first 200
    // stored would hold 249 to 50; the expected 000 to 199 shows that sorting comes before the
    // limit.
    for (int i = 249; i >= 0; --i) {
        char name[32];
        // The zero padding makes text order equal number order. Without it "Customer 10" would
        // sort before "Customer 2" and the expected last name would be wrong.
        std::snprintf(name, sizeof name, "Customer %03d", i);
        // Adding the counter to 10000000 keeps the phones distinct and equally long: 249 gives
        // 2348010000249, thirteen digits like the other Nigerian numbers here.
        many.emplace_back(name, "23480" + std::to_string(10000000 + i));
    }
    store(many);
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 200; }));
    EXPECT_EQ(names().front(), "Customer 000");
    EXPECT_EQ(names().back(), "Customer 199");
}

TEST_F(CustomersScreenTest, AddCustomerOpensTheDialogAndTheNewCustomerShows)
{
    store({{"Kemi", "2348059998888"}});
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 1; }));
    auto* add = screen->findChild<QAbstractButton*>("addCustomerButton");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->text(), "Add customer");
    EXPECT_TRUE(add->isVisible());
    // The button sits over the page's bottom right corner.
    EXPECT_GT(add->geometry().left(), screen->width() / 2);
    EXPECT_GT(add->geometry().top(), screen->height() / 2);

    QTest::mouseClick(add, Qt::LeftButton);
    CustomerDialog* dialog = nullptr;
    // The lookup is repeated on each poll and assigns the captured pointer, so the dialog found on
    // the last poll is the one used below.
    ASSERT_TRUE(pumpUntil([&] {
        dialog = screen->findChild<CustomerDialog*>("customerDialog");
        return dialog && dialog->isVisible();
    }));
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("customerName")->text().isEmpty());
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("customerPhone")->text().isEmpty());
    dialog->findChild<QLineEdit*>("customerName")->setText("Ada Obi");
    // Entered with a plus and spaces, the number must come back in the row as +447700900123, so
    // the saved value is compared without the typed spacing.
    dialog->findChild<QLineEdit*>("customerPhone")->setText("+44 7700 900123");
    QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    // Nothing here tells the list to reload; the second row has to appear through the screen's own
    // watch on the data.
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    // Ada sorts before Kemi, so the new customer is expected at the front although she was added
    // last.
    EXPECT_EQ(rows().front(), (Shown{"Ada Obi", "+447700900123", "A"}));
}

// Saves the widget as drawn into the folder named by VP_DIALOG_SHOTS, when it is set.
void saveShot(QWidget* widget, const std::string& name)
{
    const QByteArray folder = qgetenv("VP_DIALOG_SHOTS");
    if (folder.isEmpty())
        return;
    // The result is not checked here, since a folder that could not be made shows up as a failed
    // save below.
    QDir().mkpath(QString::fromLocal8Bit(folder));
    const QString file = QString::fromLocal8Bit(folder) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();
}

// One-line labels that show less than their text.
std::vector<std::string> clippedLabels(QWidget* top)
{
    std::vector<std::string> out;
    for (QLabel* l : top->findChildren<QLabel*>()) {
        // Visibility is judged relative to the given top widget, so labels hidden within it, such
        // as error lines not yet raised, are skipped.
        if (!l->isVisibleTo(top) || l->text().isEmpty())
            continue;
        // A wrapping label is cut when its text needs more height at the present width; a one-line
        // label is cut when its hint is wider than the label. A hint of 120 in a label 100 wide is
        // reported, for example.
        const bool clipped = l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                                           : l->sizeHint().width() > l->width();
        // Name and text go into the result, so comparing it with an empty vector prints which
        // labels were cut.
        if (clipped)
            out.push_back(l->objectName().toStdString() + ": " + l->text().toStdString());
    }
    return out;
}

TEST_F(CustomersScreenTest, TheTabAndTheDialogAreDrawnWholeInBothThemes)
{
    store({{"Ada Obi", "447700900123"},
           {"Bola Adeyemi", "2348031234567"},
           {"Chinedu Okonkwo-Nwachukwu of the Very Long Family Name Street Traders Association", "2348059998888"}});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The theme is applied before the screen is built, so each pass tests widgets created
        // under that theme.
        kit::applyAppTheme(*qApp, dark);
        openScreen({800, 900});
        ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));
        pumpEvents(20);
        EXPECT_EQ(clippedLabels(screen.get()), std::vector<std::string>{});
        // The long name ends in "…" within the row.
        const QModelIndex longRow = list()->model()->index(2, 0);
        // Asks the delegate for the same rectangles and shortened text it works out for the row,
        // which lets the test check the ellipsis without reading pixels. Index 2 is the long name,
        // last of the three in name order.
        const auto drawn = list()->rowDelegate()->layout(list()->visualRect(longRow), longRow);
        EXPECT_TRUE(drawn.nameText.endsWith(QChar(0x2026)));
        EXPECT_LE(drawn.name.right(), list()->viewport()->width());
        saveShot(screen.get(), dark ? "customers-tab-dark" : "customers-tab-light");

        // The number given is the local form of Bola's 2348031234567. It leads to the clash
        // expected below, once the name no longer stops the save.
        auto* dialog = customers::ui::openCustomerDialog(screen.get(), app.container, std::nullopt, "0803 123 4567", {});
        pumpEvents(20);
        // The name is still empty, so this first save must stop at the name error. Only the second
        // save, with "Tunde" filled in, gets as far as the phone.
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return dialog->findChild<QLabel*>("customerNameError")->isVisible(); }));
        dialog->findChild<QLineEdit*>("customerName")->setText("Tunde");
        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return dialog->findChild<QLabel*>("customerPhoneError")->isVisible(); }));
        pumpEvents(20);
        EXPECT_EQ(dialog->findChild<QLabel*>("customerPhoneError")->text(), "This number belongs to Bola Adeyemi");
        EXPECT_EQ(clippedLabels(dialog), std::vector<std::string>{});
        // The window has room for the whole form: nothing to scroll.
        EXPECT_EQ(dialog->findChild<QScrollArea*>("customerForm")->verticalScrollBar()->maximum(), 0);
        saveShot(dialog, dark ? "customer-dialog-dark" : "customer-dialog-light");
        // Neither save went through and the dialog is dismissed, so the second pass again starts
        // from three customers.
        dialog->reject();
        screen.reset();
    }
    // The theme is set on the application object, which outlives this test, so the light one is
    // put back for the tests that follow.
    kit::applyAppTheme(*qApp, false);
}

TEST_F(CustomersScreenTest, ARowsOrdersButtonOpensThatCustomersOrders)
{
    store({{"Ada Obi", "447700900123"}, {"Bola Adeyemi of the Very Long Family Name Street Traders Association of Lagos and Environs", "2348031234567"}});
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 2; }));
    const QModelIndex second = list()->model()->index(1, 0);
    // Worked out afresh on each call because setting the orders handler changes the layout: the
    // button's rectangle is empty before it and takes room from the name after it.
    const auto drawn = [&] { return list()->rowDelegate()->layout(list()->visualRect(second), second); };
    EXPECT_TRUE(drawn().ordersButton.isEmpty()) << "nothing to open, so no button";

    std::vector<std::string> opened;
    // Name and phone are recorded together, so the expectation proves that the whole customer of
    // the clicked row is handed over, not just some row's name.
    list()->setOpenOrders([&](const db::Customer& c) { opened.push_back(c.name + " " + c.phone); });
    const auto withButton = drawn();
    ASSERT_FALSE(withButton.ordersButton.isEmpty());
    EXPECT_LE(withButton.name.right(), withButton.ordersButton.left()) << "the name ends before the button";
    EXPECT_TRUE(withButton.nameText.endsWith(QChar(0x2026)));
    pumpEvents(20);
    saveShot(screen.get(), "customers-tab-orders-button");

    // A click beside the button opens nothing; a click on it opens that row's customer's orders.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, withButton.name.center());
    EXPECT_TRUE(opened.empty());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, withButton.ordersButton.center());
    EXPECT_EQ(opened, std::vector<std::string>{
                          "Bola Adeyemi of the Very Long Family Name Street Traders Association of Lagos and Environs 2348031234567"});
}

TEST_F(CustomersScreenTest, TheTabsRowsOpenTheCustomersOrdersWhenTheOrdersOfferThem)
{
    store({{"Ada Obi", "447700900123"}});
    const auto kemi = app.addUser("Kemi", "cashier", "1357");

    // Without the orders route the same call on the row must open nothing; with it, exactly one
    // visit is expected.
    struct Case {
        bool offered;
        std::vector<std::string> opened;
    };
    for (const auto& c : std::vector<Case>{{false, {}}, {true, {"Kemi: Ada Obi, +447700900123"}}}) {
        SCOPED_TRACE(c.offered);
        // A new registry for each case keeps the route recorded in one from being offered in the
        // other.
        shell::ui::ScreenRegistry screens;
        shell::ui::registerShellScreens(screens);
        customers::ui::registerCustomerScreens(screens);
        std::optional<test::RecordedRoute<orders::ui::OrdersList>> orders;
        // Constructing the recorder on the registry is what makes the orders list available. In
        // the other case the optional stays empty and the route is not offered.
        if (c.offered)
            orders.emplace(screens);
        const shell::ui::ScreenContext context{app.container, kemi, screens, {}};
        const auto tabs = screens.tabsFor(kemi);
        // The customers tab is registered after the shell's screens yet must come first, so the
        // order of tabs does not follow the order of registration.
        ASSERT_EQ(tabs.front().id, "customers") << "before the shell's tabs";
        EXPECT_EQ(tabs.front().label, "Customers");
        EXPECT_EQ(tabs.front().icon, "people");
        // The page comes back as a raw pointer and is given no parent here, so this pointer owns
        // it. Being declared after the registry and the context, it is destroyed before them.
        std::unique_ptr<QWidget> page(tabs.front().makePage(context));
        auto* tab = qobject_cast<CustomersScreen*>(page.get());
        ASSERT_NE(tab, nullptr);
        page->resize(800, 600);
        page->show();
        // Polls the tab's own model because rows() reads the fixture's screen, which is null in
        // this test.
        ASSERT_TRUE(pumpUntil([&] { return tab->list()->model()->rowCount() == 1; }));
        EXPECT_EQ(tab->list()->offersOrders(), c.offered);
        tab->list()->openOrdersOf(0);
        std::vector<std::string> opened;
        // The recorded route carries the customer and also a search text, which is the phone with
        // its plus: +447700900123 for the stored 447700900123.
        if (orders)
            for (const auto& o : orders->opened)
                opened.push_back(o.userName + ": " + (o.route.customer ? o.route.customer->name : "nobody") + ", " +
                                 o.route.search);
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(CustomersScreenTest, AClickOrEnterOnARowOpensThatCustomer)
{
    store({{"Ada Obi", "447700900123"}, {"Bola Adeyemi", "2348031234567"}, {"Chinedu", "2347012345678"}});
    openScreen();
    ASSERT_TRUE(pumpUntil([&] { return rows().size() == 3; }));
    EXPECT_EQ(list()->focusPolicy(), Qt::NoFocus) << "a list that opens nothing keeps out of the Tab order";

    std::vector<std::string> customers, orders;
    list()->setOpenOrders([&](const db::Customer& c) { orders.push_back(c.name); });
    list()->setOpenCustomer([&](const db::Customer& c) { customers.push_back(c.name); });
    // Setting a handler changes the focus policy as well: once rows open something, the list can
    // be reached with Tab.
    EXPECT_NE(list()->focusPolicy() & Qt::TabFocus, 0);
    const auto drawn = [&](int row) {
        const QModelIndex i = list()->model()->index(row, 0);
        return list()->rowDelegate()->layout(list()->visualRect(i), i);
    };

    // The expected lists are running totals. The recorded ones are never cleared between steps, so
    // the steps depend on their order and a new one must repeat what came before it.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> customers, orders;
    };
    const std::vector<Step> steps = {
        {"a click on the name", [&] { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, drawn(1).name.center()); },
         {"Bola Adeyemi"}, {}},
        {"a click on the badge", [&] { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, drawn(2).badge.center()); },
         {"Bola Adeyemi", "Chinedu"}, {}},
        {"a click on the Orders button opens the orders only",
         [&] { QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, drawn(0).ordersButton.center()); },
         {"Bola Adeyemi", "Chinedu"}, {"Ada Obi"}},
        {"a right click opens nothing",
         [&] { QTest::mouseClick(list()->viewport(), Qt::RightButton, {}, drawn(0).name.center()); },
         {"Bola Adeyemi", "Chinedu"}, {"Ada Obi"}},
        {"Enter on the first row the keyboard lands on",
         [&] {
             // The clicks gave the list the focus; the keyboard comes to it afresh.
             QApplication::setActiveWindow(screen.get());
             // Focus has to leave the list first, or setting it below would bring no new focus
             // event. Clearing the current index then leaves it to the list to choose a row on
             // arrival, which must be the first, Ada Obi.
             search()->setFocus();
             list()->setCurrentIndex(QModelIndex());
             list()->setFocus(Qt::TabFocusReason);
             ASSERT_TRUE(pumpUntil([&] { return list()->hasFocus(); }));
             QTest::keyClick(list(), Qt::Key_Return);
         },
         {"Bola Adeyemi", "Chinedu", "Ada Obi"}, {"Ada Obi"}},
        {"Down, then keypad Enter",
         [&] {
             // Relies on the step before having left the focus on row 0: Down moves to row 1, so
             // Bola Adeyemi opens.
             QTest::keyClick(list(), Qt::Key_Down);
             // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so the
             // list has to handle both; the previous step covers the other.
             QTest::keyClick(list(), Qt::Key_Enter, Qt::KeypadModifier);
         },
         {"Bola Adeyemi", "Chinedu", "Ada Obi", "Bola Adeyemi"}, {"Ada Obi"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(customers, step.customers);
        EXPECT_EQ(orders, step.orders);
    }
}

TEST_F(CustomersScreenTest, TheTabsRowsPushTheCustomersPage)
{
    store({{"Ada Obi", "447700900123"}});
    const auto kemi = app.addUser("Kemi", "cashier", "1357");
    shell::ui::ScreenRegistry screens;
    shell::ui::registerShellScreens(screens);
    customers::ui::registerCustomerScreens(screens);
    // Registration must offer the customer page itself, since that is the route the row follows
    // below.
    ASSERT_TRUE(screens.offers<customers::ui::CustomerPage>());
    const shell::ui::ScreenContext context{app.container, kemi, screens, {}};
    QWidget window;
    kit::Navigator* nav = test::showPageStack(window, 800, 600);
    auto* tab = qobject_cast<CustomersScreen*>(screens.tabsFor(kemi).front().makePage(context));
    ASSERT_NE(tab, nullptr);
    // The tab sits on a real page stack here, so opening a row has a navigator to push onto and
    // nav->current() can be checked for the new page.
    nav->push(tab);
    ASSERT_TRUE(pumpUntil([&] { return tab->list()->model()->rowCount() == 1; }));
    EXPECT_TRUE(tab->list()->opensCustomers());
    tab->list()->openCustomerOf(0);
    auto* page = qobject_cast<customers::ui::CustomerScreen*>(nav->current());
    ASSERT_NE(page, nullptr);
    // store() sets no id, so the one the row received is read back. With a single customer stored,
    // front() is that customer.
    const std::string id = app.query<std::string>([](sql::Connection& c) {
        return c.select<db::Customer>().front().id;
    });
    EXPECT_EQ(page->customerId(), id);
    // The page is on the stack before its data has come, so the title is waited for rather than
    // read at once.
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QLabel*>("pageTitle")->text() == "Ada Obi"; }));
}

} // namespace
