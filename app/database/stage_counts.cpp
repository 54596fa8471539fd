#include "database/stage_counts.h"

#include <limits>
#include <string>
#include <vector>

namespace vp::db {

namespace {

// The mark of a tally that covers every order, those written later included.
constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();

// One tally: its table, and its row in order_stage_scans (the row number its scan has reached;
// no row while it is not being built).
struct Tally {
    const char* table;
    const char* scan;
};

// The orders list's stage that is sorted by collection time, and the window of it kept.
constexpr const char* kCollectionsScan = "collections";

constexpr Tally kKept{"order_stage_counts", "counts"};
constexpr Tally kRecount{"order_stage_recount", "recount"};
constexpr Tally kTallies[] = {kKept, kRecount};

// Trigger bodies may not name a schema in what they write; temporary tables are found first.
std::string coveredBy(const Tally& t, const char* row)
{
    return std::string(row) + ".rowid <= (SELECT scanned_to FROM order_stage_scans WHERE tally = '" + t.scan + "')";
}

std::string addNew(const Tally& t)
{
    return std::string("INSERT INTO ") + t.table + " (status, live) SELECT NEW.status, 1 WHERE NEW.deleted_at IS NULL AND " +
           coveredBy(t, "NEW") + " ON CONFLICT (status) DO UPDATE SET live = live + 1;\n";
}

std::string takeOld(const Tally& t)
{
    return std::string("UPDATE ") + t.table + " SET live = live - 1 WHERE status = OLD.status AND OLD.deleted_at IS NULL AND " +
           coveredBy(t, "OLD") + ";\n";
}

std::vector<std::string> triggerTexts()
{
    std::string onInsert = "CREATE TEMP TRIGGER order_stage_counts_ai AFTER INSERT ON main.orders BEGIN\n";
    // Only a change of status or of being removed moves an order between tallies; a sync apply
    // sets every column, most often to what it was.
    std::string onUpdate = "CREATE TEMP TRIGGER order_stage_counts_au AFTER UPDATE OF status, deleted_at ON main.orders "
                           "WHEN OLD.status IS NOT NEW.status OR (OLD.deleted_at IS NULL) <> (NEW.deleted_at IS NULL) "
                           "OR OLD.rowid <> NEW.rowid BEGIN\n";
    std::string onDelete = "CREATE TEMP TRIGGER order_stage_counts_ad AFTER DELETE ON main.orders BEGIN\n";
    for (const auto& t : kTallies) {
        onInsert += addNew(t);
        onUpdate += takeOld(t) + addNew(t);
        onDelete += takeOld(t);
    }
    // The window of recent collections: every live collected order whose collection time is
    // above the floor, among the orders its scan covers.
    const std::string entersWindow =
        "INSERT OR REPLACE INTO order_collections (order_rowid, collected_at) SELECT NEW.rowid, NEW.collected_at "
        "WHERE NEW.status = 'collected' AND NEW.deleted_at IS NULL "
        "AND NEW.collected_at > (SELECT above FROM order_collections_floor) "
        "AND NEW.rowid <= (SELECT scanned_to FROM order_stage_scans WHERE tally = 'collections');\n";
    const std::string leavesWindow = "DELETE FROM order_collections WHERE order_rowid = OLD.rowid;\n";
    return {onInsert + "END",
            onUpdate + "END",
            onDelete + "END",
            "CREATE TEMP TRIGGER order_collections_ai AFTER INSERT ON main.orders BEGIN\n" + entersWindow + "END",
            "CREATE TEMP TRIGGER order_collections_au AFTER UPDATE OF status, deleted_at, collected_at ON main.orders "
            "BEGIN\n" + leavesWindow + entersWindow + "END",
            "CREATE TEMP TRIGGER order_collections_ad AFTER DELETE ON main.orders BEGIN\n" + leavesWindow + "END"};
}

std::optional<std::int64_t> scannedTo(sql::Connection& c, const Tally& t)
{
    const auto rows = c.query("SELECT scanned_to FROM temp.order_stage_scans WHERE tally = ?", {std::string(t.scan)});
    if (rows.empty())
        return std::nullopt;
    return rows.front().integer(0);
}

StageCounts tallied(sql::Connection& c, const Tally& t)
{
    StageCounts out;
    for (const auto& row : c.query(std::string("SELECT status, live FROM temp.") + t.table + " WHERE live <> 0"))
        out[row.text(0)] = row.integer(1);
    return out;
}

void startTally(sql::Connection& c, const Tally& t, std::int64_t mark)
{
    c.execute(std::string("DELETE FROM temp.") + t.table);
    c.execute("INSERT OR REPLACE INTO temp.order_stage_scans (tally, scanned_to) VALUES (?, ?)",
              {std::string(t.scan), mark});
}

// Adds the live orders of row numbers (from, from + rows] to the tally and moves its mark
// there, or to the end when no order lies beyond. NOT INDEXED keeps the planner from walking
// the whole status index to group; the row numbers still narrow the scan.
bool scanStep(sql::Connection& c, const Tally& t, std::int64_t from, std::int64_t rows)
{
    const std::int64_t to = from > kEnd - rows ? kEnd : from + rows;
    c.execute(std::string("INSERT INTO temp.") + t.table +
                  " (status, live) SELECT status, COUNT(*) FROM main.orders NOT INDEXED "
                  "WHERE rowid > ? AND rowid <= ? AND deleted_at IS NULL GROUP BY status "
                  "ON CONFLICT (status) DO UPDATE SET live = live + excluded.live",
              {from, to});
    const auto last = c.query("SELECT max(rowid) FROM main.orders").front();
    const bool end = sql::isNull(last.at(0)) || last.integer(0) <= to;
    c.execute("UPDATE temp.order_stage_scans SET scanned_to = ? WHERE tally = ?", {end ? kEnd : to, std::string(t.scan)});
    return end;
}

bool filled(sql::Connection& c) { return scannedTo(c, kKept) == kEnd; }

std::optional<std::int64_t> windowScannedTo(sql::Connection& c)
{
    const auto rows = c.query("SELECT scanned_to FROM temp.order_stage_scans WHERE tally = ?", {std::string(kCollectionsScan)});
    if (rows.empty())
        return std::nullopt;
    return rows.front().integer(0);
}

void startWindow(sql::Connection& c)
{
    c.execute("DELETE FROM temp.order_collections");
    c.execute("DELETE FROM temp.order_collections_floor");
    c.execute("INSERT INTO temp.order_collections_floor (above) VALUES (?)", {std::numeric_limits<std::int64_t>::min()});
    c.execute("INSERT OR REPLACE INTO temp.order_stage_scans (tally, scanned_to) VALUES (?, 0)",
              {std::string(kCollectionsScan)});
}

void raiseFloor(sql::Connection& c, std::int64_t above)
{
    c.execute("DELETE FROM temp.order_collections WHERE collected_at <= ?", {above});
    c.execute("UPDATE temp.order_collections_floor SET above = max(above, ?)", {above});
}

// Adds the live collected orders of row numbers (from, from + rows] above the floor to the
// window, at most kCollectionsKept of them: when the range holds more, the floor rises to the
// next one's time, so each step writes a bounded number of rows whatever the shop. Once the
// window holds more than twice kCollectionsKept, the floor rises to keep the newest
// kCollectionsKept, so it stays small.
bool windowStep(sql::Connection& c, std::int64_t from, std::int64_t rows)
{
    const std::int64_t to = from > kEnd - rows ? kEnd : from + rows;
    c.execute("INSERT OR REPLACE INTO temp.order_collections (order_rowid, collected_at) "
              "SELECT rowid, collected_at FROM (SELECT rowid, collected_at FROM main.orders NOT INDEXED "
              "WHERE rowid > ? AND rowid <= ? AND status = 'collected' AND deleted_at IS NULL "
              "AND collected_at > (SELECT above FROM temp.order_collections_floor) "
              "ORDER BY collected_at DESC LIMIT ?)",
              {from, to, kCollectionsKept + 1});
    if (c.changes() > kCollectionsKept)
        raiseFloor(c, c.query("SELECT min(collected_at) FROM temp.order_collections WHERE order_rowid > ? AND order_rowid <= ?",
                              {from, to})
                          .front()
                          .integer(0));
    if (c.query("SELECT COUNT(*) FROM temp.order_collections").front().integer(0) > 2 * kCollectionsKept)
        raiseFloor(c, c.query("SELECT collected_at FROM temp.order_collections ORDER BY collected_at DESC "
                              "LIMIT 1 OFFSET ?",
                              {kCollectionsKept})
                          .front()
                          .integer(0));
    const auto last = c.query("SELECT max(rowid) FROM main.orders").front();
    const bool end = sql::isNull(last.at(0)) || last.integer(0) <= to;
    c.execute("UPDATE temp.order_stage_scans SET scanned_to = ? WHERE tally = ?",
              {end ? kEnd : to, std::string(kCollectionsScan)});
    return end;
}

} // namespace

void installStageCounts(sql::Connection& c)
{
    c.transaction([&] {
        for (const char* name : {"order_stage_counts_ai", "order_stage_counts_au", "order_stage_counts_ad",
                                 "order_collections_ai", "order_collections_au", "order_collections_ad"})
            c.execute(std::string("DROP TRIGGER IF EXISTS temp.") + name);
        for (const char* table : {"order_stage_counts", "order_stage_recount", "order_stage_scans", "order_collections",
                                  "order_collections_floor"})
            c.execute(std::string("DROP TABLE IF EXISTS temp.") + table);
        for (const auto& t : kTallies)
            c.execute(std::string("CREATE TEMP TABLE ") + t.table +
                      " (status TEXT PRIMARY KEY, live INTEGER NOT NULL)");
        c.execute("CREATE TEMP TABLE order_stage_scans (tally TEXT PRIMARY KEY, scanned_to INTEGER NOT NULL)");
        c.execute("CREATE TEMP TABLE order_collections (order_rowid INTEGER PRIMARY KEY, collected_at INTEGER NOT NULL)");
        c.execute("CREATE INDEX temp.order_collections_at ON order_collections (collected_at)");
        c.execute("CREATE TEMP TABLE order_collections_floor (above INTEGER NOT NULL)");
        for (const auto& text : triggerTexts())
            c.execute(text);
        startTally(c, kKept, 0);
        startWindow(c);
    });
}

bool keepsStageCounts(sql::Connection& c)
{
    return !c.query("SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = 'order_stage_scans'").empty();
}

std::optional<StageCounts> keptStageCounts(sql::Connection& c)
{
    if (!keepsStageCounts(c) || !filled(c))
        return std::nullopt;
    auto counts = tallied(c, kKept);
    for (const auto& [status, live] : counts) {
        if (live < 0) {
            // No status can have fewer than no orders: the tally missed a write. Counted again.
            c.transaction([&] { startTally(c, kKept, 0); });
            return std::nullopt;
        }
    }
    return counts;
}

bool fillStageCountsStep(sql::Connection& c, std::int64_t rows)
{
    if (!keepsStageCounts(c))
        return true;
    return c.transaction([&] {
        const auto mark = scannedTo(c, kKept);
        if (mark == kEnd)
            return true;
        if (!mark)
            startTally(c, kKept, 0);
        return scanStep(c, kKept, mark.value_or(0), rows);
    });
}

void adoptStageCounts(sql::Connection& c, const StageCounts& counts)
{
    if (!keepsStageCounts(c))
        return;
    c.transaction([&] {
        startTally(c, kKept, kEnd);
        for (const auto& [status, live] : counts)
            c.execute("INSERT INTO temp.order_stage_counts (status, live) VALUES (?, ?)", {status, live});
    });
}

StageCountCheckStep checkStageCountsStep(sql::Connection& c, std::int64_t rows)
{
    if (!keepsStageCounts(c))
        return {true, std::nullopt, std::nullopt};
    if (!filled(c)) {
        fillStageCountsStep(c, rows);
        return {};
    }
    if (const auto mark = windowScannedTo(c); mark != kEnd) {
        c.transaction([&] {
            if (!mark)
                startWindow(c);
            windowStep(c, mark.value_or(0), rows);
        });
        return {};
    }
    return c.transaction([&]() -> StageCountCheckStep {
        auto mark = scannedTo(c, kRecount);
        if (!mark) {
            startTally(c, kRecount, 0);
            mark = 0;
        }
        if (!scanStep(c, kRecount, *mark, rows))
            return {};
        // Both tallies now cover every order and were kept by the same writes since.
        StageCountCheckStep out{true, std::nullopt, tallied(c, kRecount)};
        const auto kept = tallied(c, kKept);
        if (kept != *out.counted) {
            out.wrongKept = kept;
            c.execute("DELETE FROM temp.order_stage_counts");
            c.execute("INSERT INTO temp.order_stage_counts (status, live) SELECT status, live FROM temp.order_stage_recount "
                      "WHERE live <> 0");
        }
        c.execute("DELETE FROM temp.order_stage_scans WHERE tally = ?", {std::string(kRecount.scan)});
        c.execute("DELETE FROM temp.order_stage_recount");
        return out;
    });
}

std::optional<std::vector<std::int64_t>> lastCollectedRowids(sql::Connection& c, int limit)
{
    if (!keepsStageCounts(c) || windowScannedTo(c) != kEnd)
        return std::nullopt;
    std::vector<std::int64_t> out;
    for (const auto& row :
         c.query("SELECT order_rowid FROM temp.order_collections ORDER BY collected_at DESC LIMIT ?", {std::int64_t{limit}}))
        out.push_back(row.integer(0));
    if (out.size() < static_cast<std::size_t>(limit))
        return std::nullopt;
    return out;
}

} // namespace vp::db
