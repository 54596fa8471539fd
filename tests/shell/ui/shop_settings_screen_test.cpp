/*
 * Runs the shop settings page, its country and currency section and the garment tags page on a
 * page stack, comparing the widgets with the settings in the database. A test signs someone in,
 * stores starting values, opens a page, acts as a person would and waits for the outcome with
 * pumpUntil. Some controls store at once and others wait for the save button, and the tests keep
 * the two apart. Failures are provoked by database triggers and read back from a log file. The
 * currency in force lives outside the app fixture, so it is reset around each test.
 */
#include "database/settings_store.h"
#include "shell/country_currency.h"
#include "shell/problem_log.h"
#include "shell/settings_providers.h"
#include "shell/shop_settings.h"
#include "shell/ui/country_currency_picker.h"
#include "shell/ui/country_currency_section.h"
#include "shell/ui/garment_tags_screen.h"
#include "kit/navigator.h"
#include "shell/ui/shop_settings_screen.h"
#include "kit/snack_bar.h"
#include "kit/switch.h"
#include "shell/ui/settings_pages_support.h"
#include "support/app_fixture.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <fstream>
#include <sstream>

namespace {

using namespace vp;
using shell::ui::CountryCurrencySection;
using shell::ui::GarmentTagsScreen;
using kit::ToggleSwitch;
using shell::ui::ShopSettingsScreen;
using test::pumpUntil;
using Writes = vp::test::SettingWrites;

// What a person's choice in a drop-down does: the item becomes current and is activated.
void choose(QComboBox* box, const QString& text)
{
    // A failed check leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(box, nullptr);
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
}

// The settings pages as the owner (or another role) meets them: pushed over a first page.
class SettingsPages : public test::SettingsPageStack {
protected:
    void SetUp() override
    {
        // The currency and country in force are read through free functions, not through the app's
        // container, so a value set by an earlier test could still hold. Resetting before and
        // after keeps the tests independent of their order.
        shell::applyCurrencyAndCountry({});
        showStack(1400);
    }
    void TearDown() override { shell::applyCurrencyAndCountry({}); }

