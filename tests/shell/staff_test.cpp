/*
 * Tests staff accounts from the role text and the PIN hash up to the stored row and the providers
 * that publish it. The PIN tests work on bare user values: credentials are made, put into a row
 * and matched, or spoiled in one respect and refused. The row tests run work on a database in a
 * temporary folder under a manual clock, so times can be compared exactly. The provider tests
 * change the same table and pump events until the published list has followed. The default hash
 * count is shared state, so a test that changes it has to put it back.
 */
#include "database/database_providers.h"
#include "platform/crypto.h"
#include "platform/platform_services.h"
#include "shell/staff.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <stdexcept>

namespace {

using namespace vp;
using vp::test::await;
using vp::test::pumpUntil;

// Low enough to keep the suite quick; high enough that 1 or 2 stored in its place differ.
constexpr int kTestIterations = 5;

db::User userWithRole(std::string role)
{
    db::User u;
    u.role = std::move(role);
    return u;
}

db::User userWithCredentials(const shell::PinCredentials& credentials)
{
    db::User u;
    u.pinHash = credentials.hash;
    u.pinSalt = credentials.salt;
    return u;
}

TEST(StaffRoles, RoleTestsCompareExactly)
{
    struct Case {
        const char* role;
        bool owner;
        bool manage;
    };
    // The comparison neither trims nor folds case, so "Owner" and "owner " have no rights at all.
    // An owner can also manage, but a manager is no owner.
    const Case cases[] = {
        {"owner", true, true},     {"manager", false, true}, {"cashier", false, false},
        {"Owner", false, false},   {"MANAGER", false, false}, {" owner", false, false},
        {"owner ", false, false},  {"", false, false},        {"admin", false, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(shell::isOwner(userWithRole(k.role)), k.owner) << '"' << k.role << '"';
        EXPECT_EQ(shell::canManage(userWithRole(k.role)), k.manage) << '"' << k.role << '"';
    }
}

TEST(StaffPin, FormatIsFourToSixAsciiDigits)
{
    struct Case {
        const char* pin;
        bool valid;
    };
    // Length and ASCII digits are all that counts, so "0000" passes. Nothing is trimmed here: "
    // 1234" is refused, while the staff form accepts spaces around its PIN text. "-123" has a
    // fitting length, so its sign alone refuses it.
    const Case cases[] = {
        {"1234", true},
        {"12345", true},
        {"123456", true},
        {"0000", true},
        {"123", false},
        {"1234567", false},
        {"12a4", false},
        {" 1234", false},
        {"1234 ", false},
        {"12 34", false},
        {"", false},
        {"\xd9\xa1\xd9\xa2\xd9\xa3\xd9\xa4", false},    // Arabic-Indic digits one to four
        {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94", false}, // full-width digits
        {"-123", false},
        {"+1234", false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(shell::isValidPin(k.pin), k.valid) << '"' << k.pin << '"';
}

TEST(StaffPin, CredentialsAreSaltedSelfDescribingAndFreeOfThePin)
{
    const auto a = shell::makePinCredentials("4821", kTestIterations);
    const auto b = shell::makePinCredentials("4821", kTestIterations);
    EXPECT_NE(a.salt, b.salt);
    EXPECT_NE(a.hash, b.hash) << "two users with the same PIN";

    for (const auto& c : {a, b}) {
        // Sixteen bytes in base64 make five full groups of three, 20 characters, and one byte
        // over, which takes two characters and "==": 24 in all, with the padding from position 22.
        ASSERT_EQ(c.salt.size(), 24u);
        EXPECT_EQ(c.salt.substr(22), "==");
        EXPECT_EQ(crypto::base64UrlDecode(c.salt)->size(), 16u);
        // The 5 is kTestIterations in decimal; this prefix and the hash texts in the tests below
        // must change with the constant.
        const std::string prefix = "pbkdf2-sha256$5$";
        ASSERT_EQ(c.hash.substr(0, prefix.size()), prefix);
        const std::string hex = c.hash.substr(prefix.size());
        EXPECT_EQ(hex.size(), 64u);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << c.hash;
        EXPECT_EQ(hex, crypto::toHex(crypto::pbkdf2HmacSha256("4821", c.salt, kTestIterations)))
            << "PBKDF2 over the PIN with the salt text as salt";
        // The digest's equality above already proves the PIN is not stored; searching the hex
        // digest for the PIN's digits would fail by chance about once in a thousand runs.
    }
    EXPECT_THROW(shell::makePinCredentials("12a4", kTestIterations), std::invalid_argument);
    EXPECT_THROW(shell::hashPin("1234", a.salt, 0), std::invalid_argument);
    EXPECT_THROW(shell::hashPin("1234", a.salt, shell::kMaxPinHashIterations + 1), std::invalid_argument);
}

TEST(StaffPin, DefaultCountCanBeLoweredAndIsWrittenIntoTheHash)
{
    const int before = shell::defaultPinHashIterations();
    shell::setDefaultPinHashIterations(3);
    const auto credentials = shell::makePinCredentials("1234");
    // Put back before the first assertion: the default outlives this test, and later ones would
    // otherwise hash with 3.
    shell::setDefaultPinHashIterations(before);
    EXPECT_EQ(credentials.hash.substr(0, 16), "pbkdf2-sha256$3$");
    // The default is already back at its old value here, so the match works because the 3 is read
    // from the hash.
    EXPECT_TRUE(shell::pinMatches(userWithCredentials(credentials), "1234"));
    EXPECT_THROW(shell::setDefaultPinHashIterations(0), std::invalid_argument);
    EXPECT_EQ(shell::defaultPinHashIterations(), before);
}

TEST(StaffPin, MatchesOnlyTheRightPinWithTheStoredCount)
{
    const auto credentials = shell::makePinCredentials("123456", kTestIterations);
    const auto user = userWithCredentials(credentials);
    EXPECT_TRUE(shell::pinMatches(user, "123456"));
    for (const char* wrong : {"123457", "12345", "1234567", "023456", " 123456", "654321", ""})
        EXPECT_FALSE(shell::pinMatches(user, wrong)) << '"' << wrong << '"';

    // A hash made with another count still verifies: the count is read from the hash.
    db::User other = user;
    other.pinHash = shell::hashPin("123456", user.pinSalt, 2);
    EXPECT_TRUE(shell::pinMatches(other, "123456"));

    // The same digest filed under another count is not the same hash.
    const std::string digest = credentials.hash.substr(credentials.hash.rfind('$') + 1);
    // The digest came from 5 rounds; recomputing with the 6 written here gives another one, so the
    // count cannot be altered on its own.
    other.pinHash = "pbkdf2-sha256$6$" + digest;
    EXPECT_FALSE(shell::pinMatches(other, "123456"));

    // Another salt with the same hash does not match either.
    other = user;
    other.pinSalt = shell::makePinCredentials("123456", kTestIterations).salt;
    EXPECT_FALSE(shell::pinMatches(other, "123456"));
}

TEST(StaffPin, MalformedStoredValuesNeverMatch)
{
    const auto credentials = shell::makePinCredentials("2468", kTestIterations);
    const std::string digest = credentials.hash.substr(credentials.hash.rfind('$') + 1);
    std::string upper = digest;
    // The cast matters because toupper is undefined for a negative char value.
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    // Each hash below carries the right digest, so only its malformation can refuse it.
    const std::string badHashes[] = {
        "",
        digest,
        "pbkdf2-sha256$5$" + upper,
        "pbkdf2-sha256$05$" + digest,
        "pbkdf2-sha256$+5$" + digest,
        "pbkdf2-sha256$$" + digest,
        "pbkdf2-sha256$5" + digest,
        "pbkdf2-sha256$5$" + digest + "$",
        "pbkdf2-sha256$5$" + digest + "00",
        "pbkdf2-sha256$5$" + digest.substr(0, 62),
        "pbkdf2-sha512$5$" + digest,
        "PBKDF2-SHA256$5$" + digest,
        " pbkdf2-sha256$5$" + digest,
        "pbkdf2-sha256$5$" + digest + " ",
    };
    // A lenient number parser would read "05" and "+5" as 5 and let them through, so the count's
    // spelling is part of the format. The digest, too, must be exactly 64 lower-case digits: two
    // more, two fewer or a trailing space is refused.
    for (const auto& hash : badHashes) {
        db::User u = userWithCredentials(credentials);
        u.pinHash = hash;
        EXPECT_FALSE(shell::pinMatches(u, "2468")) << hash;
    }

    // Salts: each bad salt gets a hash that is correct for it, so only the salt's form refuses.
    const std::string badSalts[] = {
        "",
        "short==",
        credentials.salt.substr(0, 22) + "AA",                  // no padding
        credentials.salt.substr(0, 22) + "A==",                 // 25 characters
        "+" + credentials.salt.substr(1),                       // standard alphabet
        credentials.salt.substr(0, 21) + "B==",                 // bits beyond the 16 bytes
    };
    // hashPin takes these salts as they are; it is pinMatches that refuses them. In the last one,
    // 16 bytes are 128 bits and 21 characters carry 126, so the 22nd character has two used bits
    // and four spare ones. "B" stands for 000001 and sets a spare bit, which the strict form
    // forbids.
    for (const auto& salt : badSalts) {
        db::User u;
        u.pinSalt = salt;
        u.pinHash = shell::hashPin("2468", salt, kTestIterations);
        EXPECT_FALSE(shell::pinMatches(u, "2468")) << '"' << salt << '"';
    }
}

TEST(StaffPin, RowsOfOlderVersionsMatchTheirSaltedSha256)
{
    const std::string salt = shell::makePinCredentials("2468", kTestIterations).salt;
    // The older form is the bare hex SHA-256 of salt, colon and PIN, with neither a scheme name
    // nor a count.
    const std::string legacy = crypto::sha256Hex(salt + ":2468");
    std::string upper = legacy;
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        std::string salt;
        std::string hash;
        std::string pin;
        bool matches;
    };
    // In the last two cases the digest is right for the PIN and salt given, so it is their format
    // that refuses them: a PIN of three digits, and a salt that is not 16 encoded bytes.
    const std::vector<Case> cases{
        {"the right PIN", salt, legacy, "2468", true},
        {"a wrong PIN", salt, legacy, "2469", false},
        {"the PIN with another salt", shell::makePinCredentials("2468", kTestIterations).salt, legacy, "2468", false},
        {"the digest without the colon", salt, crypto::sha256Hex(salt + "2468"), "2468", false},
        {"upper-case digits", salt, upper, "2468", false},
        {"one digit short", salt, legacy.substr(1), "2468", false},
        {"a PIN outside the format", salt, crypto::sha256Hex(salt + ":246"), "246", false},
        {"a salt outside the format", "salt", crypto::sha256Hex("salt:2468"), "2468", false},
    };
    for (const auto& c : cases) {
        db::User u;
        u.pinSalt = c.salt;
        u.pinHash = c.hash;
        EXPECT_EQ(shell::pinMatches(u, c.pin), c.matches) << c.what;
    }
    EXPECT_TRUE(shell::isLegacyPinHash(legacy));
    EXPECT_FALSE(shell::isLegacyPinHash(shell::hashPin("2468", salt, kTestIterations)));
}

// Gives each test a database of its own, under a clock that the test moves by hand.
class StaffRows : public ::testing::Test {
protected:
    template <class F>
    auto run(F f)
    {
        return await(db.run(std::move(f)));
    }
    // Members are built in the order written and destroyed in reverse, so the database comes after
    // the folder and clock it is given and goes before them.
    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    db::AppDatabase db{tmp.paths(), clock};
};

TEST_F(StaffRows, AddStaffStoresTrimmedNameAndDefaults)
{
    // addStaff stores hash and salt as given, without looking at their form, and puts the row in
    // as active.
    const auto user = run([](sql::Connection& c) {
        return shell::addStaff(c, " \t Ada Obi \n", "pbkdf2-sha256$5$ab", "salt", shell::kRoleCashier);
    });
    EXPECT_EQ(user.name, "Ada Obi");
    EXPECT_EQ(user.role, "cashier");
    EXPECT_EQ(user.pinHash, "pbkdf2-sha256$5$ab");
    EXPECT_EQ(user.pinSalt, "salt");
    EXPECT_TRUE(user.active);
    EXPECT_EQ(user.createdAt, sql::DateTime::fromMs(clock.nowMs()));
    EXPECT_EQ(user.id.size(), 36u);
    const auto stored = run([](sql::Connection& c) { return shell::readUsers(c); });
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], user);
}

TEST_F(StaffRows, ALegacyPinIsStoredAgainAsPbkdf2AfterItsFirstSignIn)
{
    const std::string salt = shell::makePinCredentials("2468", kTestIterations).salt;
    const std::string legacy = crypto::sha256Hex(salt + ":2468");
    const auto ada = run([&](sql::Connection& c) { return shell::addStaff(c, "Ada", legacy, salt, shell::kRoleOwner); });
    ASSERT_TRUE(shell::pinMatches(ada, "2468"));
    ASSERT_FALSE(shell::pinMatches(ada, "1357"));

    // A wrong PIN, or a row that is no longer the one signed in with, changes nothing.
    EXPECT_EQ(run([&](sql::Connection& c) { return shell::upgradeLegacyPinHash(c, ada.id, "1357"); }), std::nullopt);
    EXPECT_EQ(run([&](sql::Connection& c) { return shell::upgradeLegacyPinHash(c, "no-such-user", "2468"); }),
              std::nullopt);
    EXPECT_EQ(run([&](sql::Connection& c) { return c.selectOne<db::User>("WHERE id = ?", {ada.id}); }), ada);

    // Time has to move, or the updatedAt check below would hold even if the upgrade left the
    // column alone.
    clock.advance(1'000);
    // The upgrade needs the PIN in clear, since a PBKDF2 digest cannot be worked out from the old
    // digest; a sign-in is when it is at hand.
    const auto upgraded = run([&](sql::Connection& c) { return shell::upgradeLegacyPinHash(c, ada.id, "2468"); });
    ASSERT_TRUE(upgraded.has_value());
    const auto stored = run([&](sql::Connection& c) { return c.selectOne<db::User>("WHERE id = ?", {ada.id}); });
    EXPECT_EQ(stored, upgraded);
    EXPECT_EQ(stored->pinHash.rfind("pbkdf2-sha256$", 0), 0u) << stored->pinHash;
    EXPECT_NE(stored->pinSalt, salt) << "a fresh salt comes with the new hash";
    EXPECT_EQ(stored->updatedAt, sql::DateTime::fromMs(clock.nowMs()));
    EXPECT_FALSE(shell::isLegacyPinHash(stored->pinHash));
    EXPECT_TRUE(shell::pinMatches(*stored, "2468"));
    EXPECT_FALSE(shell::pinMatches(*stored, "1357"));

    // The next sign-in finds nothing left to upgrade.
    EXPECT_EQ(run([&](sql::Connection& c) { return shell::upgradeLegacyPinHash(c, ada.id, "2468"); }), std::nullopt);
    EXPECT_EQ(run([&](sql::Connection& c) { return c.selectOne<db::User>("WHERE id = ?", {ada.id}); }), stored);
}

TEST_F(StaffRows, UpdateStaffKeepsThePinUnlessBothPartsAreGiven)
{
    // The texts "hash-1" and "salt-1" are stored untouched, so a later read shows which pair the
    // row holds.
    const auto added = run([](sql::Connection& c) {
        return shell::addStaff(c, "Bola", "hash-1", "salt-1", shell::kRoleCashier);
    });
    clock.advance(60'000);

    auto after = run([id = added.id](sql::Connection& c) {
        EXPECT_TRUE(shell::updateStaff(c, id, false, "  Bola Ade ", std::nullopt, std::nullopt, shell::kRoleManager));
        return shell::readUsers(c).at(0);
    });
    EXPECT_EQ(after.name, "Bola Ade");
    EXPECT_EQ(after.role, "manager");
    EXPECT_FALSE(after.active);
    EXPECT_EQ(after.pinHash, "hash-1");
    EXPECT_EQ(after.pinSalt, "salt-1");
    EXPECT_EQ(after.createdAt, added.createdAt);
    EXPECT_EQ(after.updatedAt, sql::DateTime::fromMs(clock.nowMs()));

    after = run([id = added.id](sql::Connection& c) {
        EXPECT_TRUE(shell::updateStaff(c, id, true, "Bola Ade", std::string("hash-2"), std::string("salt-2"),
                                       shell::kRoleManager));
        // A new hash without its salt could not be matched again, so a lone half is refused with
        // an exception, and the pair written just before stays in the row. An unknown id is no
        // exception: the call returns false.
        EXPECT_THROW(shell::updateStaff(c, id, true, "Bola Ade", std::string("hash-3"), std::nullopt,
                                        shell::kRoleManager),
                     std::invalid_argument);
        EXPECT_FALSE(shell::updateStaff(c, "no-such-id", true, "X", std::nullopt, std::nullopt, shell::kRoleOwner));
        return shell::readUsers(c).at(0);
    });
    EXPECT_EQ(after.pinHash, "hash-2");
    EXPECT_EQ(after.pinSalt, "salt-2");
    EXPECT_TRUE(after.active);
}

class StaffProviders : public ::testing::Test {
protected:
    StaffProviders()
    {
        // The providers want shared pointers, but these objects are members of the fixture. The
        // empty deleter keeps the pointer from destroying them, and the overrides are in place
        // before a test first reads a provider.
        container.overrideWithValue(pathsProvider, std::shared_ptr<const Paths>(&tmp.paths(), [](const Paths*) {}));
        container.overrideWithValue(clockProvider, std::shared_ptr<const Clock>(&clock, [](const Clock*) {}));
    }
    db::AppDatabase& db() { return *container.read(db::databaseProvider); }
    // Null until the list first has a value, which is how a test tells loading from an empty
    // table.
    const std::vector<db::User>* users() { return container.read(shell::usersProvider).valueOrNull(); }
    // Gives an empty list both while loading and when there are no users; wait on users() where
    // the difference matters.
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        if (const auto* list = users())
            for (const auto& u : *list)
                out.push_back(u.name);
        return out;
    }

    test::TempDir tmp;
    ManualClock clock{1'765'000'000'000};
    // Declared last so that it is destroyed first, while the folder and clock its overrides point
    // to still exist.
    state::Container container;
};

TEST_F(StaffProviders, UsersListFollowsTheTableInPlainNameOrder)
{
    EXPECT_TRUE(container.read(shell::usersProvider).isLoading());
    EXPECT_TRUE(container.read(shell::userNamesProvider).empty());
    ASSERT_TRUE(pumpUntil([&] { return users() != nullptr; }));
    EXPECT_TRUE(users()->empty());

    // The names go in out of order, so a list in order of adding would fail below. Ids are made by
    // addStaff and handed back by name.
    const auto ids = await(db().run([](sql::Connection& c) {
        std::map<std::string, std::string> byName;
        for (const char* name : {"bola", "Chidi", "Ada"})
            byName[name] = shell::addStaff(c, name, "h", "s", shell::kRoleCashier).id;
        shell::updateStaff(c, byName["Chidi"], false, "Chidi", std::nullopt, std::nullopt, shell::kRoleCashier);
        return byName;
    }));
    // Upper case sorts before lower case in the database's plain order; inactive users stay.
    ASSERT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"Ada", "Chidi", "bola"}; }))
        << testing::PrintToString(names());
    EXPECT_EQ(container.read(shell::userNamesProvider),
              (std::map<std::string, std::string>{{ids.at("Ada"), "Ada"}, {ids.at("Chidi"), "Chidi"}, {ids.at("bola"), "bola"}}));

    // Removal is a mark: the row stays in the table with deletedAt set and leaves both the list
    // and the name map.
    await(db().run([id = ids.at("Ada")](sql::Connection& c) {
        db::UsersCompanion gone;
        gone.deletedAt = std::optional<sql::DateTime>(sql::DateTime::fromMs(c.clock().nowMs()));
        c.update(gone, "id = ?", {id});
    }));
    ASSERT_TRUE(pumpUntil([&] { return names() == std::vector<std::string>{"Chidi", "bola"}; }))
        << testing::PrintToString(names());
    EXPECT_EQ(container.read(shell::userNamesProvider).count(ids.at("Ada")), 0u);
    EXPECT_EQ(container.read(shell::userNamesProvider).size(), 2u);
}

} // namespace
