/*
 * Turns outbox entries into sealed rows for the server and, once the reply is there, settles what
 * was sent. readPushBatch and commitPushBatch are a pair with the network call between them: the
 * batch carries the last outbox id and the plain records from the first to the second. The
 * sync_known table links one push to the next, since the version stored at commit goes out as the
 * base version of the row's next push. Conflicts named in the reply are compared with the plain
 * records and noted in the activity log.
 */
#include "sync/sync_outbox.h"

#include "database/tables/all_tables.h"
#include "platform/record_envelope.h"
#include "shell/activity_log.h"
#include "shell/problem_log.h"

#include <algorithm>
#include <set>

namespace vp::sync {

namespace {

Json toJson(const sql::SqlValue& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* s = std::get_if<std::string>(&v))
        return *s;
    // NULL ends up here, and so does any value that is not an integer, a double or text.
    return nullptr;
}

// The text as valid UTF-8: invalid bytes become U+FFFD.
std::string validText(const std::string& text)
{
    // The dump serves purely as a test: the JSON library accepts any bytes in a string and throws
    // on invalid UTF-8 when writing it out.
    try {
        (void)Json(text).dump();
        return text;
    } catch (const Json::type_error&) {
        // Writing with replacement and parsing back undoes the JSON quoting and escaping, which
        // leaves the plain text with its bad bytes replaced.
        return Json::parse(Json(text).dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
    }
}


// A row's JSON text for sealing. Text that is not valid UTF-8 (a row from an older file or a
// restored backup) cannot be written as JSON; rather than stop every later push at this row,
// it goes out with those bytes replaced and the problem log names it.
std::string recordText(const Json& record, const std::string& table, const std::string& id)
{
    try {
        return record.dump();
    } catch (const Json::type_error&) {
        shell::writeLog("sync", "Row " + table + "/" + validText(id) +
                                    " holds text that is not valid UTF-8; it was sent with those bytes replaced");
        return record.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

} // namespace

// The limit counts outbox entries, not rows, and repeated changes to a row become one item.
// Entries 7 and 8 for one order and 9 for a customer give two items at most, with entries = 3 and
// lastOutboxId = 9.
PushBatch readPushBatch(sql::Connection& c, const SyncCredentials& credentials, std::size_t limit)
{
    PushBatch batch;
    // Ordering by id makes the batch the oldest stretch of the outbox, which lets the commit clear
    // it with a single upper bound.
    const auto entries = c.query("SELECT id, tbl, row_id, changed_at FROM sync_outbox ORDER BY id LIMIT ?",
                                 {static_cast<std::int64_t>(limit)});
    if (entries.empty())
        return batch;
    batch.entries = entries.size();
    const std::int64_t firstId = entries.front().integer(0);
    batch.lastOutboxId = entries.back().integer(0);

    std::map<std::pair<std::string, std::string>, std::int64_t> known;
    // DISTINCT is needed because a row with several outbox entries matches the join once per
    // entry.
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
        // A skipped entry still lies within lastOutboxId, so the commit removes it with the
        // others.
        if (!syncedTable(table))
            continue;
        const std::string key = e.text(2);
        auto& list = keys[table];
        if (list.empty())
            tables.push_back(table);
        const auto place = std::make_pair(table, key);
        if (!lastChange.count(place))
            list.push_back(key);
        // Entries come in ascending id, so the last write leaves the time of the row's newest
        // entry.
        lastChange[place] = e.integer(3);
    }

    for (const auto& table : tables) {
        const sql::TableDef& def = syncedDef(table);
        const std::string keyColumn = syncedTable(table)->keyColumn;
        const auto& list = keys[table];
        // Slices keep the IN list bounded: with kSyncBatchRows at 500, 1,200 keys take queries of
        // 500, 500 and 200.
        for (std::size_t from = 0; from < list.size(); from += kSyncBatchRows) {
            const std::size_t n = std::min(kSyncBatchRows, list.size() - from);
            sql::SqlArgs args(list.begin() + static_cast<std::ptrdiff_t>(from),
                         list.begin() + static_cast<std::ptrdiff_t>(from + n));
            const auto rows = c.query("SELECT " + def.selectList() + " FROM " + q(def.name) + " WHERE " +
                                          q(keyColumn) + " IN (" + placeholders(n) + ")",
                                      args);
            // A key whose row is no longer in the table returns nothing here and so gets no item.
            for (const auto& r : rows) {
                Json record = Json::object();
                for (std::size_t i = 0; i < def.columns.size(); ++i)
                    record[def.columns[i].name] = toJson(r.at(i));
                const Json& keyValue = record[keyColumn];
                if (!keyValue.is_string())
                    continue;
                const std::string raw = keyValue.get<std::string>();
                // The raw key matches the maps filled from the database; the cleaned one can be
                // written as JSON and is used for everything that leaves with the item.
                const std::string id = validText(raw);
                std::int64_t u = 0;
                // Settings take their version from the outbox entry's change time, other tables
                // from updated_at times 1000, so 1700 becomes 1700000. Without an integer
                // updated_at the version stays 0.
                if (table == "settings") {
                    u = lastChange[{table, raw}];
                } else if (const Json& updated = record["updated_at"]; updated.is_number_integer()) {
                    u = updated.get<std::int64_t>() * 1000;
                }
                const auto k = known.find({table, raw});
                Json item = Json::object();
                item["t"] = table;
                item["id"] = id;
                item["u"] = u;
                // The base version is the one last recorded for this row, or 0 when none is
                // recorded.
                item["b"] = k == known.end() ? 0 : k->second;
                // logPushConflict passes the same "table/id" string when it decrypts, so its form
                // has to stay the same in both places.
                item["d"] = crypto::encryptRecord(credentials.key, recordText(record, table, id), table + "/" + id);
                batch.items.push_back(std::move(item));
                // Moved only after the text has been sealed. The plain copy is kept for comparing
                // with the server's version in a conflict.
                batch.records[{table, id}] = std::move(record);
            }
        }
    }
    return batch;
}

// Returns the number of conflict notes written, not of rows committed. One transaction covers the
// known versions, the cleared entries and the notes, so they take effect together.
int commitPushBatch(sql::Connection& c, const SyncCredentials& credentials, const PushBatch& batch, const Json& reply)
{
    return c.transaction([&] {
        for (const auto& item : batch.items)
            upsertKnown(c, item["t"].get<std::string>(), item["id"].get<std::string>(), item["u"].get<std::int64_t>());
        // Changes recorded while the call was under way have higher ids and stay: after a batch
        // ending at 9, entry 10 waits for the next read.
        c.execute("DELETE FROM sync_outbox WHERE id <= ?", {batch.lastOutboxId});
        int notes = 0;
        const Json* conflicts = member(reply, "conflicts");
        // Also the way out for the empty reply PushRun passes when a batch had no rows to send;
        // the work above still commits.
        if (!conflicts || !conflicts->is_array())
            return notes;
        for (const auto& conflict : *conflicts) {
            const auto t = textMember(conflict, "t");
            const auto id = textMember(conflict, "id");
            if (!t || !id)
                continue;
            // Looks up the record as it was sent, since the row may have been edited again in the
            // meantime.
            const auto it = batch.records.find({*t, *id});
            if (logPushConflict(c, credentials, conflict,
                                it == batch.records.end() ? std::nullopt : std::optional<Json>(it->second)))
                ++notes;
        }
        return notes;
    });
}

// Returns true only when a note was written. With "yours" kept, a local name of Ann and theirs of
// Anna, the note reads name "Anna" → "Ann", from the replaced value to the kept one.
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
    // Failures to decrypt or parse end here with no note. Let through, they would break off the
    // commit's transaction over a mere log entry.
    try {
        theirs = Json::parse(crypto::decryptRecord(credentials.key, *theirsEnvelope, *t + "/" + *id));
    } catch (const std::exception&) {
        return false;
    }
    if (!theirs.is_object())
        return false;

    // Any other value, or none, counts as the other device's edit having been kept.
    const bool keptYours = textMember(conflict, "kept") == std::optional<std::string>("yours");
    const Json& kept = keptYours ? *localRecord : theirs;
    const Json& replaced = keptYours ? theirs : *localRecord;

    const sql::TableDef& def = syncedDef(*t);
    // A conflict that differs in nothing but these columns leaves the list of changes empty and
    // gets no note.
    static const std::set<std::string> kLeftOut{"updated_at", "created_at", "device_id", "branch_id",
                                                "paid",       "subtotal",   "total"};
    // A missing field equals a null one, and text is compared without its quotes, so "5" and 5
    // count as the same.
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

    // The record is named from the local copy, even when the other device's edit was kept.
    const auto localText = [&](const char* name) { return shownText(member(*localRecord, name)); };
    std::string recordName;
    if (*t == "orders")
        recordName = "order #" + localText("number");
    else if (*t == "customers")
        recordName = "customer " + localText("name");
    else if (*t == "users")
        recordName = "staff " + localText("name");
    else {
        // Turns order_items into "order items", for example.
        recordName = *t;
        std::replace(recordName.begin(), recordName.end(), '_', ' ');
    }
    const std::string other = textMember(conflict, "by").value_or("the other device");
    const std::string keptDevice = keptYours ? credentials.device : other;
    const std::string replacedDevice = keptYours ? other : credentials.device;
    std::string joined;
    for (const auto& change : changes)
        joined += (joined.empty() ? "" : "; ") + change;
    // Ties the note to an order: an order by its own id, an order item by its parent's, other
    // tables to none.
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

} // namespace vp::sync
