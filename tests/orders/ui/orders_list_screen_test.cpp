/*
 * Checks the text worked out for one order's tile, then the whole orders list screen with its
 * chips, search field and buttons. The screen tests write customers and orders to the fixture's
 * database, open a page on a navigator, and then read the list's model or click its widgets.
 * Results can reach the widgets after the click or keystroke that asked for them, so the tests
 * pump the event loop until the expected state appears. The lookup helpers work on the page that
 * screen points to, so a page must be open before they are used.
 */
#include "orders/ui/orders_list_screen.h"

#include "database/tables/all_tables.h"
#include "orders/order_search.h"
#include "orders/ui/order_list_tile.h"
#include "counter/ui/routes.h"
#include "orders/ui/routes.h"
#include "shell/ui/shell_screens.h"
#include "orders/ui/order_screens.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using namespace vp::orders;
using namespace vp::orders::ui;
using test::pumpEvents;
using test::pumpUntil;
using Texts = std::vector<std::string>;

constexpr std::nullopt_t none = std::nullopt;
constexpr std::int64_t kHour = 3600;

// Times are in whole seconds here, whereas orderListTile() takes milliseconds, hence the factors
// of 1000 further down.
sql::DateTime at(std::int64_t seconds) { return sql::DateTime::fromSeconds(seconds); }

// ---------------------------------------------------------------------------------------------
// The tile of one order

OrderWithCustomer rowOf(const std::string& status, std::int64_t total, std::int64_t paid, std::int64_t dueAt)
{
    OrderWithCustomer row;
    row.order.id = "o1";
    row.order.number = "0042";
    row.order.status = status;
    row.order.total = total;
    row.order.paid = paid;
    row.order.dueAt = at(dueAt);
    row.customer.name = "Ada Obi";
    return row;
}

