/*
 * Checks the shop settings on their way round: stored text is read into typed values and a form,
 * and the form is turned back into an ordered list of key and value writes. The pure steps are
 * tested on plain maps and forms, while the saving steps run against the fixture's database
 * through app.query. Two ways of writing are kept apart: saveShopSettings writes the whole form or
 * nothing, and storeShopSetting writes one key from a short list straight away. Both take the
 * acting user and refuse anyone but an active owner. Refusals and failures are proved by comparing
 * the full settings map before and after.
 */
#include "database/settings_store.h"
#include "shell/permissions.h"
#include "shell/shop_settings.h"
#include "support/app_fixture.h"
#include "support/setting_writes.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace vp;
using Writes = vp::test::SettingWrites;

class ShopSettings : public ::testing::Test {
protected:
    // Call this before the save under test; written() then gives the setting writes recorded from
    // that point.
    void recordWrites() { test::recordSettingWrites(app); }
    Writes written() { return test::settingWrites(app); }
    db::SettingsMap settings()
    {
        // Reads the whole map afresh on each call, so a test can keep one copy as "before" and
        // compare it with a later one.
        return app.query<db::SettingsMap>([](sql::Connection& c) { return db::readSettingsMap(c); });
    }
    // Writes straight through the store, with no actor and no check of the value, which lets a
    // test plant text such as "late" that the form would not produce.
    void put(const std::string& key, const std::string& value)
    {
        app.query<int>([=](sql::Connection& c) {
            db::writeSetting(c, key, value);
            return 0;
        });
    }
    void save(const db::User& by, const shell::ShopSettingsForm& form)
    {
        app.query<int>([&](sql::Connection& c) {
            shell::saveShopSettings(c, by, form);
            return 0;
        });
    }
    // Builds an actor in memory only; no users row is added. The result is optional because the
    // checks also accept "nobody", given as std::nullopt.
    static std::optional<db::User> as(const std::string& role, bool active = true)
    {
        db::User u;
        u.id = "u-" + role;
        u.name = "Sam";
        u.role = role;
        u.active = active;
        return u;
    }

    test::AppFixture app;
};

