/*
 * Checks the order detail page and the item rows it is built from, driving real widgets with
 * clicks, key presses and database writes. A page test describes an order as a plain spec, store()
 * turns it into rows, and open() builds the page inside the fixture's window and pumps events
 * until the content or the not-found text is there. The flows handed to the page only note their
 * calls in a shared record, so a test can compare which flow ran, for which order and line. The
 * page picks up its data in its own time, so after a write the tests wait for something visible
 * before they compare. A user has to be signed in before the page opens, because the role decides
 * which controls appear. The row tests need none of this and build their widget directly.
 */
#include "orders/ui/order_detail_screen.h"

#include "customers/package_contents.h"
#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "orders/order_detail_facts.h"
#include "orders/payments.h"
#include "orders/ui/order_detail_cards.h"
#include "orders/ui/order_detail_route.h"
#include "orders/ui/order_line_row.h"
#include "orders/ui/order_screens.h"
#include "platform/state/rebuild_scheduler.h"
#include "counter/ui/routes.h"
#include "orders/ui/routes.h"
#include "platform/platform_services.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/icon_button.h"
#include "kit/money_row.h"
#include "kit/navigator.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "shell/ui/shell_screens.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_url_opener.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUrlQuery>

namespace vp::orders::ui {
namespace {

using vp::test::pumpUntil;
constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kNow = 1'765'000'000; // the fixture's clock, in seconds
constexpr std::int64_t kDay = 86'400;

sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// The tests fill this with bare braces, as in {"pos", 700, "Chidi", "deposit"}, so the order of
// the fields is part of its use. Swapping receivedBy and note would still compile and quietly
// change what those tests store.
struct PaymentSpec {
    std::string method = "cash";
    // A refund is a negative amount. Payments of 300, 700 and -700 leave the order with 300 paid.
    std::int64_t amount = 0;
    std::optional<std::string> receivedBy = std::nullopt; // a user's name, looked up when stored
    std::optional<std::string> note = std::nullopt;
};

// One stored order as a test wants it; paid is the sum of the payments.
struct OrderSpec {
    // Ignored when cancelled is set, since store() then writes "cancelled" instead.
    std::string status = "received";
    // Sets only the time of collection. A test that wants a collected order sets this and the
    // status "collected" together, because neither implies the other here.
    bool collected = false;
    bool cancelled = false;
    // An empty list gives an order with no clothes line at all, which is how the package-only
    // cases are made. The default of one line with qty 2 makes a total of 2,000.
    std::vector<std::int64_t> clothes = {2}; // qty per clothes line, 1,000 a piece
    // Adds 5,000 to the total, a line of kind "package" and the customer's package that was sold
    // on this order.
    bool sellsPackage = false;
    bool usesPackage = false;         // a clothes line drawn from a package of the customer
    bool customerHasPackage = false;  // an active package the order does not use
    // No line is stored for this amount, so with no clothes and 500 here the order has a total but
    // nothing in it.
    std::int64_t extraTotal = 0;      // added to the total over the lines
    std::vector<PaymentSpec> payments = {};
    std::string orderType = "walkin";
    std::optional<std::string> address = std::nullopt;
    std::optional<std::string> notes = std::nullopt;
    // Only the first clothes line takes this name; the later ones are "Trousers".
    std::string firstItemName = "Shirt";
    std::optional<std::string> firstLineNotes = std::nullopt;
};

// Hands in recording flows, a stand-in for the document rows and a recording "add items" route.
struct Recorded {
    // lineId stays empty for flows that concern the whole order, such as "edit", "cancel" and
    // "addItems".
    struct Call {
        std::string flow;
        std::string orderId;
        std::string lineId;
    };
    std::vector<Call> calls;
    int statusSections = 0;
};

// Holds what a page test needs: the app with its database, the recorded calls, the window and the
// page now open. The order of the members matters, because the page keeps callbacks that point
// back into this object.
struct OrderPage : ::testing::Test {
    OrderPage()
    {
        // Amounts are compared as formatted text, so the currency is fixed before any page or
        // expected value is made.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        // The object name tells the two documents apart, so a test can see which kind of row the
        // page asked for without drawing real buttons.
        screens.fill<OrderDocumentActions>(
            [](const shell::ui::ScreenContext&, const OrderDetails&, bool receipt, QWidget* parent) {
                auto* row = new QLabel(receipt ? "receipt buttons" : "invoice buttons", parent);
                row->setObjectName(receipt ? "receiptActions" : "invoiceActions");
                return static_cast<QWidget*>(row);
            });
        // Opening the route shows no screen. It notes the order the items would go to and keeps
        // the route's callback, so that a test can play the part of the counter screen and report
        // added items whenever it likes.
        screens.addRoute<counter::ui::NewOrder>([this](const shell::ui::ScreenContext&, const counter::ui::NewOrder& route) {
            EXPECT_FALSE(route.customer.has_value());
            record.calls.push_back({"addItems", route.addTo ? route.addTo->order.id : "<none>", ""});
            pendingAdded = route.added;
        });
        // The opener is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing. With the default one the container would try to free an object that was never
        // allocated on its own.
        app.container.overrideWithValue(urlOpenerProvider, std::shared_ptr<UrlOpener>(&urls, [](UrlOpener*) {}));
        window.resize(1000, 900);
        window.show();
    }

    // Builds recorders in place of the dialogs, so a click leaves an entry in record and changes
    // nothing in the database. They capture the fixture, which is why the page must be gone before
    // record is destroyed. No refund flow is set here, so the refund entry runs the real one.
    OrderDetailFlows flows()
    {
        OrderDetailFlows f;
        f.statusSection = [this](QWidget*, state::Container&, const OrderDetails&, QWidget* parent) -> QWidget* {
            ++record.statusSections;
            auto* w = new QLabel("status section", parent);
            w->setObjectName("statusSection");
            return w;
        };
        f.editDetails = [this](QWidget*, const shell::ui::ScreenContext&, const OrderDetails& d) {
            record.calls.push_back({"edit", d.order.id, ""});
        };
        f.cancel = [this](QWidget*, state::Container&, const OrderDetails& d) {
            record.calls.push_back({"cancel", d.order.id, ""});
        };
        f.changeLine = [this](QWidget*, state::Container&, const OrderDetails& d, const db::OrderItem& line) {
            record.calls.push_back({"change", d.order.id, line.id});
        };
        f.removeLine = [this](QWidget*, state::Container&, const OrderDetails& d, const db::OrderItem& line) {
            record.calls.push_back({"remove", d.order.id, line.id});
        };
        return f;
    }

    // Adds a new user on each call, even for a name used before, and signs that user in. When a
    // table of cases calls it in a loop, the staff grows with every round.
    db::User signInAs(const std::string& role, const std::string& name = "Bola")
    {
        const auto user = app.addUser(name, role, "1234");
        app.signIn(user);
        return user;
    }

