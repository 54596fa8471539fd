/*
 * Works the shop set-up form through its named child widgets, then checks what it shows and what
 * it leaves in the database. A test fills the four fields, may pick a country, and clicks the
 * start button. A refused form is judged by its error labels and by the tables staying empty. An
 * accepted one is awaited through the current-user provider, and only then are prices, settings
 * and the activity log read.
 */
#include "shell/ui/country_currency_picker.h"
#include "shell/ui/setup_screen.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using vp::test::pumpUntil;

class SetupScreenTest : public ::testing::Test {
protected:
    void fill(const QString& shop, const QString& owner, const QString& pin, const QString& repeat)
    {
        screen->findChild<QLineEdit*>("shopName")->setText(shop);
        screen->findChild<QLineEdit*>("ownerName")->setText(owner);
        screen->findChild<QLineEdit*>("pin")->setText(pin);
        screen->findChild<QLineEdit*>("pinRepeat")->setText(repeat);
    }
    void chooseCountry(const QString& name)
    {
        auto* box = screen->findChild<vp::shell::ui::CountryCurrencyPicker*>()->countryBox();
        const int index = box->findText(name);
        box->setCurrentIndex(index);
        // Qt emits activated only for a person's choice, so setCurrentIndex alone would not reach
        // code that listens for it.
        emit box->activated(index); // as a person's choice does
    }
    // Finds the label named after the field plus "Error", so "pin" leads to "pinError". The screen
    // is never shown here, which makes isVisible() false throughout; isVisibleTo asks whether the
    // label would show with its screen. A missing label reads as no error.
    std::string errorUnder(const char* field)
    {
        auto* label = screen->findChild<QLabel*>(QString(field) + "Error");
        return label && label->isVisibleTo(screen.get()) ? label->text().toStdString() : "";
    }
    std::optional<vp::db::User> signedIn()
    {
        return app.container.read(vp::shell::currentUserProvider)->state();
    }
    std::int64_t count(const char* sql)
    {
        return app.query<std::int64_t>([sql](vp::sql::Connection& c) { return c.query(sql)[0].integer(0); });
    }

    vp::test::AppFixture app;
    // Declared after app, so it is built from a ready container and destroyed before it.
    std::unique_ptr<vp::shell::ui::SetupScreen> screen = std::make_unique<vp::shell::ui::SetupScreen>(app.container);
};

TEST_F(SetupScreenTest, FieldChecksShowUnderTheirFieldsAndWriteNothing)
{
    struct Case {
        QString shop, owner, pin, repeat;
        std::vector<std::pair<const char*, std::string>> errors;
    };
    // In the second case the eight digits are too many but the repeat matches, so one message is
    // expected. In the third, "1234" and "1234 " differ by a space, which counts as a mismatch.
    const std::vector<Case> cases{
        {"  ", "", "12", "", {{"shopName", "Enter your shop name"}, {"ownerName", "Enter your name"}, {"pin", "Use 4 to 6 digits"}, {"pinRepeat", "PINs do not match"}}},
        {"Shop", "Ada", "12345678", "12345678", {{"pin", "Use 4 to 6 digits"}}},
        {"Shop", "Ada", "1234", "1234 ", {{"pinRepeat", "PINs do not match"}}},
    };
    for (const auto& c : cases) {
        fill(c.shop, c.owner, c.pin, c.repeat);
        screen->findChild<QPushButton*>("startButton")->click();
        vp::test::pumpEvents(30);
        for (const char* field : {"shopName", "ownerName", "pin", "pinRepeat"}) {
            // Stays empty for a field the case does not list, so a message left over from the case
            // before fails the check.
            std::string expected;
            for (const auto& [f, message] : c.errors)
                if (std::string(f) == field)
                    expected = message;
            EXPECT_EQ(errorUnder(field), expected) << field;
        }
        EXPECT_FALSE(screen->busy());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM users"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings WHERE key = 'shop_country'"), 0);
}

TEST_F(SetupScreenTest, NairaShopKeepsItsPricesAndTheOwnerIsSignedIn)
{
    fill("  Clean Corner ", " Ada Obi ", "1234", "1234");
    screen->findChild<QPushButton*>("startButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return signedIn().has_value(); }));
    EXPECT_EQ(signedIn()->name, "Ada Obi");
    EXPECT_EQ(signedIn()->role, "owner");
    EXPECT_EQ(count("SELECT COUNT(*) FROM prices WHERE deleted_at IS NULL"), 105);
    ASSERT_TRUE(pumpUntil([&] { return count("SELECT COUNT(*) FROM activity_log WHERE action = 'sign_in'") == 1; }));
    // In LIKE a bare underscore matches any character; the escape makes it a literal one, so only
    // ids starting with "si_" count.
    EXPECT_EQ(count("SELECT COUNT(*) FROM activity_log WHERE id LIKE 'si\\_%' ESCAPE '\\'"), 1);
    EXPECT_EQ(app.query<std::string>([](vp::sql::Connection& c) { return c.query("SELECT value FROM settings WHERE key = 'shop_name'")[0].text(0); }),
              "Clean Corner");
}

TEST_F(SetupScreenTest, ChoosingTheUnitedStatesCountsInDollarsAndRetiresEveryPrice)
{
    chooseCountry("United States");
    EXPECT_EQ(screen->findChild<vp::shell::ui::CountryCurrencyPicker*>()->currency().code, "USD");
    fill("Wash Bar", "Sam", "246810", "246810");
    screen->findChild<QPushButton*>("startButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return signedIn().has_value(); }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM prices WHERE deleted_at IS NULL"), 0);
    // All 105 rows are still there although none is live: the prices are marked in deleted_at, not
    // removed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM prices"), 105);
    EXPECT_EQ(app.query<std::string>([](vp::sql::Connection& c) {
                  return c.query("SELECT value FROM settings WHERE key = 'shop_currency'")[0].text(0);
              }),
              "USD");
}

} // namespace
