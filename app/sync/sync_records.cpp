#include "sync/sync_records.h"

#include "database/settings_store.h"
#include "database/sync_capture.h"
#include "database/tables/all_tables.h"
#include "orders/order_details.h"
#include "platform/record_envelope.h"
#include "shell/activity_log.h"
#include "shell/problem_log.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace vp::sync {

namespace {

using sql::SqlArgs;
using sql::SqlValue;

constexpr std::size_t kTotalsChunk = 200;
constexpr const char* kDamagedKeyMessage =
    "The sync key on this computer is damaged. Leave the shop's sync and join again.";
constexpr const char* kOutOfOrderMessage = "The sync server sent rows out of order. Sync will try again later.";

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
    const sql::TableDef* def = t ? db::findTable(t->table) : nullptr;
    if (!def)
        throw std::invalid_argument("not a synced table");
    return *def;
}

std::string q(std::string_view name) { return sql::quoteIdentifier(name); }

std::string placeholders(std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// A whole number of a JSON value: a non-negative integer, or a text of decimal digits.
std::optional<std::int64_t> wholeNumber(const Json& v)
{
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

// An integer of any sign held as a JSON integer.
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

Json toJson(const SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    return nullptr;
}

// A pulled value that does not fit its column.
class RowValueError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

SqlValue columnValue(const sql::ColumnDef& col, const Json& v)
{
    if (v.is_null())
        return std::monostate{};
    const std::string where = std::string("the value of ") + col.name + " has the wrong kind";
    switch (col.kind) {
    case sql::ColKind::Text:
        if (v.is_string())
            return v.get<std::string>();
        break;
    case sql::ColKind::Bool:
        if (v.is_boolean())
            return std::int64_t{v.get<bool>() ? 1 : 0};
        [[fallthrough]];
    case sql::ColKind::Integer:
    case sql::ColKind::DateTime:
        if (auto n = jsonInteger(v))
            return *n;
        break;
    case sql::ColKind::Real:
        if (auto n = jsonInteger(v))
            return static_cast<double>(*n);
        if (v.is_number_float())
            return v.get<double>();
        break;
    }
    throw RowValueError(where);
}

bool isConstraintFailure(const sql::SqlError& e) { return (e.code() & 0xff) == SQLITE_CONSTRAINT; }

// The statements below run once per row: write() keeps them prepared and announces nothing,
// since the batch tells every table as changed at its end.

void upsertKnown(sql::Connection& c, const std::string& table, const std::string& id, std::int64_t u)
{
    c.write("INSERT INTO sync_known (tbl, row_id, u) VALUES (?, ?, ?) "
            "ON CONFLICT (tbl, row_id) DO UPDATE SET u = excluded.u",
            {table, id, u}, {});
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return out;
}

std::optional<std::int64_t> integerOf(const SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    return std::nullopt;
}

struct ApplyState {
    int applied = 0;
    std::set<std::string> orders;
    std::set<std::string> garmentTypes;
};

void collectTouched(ApplyState& st, const PulledRow& row)
{
    const auto text = [&](const char* name) { return textMember(row.record, name); };
    if (row.table == "orders")
        st.orders.insert(row.id);
    else if (row.table == "order_items" || row.table == "payments") {
        if (auto o = text("order_id"))
            st.orders.insert(*o);
    } else if (row.table == "garment_types")
        st.garmentTypes.insert(row.id);
    else if (row.table == "prices") {
        if (auto g = text("garment_type_id"))
            st.garmentTypes.insert(*g);
    }
}

// One row's rules; returns whether it was applied. Throws RowValueError or SqlError.
bool applyOneRow(sql::Connection& c, const PulledRow& row, ApplyState& st)
{
    // The record must name the row it was sealed for.
    const db::SyncedTable* synced = syncedTable(row.table);
    if (!synced || textMember(row.record, synced->keyColumn) != row.id)
        return false;
    if (row.table == "settings") {
        const auto& keys = db::syncedSettingKeys();
        if (std::find(keys.begin(), keys.end(), row.id) == keys.end())
            return false;
        const auto local = c.query("SELECT MAX(changed_at) FROM sync_outbox WHERE tbl = 'settings' AND row_id = ?",
                                   {row.id});
        const std::int64_t localChange = local.empty() ? 0 : integerOf(local[0].at(0)).value_or(0);
        if (localChange > row.u)
            return false;
        const Json* value = member(row.record, "value");
        if (!value || !value->is_string())
            throw RowValueError("the value of value has the wrong kind");
        c.write("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                {row.id, value->get<std::string>()}, {});
        upsertKnown(c, row.table, row.id, row.u);
        return true;
    }

    const sql::TableDef& def = syncedDef(row.table);
    const std::string table = q(def.name);
    const auto local = c.query("SELECT updated_at FROM " + table + " WHERE id = ?", {row.id});
    if (!local.empty()) {
        const auto updated = integerOf(local[0].at(0));
        if (updated && *updated > std::numeric_limits<std::int64_t>::max() / 1000)
            return false;
        if (updated && *updated * 1000 > row.u)
            return false;
    }

    std::vector<std::string> columns;
    SqlArgs values;
    for (const auto& col : def.columns) {
        const Json* v = member(row.record, col.name);
        if (!v)
            continue;
        columns.emplace_back(col.name);
        values.push_back(columnValue(col, *v));
    }
    if (std::find(columns.begin(), columns.end(), "id") == columns.end())
        return false;

    if (local.empty() && mergeByNaturalKey(c, row.table, row.id, row.u, row.record, columns)) {
        upsertKnown(c, row.table, row.id, row.u);
        if (auto g = textMember(row.record, "garment_type_id"))
            st.garmentTypes.insert(*g);
        return true;
    }

    std::string names;
    std::string sets;
    for (const auto& name : columns) {
        names += (names.empty() ? "" : ", ") + q(name);
        if (name != "id")
            sets += (sets.empty() ? "" : ", ") + q(name) + " = excluded." + q(name);
    }
    std::string sqlText = "INSERT INTO " + table + " (" + names + ") VALUES (" + placeholders(columns.size()) + ")";
    sqlText += sets.empty() ? " ON CONFLICT (id) DO NOTHING" : " ON CONFLICT (id) DO UPDATE SET " + sets;
    c.write(sqlText, values, {});
    upsertKnown(c, row.table, row.id, row.u);
    collectTouched(st, row);
    return true;
}

} // namespace

std::optional<std::int64_t> parseWholeNumberText(std::string_view text)
{
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < 0 || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    return n;
}

const std::vector<std::string>& tableColumns(std::string_view table)
{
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

std::string quoteSqlText(std::string_view text)
{
    std::string out = "'";
    for (char ch : text) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out + "'";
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
    try {
        out.key = crypto::decodeBase64Url(*key);
    } catch (const crypto::EnvelopeError&) {
        throw SyncError(kDamagedKeyMessage, 0);
    }
    if (out.key.size() != crypto::kEnvelopeKeyBytes)
        throw SyncError(kDamagedKeyMessage, 0);
    const auto index = db::readSetting(c, "sync_index");
    const auto n = index ? parseWholeNumberText(*index) : std::nullopt;
    out.index = n && *n <= std::numeric_limits<int>::max() ? static_cast<int>(*n) : 1;
    return out;
}

// ---- Push ----

PushBatch readPushBatch(sql::Connection& c, const SyncCredentials& credentials, std::size_t limit)
{
    PushBatch batch;
    const auto entries = c.query("SELECT id, tbl, row_id, changed_at FROM sync_outbox ORDER BY id LIMIT ?",
                                 {static_cast<std::int64_t>(limit)});
    if (entries.empty())
        return batch;
    batch.entries = entries.size();
    const std::int64_t firstId = entries.front().integer(0);
    batch.lastOutboxId = entries.back().integer(0);

    std::map<std::pair<std::string, std::string>, std::int64_t> known;
    for (const auto& r : c.query("SELECT DISTINCT k.tbl, k.row_id, k.u FROM sync_known k "
                                 "JOIN sync_outbox o ON o.tbl = k.tbl AND o.row_id = k.row_id "
                                 "WHERE o.id BETWEEN ? AND ?",
                                 {firstId, batch.lastOutboxId}))
        known[{r.text(0), r.text(1)}] = r.integer(2);

    // Tables in order of first appearance, keys in order of first appearance, last change time.
    std::vector<std::string> tables;
    std::map<std::string, std::vector<std::string>> keys;
    std::map<std::pair<std::string, std::string>, std::int64_t> lastChange;
    for (const auto& e : entries) {
        const std::string table = e.text(1);
        if (!syncedTable(table))
            continue;
        const std::string key = e.text(2);
        auto& list = keys[table];
        if (list.empty())
            tables.push_back(table);
        const auto place = std::make_pair(table, key);
        if (!lastChange.count(place))
            list.push_back(key);
        lastChange[place] = e.integer(3);
    }

    for (const auto& table : tables) {
        const sql::TableDef& def = syncedDef(table);
        const std::string keyColumn = syncedTable(table)->keyColumn;
        const auto& list = keys[table];
        for (std::size_t from = 0; from < list.size(); from += kSyncBatchRows) {
            const std::size_t n = std::min(kSyncBatchRows, list.size() - from);
            SqlArgs args(list.begin() + static_cast<std::ptrdiff_t>(from),
                         list.begin() + static_cast<std::ptrdiff_t>(from + n));
            const auto rows = c.query("SELECT " + def.selectList() + " FROM " + q(def.name) + " WHERE " +
                                          q(keyColumn) + " IN (" + placeholders(n) + ")",
                                      args);
            for (const auto& r : rows) {
                Json record = Json::object();
                for (std::size_t i = 0; i < def.columns.size(); ++i)
                    record[def.columns[i].name] = toJson(r.at(i));
                const Json& keyValue = record[keyColumn];
                if (!keyValue.is_string())
                    continue;
                const std::string id = keyValue.get<std::string>();
                std::int64_t u = 0;
                if (table == "settings") {
                    u = lastChange[{table, id}];
                } else if (const Json& updated = record["updated_at"]; updated.is_number_integer()) {
                    u = updated.get<std::int64_t>() * 1000;
                }
                const auto k = known.find({table, id});
                Json item = Json::object();
                item["t"] = table;
                item["id"] = id;
                item["u"] = u;
                item["b"] = k == known.end() ? 0 : k->second;
                item["d"] = crypto::encryptRecord(credentials.key, record.dump(), table + "/" + id);
                batch.items.push_back(std::move(item));
                batch.records[{table, id}] = std::move(record);
            }
        }
    }
    return batch;
}

int commitPushBatch(sql::Connection& c, const SyncCredentials& credentials, const PushBatch& batch, const Json& reply)
{
    return c.transaction([&] {
        for (const auto& item : batch.items)
            upsertKnown(c, item["t"].get<std::string>(), item["id"].get<std::string>(), item["u"].get<std::int64_t>());
        c.execute("DELETE FROM sync_outbox WHERE id <= ?", {batch.lastOutboxId});
        int notes = 0;
        const Json* conflicts = member(reply, "conflicts");
        if (!conflicts || !conflicts->is_array())
            return notes;
        for (const auto& conflict : *conflicts) {
            const auto t = textMember(conflict, "t");
            const auto id = textMember(conflict, "id");
            if (!t || !id)
                continue;
            const auto it = batch.records.find({*t, *id});
            if (logPushConflict(c, credentials, conflict,
                                it == batch.records.end() ? std::nullopt : std::optional<Json>(it->second)))
                ++notes;
        }
        return notes;
    });
}

bool logPushConflict(sql::Connection& c, const SyncCredentials& credentials, const Json& conflict,
                     const std::optional<Json>& localRecord)
{
    if (!localRecord || !localRecord->is_object())
        return false;
    const auto t = textMember(conflict, "t");
    const auto id = textMember(conflict, "id");
    const auto theirsEnvelope = textMember(conflict, "theirs");
    if (!t || !id || !theirsEnvelope || !syncedTable(*t))
        return false;
    if (*t == "payments" || *t == "activity_log" || *t == "settings")
        return false;
    Json theirs;
    try {
        theirs = Json::parse(crypto::decryptRecord(credentials.key, *theirsEnvelope, *t + "/" + *id));
    } catch (const std::exception&) {
        return false;
    }
    if (!theirs.is_object())
        return false;

    const bool keptYours = textMember(conflict, "kept") == std::optional<std::string>("yours");
    const Json& kept = keptYours ? *localRecord : theirs;
    const Json& replaced = keptYours ? theirs : *localRecord;

    const sql::TableDef& def = syncedDef(*t);
    static const std::set<std::string> kLeftOut{"updated_at", "created_at", "device_id", "branch_id",
                                                "paid",       "subtotal",   "total"};
    const auto compareText = [](const Json* v) -> std::string {
        if (!v || v->is_null())
            return "null";
        return v->is_string() ? v->get<std::string>() : v->dump();
    };
    const auto shownText = [&](const Json* v) -> std::string { return !v || v->is_null() ? "" : compareText(v); };

    std::vector<std::string> changes;
    for (const auto& [name, value] : localRecord->items()) {
        if (kLeftOut.count(name))
            continue;
        // Secret columns (PIN hashes and salts) never reach the activity log.
        const sql::ColumnDef* col = def.column(name);
        if (!col || col->secret)
            continue;
        const Json* before = member(replaced, name.c_str());
        const Json* after = member(kept, name.c_str());
        if (compareText(before) == compareText(after))
            continue;
        changes.push_back(name + " \"" + shownText(before) + "\" \u2192 \"" + shownText(after) + "\"");
    }
    if (changes.empty())
        return false;

    const auto localText = [&](const char* name) { return shownText(member(*localRecord, name)); };
    std::string recordName;
    if (*t == "orders")
        recordName = "order #" + localText("number");
    else if (*t == "customers")
        recordName = "customer " + localText("name");
    else if (*t == "users")
        recordName = "staff " + localText("name");
    else {
        recordName = *t;
        std::replace(recordName.begin(), recordName.end(), '_', ' ');
    }
    const std::string other = textMember(conflict, "by").value_or("the other device");
    const std::string keptDevice = keptYours ? credentials.device : other;
    const std::string replacedDevice = keptYours ? other : credentials.device;
    std::string joined;
    for (const auto& change : changes)
        joined += (joined.empty() ? "" : "; ") + change;
    std::optional<std::string> orderId;
    if (*t == "orders")
        orderId = *id;
    else if (*t == "order_items")
        orderId = textMember(*localRecord, "order_id");
    const db::Activity note = shell::logActivity(
        c, shell::action::kSyncConflict,
        "Changed on two devices at once: " + recordName + ". Kept the newer edit from " + keptDevice +
            "; it replaced the edit from " + replacedDevice + " (" + joined + ").",
        orderId);
    // Both devices of a conflict may note it; the device column tells whose note it is.
    c.write("UPDATE activity_log SET device_id = ? WHERE id = ?", {credentials.device, note.id}, {});
    return true;
}

// ---- Pull and apply ----

std::int64_t readPullCursor(sql::Connection& c)
{
    const auto text = db::readSetting(c, kCursorKey);
    if (!text)
        return 0;
    return parseWholeNumberText(*text).value_or(0);
}

std::vector<PulledRow> openPulledRows(const Json& rows, const SyncCredentials& credentials)
{
    std::vector<PulledRow> out;
    if (!rows.is_array())
        return out;
    for (const auto& row : rows) {
        if (!row.is_object())
            continue;
        const auto t = textMember(row, "t");
        const auto id = textMember(row, "id");
        const auto d = textMember(row, "d");
        const Json* uValue = member(row, "u");
        const auto u = uValue ? jsonInteger(*uValue) : std::nullopt;
        if (!t || !id || !d || !u)
            continue;
        const db::SyncedTable* table = syncedTable(*t);
        if (!table)
            continue;
        Json record;
        try {
            record = Json::parse(crypto::decryptRecord(credentials.key, *d, *t + "/" + *id));
        } catch (const std::exception&) {
            continue;
        }
        if (!record.is_object())
            continue;
        // The envelope binds the place; the record's own key must name the same row.
        if (textMember(record, table->keyColumn) != id)
            continue;
        out.push_back(PulledRow{*t, *id, *u, std::move(record), textMember(row, "by").value_or("")});
    }
    return out;
}

bool isOwnKnownRow(sql::Connection& c, const PulledRow& row, const SyncCredentials& credentials)
{
    if (row.by.empty() || row.by != credentials.device)
        return false;
    const auto known = c.query("SELECT u FROM sync_known WHERE tbl = ? AND row_id = ?", {row.table, row.id});
    return !known.empty() && integerOf(known[0].at(0)) == row.u;
}

PullStep applyPulledBatch(sql::Connection& c, const SyncCredentials& credentials, const Json& reply,
                          std::int64_t since, bool fullPull)
{
    PullStep step;
    const Json* rows = member(reply, "rows");
    if (!rows || !rows->is_array() || rows->empty()) {
        step.ended = true;
        return step;
    }
    const Json* s = member(rows->back(), "s");
    const auto position = s ? wholeNumber(*s) : std::nullopt;
    if (!position || *position <= since)
        throw SyncError(kOutOfOrderMessage, 200);
    const Json* more = member(reply, "more");
    step.more = more && more->is_boolean() && more->get<bool>();

    std::vector<PulledRow> opened;
    for (auto& row : openPulledRows(*rows, credentials))
        if (fullPull || !isOwnKnownRow(c, row, credentials))
            opened.push_back(std::move(row));
    const std::string cursor = std::to_string(*position);
    if (opened.empty()) {
        db::writeSetting(c, kCursorKey, cursor);
        return step;
    }
    step.applied = applyPulledRows(c, opened, [&](sql::Connection& conn) { db::writeSetting(conn, kCursorKey, cursor); });
    return step;
}

int applyPulledRows(sql::Connection& c, const std::vector<PulledRow>& rows,
                    const std::function<void(sql::Connection&)>& alsoInTransaction)
{
    if (rows.empty() && !alsoInTransaction)
        return 0;
    if (c.inTransaction())
        throw std::logic_error("pulled rows are applied outside any transaction");

    std::vector<const PulledRow*> sorted;
    for (const auto& r : rows)
        if (syncedTablePosition(r.table))
            sorted.push_back(&r);
    std::stable_sort(sorted.begin(), sorted.end(), [](const PulledRow* a, const PulledRow* b) {
        return *syncedTablePosition(a->table) < *syncedTablePosition(b->table);
    });

    // Rows arrive in any order across batches (an item before its order): the checks are off
    // for the batch and on again before anything else writes.
    c.execute("PRAGMA foreign_keys = OFF");
    int applied = 0;
    try {
        applied = c.transaction([&] {
            ApplyState st;
            c.execute("UPDATE sync_state SET applying = 1 WHERE id = 1");
            for (const PulledRow* row : sorted) {
                try {
                    const bool done = c.transaction([&] { return applyOneRow(c, *row, st); });
                    if (done)
                        ++st.applied;
                } catch (const sql::SqlError& e) {
                    if (!isConstraintFailure(e))
                        throw;
                    shell::writeLog("sync apply " + row->table + "/" + row->id, e.what());
                } catch (const RowValueError& e) {
                    shell::writeLog("sync apply " + row->table + "/" + row->id, e.what());
                }
            }
            if (!st.orders.empty())
                recomputeOrderTotals(c, st.orders);
            c.execute("UPDATE sync_state SET applying = 0 WHERE id = 1");
            // With capture on again, bringing a garment type back is queued for the others.
            keepRepricedGarmentTypes(c, st.garmentTypes);
            if (alsoInTransaction)
                alsoInTransaction(c);
            for (const sql::TableDef* t : db::allTables())
                c.markChanged(t->name);
            return st.applied;
        });
    } catch (...) {
        try {
            c.execute("PRAGMA foreign_keys = ON");
        } catch (const sql::SqlError&) {
            // The batch's own failure is the one to report.
        }
        throw;
    }
    c.execute("PRAGMA foreign_keys = ON");
    return applied;
}

bool mergeByNaturalKey(sql::Connection& c, const std::string& table, const std::string& pulledId, std::int64_t u,
                       const Json& record, const std::vector<std::string>& columns)
{
    if (table != "prices")
        return false;
    const auto garmentType = textMember(record, "garment_type_id");
    const auto service = textMember(record, "service_id");
    if (!garmentType || !service)
        return false;
    const auto local = c.query("SELECT id, updated_at FROM prices WHERE garment_type_id = ? AND service_id = ? "
                               "AND id <> ? ORDER BY id LIMIT 1",
                               {*garmentType, *service, pulledId});
    if (local.empty())
        return false;
    const std::string localId = local[0].text(0);
    const std::int64_t localU = integerOf(local[0].at(1)).value_or(0) * 1000;
    // Equal times: the greater id wins on every device, so all keep the same price.
    if (localU > u || (localU == u && localId > pulledId))
        return true;

    const sql::TableDef& def = syncedDef(table);
    static const std::set<std::string> kKept{"id", "created_at", "device_id", "garment_type_id", "service_id"};
    std::string sets;
    SqlArgs args;
    for (const auto& name : columns) {
        if (kKept.count(name))
            continue;
        const sql::ColumnDef* col = def.column(name);
        const Json* v = member(record, name.c_str());
        if (!col || !v)
            continue;
        sets += (sets.empty() ? "" : ", ") + q(name) + " = ?";
        args.push_back(columnValue(*col, *v));
    }
    if (!sets.empty()) {
        args.push_back(localId);
        c.write("UPDATE prices SET " + sets + " WHERE id = ?", args, {});
    }
    return true;
}

void recomputeOrderTotals(sql::Connection& c, const std::set<std::string>& orderIds)
{
    const std::vector<std::string> ids(orderIds.begin(), orderIds.end());
    for (std::size_t from = 0; from < ids.size(); from += kTotalsChunk) {
        const std::size_t n = std::min(kTotalsChunk, ids.size() - from);
        const SqlArgs args(ids.begin() + static_cast<std::ptrdiff_t>(from),
                           ids.begin() + static_cast<std::ptrdiff_t>(from + n));
        const std::string in = "(" + placeholders(n) + ")";
        struct Totals {
            std::int64_t discount = 0;
            std::int64_t paid = 0;
            std::int64_t subtotal = 0;
        };
        std::map<std::string, Totals> totals;
        for (const auto& r : c.query("SELECT id, discount FROM orders WHERE id IN " + in, args))
            totals[r.text(0)].discount = integerOf(r.at(1)).value_or(0);
        for (const auto& r : c.query("SELECT order_id, amount FROM payments WHERE order_id IN " + in, args)) {
            auto it = totals.find(r.text(0));
            if (it != totals.end())
                it->second.paid = saturatingAdd(it->second.paid, integerOf(r.at(1)).value_or(0));
        }
        // The line amounts are the order model's own, so a weighed line rounds the same here.
        for (const auto& r : c.query("SELECT order_id, unit_price, qty, weight_kg FROM order_items "
                                     "WHERE deleted_at IS NULL AND order_id IN " + in,
                                     args)) {
            auto it = totals.find(r.text(0));
            if (it == totals.end())
                continue;
            std::optional<double> weight;
            if (const auto* d = std::get_if<double>(&r.at(3)))
                weight = *d;
            else if (const auto* i = std::get_if<std::int64_t>(&r.at(3)))
                weight = static_cast<double>(*i);
            const std::int64_t amount =
                orders::lineAmount(integerOf(r.at(1)).value_or(0), integerOf(r.at(2)).value_or(0), weight);
            it->second.subtotal = saturatingAdd(it->second.subtotal, amount);
        }
        for (const auto& [id, t] : totals) {
            std::int64_t total = 0;
            if (__builtin_sub_overflow(t.subtotal, t.discount, &total))
                total = t.discount > 0 ? 0 : std::numeric_limits<std::int64_t>::max();
            c.write("UPDATE orders SET paid = ?, subtotal = ?, total = ? WHERE id = ?",
                    {t.paid, t.subtotal, std::max<std::int64_t>(total, 0), id}, {});
        }
    }
}

void keepRepricedGarmentTypes(sql::Connection& c, const std::set<std::string>& garmentTypeIds)
{
    for (const auto& id : garmentTypeIds) {
        const auto type = c.query("SELECT name, deleted_at FROM garment_types WHERE id = ? AND deleted_at IS NOT NULL",
                                  {id});
        if (type.empty())
            continue;
        const auto later = c.query("SELECT COUNT(*) FROM prices WHERE garment_type_id = ? AND deleted_at IS NULL "
                                   "AND updated_at > ?",
                                   {id, type[0].at(1)});
        if (later.empty() || later[0].integer(0) == 0)
            continue;
        c.execute("UPDATE garment_types SET deleted_at = NULL, updated_at = ? WHERE id = ?",
                  {c.clock().nowMs() / 1000, id});
        shell::logActivity(c, shell::action::kSyncConflict,
                           "Kept " + type[0].text(0) +
                               " on the price list: it was deleted on one device, but its price was changed on "
                               "another afterwards");
    }
}

// ---- Consistency check ----

ConsistencyRepair compareAndRequeue(sql::Connection& c, const Json& countsReply)
{
    const Json* counts = member(countsReply, "counts");
    return c.transaction([&] {
        ConsistencyRepair repair;
        const std::int64_t now = c.clock().nowMs();
        for (const auto& t : db::syncedTableKeys()) {
            const std::string name = t.table;
            if (name == "settings")
                continue;
            const std::string table = q(name);
            if (name != "activity_log") {
                std::int64_t local = c.query("SELECT COUNT(*) FROM " + table)[0].integer(0);
                if (name == "prices")
                    local += c.query("SELECT COUNT(*) FROM sync_known WHERE tbl = 'prices' "
                                     "AND row_id NOT IN (SELECT id FROM prices)")[0]
                                 .integer(0);
                std::int64_t server = 0;
                if (const Json* v = counts ? member(*counts, name.c_str()) : nullptr) {
                    if (auto n = jsonInteger(*v))
                        server = *n;
                    else if (v->is_number_float() && std::isfinite(v->get<double>()) &&
                             std::abs(v->get<double>()) < 9e18)
                        server = static_cast<std::int64_t>(v->get<double>());
                }
                if (local < server)
                    repair.missing += server - local;
            }
            c.execute("INSERT INTO sync_outbox (tbl, row_id, changed_at) SELECT ?, id, ? FROM " + table +
                          " WHERE id NOT IN (SELECT row_id FROM sync_known WHERE tbl = ?)"
                          " AND id NOT IN (SELECT row_id FROM sync_outbox WHERE tbl = ?)",
                      {name, now, name, name});
            repair.requeued += c.changes();
        }
        if (repair.missing > 0)
            db::writeSetting(c, kCursorKey, "0");
        return repair;
    });
}

std::optional<std::string> repairText(const ConsistencyRepair& repair)
{
    std::vector<std::string> parts;
    if (repair.missing > 0)
        parts.push_back("fetched " + std::to_string(repair.missing) + " missing record" + (repair.missing == 1 ? "" : "s"));
    if (repair.requeued > 0)
        parts.push_back("sent " + std::to_string(repair.requeued) + " record" + (repair.requeued == 1 ? "" : "s") +
                        " the other devices did not have");
    if (parts.empty())
        return std::nullopt;
    return parts.size() == 1 ? parts[0] : parts[0] + " and " + parts[1];
}

} // namespace vp::sync
