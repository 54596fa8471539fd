/*
 * Runs SQL on one SQLite handle. Custom text is compiled afresh and finalized after use, while
 * selects, writes and checked inserts take their statement from one of two caches and must give it
 * back reset and unbound. Changes pass through insertChecked, updateChecked, deleteWhere or write
 * to markChanged, which files the table under the innermost open transaction level or, with none
 * open, straight into the notices. The size of pending_ is the transaction depth: it picks between
 * BEGIN and a savepoint and names that savepoint, so it has to stay in step with SQLite.
 */
#include "platform/sql/connection.h"

#include "platform/uuid.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vp::sql {

namespace {

// What may follow the one statement of a text: blanks, empty statements and comments. A block
// comment left open runs to the end of the text, as SQLite reads it.
bool onlyBlanksAndComments(std::string_view rest)
{
    std::size_t i = 0;
    while (i < rest.size()) {
        const char ch = rest[i];
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v' || ch == ';') {
            ++i;
        } else if (rest.substr(i, 2) == "--") {
            const auto end = rest.find('\n', i);
            i = end == std::string_view::npos ? rest.size() : end + 1;
        } else if (rest.substr(i, 2) == "/*") {
            const auto end = rest.find("*/", i + 2);
            i = end == std::string_view::npos ? rest.size() : end + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Keeps the clock's address, so the clock must outlive the connection. The constructing thread
// becomes the owner that checkThread compares with.
Connection::Connection(SqliteHandle db, const Clock& clock)
    : db_(std::move(db)), clock_(&clock), owner_(std::this_thread::get_id())
{
}

namespace {

// SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the handle, which is why the one-thread
// rule matters.
SqliteHandle openHandle(const std::string& path, int flags)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite hands out a handle even when opening fails; it must be closed all the same.
    SqliteHandle db(raw);
    // The handle is null when SQLite could not allocate it; the message then comes from the code
    // alone.
    if (rc != SQLITE_OK)
        throw SqlError(rc, db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(rc));
    // Later errors carry extended codes: a broken unique constraint is 2067, not 19. Code that
    // wants the primary code takes the low byte, 2067 & 0xFF = 19.
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

} // namespace

std::unique_ptr<Connection> Connection::open(const std::string& path, const Clock& clock)
{
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Connection>(
        new Connection(openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE), clock));
}

std::unique_ptr<Connection> Connection::openReadOnly(const std::string& path, const Clock& clock)
{
    auto c = std::unique_ptr<Connection>(new Connection(openHandle(path, SQLITE_OPEN_READONLY), clock));
    // The program's connection may be checkpointing at that moment.
    c->execute("PRAGMA busy_timeout = 5000");
    return c;
}

std::string Connection::fileName() const
{
    checkThread();
    // A database without a file, such as one in memory, has no name and gives "".
    const char* name = sqlite3_db_filename(db_.get(), "main");
    return name ? name : "";
}

Connection::~Connection()
{
    checkThread();
}

void Connection::fail(int rc)
{
    throw SqlError(rc, sqlite3_errmsg(db_.get()));
}

void Connection::setStatementHook(std::function<void(std::string_view sql)> hook)
{
    checkThread();
    statementHook_ = std::move(hook);
}

void Connection::beforeStatement(std::string_view sql)
{
    if (statementHook_)
        statementHook_(sql);
}

// Compiles the first statement and refuses the text if more than blanks and comments follow it.
// Nothing has been stepped by then, and the handle finalizes the statement on a throw. A text
// without any statement gives a null handle, which the callers must test for.
StatementHandle Connection::prepareSingle(std::string_view sql, unsigned flags)
{
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
    StatementHandle st(raw);
    if (rc != SQLITE_OK)
        fail(rc);
    const std::size_t used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    if (!onlyBlanksAndComments(sql.substr(used)))
        throw SqlError(SQLITE_MISUSE, "Only one SQL statement can be run at a time, but more follows: " +
                                          std::string(sql.substr(used, 80)));
    return st;
}

// Keyed by the exact SQL text, and entries stay until the connection closes. Values therefore
// belong in the arguments: pasted into the text, each would leave another statement behind. The
// returned pointer is borrowed from the cache.
sqlite3_stmt* Connection::prepareCached(std::string_view sql)
{
    auto it = cache_.find(std::string(sql));
    if (it != cache_.end())
        return it->second.get();
    StatementHandle st = prepareSingle(sql, SQLITE_PREPARE_PERSISTENT);
    // Callers step the result at once, so an empty text is an error here, whereas runCustom lets
    // it pass.
    if (!st)
        throw SqlError(SQLITE_MISUSE, "The SQL text holds no statement");
    return cache_.emplace(std::string(sql), std::move(st)).first->second.get();
}

void Connection::bindAll(sqlite3_stmt* st, const SqlArgs& args, std::size_t offset)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        // SQLite counts parameters from 1: with offset 0, args[0] goes to position 1.
        const int pos = static_cast<int>(i + offset + 1);
        int rc = SQLITE_OK;
        const SqlValue& v = args[i];
        if (auto p = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(st, pos, *p);
        else if (auto p = std::get_if<double>(&v))
            rc = sqlite3_bind_double(st, pos, *p);
        else if (auto p = std::get_if<std::string>(&v))
            rc = sqlite3_bind_text(st, pos, p->data(), static_cast<int>(p->size()), SQLITE_STATIC);
        else
            rc = sqlite3_bind_null(st, pos);
        if (rc != SQLITE_OK) {
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            fail(rc);
        }
    }
}

namespace {

// Resets a cached statement however the step ends, so it can be used again.
struct ResetGuard {
    sqlite3_stmt* st;
    ~ResetGuard()
    {
        // Resetting alone would keep the bindings, with their pointers into the caller's
        // arguments; clearing them also makes a parameter left unbound next time NULL instead of
        // an old value.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

SqlValue columnValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_NULL:
        return {};
    default: {
        // Blobs come through here as well and are returned as strings. The text must be fetched
        // before its length, since fetching may convert the value; the length keeps embedded zero
        // bytes. An empty blob can give a null pointer.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
    }
    }
}

} // namespace

void Connection::stepDone(sqlite3_stmt* st)
{
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc);
}

