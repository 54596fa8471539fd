/*
 * Checks that, once the documents' screens are registered, an order's page carries rows of invoice
 * and receipt actions and answers Ctrl+P. The fixture fills a registry before each test; a test
 * then either calls the registered factory directly or opens an order page that is handed the
 * registry. The page loads and refreshes while the event loop runs, so the tests pump events until
 * the wanted state is there before they check it.
 */
#include "documents/ui/document_screens.h"

#include "database/tables/customers.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "documents/document_settings.h"
#include "documents/ui/document_actions.h"
#include "orders/ui/order_detail_screen.h"
#include "orders/ui/routes.h"
#include "shell/country_currency.h"
#include "kit/theme.h"
#include "shell/ui/screen_registry.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/signed_in_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace vp::documents::ui {
namespace {

using test::pumpUntil;

// The documents' part registered as the program does it.
struct RegisteredDocuments : ::testing::Test {
    RegisteredDocuments()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        registerDocumentScreens(registry);
    }

    // An order of two shirts for Ada, 1,000 paid.
    std::string storeOrder()
    {
        // The customer goes in first because the order needs its id, and the order before its item
        // for the same reason. The query hands back the new order's id, which the pages are opened
        // with.
        return app.query<std::string>([](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348012345678");
            const auto customer = c.insertReturning(cu).id;
            auto o = db::OrdersCompanion::insert("0031", customer, sql::DateTime::fromSeconds(1'765'086'400), 3000,
                                                 3000);
            // Two shirts at 1500 make the 3000 of the order, so 1000 paid leaves 2000 owed.
            o.paid = 1000;
            const auto order = c.insertReturning(o).id;
            c.insertReturning(db::OrderItemsCompanion::insert(order, "Shirt", "Wash & iron", 2, 1500, "0031-1 to 2"));
            return order;
        });
    }

    // Declared first, so it is built before the constructor's body changes the currency and
    // destroyed last, after the app and the registry.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    shell::ui::ScreenRegistry registry;
};

TEST_F(RegisteredDocuments, TheOrderPageGetsTheDocumentRowsOfTheShop)
{
    const auto& made = registry.contributions<orders::ui::OrderDocumentActions>();
    ASSERT_EQ(made.size(), 1u);
    const auto& make = made.front();
    const shell::ui::ScreenContext context{app.container, {}, registry, {}};
    orders::OrderDetails details;
    details.order.number = "0031";
    for (bool receipt : {false, true}) {
        SCOPED_TRACE(receipt ? "receipt" : "invoice");
        // A new parent for each pass; it deletes the row made as its child when the pass ends.
        QWidget parent;
        auto* row = qobject_cast<DocumentActions*>(make(context, details, receipt, &parent));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->parentWidget(), &parent);
        EXPECT_EQ(row->isReceipt(), receipt);
        EXPECT_EQ(row->details(), details);
        EXPECT_EQ(row->settings(), app.container.read(documentSettingsProvider));
    }
}

TEST_F(RegisteredDocuments, AJustSavedOrderHandsOutItsInvoiceAndReceipt)
{
    kit::applyAppTheme(*qApp, false);
    const auto id = storeOrder();
    QWidget window;
    window.resize(1000, 1100);
    auto* page = new orders::ui::OrderDetailScreen({app.container, {}, registry, {}}, id, true, {}, &window);
    page->resize(window.size());
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("receiptSection") != nullptr; }));
    test::pumpEvents(100);
    // Gives null both when the section is missing and when it holds no row, so a null check with
    // ASSERT_NE comes before each use.
    auto rowIn = [&](const char* name) {
        auto* holder = page->findChild<QWidget*>(name);
        return holder ? holder->findChild<DocumentActions*>() : nullptr;
    };
    ASSERT_NE(rowIn("savedCard"), nullptr);
    EXPECT_FALSE(rowIn("savedCard")->isReceipt());
    ASSERT_NE(rowIn("invoiceSection"), nullptr);
    EXPECT_FALSE(rowIn("invoiceSection")->isReceipt());
    ASSERT_NE(rowIn("receiptSection"), nullptr);
    EXPECT_TRUE(rowIn("receiptSection")->isReceipt());
    EXPECT_TRUE(test::clippedTexts(page).empty());
    test::saveShot(page, "order_detail_just_saved_with_documents");
}

