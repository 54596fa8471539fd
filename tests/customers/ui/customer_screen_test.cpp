/*
 * Checks the customer page through its widgets, against a real query layer and with its outward
 * effects faked. Each test stores a customer, opens the page by the returned id, waits until the
 * card or the not-found notice exists, then reads labels by object name or clicks buttons. Clicks
 * end in recorders, a fake link opener or the edit dialog, which the tests inspect afterwards. The
 * fixture holds one page at a time, and its lookup helpers read whichever page was opened last, so
 * a page must be open before they are used.
 */
#include "customers/ui/customer_screen.h"

#include "counter/ui/routes.h"
#include "customers/ui/customer_dialog.h"
#include "customers/ui/customer_info_row.h"
#include "customers/ui/routes.h"
#include "kit/avatar.h"
#include "kit/clamped_text.h"
#include "orders/ui/routes.h"
#include "platform/platform_services.h"
#include "shell/country_currency.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/fake_url_opener.h"
#include "support/keep_currency_and_country.h"
#include "support/screen_routes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vp;
using customers::ui::CustomerInfoRow;
using customers::ui::CustomerScreen;
using vp::test::pumpEvents;
using vp::test::pumpUntil;

// Fields left out of a designated initializer keep these defaults, so a case names only what it
// changes. The optional ones stay unset, which is distinct from an empty string; the first test
// covers both.
struct CustomerData {
    std::string name = "Ada Obi";
    std::string phone = "2348031234567";
    std::optional<std::string> email, address, preferences, notes;
};

class CustomerPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected phone texts are in Nigerian national form: the stored 2348031234567 loses
        // its 234, gains a leading 0 and reads 0803 123 4567.
        shell::setCurrentCountry(shell::findCountry(std::string("NG")));
        // The deleter does nothing because the fixture owns urls as a plain member; a normal
        // shared_ptr deleter would try to free memory that was never allocated on its own.
        app.container.overrideWithValue(urlOpenerProvider, std::shared_ptr<UrlOpener>(&urls, [](UrlOpener*) {}));
        window.resize(800, 700);
        window.show();
    }

    // Inserts the row and returns the id that comes back from the insert, since no id is set here.
    // That id is what open() takes.
    std::string store(const CustomerData& data)
    {
        return app.query<std::string>([data](sql::Connection& c) {
            db::CustomersCompanion row;
            row.name = data.name;
            row.phone = data.phone;
            row.email = data.email;
            row.address = data.address;
            row.preferences = data.preferences;
            row.notes = data.notes;
            return c.insertReturning(row).id;
        });
    }

    // Replaces the current page with a new one for the id. Without a registry argument it uses the
    // fixture's screens, where the recorded routes are registered. Pointers into the previous page
    // dangle after this call.
    CustomerScreen* open(const std::string& id, const shell::ui::ScreenRegistry* registry = nullptr)
    {
        delete page;
        page = new CustomerScreen(test::screenContext(app.container, {}, registry ? *registry : screens), id, &window);
        // The window has no layout, so the page must be given its size by hand. It also needs its
        // own show(), because a child added to an already visible parent stays hidden.
        page->resize(window.size());
        page->show();
        // Content arrives only as events are processed, so this waits for either outcome. EXPECT
        // is used because ASSERT cannot return from a function with a return value.
        EXPECT_TRUE(pumpUntil([&] {
            return page->findChild<QWidget*>("customerCard") || page->findChild<QWidget*>("customerNotFound");
        }));
        pumpEvents(10);
        return page;
    }

    // Returns the first match that is not hidden within the page, or null. Widgets that exist but
    // are hidden are skipped, so null does not prove that the widget was never created.
    template <class T = QWidget>
    T* shown(const char* name)
    {
        for (auto* w : page->findChildren<T*>(name))
            if (w->isVisibleTo(page))
                return w;
        return nullptr;
    }
    std::string text(const char* name)
    {
        auto* label = shown<QLabel>(name);
        // The marker keeps a missing or hidden label apart from one that is shown with empty text.
        return label ? label->text().toStdString() : "<none>";
    }
    // Collects the visible rows as a list, so comparing it with the expected one catches extra,
    // missing and reordered rows alike.
    std::vector<std::string> infoRows()
    {
        std::vector<std::string> out;
        for (auto* row : page->findChildren<CustomerInfoRow*>())
            if (row->isVisibleTo(page))
                out.push_back(row->textWidget()->text().toStdString());
        return out;
    }

    // Declared first and therefore destroyed last, after everything that may still use the country
    // set in SetUp.
    test::KeepCurrencyAndCountry keep;
    test::AppFixture app;
    test::FakeUrlOpener urls;
    shell::ui::ScreenRegistry screens;
    // The recorders take screens in their constructors, so screens has to be declared above them.
    test::RecordedRoute<counter::ui::NewOrder> newOrders{screens};
    test::RecordedRoute<orders::ui::OrdersList> orderLists{screens};
    test::RecordedRoute<customers::ui::StatementPage> statements{screens};
    // Destroyed before the registry, the link opener and the app, and it takes the page with it as
    // its child, so the page never outlives what it was built on.
    QWidget window;
    CustomerScreen* page = nullptr;
};

