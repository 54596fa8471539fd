/*
 * Drives the prices screen the way a user does, with clicks, typed keys, menus and a drag, then
 * compares what the screen shows with what the database holds. The base fixture fills a small shop
 * but leaves opening the screen to the tests, so they can add services or settings first. A test
 * then opens a dialog by object name, acts in it and polls, because the stored row, the message
 * and the redrawn cards arrive while events are being pumped. The spreadsheet fixture adds fake
 * file dialogs, whose answers have to be queued before the menu action that asks for a file.
 */
#include "pricing/ui/price_list_flows.h"

#include "database/tables/activity_log.h"
#include "pricing/price_list_import.h"
#include "pricing/price_list_writes.h"
#include "pricing/ui/reorder_dialog.h"
#include "shell/formatters.h"
#include "shell/speeds.h"
#include "price_list_ui_support.h"
#include "pricing/ui/price_dialog.h"
#include "shell/country_currency.h"
#include "support/fake_platform.h"
#include "support/keep_currency_and_country.h"
#include "support/typed_amount_cases.h"

#include <QFile>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

namespace vp::pricing::ui {
namespace {

using test::pumpEvents;
using test::pumpUntil;
using Texts = std::vector<std::string>;

// The prices screen of a shop with Shirt at Wash & Iron for 700, signed in as a manager.
class PriceListFlows : public test::PriceListShop {
protected:
    void SetUp() override
    {
        // The sort numbers put Wash & Iron first and Dry Clean last, which the tests rely on when
        // they take the front or back of a card's chips or of the service rows.
        addService("wash", "Wash & Iron", 0);
        addService("dry", "Dry Clean", 1);
        addItem("shirt", "Shirt", "Clothes", false, 1);
        // Dry Clean gets no price here, so Shirt starts with one offered service and one chip that
        // reads "not offered".
        addPrice("shirt", "wash", 700);
        manager = app.addUser("Chidi", "manager", "5678");
        cashier = app.addUser("Bisi", "cashier", "1234");
        app.signIn(manager);
    }

    // Waits for a dialog to appear and returns null if it does not come in time. The lambda
    // assigns found on every poll, so the last lookup is what gets returned.
    QDialog* dialog(const char* name)
    {
        QDialog* found = nullptr;
        pumpUntil([&] { return (found = host.dialog(name)) != nullptr; });
        return found;
    }
    QLineEdit* field(QDialog* d, const char* name) { return d->findChild<QLineEdit*>(name); }
    // A missing button fails the test, but the ASSERT leaves this helper alone: the calling test
    // goes on with its next line. The parent must not be null.
    void click(QWidget* parent, const char* name)
    {
        // Finds the first match at any depth, so for a button that repeats in several rows the
        // caller passes the row itself as parent.
        auto* b = parent->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        pumpEvents(10);
    }
    void clickChip(const std::string& itemId, const std::string& serviceId) { clickOnCard(itemId, serviceId); }
    // Reads the row straight from the database without filtering out taken-off prices, so a price
    // that is no longer offered still comes back, with deletedAt set. Empty means no such row
    // exists.
    std::optional<db::Price> storedPrice(const std::string& itemId, const std::string& serviceId)
    {
        return app.query<std::optional<db::Price>>([=](sql::Connection& c) {
            return c.selectOne<db::Price>("WHERE garment_type_id = ? AND service_id = ?", {itemId, serviceId});
        });
    }
    // Details of the logged price-list changes, oldest first by rowid. Other actions are left out,
    // so an empty result says that no price change was logged, not that the log is empty.
    Texts activity()
    {
        return app.query<Texts>([](sql::Connection& c) {
            Texts out;
            for (const auto& a : c.select<db::Activity>("WHERE action IN ('price', 'package') ORDER BY rowid"))
                out.push_back(a.details);
            return out;
        });
    }
    // Matches the whole text, not a part of it, and returns false on timeout, so the caller has to
    // check the result.
    bool waitForMessage(const std::string& text)
    {
        return pumpUntil([&] { return message() == text; });
    }

