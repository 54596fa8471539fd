#include "documents/ui/document_screens.h"
#include "documents/ui/order_tag_controls.h"

#include "counter/ui/routes.h"
#include "database/tables/customers.h"
#include "database/tables/order_items.h"
#include "database/tables/orders.h"
#include "orders/ui/order_detail_screen.h"
#include "shell/country_currency.h"
#include "shell/ui/screen_registry.h"
#include "kit/snack_bar.h"
#include "kit/theme.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/pdf_reading.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <string>
#include <vector>

namespace vp::documents::ui {
namespace {

using test::pumpUntil;

// An order's page as the program makes it, for a signed-in cashier, on a shop whose tags go to
// a label printer so each tag is a page of its own.
struct OrderTagPage : ::testing::Test {
    OrderTagPage()
    {
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        // The fakes are in the container before any page is made, so the pages print to the fake
        // printer.
        fakes.install(app.container);
        registerDocumentScreens(registry);
        // "Add items" as the New order page in its add mode ends: a jacket and two ties added.
        registry.addRoute<counter::ui::NewOrder>([this](const shell::ui::ScreenContext&, const counter::ui::NewOrder& r) {
            // Only the order's id is copied out of the route, and the query's lambda holds it by
            // value.
            const std::string order = r.addTo->order.id;
            const auto ids = app.query<std::vector<std::string>>([order](sql::Connection& c) {
                return std::vector<std::string>{
                    c.insertReturning(db::OrderItemsCompanion::insert(order, "Jacket", "Dry clean", 1, 2500, "")).id,
                    c.insertReturning(db::OrderItemsCompanion::insert(order, "Tie", "Dry clean", 2, 500, "")).id};
            });
            // Hands the new item ids back to the page that opened the route; that page then shows
            // its message about the added items.
            r.added(ids);
        });
        user = app.addUser("Bola", "cashier", "1234");
        app.signIn(user);
        put("tag_style", "label");
        put("tag_size", "label50x30");
        put("win_printer_tags", "zebra");
        fakes.printing.printers = {{"zebra", "Zebra ZD421"}};
        window.resize(900, 1100);
        window.show();
    }

    // A failed ASSERT_TRUE leaves only this helper: the test is marked as failed, but its caller
    // goes on.
    void put(const std::string& key, const std::string& value) { ASSERT_TRUE(test::putSetting(app, key, value)); }