// The cases are rendered against one fixed moment, with due times an hour either side of it. What
// is owed is total minus paid: 5000 - 2000 gives "Owes ₦3,000", and 5000 - 5000 leaves the part
// out.
TEST(OrderListTileTest, ShowsDueOrCollectedWhatIsOwedWhoTookItAndTheStage)
{
    shell::setCurrentCurrency(shell::findCurrency(std::string("NGN")));
    const std::int64_t now = 1'765'000'000;
    const shell::Workflow workflow = shell::defaultWorkflow();
    const std::map<std::string, std::string> names = {{"u1", "Kemi"}};
    const std::string due = "Due " + shell::formatDateTime(at(now + kHour));
    const std::string pastDue = "Due " + shell::formatDateTime(at(now - kHour));
    const std::string collected = "Collected " + shell::formatDateTime(at(now - 2 * kHour));

    struct Case {
        const char* name;
        std::string status;
        std::int64_t total;
        std::int64_t paid;
        std::int64_t dueAt;
        bool collectedAtSet;
        std::optional<std::string> createdBy;
        std::string subtitle;
        bool overdue;
        std::string stage;
    };
    // Being overdue depends on the stage as well as the time: an hour past due counts for
    // received, but not for ready, collected or cancelled. The collection time is likewise ignored
    // once an order has moved back to ready. A status the workflow doesn't know, such as ironing,
    // still gets a tile, with the stage "In progress".
    const std::vector<Case> cases = {
        {"received, owing, by a known user", "received", 5000, 2000, now + kHour, false, "u1",
         due + " · Owes ₦3,000 · by Kemi", false, "Received"},
        {"paid in full shows no Owes", "washing", 5000, 5000, now + kHour, false, none, due, false, "Washing"},
        {"an unknown user is left out", "received", 5000, 5000, now + kHour, false, "gone", due, false, "Received"},
        {"in progress past its due time is overdue", "received", 100, 0, now - kHour, false, none,
         pastDue + " · Owes ₦100", true, "Received"},
        {"ready past its due time is not overdue", "ready", 100, 100, now - kHour, false, none, pastDue, false,
         "Ready"},
        {"collected shows its collection time", "collected", 5000, 4000, now - kHour, true, none,
         collected + " · Owes ₦1,000", false, "Collected"},
        {"moved back from collected shows Due again", "ready", 5000, 5000, now + kHour, true, none, due, false,
         "Ready"},
        {"a cancelled order owes nothing", "cancelled", 5000, 0, now - kHour, false, "u1", pastDue + " · by Kemi",
         false, "Cancelled"},
        {"a stage no longer in the workflow", "ironing", 0, 0, now + kHour, false, none, due, false, "In progress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = rowOf(c.status, c.total, c.paid, c.dueAt);
        row.order.createdBy = c.createdBy;
        if (c.collectedAtSet)
            row.order.collectedAt = at(now - 2 * kHour);
        const OrderListTile tile = orderListTile(row, workflow, names, now * 1000);
        EXPECT_EQ(tile.title, "#0042  Ada Obi");
        EXPECT_EQ(tile.subtitle, c.subtitle);
        EXPECT_EQ(tile.overdue, c.overdue);
        EXPECT_EQ(tile.stage, c.stage);
        EXPECT_FALSE(tile.express);
    }
    auto express = rowOf("received", 0, 0, now);
    express.order.express = true;
    EXPECT_TRUE(orderListTile(express, workflow, names, now * 1000).express);
}

// ---------------------------------------------------------------------------------------------
// The screen

struct OrderSpec {
    // The customer is a name from the list stored along with the order, and receivedHoursAgo sets
    // the order's place in the list, which runs from the newest down.
    std::string number;
    std::string customer;
    std::string status;
    std::int64_t receivedHoursAgo;
    std::int64_t total = 0;
    bool express = false;
};

// Holds a signed-in cashier, a navigator and a registry whose sole route is the recorded New order
// page until a test registers more. The lookups search the current page by object name and return
// null for a widget that isn't there.
class OrdersListScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        shell::setCurrentCurrency(shell::findCurrency(std::string("NGN")));
        // The counter's New order page, recorded.
        screens.addRoute<counter::ui::NewOrder>([this](const shell::ui::ScreenContext& c, const counter::ui::NewOrder& r) {
            EXPECT_FALSE(r.addTo.has_value());
            newOrders.push_back(r.customer ? c.user.name + " for " + r.customer->name : c.user.name + " for nobody");
        });
        cashier = app.addUser("Kemi", "cashier", "1357");
        app.signIn(cashier);
        nav = std::make_unique<kit::Navigator>();
        nav->resize(900, 700);
        // A plain page at the bottom keeps the navigator from running empty when a test pops the
        // screen above it.
        nav->push(new QWidget);
    }
    void TearDown() override
    {
        // The navigator goes before the theme is put back to light. The theme belongs to the whole
        // application, and the test of both themes ends in dark, which would otherwise carry over
        // to later tests.
        nav.reset();
        kit::applyAppTheme(*qApp, false);
    }

    // Writes the customers first, because an order needs the id its customer got on insert.
    // Returns the stored customers by name, so names must be unique; an order naming a customer
    // not in the list makes rows.at() throw.
    std::map<std::string, db::Customer> store(const std::vector<std::pair<std::string, std::string>>& customers,
                                              const std::vector<OrderSpec>& orders)
    {
        const std::int64_t now = app.clock.nowMs() / 1000;
        const std::string by = cashier.id;
        return app.query<std::map<std::string, db::Customer>>([=](sql::Connection& c) {
            std::map<std::string, db::Customer> rows;
            for (const auto& [name, phone] : customers) {
                db::CustomersCompanion set;
                set.name = name;
                set.phone = phone;
                rows[name] = c.insertReturning(set);
            }
            for (const auto& o : orders) {
                auto set = db::OrdersCompanion::insert(o.number, rows.at(o.customer).id, at(now + 24 * kHour), o.total,
                                                       o.total);
                set.status = o.status;
                set.receivedAt = at(now - o.receivedHoursAgo * kHour);
                set.express = o.express;
                set.createdBy = by;
                c.insert(set);
            }
            return rows;
        });
    }

    // Makes the page and points the helpers at it. With push the window is shown as well, which
    // numbers() and showsEmpty() need, as they look at visibility. The short pump doesn't promise
    // loaded data, so tests still wait with pumpUntil().
    OrdersListScreen* open(OrdersListStart start = {}, bool push = true)
    {
        screen = new OrdersListScreen(context(), std::move(start));
        if (push) {
            nav->push(screen);
            nav->show();
        }
        pumpEvents(10);
        return screen;
    }
    // Built anew on each call, so a test that changes registry before open() gets a page that uses
    // the new one.
    shell::ui::ScreenContext context() { return {app.container, cashier, *registry, {}}; }

    QLineEdit* search() { return screen->findChild<QLineEdit*>("orderSearch"); }
    // A chip is named after its status, such as chip_ready, with chip_all for no filter. The
    // Cancelled chip is missing rather than hidden when nothing is cancelled, so the result can be
    // null.
    QPushButton* chip(const std::string& status) { return screen->findChild<QPushButton*>(QString::fromStdString("chip_" + status)); }
    QToolButton* remind() { return screen->findChild<QToolButton*>("remindButton"); }
    QLabel* emptyText() { return screen->findChild<QLabel*>("ordersEmptyText"); }
    bool showsEmpty() { return emptyText() && emptyText()->isVisible(); }
    // The order numbers from top to bottom. A hidden list gives an empty result even if its model
    // has rows, so an empty result can't tell "nothing found" from "not shown"; showsEmpty() is
    // there for that.
    Texts numbers()
    {
        Texts out;
        if (!screen->list()->isVisible())
            return out;
        for (int r = 0; r < screen->list()->orderModel()->rowCount(); ++r)
            out.push_back(screen->list()->orderModel()->rowAt(r)->order.number);
        return out;
    }
    Texts chipLabels()
    {
        Texts out;
        for (auto* b : screen->findChild<QWidget*>("statusChipStrip")->findChildren<QPushButton*>())
            if (b->isVisibleTo(screen))
                out.push_back(b->text().toStdString());
        return out;
    }
    // Enters the text key by key, so the field passes through each prefix, as with a person
    // typing. It is cleared first, so cases don't append to each other.
    void type(const QString& text)
    {
        search()->clear();
        QTest::keyClicks(search(), text);
    }

    // Members are destroyed in reverse order, so this guard, declared first, outlives the app, the
    // registry and the navigator, and it exists before SetUp() changes the currency and country.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    shell::ui::ScreenRegistry screens;
    // The registry the pages are opened with.
    const shell::ui::ScreenRegistry* registry = &screens;
    db::User cashier;
    std::unique_ptr<kit::Navigator> nav;
    // Not owned here. After nav->pop() it must not be used until open() or a test sets it again.
    OrdersListScreen* screen = nullptr;
    Texts newOrders;
};

