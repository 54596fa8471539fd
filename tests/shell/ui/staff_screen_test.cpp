#include "shell/ui/staff_screen.h"
#include "shell/permissions.h"
#include "shell/ui/kit/navigator.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

using vp::db::User;
using vp::shell::checkStaffForm;
using vp::shell::PermissionError;
using vp::shell::saveStaff;
using vp::shell::StaffForm;
using vp::shell::ui::StaffDialog;
using vp::shell::ui::StaffScreen;
using vp::test::pumpUntil;

const std::string kName = "Enter a name";
const std::string kPin = "PIN must be 4 to 6 digits";
const std::string kOwner = "There must be at least one active owner";

User person(const std::string& id, const std::string& role, bool active = true)
{
    User u;
    u.id = id;
    u.name = id;
    u.role = role;
    u.active = active;
    return u;
}

std::string shown(const std::optional<std::string>& text) { return text.value_or("(none)"); }

TEST(StaffScreenFormCheck, NameComesFirstThenThePinFormatAfterTrimming)
{
    const User cashier = person("cy", "cashier");
    struct Case {
        std::string name;
        std::string pin;
        bool editing;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Ada", "", false, kPin},
        {"Ada", "123", false, kPin},
        {"Ada", "1234567", false, kPin},
        {"Ada", "12a4", false, kPin},
        {"Ada", "12 34", false, kPin},
        {"Ada", "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", false, kPin}, // Arabic-Indic digits
        {"Ada", " 2468 ", false, std::nullopt},
        {"Ada", "\t123456\n", false, std::nullopt},
        {"   ", "2468", false, kName},
        {"", "12", false, kName},
        {" \t ", "", true, kName},
        {"Ada", "", true, std::nullopt},
        {"Ada", "   ", true, std::nullopt},
        {"Ada", "99", true, kPin},
        {"Ada", " 97531 ", true, std::nullopt},
    };
    for (const auto& c : cases) {
        StaffForm form{c.name, c.pin, "cashier", true};
        const auto edited = c.editing ? std::optional(cashier) : std::nullopt;
        EXPECT_EQ(shown(checkStaffForm(form, {cashier}, edited)), shown(c.expected))
            << "name '" << c.name << "', PIN '" << c.pin << "', " << (c.editing ? "editing" : "adding");
    }
}

TEST(StaffScreenFormCheck, AnOwnerLeavingMustLeaveAnotherActiveOwner)
{
    const User ola = person("ola", "owner");
    const User pat = person("pat", "owner");
    const User patOff = person("pat", "owner", false);
    const User capital = person("cap", "Owner");
    const User cy = person("cy", "cashier");
    const User mo = person("mo", "manager");
    const User inactiveOwner = person("ivy", "owner", false);
    struct Case {
        const char* what;
        std::vector<User> users;
        std::optional<User> edited;
        std::string role;
        bool active;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"sole owner made manager", {ola, cy}, ola, "manager", true, kOwner},
        {"sole owner switched off", {ola, cy}, ola, "owner", false, kOwner},
        {"sole owner renamed", {ola, cy}, ola, "owner", true, std::nullopt},
        {"one of two owners made manager", {ola, pat}, ola, "manager", true, std::nullopt},
        {"one of two owners switched off", {ola, pat}, ola, "owner", false, std::nullopt},
        {"the other owner is inactive", {ola, patOff}, ola, "manager", true, kOwner},
        {"\"Owner\" with a capital is no owner", {ola, capital}, ola, "owner", false, kOwner},
        {"cashier made owner with no active owner", {cy, inactiveOwner}, cy, "owner", true, std::nullopt},
        {"manager switched off with no owner", {mo}, mo, "manager", false, std::nullopt},
        {"inactive owner kept inactive, no other", {inactiveOwner, cy}, inactiveOwner, "owner", false, kOwner},
        {"inactive owner kept inactive, another active", {inactiveOwner, ola}, inactiveOwner, "owner", false,
         std::nullopt},
        {"adding a manager to a shop without owners", {cy}, std::nullopt, "manager", true, std::nullopt},
    };
    for (const auto& c : cases) {
        StaffForm form{"Name", "", c.role, c.active};
        if (!c.edited)
            form.pin = "2468";
        EXPECT_EQ(shown(checkStaffForm(form, c.users, c.edited)), shown(c.expected)) << c.what;
    }
}