// Ctrl+P on an order's page prints what its "Print" button prints: the invoice while the order
// is open and owes money, the receipt once it is paid in full or collected. The button of that
// document names the keys in its tooltip; another page has nothing to print.
TEST_F(RegisteredDocuments, CtrlPPrintsTheOrdersInvoiceOrReceipt)
{
    test::FakePlatform fakes;
    fakes.install(app.container);
    registry.addTab({.id = "counter", .label = "Counter", .makePage = [](const shell::ui::ScreenContext&) {
                         return new QLabel("counter page");
                     }});
    const auto id = storeOrder();
    const auto user = app.addUser("Bola", "cashier", "1234");
    app.signIn(user);
    test::SignedInShell s(app.container, user, registry, 1000, 1100);
    s.press("Ctrl+P");
    EXPECT_TRUE(fakes.printing.jobs.empty()) << "no order on screen";

    auto* page = new orders::ui::OrderDetailScreen({app.container, user, registry, {}}, id, false, {});
    s.nav->push(page);
    const auto rowIn = [&](const char* name) {
        auto* holder = page->findChild<QWidget*>(name);
        return holder ? holder->findChild<DocumentActions*>() : nullptr;
    };
    // Paid 1000 of 3000 leaves money owed, so the invoice prints; paid 3000 gives the receipt. The
    // last case has nothing paid, so there the collected status alone brings the receipt.
    const struct {
        std::int64_t paid;
        const char* status;
        const char* printed;
    } cases[] = {
        {1000, "received", "-Invoice-0031"},
        {3000, "received", "-Receipt-0031"},
        {0, "collected", "-Receipt-0031"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed + std::string(" at ") + std::to_string(c.paid) + " " + c.status);
        app.query<int>([&](sql::Connection& conn) {
            // Plain SQL changes the row under the open page; markChanged then names the table, and
            // the wait below relies on the page taking in the new values.
            conn.execute("UPDATE orders SET paid = ?, status = ? WHERE id = ?", {c.paid, std::string(c.status), id});
            conn.markChanged("orders");
            return 0;
        });
        // Until the row holds this case's values, the key could still print the document of the
        // case before.
        ASSERT_TRUE(pumpUntil([&] {
            return rowIn("receiptSection") && rowIn("receiptSection")->details().order.paid == c.paid &&
                   rowIn("receiptSection")->details().order.status == c.status && rowIn("receiptSection")->isVisible();
        }));
        test::pumpEvents(50);
        const bool receipt = std::string(c.printed).find("Receipt") != std::string::npos;
        EXPECT_EQ(rowIn("receiptSection")->button(DocumentAction::print)->toolTip(), receipt ? "Print (Ctrl+P)" : "");
        // The invoice section may be absent, so its tooltip is checked only when the row is there.
        if (auto* invoice = rowIn("invoiceSection")) {
            EXPECT_EQ(invoice->button(DocumentAction::print)->toolTip(), receipt ? "" : "Print (Ctrl+P)");
        }

        fakes.printing.jobs.clear();
        s.press("Ctrl+P");
        ASSERT_TRUE(pumpUntil([&] { return !fakes.printing.jobs.empty(); }));
        // Gives a second job from the same press time to turn up before the count is checked.
        test::pumpEvents(50);
        ASSERT_EQ(fakes.printing.jobs.size(), 1u);
        EXPECT_NE(fakes.printing.jobs[0].jobName.find(c.printed), std::string::npos) << fakes.printing.jobs[0].jobName;
    }
}

} // namespace
} // namespace vp::documents::ui