// Ready 2, Received 1, Washing 1, Collected 1, Cancelled as asked.
const std::vector<std::pair<std::string, std::string>> kCustomers = {
    {"Ada Obi", "2348031234567"}, {"Bola Ade", "2348059998888"}, {"Chidi Eze", "447700900123"}};

// The hours 1, 2, 3, 7 and 9 make the newest-first order 0042, 10042, 00421, 1234, 0008. The
// digits 0042 occur in three numbers, so one search can match several. Cancelled orders start at
// 9000, received 4 hours ago, so they would fall in the middle if All let them in.
std::vector<OrderSpec> shopOrders(int cancelled)
{
    std::vector<OrderSpec> orders = {
        {"0042", "Ada Obi", "received", 1, 5000},   {"10042", "Bola Ade", "ready", 2, 3000},
        {"00421", "Chidi Eze", "washing", 3, 0},    {"0008", "Bola Ade", "collected", 9, 0},
        {"1234", "Chidi Eze", "ready", 7, 0, true},
    };
    for (int i = 0; i < cancelled; ++i)
        orders.push_back({"900" + std::to_string(i), "Ada Obi", "cancelled", 4 + i, 7000});
    return orders;
}

TEST_F(OrdersListScreenTest, ChipsCountEveryStageAndCancelledOnlyAboveZero)
{
    struct Case {
        int cancelled;
        Texts chips;
    };
    const std::vector<Case> cases = {
        {0, {"All", "Received (1)", "Washing (1)", "Ready (2)", "Collected (1)"}},
        {2, {"All", "Received (1)", "Washing (1)", "Ready (2)", "Collected (1)", "Cancelled (2)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelled);
        // Both cases share one database, so it is emptied in between. Orders refer to customers
        // and are deleted first.
        app.query<int>([](sql::Connection& c) {
            c.execute("DELETE FROM orders");
            c.execute("DELETE FROM customers");
            return 0;
        });
        store(kCustomers, shopOrders(c.cancelled));
        open();
        ASSERT_TRUE(pumpUntil([&] { return chipLabels() == c.chips; })) << testing::PrintToString(chipLabels());
        EXPECT_TRUE(chip("all")->isChecked());
        // All lists every order but the cancelled ones, the newest first.
        ASSERT_TRUE(pumpUntil([&] { return numbers().size() == 5; }));
        EXPECT_EQ(numbers(), (Texts{"0042", "10042", "00421", "1234", "0008"}));
        EXPECT_EQ(chip("cancelled") != nullptr, c.cancelled > 0);
        nav->pop();
        pumpEvents(5);
    }
}

TEST_F(OrdersListScreenTest, AChipListsItsStageAndTheCancelledOnesOnlyUnderTheirChip)
{
    store(kCustomers, shopOrders(1));
    open();
    // The Cancelled chip appears once the counts have loaded; without this wait chip() could
    // return null for the click.
    ASSERT_TRUE(pumpUntil([&] { return chip("cancelled") != nullptr; }));
    struct Case {
        std::string chip;
        Texts shown;
    };
    const std::vector<Case> cases = {
        {"ready", {"10042", "1234"}},
        {"cancelled", {"9000"}},
        {"collected", {"0008"}},
        {"all", {"0042", "10042", "00421", "1234", "0008"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chip);
        QTest::mouseClick(chip(c.chip), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return numbers() == c.shown; })) << testing::PrintToString(numbers());
        EXPECT_TRUE(chip(c.chip)->isChecked());
        EXPECT_EQ(screen->statusFilter(), c.chip == "all" ? none : std::optional<std::string>(c.chip));
    }
}

// The page starts on Ready, yet the results include received and washing orders, which shows that
// a search looks past the chip. Cancelled orders are the exception: 9000 exists but isn't found.
TEST_F(OrdersListScreenTest, TheSearchFindsByNumberTagNameAndPhoneWhateverTheChip)
{
    store(kCustomers, shopOrders(1));
    open({.initialStatus = std::string("ready")});
    ASSERT_TRUE(pumpUntil([&] { return numbers() == Texts{"10042", "1234"}; }));
    EXPECT_EQ(search()->placeholderText(), "Order no., tag, name or phone (or scan a tag)");
    EXPECT_TRUE(screen->findChild<QScrollArea*>("statusChips")->isVisible());
    EXPECT_FALSE(screen->findChild<QAction*>("clearSearch")->isVisible());

    struct Case {
        QString typed;
        Texts found;
    };
    // 0042 matches the three numbers containing it, while a tag such as 0042-3 or VP:0042-1 names
    // one order, so 10042 and 00421 drop out. The first customer's phone contains both 1234 and
    // 12345, but the shorter text finds just order 1234.
    const std::vector<Case> cases = {
        {"0042", {"0042", "10042", "00421"}},
        {"0042-3", {"0042"}},
        {"VP:0042-1", {"0042"}},
        {"chidi", {"00421", "1234"}},
        {"1234", {"1234"}},           // four digits: numbers only
        {"12345", {"0042"}},          // five: Ada's phone too
        {"0803 123 4567", {"0042"}},  // as formatPhone shows it
        {"9000", {}},                 // cancelled: only under its chip
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.typed);
        // No result is awaited through the empty text, because numbers() is also empty whenever
        // the list is hidden.
        if (c.found.empty())
            ASSERT_TRUE(pumpUntil([&] { return showsEmpty(); }));
        else
            ASSERT_TRUE(pumpUntil([&] { return numbers() == c.found; })) << testing::PrintToString(numbers());
        // Searching hides the chips but keeps their selection.
        EXPECT_FALSE(screen->findChild<QScrollArea*>("statusChips")->isVisible());
        EXPECT_TRUE(screen->findChild<QAction*>("clearSearch")->isVisible());
        EXPECT_EQ(screen->statusFilter(), std::optional<std::string>("ready"));
    }
    EXPECT_EQ(emptyText()->text(), "No matching orders");

    screen->findChild<QAction*>("clearSearch")->trigger();
    EXPECT_TRUE(search()->text().isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return numbers() == Texts{"10042", "1234"}; }));
    EXPECT_TRUE(chip("ready")->isChecked());
    // Only the list on screen keeps a query; the keystrokes before it let theirs go.
    EXPECT_FALSE(app.container.exists(&orderSearchProvider({"0803 123 456", none})));
    // The text checked above was a prefix typed on the way to the full phone number; this pair, no
    // search and ready, is what the page shows now.
    EXPECT_TRUE(app.container.exists(&orderSearchProvider({"", std::string("ready")})));
}