    db::User manager;
    db::User cashier;
};

// With 50 and 100 percent on top, 730 comes to 1095 and 1460 before rounding; the expected amounts
// are 1100 and 1500. The Express amount is checked in the stored row as well, the Same day amount
// just on the chip.
TEST_F(PriceListFlows, ThePriceEditorStoresTheNormalAndTheFirstSpeedsPrice)
{
    setSetting("speeds", R"([{"id":"express","name":"Express","percent":50},{"id":"s2","name":"Same day","percent":100}])");
    openScreen();
    clickChip("shirt", "dry");
    auto* d = dialog("priceDialog");
    ASSERT_NE(d, nullptr);
    // Not offered yet: nothing to take off.
    EXPECT_EQ(d->findChild<QWidget*>("notOfferedButton"), nullptr);
    QTest::keyClicks(field(d, "priceField"), "730");
    // Saves with the Return key instead of the button, so this also covers Enter in the price
    // field.
    QTest::keyClick(field(d, "priceField"), Qt::Key_Return);
    // The row has to exist before the next lines dereference it, hence an ASSERT on the wait.
    ASSERT_TRUE(pumpUntil([&] { return storedPrice("shirt", "dry").has_value(); }));
    EXPECT_EQ(storedPrice("shirt", "dry")->normal, 730);
    EXPECT_EQ(storedPrice("shirt", "dry")->express, 1100);
    // The write reaches the database before the card is known to be redrawn, so the chip needs a
    // wait of its own.
    ASSERT_TRUE(pumpUntil([&] { return chipTexts("shirt").back().find("not offered") == std::string::npos; }));
    EXPECT_EQ(chipTexts("shirt").back(), "Dry Clean: " + shell::formatMoney(730) + " \u00b7 Express " +
                                             shell::formatMoney(1100) + " \u00b7 Same day " + shell::formatMoney(1500));
}

TEST_F(PriceListFlows, NotOfferedTakesThePriceOffAndAnUnreadableAmountWritesNothing)
{
    openScreen();
    clickChip("shirt", "wash");
    auto* d = dialog("priceDialog");
    field(d, "priceField")->setText("seven");
    click(d, "saveButton");
    // A write that should not happen cannot be polled for, so the test gives it time to show up
    // before looking.
    pumpEvents(50);
    EXPECT_EQ(storedPrice("shirt", "wash")->normal, 700);
    EXPECT_TRUE(activity().empty());
    // The dialog stays with the text and says why.
    ASSERT_EQ(host.dialog("priceDialog"), d);
    EXPECT_EQ(d->findChild<QLabel*>("priceError")->text().toStdString(), std::string(kEnterTheAmount));
    click(d, "notOfferedButton");
    ASSERT_TRUE(pumpUntil([&] { return chipTexts("shirt").front() == "Wash & Iron: not offered"; }));
    // Taking a price off marks the row as deleted and keeps it, which is why it can still be read
    // here.
    EXPECT_TRUE(storedPrice("shirt", "wash")->deletedAt.has_value());
    EXPECT_EQ(activity(), Texts{"Shirt \u00b7 Wash & Iron: no longer offered"});
}

// A price typed as text that is no amount is refused in the dialog and nothing is written; an
// amount written any way the shop writes money is stored as that amount.
TEST_F(PriceListFlows, OnlyATextThatIsAnAmountBecomesThePrice)
{
    // Held for the whole test, because the loop below switches the current currency from case to
    // case.
    test::KeepCurrencyAndCountry keep;
    openScreen();
    // The last amount that was accepted. A refused case must leave exactly this in the database,
    // whichever cases ran before it; it starts at the 700 from the set-up.
    std::int64_t stored = 700;
    for (const auto& c : test::typedAmountCases()) {
        SCOPED_TRACE(test::describe(c));
        // Set before the dialog opens, so that the dialog is built and the text read under the
        // currency of the case.
        shell::setCurrentCurrency(shell::findCurrency(c.currency));
        clickChip("shirt", "wash");
        auto* d = dialog("priceDialog");
        ASSERT_NE(d, nullptr);
        // Emptied first so that the typed text is the whole content and is not joined to what the
        // field opened with.
        field(d, "priceField")->clear();
        test::typeInto(field(d, "priceField"), c.typed);
        click(d, "saveButton");
        if (c.amount) {
            ASSERT_TRUE(pumpUntil([&] { return storedPrice("shirt", "wash")->normal == *c.amount; }));
            stored = *c.amount;
            EXPECT_EQ(host.dialog("priceDialog"), nullptr);
        } else {
            pumpEvents(30);
            EXPECT_EQ(storedPrice("shirt", "wash")->normal, stored);
            ASSERT_EQ(host.dialog("priceDialog"), d) << "the dialog stays with the text";
            auto* error = d->findChild<QLabel*>("priceError");
            // Asks whether the label is shown within the dialog, whatever the state of the window
            // around it.
            EXPECT_TRUE(error->isVisibleTo(d));
            EXPECT_EQ(error->text().toStdString(), std::string(kEnterTheAmount));
            // The refused text stays as it was typed, so the user can correct it instead of
            // starting again.
            EXPECT_EQ(field(d, "priceField")->text(), QString::fromUtf8(c.typed));
            // One picture is enough; this case has the letter O where zeros belong.
            if (c.typed == std::string("1O0O"))
                test::saveShot(d, "price_dialog_refused");
            // Closes the refused dialog, since the next case would otherwise find this one by the
            // same name.
            d->reject();
            pumpEvents(10);
        }
    }
}

TEST_F(PriceListFlows, ACashierIsRefusedAndNothingIsWritten)
{
    openScreen();
    // The user changes after the screen is open. The editor still opens for the cashier, and the
    // refusal comes on saving, so the check cannot rest on how the screen was built.
    app.signIn(cashier);
    clickChip("shirt", "wash");
    auto* d = dialog("priceDialog");
    field(d, "priceField")->setText("900");
    click(d, "saveButton");
    EXPECT_TRUE(waitForMessage(std::string(kOnlyManagerChangesPrices)));
    EXPECT_EQ(storedPrice("shirt", "wash")->normal, 700);
    EXPECT_TRUE(activity().empty());
}

TEST_F(PriceListFlows, AddingAServiceSaysSoWithTheTrimmedName)
{
    openScreen();
    click(screen, "servicesSegment");
    click(screen, "addButton");
    auto* d = dialog("serviceDialog");
    QTest::keyClicks(field(d, "serviceName"), "  Starch");
    // An empty hours field is not an error: the service is stored with 48 hours, as checked below.
    field(d, "normalHours")->clear();
    click(d, "saveButton");
    EXPECT_TRUE(waitForMessage("Starch added. Set its prices under Items & prices."));
    // Looks the service up by its exact name, so a row stored with the two leading spaces would
    // not be found.
    const auto stored = app.query<std::optional<db::Service>>(
        [](sql::Connection& c) { return c.selectOne<db::Service>("WHERE name = 'Starch'"); });
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->turnaroundHours, 48);
    ASSERT_TRUE(pumpUntil([&] { return visible("serviceCard").size() == 3; }));
}

TEST_F(PriceListFlows, RemovingAServiceAsksFirst)
{
    openScreen();
    click(screen, "servicesSegment");
    // The last row is Dry Clean, which has the higher sort.
    QTest::mouseClick(visible<QAbstractButton>("serviceRow").back(), Qt::LeftButton);
    click(dialog("serviceDialog"), "removeButton");
    auto* question = dialog("removeServiceDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle().toStdString(), "Remove Dry Clean?");
    test::saveShot(question, "remove_service_question");
    click(question, "confirmButton");
    ASSERT_TRUE(pumpUntil([&] { return visible("serviceCard").size() == 1; }));
    // Removing a service is logged among the price-list actions, so activity() sees it. Exactly
    // one entry is expected.
    EXPECT_EQ(activity(), Texts{"Removed the service Dry Clean"});
}

TEST_F(PriceListFlows, ReorderingServicesByDragStoresTheNewSorts)
{
    addService("iron", "Iron Only", 2);
    openScreen();
    click(screen, "servicesSegment");
    click(screen, "reorderServicesButton");
    auto* d = dialog("reorderDialog");
    auto* list = d->findChild<ReorderList*>("reorderList");
    QWidget* handle = list->rows()[0]->findChild<QWidget*>("dragHandle");
    const QPoint start = handle->rect().center();
    // The mouse events are built by hand and sent straight to the handle, which keeps the drag in
    // one press, one move and one release at exact points.
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // The target is 2 pixels below the middle of the third row, just past its centre. It is worked
    // out in the list's coordinates and mapped back to the handle, because the handle receives the
    // move.
    const QPoint over = handle->mapFrom(list, list->rows()[2]->geometry().center() + QPoint(0, 2));
    // In a move no button has just changed, but the left one is still held; the release below is
    // the reverse, with the left button changed and none held.
    QMouseEvent move(QEvent::MouseMove, over, handle->mapToGlobal(over), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, over, handle->mapToGlobal(over), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
    click(d, "saveButton");
    const auto order = [&] {
        return app.query<Texts>([](sql::Connection& c) {
            Texts out;
            for (const auto& s : c.select<db::Service>("ORDER BY sort"))
                out.push_back(s.id + "=" + std::to_string(s.sort));
            return out;
        });
    };
    // Wash goes from 0 to 2, and the two below it move up by one. Ids and sorts are compared
    // together, so gaps or duplicates in the numbering would fail too.
    EXPECT_TRUE(pumpUntil([&] { return order() == Texts{"dry=0", "iron=1", "wash=2"}; })) << ::testing::PrintToString(order());
}

TEST_F(PriceListFlows, EachItemTabsAddButtonOpensTheDialogOnItsUnitAndSaysWhatToDoNext)
{
    openScreen();
    struct Case {
        const char* segment;
        bool perKg;
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"itemsSegment", false, "Apron", "Apron added. Now set its prices."},
                          Case{"kgSegment", true, "Duvet", "Duvet added. Now set its prices per kg."}}) {
        SCOPED_TRACE(c.segment);
        click(screen, c.segment);
        click(screen, "addButton");
        auto* d = dialog("garmentTypeDialog");
        ASSERT_NE(d, nullptr);
        // The kind must already be chosen when the dialog opens, from the tab the user was on.
        EXPECT_TRUE(d->findChild<QAbstractButton*>(c.perKg ? "perKgKind" : "perPieceKind")->isChecked());
        QTest::keyClicks(field(d, "itemName"), c.name);
        click(d, "saveButton");
        EXPECT_TRUE(waitForMessage(c.message));
        // Clears the message so that the next pass starts without one on screen.
        kit::SnackBarHost::of(&host.window)->dismissCurrent();
    }
    click(screen, "kgSegment");
    // Duvet is the one item by weight; the items tab then holds Shirt and Apron.
    ASSERT_TRUE(pumpUntil([&] { return cardIds().size() == 1; }));
    click(screen, "itemsSegment");
    ASSERT_TRUE(pumpUntil([&] { return cardIds().size() == 2; }));
}

TEST_F(PriceListFlows, TheCardMenuHidesDuplicatesAndDeletes)
{
    openScreen();
    // Clicks the card outside its service chips and looks the menu up afresh on every call.
    // Visibility is part of the condition because a menu that was closed earlier may still be a
    // child of the screen.
    const auto openMenu = [&]() -> QMenu* {
        clickOnCard("shirt", std::nullopt);
        QMenu* menu = nullptr;
        pumpUntil([&] { return (menu = screen->findChild<QMenu*>("itemMenu")) && menu->isVisible(); });
        return menu;
    };
    const auto trigger = [&](QMenu* menu, const char* name) {
        auto* action = menu->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
        // Triggering an action from code does not close the popup as a real click would, so it is
        // closed here.
        menu->close();
        pumpEvents(10);
    };

    QMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>("toggleItemAction")->text().toStdString(),
              "Hide from new orders (e.g. for a season)");
    trigger(menu, "toggleItemAction");
    ASSERT_TRUE(pumpUntil([&] {
        // The row is checked first because the item can be absent from the list while it reloads;
        // the index is read once there is a row.
        return rowOf("shirt") >= 0 && itemList()->itemModel()->index(rowOf("shirt")).data().toString() == "Shirt (hidden)";
    }));

