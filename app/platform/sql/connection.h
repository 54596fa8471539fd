#pragma once

#include "platform/clock.h"
#include "platform/sql/debug_check.h"
#include "platform/sql/row_support.h"
#include "platform/sql/sqlite_handles.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vp::sql {

// The names of the tables one commit wrote, sorted and without repeats.
using TableSet = std::vector<std::string>;

// An error reported by SQLite; the message is SQLite's own.
class SqlError : public std::runtime_error {
public:
    SqlError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The one connection to a database file. It belongs to the thread that opened it (the database
// worker, or a test's own thread) and nothing here takes locks; a debug check stops a run that
// uses it from any other thread.
//
// Writes made through the typed operations and write() are announced: each commit (or each
// write outside a transaction) produces one TableSet, collected until takeNotices(). Custom
// statements (execute) and rows written by triggers are not announced.
class Connection {
public:
    // Opens (and creates when missing) the file. Throws SqlError.
    static std::unique_ptr<Connection> open(const std::string& path, const Clock& clock);
    // Opens an existing file for reading only, beside the program's own connection (a reader
    // in write-ahead-log mode sees the last commit and holds no writer up). Throws SqlError.
    static std::unique_ptr<Connection> openReadOnly(const std::string& path, const Clock& clock);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const Clock& clock() const { return *clock_; }
    // The path of the open file.
    std::string fileName() const;
    // The clock's time as stored in date-time columns.
    DateTime now() const { return DateTime::fromMs(clock_->nowMs()); }
    sqlite3* handle() const
    {
        checkThread();
        return db_.get();
    }

    // A custom statement: one SQL text with bound arguments, no rows, no notice. A text that
    // holds a second statement is refused (SqlError) before anything runs: only blanks,
    // semicolons and comments may follow the first.
    void execute(std::string_view sql, const SqlArgs& args = {});
    // A raw select with bound arguments; one statement, as for execute.
    std::vector<ResultRow> query(std::string_view sql, const SqlArgs& args = {});
    // A raw write that announces the tables it names. Returns the number of changed rows.
    std::int64_t write(std::string_view sql, const SqlArgs& args,
                       std::initializer_list<std::string_view> tables);

    template <ValueSet T>
    void insert(const T& set)
    {
        insertChecked(T::table(), columnValues(set), [&] { return toText(set); }, nullptr, nullptr);
    }

    // Inserts and returns the stored row, defaults included.
    template <ValueSet T>
    auto insertReturning(const T& set)
    {
        using R = typename RowOf<T>::type;
        std::vector<ResultRow> rows;
        insertChecked(T::table(), columnValues(set), [&] { return toText(set); }, nullptr, &rows);
        return readRow<R>(rows.at(0));
    }

    // Inserts, or when a row with the same key exists (the primary key, or the given unique
    // columns) sets the value set's present columns on that row.
    template <CompanionType C>
    void insertOnConflictUpdate(const C& set, const std::vector<const char*>& conflictTarget = {})
    {
        const auto& target = conflictTarget.empty() ? C::table().primaryKey : conflictTarget;
        insertChecked(C::table(), columnValues(set), [&] { return toText(set); }, &target, nullptr);
    }

    // Sets the present columns of the value set on the rows that match the condition.
    template <CompanionType C>
    std::int64_t update(const C& set, std::string_view where, const SqlArgs& args = {})
    {
        return updateChecked(C::table(), columnValues(set), [&] { return toText(set); }, where, args);
    }

    template <RowType R>
    std::vector<R> select(std::string_view tail = {}, const SqlArgs& args = {})
    {
        std::vector<R> out;
        forEachRow(selectSql(R::table(), tail), args, [&](const ResultRow& r) { out.push_back(readRow<R>(r)); });
        return out;
    }

    template <RowType R>
    std::optional<R> selectOne(std::string_view tail = {}, const SqlArgs& args = {})
    {
        auto rows = select<R>(tail, args);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front());
    }

    // A select over an inner join of tables under their own names. The tail starts with FROM.
    // Each table of a result row is read under its name as prefix; a table whose columns are
    // all NULL in a row comes back empty.
    template <RowType... Rs>
    std::vector<std::tuple<std::optional<Rs>...>> selectJoined(std::string_view fromAndTail,
                                                                const SqlArgs& args = {})
    {
        std::string sql = "SELECT ";
        bool first = true;
        ((sql += (first ? (first = false, "") : ", ") + Rs::table().selectList(Rs::table().name)), ...);
        sql += " ";
        sql += fromAndTail;
        std::vector<std::tuple<std::optional<Rs>...>> out;
        forEachRow(sql, args, [&](const ResultRow& r) { out.emplace_back(readJoinedPart<Rs>(r)...); });
        return out;
    }

    std::int64_t deleteWhere(const TableDef& table, std::string_view where, const SqlArgs& args = {});

    // Runs f inside a transaction: BEGIN IMMEDIATE at the outermost level, a savepoint inside
    // another transaction. An exception rolls back this level and is rethrown.
    template <class F>
    auto transaction(F&& f) -> decltype(f())
    {
        begin();
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                commit();
            } else {
                auto result = f();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }
    bool inTransaction() const
    {
        checkThread();
        return !pending_.empty();
    }

    // Records that a table was written, for the notice of the current commit.
    void markChanged(std::string_view table);
    std::vector<TableSet> takeNotices();

    std::int64_t changes() const;

    // Runs before every statement that can change the file (custom statements, writes,
    // inserts, the start and end of transactions), with its SQL text. What it throws fails that
    // statement as SQLite's own error would: tests use it to cut work off at a chosen write.
    void setStatementHook(std::function<void(std::string_view sql)> hook);

private:
    Connection(SqliteHandle db, const Clock& clock);

    void checkThread() const
    {
        VP_DEBUG_ASSERT(std::this_thread::get_id() == owner_,
                        "a database connection is used on a thread other than the one that opened it");
    }

    template <RowType R>
    std::optional<R> readJoinedPart(const ResultRow& r)
    {
        const std::string prefix = std::string(R::table().name) + ".";
        bool any = false;
        for (const auto& c : R::table().columns) {
            const SqlValue* v = r.find(prefix + c.name);
            if (v && !isNull(*v)) {
                any = true;
                break;
            }
        }
        if (!any)
            return std::nullopt;
        return readRow<R>(r, R::table().name);
    }

    static std::string selectSql(const TableDef& t, std::string_view tail);

    template <class Fn>
    void forEachRow(std::string_view sql, const SqlArgs& args, Fn&& fn)
    {
        checkThread();
        sqlite3_stmt* st = prepareCached(sql);
        runRows(st, args, [&](const ResultRow& r) { fn(r); });
    }
    void runRows(sqlite3_stmt* st, const SqlArgs& args, const std::function<void(const ResultRow&)>& fn);

    void insertChecked(const TableDef& t, ColumnValues values, const std::function<std::string()>& text,
                       const std::vector<const char*>* conflictTarget, std::vector<ResultRow>* returning);
    std::int64_t updateChecked(const TableDef& t, const ColumnValues& values,
                               const std::function<std::string()>& text, std::string_view where,
                               const SqlArgs& args);

    sqlite3_stmt* prepareCached(std::string_view sql);
    StatementHandle prepareSingle(std::string_view sql, unsigned flags);
    void bindAll(sqlite3_stmt* st, const SqlArgs& args, std::size_t offset = 0);
    void stepDone(sqlite3_stmt* st);
    [[noreturn]] void fail(int rc);
    void runCustom(std::string_view sql, const SqlArgs& args, bool hooked);
    void beforeStatement(std::string_view sql);

    void begin();
    void commit();
    void rollback();

    // Declared first so that it is closed last, after every statement below is finalized.
    SqliteHandle db_;
    const Clock* clock_;
    std::thread::id owner_;
    std::function<void(std::string_view)> statementHook_;
    std::unordered_map<std::string, StatementHandle> cache_;
    struct InsertKey {
        const TableDef* table;
        std::uint64_t columns; // bit i: column i is written
        std::string conflict; // the conflict target's columns, empty for a plain insert
        bool returning;
        bool operator==(const InsertKey&) const = default;
    };
    struct InsertKeyHash {
        std::size_t operator()(const InsertKey& k) const
        {
            return std::hash<const void*>{}(k.table) ^ (k.columns * 0x9e3779b97f4a7c15ull) ^
                   (std::hash<std::string>{}(k.conflict) << 1) ^ k.returning;
        }
    };
    std::unordered_map<InsertKey, StatementHandle, InsertKeyHash> insertCache_;
    std::vector<TableSet> pending_; // one per open transaction level
    std::vector<TableSet> notices_;
};

} // namespace vp::sql
