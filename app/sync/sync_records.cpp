/*
 * Turns loosely typed input, such as JSON members, setting texts and table names, into checked
 * values the rest of sync can use. The readers answer none or null for input of the wrong kind,
 * while syncedDef and tableColumns throw, since an unknown table there cannot be worked around.
 * Table lookups all start from syncedTableKeys, so a name outside that list gets no further.
 * loadCredentials builds on the same number parser and is the one reader that tells "sync is off"
 * apart from "the stored key is broken".
 */
#include "sync/sync_records.h"

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "platform/record_envelope.h"

#include <charconv>
#include <limits>
#include <unordered_map>

namespace vp::sync {

namespace {

constexpr const char* kDamagedKeyMessage =
    "The sync key on this computer is damaged. Leave the shop's sync and join again.";

} // namespace

// The result points at the list's own entry, so callers must not free it.
const db::SyncedTable* syncedTable(std::string_view table)
{
    for (const auto& t : db::syncedTableKeys())
        if (table == t.table)
            return &t;
    return nullptr;
}

const sql::TableDef& syncedDef(std::string_view table)
{
    const db::SyncedTable* t = syncedTable(table);
    // Two lookups can fail here: the name may be missing from the synced list, or be listed
    // without a table declaration. Both end in the same exception, so callers never get a null
    // definition.
    const sql::TableDef* def = t ? db::findTable(t->table) : nullptr;
    if (!def)
        throw std::invalid_argument("not a synced table");
    return *def;
}

std::string q(std::string_view name) { return sql::quoteIdentifier(name); }

std::string placeholders(std::size_t n)
{
    std::string out;
    // The first pass adds no comma, so 1 gives "?" and 0 gives an empty text.
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

std::optional<std::int64_t> wholeNumber(const Json& v)
{
    // The unsigned case has to come first, because is_number_integer is also true for unsigned
    // values. Read as signed, a number above the 64-bit signed maximum would come out negative.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        return n >= 0 ? std::optional(n) : std::nullopt;
    }
    if (v.is_string())
        return parseWholeNumberText(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Unlike wholeNumber this keeps negative numbers and refuses digits held as text: -5 gives -5 here
// and none there, "5" gives none here and 5 there.
std::optional<std::int64_t> jsonInteger(const Json& v)
{
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    return std::nullopt;
}

// The pointer leads into the object passed in, so it is good only while that object lives and is
// not changed.
const Json* member(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> textMember(const Json& object, const char* name)
{
    const Json* v = member(object, name);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::int64_t> integerOf(const sql::SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    return std::nullopt;
}

void upsertKnown(sql::Connection& c, const std::string& table, const std::string& id, std::int64_t u)
{
    // Versions are not compared: with 7 stored, a call with 5 leaves 5, so the last call decides.
    c.write("INSERT INTO sync_known (tbl, row_id, u) VALUES (?, ?, ?) "
            "ON CONFLICT (tbl, row_id) DO UPDATE SET u = excluded.u",
            {table, id, u}, {});
}

std::optional<std::int64_t> parseWholeNumberText(std::string_view text)
{
    // The largest 18-digit number is below the 64-bit signed maximum, so accepted text cannot
    // overflow.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Parsing must reach the end of the text, so "12a" gives none. The sign test also refuses
    // "-0", which would otherwise pass as 0.
    if (ec != std::errc() || end != text.data() + text.size() || n < 0 || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    return n;
}

const std::vector<std::string>& tableColumns(std::string_view table)
{
    // Built on the first call and kept for the life of the program, so the returned references
    // stay valid. A listed table without a declaration is left out and then throws like an unknown
    // one.
    static const auto columns = [] {
        std::unordered_map<std::string, std::vector<std::string>> out;
        for (const auto& t : db::syncedTableKeys()) {
            const sql::TableDef* def = db::findTable(t.table);
            if (!def)
                continue;
            auto& list = out[t.table];
            for (const auto& col : def->columns)
                list.emplace_back(col.name);
        }
        return out;
    }();
    const auto it = columns.find(std::string(table));
    if (it == columns.end())
        throw std::invalid_argument("not a synced table");
    return it->second;
}

std::optional<std::size_t> syncedTablePosition(std::string_view table)
{
    const auto& keys = db::syncedTableKeys();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (table == keys[i].table)
            return i;
    return std::nullopt;
}

std::optional<SyncCredentials> loadCredentials(sql::Connection& c)
{
    const auto shop = db::readSetting(c, "sync_shop");
    const auto secret = db::readSetting(c, "sync_secret");
    const auto key = db::readSetting(c, "sync_key");
    const auto device = db::readSetting(c, "sync_device");
    if (!shop || !secret || !key || !device || shop->empty())
        return std::nullopt;
    SyncCredentials out;
    out.shop = *shop;
    out.secret = *secret;
    out.device = *device;
    // A decoding failure and a wrong length give the same SyncError, so callers handle one kind of
    // damaged key.
    try {
        out.key = crypto::decodeBase64Url(*key);
    } catch (const crypto::EnvelopeError&) {
        throw SyncError(kDamagedKeyMessage, 0);
    }
    if (out.key.size() != crypto::kEnvelopeKeyBytes)
        throw SyncError(kDamagedKeyMessage, 0);
    const auto index = db::readSetting(c, "sync_index");
    const auto n = index ? parseWholeNumberText(*index) : std::nullopt;
    // A missing, unreadable or too large index becomes 1 instead of failing: "7" gives 7,
    // "3000000000" does not fit an int and gives 1.
    out.index = n && *n <= std::numeric_limits<int>::max() ? static_cast<int>(*n) : 1;
    out.deviceSecret = db::readSetting(c, kDeviceSecretKey).value_or(std::string());
    return out;
}

} // namespace vp::sync
