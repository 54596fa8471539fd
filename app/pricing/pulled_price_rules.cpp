/*
 * Settles two conflicts between price-list changes made on different devices.
 * mergePulledPriceByKey handles a pulled price whose pair already has a local row under another
 * id: the later change wins, and its values go into the local row so the pair still has one row.
 * It returns true when the pulled row is settled that way and false when it wrote nothing and
 * found no such clash. keepRepricedGarmentTypes restores a removed garment type that has a live
 * price updated after the removal.
 */
#include "pricing/pulled_price_rules.h"

#include "platform/sql/table_def.h"
#include "shell/activity_log.h"

#include <algorithm>

namespace vp::pricing {

namespace {

const std::string* textAt(const std::vector<std::string>& columns, const sql::SqlArgs& values, const char* name)
{
    const auto it = std::find(columns.begin(), columns.end(), name);
    if (it == columns.end())
        return nullptr;
    // Columns and values run in parallel, so the name's position finds its value. A value that is
    // not text, NULL included, gives null just like an absent column. The pointer refers into
    // values and lasts only as long as it does.
    return std::get_if<std::string>(&values[static_cast<std::size_t>(it - columns.begin())]);
}

} // namespace

bool mergePulledPriceByKey(sql::Connection& c, const std::string& pulledId, std::int64_t u,
                           const std::vector<std::string>& columns, const sql::SqlArgs& values)
{
    const std::string* garmentType = textAt(columns, values, "garment_type_id");
    const std::string* service = textAt(columns, values, "service_id");
    if (!garmentType || !service)
        return false;
    const auto local = c.query("SELECT id, updated_at FROM prices WHERE garment_type_id = ? AND service_id = ? "
                               "AND id <> ? ORDER BY id LIMIT 1",
                               {*garmentType, *service, pulledId});
    if (local.empty())
        return false;
    const std::string localId = local[0].text(0);
    const auto* updated = std::get_if<std::int64_t>(&local[0].at(1));
    // The table stores seconds while u counts milliseconds: a local 5 becomes 5000 and loses to a
    // u of 5300. A row without a time counts as 0.
    const std::int64_t localU = (updated ? *updated : 0) * 1000;
    // Equal times: the greater id wins on every device, so all keep the same price.
    if (localU > u || (localU == u && localId > pulledId))
        return true;

    // These columns keep the local row's identity and pair. Everything else pulled is copied, so a
    // deleted_at among the columns removes or revives the local row too.
    static const std::set<std::string> kKept{"id", "created_at", "device_id", "garment_type_id", "service_id"};
    std::string sets;
    sql::SqlArgs args;
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i) {
        if (kKept.count(columns[i]))
            continue;
        sets += (sets.empty() ? "" : ", ") + sql::quoteIdentifier(columns[i]) + " = ?";
        args.push_back(values[i]);
    }
    // With only kept columns pulled, an UPDATE would have an empty SET and fail. The id is added
    // last to match the "?" after WHERE.
    if (!sets.empty()) {
        args.push_back(localId);
        c.write("UPDATE prices SET " + sets + " WHERE id = ?", args, {});
    }
    return true;
}

void keepRepricedGarmentTypes(sql::Connection& c, const std::set<std::string>& garmentTypeIds)
{
    for (const auto& id : garmentTypeIds) {
        const auto type = c.query("SELECT name, deleted_at FROM garment_types WHERE id = ? AND deleted_at IS NOT NULL",
                                  {id});
        if (type.empty())
            continue;
        // The comparison is strict, so a price updated in the same second as the removal does not
        // restore the item.
        const auto later = c.query("SELECT COUNT(*) FROM prices WHERE garment_type_id = ? AND deleted_at IS NULL "
                                   "AND updated_at > ?",
                                   {id, type[0].at(1)});
        if (later.empty() || later[0].integer(0) == 0)
            continue;
        // The clock gives milliseconds and the column holds seconds. A fresh updated_at marks the
        // restoring as a new change of the row.
        c.execute("UPDATE garment_types SET deleted_at = NULL, updated_at = ? WHERE id = ?",
                  {c.clock().nowMs() / 1000, id});
        shell::logActivity(c, shell::action::kSyncConflict,
                           "Kept " + type[0].text(0) +
                               " on the price list: it was deleted on one device, but its price was changed on "
                               "another afterwards");
    }
}

} // namespace vp::pricing
