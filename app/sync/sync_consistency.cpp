/*
 * Finds rows that either side lacks and prepares the next sync to move them. It compares row
 * counts per table with the server's, queues local rows that appear in neither sync_known nor
 * sync_outbox, and resets the pull cursor when the server holds more. All of this shares one
 * transaction, so the counts and the queue describe the same state.
 */
#include "sync/sync_consistency.h"

#include "database/settings_store.h"
#include "sync/sync_records.h"

#include <cmath>
#include <vector>

namespace vp::sync {

ConsistencyRepair compareAndRequeue(sql::Connection& c, const Json& countsReply)
{
    // Without a counts object each server count stays 0: nothing is then missing, but unsent rows
    // are still queued.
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
                // Known prices whose row is gone count as held. With 8 rows and 2 such ids, a
                // server count of 10 means nothing is missing.
                if (name == "prices")
                    local += c.query("SELECT COUNT(*) FROM sync_known WHERE tbl = 'prices' "
                                     "AND row_id NOT IN (SELECT id FROM prices)")[0]
                                 .integer(0);
                std::int64_t server = 0;
                if (const Json* v = counts ? member(*counts, name.c_str()) : nullptr) {
                    // A count written as 12.0 is accepted too; the bound keeps the cast within 64
                    // bits.
                    if (auto n = jsonInteger(*v))
                        server = *n;
                    else if (v->is_number_float() && std::isfinite(v->get<double>()) &&
                             std::abs(v->get<double>()) < 9e18)
                        server = static_cast<std::int64_t>(v->get<double>());
                }
                // Surplus rows in one table do not offset a shortage in another.
                if (local < server)
                    repair.missing += server - local;
            }
            // The second condition keeps a row already waiting from being queued twice.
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