TEST_F(OrdersListScreenTest, EmptyTextsSayWhetherASearchOrAStageIsEmpty)
{
    open();
    ASSERT_TRUE(pumpUntil([&] { return showsEmpty(); }));
    EXPECT_EQ(emptyText()->text(), "No orders here");
    EXPECT_EQ(chipLabels(), (Texts{"All", "Received (0)", "Washing (0)", "Ready (0)", "Collected (0)"}));
    type("zzz");
    // The empty text is already visible from before, so the wait is for its wording; showsEmpty()
    // alone would pass too early.
    ASSERT_TRUE(pumpUntil([&] { return emptyText()->text() == "No matching orders"; }));
    EXPECT_TRUE(showsEmpty());
}

// The button needs both a callback to run and Ready as the selected chip. Searching hides the
// chips but keeps the selection, so the button stays; picking Received takes it away.
TEST_F(OrdersListScreenTest, TheRemindButtonShowsOnTheReadyChipEvenWhileSearching)
{
    store(kCustomers, shopOrders(0));
    open();
    int reminded = 0;
    ASSERT_TRUE(pumpUntil([&] { return chip("ready") != nullptr; }));
    QTest::mouseClick(chip("ready"), Qt::LeftButton);
    EXPECT_FALSE(remind()->isVisible()) << "nothing to open yet, so nothing is offered";
    screen->setRemindCustomers([&] { ++reminded; });
    EXPECT_TRUE(remind()->isVisible());
    EXPECT_EQ(remind()->toolTip(), "Remind customers to collect");
    type("ada");
    pumpEvents(5);
    EXPECT_TRUE(remind()->isVisible());
    QTest::mouseClick(remind(), Qt::LeftButton);
    EXPECT_EQ(reminded, 1);
    search()->clear();
    // The chips are hidden during a search, so the click has to wait until clearing the field has
    // shown them again.
    ASSERT_TRUE(pumpUntil([&] { return chip("received") && chip("received")->isVisible(); }));
    QTest::mouseClick(chip("received"), Qt::LeftButton);
    EXPECT_FALSE(remind()->isVisible());
}

