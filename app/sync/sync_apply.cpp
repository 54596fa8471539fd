/*
 * Turns a server's pull reply into local rows: each entry is checked and decrypted, this device's
 * own echoes are dropped unless the pull is a full one, and the remainder is upserted in one
 * transaction that also stores the new cursor. A row that cannot be opened or does not fit is
 * skipped alone, while an unexpected database error undoes the batch and leaves the cursor where
 * it was. Local edits newer than the pulled row win. Rules for dependent data run after the rows,
 * in two passes around the switch that turns change capture back on.
 */
#include "sync/sync_apply.h"

#include "database/settings_store.h"
#include "database/tables/all_tables.h"
#include "platform/record_envelope.h"
#include "shell/problem_log.h"
#include "sync/sync_records.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <set>

namespace vp::sync {

namespace {

constexpr const char* kOutOfOrderMessage = "The sync server sent rows out of order. Sync will try again later.";

// A pulled value that does not fit its column.
class RowValueError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Converts by the column's declared kind, not the JSON's. JSON null becomes SQL NULL for every
// kind, and a value that does not fit throws, which costs the row and not the batch.
sql::SqlValue columnValue(const sql::ColumnDef& col, const Json& v)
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
        // A boolean column also takes a whole number, so both true and 1 are stored as 1.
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

// SQLite keeps the primary code in the low byte of an extended one: a unique violation, 2067,
// masks to 19, which is SQLITE_CONSTRAINT.
bool isConstraintFailure(const sql::SqlError& e) { return (e.code() & 0xff) == SQLITE_CONSTRAINT; }

// The rows a batch applied, by what each after-pull rule works on.
struct ApplyState {
    int applied = 0;
    std::vector<std::set<std::string>> touched; // one per rule, in the rules' order
};

// Called only after a row's writes have succeeded, so a rejected row triggers no rule. A watch on
// "id" collects the row's own id; any other column collects the text found there in the record,
// such as a parent's id, and the set folds repeats into one.
void collectTouched(ApplyState& st, const AfterPullRules& rules, const PulledRow& row)
{
    for (std::size_t i = 0; i < rules.rules.size(); ++i)
        for (const auto& [table, column] : rules.rules[i].watches) {
            if (table != row.table)
                continue;
            if (column == "id")
                st.touched[i].insert(row.id);
            else if (auto key = textMember(row.record, column.c_str()))
                st.touched[i].insert(*key);
        }
}

void runRules(sql::Connection& c, const AfterPullRules& rules, const ApplyState& st, bool sendsChanges)
{
    for (std::size_t i = 0; i < rules.rules.size(); ++i)
        if (rules.rules[i].sendsChanges == sendsChanges && !st.touched[i].empty())
            rules.rules[i].run(c, st.touched[i]);
}

// One row's rules; returns whether it was applied. Throws RowValueError or SqlError.
bool applyOneRow(sql::Connection& c, const PulledRow& row, const AfterPullRules& rules, ApplyState& st)
{
    // The record must name the row it was sealed for.
    const db::SyncedTable* synced = syncedTable(row.table);
    if (!synced || textMember(row.record, synced->keyColumn) != row.id)
        return false;
    if (row.table == "settings") {
        const auto& keys = db::syncedSettingKeys();
        // Only shop-wide keys are accepted, so another device cannot overwrite a device-local
        // setting.
        if (std::find(keys.begin(), keys.end(), row.id) == keys.end())
            return false;
        // Settings are compared through the newest change still waiting in the outbox. With
        // nothing queued MAX gives NULL, which counts as 0, and the pulled value wins; it also
        // wins a tie.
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
        // The multiplication below would overflow for such a value, so the local row is treated as
        // newer than any pulled one and kept.
        if (updated && *updated > std::numeric_limits<std::int64_t>::max() / 1000)
            return false;
        // updated_at is scaled by 1000 to compare with u. A local 1700000000 becomes
        // 1700000000000: a pulled u of 1700000000500 is applied, 1699999999999 is refused, and an
        // equal one is applied.
        if (updated && *updated * 1000 > row.u)
            return false;
    }

    std::vector<std::string> columns;
    sql::SqlArgs values;
    for (const auto& col : def.columns) {
        const Json* v = member(row.record, col.name);
        // A column absent from the record stays out of the statement, so an existing row keeps its
        // value there; an explicit null does overwrite it.
        if (!v)
            continue;
        columns.emplace_back(col.name);
        values.push_back(columnValue(col, *v));
    }
    if (std::find(columns.begin(), columns.end(), "id") == columns.end())
        return false;

    if (local.empty()) {
        const auto merge = rules.merges.find(row.table);
        // A merge is tried only when the id is not here yet. True means it has dealt with the row,
        // which is still recorded as known under the pulled id; false falls through to the
        // ordinary insert.
        if (merge != rules.merges.end() && merge->second(c, row.id, row.u, columns, values)) {
            upsertKnown(c, row.table, row.id, row.u);
            collectTouched(st, rules, row);
            return true;
        }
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
    collectTouched(st, rules, row);
    return true;
}

} // namespace

// A missing or unreadable cursor counts as 0, so pulling starts again from the beginning.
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
            // The table and id, joined as "t/id", go into decryption, so a record sealed for one
            // row does not open under another. A failed decryption and malformed JSON are both
            // skipped here.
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

// True only when this device sent the row and the known u matches exactly. With a different u the
// row is applied like anyone else's.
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
    // The last row's s becomes the new cursor and must move forward: with since at 40, a last s of
    // 40 is refused, because accepting it could fetch the same batch endlessly.
    if (!position || *position <= since)
        throw SyncError(kOutOfOrderMessage, 200);
    const Json* more = member(reply, "more");
    step.more = more && more->is_boolean() && more->get<bool>();

