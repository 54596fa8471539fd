/*
 * Runs the flows for changing and removing an order line, from the dialog through to the database.
 * The fixture seeds a small shop, storeOrder writes an order into it, and openChange or openRemove
 * starts a flow and waits for its dialog. Tests then click and type as staff would, and read the
 * result back from the stored line, the order's total and revision, the activity log and the snack
 * bar message. Dialogs and saves finish while the event loop runs, so results are awaited with
 * pumpUntil. A message has to be dismissed before the next step, or it could pass for the new one.
 */
#include "orders/ui/line_change_flows.h"

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "orders/order_creation.h"
#include "orders/order_details.h"
#include "orders/order_line_changes.h"
#include "orders/ui/edit_item_dialog.h"
#include "orders/ui/remove_item_dialog.h"
#include "shell/country_currency.h"
#include "shell/formatters.h"
#include "kit/snack_bar.h"
#include "support/app_fixture.h"
#include "support/dialog_test_support.h"
#include "support/keep_currency_and_country.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>

namespace vp::orders::ui {
namespace {

using vp::test::pumpUntil;
// Keeps the case table short; there it stands for normal speed or for a hidden price line.
constexpr std::nullopt_t none = std::nullopt;

// One line of a test order; the defaults give a single washed shirt at the list price and normal
// speed. `item` and `service` are keys into the fixture's `ids`. `unitPrice` is stored as given
// and may differ from the price list, which is how a test sets up a line with an outdated price.
struct LineSpec {
    std::string item = "Shirt"; // "Shirt" or "Duvet" (weighed)
    std::string service = "wash";
    std::int64_t unitPrice = 1000;
    std::int64_t qty = 1;
    std::optional<double> weightKg = {};
    std::optional<std::string> speed = {};
    // Ties the line to the customer's package. The unit price is not lowered by this, so covered
    // cases set it themselves, such as 0 at normal speed.
    bool covered = false;
    std::optional<std::string> notes = {};
};

// The tests fill this by position, as in `{{line}, 0, true}`, so a new or moved field changes what
// those lists mean.
struct OrderSpec {
    // By default one plain line, so `storeOrder({})` gives an order with a single shirt.
    std::vector<LineSpec> lines = {LineSpec{}};
    std::int64_t paid = 0;
    bool expressFlag = false;           // an old order that kept its speed on the order row
    // The empty list sets no limit: a covered shirt is then still offered both Wash and Dry clean.
    // With only the wash id in it, the choice of service disappears.
    std::string packageServices = "[]"; // of the package the covered lines draw on
};

// A shop whose shirts are washed at 1,000 or dry-cleaned at 2,000 (ironing has no shirt price)
// and whose duvets are washed at 800 a kg; one visible speed ("Express", +50%) and one hidden
// ("Rush", +100%).
struct LineChangeFlow : ::testing::Test {
    LineChangeFlow()
    {
        // The currency is shared state, and the expected texts contain ₦ amounts, so it is set
        // before any dialog is built.
        shell::setCurrentCurrency(shell::findCurrency("NGN"));
        host.window.show();
        // The inner `ids` hides the member of the same name; the member is filled from the
        // returned map.
        ids = app.query<std::map<std::string, std::string>>([](sql::Connection& c) {
            std::map<std::string, std::string> ids;
            const struct {
                const char* key;
                const char* name;
                int sort;
            } services[] = {{"wash", "Wash", 100}, {"dry", "Dry clean", 101}, {"iron", "Iron", 102}};
            for (const auto& s : services) {
                auto row = db::ServicesCompanion::insert(s.name);
                row.sort = s.sort;
                ids[s.key] = c.insertReturning(row).id;
            }
            ids["Shirt"] = c.insertReturning(db::GarmentTypesCompanion::insert("Shirt")).id;
            auto duvet = db::GarmentTypesCompanion::insert("Duvet");
            duvet.perKg = true;
            ids["Duvet"] = c.insertReturning(duvet).id;
            c.insert(db::PricesCompanion::insert(ids["Shirt"], ids["wash"], 1000, 1500));
            c.insert(db::PricesCompanion::insert(ids["Shirt"], ids["dry"], 2000, 3000));
            c.insert(db::PricesCompanion::insert(ids["Duvet"], ids["wash"], 800, 1200));
            // The two literals join into one JSON array. "Rush" is stored like the other speed,
            // but being hidden it gets no chip.
            db::writeSetting(c, "speeds",
                             R"([{"id":"express","name":"Express","percent":50},)"
                             R"({"id":"rush","name":"Rush","percent":100,"hidden":true}])");
            db::CustomersCompanion cu;
            cu.name = std::string("Ada Obi");
            cu.phone = std::string("2348000000000");
            ids["customer"] = c.insertReturning(cu).id;
            return ids;
        });
        // Only created here, not signed in. Tests that need the rights call app.signIn(manager),
        // and the others start with nobody signed in.
        manager = app.addUser("Chidi", "manager", "5678");
    }