TEST_F(CustomerPageTest, ShowsWhoTheCustomerIsAndOnlyWhatIsKeptOnFile)
{
    struct Case {
        const char* what;
        CustomerData customer;
        std::string contact;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"name and phone only", {}, "0803 123 4567", {}},
        {"empty texts count as none",
         {.email = "", .address = "", .preferences = "", .notes = ""},
         "0803 123 4567",
         {}},
        {"notes but no address", {.notes = "Calls before coming"}, "0803 123 4567", {"Notes for staff: Calls before coming"}},
        {"everything",
         {.email = "ada@example.com",
          .address = "12 Allen Avenue, Ikeja",
          .preferences = "No starch",
          .notes = "Prefers pickup after 5"},
         "0803 123 4567 · ada@example.com",
         {"Address: 12 Allen Avenue, Ikeja", "Preferences: No starch", "Notes for staff: Prefers pickup after 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases leave their customers in the database with the same name and phone; only
        // the id picks the right one.
        open(store(c.customer));
        EXPECT_EQ(text("pageTitle"), "Ada Obi");
        EXPECT_NE(shown<QToolButton>("editCustomerButton"), nullptr);
        EXPECT_EQ(text("customerName"), "Ada Obi");
        EXPECT_EQ(text("customerContact"), c.contact);
        EXPECT_EQ(infoRows(), c.rows);
        EXPECT_EQ(page->findChild<kit::InitialAvatar*>("customerBadge")->initial(), "A");
    }
}

TEST_F(CustomerPageTest, AnUnknownIdShowsCustomerNotFoundWithoutEditOrButtons)
{
    // With a customer on file, the not-found result has to come from the id and not from an empty
    // table.
    store({});
    open("no-such-customer");
    EXPECT_EQ(text("pageTitle"), "Customer");
    EXPECT_EQ(text("customerNotFoundText"), "Customer not found");
    EXPECT_EQ(shown<QToolButton>("editCustomerButton"), nullptr);
    // Stricter than the check on the edit button: these must not exist at all, not even hidden.
    for (const char* button : {"newOrderButton", "customerOrdersButton", "statementButton", "customerWhatsAppButton"})
        EXPECT_EQ(page->findChild<QWidget*>(button), nullptr) << button;
}

// The page keeps nothing of its own: a name changed in the edit dialog shows in the title and
// the card at once, on the same page.
TEST_F(CustomerPageTest, AnEditInTheDialogShowsWithoutLeavingThePage)
{
    const std::string id = store({.address = "Old road"});
    open(id);
    shown<QToolButton>("editCustomerButton")->click();
    // Searched from the window, because the dialog need not sit inside the page.
    auto* dialog = window.findChild<customers::ui::CustomerDialog*>();
    ASSERT_NE(dialog, nullptr);
    pumpEvents(10);
    // The dialog's input shares its object name with the label on the card; the widget type and
    // the search root keep them apart.
    dialog->findChild<QLineEdit*>("customerName")->setText("Adaeze Obi-Nwosu");
    QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
    // Saving reaches the page through later events, so the new title is awaited before the rest is
    // checked.
    ASSERT_TRUE(pumpUntil([&] { return text("pageTitle") == "Adaeze Obi-Nwosu"; }));
    EXPECT_EQ(text("customerName"), "Adaeze Obi-Nwosu");
    EXPECT_EQ(infoRows(), std::vector<std::string>{"Address: Old road"});
    EXPECT_EQ(page->customerId(), id);
    ASSERT_TRUE(page->shownCustomer().has_value());
    EXPECT_EQ(page->shownCustomer()->name, "Adaeze Obi-Nwosu");
}

TEST_F(CustomerPageTest, WhatsAppOpensAChatToTheStoredPhoneWithNoText)
{
    // A number from outside the current country shows that the link carries the stored digits, not
    // a national form.
    open(store({.phone = "447700900123"}));
    shown<QToolButton>("customerWhatsAppButton")->click();
    ASSERT_EQ(urls.opened.size(), 1u);
    const QUrl url = urls.opened.front();
    EXPECT_EQ(url.host() + url.path(), "wa.me/447700900123");
    // queryItemValue gives an empty string for a missing key too, so this accepts a link with no
    // text parameter as well as one with an empty value.
    EXPECT_TRUE(QUrlQuery(url).queryItemValue("text").isEmpty()) << url.toString().toStdString();
}

TEST_F(CustomerPageTest, TheButtonsLeadOnWithThisCustomer)
{
    const std::string id = store({.name = "Bola Adeyemi"});
    open(id);
    shown<QPushButton>("newOrderButton")->click();
    shown<QPushButton>("customerOrdersButton")->click();
    shown<QPushButton>("statementButton")->click();
    // The sizes are asserted before indexing; going on with an empty list would read out of
    // bounds.
    ASSERT_EQ(newOrders.opened.size(), 1u);
    ASSERT_TRUE(newOrders.opened[0].route.customer.has_value());
    EXPECT_EQ(newOrders.opened[0].route.customer->id, id);
    EXPECT_FALSE(newOrders.opened[0].route.addTo.has_value()) << "a new order, not added items";
    ASSERT_EQ(orderLists.opened.size(), 1u);
    ASSERT_TRUE(orderLists.opened[0].route.customer.has_value());
    EXPECT_EQ(orderLists.opened[0].route.customer->id, id);
    // The search carries the phone as displayed, not the stored 2348031234567.
    EXPECT_EQ(orderLists.opened[0].route.search, "0803 123 4567");
    ASSERT_EQ(statements.opened.size(), 1u);
    EXPECT_EQ(statements.opened[0].route.customer.id, id);
    EXPECT_EQ(statements.opened[0].route.customer.name, "Bola Adeyemi");
    EXPECT_EQ(shown<QPushButton>("newOrderButton")->text(), "New order");
    EXPECT_EQ(shown<QPushButton>("customerOrdersButton")->text(), "Orders");
    EXPECT_EQ(shown<QPushButton>("statementButton")->text(), "Statement");
}

// A button whose page no feature offers is left out; the packages slot's sections sit between
// the card and the buttons, made for this customer.
TEST_F(CustomerPageTest, ButtonsFollowTheOfferedRoutesAndThePackagesSlotIsFilledInPlace)
{
    const std::string id = store({});
    // An empty registry offers no routes. It outlives the page built with it, since the second
    // open() below deletes that page.
    shell::ui::ScreenRegistry bare;
    open(id, &bare);
    EXPECT_EQ(page->findChild<QWidget*>("customerButtons"), nullptr);
    EXPECT_NE(shown("customerCard"), nullptr);

    std::vector<std::string> askedFor;
    // Filled before the second open(), so the new page finds it while building. The lambda refers
    // to the local askedFor, so pages using this slot must be opened within this test.
    screens.fill<customers::ui::CustomerPagePackages>(
        [&](const shell::ui::ScreenContext&, const db::Customer& customer, QWidget* parent) {
            askedFor.push_back(customer.id);
            auto* section = new QLabel("Prepaid packages", parent);
            section->setObjectName("packagesSection");
            return section;
        });
    open(id);
    EXPECT_EQ(askedFor, std::vector<std::string>{id});
    QWidget* card = shown("customerCard");
    QWidget* section = shown("packagesSection");
    QWidget* buttons = shown("customerButtons");
    ASSERT_TRUE(card && section && buttons);
    // Mapping each top-left corner into page coordinates makes the heights comparable even when
    // the widgets have different parents.
    EXPECT_LT(card->mapTo(page, QPoint()).y(), section->mapTo(page, QPoint()).y());
    EXPECT_LT(section->mapTo(page, QPoint()).y(), buttons->mapTo(page, QPoint()).y());
}

TEST_F(CustomerPageTest, DrawnWholeInBothThemes)
{
    const std::string id = store({.name = "Bola Adeyemi of the Very Long Family Name Street Traders of Lagos",
                                  .email = "bola@example.com",
                                  .address = "Plot 4, Block B, Admiralty Way, Lekki Phase 1, Lagos, beside the big "
                                             "filling station with the blue roof",
                                  .preferences = "Light starch on shirts; fold, do not hang",
                                  .notes = "Pays by transfer at month end"});
    test::inBothThemes([&](bool dark) {
        // Must come before open(), which copies the window's size to the page.
        window.resize(520, 700);
        open(id);
        pumpEvents(20);
        EXPECT_EQ(test::clippedTexts(page), std::vector<std::string>{});
        // The long name ends in "…" in the title bar and shows whole in its tooltip.
        auto* title = shown<QLabel>("pageTitle");
        EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
        EXPECT_EQ(title->toolTip(), "Bola Adeyemi of the Very Long Family Name Street Traders of Lagos");
        QWidget* buttons = shown("customerButtons");
        // ASSERT leaves only this lambda, not the test body.
        ASSERT_NE(buttons, nullptr);
        // Maps the right edge of the button group into the page: a group starting at x = 20 on a
        // page 520 wide may be at most 500 wide.
        EXPECT_LE(buttons->mapTo(page, QPoint(buttons->width(), 0)).x(), page->width()) << "the buttons wrap";
        test::saveShot(page, std::string("customer-page-") + (dark ? "dark" : "light"));
    });
}

} // namespace