    trigger(openMenu(), "duplicateItemAction");
    // The copy opens in the item dialog to be renamed at once.
    auto* d = dialog("garmentTypeDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(field(d, "itemName")->text().toStdString(), "Shirt (copy)");
    d->reject();
    // Cancelling the rename does not undo the copy: it was stored before the dialog opened, so two
    // cards remain.
    ASSERT_TRUE(pumpUntil([&] { return cardIds().size() == 2; }));

    // The menu is opened by the id "shirt", so the original is deleted and the copy is the card
    // that stays.
    trigger(openMenu(), "deleteItemAction");
    auto* question = dialog("deleteItemDialog");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle().toStdString(), "Delete Shirt?");
    test::saveShot(question, "delete_item_question");
    click(question, "confirmButton");
    EXPECT_TRUE(waitForMessage("Shirt deleted"));
    ASSERT_TRUE(pumpUntil([&] { return cardIds().size() == 1; }));
}

TEST_F(PriceListFlows, ExpressOptionsAndDiscountsAreStoredWhole)
{
    openScreen();
    click(screen, "servicesSegment");
    click(screen, "addSpeedButton");
    auto* d = dialog("speedOptionDialog");
    QTest::keyClicks(field(d, "speedName"), "Same day");
    QTest::keyClicks(field(d, "speedPercent"), "100");
    click(d, "saveButton");
    // One row is there before anything is added, the built-in express option, so the new one makes
    // two.
    ASSERT_TRUE(pumpUntil([&] { return visible("speedRow").size() == 2; }));
    // Reads the options back through the same parser the program uses. Express has to be stored in
    // front of the new option, not be replaced by it.
    const shell::SpeedOptions stored = app.query<shell::SpeedOptions>([](sql::Connection& c) { return shell::parseSpeeds(db::readSettingsMap(c)); });
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, "express");
    EXPECT_EQ(stored[1].name, "Same day");
    EXPECT_EQ(stored[1].id.substr(0, 6), "speed_");

    click(screen, "addDiscountButton");
    auto* discount = dialog("discountPresetDialog");
    QTest::keyClicks(field(discount, "discountName"), "Regular");
    QTest::keyClicks(field(discount, "discountValue"), "10");
    click(discount, "saveButton");
    ASSERT_TRUE(pumpUntil([&] { return visible("discountRow").size() == 1; }));
    test::saveShot(screen, "prices_services_after_edits");
    click(visible("discountRow").front(), "removeDiscountButton");
    ASSERT_TRUE(pumpUntil([&] { return visible("discountRow").empty(); }));
    // Removing the last discount leaves an empty list in the setting; the setting itself is not
    // removed.
    EXPECT_EQ(app.query<std::optional<std::string>>([](sql::Connection& c) { return db::readSetting(c, "discount_presets"); }),
              std::optional<std::string>("[]"));
}