    // Writes the customer, the packages, the order, its lines and its payments, and returns the
    // order's id. Each call makes a new customer and order, all numbered "0012", so tests that
    // store several orders tell them apart by id and not by number.
    std::string store(const OrderSpec& s)
    {
        return app.query<std::string>([&](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348012345678");
            cu.address = s.address;
            const std::string customer = c.insertReturning(cu).id;
            // Stores a package for five shirts that started a day before the fixture's clock and
            // ends 29 days after it, so it is running in these tests. soldOn is the order that
            // sold the package, or empty when no order of the test did.
            auto addPackage = [&](const std::string& name, std::optional<std::string> soldOn) {
                customers::PackageAllowance shirts;
                shirts.items = {"shirt"};
                shirts.count = 5;
                auto p = db::CustomerPackagesCompanion::insert(customer, name, 5000, at(kNow - kDay),
                                                               at(kNow + 29 * kDay),
                                                               customers::encodePackageContents({shirts}));
                p.orderId = std::move(soldOn);
                return c.insertReturning(p).id;
            };
            if (s.customerHasPackage)
                addPackage("Weekly", none);

            // The total is added up from the spec and not from the stored lines. With the default
            // clothes it is 2,000; with no clothes and a sold package it is 5,000. A first line
            // drawn from a package is stored at price 0 but still counts here at 1,000 a piece.
            std::int64_t subtotal = 0;
            for (auto qty : s.clothes)
                subtotal += qty * 1000;
            if (s.sellsPackage)
                subtotal += 5000;
            subtotal += s.extraTotal;
            std::int64_t paid = 0;
            for (const auto& p : s.payments)
                paid += p.amount;
            // The same sum is given twice, so the two amounts stored from it cannot differ. The
            // due time is one day after the fixture's clock.
            auto o = db::OrdersCompanion::insert("0012", customer, at(kNow + kDay), subtotal, subtotal);
            o.status = s.cancelled ? std::string("cancelled") : s.status;
            // The payment rows further down are inserted directly and do not touch the order, so
            // the paid sum has to be written here and must match them. The balance on the page
            // would otherwise disagree with its list of payments.
            o.paid = paid;
            o.orderType = s.orderType;
            o.notes = s.notes;
            if (s.collected)
                o.collectedAt = at(kNow - 60);
            // The time and the reason come back in the banner test, which expects both in one line
            // of text.
            if (s.cancelled) {
                o.cancelledAt = at(kNow - 120);
                o.cancelReason = std::string("customer changed mind");
            }
            // The order goes in before its lines, its payments and a package it sells, because
            // each of those stores the order's id.
            const std::string order = c.insertReturning(o).id;

            const std::optional<std::string> usedPackage =
                s.usesPackage ? std::optional(addPackage("Family", none)) : std::nullopt;
            int n = 0;
            for (auto qty : s.clothes) {
                ++n;
                // Only the first clothes line can be drawn from the package, and it then costs 0.
                // The tags count up from "0012-1".
                auto item = db::OrderItemsCompanion::insert(order, n == 1 ? s.firstItemName : "Trousers", "Wash & iron",
                                                            qty, n == 1 && usedPackage ? 0 : 1000,
                                                            "0012-" + std::to_string(n));
                if (n == 1) {
                    item.customerPackageId = usedPackage;
                    item.notes = s.firstLineNotes;
                }
                c.insertReturning(item);
            }
            if (s.sellsPackage) {
                // The package is stored between the order and its line: it needs the order's id,
                // and the line needs the package's id.
                const auto sold = addPackage("Monthly", order);
                auto line = db::OrderItemsCompanion::insert(order, "Monthly package", "", 1, 5000, "");
                line.kind = std::string("package");
                line.customerPackageId = sold;
                c.insertReturning(line);
            }
            for (const auto& p : s.payments) {
                auto row = db::PaymentsCompanion::insert(order, p.method, p.amount);
                row.note = p.note;
                if (p.receivedBy) {
                    // Each payment with a name adds a user of its own, so two payments received by
                    // "Chidi" belong to two users who share that name. The page shows only the
                    // name, so the tests do not notice.
                    auto u = db::UsersCompanion::insert(*p.receivedBy, "cashier", "h", "s");
                    row.receivedBy = c.insertReturning(u).id;
                }
                c.insertReturning(row);
            }
            return order;
        });
    }

    // Opened with the test's registry, or with `registry` when given.
    OrderDetailScreen* open(const std::string& orderId, bool justSaved = false,
                            const shell::ui::ScreenRegistry* registry = nullptr)
    {
        // Takes the earlier page down first, so that cases run in a loop never have two pages in
        // the window. On the first call the pointer is null and the delete does nothing.
        delete page;
        page = new OrderDetailScreen({app.container, {}, registry ? *registry : screens, {}}, orderId, justSaved, flows(),
                                     &window);
        // The page takes the window's size once, here. A test that wants another size has to
        // resize the window before it calls open().
        page->resize(window.size());
        page->show();
        // An EXPECT and not an ASSERT, since gtest's ASSERT macros return without a value and this
        // function has one to return. Either widget ends the wait, so an id that is not in the
        // database does not run into the time limit.
        EXPECT_TRUE(pumpUntil([&] {
            return page->findChild<QWidget*>("orderContent") || page->findChild<QWidget*>("orderNotFound");
        }));
        // The first content can be followed by further readings, such as the names of the staff,
        // so a few more events are let through.
        vp::test::pumpEvents(20);
        return page;
    }

    // Finds widgets by object name and leaves out those hidden inside the page. isVisibleTo()
    // looks only at the widgets between them and the page, so a row scrolled out of sight still
    // counts as shown.
    template <class T = QWidget>
    std::vector<T*> shown(const char* name)
    {
        std::vector<T*> out;
        for (auto* w : page->findChildren<T*>(name))
            if (w->isVisibleTo(page))
                out.push_back(w);
        return out;
    }
    bool has(const char* name) { return !shown(name).empty(); }
    std::string text(const char* name)
    {
        auto labels = shown<QLabel>(name);
        return labels.empty() ? std::string("<none>") : labels.front()->text().toStdString();
    }
    // Looks among hidden widgets too, unlike shown(), because several tests check that the button
    // exists and is hidden.
    QToolButton* menuButton() { return page->findChild<QToolButton*>("fixOrderMenuButton"); }
    // Lists the actions in menu order without asking whether they are visible, so an entry that
    // does not apply has to be absent from the menu, not just hidden.
    std::vector<std::string> menuTexts()
    {
        std::vector<std::string> out;
        for (auto* a : menuButton()->menu()->actions())
            out.push_back(a->text().toStdString());
        return out;
    }
    // Null while no balance row is shown. Conditions polled during a redraw must test for that
    // before they read the row.
    kit::MoneyRow* balanceRow()
    {
        auto rows = shown<kit::MoneyRow>("balanceRow");
        return rows.empty() ? nullptr : rows.front();
    }
    // The row publishes whether it reacts to clicks as a property, which lets the tests ask it
    // without clicking.
    std::vector<QWidget*> clickableRows()
    {
        std::vector<QWidget*> out;
        for (auto* row : shown("orderLineRow"))
            if (row->property("clickable").toBool())
                out.push_back(row);
        return out;
    }
    // The messages are looked up by the window and not by the page, so they can still be read
    // after the page is deleted.
    std::string message() { return kit::SnackBarHost::of(&window)->currentText().toStdString(); }