// Hands the rows to fn one at a time while the statement is still active. fn must not run the same
// cached statement again, as that would reset the one being read here.
void Connection::runRows(sqlite3_stmt* st, const SqlArgs& args,
                         const std::function<void(const ResultRow&)>& fn)
{
    ResetGuard guard{st};
    bindAll(st, args);
    const int n = sqlite3_column_count(st);
    std::shared_ptr<const ResultColumns> cols;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // The names are built at the first row and shared by the rest, so an empty result costs
        // nothing for them.
        if (!cols) {
            std::vector<std::string> names;
            names.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                names.emplace_back(sqlite3_column_name(st, i));
            cols = std::make_shared<ResultColumns>(std::move(names));
        }
        std::vector<SqlValue> values;
        values.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            values.push_back(columnValue(st, i));
        fn(ResultRow(cols, std::move(values)));
    }
    // The error takes its message before the guard resets the statement on the way out.
    if (rc != SQLITE_DONE)
        fail(rc);
}

void Connection::execute(std::string_view sql, const SqlArgs& args)
{
    checkThread();
    runCustom(sql, args, true);
}

// hooked is false when rollback calls this, and true for the other callers. No reset guard is
// needed, because the statement is finalized on return.
void Connection::runCustom(std::string_view sql, const SqlArgs& args, bool hooked)
{
    StatementHandle st = prepareSingle(sql, 0);
    if (!st)
        return; // only blanks or a comment
    if (hooked)
        beforeStatement(sql);
    bindAll(st.get(), args);
    stepDone(st.get());
}

std::vector<ResultRow> Connection::query(std::string_view sql, const SqlArgs& args)
{
    checkThread();
    std::vector<ResultRow> out;
    runRows(prepareCached(sql), args, [&](const ResultRow& r) { out.push_back(r); });
    return out;
}

std::int64_t Connection::write(std::string_view sql, const SqlArgs& args,
                               std::initializer_list<std::string_view> tables)
{
    checkThread();
    sqlite3_stmt* st = prepareCached(sql);
    // Called before anything is bound, so a hook that throws leaves the cached statement clean.
    beforeStatement(sql);
    {
        ResetGuard guard{st};
        bindAll(st, args);
        stepDone(st);
    }
    // Reached only when the statement succeeded; a failed write announces nothing. Marking runs no
    // SQL, so the row count read below is still this statement's.
    for (auto t : tables)
        markChanged(t);
    return changes();
}

std::int64_t Connection::changes() const
{
    checkThread();
    return sqlite3_changes64(db_.get());
}

std::string Connection::selectSql(const TableDef& t, std::string_view tail)
{
    std::string sql = "SELECT " + t.selectList() + " FROM " + quoteIdentifier(t.name);
    if (!tail.empty()) {
        sql += ' ';
        sql += tail;
    }
    return sql;
}