    // Stores an order as the spec describes and returns it as loaded back, so tests work with real
    // ids and tag numbers. Item and service names have to be seeded keys, because `ids[...]` would
    // quietly add an empty id for an unknown one.
    OrderDetails storeOrder(const OrderSpec& spec)
    {
        return *app.query<std::optional<OrderDetails>>([&](sql::Connection& c) {
            const auto now = sql::DateTime::fromMs(c.clock().nowMs());
            // The package is made for every order, but only covered lines refer to it. It runs for
            // one day from now: 86'400'000 ms.
            auto package = db::CustomerPackagesCompanion::insert(ids["customer"], "Family", 5000, now,
                                                                 sql::DateTime::fromMs(c.clock().nowMs() + 86'400'000),
                                                                 "[]");
            package.services = spec.packageServices;
            const auto packageId = c.insertReturning(package).id;
            NewOrder o;
            o.customerId = ids["customer"];
            o.orderType = "walkin";
            o.readyBy = sql::DateTime::fromMs(c.clock().nowMs() + 86'400'000);
            o.deposit = spec.paid;
            for (const LineSpec& l : spec.lines) {
                DraftLine d;
                d.garmentTypeId = ids[l.item];
                d.serviceId = ids[l.service];
                d.itemName = l.item;
                // Any key other than "wash" and "dry" is named "Iron", so a newly seeded service
                // needs its own branch here.
                d.serviceName = l.service == "wash" ? "Wash" : l.service == "dry" ? "Dry clean" : "Iron";
                d.unitPrice = l.unitPrice;
                d.qty = l.qty;
                d.weightKg = l.weightKg;
                d.speed = l.speed;
                d.notes = l.notes;
                if (l.covered)
                    d.customerPackageId = packageId;
                o.lines.push_back(d);
            }
            const auto id = createOrder(c, o);
            // Set on the order row after creation, while the line itself keeps no speed. That is
            // the state the "old express order" case needs: it opens at Express although the line
            // stores nothing.
            if (spec.expressFlag) {
                db::OrdersCompanion express;
                express.express = true;
                c.update(express, "id = ?", {id});
            }
            return loadOrderDetails(c, id);
        });
    }

    // Empty when no message is showing; several tests rely on that to prove that nothing was said.
    std::string message() { return kit::SnackBarHost::of(&host.window)->currentText().toStdString(); }
    void dismiss() { kit::SnackBarHost::of(&host.window)->dismissCurrent(); }
    // The row has to exist, as the result is dereferenced unchecked. Removed lines are found too,
    // because removal sets deletedAt and keeps the row.
    db::OrderItem storedLine(const std::string& id)
    {
        return app.query<db::OrderItem>(
            [id](sql::Connection& c) { return *c.selectOne<db::OrderItem>("WHERE id = ?", {id}); });
    }
    db::Order storedOrder(const std::string& id)
    {
        return app.query<db::Order>([id](sql::Connection& c) { return *c.selectOne<db::Order>("WHERE id = ?", {id}); });
    }
    // Returns the details of one kind of entry for the order. Sorting by rowid keeps them in the
    // order they were written, so tests can compare whole lists.
    std::vector<std::string> logged(const std::string& orderId, const std::string& action)
    {
        return app.query<std::vector<std::string>>([=](sql::Connection& c) {
            std::vector<std::string> out;
            for (const auto& e : c.select<db::Activity>("WHERE order_id = ? AND action = ? ORDER BY rowid",
                                                        {orderId, action}))
                out.push_back(e.details);
            return out;
        });
    }