TEST_F(OrdersListScreenTest, NewOrderStartsAnOrderForTheScreensCustomer)
{
    const auto customers = store(kCustomers, shopOrders(0));
    struct Case {
        std::optional<db::Customer> customer;
        QString label;
        std::string started;
    };
    // The label takes the first word of the name without the spaces around it, while the route
    // gets the name unchanged. That is why the recorded text has three spaces after "for".
    db::Customer spaced = customers.at("Chidi Eze");
    spaced.name = "  Chidi   Eze";
    const std::vector<Case> cases = {
        {none, "New order", "Kemi for nobody"},
        {customers.at("Ada Obi"), "New order for Ada", "Kemi for Ada Obi"},
        {spaced, "New order for Chidi", "Kemi for   Chidi   Eze"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        newOrders.clear();
        open({.customer = c.customer, .pushed = true});
        auto* button = screen->findChild<QAbstractButton*>("newOrderButton");
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), c.label);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(newOrders, Texts{c.started});
        nav->pop();
        pumpEvents(5);
    }
    // An empty registry offers no New order route. It has to be in place before open(), because
    // context() reads the pointer at that time.
    const shell::ui::ScreenRegistry withoutCounter;
    registry = &withoutCounter;
    open();
    EXPECT_FALSE(screen->findChild<QAbstractButton*>("newOrderButton")->isVisible())
        << "without the counter there is nothing to start";
}

