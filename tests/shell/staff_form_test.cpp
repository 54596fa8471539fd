/*
 * Checks the rules for adding and editing staff at two levels. The form check runs as a plain
 * function on a form, a list of users and the row being edited, and gives back one message or
 * none. The save runs such forms against a stored users table, where it also decides who may write
 * and what the row becomes. In both, an absent edited row means adding and a present one means
 * editing. The save tests compare what comes back with the rows read from the table afterwards.
 */
#include "shell/staff_form.h"
#include "shell/permissions.h"
#include "shell/staff.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace {

using vp::db::User;
using vp::shell::checkStaffForm;
using vp::shell::PermissionError;
using vp::shell::saveStaff;
using vp::shell::StaffForm;

const std::string kName = "Enter a name";
const std::string kPin = "PIN must be 4 to 6 digits";
const std::string kOwner = "There must be at least one active owner";

// The id doubles as the name. PIN hash and salt are not set, so these rows serve the form check
// and not PIN matching.
User person(const std::string& id, const std::string& role, bool active = true)
{
    User u;
    u.id = id;
    u.name = id;
    u.role = role;
    u.active = active;
    return u;
}

// Lets a failed comparison print the message itself. Two absent values compare equal as "(none)",
// so an expected absence needs no separate branch.
std::string shown(const std::optional<std::string>& text) { return text.value_or("(none)"); }

TEST(StaffFormCheck, NameComesFirstThenThePinFormatAfterTrimming)
{
    const User cashier = person("cy", "cashier");
    struct Case {
        std::string name;
        std::string pin;
        bool editing;
        std::optional<std::string> expected;
    };
    // The row with an empty name and the PIN "12" breaks both rules and gets the name's message,
    // which fixes the order. A PIN that is blank after trimming is refused when adding but
    // accepted when editing, while "99" is refused even when editing: once something is typed, the
    // format counts.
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
        // Role cashier and active, with a cashier as the edited row, keep the owner rule out of
        // play, so the result depends on name and PIN alone.
        StaffForm form{c.name, c.pin, "cashier", true};
        const auto edited = c.editing ? std::optional(cashier) : std::nullopt;
        EXPECT_EQ(shown(checkStaffForm(form, {cashier}, edited)), shown(c.expected))
            << "name '" << c.name << "', PIN '" << c.pin << "', " << (c.editing ? "editing" : "adding");
    }
}

TEST(StaffFormCheck, AnOwnerLeavingMustLeaveAnotherActiveOwner)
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
    // The rule applies when the edited row is an owner: a manager or cashier can be changed even
    // if the shop has no active owner. After an owner's edit, this row or another must be an
    // active owner. Ivy shows the strict side: she is inactive already and stays so, yet with no
    // other active owner the edit is refused, and with Ola in the list it passes.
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
        // A blank PIN means keep the old one, which makes sense for an edit alone; adding needs
        // digits here, or the PIN message would hide the owner rule's answer.
        if (!c.edited)
            form.pin = "2468";
        EXPECT_EQ(shown(checkStaffForm(form, c.users, c.edited)), shown(c.expected)) << c.what;
    }
}

class StaffSave : public ::testing::Test {
protected:
    // The fixed order lets two reads of an unchanged table compare equal element by element.
    std::vector<User> storedUsers()
    {
        return app.query<std::vector<User>>([](vp::sql::Connection& c) { return c.select<User>("ORDER BY id"); });
    }
    // Captures by value, so the work holds its own copies of the arguments. What saveStaff throws
    // comes out of this call, which the permission cases rely on.
    vp::shell::StaffSaveResult save(const std::optional<User>& actor, const StaffForm& form,
                                    const std::optional<User>& edited)
    {
        return app.query<vp::shell::StaffSaveResult>(
            [=](vp::sql::Connection& c) { return saveStaff(c, actor, form, edited); });
    }

    vp::test::AppFixture app;
};

TEST_F(StaffSave, AddingStoresATrimmedActiveRowWhosePinWorks)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    // The form says inactive, yet the row must come out active: adding ignores that flag.
    const auto result = save(ada, StaffForm{"  Ben  ", " 2468 ", "manager", false}, std::nullopt);
    ASSERT_FALSE(result.refusal) << *result.refusal;
    ASSERT_TRUE(result.saved);

    const auto users = storedUsers();
    ASSERT_EQ(users.size(), 2u);
    // Rows come ordered by id, not by time of adding, so the new one can be at either place.
    const User& ben = users[0].id == ada.id ? users[1] : users[0];
    EXPECT_EQ(ben, *result.saved);
    EXPECT_EQ(ben.name, "Ben");
    EXPECT_EQ(ben.role, "manager");
    EXPECT_TRUE(ben.active) << "a new staff member is always active";
    EXPECT_TRUE(vp::shell::pinMatches(ben, "2468"));
}

TEST_F(StaffSave, AnEmptyPinKeepsHashAndSaltAndDigitsReplaceBoth)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const User ben = app.addUser("Ben", "cashier", "1111");

    // Moves time on so that the edit's updatedAt can be later than the row's.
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

TEST_F(StaffSave, RefusalsAndPeopleWhoAreNotOwnersWriteNothing)
{
    // Ivy is inactive and Ola is stored as a manager, so Ada is the one active owner, as the third
    // case needs.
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
    // The permission cases carry forms that would pass the check, so nothing but the actor can
    // stop them.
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
                // Reached only when the save returned; the failure is recorded and the remaining
                // cases still run.
                ADD_FAILURE() << c.what << ": saved without being an owner";
            } catch (const PermissionError& e) {
                EXPECT_STREQ(e.what(), "Only the owner can manage staff.") << c.what;
            }
        }
        EXPECT_EQ(storedUsers(), before) << c.what;
    }
}

TEST_F(StaffSave, AListThatChangedSinceTheDialogOpenedCannotRemoveTheLastOwner)
{
    const User ada = app.addUser("Ada", "owner", "2580");
    const User ola = app.addUser("Ola", "owner", "1357");
    // While Ada's dialog was open, Ola stopped being an owner.
    app.query<bool>([&](vp::sql::Connection& c) {
        return vp::shell::updateStaff(c, ola.id, true, "Ola", std::nullopt, std::nullopt, "manager");
    });
    // Ada's change was allowed when the dialog opened, with two active owners. Now she is the
    // last, so the save has to judge by the stored rows and not by what the dialog knew.
    const auto result = save(ada, StaffForm{"Ada", "", "manager", true}, ada);
    EXPECT_EQ(shown(result.refusal), kOwner);
    const auto stored = app.query<std::optional<User>>(
        [&](vp::sql::Connection& c) { return c.selectOne<User>("WHERE id = ?", {ada.id}); });
    EXPECT_EQ(stored->role, "owner");
}

} // namespace