// Checks the values, fills in client defaults, then finds or builds the INSERT for exactly that
// set of columns. The values must come in the table's declaration order and point into t.columns.
// text is a function so that the description is made only when a check fails.
void Connection::insertChecked(const TableDef& t, ColumnValues values,
                               const std::function<std::string()>& text,
                               const std::vector<const char*>* conflictTarget,
                               std::vector<ResultRow>* returning)
{
    checkThread();
    if (auto failures = checkIntegrity(t, values, true); !failures.empty())
        throw InvalidDataError(text(), std::move(failures));
    // The statement cache keys inserts by bit masks of columns: 32 bits for what is written and
    // 32 for what an upsert updates.
    if (t.columns.size() > 32)
        throw std::logic_error(std::string("Too many columns for the insert cache: ") + t.name);

    // The update half of an upsert sets the columns the caller gave, nothing filled in here.
    std::uint64_t givenMask = 0;
    // The column's distance from the start of the array is its bit number.
    for (const auto& v : values)
        givenMask |= std::uint64_t{1} << (v.column - t.columns.data());
    if (conflictTarget) {
        ColumnValues given;
        for (const auto& v : values)
            given.push_back(v);
        // The same values are checked a second time as an update, because on a conflict they are
        // set on an existing row.
        if (auto failures = checkIntegrity(t, given, false); !failures.empty())
            throw InvalidDataError(text(), std::move(failures));
    }

    // Client defaults, each computed separately, in declaration order.
    SqlArgs args;
    args.reserve(t.columns.size());
    std::uint64_t mask = 0;
    std::size_t next = 0;
    // Walks the columns and the given values side by side. A column with neither a value nor a
    // client default is left out of the statement, so the database's own default applies.
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& c = t.columns[i];
        if (next < values.size() && values[next].column == &c) {
            args.push_back(std::move(values[next].value));
            ++next;
            mask |= std::uint64_t{1} << i;
        } else if (c.defaultSpec.kind == DefaultKind::ClientNewId) {
            args.emplace_back(uuidV7(clock_->nowMs()));
            mask |= std::uint64_t{1} << i;
        } else if (c.defaultSpec.kind == DefaultKind::ClientNow) {
            args.emplace_back(DateTime::fromMs(clock_->nowMs()).seconds());
            mask |= std::uint64_t{1} << i;
        }
    }

    // The comma after each name keeps different lists apart: "a,bc," is not "ab,c,".
    std::string conflict;
    if (conflictTarget)
        for (const char* n : *conflictTarget)
            conflict += std::string(n) + ",";
    // The key holds the table's address, so a TableDef must stay in place while the connection
    // lives.
    InsertKey key{&t, mask, conflict, returning != nullptr};
    // With columns 0 and 2 given and column 3 filled by a client default, mask is 1 + 4 + 8 = 13
    // and givenMask is 5, so the key holds 13 in its low half and 5 in its high half.
    if (conflictTarget)
        key.columns |= givenMask << 32; // the update half depends on what was given
    sqlite3_stmt* st = nullptr;
    if (auto it = insertCache_.find(key); it != insertCache_.end()) {
        st = it->second.get();
    } else {
        std::string cols, marks;
        // Columns are listed in the same order in which args was filled, so each mark meets its
        // own value.
        for (std::size_t i = 0; i < t.columns.size(); ++i) {
            if (!(mask & (std::uint64_t{1} << i)))
                continue;
            if (!cols.empty()) {
                cols += ", ";
                marks += ", ";
            }
            cols += quoteIdentifier(t.columns[i].name);
            marks += '?';
        }
        std::string sql = "INSERT INTO " + quoteIdentifier(t.name) + " (" + cols + ") VALUES (" + marks + ")";
        if (conflictTarget) {
            std::string target, sets;
            for (const char* n : *conflictTarget)
                target += (target.empty() ? "" : ", ") + quoteIdentifier(n);
            for (std::size_t i = 0; i < t.columns.size(); ++i) {
                if (!(givenMask & (std::uint64_t{1} << i)))
                    continue;
                const std::string q = quoteIdentifier(t.columns[i].name);
                sets += (sets.empty() ? "" : ", ") + q + " = \"excluded\"." + q;
            }
            // With no column given there is nothing to set, and an existing row is left as it is.
            sql += " ON CONFLICT (" + target + ") DO " + (sets.empty() ? "NOTHING" : "UPDATE SET " + sets);
        }
        if (returning)
            sql += " RETURNING " + t.selectList();
        st = insertCache_.emplace(std::move(key), prepareSingle(sql, SQLITE_PREPARE_PERSISTENT))
                 .first->second.get();
    }

    // A statement found in the cache has no SQL string at hand here, so the hook gets the text
    // SQLite kept.
    if (statementHook_)
        beforeStatement(sqlite3_sql(st));
    if (returning)
        runRows(st, args, [&](const ResultRow& r) { returning->push_back(r); });
    else {
        ResetGuard guard{st};
        bindAll(st, args);
        stepDone(st);
    }
    markChanged(t.name);
}