    // Declared first, so it is constructed before the fixture's constructor changes the currency
    // and destroyed after all the other members.
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::FakeUrlOpener urls;
    shell::ui::ScreenRegistry screens;
    Recorded record;
    // The callback of the "add items" route opened last. It is empty until a test has pressed the
    // button.
    std::function<void(const std::vector<std::string>&)> pendingAdded;
    // The parent of the page. Being declared after the app, the registry and the record, it is
    // destroyed before them and takes the page along while everything the page points to still
    // exists.
    QWidget window;
    OrderDetailScreen* page = nullptr;
};

// ---------------------------------------------------------------------------------------------
// What shows in each state, for each role

TEST_F(OrderPage, StatesAndRolesDecideTheControls)
{
    // The rows are filled by position in the order declared here, so a new field in the middle
    // shifts the values behind it, and a row of plain true and false may still compile.
    struct Case {
        const char* name;
        OrderSpec order;
        std::string role;
        bool justSaved = false;
        // What the page shows.
        bool banner, menu, status, invoice, receipt, addItems;
        // The two counts differ on purpose. A cashier gets clickable rows without remove buttons,
        // and a manager can remove an unpaid package line that is not clickable.
        std::size_t removeButtons, clickable;
        bool takePayment;
        std::string balanceLabel;
        std::int64_t balance;
    };
    const PaymentSpec deposit{"cash", 500};
    // The default order costs 2,000, so the deposit of 500 leaves 1,500. Lines of 1 and 3 pieces
    // cost 4,000. A payment of 1,999 leaves 1, which must still offer to take a payment. A
    // cancelled order shows a balance of 0 although nothing was paid.
    const std::vector<Case> cases = {
        {"open, cashier", {.payments = {deposit}}, "cashier", false,
         false, true, true, true, true, true, 0, 1, true, "Balance due", 1500},
        {"open, manager", {.payments = {deposit}}, "manager", false,
         false, true, true, true, true, true, 1, 1, true, "Balance due", 1500},
        {"open, owner, two lines", {.clothes = {1, 3}}, "owner", false,
         false, true, true, true, false, true, 2, 2, true, "Balance due", 4000},
        {"cancelled with a balance", {.cancelled = true}, "owner", true,
         true, false, false, false, false, false, 0, 0, false, "Balance", 0},
        {"collected owing, nothing paid", {.status = "collected", .collected = true}, "owner", false,
         false, true, true, true, true, false, 0, 0, true, "Balance due", 2000},
        {"collected and paid", {.status = "collected", .collected = true, .payments = {{"pos", 2000}}}, "manager", false,
         false, true, true, true, true, false, 0, 0, false, "Balance", 0},
        {"package only, just saved, paid", {.clothes = {}, .sellsPackage = true, .payments = {{"cash", 5000}}},
         "cashier", true, false, true, false, false, true, false, 0, 0, false, "Balance", 0},
        {"package only, just saved, unpaid", {.clothes = {}, .sellsPackage = true}, "manager", true,
         false, true, false, false, false, false, 1, 0, true, "Balance due", 5000},
        {"balance of one", {.payments = {{"cash", 1999}}}, "cashier", false,
         false, true, true, true, true, true, 0, 1, true, "Balance due", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs(c.role, c.role + " user");
        record = {};
        const auto id = store(c.order);
        open(id, c.justSaved);
        EXPECT_EQ(has("cancelledBanner"), c.banner);
        EXPECT_EQ(menuButton()->isVisibleTo(page), c.menu);
        EXPECT_EQ(has("statusSection"), c.status);
        EXPECT_EQ(has("invoiceSection"), c.invoice);
        EXPECT_EQ(has("receiptSection"), c.receipt);
        EXPECT_EQ(has("addItemsButton"), c.addItems);
        EXPECT_EQ(shown("removeLineButton").size(), c.removeButtons);
        EXPECT_EQ(clickableRows().size(), c.clickable);
        EXPECT_EQ(has("takePaymentButton"), c.takePayment);
        ASSERT_NE(balanceRow(), nullptr);
        EXPECT_EQ(balanceRow()->labelWidget()->text().toStdString(), c.balanceLabel);
        EXPECT_EQ(balanceRow()->valueWidget()->text().toStdString(), shell::formatMoney(c.balance));
        // Being just saved is not enough. The cancelled case is opened as just saved and must show
        // its banner without the card.
        EXPECT_EQ(has("savedCard"), c.justSaved && !c.order.cancelled);
        if (c.banner) {
            EXPECT_EQ(text("cancelledLine"),
                      shell::formatDateTime(at(kNow - 120)) + " · customer changed mind");
        }
    }
}

// Follows the card for a newly saved order: its heading depends on what was sold, and the document
// it holds depends on whether a package was paid for.
TEST_F(OrderPage, TheSavedCardHandsOutTheRightDocument)
{
    signInAs("cashier");
    struct Case {
        const char* name;
        OrderSpec order;
        std::string heading;
        std::string documents; // the stand-in row's name
        bool noClothesLine;
    };
    // A payment of 100 on a package of 5,000 is already enough for the receipt buttons. The second
    // case has a total of 500 and no lines, so the card also has to say that no clothes are
    // entered yet.
    const std::vector<Case> cases = {
        {"clothes", {}, "Order #0012 saved. Give the customer their invoice:", "invoiceActions", false},
        {"nothing yet", {.clothes = {}, .extraTotal = 500}, "Order #0012 saved. Give the customer their invoice:",
         "invoiceActions", true},
        {"a package paid for", {.clothes = {}, .sellsPackage = true, .payments = {{"cash", 100}}},
         "Package sold. Give the customer their receipt:", "receiptActions", false},
        {"a package not paid for", {.clothes = {}, .sellsPackage = true},
         "Package sold. Give the customer their receipt:", "invoiceActions", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(store(c.order), true);
        auto* card = page->findChild<QWidget*>("savedCard");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("savedCardHeading")->text().toStdString(), c.heading);
        // The search starts at the card and not at the page, because the page has a section of its
        // own whose buttons carry the same name.
        EXPECT_NE(card->findChild<QWidget*>(QString::fromStdString(c.documents)), nullptr);
        EXPECT_EQ(card->findChild<QLabel*>("savedCardNoClothes") != nullptr, c.noClothesLine);
    }
}

TEST_F(OrderPage, NoDocumentSectionsWithoutTheDocumentsPart)
{
    signInAs("owner");
    // An empty registry, so nothing answers the request for document buttons. The order has
    // clothes and a payment, for which the other registry gives both sections, so their absence
    // comes from the registry alone.
    const shell::ui::ScreenRegistry withoutDocuments;
    open(store({.payments = {{"cash", 500}}}), true, &withoutDocuments);
    EXPECT_FALSE(has("invoiceSection"));
    EXPECT_FALSE(has("receiptSection"));
    EXPECT_TRUE(has("savedCard"));
}

// ---------------------------------------------------------------------------------------------
// The menu

TEST_F(OrderPage, MenuEntriesFollowTheOrderAndRunTheirFlows)
{
    const auto cashier = signInAs("cashier");
    struct Case {
        const char* name;
        OrderSpec order;
        std::vector<std::string> entries;
    };
    // Editing and cancelling depend on the order not being collected, refunding on a payment being
    // there. A collected order with no payment has neither, so its menu is empty while its button
    // stays visible.
    const std::vector<Case> cases = {
        {"open, nothing paid", {}, {"Edit details", "Cancel order"}},
        {"open, part paid", {.payments = {{"cash", 500}}}, {"Edit details", "Refund a payment", "Cancel order"}},
        {"collected and paid", {.status = "collected", .collected = true, .payments = {{"cash", 2000}}},
         {"Refund a payment"}},
        {"collected, nothing paid", {.status = "collected", .collected = true}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = store(c.order);
        open(id);
        ASSERT_TRUE(menuButton()->isVisibleTo(page));
        EXPECT_EQ(menuButton()->toolTip().toStdString(), "Fix this order");
        EXPECT_EQ(menuTexts(), c.entries);
    }

    // Each entry runs its own flow with the order shown.
    const auto id = store({.payments = {{"cash", 500}}});
    open(id);
    record = {};
    page->findChild<QAction*>("fixOrder_edit")->trigger();
    page->findChild<QAction*>("fixOrder_cancel")->trigger();
    // The entries were triggered in this order, so the position in the record also shows that
    // neither ran the other's flow.
    ASSERT_EQ(record.calls.size(), 2u);
    EXPECT_EQ(record.calls[0].flow, "edit");
    EXPECT_EQ(record.calls[1].flow, "cancel");
    EXPECT_EQ(record.calls[0].orderId, id);
    EXPECT_EQ(record.calls[1].orderId, id);
    // The refund entry is the refund flow itself, which turns a cashier away.
    page->findChild<QAction*>("fixOrder_refund")->trigger();
    // The refund flow leaves no entry in the record, so its message is what shows that it ran. The
    // count below confirms that no recorder was called in its place.
    EXPECT_TRUE(pumpUntil([&] { return message() == "Only a manager or owner can refund a payment."; }));
    EXPECT_EQ(record.calls.size(), 2u);
    (void)cashier;
}

TEST_F(OrderPage, AnOrderThatDoesNotExist)
{
    signInAs("owner");
    // open() returns here because of the not-found text, as there is no content to wait for.
    open("no-such-order");
    EXPECT_EQ(page->findChild<QLabel*>("pageTitle")->text().toStdString(), "Order");
    EXPECT_FALSE(menuButton()->isVisibleTo(page));
    EXPECT_EQ(text("orderNotFoundText"), "Order not found");
    EXPECT_FALSE(page->shownDetails().has_value());
}

// Writes a payment straight to the database, without telling the page, and expects the page to
// follow.
TEST_F(OrderPage, TheTitleNamesTheOrderAndFollowsItsChanges)
{
    signInAs("cashier");
    const auto id = store({});
    open(id);
    EXPECT_EQ(page->findChild<QLabel*>("pageTitle")->text().toStdString(), "Order #0012");
    // A payment written anywhere shows at once: balance, a new row, the menu's refund entry.
    app.query<int>([&](sql::Connection& c) {
        // The order costs 2,000, so this pays it in full. The label turns from "Balance due" to
        // "Balance" and the button to take a payment goes away.
        recordPayment(c, id, "transfer", 2000, std::nullopt, std::nullopt);
        return 0;
    });
    ASSERT_TRUE(pumpUntil([&] { return balanceRow() && balanceRow()->labelWidget()->text() == "Balance"; }));
    EXPECT_EQ(shown("paymentRow").size(), 1u);
    EXPECT_EQ(menuTexts(), (std::vector<std::string>{"Edit details", "Refund a payment", "Cancel order"}));
    EXPECT_FALSE(has("takePaymentButton"));
}

// ---------------------------------------------------------------------------------------------
// Lines

TEST_F(OrderPage, RowsAndRemoveButtonsRunTheirFlowsWithTheirLine)
{
    signInAs("manager");
    const auto id = store({.clothes = {1, 3}});
    open(id);
    const auto lines = page->shownDetails()->items;
    ASSERT_EQ(lines.size(), 2u);
    const auto rows = clickableRows();
    ASSERT_EQ(rows.size(), 2u);
    const auto removes = shown<QToolButton>("removeLineButton");
    ASSERT_EQ(removes.size(), 2u);

    // 20 pixels from the left is well away from the remove button at the end of the row, so the
    // click belongs to the row.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(20, rows[1]->height() / 2));
    // Key events are meant for the focused widget, so the row takes the focus before Return is
    // sent. This also shows that a row can be used without a mouse.
    rows[0]->setFocus();
    QTest::keyClick(rows[0], Qt::Key_Return);
    removes[1]->click();
    ASSERT_EQ(record.calls.size(), 3u);
    EXPECT_EQ(record.calls[0].flow, "change");
    EXPECT_EQ(record.calls[0].lineId, lines[1].id);
    EXPECT_EQ(record.calls[1].flow, "change");
    EXPECT_EQ(record.calls[1].lineId, lines[0].id);
    EXPECT_EQ(record.calls[2].flow, "remove");
    EXPECT_EQ(record.calls[2].lineId, lines[1].id);
    for (const auto& call : record.calls)
        EXPECT_EQ(call.orderId, id);
}

TEST_F(OrderPage, ExtraLinesDoNotReactToClicks)
{
    signInAs("owner");
    open(store({.clothes = {1}, .sellsPackage = true}));
    const auto rows = shown("orderLineRow");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0]->property("clickable").toBool());
    EXPECT_FALSE(rows[1]->property("clickable").toBool());
    // The property alone would not prove much, so the row is really clicked and the record must
    // stay empty.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(20, rows[1]->height() / 2));
    EXPECT_TRUE(record.calls.empty());
    auto* extra = qobject_cast<OrderLineRow*>(rows[1]);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->amountText().toStdString(), shell::formatMoney(5000));
}

// Reports added items through the callback kept from the route, once for each wording, then with
// an empty list, and last after the page is deleted.
TEST_F(OrderPage, AddingItemsSaysHowManyWereAdded)
{
    signInAs("cashier");
    const auto id = store({});
    open(id);
    struct Case {
        std::vector<std::string> ids;
        std::string message;
    };
    for (const Case& c : {Case{{"a"}, "Added 1 item. The total has been updated."},
                          Case{{"a", "b"}, "Added 2 items. The total has been updated."}}) {
        SCOPED_TRACE(c.message);
        // Clears the message of the round before, so the text awaited below must come from this
        // round.
        kit::SnackBarHost::of(&window)->dismissCurrent();
        shown<QPushButton>("addItemsButton").front()->click();
        ASSERT_TRUE(pendingAdded);
        EXPECT_EQ(record.calls.back().flow, "addItems");
        EXPECT_EQ(record.calls.back().orderId, id);
        // Only the number of ids matters for the message, so they need not belong to stored lines.
        pendingAdded(c.ids);
        EXPECT_TRUE(pumpUntil([&] { return message() == c.message; }));
    }
    // Left without adding: nothing to say.
    kit::SnackBarHost::of(&window)->dismissCurrent();
    shown<QPushButton>("addItemsButton").front()->click();
    pendingAdded({});
    // There is nothing to wait for when no message is expected. Events run for a while so that a
    // late one would have time to appear.
    vp::test::pumpEvents(50);
    EXPECT_FALSE(kit::SnackBarHost::of(&window)->isShowing());
    // Nor once the page is gone.
    shown<QPushButton>("addItemsButton").front()->click();
    delete page;
    // open() deletes whatever page points to, so the pointer must not keep the address of a page
    // that is already gone.
    page = nullptr;
    // The counter may still hold the callback when the page has closed. Calling it then must
    // neither touch the deleted page nor show a message.
    pendingAdded({"a"});
    vp::test::pumpEvents(50);
    EXPECT_FALSE(kit::SnackBarHost::of(&window)->isShowing());
}

// Compares the cards before and after a change by their addresses. A card whose readings stayed
// the same must be the same widget, and one whose readings changed must be a new one in the old
// place.
TEST_F(OrderPage, ARedrawRemakesOnlyThePartsWhoseReadingsChanged)
{
    // Added before any page opens, so signing in adds no name to the staff's.
    const auto manager = app.addUser("Ngozi", "manager", "1234");
    struct Case {
        const char* name;
        std::function<void(const std::string& orderId)> change;
        bool itemsRemade, paymentsRemade, customerRemade;
    };
    // The three flags say which cards must be new. A payment touches the order and so its items
    // and payments, a new staff name only the payments, and a manager signing in only the items.
    // The customer card stays in all three cases.
    const std::vector<Case> cases = {
        {"a payment changes the order",
         [&](const std::string& id) {
             app.query<int>([&](sql::Connection& c) {
                 recordPayment(c, id, "cash", 300, std::nullopt, std::nullopt);
                 return 0;
             });
         },
         true, true, false},
        {"a new name among the staff",
         [&](const std::string&) { app.addUser("Chidi", "cashier", "4321"); },
         false, true, false},
        {"a manager signs in: the rows gain their remove buttons",
         [&](const std::string&) { app.signIn(manager); },
         true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signInAs("cashier", std::string("cashier for ") + c.name);
        const auto id = store({.clothes = {1, 2, 3}});
        open(id);
        // A QPointer turns null when its widget is deleted. A plain pointer could match by chance
        // if the new card were created at the address of the old one.
        QPointer<QWidget> items = shown("orderItemsCard").front();
        QPointer<QWidget> payments = shown("orderPaymentsCard").front();
        QPointer<QWidget> customer = shown("orderCustomerCard").front();
        // Read before the change, so that the wait below cannot be satisfied by a rebuild that had
        // already happened.
        const int rebuilds = page->findChild<state::RebuildScheduler*>()->rebuildCount();
        c.change(id);
        ASSERT_TRUE(pumpUntil([&] { return page->findChild<state::RebuildScheduler*>()->rebuildCount() > rebuilds; }));
        // The order's and the payments' readings may come back in separate rebuilds, the second
        // one late on a busy machine: wait for every part that should change before checking
        // that the others stayed.
        auto remadeNow = [&](const QPointer<QWidget>& before, const char* name) {
            const auto now = shown(name);
            return now.size() == 1u && now.front() != before.data();
        };
        ASSERT_TRUE(pumpUntil([&] {
            return (!c.itemsRemade || remadeNow(items, "orderItemsCard"))
                && (!c.paymentsRemade || remadeNow(payments, "orderPaymentsCard"))
                && (!c.customerRemade || remadeNow(customer, "orderCustomerCard"));
        }));
        vp::test::pumpEvents(20);
        // The final check, made once. Unlike the polled version it reports a card that is absent
        // or shown twice.
        auto remade = [&](const QPointer<QWidget>& before, const char* name) {
            const auto now = shown(name);
            EXPECT_EQ(now.size(), 1u) << name;
            return now.empty() || now.front() != before.data();
        };
        EXPECT_EQ(remade(items, "orderItemsCard"), c.itemsRemade);
        EXPECT_EQ(remade(payments, "orderPaymentsCard"), c.paymentsRemade);
        EXPECT_EQ(remade(customer, "orderCustomerCard"), c.customerRemade);
        // The parts stay in their order down the column.
        auto top = [&](const char* name) { return shown(name).front()->mapTo(page, QPoint(0, 0)).y(); };
        // A new card added at the end of the column would pass the checks above and still be in
        // the wrong place, so the heights on the page are compared too.
        EXPECT_LT(top("orderCustomerCard"), top("orderItemsCard"));
        EXPECT_LT(top("orderItemsCard"), top("orderPaymentsCard"));
    }
}

TEST_F(OrderPage, ARedrawKeepsThePlaceRead)
{
    signInAs("cashier");
    // A low window and eight lines make the page long enough to scroll. The window is resized
    // first because open() copies its size.
    window.resize(1000, 400);
    const auto id = store({.clothes = {1, 1, 1, 1, 1, 1, 1, 1}});
    open(id);
    auto* bar = page->findChild<QScrollArea*>("orderScroll")->verticalScrollBar();
    // The page's height settles over a few layout passes, later on a busy machine.
    ASSERT_TRUE(pumpUntil([&] { return bar->maximum() > 200; }));
    bar->setValue(200);
    app.query<int>([&](sql::Connection& c) {
        recordPayment(c, id, "cash", 300, std::nullopt, std::nullopt);
        return 0;
    });
    // The new payment row is the sign that the redraw has happened. Checking the scroll position
    // earlier would only look at the old page.
    ASSERT_TRUE(pumpUntil([&] { return shown("paymentRow").size() == 1u; }));
    vp::test::pumpEvents(20);
    EXPECT_EQ(bar->value(), 200);
}

// ---------------------------------------------------------------------------------------------
// An item row: one line each for the title and the details, cut with "…" when too long

TEST(OrderLineRowTest, TextsShowWholeOrCutWithAnEllipsisAtAFixedHeight)
{
    const QString longName = "Embroidered wedding agbada with matching cap and trousers, three pieces in a bag";
    const QString longDetails = "Wash & iron · Tag 0012-1 · Express · Stain on the left sleeve; handle with care";
    struct Case {
        const char* name;
        OrderLineRow::Texts texts;
        bool withButton;
        int width;
        bool titleCut, detailsCut;
    };
    // The texts are title, details, amount and icon. The long details fit at 700 pixels beside the
    // button but not at 420, while the long title is cut at both widths, so the two lines are seen
    // to be cut independently.
    const std::vector<Case> cases = {
        {"short texts, wide", {"1 x Shirt", "Wash & iron · Tag 0012-1", "₦1,000", ""}, true, 700, false, false},
        {"long texts, wide", {"2 x " + longName, longDetails, "₦12,000", ""}, true, 700, true, false},
        {"long texts, narrow", {"2 x " + longName, longDetails, "₦12,000", ""}, true, 420, true, true},
        {"long texts, no button", {"2 x " + longName, longDetails, "Package", ""}, false, 420, true, true},
        {"an extra line with its icon", {"Delivery · from Family #0012 (3 Feb)", "", "₦1,500", "local_shipping"},
         false, 260, true, false},
        {"a typed line break stays on one line", {"1 x Shirt\nwith a note", "first\nsecond", "₦1,000", ""}, false, 700,
         false, false},
    };
    // Gives the height of a row with very short texts as the measure for the others. A button can
    // make a row taller, so the measure is taken with one when the tested row has one.
    auto heightWithDetails = [](bool withButton) {
        OrderLineRow row({"1 x Shirt", "x", "₦1", ""}, {});
        if (withButton)
            row.addTrailing(kit::iconButton("delete", "Remove from order", "removeLineButton", &row));
        return row.sizeHint().height();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        auto* row = new OrderLineRow(c.texts, {}, &host);
        if (c.withButton)
            row->addTrailing(kit::iconButton("delete", "Remove from order", "removeLineButton", row));
        // The row has no layout around it in the host, so it gets its width and its own preferred
        // height by hand.
        row->resize(c.width, row->sizeHint().height());
        host.resize(c.width, 200);
        host.show();

        const QString title = row->shownTitle();
        const QString details = row->shownDetails();
        EXPECT_FALSE(title.contains('\n'));
        EXPECT_FALSE(details.contains('\n'));
        // 0x2026 is the single character "…". Three typed dots at the end would not count as a
        // cut.
        EXPECT_EQ(title.endsWith(QChar(0x2026)), c.titleCut) << title.toStdString();
        EXPECT_EQ(details.endsWith(QChar(0x2026)), c.detailsCut) << details.toStdString();
        if (c.titleCut) {
            // The size includes the ellipsis, so more than 4 means that at least four characters
            // of the title are left.
            EXPECT_GT(title.size(), 4) << "a few letters still show";
            // chopped(1) takes off the ellipsis, and what remains must be the beginning of the
            // whole title.
            EXPECT_TRUE(row->titleText().startsWith(title.chopped(1))) << title.toStdString();
        } else {
            // With the check for line breaks above, this also says that titleText() itself holds
            // no break, even when the title was given with one.
            EXPECT_EQ(title, row->titleText());
        }
        if (c.texts.details.isEmpty()) {
            EXPECT_TRUE(details.isEmpty());
        } else if (c.detailsCut) {
            EXPECT_TRUE(row->detailsText().startsWith(details.chopped(1))) << details.toStdString();
        } else {
            EXPECT_EQ(details, row->detailsText());
        }
        EXPECT_EQ(row->amountText(), c.texts.amount) << "the amount is never cut";
        // Long or short, a row with a second line is as tall as any other.
        if (!c.texts.details.isEmpty()) {
            EXPECT_EQ(row->sizeHint().height(), heightWithDetails(c.withButton));
        }
        // A height that depended on the width would let a layout wrap the texts and stretch the
        // row, which the fixed height rules out.
        EXPECT_FALSE(row->hasHeightForWidth());

        // A cut row shows its whole texts while the pointer rests on it.
        QHelpEvent help(QEvent::ToolTip, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row, &help);
        if (c.titleCut || c.detailsCut) {
            EXPECT_TRUE(QToolTip::text().contains(row->titleText())) << QToolTip::text().toStdString();
            EXPECT_TRUE(QToolTip::text().contains(row->detailsText())) << QToolTip::text().toStdString();
        }
        // There is one tooltip for the whole application, so it is hidden before the next case can
        // read this one's text.
        QToolTip::hideText();
    }
}

// A clothes line can carry its tag button and its remove button: both stand at the row's end,
// side by side in the order they were added, clear of each other and of the texts.
TEST(OrderLineRowTest, SeveralButtonsStandSideBySideAtTheEnd)
{
    // The narrow width leaves little space for the texts, which is where the buttons would be
    // pushed together or over the title.
    for (const int width : {700, 360}) {
        SCOPED_TRACE(width);
        QWidget host;
        auto* row = new OrderLineRow({"3 x Shirt", "Wash & Iron · Tag 0001-1 to 3", "KSh 750", ""}, {}, &host);
        QWidget* tags = kit::iconButton("qr_code_2", "Print tags for this item", "printLineTagsButton", row);
        QWidget* remove = kit::iconButton("delete", "Remove from order", "removeLineButton", row);
        row->addTrailing(tags);
        row->addTrailing(remove);
        row->resize(width, row->sizeHint().height());
        host.resize(width, 200);
        host.show();
        EXPECT_FALSE(tags->geometry().intersects(remove->geometry()));
        // QRect::right() is the last pixel inside the rectangle, so buttons that touch without
        // overlapping still pass.
        EXPECT_LT(tags->geometry().right(), remove->geometry().left()) << "in the order added";
        EXPECT_TRUE(row->rect().contains(tags->geometry()));
        EXPECT_TRUE(row->rect().contains(remove->geometry()));
        // At a width of 360 the first button must begin beyond pixel 120, at 700 beyond pixel 233.
        EXPECT_GT(tags->geometry().left(), row->width() / 3) << "at the end, not over the title";
        // A layout that respects the minimum width can then never make the row too narrow for both
        // buttons.
        EXPECT_GE(row->minimumSizeHint().width(), tags->width() + remove->width());
    }
}

TEST(OrderLineRowTest, AClickAnywhereButOnItsButtonRunsTheRow)
{
    // Only the x of the point is used, and it is ignored when the click goes to the button. Both
    // counters are compared in every case, so a click that reaches the row and the button together
    // is caught.
    struct Case {
        const char* name;
        bool clickable;
        QPoint at; // from the row's left and centre
        bool onButton;
        int rowRuns, buttonRuns;
    };
    const std::vector<Case> cases = {
        {"on the title", true, QPoint(20, 0), false, 1, 0},
        {"on the amount", true, QPoint(560, 0), false, 1, 0},
        {"on the remove button", true, QPoint(0, 0), true, 0, 1},
        {"a row without an action", false, QPoint(20, 0), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int rowRuns = 0, buttonRuns = 0;
        QWidget host;
        // Left empty for a row without an action. The row takes an empty function as a sign that
        // it is not clickable.
        std::function<void()> onClick;
        if (c.clickable)
            onClick = [&] { ++rowRuns; };
        auto* row = new OrderLineRow({"1 x Shirt", "Wash & iron", "₦1,000", ""}, onClick, &host);
        auto* button = kit::iconButton("delete", "Remove from order", "removeLineButton", row);
        QObject::connect(button, &QToolButton::clicked, [&] { ++buttonRuns; });
        row->addTrailing(button);
        row->resize(640, row->sizeHint().height());
        host.resize(640, 200);
        host.show();
        EXPECT_EQ(row->property("clickable").toBool(), c.clickable);
        if (c.onButton) {
            // The button sits at the end of the row, in its middle.
            EXPECT_EQ(button->geometry().right(), row->width() - 1 - 4);
            EXPECT_EQ(button->geometry().top(), (row->height() - button->height()) / 2);
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(c.at.x(), row->height() / 2));
        }
        EXPECT_EQ(rowRuns, c.rowRuns);
        EXPECT_EQ(buttonRuns, c.buttonRuns);
    }
}

// ---------------------------------------------------------------------------------------------
// Customer and packages

TEST_F(OrderPage, CustomerCardTypeLineAndPackages)
{
    signInAs("cashier");
    const std::string phone = shell::formatPhone("2348012345678");
    struct Case {
        const char* name;
        OrderSpec order;
        bool packageSection;
        std::string packageTitle;
        std::vector<std::string> cardLineStarts; // each line of the card begins so
    };
    // The phone number is the first line in all cases. A package used by the order and another
    // that runs beside it make two texts, which turns the section's title into "Packages".
    const std::vector<Case> cases = {
        {"walk-in with no packages", {}, false, "", {phone}},
        {"pickup, no address", {.orderType = "pickup"}, false, "", {phone, "Pickup · no address saved"}},
        {"delivery with an address", {.orderType = "delivery", .address = "5 Allen Avenue"}, false, "",
         {phone, "Delivery: 5 Allen Avenue"}},
        {"the customer's running package is one of the order's texts", {.customerHasPackage = true}, true, "Package",
         {phone}},
        {"a cancelled order lists the customer's packages in the card", {.cancelled = true, .customerHasPackage = true},
         false, "", {phone, "Weekly"}},
        {"a package used here", {.usesPackage = true}, true, "Package", {phone}},
        {"used here while another runs", {.usesPackage = true, .customerHasPackage = true}, true, "Packages", {phone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(store(c.order));
        EXPECT_EQ(text("customerName"), "Ada Obi");
        // The customer's packages come in on their own reading.
        pumpUntil([&] {
            // The result of this wait is not checked, because the assertion on the number of lines
            // right after it fails with both counts when the time runs out.
            return QString::fromStdString(text("customerLines")).split('\n').size() ==
                   static_cast<int>(c.cardLineStarts.size());
        }, 1000);
        const QStringList lines = QString::fromStdString(text("customerLines")).split('\n');
        ASSERT_EQ(lines.size(), static_cast<int>(c.cardLineStarts.size()));
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(QString::fromStdString(c.cardLineStarts[static_cast<std::size_t>(i)])))
                << lines[i].toStdString();
        EXPECT_EQ(has("orderPackagesCard"), c.packageSection);
        if (c.packageSection) {
            auto* card = shown<kit::SectionCard>("orderPackagesCard").front();
            EXPECT_EQ(card->titleLabel()->text().toStdString(), c.packageTitle);
            const auto texts = page->shownDetails()->packageLines;
            ASSERT_FALSE(texts.empty());
            // Each text's first line is bold, the rest plain.
            const auto blocks = card->findChildren<QWidget*>("packageText");
            ASSERT_EQ(blocks.size(), static_cast<qsizetype>(texts.size()));
            const auto labels = blocks.front()->findChildren<QLabel*>();
            ASSERT_GE(labels.size(), 2);
            EXPECT_TRUE(labels[0]->font().bold());
            EXPECT_FALSE(labels[1]->font().bold());
        }
    }
}

// The address that was opened must name the customer's number as stored, and its "text" parameter
// must be absent or empty, so the chat starts without a prepared message.
TEST_F(OrderPage, WhatsAppOpensAChatWithNoText)
{
    signInAs("cashier");
    open(store({}));
    shown<QPushButton>("whatsAppButton").front()->click();
    ASSERT_EQ(urls.opened.size(), 1u);
    const QUrl url = urls.opened.front();
    EXPECT_TRUE(url.toString().contains("2348012345678")) << url.toString().toStdString();
    EXPECT_TRUE(QUrlQuery(url).queryItemValue("text").isEmpty()) << url.toString().toStdString();
}

// A note of several lines reads as one block: its second line starts under its first line's
// text, not under "Note:".
TEST_F(OrderPage, ANoteOfSeveralLinesIsIndentedUnderItsText)
{
    signInAs("cashier");
    open(store({.notes = std::string("Starch the collars\nNo bleach on the white shirt")}));
    ASSERT_TRUE(has("orderNote"));
    auto* label = shown<QLabel>("orderNoteLabel").front();
    auto* text = shown<QLabel>("orderNoteText").front();
    EXPECT_EQ(label->text(), "Note:");
    EXPECT_EQ(text->text(), "Starch the collars\nNo bleach on the white shirt");
    // Both edges are mapped to the page, because positions relative to different parent widgets
    // could not be compared.
    const int labelRight = label->mapTo(page, QPoint(label->width(), 0)).x();
    const int textLeft = text->mapTo(page, QPoint(0, 0)).x();
    EXPECT_GT(textLeft, labelRight) << "every line of the note starts right of \"Note:\"";
    EXPECT_GT(text->height(), label->height()) << "both lines are shown";
}

TEST_F(OrderPage, AChatThatDidNotOpenSaysWhy)
{
    signInAs("cashier");
    open(store({}));
    // Makes the fake opener refuse the address. Its reason must then be part of the message, so
    // that the user learns why nothing opened.
    urls.taken = false;
    shown<QPushButton>("whatsAppButton").front()->click();
    EXPECT_TRUE(pumpUntil([&] { return message() == "WhatsApp couldn't be opened: " + urls.reason; })) << message();
}

// Changes a setting and leaves the order alone, so a new row of buttons can only come from the
// page following the settings as well.
TEST_F(OrderPage, TheDocumentSectionsAreRemadeWhenTheDocumentSettingsChange)
{
    signInAs("cashier");
    open(store({}));
    ASSERT_TRUE(has("invoiceActions"));
    // Held as a QPointer for the same reason as the cards in the redraw test: a reused address
    // must not look like the old widget.
    QPointer<QWidget> before = shown("invoiceActions").front();
    app.query<int>([](sql::Connection& c) {
        db::writeSetting(c, "shop_name", "Sparkle Kenya");
        return 0;
    });
    // The buttons print with the shop's new name at once, not after the order next changes.
    EXPECT_TRUE(pumpUntil([&] {
        const auto now = shown("invoiceActions");
        // Exactly one row must be shown and it must not be the old one, so a second row added
        // beside the first does not pass.
        return now.size() == 1u && now.front() != before.data();
    }));
}

// ---------------------------------------------------------------------------------------------
// Payments

TEST_F(OrderPage, PaymentRowsNameMethodWhenAndWho)
{
    signInAs("cashier");
    open(store({.payments = {{"voucher", 300, none, none},
                             {"pos", 700, "Chidi", "deposit"},
                             {"pos", -700, "Chidi", "Refund: wrong card"}}}));
    // The names of the staff come in on their own reading.
    pumpUntil([&] {
        const auto rows = shown<kit::MoneyRow>("paymentRow");
        return rows.size() == 3u && rows[1]->labelWidget()->text().contains("Chidi");
    });
    const auto rows = shown<kit::MoneyRow>("paymentRow");
    ASSERT_EQ(rows.size(), 3u);
    const auto& payments = page->shownDetails()->payments;
    // The expected time is taken from the stored payment itself, so the test does not need to know
    // the moment at which the row was written.
    auto when = [&](std::size_t i) { return shell::formatDateTime(payments[i].createdAt); };
    EXPECT_EQ(rows[0]->labelWidget()->text().toStdString(), "voucher · " + when(0));
    EXPECT_EQ(rows[1]->labelWidget()->text().toStdString(), "POS · " + when(1) + " · deposit · by Chidi");
    EXPECT_EQ(rows[2]->labelWidget()->text().toStdString(),
              "Refund POS · " + when(2) + " · Refund: wrong card · by Chidi");
    EXPECT_EQ(rows[2]->valueWidget()->text().toStdString(), shell::formatMoney(-700));
}

TEST_F(OrderPage, TakePaymentOpensTheDialogForTheBalance)
{
    signInAs("cashier");
    open(store({.payments = {{"cash", 500}}}));
    shown<QPushButton>("takePaymentButton").front()->click();
    EXPECT_TRUE(pumpUntil([&] {
        // The search starts at the window, so it finds the dialog whether it belongs to the page
        // or to the window. One that exists but is hidden does not count.
        for (auto* d : window.findChildren<QDialog*>("takePaymentDialog"))
            if (d->isVisible())
                return true;
        return false;
    }));
}

// ---------------------------------------------------------------------------------------------
// Routes

TEST_F(OrderPage, ASavedOrderTakesThePlaceOfThePageThatSavedIt)
{
    signInAs("cashier");
    const auto id = store({});
    kit::Navigator nav;
    nav.resize(1000, 800);
    nav.show();
    nav.push(new QWidget); // the root
    auto* counter = new QWidget;
    nav.push(counter);
    // The route as the orders offer it.
    shell::ui::ScreenRegistry program;
    shell::ui::registerShellScreens(program);
    registerOrderScreens(program);
    const shell::ui::ScreenContext context{app.container, {}, program, {}};
    // The name is qualified because plain OrderPage means the test fixture here. The qualified one
    // finds the route of the same name in the namespace.
    program.open(context, orders::ui::OrderPage{.orderId = id, .justSaved = true});
    // The root and the saved order. The depth is the same as before, and the counter is no longer
    // in the stack.
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_EQ(nav.indexOf(counter), -1);
    auto* saved = qobject_cast<OrderDetailScreen*>(nav.current());
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->justSaved());
    EXPECT_EQ(saved->orderId(), id);
    // The card needs the order's details, which are read only after the page is on the stack, so
    // it is waited for.
    EXPECT_TRUE(pumpUntil([&] { return saved->findChild<QWidget*>("savedCard") != nullptr; }));

    // The lists' route opens the same page, not just saved, over the page on top.
    program.open(context, orders::ui::OrderPage{.orderId = id});
    EXPECT_EQ(nav.depth(), 3);
    // Positions count from the root at 0, so the saved page keeps place 1 and the new one takes
    // place 2.
    EXPECT_EQ(nav.indexOf(saved), 1);
    auto* screen = qobject_cast<OrderDetailScreen*>(nav.current());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->justSaved());
    EXPECT_EQ(screen->orderId(), id);
}

// ---------------------------------------------------------------------------------------------
// Pictures of the page, for a look by eye (VP_DIALOG_SHOTS names the folder)

TEST_F(OrderPage, Pictures)
{
    kit::applyAppTheme(*qApp, false);
    signInAs("manager");
    struct Case {
        const char* name;
        OrderSpec order;
        bool justSaved;
        int width = 1000;
    };
    // Every text is long at once, and the order is used at two widths, so the narrow picture shows
    // how the same content behaves with half the space.
    const OrderSpec longTexts{.clothes = {2, 1, 1},
                              .usesPackage = true,
                              .payments = {{"cash", 500, "Bola", "deposit"}},
                              .orderType = "delivery",
                              .address = "14 Admiralty Way, Lekki Phase 1, Lagos",
                              .notes = "Customer asked for starch on the shirts and the collars pressed flat; "
                                       "call before delivery, the gate is locked after six",
                              .firstItemName = "Embroidered wedding agbada with matching cap and trousers, "
                                               "three pieces in a garment bag",
                              .firstLineNotes = "Stain on the left sleeve; handle with care, the beads come loose"};
    const std::vector<Case> cases = {
        {"order_detail_open",
         {.clothes = {2, 1}, .usesPackage = true, .payments = {{"cash", 500, "Bola", "deposit"}},
          .orderType = "pickup", .notes = "Starch the collars"},
         false},
        {"order_detail_cancelled", {.cancelled = true, .payments = {{"cash", 500}, {"cash", -500, none, "Refund: x"}}},
         false},
        {"order_detail_just_saved", {.customerHasPackage = true}, true},
        {"order_detail_long_texts", longTexts, false},
        {"order_detail_long_texts_narrow", longTexts, false, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.resize(c.width, 900);
        open(store(c.order), c.justSaved);
        // The condition never becomes true, so this simply runs events for the whole time and lets
        // late readings and layout passes finish before the picture is taken.
        pumpUntil([] { return false; }, 300);
        const auto column = page->findChild<QWidget*>("orderColumn");
        ASSERT_NE(column, nullptr);
        // The column stops growing at 720 pixels. In a page 1,000 wide that leaves 280 to share
        // between the two sides.
        EXPECT_LE(column->width(), 720);
        const int left = column->mapTo(page, QPoint(0, 0)).x();
        // What is left of the page to the right of the column. The two sides may differ by up to
        // 24 pixels, so 130 and 150 would still count as centred.
        const int right = page->width() - left - column->width();
        EXPECT_NEAR(left, right, 24) << "the column is centred";
        EXPECT_TRUE(vp::test::clippedTexts(page).empty());
        vp::test::saveShot(page, c.name);
    }
}

} // namespace
} // namespace vp::orders::ui