    // Returns null if the dialog does not appear in time, so callers assert on it before use.
    QDialog* openChange(const OrderDetails& details, const db::OrderItem& line)
    {
        confirmChangeItem(&host.window, app.container, details, line);
        pumpUntil([&] { return host.dialog("editItemDialog") != nullptr; });
        return host.dialog("editItemDialog");
    }
    QDialog* openRemove(const OrderDetails& details, const db::OrderItem& line)
    {
        confirmRemoveItem(&host.window, app.container, details, line);
        // Where no dialog is expected, the wait runs to its end before null is returned, so this
        // limit sets how long such a check takes.
        pumpUntil([&] { return host.dialog("removeItemDialog") != nullptr; }, 500);
        return host.dialog("removeItemDialog");
    }

    // Declared first, so it is constructed before the constructor body changes the currency, and
    // destroyed after the app and the dialog host.
    vp::test::KeepCurrencyAndCountry keep;
    vp::test::AppFixture app;
    vp::test::DialogHost host;
    std::map<std::string, std::string> ids;
    db::User manager;
};

// The chips of a row as "name" or "[name]" when selected.
std::vector<std::string> chips(QDialog* dialog, const QString& prefix)
{
    // Chips come in the order in which they were added to the dialog, so the expected lists also
    // check the order on screen.
    std::vector<std::string> out;
    for (auto* b : dialog->findChildren<QPushButton*>()) {
        // Visibility is asked relative to the dialog: only a chip hidden within it is left out,
        // whatever the state of the window around it.
        if (!b->objectName().startsWith(prefix) || !b->isVisibleTo(dialog))
            continue;
        // Qt reads a single & in a button text as a shortcut mark, so a real one is written as &&
        // and turned back here.
        const auto text = b->text().replace("&&", "&").toStdString();
        out.push_back(b->isChecked() ? "[" + text + "]" : text);
    }
    return out;
}

TEST_F(LineChangeFlow, TheChangeDialogOffersThePriceOfEachChoiceAndSavesIt)
{
    // Starts from the default line and changes only what the case is about.
    const auto shirt = [](std::function<void(LineSpec&)> f) {
        LineSpec l;
        f(l);
        return l;
    };
    // One row is one order, what is done in the dialog, what the dialog must show before saving,
    // and what must be stored afterwards.
    const struct Case {
        const char* name;
        OrderSpec order;
        // May contain a "{key}" from `ids`, as in "serviceChip_{dry}", because the real object
        // name ends in an id made at run time.
        std::vector<std::string> clicks; // chip object names, in order
        // The case that uses it types spaces around the words, and the expected log entry has them
        // trimmed.
        std::string note;                // typed into the note field when set
        // Empty means that there is no choice of service and no label for one. That holds for the
        // duvet, priced for washing only, and for a package that covers washing only. The ironed
        // shirt shows both priced services with neither selected, because its own service has no
        // price.
        std::vector<std::string> serviceChips;
        std::vector<std::string> speedChips;
        // Hidden for the ironed shirt: with no list price there is nothing to work out, so the
        // stored 700 stays even when Express is chosen.
        std::optional<std::string> priceLine; // none: no price shown
        // In the refused case the list price of 1,000 would fall below the 1,200 already paid, so
        // the message says so and the line keeps its price.
        std::string message;
        // The unit price stored afterwards. A covered shirt at Express pays only the surcharge,
        // 50% of 1,000 = 500, and 0 again at normal speed. The old express order already has 1,000
        // + 50% = 1,500, so its price stays while its speed is written to the line. The rush line
        // stays at 1,000 + 100% = 2,000.
        std::int64_t unitPrice;
        // A hidden speed such as "rush" has to survive a save in which no chip is selected.
        std::optional<std::string> speed;
        std::string service;
        // Empty when the save changes nothing or is refused. The order's revision must then stay
        // as it was.
        std::vector<std::string> logged; // "{n}" is the order number
    } cases[] = {
        {"a covered line to express costs only the surcharge",
         {{shirt([](LineSpec& l) { l.covered = true; l.unitPrice = 0; })}},
         {"speedChip_express"},
         "",
         {"[Wash]", "Dry clean"},
         {"Normal", "[Express]"},
         "₦500 each (was ₦0)",
         std::string(kLineChangeSaved),
         500,
         "express",
         "wash",
         {"Changed 1 x Shirt on #{n}: speed normal → express; ₦0 → ₦500 each"}},
        {"a covered line back to normal costs nothing",
         {{shirt([](LineSpec& l) { l.covered = true; l.unitPrice = 500; l.speed = "express"; })}},
         {"speedChip_normal"},
         "",
         {"[Wash]", "Dry clean"},
         {"[Normal]", "Express"},
         "₦0 each (was ₦500)",
         std::string(kLineChangeSaved),
         0,
         none,
         "wash",
         {"Changed 1 x Shirt on #{n}: speed express → normal; ₦500 → ₦0 each"}},
        {"a covered line offers only its package's services",
         {{shirt([](LineSpec& l) { l.covered = true; l.unitPrice = 0; })}, 0, false, "[\"{wash}\"]"},
         {},
         "",
         {},
         {"[Normal]", "Express"},
         "₦0 each",
         std::string(kLineChangeSaved),
         0,
         none,
         "wash",
         {}},
        {"no price for the line's service shows none and keeps the unit price",
         {{shirt([](LineSpec& l) { l.service = "iron"; l.unitPrice = 700; })}},
         {"speedChip_express"},
         "",
         {"Wash", "Dry clean"},
         {"Normal", "[Express]"},
         none,
         std::string(kLineChangeSaved),
         700,
         "express",
         "iron",
         {"Changed 1 x Shirt on #{n}: speed normal → express"}},
        {"a changed price list reprices the line",
         {{shirt([](LineSpec& l) { l.unitPrice = 800; })}},
         {},
         "",
         {"[Wash]", "Dry clean"},
         {"[Normal]", "Express"},
         "₦1,000 each (was ₦800)",
         std::string(kLineChangeSaved),
         1000,
         none,
         "wash",
         {"Changed 1 x Shirt on #{n}: ₦800 → ₦1,000 each"}},
        {"saving without a change logs nothing and still says saved",
         {{shirt([](LineSpec& l) { l.qty = 2; })}},
         {},
         "",
         {"[Wash]", "Dry clean"},
         {"[Normal]", "Express"},
         "₦1,000 each",
         std::string(kLineChangeSaved),
         1000,
         none,
         "wash",
         {}},
        {"an old express order starts at express and stores it",
         {{shirt([](LineSpec& l) { l.unitPrice = 1500; })}, 0, true},
         {},
         "",
         {"[Wash]", "Dry clean"},
         {"Normal", "[Express]"},
         "₦1,500 each",
         std::string(kLineChangeSaved),
         1500,
         "express",
         "wash",
         {"Changed 1 x Shirt on #{n}: speed normal → express"}},
        {"a hidden speed shows no chip chosen and is kept",
         {{shirt([](LineSpec& l) { l.unitPrice = 2000; l.speed = "rush"; })}},
         {},
         "",
         {"[Wash]", "Dry clean"},
         {"Normal", "Express"},
         "₦2,000 each",
         std::string(kLineChangeSaved),
         2000,
         "rush",
         "wash",
         {}},
        {"a weighed line is priced per kg and logged each",
         {{shirt([](LineSpec& l) { l.item = "Duvet"; l.weightKg = 2.5; l.unitPrice = 700; })}},
         {},
         "",
         {},
         {"[Normal]", "Express"},
         "₦800 per kg (was ₦700)",
         std::string(kLineChangeSaved),
         800,
         none,
         "wash",
         {"Changed 2.5 kg Duvet on #{n}: ₦700 → ₦800 each"}},
        {"another service and a note",
         {{shirt([](LineSpec& l) { l.qty = 2; })}},
         {"serviceChip_{dry}"},
         "  button missing ",
         {"Wash", "[Dry clean]"},
         {"[Normal]", "Express"},
         "₦2,000 each (was ₦1,000)",
         std::string(kLineChangeSaved),
         2000,
         none,
         "dry",
         {"Changed 2 x Shirt on #{n}: note \"button missing\"; Wash → Dry clean; ₦1,000 → ₦2,000 each"}},
        {"a price below what was paid is refused",
         {{shirt([](LineSpec& l) { l.unitPrice = 1200; })}, 1200},
         {},
         "",
         {"[Wash]", "Dry clean"},
         {"[Normal]", "Express"},
         "₦1,000 each (was ₦1,200)",
         std::string(kPaidMoreThanNewTotal),
         1200,
         none,
         "wash",
         {}},
    };
    // Puts the real id in place of every "{key}"; the 2 added to the key's length covers the
    // braces, so "{dry}" is cut as 5 characters. A "{n}" is not a key and is left alone.
    const auto withIds = [&](std::string text) {
        for (const auto& [key, id] : ids)
            for (auto at = text.find("{" + key + "}"); at != std::string::npos; at = text.find("{" + key + "}"))
                text.replace(at, key.size() + 2, id);
        return text;
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        OrderSpec spec = tc.order;
        // The package's service list has to hold real ids before the order is stored, so the spec
        // is copied and filled in first.
        spec.packageServices = withIds(spec.packageServices);
        const auto details = storeOrder(spec);
        ASSERT_EQ(details.items.size(), 1u);
        const auto line = details.items.front();
        // Read after the order is complete, so that the later comparison counts only what the save
        // adds.
        const auto revision = storedOrder(details.order.id).revision;

        auto* dialog = openChange(details, line);
        ASSERT_NE(dialog, nullptr);
        for (const auto& name : tc.clicks) {
            auto* chip = dialog->findChild<QPushButton*>(QString::fromStdString(withIds(name)));
            ASSERT_NE(chip, nullptr) << name;
            QTest::mouseClick(chip, Qt::LeftButton);
        }
        if (!tc.note.empty())
            QTest::keyClicks(dialog->findChild<QLineEdit*>("noteField"), QString::fromStdString(tc.note));
        EXPECT_EQ(chips(dialog, "serviceChip_"), tc.serviceChips);
        // The label must be missing altogether, not just hidden, when there is no choice of
        // service.
        EXPECT_EQ(dialog->findChild<QLabel*>("serviceLabel") != nullptr, !tc.serviceChips.empty());
        EXPECT_EQ(chips(dialog, "speedChip_"), tc.speedChips);
        auto* price = dialog->findChild<QLabel*>("priceLine");
        EXPECT_EQ(price->isVisibleTo(dialog), tc.priceLine.has_value());
        if (tc.priceLine) {
            EXPECT_EQ(price->text().toStdString(), *tc.priceLine);
        }
        EXPECT_EQ(vp::test::clippedTexts(dialog), std::vector<std::string>{});

        QTest::mouseClick(dialog->findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        // The message marks the end of the attempt, saved or refused; the database is read only
        // after it.
        EXPECT_TRUE(pumpUntil([&] { return message() == tc.message; })) << message();
        const auto stored = storedLine(line.id);
        EXPECT_EQ(stored.unitPrice, tc.unitPrice);
        EXPECT_EQ(stored.speed, tc.speed);
        EXPECT_EQ(stored.serviceId, std::optional(ids[tc.service]));
        std::vector<std::string> expected;
        // Works on a copy, because the table is const. Every logged text needs its "{n}": without
        // one, find returns npos and replace throws. The 3 is the length of "{n}".
        for (auto text : tc.logged)
            expected.push_back(withIds(text.replace(text.find("{n}"), 3, details.order.number)));
        EXPECT_EQ(logged(details.order.id, "item_edited"), expected);
        // One save raises the revision by one however many things it changed: a new service, note
        // and price together still count once.
        EXPECT_EQ(storedOrder(details.order.id).revision, revision + (expected.empty() ? 0 : 1));
        // Most cases expect the same "saved" text, so a message left standing would end the next
        // wait before that save is done.
        dismiss();
    }
}

TEST_F(LineChangeFlow, TheNoteStartsAsStoredAndHasTheFocus)
{
    LineSpec l;
    l.notes = "colour may fade";
    const auto details = storeOrder({{l}});
    auto* dialog = openChange(details, details.items.front());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), "1 x Shirt");
    auto* note = dialog->findChild<QLineEdit*>("noteField");
    EXPECT_EQ(note->text(), "colour may fade");
    EXPECT_EQ(note->placeholderText(), "e.g. colour may fade, button missing");
    EXPECT_EQ(dialog->findChild<QLabel*>("noteLabel")->text(), "Note (printed on the invoice and tag)");
    // Asks the dialog for its own focus child, which works even when the test window is not the
    // active one.
    EXPECT_EQ(dialog->focusWidget(), note);
    // Escape keeps the stored note; Enter in the note field saves, as "Save" does.
    note->clear();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(pumpUntil([&] { return host.dialog("editItemDialog") == nullptr; }));
    // Leaves time for an unwanted save to show itself before the message and the stored note are
    // checked.
    vp::test::pumpEvents(30);
    EXPECT_EQ(message(), "");
    EXPECT_EQ(storedLine(details.items.front().id).notes, std::optional<std::string>("colour may fade"));

