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
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QApplication>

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
        return app.query<std::string>([](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348012345678");
            const auto customer = c.insertReturning(cu).id;
            auto o = db::OrdersCompanion::insert("0031", customer, sql::DateTime::fromSeconds(1'765'086'400), 3000,
                                                 3000);
            o.paid = 1000;
            const auto order = c.insertReturning(o).id;
            c.insertReturning(db::OrderItemsCompanion::insert(order, "Shirt", "Wash & iron", 2, 1500, "0031-1 to 2"));
            return order;
        });
    }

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

} // namespace
} // namespace vp::documents::ui