// The same shop, with file dialogs that answer from a queue and record what they were asked.
class SpreadsheetFlows : public PriceListFlows {
protected:
    void SetUp() override
    {
        // The fakes go into the container before the rest of the set-up runs, and so before a test
        // opens the screen.
        fakes.install(app.container);
        PriceListFlows::SetUp();
    }
    // Picks an entry of the spreadsheet menu. Queue the file dialog's answer first, since the
    // action may ask for it at once.
    void choose(const char* actionName)
    {
        click(screen, "spreadsheetButton");
        QMenu* menu = nullptr;
        pumpUntil([&] { return (menu = screen->findChild<QMenu*>("spreadsheetMenu")) && menu->isVisible(); });
        ASSERT_NE(menu, nullptr);
        auto* action = menu->findChild<QAction*>(actionName);
        ASSERT_NE(action, nullptr) << actionName;
        action->trigger();
        menu->close();
        pumpEvents(10);
    }
    // The file is flushed and closed when f goes out of scope, so the import that follows reads it
    // complete.
    void writeFile(const std::string& path, const QByteArray& bytes)
    {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty, so a missing export fails the content check of
    // the caller.
    QByteArray readFile(const std::string& path)
    {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::FakePlatform fakes;
};

TEST_F(SpreadsheetFlows, TheListIsSavedWhereChosenAndSaidSo)
{
    openScreen();
    const std::string path = app.tmp.file("prices.csv");
    fakes.dialogs.answers.push_back(test::FakeFileDialogs::Answer::choose(path));
    choose("exportAction");
    ASSERT_TRUE(waitForMessage("Saved prices.csv. Open it in Excel or Google Sheets."));
    ASSERT_EQ(fakes.dialogs.requests.size(), 1u);
    EXPECT_EQ(fakes.dialogs.requests[0].types, (std::vector<FileTypeGroup>{{"Spreadsheet (CSV)", {"csv"}}}));
    EXPECT_TRUE(readFile(path).contains("Shirt"));
}

TEST_F(SpreadsheetFlows, CancellingTheSaveWritesNothing)
{
    openScreen();
    fakes.dialogs.answers.push_back(test::FakeFileDialogs::Answer::cancel());
    choose("templateAction");
    pumpEvents(100);
    // One request shows that the save dialog was really reached, so the missing message below
    // comes from cancelling and not from an action that did nothing.
    EXPECT_EQ(fakes.dialogs.requests.size(), 1u);
    EXPECT_EQ(message(), "");
}

TEST_F(SpreadsheetFlows, AnImportIsPreviewedThenApplied)
{
    openScreen();
    const std::string path = app.tmp.file("in.csv");
    // Shirt is already in the list and has its Dry Clean cell empty; Kaftan is new and has both
    // prices. The result counts both as imported.
    writeFile(path, "Item,Category,Wash & Iron,Dry Clean\r\nShirt,Clothes,800,\r\nKaftan,Native wear,1500,2000\r\n");
    fakes.dialogs.answers.push_back(test::FakeFileDialogs::Answer::choose(path));
    choose("importAction");
    auto* d = dialog("priceListImportDialog");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), "Import this price list?");
    test::saveShot(d, "import_preview");
    click(d, "importButton");
    ASSERT_TRUE(waitForMessage("Price list imported: 2 items."));
    EXPECT_EQ(storedPrice("shirt", "wash")->normal, 800);
    ASSERT_TRUE(pumpUntil([&] { return cardIds().size() == 2; }));
}

