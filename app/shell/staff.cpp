/*
 * Hashes and checks staff PINs, reads and writes the users table, and publishes the list of users.
 * makePinCredentials produces a salt and hash, which addStaff and updateStaff store as given,
 * without checking them or the role. At sign-in pinMatches recomputes the hash in whichever of two
 * forms the row holds, and upgradeLegacyPinHash can then replace the older form. usersProvider
 * follows the table through readUsers, and userNamesProvider is derived from it. The default
 * iteration count is shared by all threads and affects only new hashes.
 */
#include "shell/staff.h"

#include "database/database_providers.h"
#include "platform/crypto.h"
#include "shell/formatters.h"

#include <QObject>

#include <atomic>
#include <charconv>
#include <stdexcept>

namespace vp::shell {

namespace {

// hashPin writes this prefix and parseStoredHash requires it, so changing it would make existing
// PBKDF2 hashes fail to match.
constexpr std::string_view kHashScheme = "pbkdf2-sha256";
// saltFitsFormat relies on this size: 16 bytes encode to 22 characters plus "==". With another
// size, newly made salts would be refused at sign-in.
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kDerivedBytes = 32;

// Atomic because the default arguments read it at each call, possibly on another thread than the
// one that sets it.
std::atomic<int> g_defaultIterations{kPinHashIterations};

void checkIterations(int iterations)
{
    if (iterations < 1 || iterations > kMaxPinHashIterations)
        throw std::invalid_argument("PIN hash iteration count out of range");
}

bool isLowerHex(std::string_view text)
{
    for (char ch : text)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
            return false;
    return true;
}

struct StoredHash {
    int iterations = 0;
    std::string derived; // raw bytes
};

// Reads "pbkdf2-sha256$<iterations>$<64 lower-case hex digits>" strictly: one spelling per
// hash, so nothing that merely resembles a hash is accepted.
std::optional<StoredHash> parseStoredHash(std::string_view text)
{
    const auto first = text.find('$');
    if (first == std::string_view::npos || text.substr(0, first) != kHashScheme)
        return std::nullopt;
    const auto second = text.find('$', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::string_view count = text.substr(first + 1, second - first - 1);
    const std::string_view hex = text.substr(second + 1);

    // Nine digits fit an int, so the count cannot overflow, and refusing a leading zero keeps to
    // one spelling: "0500000" is not accepted for 500000.
    if (count.empty() || count.size() > 9 || count.front() == '0')
        return std::nullopt;
    StoredHash out;
    const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), out.iterations);
    if (ec != std::errc{} || end != count.data() + count.size())
        return std::nullopt;
    // Checked before any hashing, so an excessive count costs no time in pinMatches.
    if (out.iterations < 1 || out.iterations > kMaxPinHashIterations)
        return std::nullopt;

    if (hex.size() != kDerivedBytes * 2 || !isLowerHex(hex))
        return std::nullopt;
    // Taken without a test for failure, which relies on the length and digit check just above.
    out.derived = *crypto::fromHex(hex);
    return out;
}

// Decoding also catches characters outside the alphabet, which the length and padding checks would
// let through.
bool saltFitsFormat(std::string_view salt)
{
    if (salt.size() != 24 || salt.substr(22) != "==")
        return false;
    const auto bytes = crypto::base64UrlDecode(salt);
    return bytes && bytes->size() == kSaltBytes;
}

std::string trimmedText(std::string_view text) { return blankToNull(std::string(text)).value_or(""); }

} // namespace

bool isOwner(const db::User& user) { return user.role == kRoleOwner; }

bool canManage(const db::User& user) { return user.role == kRoleOwner || user.role == kRoleManager; }

// Counts and compares bytes, so a digit from another script, which takes several bytes in UTF-8,
// fails the range test.
bool isValidPin(std::string_view pin)
{
    if (pin.size() < 4 || pin.size() > 6)
        return false;
    for (char ch : pin)
        if (ch < '0' || ch > '9')
            return false;
    return true;
}

int defaultPinHashIterations() { return g_defaultIterations.load(); }

void setDefaultPinHashIterations(int iterations)
{
    checkIterations(iterations);
    g_defaultIterations.store(iterations);
}

// The salt goes in as its 24-character text, not as the 16 bytes it decodes to. pinMatches does
// the same; changing just one of them would lock users out.
std::string hashPin(std::string_view pin, std::string_view salt, int iterations)
{
    checkIterations(iterations);
    const std::string derived = crypto::pbkdf2HmacSha256(pin, salt, iterations, kDerivedBytes);
    return std::string(kHashScheme) + "$" + std::to_string(iterations) + "$" + crypto::toHex(derived);
}

PinCredentials makePinCredentials(std::string_view pin, int iterations)
{
    if (!isValidPin(pin))
        throw std::invalid_argument("A PIN is 4 to 6 digits");
    PinCredentials out;
    out.salt = crypto::base64UrlEncode(crypto::randomBytes(kSaltBytes));
    out.hash = hashPin(pin, out.salt, iterations);
    return out;
}