class StaffScreenSave : public ::testing::Test {
protected:
    std::vector<User> storedUsers()
    {
        return app.query<std::vector<User>>([](vp::sql::Connection& c) { return c.select<User>("ORDER BY id"); });
    }
    vp::shell::StaffSaveResult save(const std::optional<User>& actor, const StaffForm& form,
                                    const std::optional<User>& edited)
    {
        return app.query<vp::shell::StaffSaveResult>(
            [=](vp::sql::Connection& c) { return saveStaff(c, actor, form, edited); });
    }

    vp::test::AppFixture app;
};

TEST_F(StaffScreenSave, AddingStoresATrimmedActiveRowWhosePinWorks)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const auto result = save(ada, StaffForm{"  Ben  ", " 2468 ", "manager", false}, std::nullopt);
    ASSERT_FALSE(result.refusal) << *result.refusal;
    ASSERT_TRUE(result.saved);

    const auto users = storedUsers();
    ASSERT_EQ(users.size(), 2u);
    const User& ben = users[0].id == ada.id ? users[1] : users[0];
    EXPECT_EQ(ben, *result.saved);
    EXPECT_EQ(ben.name, "Ben");
    EXPECT_EQ(ben.role, "manager");
    EXPECT_TRUE(ben.active) << "a new staff member is always active";
    EXPECT_TRUE(vp::shell::pinMatches(ben, "2468"));
}

TEST_F(StaffScreenSave, AnEmptyPinKeepsHashAndSaltAndDigitsReplaceBoth)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const User ben = app.addUser("Ben", "cashier", "1111");

    app.clock.advance(60'000);
    auto result = save(ada, StaffForm{" Benny ", "  ", "manager", false}, ben);
    ASSERT_FALSE(result.refusal) << *result.refusal;
    User kept = *result.saved;
    EXPECT_EQ(kept.pinHash, ben.pinHash);
    EXPECT_EQ(kept.pinSalt, ben.pinSalt);
    EXPECT_EQ(kept.name, "Benny");
    EXPECT_EQ(kept.role, "manager");
    EXPECT_FALSE(kept.active);
    EXPECT_GT(kept.updatedAt, ben.updatedAt);

    result = save(ada, StaffForm{"Benny", "4321", "manager", true}, kept);
    ASSERT_FALSE(result.refusal) << *result.refusal;
    const User renewed = *result.saved;
    EXPECT_NE(renewed.pinHash, kept.pinHash);
    EXPECT_NE(renewed.pinSalt, kept.pinSalt);
    EXPECT_TRUE(vp::shell::pinMatches(renewed, "4321"));
    EXPECT_FALSE(vp::shell::pinMatches(renewed, "1111"));
    EXPECT_TRUE(renewed.active);
}

TEST_F(StaffScreenSave, RefusalsAndPeopleWhoAreNotOwnersWriteNothing)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const User cy = app.addUser("Cy", "cashier", "1111");
    const User mo = app.addUser("Mo", "manager", "2222");
    const User ivy = app.addUser("Ivy", "owner", "3333", /*active=*/false);
    // The signed-in row as held since sign-in; the stored row was made a manager meanwhile.
    User staleOwner = app.addUser("Ola", "manager", "4444");
    staleOwner.role = "owner";

    struct Case {
        const char* what;
        std::optional<User> actor;
        StaffForm form;
        std::optional<User> edited;
        std::optional<std::string> refusal; // none: a PermissionError is expected
    };
    const std::vector<Case> cases = {
        {"blank name", ada, {"  ", "2468", "cashier", true}, std::nullopt, kName},
        {"three-digit PIN", ada, {"Eve", "123", "cashier", true}, std::nullopt, kPin},
        {"sole active owner made manager", ada, {"Ada", "", "manager", true}, ada, kOwner},
        {"cashier adds", cy, {"Eve", "2468", "cashier", true}, std::nullopt, std::nullopt},
        {"manager edits", mo, {"Cyril", "", "manager", true}, cy, std::nullopt},
        {"nobody signed in", std::nullopt, {"Eve", "2468", "cashier", true}, std::nullopt, std::nullopt},
        {"inactive owner", ivy, {"Eve", "2468", "cashier", true}, std::nullopt, std::nullopt},
        {"held row says owner, stored row says manager", staleOwner, {"Eve", "2468", "owner", true},
         std::nullopt, std::nullopt},
    };
    const auto before = storedUsers();
    for (const auto& c : cases) {
        if (c.refusal) {
            const auto result = save(c.actor, c.form, c.edited);
            EXPECT_EQ(shown(result.refusal), shown(c.refusal)) << c.what;
            EXPECT_FALSE(result.saved) << c.what;
        } else {
            try {
                save(c.actor, c.form, c.edited);
                ADD_FAILURE() << c.what << ": saved without being an owner";
            } catch (const PermissionError& e) {
                EXPECT_STREQ(e.what(), "Only the owner can manage staff.") << c.what;
            }
        }
        EXPECT_EQ(storedUsers(), before) << c.what;
    }
}