// Builds the SET list from the values and leaves running and announcing to write. An empty
// condition updates all rows of the table.
std::int64_t Connection::updateChecked(const TableDef& t, const ColumnValues& values,
                                       const std::function<std::string()>& text,
                                       std::string_view where, const SqlArgs& whereArgs)
{
    checkThread();
    if (auto failures = checkIntegrity(t, values, false); !failures.empty())
        throw InvalidDataError(text(), std::move(failures));
    // SET needs at least one column; without any, no SQL runs and no notice is made.
    if (values.empty())
        return 0;
    std::string sql = "UPDATE " + quoteIdentifier(t.name) + " SET ";
    SqlArgs args;
    args.reserve(values.size() + whereArgs.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            sql += ", ";
        sql += quoteIdentifier(values[i].column->name) + " = ?";
        args.push_back(values[i].value);
    }
    if (!where.empty()) {
        sql += " WHERE ";
        sql += where;
    }
    // The SET marks stand before the condition in the text, so their values come first: two
    // columns and one condition argument bind as 1, 2 and 3.
    args.insert(args.end(), whereArgs.begin(), whereArgs.end());
    return write(sql, args, {t.name});
}

// An empty condition deletes all rows of the table.
std::int64_t Connection::deleteWhere(const TableDef& t, std::string_view where, const SqlArgs& args)
{
    checkThread();
    std::string sql = "DELETE FROM " + quoteIdentifier(t.name);
    if (!where.empty()) {
        sql += " WHERE ";
        sql += where;
    }
    return write(sql, args, {t.name});
}

void Connection::markChanged(std::string_view table)
{
    checkThread();
    // Outside a transaction the write is already committed, so the table becomes a notice at once.
    if (pending_.empty()) {
        notices_.push_back({std::string(table)});
        return;
    }
    TableSet& set = pending_.back();
    // The search gives the sorted insert position and also shows whether the name is already
    // there.
    auto it = std::lower_bound(set.begin(), set.end(), table);
    if (it == set.end() || *it != table)
        set.insert(it, std::string(table));
}

std::vector<TableSet> Connection::takeNotices()
{
    checkThread();
    return std::exchange(notices_, {});
}

// The first level is BEGIN IMMEDIATE, which takes the write lock at the start rather than at the
// first write. The next is savepoint vp_1, then vp_2.
void Connection::begin()
{
    checkThread();
    if (pending_.empty())
        runCustom("BEGIN IMMEDIATE", {}, true);
    else
        runCustom("SAVEPOINT vp_" + std::to_string(pending_.size()), {}, true);
    // Added only once SQLite has opened the level; a failed start leaves the depth as it was.
    pending_.emplace_back();
}

// The level is popped after its SQL has succeeded, so when that fails, rollback still finds the
// level to undo.
void Connection::commit()
{
    if (pending_.size() == 1) {
        runCustom("COMMIT", {}, true);
        TableSet done = std::move(pending_.back());
        pending_.pop_back();
        // A transaction that marked no table makes no notice.
        if (!done.empty())
            notices_.push_back(std::move(done));
        return;
    }
    runCustom("RELEASE vp_" + std::to_string(pending_.size() - 1), {}, true);
    TableSet done = std::move(pending_.back());
    pending_.pop_back();
    // The inner level is gone by now, so its tables join the enclosing level and are announced
    // with the outermost commit, or dropped if that level rolls back.
    for (const auto& t : done)
        markChanged(t);
}

// Undoes the innermost level. Popping its set also discards the tables it marked, so undone writes
// are not announced.
void Connection::rollback()
{
    // An inner rollback may have cleared all levels after SQLite ended the transaction itself; the
    // outer levels then arrive here with nothing to do.
    if (pending_.empty())
        return;
    const std::size_t level = pending_.size();
    pending_.pop_back();
    // SQLite may already have rolled back on its own (a full disk, an interrupt); then there is
    // nothing left to undo.
    if (sqlite3_get_autocommit(db_.get())) {
        pending_.clear();
        return;
    }
    try {
        // Undoing is never cut off by the statement hook: it runs after a failure already.
        if (level == 1) {
            runCustom("ROLLBACK", {}, false);
        } else {
            // The name mirrors begin: the third level was opened at depth 2, so it is vp_2.
            const std::string sp = "vp_" + std::to_string(level - 1);
            runCustom("ROLLBACK TO " + sp, {}, false);
            // ROLLBACK TO undoes the work but leaves the savepoint open; releasing it closes the
            // level.
            runCustom("RELEASE " + sp, {}, false);
        }
    } catch (const SqlError&) {
        // The original error is the one that matters to the caller.
    }
}

} // namespace vp::sql