TEST_F(OrdersListScreenTest, ACancelledTileOwesNothingAndATileOpensItsOrder)
{
    store(kCustomers, shopOrders(1));
    open({.initialStatus = std::string("cancelled")});
    ASSERT_TRUE(pumpUntil([&] { return numbers() == Texts{"9000"}; }));
    const QString subtitle = screen->list()->orderModel()->index(0).data(kOrderSubtitleRole).toString();
    EXPECT_FALSE(subtitle.contains("Owes")) << subtitle.toStdString();
    EXPECT_TRUE(subtitle.endsWith(" · by Kemi")) << subtitle.toStdString();
    EXPECT_EQ(screen->list()->orderModel()->index(0).data(kOrderStageRole).toString(), "Cancelled");

    QTest::mouseClick(chip("all"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return numbers().size() == 5; }));
    EXPECT_TRUE(screen->list()->orderModel()->index(0).data(kOrderSubtitleRole).toString().contains("Owes ₦5,000"));
    const int depth = nav->depth();
    // Row 1 is 10042, right after the newer 0042, and the title below is checked against it. An
    // item view takes its mouse events on the viewport, so the click goes there and not to the
    // list.
    const QRect second = screen->list()->visualRect(screen->list()->orderModel()->index(1));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(nav->depth(), depth + 1);
    EXPECT_EQ(nav->current()->objectName(), "orderDetailScreen");
    EXPECT_TRUE(pumpUntil([&] { return nav->current()->findChild<QLabel*>("pageTitle")->text() == "Order #10042"; }));
}