TEST_F(ShopSettings, WholeNumbersAreReadStrictly)
{
    // An empty second value means the text is refused. Blanks around the number and one leading
    // sign are accepted, blanks inside are not. "8.0" is refused although its value is whole, and
    // 99999999999 because it is larger than an int can hold.
    const std::vector<std::pair<std::string, std::optional<int>>> cases{
        {"8", 8},       {" 17\t", 17},  {"+9", 9},   {"-3", -3},          {"0", 0},
        {"", {}},       {"  ", {}},     {"8.5", {}}, {"8.0", {}},         {"eight", {}},
        {"8h", {}},     {"1 0", {}},    {"+-5", {}}, {"99999999999", {}}, {"-", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(shell::parseWholeNumber(text), expected) << "'" << text << "'";
}

TEST_F(ShopSettings, FaultyOrMissingValuesReadAsTheirDefaults)
{
    struct Case {
        db::SettingsMap map;
        int open, close, autoLock;
        bool sundays, tips, signature, reminders, packing;
        std::string paper, invoice;
    };
    const std::string defaultMessage = shell::kDefaultInvoiceMessage;
    // The first row has no keys at all, the second has every key with faulty text. Flags match
    // only the exact lower-case words: "TRUE" leaves Sundays at false and "False" leaves tips at
    // true. The paper name is case-sensitive too, so "A4" gives roll80 but "a4" is kept. The
    // invoice message differs from the rest: a missing key gives the default message, while a
    // stored empty text stays empty.
    const std::vector<Case> cases{
        {{}, 8, 19, 10, false, true, true, true, false, "roll80", defaultMessage},
        {{{"open_hour", "seven"}, {"close_hour", "7.5"}, {"auto_lock_minutes", "never"},
          {"open_sundays", "TRUE"}, {"show_tips", "False"}, {"customer_signature", "no"},
          {"due_reminders", ""}, {"packing_check", "yes"}, {"paper", "A4"}, {"invoice_message", ""}},
         8, 19, 10, false, true, true, true, false, "roll80", ""},
        // Whole numbers that no drop-down offers are kept as they are.
        {{{"open_hour", "4"}, {"close_hour", "2"}, {"auto_lock_minutes", "15"},
          {"open_sundays", "true"}, {"show_tips", "false"}, {"customer_signature", "false"},
          {"due_reminders", "false"}, {"packing_check", "true"}, {"paper", "a4"}, {"invoice_message", "Hi"}},
         4, 2, 15, true, false, false, false, true, "a4", "Hi"},
        {{{"auto_lock_minutes", "0"}, {"paper", "roll58"}}, 8, 19, 0, false, true, true, true, false, "roll58",
         defaultMessage},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(shell::openHour(c.map), c.open);
        EXPECT_EQ(shell::closeHour(c.map), c.close);
        EXPECT_EQ(shell::autoLockMinutes(c.map), c.autoLock);
        EXPECT_EQ(shell::openOnSundays(c.map), c.sundays);
        EXPECT_EQ(shell::showTips(c.map), c.tips);
        EXPECT_EQ(shell::customerSignature(c.map), c.signature);
        EXPECT_EQ(shell::dueReminders(c.map), c.reminders);
        EXPECT_EQ(shell::packingCheck(c.map), c.packing);
        EXPECT_EQ(shell::receiptPaperName(c.map), c.paper);
        EXPECT_EQ(shell::invoiceMessage(c.map), c.invoice);

        // The form has to agree with the single readers for the same map, or the page would show
        // one value while the rest of the app uses another.
        const shell::ShopSettingsForm form = shell::shopSettingsForm(c.map);
        EXPECT_EQ(form.openHour, c.open);
        EXPECT_EQ(form.closeHour, c.close);
        EXPECT_EQ(form.autoLockMinutes, c.autoLock);
        EXPECT_EQ(form.openSundays, c.sundays);
        EXPECT_EQ(form.showTips, c.tips);
        EXPECT_EQ(form.paper, c.paper);
        EXPECT_EQ(form.invoiceMessage, c.invoice);
    }
}

TEST_F(ShopSettings, HourDropDownOffersFiveAmToElevenPm)
{
    const auto hours = shell::openingHourChoices();
    // Both ends count: 5 to 23 is 23 - 5 + 1 = 19 hours. The size is asserted, not just expected,
    // because front() and back() on an empty list are undefined.
    ASSERT_EQ(hours.size(), 19u);
    EXPECT_EQ(hours.front(), 5);
    EXPECT_EQ(hours.back(), 23);
    // The hours around noon are where a 12-hour label goes wrong most easily: 12 must not become
    // "0 PM", and 13 is the first hour that has 12 taken off.
    const std::vector<std::pair<int, std::string>> labels{
        {5, "5 AM"}, {11, "11 AM"}, {12, "12 PM"}, {13, "1 PM"}, {17, "5 PM"}, {23, "11 PM"},
    };
    for (const auto& [hour, label] : labels)
        EXPECT_EQ(shell::hourLabel(hour), label) << hour;
}

TEST_F(ShopSettings, SaveWritesEveryKeyInOrderTrimmed)
{
    shell::ShopSettingsForm form;
    // The eight details are matched to their keys by position, from shop_name to receipt_footer,
    // so changing the order here would put values under the wrong keys. The footer is wrapped in
    // no-break spaces, which must be trimmed like ordinary blanks.
    form.details = {"  Clean Corner  ", " ", "12 Allen Avenue\n", "0803 123 4567", "", "", "", "\u00A0Thanks!\u00A0"};
    form.paper = "a4";
    form.openHour = 4;
    form.closeHour = 21;
    form.openSundays = true;
    form.autoLockMinutes = 0;
    form.showTips = false;
    // Only the outer blanks and line breaks go; the break between the two lines belongs to the
    // text and must survive.
    form.bankDetails = "\n  GTBank 0123456789\nClean Corner Ltd  \n";
    form.invoiceMessage = "   ";
    // Values that trim to nothing are still written, as empty text, so clearing a field on the
    // page really clears the stored value. The hour 4 goes through unchanged although the
    // drop-down starts at 5.
    const Writes expected{
        {"shop_name", "Clean Corner"}, {"shop_branch", ""}, {"shop_address", "12 Allen Avenue"},
        {"shop_phone", "0803 123 4567"}, {"shop_email", ""}, {"shop_website", ""}, {"shop_social", ""},
        {"receipt_footer", "Thanks!"}, {"paper", "a4"}, {"open_hour", "4"}, {"close_hour", "21"},
        {"open_sundays", "true"}, {"auto_lock_minutes", "0"}, {"show_tips", "false"},
        {"bank_details", "GTBank 0123456789\nClean Corner Ltd"}, {"invoice_message", ""},
    };
    EXPECT_EQ(shell::shopSettingsWrites(form), expected);

    // Recording has to start before the save. The list is then checked twice, once as built from
    // the form and once as it reached the database, so that saving can neither add, drop nor
    // reorder a write.
    recordWrites();
    const auto owner = app.addUser("Ada", "owner", "1234");
    save(owner, form);
    EXPECT_EQ(written(), expected);
    const auto stored = settings();
    for (const auto& [key, value] : expected)
        EXPECT_EQ(stored.at(key), value) << key;
}

TEST_F(ShopSettings, AnUnreadFormLeavesThePaperAlone)
{
    // A form that was never filled from the settings has no paper chosen. Writing it would replace
    // the printer's paper with nothing, so that key is left out: 16 keys less one gives 15.
    const shell::ShopSettingsForm unread;
    const auto writes = shell::shopSettingsWrites(unread);
    for (const auto& [key, value] : writes)
        EXPECT_NE(key, "paper");
    EXPECT_EQ(writes.size(), 15u);
}

TEST_F(ShopSettings, OpeningAndSavingUnchangedKeepsOddValuesAndFillsDefaults)
{
    // A shop that never saw the page: no invoice message, no footer, an hour no drop-down offers.
    put("open_hour", "4");
    put("auto_lock_minutes", "15");
    // Not a whole number, so the form reads it as the default 19, and saving then stores "19" in
    // its place. The odd but whole 4 and 15 above pass through untouched.
    put("close_hour", "late");
    const auto owner = app.addUser("Ada", "owner", "1234");
    const auto form = shell::shopSettingsForm(settings());
    save(owner, form);
    const auto stored = settings();
    EXPECT_EQ(stored.at("open_hour"), "4");
    EXPECT_EQ(stored.at("auto_lock_minutes"), "15");
    EXPECT_EQ(stored.at("close_hour"), "19");
    EXPECT_EQ(stored.at("invoice_message"), shell::kDefaultInvoiceMessage);
    EXPECT_EQ(stored.at("receipt_footer"), "");
    EXPECT_EQ(stored.at("shop_name"), "My Laundry");
    EXPECT_EQ(stored.at("paper"), "roll80");
}

TEST_F(ShopSettings, AFailedWriteLeavesEveryKeyAsItWas)
{
    const auto owner = app.addUser("Ada", "owner", "1234");
    // This first save gives the keys their rows. The trigger below fires on UPDATE only, so a key
    // without a row would be inserted and the planned failure would not happen.
    shell::ShopSettingsForm saved;
    saved.details = {"Clean Corner", "Ikeja", "12 Allen Avenue", "0803", "a@b.ng", "cc.ng", "IG @cc", "Thanks"};
    saved.paper = "roll58";
    saved.openHour = 7;
    saved.bankDetails = "GTBank";
    saved.invoiceMessage = "Check first";
    save(owner, saved);
    const auto before = settings();

    // A failure at the first key, in the middle and at the last: none of the new values stays.
    shell::ShopSettingsForm changed;
    // The details, paper, opening hour, bank details and message all differ from the first save,
    // so a single new value left behind would show up in the comparison with "before".
    changed.details = {"Sparkle", "Lekki", "1 Marina", "0805", "s@p.ng", "sp.ng", "IG @sp", "Bye"};
    changed.paper = "a4";
    changed.openHour = 9;
    changed.closeHour = 20;
    changed.openSundays = true;
    changed.autoLockMinutes = 2;
    changed.showTips = false;
    changed.bankDetails = "Zenith";
    changed.invoiceMessage = "Thank you";
    for (const char* failing : {"shop_name", "open_hour", "invoice_message"}) {
        SCOPED_TRACE(failing);
        app.query<int>([&](sql::Connection& c) {
            // RAISE(ABORT) undoes just the statement that failed, not the earlier ones. With
            // "invoice_message" as the failing key, the 15 writes before it have already succeeded
            // and have to be rolled back by the save.
            c.execute(std::string("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.settings WHEN new.key = '") +
                      failing + "' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
            return 0;
        });
        const auto notices = app.query<std::pair<bool, std::size_t>>([&](sql::Connection& c) {
            bool threw = false;
            // The error is caught inside the callback, so app.query sees a normal return and the
            // rollback must come from saveShopSettings itself. Catching it here also allows the
            // notices to be taken from the same connection afterwards.
            try {
                shell::saveShopSettings(c, owner, changed);
            } catch (const sql::SqlError&) {
                threw = true;
            }
            return std::pair{threw, c.takeNotices().size()};
        });
        EXPECT_TRUE(notices.first) << "the failure reaches the caller";
        EXPECT_EQ(notices.second, 0u) << "nothing changed, so nobody is told of a change";
        EXPECT_EQ(settings(), before);
        // The next round creates a trigger of the same name, and the final save must succeed, so
        // it has to go at the end of each round.
        app.query<int>([](sql::Connection& c) {
            c.execute("DROP TRIGGER temp.refuse");
            return 0;
        });
    }

    // Without the failure the same save writes every key, announced once.
    const auto notices = app.query<std::vector<sql::TableSet>>([&](sql::Connection& c) {
        shell::saveShopSettings(c, owner, changed);
        return c.takeNotices();
    });
    // One entry for sixteen writes: listeners are told once per save, not once per key.
    EXPECT_EQ(notices, (std::vector<sql::TableSet>{{"settings"}}));
    const auto stored = settings();
    for (const auto& [key, value] : shell::shopSettingsWrites(changed))
        EXPECT_EQ(stored.at(key), value) << key;
}

TEST_F(ShopSettings, OnlyAnActiveOwnerChangesThemAndARefusalWritesNothing)
{
    const auto before = settings();
    shell::ShopSettingsForm form;
    form.details[0] = "Taken Over";
    form.paper = "a4";
    // Two wrong roles, the right role on an inactive account, and no user at all. Role and active
    // flag must both hold.
    const std::vector<std::pair<std::string, std::optional<db::User>>> refused{
        {"cashier", as("cashier")}, {"manager", as("manager")}, {"former owner", as("owner", false)},
        {"nobody", std::nullopt},
    };
    for (const auto& [who, actor] : refused) {
        SCOPED_TRACE(who);
        try {
            app.query<int>([&](sql::Connection& c) {
                shell::saveShopSettings(c, actor, form);
                return 0;
            });
            // Records the failure without leaving the test, so the remaining actors are still
            // tried.
            ADD_FAILURE() << "saved";
        } catch (const shell::PermissionError& e) {
            EXPECT_STREQ(e.what(), "Only the owner can change the shop settings.");
        }
        // These are the keys an owner may store at once, which means the refusal can only be due
        // to the actor.
        for (const char* key : {"paper", "customer_signature", "due_reminders", "packing_check", "shop_country",
                                "shop_currency"})
            EXPECT_THROW(app.query<int>([&](sql::Connection& c) {
                shell::storeShopSetting(c, actor, key, "false");
                return 0;
            }),
                         shell::PermissionError)
                << key;
    }
    EXPECT_EQ(settings(), before);
}

TEST_F(ShopSettings, StoringAtOnceTakesOnlyTheKeysThatStoreAtOnce)
{
    const auto owner = app.addUser("Ada", "owner", "1234");
    const std::vector<std::pair<std::string, std::string>> atOnce{
        {"paper", "roll58"},         {"customer_signature", "false"}, {"due_reminders", "false"},
        {"packing_check", "true"},   {"shop_country", "GH"},          {"shop_currency", "GHS"},
    };
    for (const auto& [key, value] : atOnce) {
        EXPECT_TRUE(shell::isStoredAtOnce(key)) << key;
        app.query<int>([&](sql::Connection& c) {
            shell::storeShopSetting(c, owner, key, value);
            return 0;
        });
    }
    const auto stored = settings();
    for (const auto& [key, value] : atOnce)
        EXPECT_EQ(stored.at(key), value) << key;

    // The form's own keys wait for "Save settings"; anything else is not these pages' to write.
    for (const char* key : {"shop_name", "open_hour", "show_tips", "auto_lock_minutes", "order_types", "pin"}) {
        EXPECT_FALSE(shell::isStoredAtOnce(key)) << key;
        EXPECT_THROW(app.query<int>([&](sql::Connection& c) {
            shell::storeShopSetting(c, owner, key, "x");
            return 0;
        }),
                     std::invalid_argument)
            << key;
    }
    EXPECT_EQ(settings(), stored);
}

} // namespace