TEST_F(StaffScreenSave, AListThatChangedSinceTheDialogOpenedCannotRemoveTheLastOwner)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const User ola = app.addUser("Ola", "owner", "1357");
    // While Ada's dialog was open, Ola stopped being an owner.
    app.query<bool>([&](vp::sql::Connection& c) {
        return vp::shell::updateStaff(c, ola.id, true, "Ola", std::nullopt, std::nullopt, "manager");
    });
    const auto result = save(ada, StaffForm{"Ada", "", "manager", true}, ada);
    EXPECT_EQ(shown(result.refusal), kOwner);
    const auto stored = app.query<std::optional<User>>(
        [&](vp::sql::Connection& c) { return c.selectOne<User>("WHERE id = ?", {ada.id}); });
    EXPECT_EQ(stored->role, "owner");
}

class StaffScreenUi : public ::testing::Test {
protected:
    std::unique_ptr<StaffScreen> openScreen()
    {
        auto s = std::make_unique<StaffScreen>(app.container);
        s->resize(480, 640);
        s->show();
        return s;
    }
    static QList<QAbstractButton*> cards(QWidget* screen)
    {
        return screen->findChildren<QAbstractButton*>("staffCard");
    }
    static QAbstractButton* cardOf(QWidget* screen, const User& user)
    {
        for (auto* card : cards(screen))
            if (card->property("userId").toString().toStdString() == user.id)
                return card;
        return nullptr;
    }
    static StaffDialog* dialogOf(QWidget* screen) { return screen->findChild<StaffDialog*>("staffDialog"); }
    std::optional<User> stored(const User& user)
    {
        return app.query<std::optional<User>>(
            [&](vp::sql::Connection& c) { return c.selectOne<User>("WHERE id = ?", {user.id}); });
    }
    std::int64_t userCount()
    {
        return app.query<std::int64_t>(
            [](vp::sql::Connection& c) { return c.query("SELECT COUNT(*) FROM users")[0].integer(0); });
    }

    vp::test::AppFixture app;
};

TEST_F(StaffScreenUi, CardsShowInactiveYouAndRolesWithNamesAsPlainText)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.addUser("<b>Ben</b>", "manager", "1111", /*active=*/false);
    app.addUser("Cy", "Head washer", "2222");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 3; }));

    EXPECT_EQ(screen->findChild<QLabel*>("staffTitle")->text(), "Staff");
    EXPECT_EQ(screen->findChild<QLabel*>("staffIntro")->text(),
              "Cashiers take orders and payments. Managers can also change prices and see reports. Only owners "
              "manage staff, settings and backups.");

    struct Expected {
        QString name;
        QString role;
        bool you;
    };
    // The database's text order puts "<" before letters.
    const std::vector<Expected> expected = {
        {"<b>Ben</b> (inactive)", "Manager", false},
        {"Ada", "Owner", true},
        {"Cy", "Head washer", false},
    };
    const auto shownCards = cards(screen.get());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto* card = shownCards[static_cast<int>(i)];
        auto* name = card->findChild<QLabel*>("staffName");
        EXPECT_EQ(name->text(), expected[i].name);
        EXPECT_EQ(name->textFormat(), Qt::PlainText);
        EXPECT_EQ(card->findChild<QLabel*>("staffRole")->text(), expected[i].role);
        EXPECT_EQ(card->findChild<QLabel*>("staffYou") != nullptr, expected[i].you) << i;
        EXPECT_EQ(card->findChild<QWidget*>("staffEditIcon") != nullptr, !expected[i].you) << i;
    }

    app.addUser("Dee", "cashier", "3333");
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 4; })) << "the list follows the table";
}