    std::vector<PulledRow> opened;
    for (auto& row : openPulledRows(*rows, credentials))
        if (fullPull || !isOwnKnownRow(c, row, credentials))
            opened.push_back(std::move(row));
    const std::string cursor = std::to_string(*position);
    // The cursor advances even when no row is left to apply; otherwise the next pull would ask for
    // the same rows again.
    if (opened.empty()) {
        db::writeSetting(c, kCursorKey, cursor);
        return step;
    }
    // The cursor is written in the rows' own transaction, so a crash cannot move it past rows that
    // were not stored.
    step.applied = applyPulledRows(c, opened, [&](sql::Connection& conn) { db::writeSetting(conn, kCursorKey, cursor); });
    return step;
}

int applyPulledRows(sql::Connection& c, const std::vector<PulledRow>& rows,
                    const std::function<void(sql::Connection&)>& alsoInTransaction, const AfterPullRules& rules)
{
    if (rows.empty() && !alsoInTransaction)
        return 0;
    if (c.inTransaction())
        throw std::logic_error("pulled rows are applied outside any transaction");

    std::vector<const PulledRow*> sorted;
    for (const auto& r : rows)
        if (syncedTablePosition(r.table))
            sorted.push_back(&r);
    // Rows go in by table position; the stable sort keeps arrival order within a table, so two
    // versions of one row are applied as they came. Tables without a position were dropped above,
    // which lets the comparison dereference.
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
            st.touched.resize(rules.rules.size());
            // While applying is 1 the sync triggers queue nothing, so pulled rows are not sent
            // back. The flag belongs to the transaction, so a rollback resets it too.
            c.execute("UPDATE sync_state SET applying = 1 WHERE id = 1");
            for (const PulledRow* row : sorted) {
                try {
                    const bool done = c.transaction([&] { return applyOneRow(c, *row, rules, st); });
                    if (done)
                        ++st.applied;
                } catch (const sql::SqlError& e) {
                    // A constraint failure concerns one row; anything else, such as a full disk,
                    // ends the whole batch.
                    if (!isConstraintFailure(e))
                        throw;
                    shell::writeLog("sync apply " + row->table + "/" + row->id, e.what());
                } catch (const RowValueError& e) {
                    shell::writeLog("sync apply " + row->table + "/" + row->id, e.what());
                }
            }
            runRules(c, rules, st, false);
            c.execute("UPDATE sync_state SET applying = 0 WHERE id = 1");
            // With capture on again, what these rules change is queued for the others.
            runRules(c, rules, st, true);
            if (alsoInTransaction)
                alsoInTransaction(c);
            // Merges and rules may write tables that no pulled row names, so every table is
            // marked.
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
    // Turning the checks on does not re-examine stored rows, so an item whose order has not
    // arrived yet stays in place.
    c.execute("PRAGMA foreign_keys = ON");
    return applied;
}

} // namespace vp::sync