// A Cyrillic list with a name too long, a control character and a price that is no price: the
// preview counts every row apart and lists what it left out.
TEST_F(SpreadsheetFlows, AFileInAnotherScriptIsPreviewedWithWhatWasLeftOut)
{
    openScreen();
    const std::string path = app.tmp.file("ru.csv");
    // 307 characters, seven for the Cyrillic word with its space and 300 for the rest.
    const std::string longName = "Пальто " + std::string(300, 'x');
    writeFile(path, QByteArray::fromStdString("Item,Category,Wash & Iron,Химчистка\r\n"
                                              "Рубашка,Мужское,800,900\r\n"
                                              "Брю\x01ки,Мужское,700,-100\r\n"
                                              "Платье,Женское,1200,1500\r\n" +
                                              longName + ",,900,1000\r\n"));
    fakes.dialogs.answers.push_back(test::FakeFileDialogs::Answer::choose(path));
    choose("importAction");
    auto* d = dialog("priceListImportDialog");
    ASSERT_NE(d, nullptr);
    Texts lines;
    for (auto* l : d->findChildren<QLabel*>("importLine"))
        lines.push_back(l->text().toStdString());
    // What is left of the long name: 7 + 193 = 200. The limit counts characters, not bytes, as the
    // Cyrillic letters take two bytes each in UTF-8.
    const std::string cut = "Пальто " + std::string(193, 'x');
    // The four rows hold eight price cells and "-100" is dropped, which leaves 7. Row numbers
    // count the header as row 1, so the second item is row 3. That row appears twice, once for its
    // name and once for its price, yet still counts as an item.
    EXPECT_EQ(lines, (Texts{"4 items: 4 new, 0 already in your list.", "7 prices set or changed.",
                            "Services in the file: Wash & Iron, Химчистка.", "New services to add: Химчистка.",
                            "New items: Рубашка, Брюки, Платье, " + cut + ".", "Skipped:",
                            "• Row 3: control characters in the name are left out.",
                            "• Row 3, Химчистка: \"-100\" is not a price; that cell is skipped.",
                            "• Row 5: the name is cut to its first 200 characters.",
                            "Items and services not in the file stay as they are. Express prices follow your express "
                            "options."}));
    test::saveShot(d, "import_preview_cyrillic");
    click(d, "importButton");
    ASSERT_TRUE(waitForMessage("Price list imported: 4 items."));
    // Shirt is not in this file, so its price must come through the import unchanged.
    EXPECT_EQ(storedPrice("shirt", "wash")->normal, 700);
}