TEST_F(StaffScreenUi, AddingKeepsTheInputOnARefusalAndClosesWhenSaved)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 1; }));

    screen->findChild<QAbstractButton*>("addStaffButton")->click();
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>("staffDialogTitle")->text(), "Add staff");
    EXPECT_EQ(dialog->findChild<QLabel*>("staffPinLabel")->text(), QString::fromUtf8("PIN (4\u20136 digits)"));
    EXPECT_EQ(dialog->findChild<QWidget*>("staffActive"), nullptr) << "a new staff member is always active";
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleCashier")->isChecked());

    auto* name = dialog->findChild<QLineEdit*>("staffName");
    auto* pin = dialog->findChild<QLineEdit*>("staffPin");
    auto* error = dialog->findChild<QLabel*>("staffError");
    QTest::keyClicks(name, "Eve");
    QTest::keyClicks(pin, "12");
    EXPECT_EQ(pin->displayText(), QString::fromUtf8("\u2022\u2022"));
    dialog->findChild<QAbstractButton*>("roleManager")->click();
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), kPin);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(name->text(), "Eve");
    EXPECT_EQ(pin->text(), "12");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleManager")->isChecked());
    EXPECT_EQ(userCount(), 1);

    pin->setText("5555");
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return cards(screen.get()).size() == 2; }));
    const auto eve = app.query<std::optional<User>>(
        [](vp::sql::Connection& c) { return c.selectOne<User>("WHERE name = 'Eve'"); });
    ASSERT_TRUE(eve);
    EXPECT_EQ(eve->role, "manager");
    EXPECT_TRUE(vp::shell::pinMatches(*eve, "5555"));
}

TEST_F(StaffScreenUi, TheOwnCardEditsLikeAnyOtherAndTheLastOwnerStays)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cardOf(screen.get(), ada) != nullptr; }));

    cardOf(screen.get(), ada)->click();
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("staffDialogTitle")->text(), "Edit Ada");
    EXPECT_EQ(dialog->findChild<QLabel*>("staffPinLabel")->text(), "New PIN (leave blank to keep)");
    EXPECT_EQ(dialog->findChild<QLineEdit*>("staffName")->text(), "Ada");
    EXPECT_TRUE(dialog->findChild<QAbstractButton*>("roleOwner")->isChecked());
    auto* active = dialog->findChild<QAbstractButton*>("staffActive");
    ASSERT_TRUE(active);
    EXPECT_TRUE(active->isChecked());

    auto* error = dialog->findChild<QLabel*>("staffError");
    active->click();
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text().toStdString(), kOwner);
    EXPECT_EQ(stored(ada), ada);

    active->click();
    auto* name = dialog->findChild<QLineEdit*>("staffName");
    name->setText("Ada Obi");
    dialog->findChild<QPushButton*>("saveButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_EQ(stored(ada)->name, "Ada Obi");
    EXPECT_EQ(app.container.read(vp::shell::currentUserProvider)->state()->name, "Ada Obi")
        << "the signed-in user acts with the row as saved";
}

TEST_F(StaffScreenUi, AManagerSeesTheRefusalInTheDialogAndCancelSavesNothing)
{
    const User mo = app.addUser("Mo", "manager", "2222");
    const User cy = app.addUser("Cy", "cashier", "1111");
    app.addUser("Ada", "owner", "2580");
    app.signIn(mo);
    auto screen = openScreen();
    ASSERT_TRUE(pumpUntil([&] { return cardOf(screen.get(), cy) != nullptr; }));

    cardOf(screen.get(), cy)->click();
    QPointer<StaffDialog> dialog = dialogOf(screen.get());
    ASSERT_TRUE(dialog);
    dialog->findChild<QLineEdit*>("staffName")->setText("Cyril");
    dialog->findChild<QPushButton*>("saveButton")->click();
    auto* error = dialog->findChild<QLabel*>("staffError");
    ASSERT_TRUE(pumpUntil([&] { return error->isVisible(); }));
    EXPECT_EQ(error->text(), "Only the owner can manage staff.");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("staffName")->text(), "Cyril");

    dialog->findChild<QPushButton*>("cancelButton")->click();
    ASSERT_TRUE(pumpUntil([&] { return !dialog || !dialog->isVisible(); }));
    vp::test::pumpEvents(50);
    EXPECT_EQ(stored(cy), cy);
}

TEST_F(StaffScreenUi, BackLeavesThePageAndItsDialog)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    app.signIn(ada);
    vp::kit::Navigator nav;
    nav.push(new QWidget);
    auto* screen = new StaffScreen(app.container);
    nav.push(screen);
    nav.show();
    QPointer<QWidget> page = screen;
    ASSERT_TRUE(pumpUntil([&] { return cardOf(screen, ada) != nullptr; }));
    cardOf(screen, ada)->click();
    QPointer<StaffDialog> dialog = dialogOf(screen);
    ASSERT_TRUE(dialog);

    screen->findChild<QAbstractButton*>("backButton")->click();
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_FALSE(dialog && dialog->isVisible());
    // Without a running event loop, deferred deletions wait for an explicit turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page);
    EXPECT_FALSE(dialog);
}

} // namespace