    // Call this after the starting values are put, so that written() lists what the page wrote and
    // not the preparation.
    void recordWrites() { test::recordSettingWrites(app); }
    Writes written() { return test::settingWrites(app); }
    db::SettingsMap allSettings()
    {
        return app.query<db::SettingsMap>([](sql::Connection& c) { return db::readSettingsMap(c); });
    }
    QString message() { return kit::SnackBarHost::of(&nav)->currentText(); }
    // Makes every write of the key fail, and sends the errors to a log file of this test.
    void refuseWritesOf(const std::string& key)
    {
        // An SQLite trigger answers to one kind of statement, so one is made for inserts and one
        // for updates; a key fails whether or not it already has a row. ABORT undoes the failing
        // statement and hands its text to the caller as the error. Values the test needs under
        // this key must be put beforehand.
        app.query<int>([key](sql::Connection& c) {
            for (const char* when : {"INSERT", "UPDATE"})
                c.execute(std::string("CREATE TEMP TRIGGER refuse_") + when + " BEFORE " + when +
                          " ON main.settings WHEN new.key = '" + key +
                          "' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
            return 0;
        });
        shell::openProblemLog(app.tmp.paths());
        logFile = shell::problemLogPath();
    }
    std::string errorLog()
    {
        // The log is reset before its file is read. The path was kept in logFile when the log was
        // opened, so it is still known here. Without an earlier refuseWritesOf there is no path
        // and the result is empty.
        shell::resetProblemLog();
        if (!logFile)
            return {};
        std::ifstream in(*logFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    bool isOn(QWidget* page, const char* name) { return find<ToggleSwitch>(page, name)->isChecked(); }

    // Set by refuseWritesOf; empty in tests that provoke no failure.
    std::optional<std::string> logFile;
};

using ShopSettingsScreenTest = SettingsPages;
using CountryCurrencySectionTest = SettingsPages;
using GarmentTagsScreenTest = SettingsPages;

TEST_F(ShopSettingsScreenTest, OpensWithTheStoredValuesAndSavesEveryKeyInOrderThenCloses)
{
    signInAs("owner");
    put("shop_phone", "0803 000 0000");
    put("open_hour", "4");        // no entry of the drop-down
    put("close_hour", "7.5");     // not a whole number
    put("auto_lock_minutes", "15");
    auto* page = openShopSettings();

    EXPECT_EQ(find<QLabel>(page, "pageTitle")->text(), "Shop settings");
    EXPECT_EQ(find<QLineEdit>(page, "detail_shop_name")->text(), "My Laundry");
    EXPECT_EQ(find<QLineEdit>(page, "detail_shop_phone")->text(), "0803 000 0000");
    EXPECT_EQ(find<QLineEdit>(page, "detail_receipt_footer")->text(), "");
    EXPECT_EQ(find<QPlainTextEdit>(page, "invoiceMessage")->toPlainText().toStdString(),
              shell::kDefaultInvoiceMessage);
    auto* opens = find<QComboBox>(page, "openHourBox");
    // The hours run from 5 to 23, which makes 23 - 5 + 1 = 19 entries, with 5 AM at index 0 and 11
    // PM at index 18.
    ASSERT_EQ(opens->count(), 19);
    EXPECT_EQ(opens->itemText(0), "5 AM");
    EXPECT_EQ(opens->itemText(18), "11 PM");
    // The stored 4 has no entry, so nothing is selected. The box is left alone below, and the save
    // must write "4" back instead of replacing it with an hour from the list.
    EXPECT_EQ(opens->currentIndex(), -1);
    // "7.5" is not cut down to 7, which would show 7 AM; the box falls back to 7 PM.
    EXPECT_EQ(find<QComboBox>(page, "closeHourBox")->currentText(), "7 PM");
    EXPECT_EQ(find<QComboBox>(page, "autoLockBox")->currentIndex(), -1);
    EXPECT_TRUE(find<QAbstractButton>(page, "paper_roll80")->isChecked());
    EXPECT_FALSE(isOn(page, "openSundaysSwitch"));
    EXPECT_TRUE(isOn(page, "showTipsSwitch"));

    // These inputs cover the trimming: outer spaces go, a field of spaces becomes empty, and the
    // bank details lose their outer blanks but keep the line break between the two lines.
    find<QLineEdit>(page, "detail_shop_name")->setText("  Clean Corner ");
    find<QLineEdit>(page, "detail_shop_branch")->setText("   ");
    find<QPlainTextEdit>(page, "bankDetails")->setPlainText(" GTBank 0123456789\nClean Corner Ltd \n");
    choose(find<QComboBox>(page, "closeHourBox"), "5 PM");
    choose(find<QComboBox>(page, "autoLockBox"), "Never");
    find<ToggleSwitch>(page, "openSundaysSwitch")->click();
    find<ToggleSwitch>(page, "showTipsSwitch")->click();
    recordWrites();

    find<QPushButton>(page, "saveSettingsButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
    EXPECT_EQ(message(), "Settings saved");
    // Keys nobody touched are written too, such as the phone number and the paper size. The
    // switches for due reminders and the customer signature are absent, because they store their
    // value when clicked. 5 PM is stored as "17" and "Never" as "0".
    const Writes expected{
        {"shop_name", "Clean Corner"}, {"shop_branch", ""}, {"shop_address", ""},
        {"shop_phone", "0803 000 0000"}, {"shop_email", ""}, {"shop_website", ""}, {"shop_social", ""},
        {"receipt_footer", ""}, {"paper", "roll80"}, {"open_hour", "4"}, {"close_hour", "17"},
        {"open_sundays", "true"}, {"auto_lock_minutes", "0"}, {"show_tips", "false"},
        {"bank_details", "GTBank 0123456789\nClean Corner Ltd"},
        {"invoice_message", shell::kDefaultInvoiceMessage},
    };
    EXPECT_EQ(written(), expected);
}

TEST_F(ShopSettingsScreenTest, LiveControlsStoreAtOnceAndTheRestWaitsForSave)
{
    signInAs("owner");
    auto* page = openShopSettings();
    EXPECT_TRUE(isOn(page, "customerSignatureSwitch"));
    EXPECT_TRUE(isOn(page, "dueRemindersSwitch"));

    find<ToggleSwitch>(page, "dueRemindersSwitch")->click();
    find<ToggleSwitch>(page, "customerSignatureSwitch")->click();
    // The paper choice is stored by the click itself, although the save writes this key as well.
    find<QAbstractButton>(page, "paper_a4")->click();
    // From here on the changes live in the form alone; leaving by the back button must drop them.
    find<ToggleSwitch>(page, "openSundaysSwitch")->click();
    choose(find<QComboBox>(page, "autoLockBox"), "2 minutes");
    find<QLineEdit>(page, "detail_shop_name")->setText("Never saved");
    EXPECT_TRUE(pumpUntil([&] { return stored("due_reminders") == "false"; }));
    EXPECT_TRUE(pumpUntil([&] { return stored("customer_signature") == "false"; }));
    EXPECT_TRUE(pumpUntil([&] { return stored("paper") == "a4"; }));

    // Another device turns the signature line back on: the live switch follows, the filled
    // form does not.
    put("customer_signature", "true");
    put("shop_name", "From the other till");
    EXPECT_TRUE(pumpUntil([&] { return isOn(page, "customerSignatureSwitch"); }));
    EXPECT_EQ(find<QLineEdit>(page, "detail_shop_name")->text(), "Never saved");

    find<QToolButton>(page, "backButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
    // Gives a write started while the page closes time to land, so the checks for missing keys
    // below mean something.
    test::pumpEvents(30);
    // An empty optional means the key was never stored, which differs from a stored "false".
    EXPECT_EQ(stored("open_sundays"), std::nullopt);
    EXPECT_EQ(stored("auto_lock_minutes"), std::nullopt);
    EXPECT_EQ(stored("shop_name"), "From the other till");
    EXPECT_EQ(stored("due_reminders"), "false");
}

TEST_F(ShopSettingsScreenTest, OthersThanTheOwnerAreRefusedAndNothingIsWritten)
{
    for (const std::string role : {"manager", "cashier"}) {
        SCOPED_TRACE(role);
        signInAs(role);
        // Taken after the sign-in and before the page opens, so the later comparison covers every
        // setting and not just the two that were tried.
        const auto before = allSettings();
        auto* page = openShopSettings();
        find<ToggleSwitch>(page, "dueRemindersSwitch")->click();
        ASSERT_TRUE(pumpUntil([&] { return message() == "Only the owner can change the shop settings."; }));
        EXPECT_TRUE(pumpUntil([&] { return isOn(page, "dueRemindersSwitch"); })) << "back to what is stored";
        // The second refusal has the same text. If this message stayed on screen, the wait after
        // the save click would be met by it before the save had answered.
        kit::SnackBarHost::of(&nav)->dismissCurrent();

        find<QLineEdit>(page, "detail_shop_name")->setText("Taken over");
        find<QPushButton>(page, "saveSettingsButton")->click();
        ASSERT_TRUE(pumpUntil([&] { return message() == "Only the owner can change the shop settings."; }));
        EXPECT_EQ(nav.depth(), 2) << "the page stays open";
        EXPECT_TRUE(find<QPushButton>(page, "saveSettingsButton")->isEnabled());
        EXPECT_EQ(allSettings(), before);
        kit::SnackBarHost::of(&nav)->dismissCurrent();
        // Takes the page off the stack so the next role again finds its own page at depth 2.
        nav.pop();
        test::pumpEvents(10);
    }
}

TEST_F(ShopSettingsScreenTest, AFailedWriteStopsTheSaveWithoutMessageAndTheScreenStays)
{
    signInAs("owner");
    auto* page = openShopSettings();
    // Paper is the ninth key of the save and the shop name the first, so the failure strikes after
    // other keys have been written. The old shop name can only still be there if those writes are
    // undone with it.
    refuseWritesOf("paper");
    find<QLineEdit>(page, "detail_shop_name")->setText("Clean Corner");
    find<QPushButton>(page, "saveSettingsButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !page->saving(); }));
    test::pumpEvents(30);
    EXPECT_EQ(nav.depth(), 2);
    EXPECT_FALSE(kit::SnackBarHost::of(&nav)->isShowing());
    EXPECT_EQ(stored("shop_name"), "My Laundry") << "a failed save leaves every key as it was";
    // This key comes right after paper in the save, so it shows that nothing is written past the
    // failure either.
    EXPECT_EQ(stored("open_hour"), std::nullopt);
    // The failure is reported in the log, not in a message on screen.
    EXPECT_NE(errorLog().find("[error] disk is full"), std::string::npos);
}

TEST_F(CountryCurrencySectionTest, NairaToCediAsksWithTheSameStoredAmountAndCancelKeepsTheCurrency)
{
    signInAs("owner");
    put("shop_country", "NG");
    put("shop_currency", "NGN");
    auto* page = openShopSettings();
    // The section is part of the shop settings page here; the tests below open it as a page of its
    // own.
    auto* section = page->findChild<CountryCurrencySection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->titleLabel()->text(), "Country and currency");

    choose(section->picker()->countryBox(), "Ghana");
    ASSERT_TRUE(pumpUntil([&] { return section->question() != nullptr; }));
    EXPECT_EQ(stored("shop_country"), "GH") << "the country is saved before the question";
    QDialog* dialog = section->question();
    EXPECT_EQ(find<QLabel>(dialog, "questionTitle")->text(), "Count in Ghanaian cedi?");
    // The stored number 150000 is read as whole naira on one side and as hundredths of a cedi on
    // the other: 150000 / 100 = 1,500.00.
    EXPECT_EQ(find<QLabel>(dialog, "questionText")->text().toStdString(),
              "Prices and past orders are not converted: \u20A6150,000 will show as GH\u20B5 1,500.00. Check "
              "your price list after changing.");
    EXPECT_EQ(shell::currentCurrency().code, "NGN") << "the sample in cedi leaves the naira in force";

    find<QPushButton>(dialog, "cancelButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return section->question() == nullptr; }));
    test::pumpEvents(30);
    EXPECT_EQ(stored("shop_currency"), "NGN");
    // Cancelling undoes half of the choice: the currency returns to naira, while the country stays
    // on Ghana because it was already stored.
    EXPECT_EQ(section->picker()->currency().code, "NGN");
    EXPECT_EQ(section->picker()->country().code, "GH");
}

TEST_F(CountryCurrencySectionTest, ChangeStoresTheNewCurrency)
{
    signInAs("owner");
    put("shop_currency", "NGN");
    auto* section = open<CountryCurrencySection>();
    // The item is looked up by the label the program itself builds, so the test does not depend on
    // its wording.
    choose(section->picker()->currencyBox(), QString::fromStdString(shell::currencyLabel(shell::findCurrency("EUR"))));
    ASSERT_TRUE(pumpUntil([&] { return section->question() != nullptr; }));
    EXPECT_EQ(find<QLabel>(section->question(), "questionTitle")->text(), "Count in Euro?");
    find<QPushButton>(section->question(), "changeButton")->click();
    EXPECT_TRUE(pumpUntil([&] { return stored("shop_currency") == "EUR"; }));
    EXPECT_EQ(stored("shop_country"), "NG") << "the unchanged country is saved again";
    // Waited for separately from the stored value, since the currency in force follows the setting
    // and may change a moment later.
    EXPECT_TRUE(pumpUntil([&] { return shell::currentCurrency().code == "EUR"; }));
    EXPECT_EQ(section->picker()->currency().code, "EUR");
}

TEST_F(CountryCurrencySectionTest, ACountryKeepingTheShopsCurrencyAsksNothing)
{
    struct Case {
        const char* country;
        const char* currency;
        const char* chosen;
        const char* storedCountry;
    };
    signInAs("owner");
    // Ireland and France share the euro. "Other country" is stored as XX and leaves the currency
    // alone, even in the last case, where a shop in Ghana already counts in dollars.
    for (const Case& c : {Case{"IE", "EUR", "France", "FR"}, Case{"NG", "NGN", "Other country", "XX"},
                          Case{"GH", "USD", "Other country", "XX"}}) {
        SCOPED_TRACE(c.chosen);
        put("shop_country", c.country);
        put("shop_currency", c.currency);
        auto* section = open<CountryCurrencySection>();
        choose(section->picker()->countryBox(), c.chosen);
        ASSERT_TRUE(pumpUntil([&] { return stored("shop_country") == c.storedCountry; }));
        // A question would come after the country is stored, so its absence is checked only after
        // giving it time to appear.
        test::pumpEvents(50);
        EXPECT_EQ(section->question(), nullptr);
        EXPECT_EQ(stored("shop_currency"), c.currency);
        EXPECT_EQ(section->picker()->currency().code, c.currency);
        nav.pop();
    }
}

TEST_F(CountryCurrencySectionTest, ARefusedChangeStoresNothingAndShowsTheStoredValues)
{
    signInAs("manager");
    put("shop_country", "NG");
    auto* section = open<CountryCurrencySection>();
    choose(section->picker()->countryBox(), "Ghana");
    ASSERT_TRUE(pumpUntil([&] { return message() == "Only the owner can change the shop settings."; }));
    EXPECT_EQ(section->question(), nullptr);
    EXPECT_EQ(stored("shop_country"), "NG");
    // The picker had moved to Ghana with the choice and must return to the stored country by
    // itself.
    EXPECT_EQ(section->picker()->country().code, "NG");
    EXPECT_EQ(section->picker()->currency().code, "NGN");
}

TEST_F(CountryCurrencySectionTest, AFailedCountryWriteGoesToTheErrorHookAndAsksNothing)
{
    signInAs("owner");
    put("shop_country", "NG");
    auto* section = open<CountryCurrencySection>();
    // Placed after the put of the same key, which would otherwise be refused as well.
    refuseWritesOf("shop_country");
    choose(section->picker()->countryBox(), "Ghana");
    // The picker going back to NG shows that the failed write has been dealt with.
    ASSERT_TRUE(pumpUntil([&] { return section->picker()->country().code == "NG"; }));
    test::pumpEvents(30);
    EXPECT_EQ(section->question(), nullptr);
    EXPECT_EQ(section->picker()->currency().code, "NGN");
    EXPECT_NE(errorLog().find("[error] disk is full"), std::string::npos);
}

TEST_F(GarmentTagsScreenTest, PackingCheckShowsTheStoredValueAndStoresAtOnce)
{
    signInAs("owner");
    auto* page = open<GarmentTagsScreen>();
    EXPECT_EQ(find<QLabel>(page, "pageTitle")->text(), "Garment tags");
    EXPECT_EQ(find<QLabel>(page, "packingCheckSubtitle")->text().toStdString(),
              "At \"Customer collected\", staff scan, type or tick each tag so no clothes go home with the wrong "
              "customer. Managers can skip it when needed.");
    // Only the exact text "true" turns the switch on. Having it come before "TRUE" matters: the
    // switch is on by then, so the last value has to turn it off again.
    for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{{"yes", false}, {"true", true},
                                                                            {"TRUE", false}}) {
        put("packing_check", value);
        EXPECT_TRUE(pumpUntil([&] { return isOn(page, "packingCheckSwitch") == on; })) << value;
    }
    // The stored "TRUE" shows as off, so the first click stores "true" and the second "false".
    find<ToggleSwitch>(page, "packingCheckSwitch")->click();
    EXPECT_TRUE(pumpUntil([&] { return stored("packing_check") == "true"; }));
    find<ToggleSwitch>(page, "packingCheckSwitch")->click();
    EXPECT_TRUE(pumpUntil([&] { return stored("packing_check") == "false"; }));

    find<QToolButton>(page, "backButton")->click();
    EXPECT_TRUE(pumpUntil([&] { return nav.depth() == 1; }));
}

TEST_F(GarmentTagsScreenTest, ACashierCannotTurnThePackingCheckOn)
{
    signInAs("cashier");
    auto* page = open<GarmentTagsScreen>();
    find<ToggleSwitch>(page, "packingCheckSwitch")->click();
    ASSERT_TRUE(pumpUntil([&] { return message() == "Only the owner can change the shop settings."; }));
    // The click moved the switch on; the refusal must bring it back to off, which is how a key
    // that was never stored shows.
    EXPECT_TRUE(pumpUntil([&] { return !isOn(page, "packingCheckSwitch"); }));
    EXPECT_EQ(stored("packing_check"), std::nullopt);
}

} // namespace