    // The details loaded at the start can be used again, because Escape wrote nothing.
    dialog = openChange(details, details.items.front());
    ASSERT_NE(dialog, nullptr);
    note = dialog->findChild<QLineEdit*>("noteField");
    note->clear();
    QTest::keyClicks(note, "Button missing");
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_TRUE(pumpUntil([&] { return host.dialog("editItemDialog") == nullptr; })) << "Enter saves";
    // The stored note is polled, not read once, so the test does not depend on the write being
    // finished when the dialog closes.
    EXPECT_TRUE(pumpUntil([&] { return storedLine(details.items.front().id).notes == std::optional<std::string>("Button missing"); }))
        << storedLine(details.items.front().id).notes.value_or("none");
}

TEST_F(LineChangeFlow, OnlyAManagerOrOwnerGetsTheRemoveDialog)
{
    const auto details = storeOrder({});
    // Nobody comes first, because the sign-in of the second pass is not undone.
    const std::optional<std::string> roles[] = {std::nullopt, std::string("cashier")};
    for (const auto& role : roles) {
        SCOPED_TRACE(role.value_or("nobody"));
        if (role)
            app.signIn(app.addUser("Bola", *role, "1234"));
        // Null here means that the wait ran out without a dialog; the message below shows that the
        // request was answered all the same.
        EXPECT_EQ(openRemove(details, details.items.front()), nullptr);
        EXPECT_EQ(message(), "Only a manager or owner can remove a line.");
        dismiss();
    }
    EXPECT_FALSE(storedLine(details.items.front().id).deletedAt);
}

// The three lines come to 500 + 300 + 200 = 1,000, of which 800 is paid, so at most 200 can still
// come off. The steps build on each other: the third needs the removal done by the second.
TEST_F(LineChangeFlow, RemovingKeepsTheTotalAtLeastWhatWasPaidAndOnlyOnce)
{
    app.signIn(manager);
    LineSpec a, b, c;
    a.unitPrice = 500;
    b.unitPrice = 300;
    c.unitPrice = 200;
    const auto details = storeOrder({{a, b, c}, 800});
    // Stops early if the order was not set up as the sums below assume.
    ASSERT_EQ(storedOrder(details.order.id).subtotal, 1000);
    const struct {
        const char* name;
        std::size_t line;
        std::string message;
        // Whether the line is gone after the step. It is true for the repeated removal as well,
        // because the earlier one stands.
        bool removed;
        std::int64_t total;
    } steps[] = {
        {"300 would leave 700 below the 800 paid", 1, std::string(kPaidMoreThanNewTotal), false, 1000},
        {"200 leaves exactly the 800 paid", 2, "", true, 800},
        {"the same line again", 2, std::string(kLineAlreadyRemoved), true, 800},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // Taken from the details loaded at the start, which still list the removed line. The third
        // dialog therefore opens as usual, and the repeat is only noticed when the removal is
        // confirmed.
        const auto line = details.items[s.line];
        auto* dialog = openRemove(details, line);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChild<QLabel*>("dialogTitle")->text(), "Remove 1 x Shirt?");
        // Each line is a single piece, so its unit price is the full amount that comes off the
        // total.
        EXPECT_EQ(dialog->findChild<QLabel*>("removeText")->text().toStdString(),
                  "The order total goes down by " + shell::formatMoney(line.unitPrice) +
                      ". Throw away its printed tags (Tag " + line.tagNo + ").");
        QTest::mouseClick(dialog->findChild<QPushButton*>("removeButton"), Qt::LeftButton);
        // A successful removal shows no message, so the stored row is awaited instead. The extra
        // pumping gives an unexpected message time to appear before it is compared with the empty
        // text.
        if (s.message.empty()) {
            EXPECT_TRUE(pumpUntil([&] { return storedLine(line.id).deletedAt.has_value(); }));
            vp::test::pumpEvents(30);
        } else {
            EXPECT_TRUE(pumpUntil([&] { return message() == s.message; })) << message();
        }
        EXPECT_EQ(message(), s.message);
        EXPECT_EQ(storedLine(line.id).deletedAt.has_value(), s.removed);
        EXPECT_EQ(storedOrder(details.order.id).total, s.total);
        dismiss();
    }
    // Exactly one entry: neither the refused removal nor the repeated one may be logged.
    EXPECT_EQ(logged(details.order.id, "item_removed"),
              std::vector<std::string>{"Removed 1 x Shirt (₦200) from #" + details.order.number});
}