TEST_F(OrdersListScreenTest, TheSearchFieldHasTheFocusAndTheWheelScrollsTheList)
{
    std::vector<OrderSpec> many;
    // Forty rows overflow the 700 pixel window, which the check of the bar's maximum confirms
    // before the wheel is tried.
    for (int i = 0; i < 40; ++i)
        many.push_back({std::to_string(5000 + i), "Ada Obi", "received", i + 1});
    store(kCustomers, many);
    open();
    // A widget has the focus only in the active window, so hasFocus() could be false without this.
    nav->activateWindow();
    ASSERT_TRUE(pumpUntil([&] { return numbers().size() == 40; }));
    EXPECT_TRUE(search()->hasFocus());
    auto* bar = screen->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
    const QPoint inside = screen->list()->viewport()->rect().center();
    // One notch of a common wheel is 120, and a negative vertical value scrolls down. The position
    // is given both in the viewport and on the screen.
    QWheelEvent wheel(inside, screen->list()->viewport()->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(screen->list()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
    EXPECT_TRUE(search()->hasFocus()) << "scrolling leaves the cursor where it was";
}

// The same page is reached in two ways: as a tab it has an empty search and no back button, as a
// route it starts with a customer, a search and a back button.
TEST_F(OrdersListScreenTest, TheOrdersTabAndACustomersOrdersComeFromTheRegistry)
{
    const auto customers = store(kCustomers, shopOrders(1));
    shell::ui::registerShellScreens(screens);
    registerOrderScreens(screens);
    std::unique_ptr<QWidget> tab(screens.tabsFor(cashier).front().makePage(context()));
    auto* list = qobject_cast<OrdersListScreen*>(tab.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->findChild<QLineEdit*>("orderSearch")->text(), "");
    EXPECT_EQ(list->findChild<QWidget*>("backButton"), nullptr);

    // The route a Customers tab's row button opens: the customer's orders on a page of their own,
    // found by the phone as the list shows it.
    ASSERT_TRUE(screens.offers<OrdersList>());
    screens.open(context(), OrdersList{.customer = customers.at("Bola Ade"), .search = "0805 999 8888"});
    // Pointing screen at the page the registry made lets the helpers work on it, though open()
    // wasn't used.
    screen = qobject_cast<OrdersListScreen*>(nav->current());
    ASSERT_NE(screen, nullptr);
    nav->show();
    EXPECT_EQ(search()->text(), QString::fromStdString(shell::formatPhone("2348059998888")));
    EXPECT_EQ(search()->text(), "0805 999 8888");
    EXPECT_NE(screen->findChild<QWidget*>("backButton"), nullptr);
    EXPECT_EQ(screen->findChild<QAbstractButton*>("newOrderButton")->text(), "New order for Bola");
    ASSERT_TRUE(pumpUntil([&] { return numbers() == Texts{"10042", "0008"}; })) << testing::PrintToString(numbers());
}

TEST_F(OrdersListScreenTest, TheListIsDrawnWholeWithLongNamesCutInBothThemes)
{
    std::vector<std::pair<std::string, std::string>> customers = kCustomers;
    customers.emplace_back("Chinedu Okonkwo-Nwachukwu of the Very Long Family Name Street Traders Association",
                           "2348011112222");
    auto orders = shopOrders(1);
    // Received 0 hours ago, this order is newer than the rest and lands in row 0, where the checks
    // below look for it.
    orders.push_back({"0077", customers.back().first, "received", 0, 125000, true});
    store(customers, orders);
    // The long name's order is overdue: its due time is an hour before the clock.
    app.query<int>([now = app.clock.nowMs() / 1000](sql::Connection& c) {
        c.write("UPDATE orders SET due_at = ? WHERE number = '0077'", {now - kHour}, {"orders"});
        return 0;
    });
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        kit::applyAppTheme(*qApp, dark);
        screen = nullptr;
        open({}, true);
        ASSERT_TRUE(pumpUntil([&] { return numbers().size() == 6; }));
        pumpEvents(20);
        EXPECT_EQ(test::clippedTexts(screen), Texts{});
        const QModelIndex longRow = screen->list()->orderModel()->index(0);
        EXPECT_TRUE(longRow.data(kOrderOverdueRole).toBool());
        const auto drawn = screen->list()->tileDelegate()->layout(screen->list()->visualRect(longRow), longRow);
        // 0x2026 is the ellipsis, the sign that the title was shortened. The title must also end
        // before the express badge begins, and the stage chip must stay inside the viewport.
        EXPECT_TRUE(drawn.titleText.endsWith(QChar(0x2026))) << drawn.titleText.toStdString();
        EXPECT_FALSE(drawn.express.isEmpty());
        EXPECT_LE(drawn.title.right(), drawn.express.left());
        EXPECT_LE(drawn.stageChip.right(), screen->list()->viewport()->width());
        test::saveShot(screen, dark ? "orders-list-dark" : "orders-list-light");
        // Sets up the second picture: Ready chosen, a remind callback in place and a search
        // running. The search finds 0042, 10042 and 00421, hence three.
        QTest::mouseClick(chip("ready"), Qt::LeftButton);
        screen->setRemindCustomers([] {});
        type("0042");
        ASSERT_TRUE(pumpUntil([&] { return numbers().size() == 3; }));
        pumpEvents(20);
        EXPECT_EQ(search()->text(), "0042");
        pumpEvents(100);
        test::saveShot(screen, dark ? "orders-search-dark" : "orders-search-light");
        nav->pop();
        pumpEvents(5);
    }
}

} // namespace