TEST_F(SpreadsheetFlows, AFileTooLargeToApplyQuicklySaysItsSizeAndWritesNothing)
{
    openScreen();
    const std::string path = app.tmp.file("wide.csv");
    std::string text = "Item";
    // The width alone has to be enough for a refusal: there are 150 service columns but a single
    // item with one price.
    for (int i = 1; i <= 150; ++i)
        text += ",Service " + std::to_string(i);
    writeFile(path, QByteArray::fromStdString(text + "\nShirt,800\n"));
    fakes.dialogs.answers.push_back(test::FakeFileDialogs::Answer::choose(path));
    choose("importAction");
    EXPECT_TRUE(waitForMessage(tooManyServiceColumnsMessage(150)));
    // The refusal comes before the preview, so there is no dialog in which the import could be
    // confirmed.
    EXPECT_EQ(host.dialog("priceListImportDialog"), nullptr);
    EXPECT_EQ(storedPrice("shirt", "wash")->normal, 700);
}

TEST_F(SpreadsheetFlows, AFileThatIsNoPriceListSaysWhyAndWritesNothing)
{
    openScreen();
    const std::string path = app.tmp.file("empty.csv");
    // Not a file of zero bytes: it has a blank line and a row of empty cells, and must still count
    // as empty.
    writeFile(path, "\r\n,,\r\n");
    fakes.dialogs.answers.push_back(test::FakeFileDialogs::Answer::choose(path));
    choose("importAction");
    EXPECT_TRUE(waitForMessage(std::string(kEmptyPriceListFile)));
    EXPECT_EQ(host.dialog("priceListImportDialog"), nullptr);
    EXPECT_EQ(storedPrice("shirt", "wash")->normal, 700);
}

} // namespace
} // namespace vp::pricing::ui