// The two forms cannot be confused, because a PBKDF2 hash contains "$" and letters outside the hex
// digits.
bool isLegacyPinHash(std::string_view storedHash)
{
    return storedHash.size() == 64 && isLowerHex(storedHash);
}

bool pinMatches(const db::User& user, std::string_view pin)
{
    // No stored hash comes from a PIN outside the format, so such a PIN is refused without the
    // cost of hashing it.
    if (!isValidPin(pin) || !saltFitsFormat(user.pinSalt))
        return false;
    // The older form carries no iteration count, so it has to be recognised before
    // parseStoredHash, which would refuse it.
    if (isLegacyPinHash(user.pinHash)) {
        const std::string digest = crypto::sha256(user.pinSalt + ":" + std::string(pin));
        return crypto::constantTimeEquals(digest, *crypto::fromHex(user.pinHash));
    }
    const auto stored = parseStoredHash(user.pinHash);
    if (!stored)
        return false;
    // Uses the count stored with the hash, not the current default; a hash made with 500000
    // iterations still matches after the default changes.
    const std::string derived = crypto::pbkdf2HmacSha256(pin, user.pinSalt, stored->iterations, kDerivedBytes);
    return crypto::constantTimeEquals(derived, stored->derived);
}

db::User addStaff(sql::Connection& c, std::string_view name, const std::string& pinHash,
                  const std::string& pinSalt, std::string_view role)
{
    return c.insertReturning(db::UsersCompanion::insert(trimmedText(name), std::string(role), pinHash, pinSalt));
}

bool updateStaff(sql::Connection& c, const std::string& userId, bool active, std::string_view name,
                 const std::optional<std::string>& pinHash, const std::optional<std::string>& pinSalt,
                 std::string_view role)
{
    // A new hash beside the old salt, or the reverse, would leave a row that the user's PIN no
    // longer matches.
    if (pinHash.has_value() != pinSalt.has_value())
        throw std::invalid_argument("A new PIN needs both its hash and its salt");
    db::UsersCompanion set;
    set.name = trimmedText(name);
    set.role = std::string(role);
    set.active = active;
    set.updatedAt = c.now();
    if (pinHash) {
        set.pinHash = *pinHash;
        set.pinSalt = *pinSalt;
    }
    return c.update(set, "id = ?", {userId}) > 0;
}

std::optional<db::User> upgradeLegacyPinHash(sql::Connection& c, const std::string& userId, std::string_view pin)
{
    const auto stored = c.selectOne<db::User>("WHERE id = ? AND deleted_at IS NULL", {userId});
    // The PIN may have been changed since the sign-in that brought it here: only the very
    // row it matched is upgraded.
    if (!stored || !isLegacyPinHash(stored->pinHash) || !pinMatches(*stored, pin))
        return std::nullopt;
    // Hashes the same PIN with a new salt at the default count, so the user notices no change.
    const PinCredentials fresh = makePinCredentials(pin);
    db::UsersCompanion set;
    set.pinHash = fresh.hash;
    set.pinSalt = fresh.salt;
    set.updatedAt = c.now();
    // Hashing takes a while, and the stored PIN may be replaced in the meantime. Requiring the old
    // hash in the condition makes the update touch no row then, so the newer PIN is kept.
    if (c.update(set, "id = ? AND pin_hash = ?", {userId, stored->pinHash}) == 0)
        return std::nullopt;
    return c.selectOne<db::User>("WHERE id = ?", {userId});
}

std::vector<db::User> readUsers(sql::Connection& c)
{
    return c.select<db::User>("WHERE deleted_at IS NULL ORDER BY name");
}

using UsersValue = state::AsyncValue<std::vector<db::User>>;

// Starts as loading; the watch later sets either the list or the error.
const state::Provider<UsersValue> usersProvider([](state::Ref<UsersValue>& ref) {
    auto db = ref.read(db::databaseProvider);
    auto context = std::make_shared<QObject>();
    auto watch = db->db().watch<std::vector<db::User>>(
        {"users"}, readUsers, context.get(),
        [&ref](const std::vector<db::User>& users) { ref.set(UsersValue::data(users)); },
        [&ref](std::exception_ptr e) { ref.set(UsersValue::error(e)); });
    // The callbacks hold a reference to ref, so the watch has to be stopped on disposal, and this
    // is done before the context object is released.
    ref.onDispose([watch, context]() mutable {
        watch->stop();
        context.reset();
    });
    return UsersValue::loading();
});

const state::Provider<std::map<std::string, std::string>> userNamesProvider(
    [](state::Ref<std::map<std::string, std::string>>& ref) {
        std::map<std::string, std::string> names;
        // There is no value while loading or after an error, and the map then stays empty.
        // Inactive users are included, so their names still resolve; deleted users are not.
        if (const auto* users = ref.watch(usersProvider).valueOrNull())
            for (const auto& u : *users)
                names.emplace(u.id, u.name);
        return names;
    },
    /*notifyOnlyWhenChanged=*/true);

} // namespace vp::shell