    // Order 0031: two shirts, and a suit when asked.
    std::string storeOrder(bool withSuit)
    {
        return app.query<std::string>([withSuit](sql::Connection& c) {
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348012345678");
            const auto customer = c.insertReturning(cu).id;
            // The 3000 covers the two shirts alone, with or without the suit. These tests look at
            // pieces and tags, not at the order's money.
            const auto order = c.insertReturning(db::OrdersCompanion::insert(
                                                     "0031", customer, sql::DateTime::fromSeconds(1'765'086'400), 3000, 3000))
                                   .id;
            // The code text covers a range: "0031-1 to 2" with quantity 2 stands for 0031-1 and
            // 0031-2. The suit therefore carries on at 0031-3.
            c.insertReturning(db::OrderItemsCompanion::insert(order, "Shirt", "Wash & iron", 2, 1500, "0031-1 to 2"));
            if (withSuit)
                c.insertReturning(db::OrderItemsCompanion::insert(order, "Suit", "Dry clean", 1, 4000, "0031-3"));
            return order;
        });
    }

    orders::ui::OrderDetailScreen* open(const std::string& id, bool justSaved)
    {
        // The window becomes the page's parent and deletes it at the end, unless a test has
        // deleted it before.
        auto* page = new orders::ui::OrderDetailScreen({app.container, user, registry, {}}, id, justSaved, {}, &window);
        page->resize(window.size());
        page->show();
        // The items card is the sign that the order has been loaded; before that there are no tag
        // controls to look for. EXPECT is used because ASSERT cannot return from a function that
        // gives back a value.
        EXPECT_TRUE(pumpUntil([&] { return page->findChild<QWidget*>("orderItemsCard") != nullptr; }));
        return page;
    }

    template <class W = QAbstractButton>
    static std::vector<W*> shownNamed(QWidget* page, const char* name)
    {
        std::vector<W*> out;
        // isVisibleTo(page) asks whether the widget would show if the page did, so a control
        // inside a hidden section is left out whatever the state of the window. The result keeps
        // the order of findChildren, which the index in the printing test relies on.
        for (auto* w : page->findChildren<W*>(name))
            if (w->isVisibleTo(page))
                out.push_back(w);
        return out;
    }
    static std::vector<std::string> shownTexts(QWidget* page, const char* name)
    {
        std::vector<std::string> out;
        for (auto* l : shownNamed<QLabel>(page, name))
            out.push_back(l->text().toStdString());
        return out;
    }
    // Adds up the pages of the jobs collected since the list was last cleared. It equals the
    // number of tags because the label style prints one tag to a page.
    int printedTags()
    {
        int pages = 0;
        for (const auto& job : fakes.printing.jobs)
            pages += static_cast<int>(test::pdfPageSizes(job.pdf).size());
        return pages;
    }

    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    test::FakePlatform fakes;
    shell::ui::ScreenRegistry registry;
    db::User user;
    // Declared last, so the window and the pages still in it are destroyed before the registry and
    // the app they use.
    QWidget window;
};

TEST_F(OrderTagPage, EachTagStyleShowsItsOwnControls)
{
    kit::applyAppTheme(*qApp, false);
    const struct {
        const char* style;
        bool printed;
    } cases[] = {{"receipt", true}, {"handwritten", false}, {"label", true}, {"impact", true}};
    for (bool withSuit : {true, false}) {
        // Both rounds store an order numbered 0031, so the earlier one is cleared first, its items
        // before the order they belong to.
        app.query<int>([](sql::Connection& c) {
            c.execute("DELETE FROM order_items");
            c.execute("DELETE FROM orders");
            return 0;
        });
        auto* page = open(storeOrder(withSuit), true);
        // Two shirts, plus one suit in the first round.
        const std::string pieces = withSuit ? "3" : "2";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.style) + (withSuit ? ", with the suit" : ""));
            put("tag_style", c.style);
            // The header and the saved card follow the style each on its own change.
            ASSERT_TRUE(pumpUntil([&] {
                // For a printed style both buttons must be there and the list of codes gone; for
                // the handwritten style it is the other way round. Waiting for all three avoids
                // reading a page where only one part has changed.
                return !shownNamed(page, "printTagsButton").empty() == c.printed &&
                       !shownNamed(page, "printSavedTagsButton").empty() == c.printed &&
                       shownNamed<QWidget>(page, "handwrittenCodes").empty() == c.printed;
            }));
            const auto header = shownNamed(page, "printTagsButton");
            const auto saved = shownNamed(page, "printSavedTagsButton");
            const auto lines = shownNamed(page, "printLineTagsButton");
            if (c.printed) {
                ASSERT_EQ(header.size(), 1u);
                EXPECT_EQ(header[0]->text().toStdString(), "Print " + pieces + " tags");
                ASSERT_EQ(saved.size(), 1u);
                EXPECT_EQ(saved[0]->text().toStdString(), "Print tags (" + pieces + ")");
                // Counts order lines, not pieces: the two shirts share one button, so with the
                // suit there are 2 buttons for 3 tags.
                EXPECT_EQ(lines.size(), withSuit ? 2u : 1u) << "one per clothes line";
                for (auto* b : lines)
                    EXPECT_EQ(b->toolTip(), "Print tags for this item");
                EXPECT_TRUE(shownNamed<QWidget>(page, "handwrittenCodes").empty());
            } else {
                EXPECT_TRUE(header.empty() && saved.empty() && lines.empty());
                // The range on the shirts' line is written out code by code, so "0031-1 to 2" has
                // to appear as "0031-1, 0031-2".
                const std::vector<std::string> expected =
                    withSuit ? std::vector<std::string>{"2 x Shirt: 0031-1, 0031-2", "1 x Suit: 0031-3"}
                             : std::vector<std::string>{"2 x Shirt: 0031-1, 0031-2"};
                EXPECT_EQ(shownTexts(page, "handwrittenCodeLine"), expected);
                auto* list = page->findChild<QWidget*>("handwrittenCodes");
                ASSERT_NE(list, nullptr);
                // The instruction must be the first label in the list, ahead of the lines with the
                // codes.
                EXPECT_EQ(list->findChildren<QLabel*>().front()->text().toStdString(),
                          "Write these codes on the tags (permanent marker):");
            }
            if (withSuit) {
                test::saveShot(page, std::string("order_tags_") + c.style);
                kit::applyAppTheme(*qApp, true);
                test::pumpEvents(50);
                test::saveShot(page, std::string("order_tags_") + c.style + "_dark");
                // Back to the light theme, so that the next style's first picture is not taken in
                // the dark one.
                kit::applyAppTheme(*qApp, false);
            }
        }
        // The page goes before the next round deletes the rows it shows.
        delete page;
    }
}

TEST_F(OrderTagPage, OnePieceReadsTagWithoutS)
{
    // Stores its own order because storeOrder starts at two shirts and can never give a single
    // piece.
    const std::string id = app.query<std::string>([](sql::Connection& c) {
        db::CustomersCompanion cu;
        cu.name = std::string("Ada Obi");
        cu.phone = std::string("2348012345678");
        const auto customer = c.insertReturning(cu).id;
        const auto order =
            c.insertReturning(db::OrdersCompanion::insert("0032", customer, sql::DateTime::fromSeconds(1'765'086'400), 1500, 1500)).id;
        c.insertReturning(db::OrderItemsCompanion::insert(order, "Shirt", "Wash & iron", 1, 1500, "0032-1"));
        return order;
    });
    auto* page = open(id, false);
    const auto header = shownNamed(page, "printTagsButton");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_EQ(header[0]->text(), "Print 1 tag");
    EXPECT_TRUE(shownNamed(page, "printSavedTagsButton").empty()) << "no saved card";
}

TEST_F(OrderTagPage, EachPrintButtonPrintsItsTagsOnceHoweverOftenPressed)
{
    auto* page = open(storeOrder(true), true);
    const struct {
        const char* name;
        const char* button;
        // With the suit there are two line buttons: index 0 belongs to the shirts and prints 2
        // tags, index 1 to the suit and prints 1.
        int index; // among the shown buttons of that name
        int tags;
    } cases[] = {
        {"the header's", "printTagsButton", 0, 3},
        {"the saved card's", "printSavedTagsButton", 0, 3},
        {"the shirts'", "printLineTagsButton", 0, 2},
        {"the suit's", "printLineTagsButton", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.printing.jobs.clear();
        // Looked up again for each case, so no pointer is kept while events run and the page may
        // rebuild its controls.
        auto buttons = shownNamed(page, c.button);
        ASSERT_GT(buttons.size(), static_cast<std::size_t>(c.index));
        buttons[c.index]->click();
        // Comes before any events are pumped, while the first press is still being dealt with, and
        // must not start a second job.
        buttons[c.index]->click(); // a double click
        ASSERT_TRUE(pumpUntil([&] { return fakes.printing.jobs.size() == 1; }));
        // The wait above ends at the first job; this pause gives a second one time to show up
        // before the count is checked again.
        test::pumpEvents(200);
        ASSERT_EQ(fakes.printing.jobs.size(), 1u) << "one set per press while it runs";
        EXPECT_EQ(fakes.printing.jobs[0].jobName, "Tags-0031");
        EXPECT_EQ(fakes.printing.jobs[0].printerId, "zebra");
        EXPECT_EQ(printedTags(), c.tags);
    }
}

TEST_F(OrderTagPage, AddedItemsOfferToPrintTheirTagsUnlessHandwritten)
{
    for (const char* style : {"label", "handwritten"}) {
        SCOPED_TRACE(style);
        app.query<int>([](sql::Connection& c) {
            c.execute("DELETE FROM order_items");
            c.execute("DELETE FROM orders");
            return 0;
        });
        // Written before the page opens, so the page starts out in this style.
        put("tag_style", style);
        fakes.printing.jobs.clear();
        auto* page = open(storeOrder(false), false);
        auto* host = kit::SnackBarHost::of(page);
        // Clears away any message already there, so that isShowing below can only mean the one
        // about the added items.
        host->dismissCurrent();
        auto* add = page->findChild<QPushButton*>("addItemsButton");
        ASSERT_NE(add, nullptr);
        add->click();
        ASSERT_TRUE(pumpUntil([&] { return host->isShowing(); }));
        // Counts lines, not pieces: one jacket and two ties are 2 items here but 3 tags below.
        EXPECT_EQ(host->currentText(), "Added 2 items. The total has been updated.");
        if (std::string(style) == "handwritten") {
            EXPECT_TRUE(host->currentActionText().isEmpty());
        } else {
            EXPECT_EQ(host->currentActionText(), "Print their tags");
            test::pumpEvents(50);
            test::saveShot(&window, "order_added_items_snack_bar");
            host->triggerAction();
            ASSERT_TRUE(pumpUntil([&] { return fakes.printing.jobs.size() == 1; }));
            EXPECT_EQ(printedTags(), 3) << "the jacket and the two ties";
            const QString text = test::pdfText(fakes.printing.jobs[0].pdf);
            // Two shirts, one jacket and two ties make 5 pieces. The shirts are 1 and 2, so the
            // added pieces are numbered 3 to 5 of 5, and 1/5 would mean a shirt's tag was printed
            // again.
            for (const char* piece : {"3/5", "4/5", "5/5"})
                EXPECT_TRUE(text.contains(piece)) << piece;
            EXPECT_FALSE(text.contains("1/5"));
        }
        host->dismissCurrent();
        delete page;
    }
}

} // namespace
} // namespace vp::documents::ui