TEST_F(LineChangeFlow, CancellingTheRemovalWritesNothing)
{
    app.signIn(manager);
    const auto details = storeOrder({});
    auto* dialog = openRemove(details, details.items.front());
    ASSERT_NE(dialog, nullptr);
    // With the focus on Cancel, pressing Space right after the dialog opens does not remove the
    // line.
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QPushButton*>("cancelButton"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    EXPECT_TRUE(pumpUntil([&] { return host.dialog("removeItemDialog") == nullptr; }));
    vp::test::pumpEvents(30);
    EXPECT_FALSE(storedLine(details.items.front().id).deletedAt);
    // A newly stored order has revision 0, so any write that counts as a change would show here.
    EXPECT_EQ(storedOrder(details.order.id).revision, 0);
}

TEST_F(LineChangeFlow, AClosedScreenGetsNoChangeDialog)
{
    const auto details = storeOrder({});
    auto* screen = new QWidget(&host.window);
    confirmChangeItem(screen, app.container, details, details.items.front());
    // The screen goes before the event loop has run again, so the flow has to notice that its
    // parent is gone when it gets to opening the dialog.
    delete screen;
    // Gives the started flow time to finish; without it the check below would pass simply because
    // nothing had happened yet.
    vp::test::pumpEvents(50);
    EXPECT_EQ(host.dialog("editItemDialog"), nullptr);
}

TEST_F(LineChangeFlow, TheDialogsLookRightInBothThemes)
{
    app.signIn(manager);
    LineSpec l;
    l.qty = 2;
    // Below the list price of 1,000, so the price line also carries its "was" part. With Express
    // chosen the new price is 1,000 + 50% = 1,500.
    l.unitPrice = 800;
    l.notes = "button missing";
    const auto details = storeOrder({{l}});
    vp::test::inBothThemes([&](bool dark) {
        const std::string theme = dark ? "_dark" : "_light";
        auto* change = openChange(details, details.items.front());
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_NE(change, nullptr);
        QTest::mouseClick(change->findChild<QPushButton*>("speedChip_express"), Qt::LeftButton);
        vp::test::pumpEvents(10);
        EXPECT_EQ(change->width(), 420);
        // The dialog has to be tall enough for its content after the click changed the price line.
        EXPECT_GE(change->height(), change->sizeHint().height());
        EXPECT_EQ(vp::test::clippedTexts(change), std::vector<std::string>{});
        vp::test::saveShot(change, "edit_item" + theme);
        // Closed without saving, so the second theme starts from the same stored line.
        change->reject();

        auto* remove = openRemove(details, details.items.front());
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(remove->width(), 420);
        EXPECT_EQ(vp::test::clippedTexts(remove), std::vector<std::string>{});
        vp::test::saveShot(remove, "remove_item" + theme);
        remove->reject();
        // The remove dialog has to be gone before the next theme, or openRemove would find the old
        // one by name.
        pumpUntil([&] { return host.dialog("removeItemDialog") == nullptr; });
    });
}

} // namespace
} // namespace vp::orders::ui
